// The processing stream on a gather of 240 traces x 2000 samples: the cost of
// running ten items through a sequence against calling the same work
// directly, and the trace kernels of the amplitude and picking items (AGC,
// STA/LTA, RMS balance, amplitude-onset picks) in samples per second against
// one streaming pass over the same samples. Prints the ratios after the runs.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/tools_math.h"

#include <benchmark/benchmark.h>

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

BENCHMARK(BM_SequenceTenItems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectTenItems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AGC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_STA_LTA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RMS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AmplitudeOnset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamingPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    RatioSteps steps;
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
                             {"STA/LTA vs one streaming pass", "BM_STA_LTA", "BM_StreamingPass"},
                             {"RMS balance vs one streaming pass", "BM_RMS", "BM_StreamingPass"},
                             {"amplitude-onset picks vs one streaming pass", "BM_AmplitudeOnset", "BM_StreamingPass"},
                         },
                         kRatioTitle, steps);
}
