// The velocity pickers: one action-integral pick (its coherence volume and
// its eikonal sweeps, the sweeps beside scikit-fmm's second-order fast
// marching on the same grid through /usr/bin/python3) and the moveout
// picker's grid search in candidates per second.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/actionintegralpicker.h"
#include "data/Velocity/moveout_picker.h"
#include "data/Velocity/velocity_ic.h"

#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr float kDigi = 4.0f;

// `traces` traces 20 units apart with Ricker events every 100 ms on a
// 2500 units/s hyperbola.
std::shared_ptr<Gather> cmp(int32_t traces, int32_t samples)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, kDigi, samples);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    std::vector<float> x(static_cast<size_t>(samples));
    for (int32_t i = 0; i < traces; ++i) {
        const double offset = 20.0 * (i + 1);
        std::fill(x.begin(), x.end(), 0.0f);
        for (double t0 = 100; t0 < samples * kDigi; t0 += 100) {
            const double t = std::sqrt(t0 * t0 + 1e6 * offset * offset / (2500.0 * 2500.0));
            const int32_t first = std::max(0, static_cast<int32_t>((t - 60) / kDigi));
            const int32_t last = std::min(samples, static_cast<int32_t>((t + 60) / kDigi));
            for (int32_t s = first; s < last; ++s) {
                const double a = M_PI * 0.025 * (s * kDigi - t);
                x[static_cast<size_t>(s)] += static_cast<float>((1 - 2 * a * a) * std::exp(-a * a));
            }
        }
        auto trace = g->newTrace();
        trace->setSamples(samples, x.data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = kDigi;
        trace->setHeader(slot, offset);
    }
    return g;
}

// Silences standard output (the picker's phase lines) for one scope.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(1);
        std::FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        std::fclose(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }

private:
    int m_saved;
};

constexpr int32_t kNV = 180, kNE = 60, kNT = 500;

// One whole pick of a 120-trace gather at count 500 with 180 velocities and
// the argument's etas (60 by default: the whole pick; 6 and 1 for short runs,
// whose coherence part grows in proportion to the trials); the counters split
// it into the coherence volume and the eikonal sweeps and path.
void BM_ActionIntegralUpdate(benchmark::State& state)
{
    const auto gather = cmp(120, kNT);
    double coherenceMs = 0.0, eikonalMs = 0.0;
    for (auto _ : state) {
        ActionIntegralPicker picker;
        picker.m_location = VIC_PickLocation::create(1, 1);
        picker.m_velocityMin = 1500.0;
        picker.m_velocityMax = 4000.0;
        picker.m_etaCount = static_cast<int32_t>(state.range(0));
        QuietStdout quiet;
        Stopwatch clock;
        picker.update(0.0f, kDigi, kNT, gather);
        const double total = static_cast<double>(clock.elapsed_millisec());
        // The sweeps again on the volumes the pick left, for the split.
        Stopwatch sweeps;
        picker.m_eikonal->propagate();
        picker.m_eikonal->compute_minimum_time_path();
        eikonalMs = static_cast<double>(sweeps.elapsed_millisec());
        coherenceMs = total - eikonalMs;
    }
    state.counters["coherence ms"] = coherenceMs;
    state.counters["eikonal ms"] = eikonalMs;
    state.counters["coherence ms per trial"] = coherenceMs / (180.0 * static_cast<double>(state.range(0)));
}
BENCHMARK(BM_ActionIntegralUpdate)->Arg(60)->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A slowness volume of the picker's kind: 1 along a winding channel, up to
// 11 away from it.
std::shared_ptr<AI_3D_Eikonal> sweepVolume()
{
    auto e = std::make_shared<AI_3D_Eikonal>(kNV, kNE, kNT);
    for (int32_t i = 0; i < kNV; ++i)
        for (int32_t j = 0; j < kNE; ++j) {
            auto trace = std::make_shared<Array_Float_1D>(kNT);
            for (int32_t k = 0; k < kNT; ++k) {
                const double ci = 60 + 40 * std::sin(k * 0.01), cj = 30 + 10 * std::cos(k * 0.02);
                trace->m_data[k] = static_cast<float>(std::exp(-((i - ci) * (i - ci) + (j - cj) * (j - cj)) / 200.0));
            }
            e->input_set(i, j, trace);
        }
    QuietStdout quiet;
    e->convert_input_to_slowness(0.1);
    return e;
}

void BM_EikonalSweeps(benchmark::State& state)
{
    const auto e = sweepVolume();
    for (auto _ : state) {
        QuietStdout quiet;
        e->propagate();
        benchmark::DoNotOptimize(e->m_time->m_data[0][0][kNT - 1]);
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(kNV) * kNE * kNT, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EikonalSweeps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// scikit-fmm's travel_time, order 2, on the same 180 x 60 x 500 grid with
// the same speed (1 / slowness), the front at the first layer; timed inside
// python.
const char* kSkfmm = R"(
import sys, time, numpy as np, skfmm
nv, ne, nt = 180, 60, 500
i = np.arange(nv)[:, None, None]; j = np.arange(ne)[None, :, None]; k = np.arange(nt)[None, None, :]
ci = 60 + 40 * np.sin(k * 0.01); cj = 30 + 10 * np.cos(k * 0.02)
coh = np.exp(-((i - ci) ** 2 + (j - cj) ** 2) / 200.0)
m = coh.max(); s = m * 0.1
speed = (s + coh) / (s + m)
phi = np.ones((nv, ne, nt)); phi[:, :, 0] = -1
t0 = time.perf_counter()
skfmm.travel_time(phi, speed, dx=10.0, order=2)
print(time.perf_counter() - t0)
)";

void BM_ScikitFmmOrder2(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess p;
        p.start("/usr/bin/python3", {"-c", kSkfmm});
        const bool done = p.waitForFinished(600000) && p.exitCode() == 0;
        const double seconds = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toDouble();
        if (!done || !(seconds > 0.0)) {
            state.SkipWithError(("no scikit-fmm run (python3-scikit-fmm): " + p.readAllStandardError().toStdString())
                                    .c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(kNV) * kNE * kNT, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScikitFmmOrder2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The moveout picker: 240 traces, a 200 ms window, 6 repetitions of 49
// candidates.
void BM_MoveoutPick(benchmark::State& state)
{
    const auto gather = cmp(240, 1000);
    Moveout_Picker picker(0.0f, kDigi, 1000);
    picker.gather_set(gather);
    for (auto _ : state) {
        picker.pick(1500.0f, -0.1f, 0.3f, 1500.0f, 3500.0f);
        benchmark::DoNotOptimize(picker.m_velocityPicked);
    }
    state.counters["candidates/s"] = benchmark::Counter(6.0 * 49.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["trace samples/s"] =
        benchmark::Counter(6.0 * 49.0 * 240 * 50, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MoveoutPick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    return runWithRatios(argc, argv,
                         {{"eikonal sweeps (180 x 60 x 500) vs scikit-fmm order 2",
                           "BM_EikonalSweeps/iterations:1/repeats:3/real_time",
                           "BM_ScikitFmmOrder2/iterations:1/repeats:3/manual_time"}});
}
