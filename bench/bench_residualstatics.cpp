// The residual statics job's gather preparation against a plain linear
// resampling loop, its stacking pass (1 to 16 workers) against memcpy of the
// bytes it reads, and its pilot correlation against an FFTW r2c/c2r
// correlation. Sizes: VELMORA_BENCH_RS_BINS (bins per side, default 50).

#include "bench/ratioreporter.h"

#include "data/Gather/gather.h"
#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Job/executeflow.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// The sample count includes both ends: 2000 / 4 = 500 steps, so 501 samples. The stacking gathers,
// the linear loop's output and the correlation traces all have this length.
constexpr int32_t kWindow = 501;  // 0 .. 2000 ms at 4 ms

// A Ricker pulse with its peak of 1 at the time given by at, both times in ms. It crosses zero
// where 2a² = 1, about 8.5 ms from the peak, and is down to about -0.37 at 12 ms.
float wavelet(double t, double at)
{
    const double a = (t - at) / 12.0;
    return static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
}

// ---- gather preparation -----------------------------------------------------------

std::shared_ptr<Gather> rawGather()
{
    // 2000 samples at 1 ms end at 1999 ms, one short of the 2000 ms where the 4 ms window ends.
    // The last output sample therefore has no input of its own.
    auto g = Gather::create(nullptr, nullptr, 0.0f, 1.0f, 2000);
    const int32_t sx = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sy = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t rx = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t ry = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    const int32_t shot = g->headerIndexAdd(Hdr::Shot, Hdr::ShotID, 3);
    const int32_t station = g->headerIndexAdd(Hdr::Station, Hdr::StationID, 3);
    std::vector<float> s(2000);
    for (int32_t i = 0; i < 48; ++i) {
        auto t = g->getTrace(i, true);
        t->setHeader(sx, 0.0);
        t->setHeader(sy, 0.0);
        t->setHeader(rx, 25.0 * i);
        t->setHeader(ry, 0.0);
        t->setHeader(shot, 1000);
        t->setHeader(station, 1000 + i);
        // The peak moves by 1 ms from trace to trace, from 300 ms on the first to 347 ms on the
        // last, so the 48 traces differ.
        for (int32_t k = 0; k < 2000; ++k) s[k] = wavelet(k, 300.0 + i);
        t->setSamples(2000, s.data(), true);
    }
    return g;
}

void BM_PrepareGather(benchmark::State& state)
{
    // One object serves all iterations. Its time window is set before analysis_sampling_setup(),
    // and the setup stays outside the timed loop.
    CMPRS_Base base;
    base.MinTime = 0.0;
    base.MaxTime = 2000.0;
    base.analysis_sampling_setup();
    const auto raw = rawGather();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration prepares a fresh copy and starts with empty pattern lists, so no work is
        // carried over from the iteration before. Copying and clearing happen while the clock is
        // paused.
        auto g = raw->copy();
        base.ShotPatterns.clear();
        base.StationPatterns.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(base.prepare_gather(g));
    }
    state.SetItemsProcessed(state.iterations() * 48);
}

// The same resampling as a plain linear loop over the 48 traces.
void BM_LinearResample(benchmark::State& state)
{
    const auto raw = rawGather();
    // The samples are copied into plain vectors first, so the timed loop below touches neither
    // gather nor trace objects.
    std::vector<std::vector<float>> in;
    for (int32_t i = 0; i < 48; ++i) {
        auto s = raw->getTrace(i, false)->getSamples();
        in.emplace_back(s->m_data, s->m_data + s->length);
    }
    std::vector<float> out(kWindow);
    for (auto _ : state) {
        for (const auto& trace : in) {
            float t = 0.0f;
            // Steps of 4 are exact in float, so j is 4k and f is 0 here, though both products are
            // still computed. At k = 499, t is 1996 and trace[1997] exists; at k = 500, j is 2000,
            // past the input, and the sample becomes 0.
            for (int32_t k = 0; k < kWindow; ++k, t += 4.0f) {
                const int32_t j = static_cast<int32_t>(t);
                const float f = t - static_cast<float>(j);
                out[k] = j + 1 < 2000 ? (1.0f - f) * trace[j] + f * trace[j + 1] : 0.0f;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 48);
}

// ---- stacking --------------------------------------------------------------------------

int32_t binsPerSide()
{
    // The value is read with atoi, so text that is no number counts as 0 and is raised to the
    // lower limit of 2 bins.
    const char* v = std::getenv("VELMORA_BENCH_RS_BINS");
    return v ? std::max(2, std::atoi(v)) : 50;
}

struct StackSurvey {
    std::shared_ptr<CmpManager_Binary> store;
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    int32_t bins = 0;
    int64_t traces = 0;
    int64_t bytesPerPass = 0;
};

// Built on the first call and shared from then on by the stacking runs, the memcpy run and the
// closing printout. The first call has to come after main has set HOME, since the store is created
// here.
StackSurvey& survey()
{
    static StackSurvey s = [] {
        StackSurvey v;
        v.bins = binsPerSide();
        v.store = std::make_shared<CmpManager_Binary>();
        // With the default 50 bins this gives 100 shots and 200 stations. The row numbers double
        // as ids: row r holds the id 1000 + r.
        const int32_t nShots = v.bins * 2, nStations = v.bins * 4;
        v.shots = std::make_shared<Table>("Shot", nShots);
        v.stations = std::make_shared<Table>("Station", nStations);
        const int32_t cs = v.shots->column_add(Hdr::ShotID, ColumnType::Int64);
        const int32_t cr = v.stations->column_add(Hdr::StationID, ColumnType::Int64);
        for (int32_t r = 0; r < nShots; ++r) v.shots->putInt64(r, cs, 1000 + r);
        for (int32_t r = 0; r < nStations; ++r) v.stations->putInt64(r, cr, 1000 + r);
        v.shots->prepMapID();
        v.stations->prepMapID();
        std::vector<float> samples(kWindow);
        for (int32_t x = 0; x < v.bins; ++x)
            for (int32_t y = 0; y < v.bins; ++y) {
                auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, kWindow);
                const int32_t hs = g->headerIndexAdd(Hdr::Shot, Hdr::ShotID, 3);
                const int32_t hr = g->headerIndexAdd(Hdr::Station, Hdr::StationID, 3);
                const int32_t ho = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
                for (int32_t i = 0; i < 24; ++i) {
                    auto t = g->getTrace(i, true);
                    // The remainder keeps the ids inside the tables for small surveys. With 2 bins
                    // there are 4 shots, and at x = 0 the traces i = 0 and i = 4 both get shot
                    // 1000; with 50 bins the largest sum is 49 + 23 = 72 of 100 and nothing wraps.
                    t->setHeader(hs, 1000 + (x + i) % nShots);
                    t->setHeader(hr, 1000 + (y + 3 * i) % nStations);
                    t->setHeader(ho, 50.0 * i);
                    for (int32_t k = 0; k < kWindow; ++k) samples[k] = wavelet(4.0 * k, 400.0 + 2 * i);
                    t->setSamples(kWindow, samples.data(), true);
                }
                v.store->store(x, y, g);
                v.traces += 24;
            }
        // The store is flushed once all bins are in and before TotalBytes is taken as the size of
        // a pass. No worker exists yet at this point.
        v.store->flush();
        v.bytesPerPass = v.store->TotalBytes;
        return v;
    }();
    return s;
}

// Makes the workers of one run. They share the store and both tables and all get the full bin
// range; their settings differ in Index alone. Bin counts and tables are set before
// allocate_arrays(), and the statics are written after it, once the arrays exist.
std::vector<std::shared_ptr<CMPRS_Thread>> workers(int32_t count)
{
    StackSurvey& s = survey();
    std::vector<std::shared_ptr<CMPRS_Thread>> list;
    for (int32_t i = 0; i < count; ++i) {
        auto t = std::make_shared<CMPRS_Thread>();
        t->Index = i;
        t->ThreadCount = count;
        t->MinBinX = t->MinBinY = 0;
        t->MaxBinX = t->MaxBinY = s.bins - 1;
        t->NumBinX = t->NumBinY = s.bins;
        t->MaxTime = 2000.0;
        t->ShotTable = s.shots;
        t->StationTable = s.stations;
        t->PreparedGathers = s.store;
        t->allocate_arrays();
        t->analysis_sampling_setup();
        t->initialize_partial3d_stack_arrays();
        // The shot statics run from -3 to 3 in a cycle of seven: shot 0 gets -3, shot 6 gets 3,
        // shot 7 gets -3 again. 2 * bins is the number of shots in survey().
        for (int k = 0; k < 2 * s.bins; ++k) t->ShotArrays[CMPRS_Base::rs1d_pilot_static]->set(k, (k % 7) - 3.0);
        list.push_back(t);
    }
    return list;
}

// Keyed by the number of workers and printed after the ratios. A later run with the same count
// overwrites the entry, so the last run is the one shown.
std::map<int, double> g_lockShare;

void BM_GenerateStacks(benchmark::State& state)
{
    // Survey and workers are made before the timed loop, so their allocation is not in the
    // measured time. Each body holds its own shared pointer to its worker.
    StackSurvey& s = survey();
    auto list = workers(static_cast<int32_t>(state.range(0)));
    std::vector<std::function<void()>> bodies;
    for (const auto& t : list) bodies.push_back([t] { t->generate_stacks(); });
    // The store's wait counter goes on from run to run, so the value at the start is taken off at
    // the end.
    const int64_t wait0 = s.store->lock_wait_ns();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) flow_workers_run(bodies, 0);
    // The wait is a sum over the workers, so it is divided by the elapsed time multiplied by their
    // number: 40 ms of waiting among 4 workers in a run of 100 ms is 40 / 400 = 0.1.
    const double elapsed =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Share of the workers' time spent waiting for the store's lock.
    g_lockShare[static_cast<int>(state.range(0))] =
        static_cast<double>(s.store->lock_wait_ns() - wait0) / (elapsed * static_cast<double>(state.range(0)));
    state.SetItemsProcessed(state.iterations() * s.traces);
    state.SetBytesProcessed(state.iterations() * s.bytesPerPass);
}

void BM_MemcpyPassBytes(benchmark::State& state)
{
    StackSurvey& s = survey();
    // Both buffers are filled on construction, so their pages are already touched when the copying
    // is timed.
    std::vector<char> from(static_cast<size_t>(s.bytesPerPass), 1), to(static_cast<size_t>(s.bytesPerPass));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * s.bytesPerPass);
}

// ---- pilot correlation -------------------------------------------------------------------

void traces(std::shared_ptr<Array_Float_1D>& a, std::shared_ptr<Array_Float_1D>& b)
{
    a = std::make_shared<Array_Float_1D>(kWindow);
    b = std::make_shared<Array_Float_1D>(kWindow);
    for (int32_t k = 0; k < kWindow; ++k) {
        // The second trace is the first one delayed by 12 ms, which is 3 samples. The weaker event
        // 400 ms later has the same delay.
        a->m_data[k] = wavelet(4.0 * k, 800.0) + 0.3f * wavelet(4.0 * k, 1200.0);
        b->m_data[k] = wavelet(4.0 * k, 812.0) + 0.3f * wavelet(4.0 * k, 1212.0);
    }
}

void BM_PilotCorrelation(benchmark::State& state)
{
    std::shared_ptr<Array_Float_1D> a, b;
    traces(a, b);
    CrossCorrelation c;
    for (auto _ : state) {
        c.computeCrossCorrelation(a, b, static_cast<int>(state.range(0)), 1);
        c.sort_events(2, false);
        benchmark::DoNotOptimize(c.EventList.data());
        // The correlation object is reused, so its events are dropped before the next iteration.
        c.EventList.clear();
    }
}

// Demeaned r2c of both traces (zero-padded to 1024), the cross spectrum and
// its c2r: every lag at once.
void BM_FftwCorrelation(benchmark::State& state)
{
    std::shared_ptr<Array_Float_1D> a, b;
    traces(a, b);
    // Two traces of 501 samples have 1001 possible lags, from -500 to 500. A length of 1024 holds
    // them all without the circular correlation wrapping one lag onto another.
    const int n = 1024;
    float* x = fftwf_alloc_real(n);
    float* y = fftwf_alloc_real(n);
    fftwf_complex* X = fftwf_alloc_complex(n / 2 + 1);
    fftwf_complex* Y = fftwf_alloc_complex(n / 2 + 1);
    // FFTW_MEASURE overwrites the arrays while planning, so the plans are made before any data
    // goes in. The inverse plan writes back into x and may destroy X; both are filled anew in each
    // iteration.
    fftwf_plan px = fftwf_plan_dft_r2c_1d(n, x, X, FFTW_MEASURE);
    fftwf_plan py = fftwf_plan_dft_r2c_1d(n, y, Y, FFTW_MEASURE);
    fftwf_plan back = fftwf_plan_dft_c2r_1d(n, X, x, FFTW_MEASURE);
    for (auto _ : state) {
        double ma = 0, mb = 0;
        for (int k = 0; k < kWindow; ++k) ma += a->m_data[k], mb += b->m_data[k];
        ma /= kWindow;
        mb /= kWindow;
        // x still holds the last inverse transform, so the part behind the 501 samples has to be
        // zeroed again.
        std::fill(x, x + n, 0.0f);
        std::fill(y, y + n, 0.0f);
        for (int k = 0; k < kWindow; ++k) x[k] = a->m_data[k] - float(ma), y[k] = b->m_data[k] - float(mb);
        fftwf_execute(px);
        fftwf_execute(py);
        for (int k = 0; k <= n / 2; ++k) {
            // This is conj(X) * Y, which puts the peak at a positive lag when the second trace is
            // the later one: here near x[3]. Negative lags lie at the end, with lag -1 in x[1023].
            // FFTW does not scale the inverse, so the values are 1024 times too large, which
            // leaves the peak's place unchanged.
            const float re = X[k][0] * Y[k][0] + X[k][1] * Y[k][1];
            const float im = X[k][0] * Y[k][1] - X[k][1] * Y[k][0];
            X[k][0] = re;
            X[k][1] = im;
        }
        fftwf_execute(back);
        benchmark::DoNotOptimize(x);
    }
    fftwf_destroy_plan(px);
    fftwf_destroy_plan(py);
    fftwf_destroy_plan(back);
    fftwf_free(x);
    fftwf_free(y);
    fftwf_free(X);
    fftwf_free(Y);
}

}  // namespace

int main(int argc, char** argv)
{
    // The scratch files go to a data root of the benchmark's own.
    static QTemporaryDir home(QString::fromStdString(scratchTemplate("/tmp") ));
    // Set before the application object and before the first call of survey(), so that paths taken
    // from the environment point into the temporary folder.
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);

    benchmark::RegisterBenchmark("BM_PrepareGather", BM_PrepareGather)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LinearResample", BM_LinearResample)->Unit(benchmark::kMicrosecond);
    // Real time is used because the work runs on other threads, which the main thread's CPU time
    // would miss. It also adds /real_time to the names, and the ratio list below has to spell them
    // that way.
    benchmark::RegisterBenchmark("BM_GenerateStacks", BM_GenerateStacks)
        ->Arg(1)
        ->Arg(4)
        ->Arg(16)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_MemcpyPassBytes", BM_MemcpyPassBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PilotCorrelation", BM_PilotCorrelation)->Arg(6)->Arg(50)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_FftwCorrelation", BM_FftwCorrelation)->Unit(benchmark::kMicrosecond);
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter&) {
        for (const auto& [workers, share] : g_lockShare)
            std::printf("  %-46s %8.3f\n", ("ReadLock wait share, " + std::to_string(workers) + " workers").c_str(),
                        share);
        StackSurvey& s = survey();
        std::printf("  bins %d x %d, fold 24, %d samples; bytes read per pass %lld\n", s.bins, s.bins, kWindow,
                    static_cast<long long>(s.bytesPerPass));
        // The store's files are removed last, after the final use of the survey.
        s.store->remove();
    };
    // Each entry names the measured run and then its comparison, exactly as registered. In the
    // worker rows perfect scaling would give 0.25 for 4 workers and 0.0625 for 16.
    return runWithRatios(argc, argv,
                         {
                             {"gather preparation vs plain linear resampling", "BM_PrepareGather",
                              "BM_LinearResample"},
                             {"stacking pass, 1 worker vs memcpy of its bytes", "BM_GenerateStacks/1/real_time",
                              "BM_MemcpyPassBytes/real_time"},
                             {"stacking pass, 4 workers vs 1", "BM_GenerateStacks/4/real_time",
                              "BM_GenerateStacks/1/real_time"},
                             {"stacking pass, 16 workers vs 1", "BM_GenerateStacks/16/real_time",
                              "BM_GenerateStacks/1/real_time"},
                             {"pilot correlation L 6 vs FFTW r2c/c2r", "BM_PilotCorrelation/6", "BM_FftwCorrelation"},
                             {"pilot correlation L 50 vs FFTW r2c/c2r", "BM_PilotCorrelation/50",
                              "BM_FftwCorrelation"},
                         },
                         "Ratios (time / time of the comparison):", steps);
}
