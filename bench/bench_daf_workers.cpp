// Digital array forming of a shot gather of 240 traces of 1000 samples from
// five input gathers (the gather's own copy and four neighbours), 5 traces
// per input gather, on 1 worker, on 16 and on as many as the hardware has
// threads. Every run includes the starting pauses of 2 ms per worker and the
// two 10 ms pauses around the joins. The floor of the work is one memcpy
// pass over the samples of the five input gathers (each sample read once).
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/digitalarrayforming.h"
#include "data/Gather/gather.h"
#include "data/Shared/hdr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// Each shot gather has 240 traces, so the five inputs hold 1200 traces and 1,200,000 samples.
constexpr int32_t kTraces = 240;
constexpr int32_t kSamples = 1000;
constexpr float kDt = 2.0f;

// Builds shot `s` on a straight line: the shot lies at 10 * s m, station i at 10 * i m, both with
// northing 0. For s = 100, trace 120 has an offset of |1200 - 1000| = 200 m.
std::shared_ptr<Gather> shot(int32_t s)
{
    auto g = std::make_shared<Gather>();
    g->m_samplesPerTrace = kSamples;
    g->m_sampleInterval = kDt;
    const int32_t re = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t rn = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    const int32_t se = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sn = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    std::vector<float> x(kSamples);
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        t->m_sampleInterval = kDt;
        const double offset = std::fabs(10.0 * i - 10.0 * s);
        for (int32_t k = 0; k < kSamples; ++k) {
            // The wavelet peaks where u is 0, at 20 ms plus half a millisecond per metre of offset
            // (2000 m/s). At 200 m that is 120 ms, sample 60.
            const double u = (k * kDt - 20.0 - offset / 2.0) / 8.0;
            x[size_t(k)] = float((1.0 - 2.0 * u * u) * std::exp(-u * u));
        }
        t->setSamples(kSamples, x.data(), true);
        t->setHeader(re, 10.0 * i);
        t->setHeader(rn, 0.0);
        t->setHeader(se, 10.0 * s);
        t->setHeader(sn, 0.0);
        // Minus the travel time at the same 2000 m/s, so arrival plus moveout is 20 ms on every
        // trace: 120 - 100 at 200 m. Change the speed here and in the wavelet together, or the
        // arrivals no longer line up.
        t->m_dafMoveoutTime = -offset * 1000.0 / 2000.0;
    }
    return g;
}

void forming(benchmark::State& state, int32_t workers)
{
    // Shot 120 lies at 1200 m, near the middle of the stations, which run from 0 to 2390 m.
    auto formed = shot(120);
    std::map<int64_t, std::shared_ptr<Gather>> inputs;
    inputs[120] = formed->copy();
    // The moveout is set on the copy by hand, so the input has it whether or not copy() carries
    // that field.
    for (int32_t i = 0; i < kTraces; ++i)
        inputs[120]->getTrace(i, false)->m_dafMoveoutTime = formed->getTrace(i, false)->m_dafMoveoutTime;
    for (int32_t s : {100, 110, 130, 140}) inputs[s] = shot(s);
    // Each iteration makes a new DigitalArrayForming but hands it the same gathers, so building
    // the shots stays outside the timing.
    for (auto _ : state) {
        DigitalArrayForming daf;
        daf.m_threadCount = workers;
        daf.m_kind = Hdr::Shot;
        // With stations 10 m apart, 25 m to either side of a station takes in five of them, itself
        // included.
        daf.m_searchDistance = 25.0;
        daf.m_neighbours = 5;
        daf.m_inputs = inputs;
        daf.m_formed = formed;
        daf.start_new();
    }
    // Items are formed traces, not input traces, so the rates compare directly between worker
    // counts.
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

// The five input gathers' samples copied once per iteration.
void BM_InputsMemcpyPass(benchmark::State& state)
{
    // These are the shots that forming() uses. The vector must outlive `from`, which holds bare
    // pointers into the gathers' samples.
    std::vector<std::shared_ptr<Gather>> inputs = {shot(120), shot(100), shot(110), shot(130), shot(140)};
    std::vector<const float*> from;
    for (const auto& g : inputs)
        for (int32_t i = 0; i < kTraces; ++i) from.push_back(g->getTrace(i, false)->getSamples()->m_data);
    // Room for all 1200 traces, so no copy overwrites another: 4,800,000 bytes per pass.
    std::vector<float> scratch(from.size() * size_t(kSamples));
    for (auto _ : state) {
        float* to = scratch.data();
        for (const float* x : from) {
            std::memcpy(to, x, sizeof(float) * size_t(kSamples));
            to += kSamples;
        }
        // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy calls.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scratch.size() * sizeof(float)));
}

// hardware_concurrency() may return 0 when the count is unknown; at least one worker is asked for.
int32_t hardwareThreads() { return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency())); }

void BM_DafOneWorker(benchmark::State& state) { forming(state, 1); }
void BM_DafSixteenWorkers(benchmark::State& state) { forming(state, 16); }
void BM_DafHardwareWorkers(benchmark::State& state) { forming(state, hardwareThreads()); }

// The pauses alone: what a run of 16 workers waits whatever its work.
void BM_DafPausesOfSixteen(benchmark::State& state)
{
    // The sleeps add up to at least 16 * 2 + 10 + 10 = 52 ms per iteration.
    for (auto _ : state) {
        for (int32_t i = 0; i < 16; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// Wall time is needed here, since the main thread's CPU time leaves out both the sleeps and the
// work of other threads.
BENCHMARK(BM_DafOneWorker)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DafSixteenWorkers)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DafHardwareWorkers)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_DafPausesOfSixteen)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_InputsMemcpyPass)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // Has to match the suffix the library builds from MinTime, Repetitions and UseRealTime above.
    // Change a registration and this string together, or the names in the pairs no longer match a
    // run.
    const std::string runs = "/min_time:1.000/repeats:3/real_time";
    return runWithRatios(argc, argv,
                         {{"array forming, 16 workers vs 1", "BM_DafSixteenWorkers" + runs, "BM_DafOneWorker" + runs},
                          {"array forming, hardware threads vs 1", "BM_DafHardwareWorkers" + runs,
                           "BM_DafOneWorker" + runs},
                          {"array forming on 16 workers, of which pauses", "BM_DafPausesOfSixteen" + runs,
                           "BM_DafSixteenWorkers" + runs},
                          {"array forming, 1 worker vs one memcpy pass over its inputs", "BM_DafOneWorker" + runs,
                           "BM_InputsMemcpyPass" + runs},
                          {"array forming, 16 workers vs one memcpy pass over its inputs",
                           "BM_DafSixteenWorkers" + runs, "BM_InputsMemcpyPass" + runs}});
}
