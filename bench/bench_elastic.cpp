// The elastic and acoustic finite-difference steps against memcpy of the
// bytes they move, the pool's barrier against an empty task set, and one
// wave-equation evaluation against the model run alone.

#include "bench/ratioreporter.h"
#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/Elastic/elastic2d.h"
#include "data/SWI/fwi_profile.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_settings.h"
#include "data/SWI/swi_waveequation.h"
#include "data/Shared/array_velmora.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// 1000 x 300 cells: nx = int(4 B + W) + 1, nz = int(H + B) + 1 at dx 1.
constexpr int32_t kElasticSteps = 10;
// The product of the grid that the constructor arguments in elasticModel give: 4 x 50 + 799 + 1 =
// 1000 by 249 + 50 + 1 = 300. Change both together, or the cell and byte rates go wrong without
// any error.
constexpr double kElasticCells = 1000.0 * 300.0;
// Doubles read or written per cell and step, all six phases together.
constexpr double kElasticDoubles = 40.0;
// The acoustic step: 2000 x 400 nodes, about 25 floats moved per node.
constexpr int32_t kAcousticSteps = 5;
constexpr double kAcousticNodes = 2000.0 * 400.0;
// A nominal count that sets both the bytes reported for the step and the size of the memcpy case,
// so the two stay comparable when it is changed.
constexpr double kAcousticFloats = 25.0;

// Silences the models' trace lines while a benchmark runs.
class QuietOutput {
public:
    // With a null buffer std::cout goes into its bad state and drops what is written to it; printf
    // output is not affected.
    QuietOutput() : m_saved(std::cout.rdbuf(nullptr)) {}
    // Setting the buffer again also clears the stream's error state. This has to happen before the
    // benchmark function returns, since a console report written to std::cout afterwards would be
    // lost.
    ~QuietOutput() { std::cout.rdbuf(m_saved); }

private:
    // Borrowed from std::cout, not owned.
    std::streambuf* m_saved;
};

std::unique_ptr<Elastic2D> elasticModel(int32_t threads)
{
    QuietOutput quiet;
    auto m = std::make_unique<Elastic2D>(799.0, 249.0, 50.0, 1.0, 0.3);
    m->thread_count = threads;
    // A short record keeps the history arrays (28 of nx x L doubles) small;
    // the first step, which allocates and clears them, is not timed.
    m->set_recording(2.0, 12.0, 0.2, 0.004, 1.0);
    // One and a half dt, not a whole multiple, so that rounding in dt cannot tip the number of
    // steps by one.
    m->step(1.5 * m->dt);
    return m;
}

void BM_ElasticStep(benchmark::State& state)
{
    auto m = elasticModel(static_cast<int32_t>(state.range(0)));
    QuietOutput quiet;
    // Half a dt beyond ten steps, for the same reason as in elasticModel. The counters below
    // credit each iteration with exactly kElasticSteps steps.
    for (auto _ : state) m->step(kElasticSteps * m->dt + m->dt / 2);
    const double cells = kElasticCells * kElasticSteps * static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    // Per iteration: 300000 cells x 10 steps x 40 doubles x 8 bytes = 960 MB, the same total that
    // BM_ElasticMemcpy reports.
    state.SetBytesProcessed(static_cast<int64_t>(cells * kElasticDoubles * sizeof(double)));
}

// memcpy moving the same bytes (each byte copied is read once and written once).
void BM_ElasticMemcpy(benchmark::State& state)
{
    // Half the doubles, because a copy counts its bytes twice: 300000 x 20 x 8 = 48 MB per copy,
    // and 2 x 48 MB x 10 copies = 960 MB.
    const size_t bytes = static_cast<size_t>(kElasticCells * kElasticDoubles / 2 * sizeof(double));
    // Filling both buffers here touches their pages, so first-use page faults stay out of the
    // timed loop.
    std::vector<char> a(bytes, 1);
    std::vector<char> b(bytes, 2);
    for (auto _ : state)
        for (int32_t s = 0; s < kElasticSteps; ++s) {
            // Even passes copy a to b, odd ones b to a, so each buffer is in turn source and
            // destination.
            std::memcpy(s % 2 ? a.data() : b.data(), s % 2 ? b.data() : a.data(), bytes);
            benchmark::ClobberMemory();
        }
    state.SetBytesProcessed(static_cast<int64_t>(2.0 * bytes * kElasticSteps * state.iterations()));
}

// One phase's worth of empty tasks through the pool: the barrier alone.
void BM_ElasticBarrier(benchmark::State& state)
{
    // Built outside the loop: starting and joining the threads is not part of the barrier time.
    Elastic2D_ThreadPool pool(static_cast<int32_t>(state.range(0)));
    const int32_t tasks = 16;
    for (auto _ : state) {
        for (int32_t t = 0; t < tasks; ++t) pool.push_task([] {});
        pool.wait_for_tasks();
    }
}

std::unique_ptr<FWI_Profile> acousticSection()
{
    QuietOutput quiet;
    // 1980 columns of 380 nodes and a buffer of 10: 2000 x 400 nodes.
    auto p = std::make_shared<AANS_Profile>(380, 1000.0, 5.0, 1);
    p->setLine(0.0, 0.0, 5.0 * 1978 + 1.0, 0.0);
    for (int32_t i = 0; i < p->NumColumnsUsed; ++i) {
        AANS_Column& c = p->column(i);
        c.Slowness->fill(0.5f);
        c.m_valid = true;
    }
    auto f = std::make_unique<FWI_Profile>();
    // The buffer lies on both sides of each direction: 1980 + 2 x 10 = 2000 and 380 + 2 x 10 =
    // 400, the product held in kAcousticNodes.
    f->buildProfile_AANS(p, 1, 10);
    return f;
}

void BM_AcousticStep(benchmark::State& state)
{
    auto f = acousticSection();
    QuietOutput quiet;
    for (auto _ : state) f->wave_propagate(kAcousticSteps * static_cast<double>(f->dt));
    const double nodes = kAcousticNodes * kAcousticSteps * static_cast<double>(state.iterations());
    state.counters["nodes/s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(nodes * kAcousticFloats * sizeof(float)));
}

void BM_AcousticMemcpy(benchmark::State& state)
{
    // 800000 nodes x 12.5 floats x 4 bytes = 40 MB per copy; five copies, read and written, make
    // the 400 MB that BM_AcousticStep reports per iteration.
    const size_t bytes = static_cast<size_t>(kAcousticNodes * kAcousticFloats / 2 * sizeof(float));
    std::vector<char> a(bytes, 1);
    std::vector<char> b(bytes, 2);
    for (auto _ : state)
        for (int32_t s = 0; s < kAcousticSteps; ++s) {
            std::memcpy(s % 2 ? a.data() : b.data(), s % 2 ? b.data() : a.data(), bytes);
            benchmark::ClobberMemory();
        }
    state.SetBytesProcessed(static_cast<int64_t>(2.0 * bytes * kAcousticSteps * state.iterations()));
}

// A small inversion set-up: 120 m of receivers every 2 m, 0.3 s records.
std::shared_ptr<Elastic2D> inversionModel()
{
    QuietOutput quiet;
    auto m = std::make_shared<Elastic2D>(120.0, 40.0, 20.0, 1.0, 2.0, 30.0, 1000.0, 0.3, 0.002, 0.25, 1.0);
    m->fillArray("e2d_vs", 300.0);
    m->applyPoissonRatio(0.25);
    m->set_recording(2.0, 30.0, 0.3, 0.002, 1.0);
    return m;
}

void BM_WaveEquationEvaluation(benchmark::State& state)
{
    // The settings are one object for the whole process, so these values stay in force for the
    // cases that run later.
    SWI_Settings::instance().frequency_step = 1.0;
    SWI_Settings::instance().frequency_count = 64;
    SWI_WaveEquation w;
    w.model = inversionModel();
    w.offset_min = 4.0;
    w.offset_max = 120.0;
    w.velocity_min = 100.0;
    w.velocity_max = 800.0;
    w.wavelength_min = 2.0;
    w.wavelength_max = 500.0;
    w.frequency_max = 45.0;
    // Sixteen frequencies, 10 to 40; whole numbers are exact in a double, so 40 is included. Both
    // sets get the same frequencies, with values 4.0 apart.
    for (double f = 10.0; f <= 40.0; f += 2.0) {
        w.observed_picks->add_pick(0, f, 280.0);
        w.modelled_picks->add_pick(0, f, 276.0);
    }
    // Comes after the model, limits and picks are set, and before the loop, so that its cost is
    // not timed.
    w.build_inversion_table();
    QuietOutput quiet;
    for (auto _ : state) w.evaluate_error();
}

void BM_ElasticRun(benchmark::State& state)
{
    auto m = inversionModel();
    QuietOutput quiet;
    for (auto _ : state) m->run();
}

// Wall time is needed because pool threads do work that the main thread's CPU time would miss.
// UseRealTime also appends "/real_time" to the case names, which main looks up literally; the
// thread counts here must match its lists.
BENCHMARK(BM_ElasticStep)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElasticMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElasticBarrier)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AcousticStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AcousticMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveEquationEvaluation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ElasticRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    std::vector<Ratio> ratios;
    for (const char* t : {"1", "2", "4", "8", "16"})
        ratios.push_back({std::string("elastic step, ") + t + " threads, vs memcpy of its bytes",
                          std::string("BM_ElasticStep/") + t + "/real_time", "BM_ElasticMemcpy/real_time"});
    ratios.push_back({"acoustic step vs memcpy of its bytes", "BM_AcousticStep/real_time",
                      "BM_AcousticMemcpy/real_time"});
    ratios.push_back({"wave-equation evaluation vs the model run alone", "BM_WaveEquationEvaluation/real_time",
                      "BM_ElasticRun/real_time"});
    RatioSteps steps;
    // Only the step after the ratios is set; bench_fft also passes a check to run before the
    // timings.
    steps.afterRatios = [](const RatioReporter& r) {
        const double copy = r.seconds("BM_ElasticMemcpy/real_time");
        for (const char* t : {"1", "2", "4", "8", "16"}) {
            const double step = r.seconds(std::string("BM_ElasticStep/") + t + "/real_time");
            const double barrier = r.seconds(std::string("BM_ElasticBarrier/") + t + "/real_time");
            // Both cases move the same nominal bytes per iteration, so the inverse ratio of times
            // is the ratio of bandwidths: a copy of 50 ms against a step of 100 ms gives 50 %. The
            // copy runs on one thread, so many threads may exceed 100 %.
            if (step > 0 && copy > 0)
                std::printf("elastic step, %2s threads: %.0f %% of memcpy bandwidth", t, 100.0 * copy / step);
            // One barrier iteration stands for one phase, and a timed step has 6 x 10 = 60 of
            // them: 20 us each is 1.2 ms, or 1.2 % of 100 ms. The barrier case is registered for
            // 1, 4 and 16 threads only.
            if (step > 0 && barrier > 0)
                std::printf(", barrier %.1f us per phase, %.1f %% of the step", barrier * 1e6,
                            100.0 * barrier * 6 * kElasticSteps / step);
            // Ends the line that the two prints above build up in parts.
            if (step > 0) std::printf("\n");
        }
        const double a = r.seconds("BM_AcousticStep/real_time");
        const double ac = r.seconds("BM_AcousticMemcpy/real_time");
        if (a > 0 && ac > 0) std::printf("acoustic step: %.0f %% of memcpy bandwidth\n", 100.0 * ac / a);
        const double e = r.seconds("BM_WaveEquationEvaluation/real_time");
        const double run = r.seconds("BM_ElasticRun/real_time");
        // The excess over the plain run: 1.2 s against 1.0 s gives 20 %. Timing noise can make it
        // slightly negative.
        if (e > 0 && run > 0) std::printf("dispersion overhead of an evaluation: %.1f %%\n", 100.0 * (e / run - 1.0));
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
