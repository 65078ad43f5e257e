// The picking and time-shift stream items on a gather of 240 traces x 2000
// samples: the threshold auto picker with all four cleaning steps and the
// STA/LTA pick check against one streaming pass over the same samples
// (memory bandwidth), and the statics item (cubic resampling of every trace)
// against a plain linear-interpolation loop. The ratios printed are the
// reference time over the item's time: 1 would be as fast as the reference.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/stream_applygeometry.h"
#include "data/Gather/stream_pickerqc.h"
#include "data/Gather/stream_pickertap.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraces = 240;
constexpr int32_t kSamples = 2000;
constexpr float kDt = 2.0f;

// Adds the column to the gather and fills it on the traces that exist by then, so the traces must
// be created first. value is a plain function pointer: a lambda passed here cannot capture.
void setHeader(Gather& g, const char* table, const char* column, int32_t type, double (*value)(int32_t))
{
    const int32_t slot = g.headerIndexAdd(table, column, type);
    for (int32_t i = 0; i < g.traceCount(); ++i) g.getTrace(i, false)->setHeader(slot, value(i));
}

// One shot along one receiver line: a decaying wavelet from sample
// 300 + 3 i on trace i over weak noise.
std::shared_ptr<Gather> makeGather()
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, kDt, kSamples);
    std::vector<float> v(static_cast<size_t>(kSamples));
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        // Onsets run from sample 300 to 1017, well inside the 2000 samples, so each trace has a
        // stretch of noise followed by signal.
        const int32_t onset = 300 + 3 * i;
        for (int32_t k = 0; k < kSamples; ++k) {
            // Repeatable noise between -0.06 and 0.06: for i = 1, k = 1 the remainder is 48 % 13 =
            // 9, giving 0.03.
            const float noise = 0.01f * static_cast<float>((i * 31 + k * 17) % 13 - 6);
            const float signal = k >= onset ? std::sin(0.2f * static_cast<float>(k - onset)) *
                                                  std::exp(-0.002f * static_cast<float>(k - onset))
                                            : 0.0f;
            v[static_cast<size_t>(k)] = noise + signal;
        }
        t->m_sampleInterval = kDt;
        t->setSamples(kSamples, v.data(), true);
    }
    setHeader(*g, "Trace", "Offset", 6, [](int32_t i) { return 10.0 + 10.0 * i; });
    setHeader(*g, "Shot", "LineNumber", 1, [](int32_t) { return 1.0; });
    setHeader(*g, "Shot", "PointNumber", 1, [](int32_t) { return 500.0; });
    setHeader(*g, "Shot", "PointIndex", 1, [](int32_t) { return 1.0; });
    setHeader(*g, "Station", "LineNumber", 1, [](int32_t) { return 1.0; });
    setHeader(*g, "Station", "PointNumber", 1, [](int32_t i) { return 100.0 + i; });
    // The pick lies exactly on the onset; on trace 10 it is (300 + 30) * 2 = 660.
    setHeader(*g, "Trace", "Pick_User", 6, [](int32_t i) { return (300.0 + 3.0 * i) * kDt; });
    // Done once here, ahead of the timed loops; BM_LinearShiftLoop then reads m_workingSamples
    // directly without a call of its own.
    for (int32_t i = 0; i < kTraces; ++i) g->getTrace(i, false)->prepareSamples();
    return g;
}

std::shared_ptr<Gather>& gather()
{
    // One gather serves the five benchmarks. Callers copy the pointer, not the samples, so what
    // one of them changes in the gather is there for the next.
    static std::shared_ptr<Gather> g = makeGather();
    return g;
}

void setItems(benchmark::State& state)
{
    // Called after the loop, when iterations() is final. A pass counts 240 * 2000 = 480,000
    // samples.
    state.SetItemsProcessed(state.iterations() * kTraces * kSamples);
}

std::shared_ptr<DataStore> optionsOf(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) d->value_set(k, v);
    return d;
}

void BM_PickerTAP(benchmark::State& state)
{
    auto g = gather();
    // The item is built once, so reading its options is not timed. The four options set to 1
    // switch the cleaning steps on; with one left out the run would no longer match the label of
    // its ratio.
    Stream_PickerTAP item(std::make_shared<StreamSharedData>(),
                          optionsOf({{"m_chkOutliers", "1"},
                                     {"m_chkKillOutliers", "1"},
                                     {"m_leOutlierKillDT", "5000"},
                                     {"m_chkVelFan", "1"},
                                     {"m_leFanMinVel", "10"},
                                     {"m_leFanMaxVel", "200000"},
                                     {"m_chkSTALTA", "1"},
                                     {"m_sliderCutoff", "-100"}}));
    for (auto _ : state) benchmark::DoNotOptimize(item.process(g));
    setItems(state);
}

void BM_PickerQC(benchmark::State& state)
{
    auto g = gather();
    Stream_PickerQC item(std::make_shared<StreamSharedData>(), optionsOf({}));
    for (auto _ : state) benchmark::DoNotOptimize(item.process(g));
    setItems(state);
}

// The merge of the statics benchmark: a data root of its own without tables,
// so that the item's work is the resampling.
class ScratchMerge : public StreamMergeAccess {
public:
    // Makes the folder of the merge in the scratch root; the last part of the path must equal what
    // mergeName returns.
    explicit ScratchMerge(std::string root) : m_root(std::move(root))
    {
        QDir().mkpath(QString::fromStdString(m_root + "/Merges/Bench"));
    }
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
    std::string mergeName() const override { return "Bench"; }
    DataRoot dataRoot() const override { return VelmoraAppData::data_root(m_root); }
    std::string m_root;
};

void BM_ApplyStatics(benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the item and the merge that refer to the
    // folder.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = std::make_shared<ScratchMerge>(dir.path().toStdString());
    Stream_ApplyStatics item(shared, optionsOf({{"Column", "Statics"}}));
    auto g = gather();
    for (auto _ : state) {
        // Set again before each pass so that the item finds the same shift, whatever it leaves in
        // the field. These 240 stores are timed but small beside the resampling of 480,000
        // samples.
        for (int32_t i = 0; i < kTraces; ++i) g->getTrace(i, false)->m_timeShift = 3.3f;
        benchmark::DoNotOptimize(item.process(g));
    }
    setItems(state);
}

// The same placement by linear interpolation in a plain loop.
void BM_LinearShiftLoop(benchmark::State& state)
{
    auto g = gather();
    std::vector<float*> traces;
    for (int32_t i = 0; i < kTraces; ++i) traces.push_back(g->getTrace(i, false)->m_workingSamples->m_data);
    std::vector<float> out(static_cast<size_t>(kSamples));
    const float shift = 3.3f / kDt;
    for (auto _ : state) {
        for (float* x : traces) {
            for (int32_t k = 0; k < kSamples; ++k) {
                // With a shift of 1.65 samples, k = 10 gives p = 8.35, j = 8 and f = 0.35, so the
                // output is 0.65 * x[8] + 0.35 * x[9].
                const float p = static_cast<float>(k) - shift;
                // floor is needed because a cast alone rounds towards zero: k = 1 gives p = -0.65,
                // and j must be -1 for the sample to become zero instead of being extrapolated
                // from x[0].
                const int32_t j = static_cast<int32_t>(std::floor(p));
                const float f = p - static_cast<float>(j);
                out[size_t(k)] = j < 0 || j + 1 >= kSamples ? 0.0f : x[j] + f * (x[j + 1] - x[j]);
            }
            // The shift reads samples that lie before k, so writing into x directly would destroy
            // values still needed; the finished trace is copied back instead.
            std::memcpy(x, out.data(), sizeof(float) * kSamples);
        }
        benchmark::ClobberMemory();
    }
    setItems(state);
}

// One pass over the same samples: each trace copied once (memcpy).
void BM_StreamingPass(benchmark::State& state)
{
    auto g = gather();
    streamingCopyLoop(state, *g, kTraces, kSamples);
    setItems(state);
}

// No iteration count is fixed, so the library chooses it and the names carry no suffix, as main
// expects.
BENCHMARK(BM_PickerTAP)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerQC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyStatics)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearShiftLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamingPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // The first name is the reference and the second the item, so a larger ratio is better. The
    // aims are text in the labels and are not checked here.
    return runWithRatios(argc, argv,
                         {
                             {"streaming pass / threshold auto picker, 4 cleaning steps (aim >= 0.2)",
                              "BM_StreamingPass", "BM_PickerTAP"},
                             {"streaming pass / STA/LTA pick check (aim >= 0.3)", "BM_StreamingPass", "BM_PickerQC"},
                             {"linear-interpolation loop / apply statics, cubic (aim >= 0.3)", "BM_LinearShiftLoop",
                              "BM_ApplyStatics"},
                         });
}
