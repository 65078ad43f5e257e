// Grid smoothing of a 2000 x 2000 grid, side by side with the plain loop over
// each cell's whole window (the direct form of the same weights), and spiking
// deconvolution of 10^5 traces of 1000 samples, side by side with the same
// arithmetic in plain loops on raw arrays. Both also beside their peers in
// scipy through /usr/bin/python3: the smoothing as two passes of
// scipy.ndimage.correlate1d with the same weights (zero outside the grid,
// divided by the weight sums), the deconvolution as numpy's autocorrelation,
// scipy.linalg.solve_toeplitz (Levinson) and numpy.convolve per trace. Before
// the runs both peers are checked against our results. Prints the ratios
// after the runs.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/spikingdeconvolution.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Sets the grid's shape, the size of the file written for numpy, the `side` argument the script
// reshapes to and the item counts, so these stay in step when it changes.
constexpr int32_t kSide = 2000;

// Built on the first call and then shared by the benchmarks, the file for numpy and the agreement
// check. Callers that smooth must clone it first, since smoothing overwrites the grid it is given.
std::shared_ptr<Array_Float_2D> sourceGrid()
{
    static std::shared_ptr<Array_Float_2D> g = [] {
        auto a = std::make_shared<Array_Float_2D>(kSide, kSide);
        // The largest sum is 1999 * 7919 + 1999 * 104729 = 225183352, which fits int32_t; a much
        // larger kSide would overflow it. The values run from 0 to 9.99 and jump between
        // neighbours, so smoothing has something to change.
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j)
                a->m_data[i][j] = static_cast<float>((i * 7919 + j * 104729) % 1000) * 0.01f;
        return a;
    }();
    return g;
}

// The direct form: every cell sums its whole (4n + 1)^2 window.
[[gnu::noinline]] void smoothDirect(Array_Float_2D& g, int n)
{
    // g is overwritten cell by cell while later cells still need the unsmoothed neighbours, so the
    // window reads from a copy.
    const auto copy = g.clone();
    const int32_t h = 2 * n;
    std::vector<float> w(static_cast<size_t>(h) + 1);
    // The weight halves about every n cells: exp(-0.69) is about 0.50 at distance n and exp(-1.38)
    // about 0.25 at the edge, 2n. n must be at least 1, because n = 0 would give 0 / 0 here.
    for (int32_t d = 0; d <= h; ++d) w[d] = static_cast<float>(std::exp(-0.69 * d / n));
    for (int32_t i = 0; i < g.length1; ++i)
        for (int32_t j = 0; j < g.length2; ++j) {
            double s = 0.0;
            double ws = 0.0;
            // The window is cut at the grid's borders. With n = 2 the cell in row 0 sums rows 0 to
            // 4 instead of -4 to 4, and ws collects just the weights used, so border cells are not
            // pulled towards zero.
            for (int32_t k = std::max(0, i - h); k <= std::min(g.length1 - 1, i + h); ++k) {
                const float wk = w[std::abs(i - k)];
                const float* row = copy->m_data[k];
                for (int32_t l = std::max(0, j - h); l <= std::min(g.length2 - 1, j + h); ++l) {
                    const float p = wk * w[std::abs(j - l)];
                    s += static_cast<double>(p) * row[l];
                    ws += p;
                }
            }
            // The cell itself has weight 1, so ws is at least 1 and the 1e-20 does not alter the
            // quotient.
            g.m_data[i][j] = static_cast<float>(s / (1e-20 + ws));
        }
}

void BM_Smooth(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // smooth works in place, so each iteration needs a fresh clone; copying 4 million floats
        // is kept out of the measured time.
        state.PauseTiming();
        auto g = sourceGrid()->clone();
        state.ResumeTiming();
        g->smooth(n);
        benchmark::DoNotOptimize(g->m_data[0][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
// The argument and the fixed iteration count become part of the reported name, as in
// "BM_Smooth/2/iterations:2". The ratios in main look names up in that form, so a change here must
// be repeated there. Argument 300 has no counterpart and appears in no ratio.
BENCHMARK(BM_Smooth)->Arg(2)->Arg(5)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SmoothDirect(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto g = sourceGrid()->clone();
        state.ResumeTiming();
        smoothDirect(*g, n);
        benchmark::DoNotOptimize(g->m_data[0][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
// The cost grows with (4n + 1)^2: 81 cells per node for n = 2, 441 for n = 5, and 40401 for n =
// 50, which is why the larger arguments are left to the other two benchmarks.
BENCHMARK(BM_SmoothDirect)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

// The inputs of the python peers, written once.
const std::string& scratch()
{
    // Static, so the directory outlives the benchmarks that read from it; QTemporaryDir deletes it
    // with its contents when it is destroyed at exit. It has to be declared before path, which is
    // taken from it.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = dir.path().toStdString();
    return path;
}

const std::string& gridFile()
{
    static const std::string path = [] {
        const std::string p = scratch() + "/grid.f32";
        const auto g = sourceGrid();
        std::vector<float> flat;
        flat.reserve(size_t(kSide) * kSide);
        // Rows are appended through their own pointers, so nothing is assumed about rows lying
        // next to each other in memory. The file ends up row by row, the order numpy's
        // reshape(side, side) expects.
        for (int32_t i = 0; i < kSide; ++i) flat.insert(flat.end(), g->m_data[i], g->m_data[i] + kSide);
        writeRaw(p, flat.data(), flat.size());
        return p;
    }();
    return path;
}

// The same weights as the direct form, as two 1-D passes; the result is
// written to argv[4] unless it is empty.
const char* kScipySmooth = R"(
import sys, time, numpy as np
from scipy import ndimage
src, side, n, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
g = np.fromfile(src, dtype=np.float32).reshape(side, side)
h = 2 * n
w = np.exp(-0.69 * np.abs(np.arange(-h, h + 1)) / n).astype(np.float32)
t0 = time.perf_counter()
s = ndimage.correlate1d(g, w, axis=0, mode='constant')
s = ndimage.correlate1d(s, w, axis=1, mode='constant')
norm = ndimage.correlate1d(np.ones(side, dtype=np.float32), w, mode='constant')
s /= np.outer(norm, norm) + np.float32(1e-20)
t = time.perf_counter() - t0
if out:
    s.astype(np.float32).tofile(out)
print(t)
)";

void BM_SmoothScipy(benchmark::State& state)
{
    // The script starts its clock after loading the grid and stops it before any output, so
    // interpreter start and file reading stay out of the time it prints. UseManualTime in the
    // registration makes that the reported time.
    pythonPeerLoop(state, kScipySmooth,
                   {QString::fromStdString(gridFile()), QString::number(kSide), QString::number(state.range(0)), ""});
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_SmoothScipy)->Arg(2)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// ---- spiking deconvolution ----------------------------------------------------

constexpr int kTraces = 100000;
constexpr int kSamples = 1000;
// Filter length in samples, given alike to our class, the plain loops and scipy; the results are
// comparable only while the three agree.
constexpr int kOperator = 21;

// A few distinct traces (reflectivity convolved with a wavelet), cycled
// through the run.
const std::vector<std::vector<float>>& sourceTraces()
{
    static const std::vector<std::vector<float>> traces = [] {
        std::vector<std::vector<float>> out(16, std::vector<float>(kSamples, 0.0f));
        // A fixed seed with wrapping unsigned arithmetic gives the same traces on every run, which
        // the agreement check and repeated timings rely on.
        uint32_t seed = 12345;
        for (auto& t : out) {
            std::vector<float> r(kSamples, 0.0f);
            for (int k = 0; k < 40; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // seed >> 8 is below 2^24, so the cast to int32_t stays non-negative and the
                // remainder is 0 to 2000, giving spikes of -1 to 1. A position drawn twice keeps
                // the later value, so a trace has at most 40 spikes.
                r[seed % kSamples] = static_cast<float>(static_cast<int32_t>(seed >> 8) % 2001 - 1000) * 0.001f;
            }
            const float w[4] = {1.0f, -0.6f, 0.3f, -0.1f};
            // A lone spike of 1 at sample 10 becomes 1, -0.6, 0.3, -0.1 at samples 10 to 13. The
            // bound j <= i keeps r[i - j] inside the trace at its start.
            for (int i = 0; i < kSamples; ++i)
                for (int j = 0; j < 4 && j <= i; ++j) t[i] += w[j] * r[i - j];
        }
        return out;
    }();
    return traces;
}

// The same design and filtering in plain loops: autocorrelation, Levinson
// recursion, convolution.
struct PlainSpiking {
    // Work arrays kept between calls: assign reuses their capacity, so after the first trace of a
    // given size no further allocation is needed.
    std::vector<double> x, R, a, f, y;
    // Replaces trace with its filtered form. len must be at least 1, as R[0] and a[0] are used
    // without a check on it. percent scales the whole filter by 1 + percent / 100; it is not added
    // to the zero lag.
    void apply(float* trace, int n, int len, double percent)
    {
        x.assign(trace, trace + n);
        R.assign(len, 0.0);
        for (int k = 0; k < len; ++k)
            for (int j = 0; j + k < n; ++j) R[k] += x[j + k] * x[j];
        a.assign(len, 0.0);
        f.assign(len, 0.0);
        // A silent or nearly silent trace has no usable R[0] to divide by. The filter then stays
        // all zero and the output is zero too.
        if (std::fabs(R[0]) >= 1e-12) {
            a[0] = 1.0;
            double E = R[0];
            f[0] = (1.0 + percent / 100.0) / R[0];
            // Each pass grows the solution from i to i + 1 coefficients. With R = {4, 2} and
            // percent 1: f[0] = 0.2525, s = 2, k = 0.5, a = {1, -0.5}, E = 3, t = 0.505, q =
            // 0.1683, so f = {0.3367, -0.1683}. Check: 4 * 0.3367 - 2 * 0.1683 = 1.01 and 2 *
            // 0.3367 - 4 * 0.1683 = 0.
            for (int i = 1; i < len; ++i) {
                double s = 0.0;
                for (int j = 0; j < i; ++j) s += R[i - j] * a[j];
                const double k = s / E;
                // Elements j and i - j depend on each other's old values, so both are saved before
                // either is written. Going only to i / 2 touches each pair once; for even i the
                // middle element meets itself and gets the same value twice.
                for (int j = 0; j <= i / 2; ++j) {
                    const double u = a[j], v = a[i - j];
                    a[j] = u - k * v;
                    a[i - j] = v - k * u;
                }
                double t = 0.0;
                for (int l = 0; l < i; ++l) t += R[i - l] * f[l];
                // E must drop to the new order's error after k has used the old one and before q
                // divides by it.
                E -= k * s;
                const double q = t / E;
                // The reversed a, times the matrix, is zero in the earlier rows and E in row i.
                // Subtracting q = t / E of it therefore clears the residual t without disturbing
                // the rows already solved.
                for (int m = 0; m <= i; ++m) f[m] -= q * a[i - m];
            }
        }
        y.assign(n, 0.0);
        // Only present and past samples enter, and the output is cut to n samples, matching the
        // [:ns] in the scipy script.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= std::min(i, len - 1); ++j) y[i] += f[j] * x[i - j];
        for (int i = 0; i < n; ++i) trace[i] = static_cast<float>(y[i]);
    }
};

void BM_SpikingDeconvolution(benchmark::State& state)
{
    const auto& sources = sourceTraces();
    auto trace = std::make_shared<Array_Float_1D>(kSamples);
    SpikingDeconvolution decon;
    // Only the length is set; the percent stays as constructed. The other two versions pass 1.0,
    // and a different percent here would scale the output enough to fail the 1e-4 check.
    decon.m_length = kOperator;
    for (auto _ : state) {
        for (int i = 0; i < kTraces; ++i) {
            // apply leaves its result in trace, so the input is restored before each call. The
            // copy is timed, but the plain loops do the same one.
            std::copy(sources[i % sources.size()].begin(), sources[i % sources.size()].end(), trace->m_data);
            decon.apply(trace, true);
        }
        benchmark::DoNotOptimize(trace->m_data[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
    state.counters["traces_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTraces,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpikingDeconvolution)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SpikingPlainLoops(benchmark::State& state)
{
    const auto& sources = sourceTraces();
    std::vector<float> trace(kSamples);
    PlainSpiking plain;
    for (auto _ : state) {
        for (int i = 0; i < kTraces; ++i) {
            std::copy(sources[i % sources.size()].begin(), sources[i % sources.size()].end(), trace.begin());
            plain.apply(trace.data(), kSamples, kOperator, 1.0);
        }
        benchmark::DoNotOptimize(trace[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
    state.counters["traces_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTraces,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpikingPlainLoops)->Unit(benchmark::kMillisecond)->Iterations(1);

const std::string& tracesFile()
{
    static const std::string path = [] {
        const std::string p = scratch() + "/traces.f32";
        std::vector<float> flat;
        // Traces lie end to end, and the script finds their number from the file size by
        // reshape(-1, ns), so each must hold exactly kSamples floats.
        for (const auto& t : sourceTraces()) flat.insert(flat.end(), t.begin(), t.end());
        writeRaw(p, flat.data(), flat.size());
        return p;
    }();
    return path;
}

// The same design and filtering per trace: autocorrelation of lags 0 .. len
// - 1, the Toeplitz system solved by Levinson's recursion for a spike at 0
// (scaled by 1 + percent / 100, as ours is), the filter convolved. The
// traces are cycled as in ours; the last `len(traces)` results are written
// to argv[6] unless it is empty.
const char* kScipySpiking = R"(
import sys, time, numpy as np
from scipy.linalg import solve_toeplitz
src, ntr, ns, length, pct, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
tr = np.fromfile(src, dtype=np.float32).reshape(-1, ns)
spike = np.zeros(length); spike[0] = 1.0 + pct / 100.0
pad = np.zeros(length - 1)
res = np.empty((len(tr), ns), dtype=np.float32)
t0 = time.perf_counter()
for i in range(ntr):
    x = tr[i % len(tr)].astype(np.float64)
    r = np.correlate(np.concatenate((x, pad)), x, 'valid')
    f = solve_toeplitz(r, spike, check_finite=False)
    res[i % len(tr)] = np.convolve(x, f)[:ns]
t = time.perf_counter() - t0
if out:
    res.tofile(out)
print(t)
)";

// The order must follow the script's sys.argv[1] to [6]. traces counts filter runs, not distinct
// inputs; below 16 some rows of the script's result array would never be filled.
QStringList spikingArgs(int traces, const std::string& out)
{
    return {QString::fromStdString(tracesFile()), QString::number(traces), QString::number(kSamples),
            QString::number(kOperator), "1.0", QString::fromStdString(out)};
}

void BM_SpikingScipy(benchmark::State& state)
{
    pythonPeerLoop(state, kScipySpiking, spikingArgs(kTraces, ""));
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
    state.counters["traces_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTraces,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpikingScipy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Largest difference relative to the largest magnitude.
double relativeDifference(const float* a, const float* b, size_t n)
{
    // The tiny start value avoids dividing by zero when a is all zeros. Only a supplies the scale:
    // a = {2, -4} against b = {2, -3.9} gives 0.1 / 4 = 0.025.
    double d = 0.0, m = 1e-30;
    for (size_t k = 0; k < n; ++k) {
        d = std::max(d, std::fabs(double(a[k]) - double(b[k])));
        m = std::max(m, std::fabs(double(a[k])));
    }
    return d / m;
}

// Our smoothing (n 5) and our deconvolution against the scipy peers.
bool peersAgree()
{
    bool ok = true;
    const std::string smoothOut = scratch() + "/smooth.f32";
    const auto smooth = runPythonPeer(kScipySmooth, {QString::fromStdString(gridFile()), QString::number(kSide), "5",
                                                     QString::fromStdString(smoothOut)});
    const auto theirs = readRaw<float>(smoothOut, size_t(kSide) * kSide);
    if (!smooth.ok || theirs.empty()) {
        std::printf("scipy smoothing did not run: %s\n", smooth.error.c_str());
        // Records the failure but goes on, so a single start also reports how the deconvolution
        // compares.
        ok = false;
    } else {
        auto g = sourceGrid()->clone();
        g->smooth(5);
        double worst = 0.0;
        // Each row is measured against its own largest value, which is stricter than one scale for
        // the whole grid.
        for (int32_t i = 0; i < kSide; ++i)
            worst = std::max(worst, relativeDifference(g->m_data[i], theirs.data() + size_t(i) * kSide, kSide));
        std::printf("smooth n=5 against scipy.ndimage: largest relative difference %.2e\n", worst);
        if (worst > 1e-4) ok = false;
    }
    const auto& sources = sourceTraces();
    const std::string deconOut = scratch() + "/decon.f32";
    // One run per distinct trace is enough to fill each row of the output, and avoids the 100000
    // runs of the benchmark.
    const auto decon = runPythonPeer(kScipySpiking, spikingArgs(int(sources.size()), deconOut));
    const auto filtered = readRaw<float>(deconOut, sources.size() * kSamples);
    if (!decon.ok || filtered.empty()) {
        std::printf("scipy deconvolution did not run: %s\n", decon.error.c_str());
        return false;
    }
    auto trace = std::make_shared<Array_Float_1D>(kSamples);
    SpikingDeconvolution ours;
    ours.m_length = kOperator;
    double worst = 0.0;
    for (size_t t = 0; t < sources.size(); ++t) {
        std::copy(sources[t].begin(), sources[t].end(), trace->m_data);
        ours.apply(trace, true);
        worst = std::max(worst, relativeDifference(trace->m_data, filtered.data() + t * kSamples, kSamples));
    }
    std::printf("spiking deconvolution against scipy: largest relative difference %.2e\n", worst);
    return ok && worst <= 1e-4;
}

}  // namespace

int main(int argc, char** argv)
{
    // Each entry holds a label, the benchmark measured and the one it is divided by. Names must
    // match the registered ones in full, including the "/iterations:" and "/manual_time" suffixes.
    const std::vector<Ratio> ratios = {
        {"smooth n=2, passes vs direct window loop", "BM_Smooth/2/iterations:2", "BM_SmoothDirect/2/iterations:1"},
        {"smooth n=5, passes vs direct window loop", "BM_Smooth/5/iterations:2", "BM_SmoothDirect/5/iterations:1"},
        {"spiking deconvolution vs plain loops", "BM_SpikingDeconvolution/iterations:1",
         "BM_SpikingPlainLoops/iterations:1"},
        {"smooth n=2 vs scipy.ndimage", "BM_Smooth/2/iterations:2", "BM_SmoothScipy/2/iterations:2/manual_time"},
        {"smooth n=5 vs scipy.ndimage", "BM_Smooth/5/iterations:2", "BM_SmoothScipy/5/iterations:2/manual_time"},
        {"smooth n=50 vs scipy.ndimage", "BM_Smooth/50/iterations:2", "BM_SmoothScipy/50/iterations:2/manual_time"},
        {"spiking deconvolution vs scipy solve_toeplitz", "BM_SpikingDeconvolution/iterations:1",
         "BM_SpikingScipy/iterations:1/manual_time"},
    };
    RatioSteps steps;
    steps.beforeRuns = peersAgree;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
