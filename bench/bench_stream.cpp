// The processing stream on a gather of 240 traces x 2000 samples: the cost of
// running ten items through a sequence against calling the same work
// directly, and the trace kernels of the amplitude and picking items (AGC,
// STA/LTA, RMS balance, amplitude-onset picks) in samples per second against
// one streaming pass over the same samples; the AGC also against scipy
// (scipy.ndimage.uniform_filter1d window sums of the whole gather, through
// /usr/bin/python3; the gains checked against ours before the runs). Prints
// the ratios after the runs.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/tools_math.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraces = 240;
constexpr int32_t kSamples = 2000;
constexpr int kItems = 10;

std::shared_ptr<Gather> makeGather(int32_t traces, int32_t samples)
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, samples);
    std::vector<float> v(static_cast<size_t>(samples));
    for (int32_t i = 0; i < traces; ++i) {
        auto t = g->getTrace(i, true);
        const int32_t onset = 300 + 3 * i;
        for (int32_t k = 0; k < samples; ++k) {
            const float noise = 0.01f * static_cast<float>((i * 31 + k * 17) % 13 - 6);
            const float signal = k >= onset ? std::sin(0.2f * static_cast<float>(k - onset)) *
                                                  std::exp(-0.002f * static_cast<float>(k - onset))
                                            : 0.0f;
            v[static_cast<size_t>(k)] = noise + signal;
        }
        t->m_sampleInterval = 2.0f;
        t->setSamples(samples, v.data(), true);
    }
    return g;
}

std::shared_ptr<Gather>& gather()
{
    static std::shared_ptr<Gather> g = makeGather(kTraces, kSamples);
    return g;
}

// The dispatch benchmarks run on the survey-sized gather (0) and on a gather
// of one trace of 16 samples (1), where the items' work is next to nothing.
std::shared_ptr<Gather> dispatchGather(int64_t shape)
{
    static std::shared_ptr<Gather> tiny = makeGather(1, 16);
    return shape == 0 ? gather() : tiny;
}

void setItems(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces * kSamples);
}

// ---- dispatch ---------------------------------------------------------------------

void BM_SequenceTenItems(benchmark::State& state)
{
    std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> items(kItems, {"Stream_FlipPolarity", nullptr});
    for (auto& item : items) item.second = std::make_shared<DataStore>();
    auto record = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(record, items);
    StreamItemSequence sequence(std::make_shared<StreamSharedData>(), record);
    auto g = dispatchGather(state.range(0));
    for (auto _ : state) {
        auto out = sequence.process(g);
        benchmark::DoNotOptimize(out.get());
    }
}

void BM_DirectTenItems(benchmark::State& state)
{
    auto g = dispatchGather(state.range(0));
    for (auto _ : state) {
        for (int item = 0; item < kItems; ++item)
            for (int32_t i = 0; i < g->traceCount(); ++i) g->getTrace(i, false)->getSamples()->scale(-1.0f);
        benchmark::ClobberMemory();
    }
}

// ---- kernels --------------------------------------------------------------------------

void BM_AGC(benchmark::State& state)
{
    auto g = gather();
    MathTools tools;
    for (auto _ : state)
        for (int32_t i = 0; i < kTraces; ++i) tools.agc(g->getTrace(i, false)->getSamples(), 100);
    setItems(state);
}

void BM_STA_LTA(benchmark::State& state)
{
    auto g = gather();
    MathTools tools;
    for (auto _ : state)
        for (int32_t i = 0; i < kTraces; ++i) tools.sta_lta(g->getTrace(i, false)->getSamples(), 25, 100, true, true);
    setItems(state);
}

void BM_RMS(benchmark::State& state)
{
    auto g = gather();
    for (auto _ : state)
        for (int32_t i = 0; i < kTraces; ++i) g->getTrace(i, false)->getSamples()->rms(false);
    setItems(state);
}

void BM_AmplitudeOnset(benchmark::State& state)
{
    auto g = gather();
    Picker picker;
    for (auto _ : state) picker.makeAmplitudeOnsetPicks(g, "Pick_AmplitudeOnset", 0.2);
    setItems(state);
}

// One pass over the same samples: each trace copied once (memcpy).
void BM_StreamingPass(benchmark::State& state)
{
    auto g = gather();
    streamingCopyLoop(state, *g, kTraces, kSamples);
    setItems(state);
}

// The gather's samples (traces x samples, float32), written once.
const std::string& gatherFile()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = [] {
        const auto g = makeGather(kTraces, kSamples);
        std::vector<float> flat;
        for (int32_t i = 0; i < kTraces; ++i) {
            const float* x = g->getTrace(i, false)->getSamples()->m_data;
            flat.insert(flat.end(), x, x + kSamples);
        }
        const std::string f = dir.path().toStdString() + "/gather.f32";
        writeRaw(f, flat.data(), flat.size());
        return f;
    }();
    return path;
}

// The same gain: window sums of |x| over i - h .. i + h clipped to the trace
// and their sample counts, each scaled by its trace's largest, x times the
// count's share over the sum's share. argv: file, traces, samples, window,
// output file ("" for none).
const char* kScipyAgc = R"(
import sys, time, numpy as np
from scipy.ndimage import uniform_filter1d
nt, ns, window, out = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
g = np.fromfile(sys.argv[1], dtype=np.float32).reshape(nt, ns)
size = 2 * (window // 2) + 1
ones = np.ones(ns, dtype=np.float32)
t0 = time.perf_counter()
sums = uniform_filter1d(np.abs(g), size, axis=1, mode='constant') * np.float32(size)
counts = uniform_filter1d(ones, size, mode='constant') * np.float32(size)
share = sums / np.maximum(sums.max(axis=1, keepdims=True), np.float32(1e-8))
gain = np.where(share > 1e-8, (counts / counts.max()) / np.maximum(share, np.float32(1e-30)), np.float32(0.0))
r = g * gain
t = time.perf_counter() - t0
if out:
    r.astype(np.float32).tofile(out)
print(t)
)";

QStringList agcArgs(const std::string& out)
{
    return {QString::fromStdString(gatherFile()), QString::number(kTraces), QString::number(kSamples), "100",
            QString::fromStdString(out)};
}

void BM_AGCScipy(benchmark::State& state)
{
    pythonPeerLoop(state, kScipyAgc, agcArgs(""));
    setItems(state);
}

// One AGC of a fresh gather on both sides.
bool agcAgrees()
{
    const std::string out = gatherFile() + ".agc";
    const auto run = runPythonPeer(kScipyAgc, agcArgs(out));
    const auto theirs = readRaw<float>(out, size_t(kTraces) * kSamples);
    if (!run.ok || theirs.empty()) {
        std::printf("%s\n", run.error.c_str());
        return false;
    }
    const auto g = makeGather(kTraces, kSamples);
    MathTools tools;
    double worst = 0.0, largest = 1e-30;
    for (int32_t i = 0; i < kTraces; ++i) {
        const auto x = g->getTrace(i, false)->getSamples();
        tools.agc(x, 100);
        for (int32_t k = 0; k < kSamples; ++k) {
            worst = std::max(worst, double(std::fabs(x->m_data[k] - theirs[size_t(i) * kSamples + k])));
            largest = std::max(largest, double(std::fabs(x->m_data[k])));
        }
    }
    std::printf("AGC against scipy's window sums: largest difference %.2e of %.2e\n", worst, largest);
    return worst <= 1e-4 * largest;
}

BENCHMARK(BM_SequenceTenItems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectTenItems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AGC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AGCScipy)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_STA_LTA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RMS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmplitudeOnset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamingPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    RatioSteps steps;
    steps.beforeRuns = agcAgrees;
    steps.afterRatios = [](const RatioReporter& reporter) {
        for (const char* shape : {"/0", "/1"}) {
            const double perItem = (reporter.seconds(std::string("BM_SequenceTenItems") + shape) -
                                    reporter.seconds(std::string("BM_DirectTenItems") + shape)) /
                                   kItems * 1e9;
            std::printf("  %-44s %7.0f ns per item and gather\n",
                        shape[1] == '0' ? "dispatch overhead, 240 x 2000" : "dispatch overhead, 1 x 16", perItem);
        }
    };
    return runWithRatios(argc, argv,
                         {
                             {"10 items on 240 x 2000: sequence vs direct calls", "BM_SequenceTenItems/0",
                              "BM_DirectTenItems/0"},
                             {"10 items on 1 x 16: sequence vs direct calls", "BM_SequenceTenItems/1",
                              "BM_DirectTenItems/1"},
                             {"AGC vs one streaming pass", "BM_AGC", "BM_StreamingPass"},
                             {"AGC vs scipy window sums", "BM_AGC", "BM_AGCScipy/iterations:20/manual_time"},
                             {"STA/LTA vs one streaming pass", "BM_STA_LTA", "BM_StreamingPass"},
                             {"RMS balance vs one streaming pass", "BM_RMS", "BM_StreamingPass"},
                             {"amplitude-onset picks vs one streaming pass", "BM_AmplitudeOnset", "BM_StreamingPass"},
                         },
                         kRatioTitle, steps);
}
