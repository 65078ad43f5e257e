// Grid smoothing of a 2000 x 2000 grid, side by side with the plain loop over
// each cell's whole window (the direct form of the same weights), and spiking
// deconvolution of 10^5 traces of 1000 samples, side by side with the same
// arithmetic in plain loops on raw arrays. Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/spikingdeconvolution.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kSide = 2000;

std::shared_ptr<Array_Float_2D> sourceGrid()
{
    static std::shared_ptr<Array_Float_2D> g = [] {
        auto a = std::make_shared<Array_Float_2D>(kSide, kSide);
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
    const auto copy = g.clone();
    const int32_t h = 2 * n;
    std::vector<float> w(static_cast<size_t>(h) + 1);
    for (int32_t d = 0; d <= h; ++d) w[d] = static_cast<float>(std::exp(-0.69 * d / n));
    for (int32_t i = 0; i < g.length1; ++i)
        for (int32_t j = 0; j < g.length2; ++j) {
            double s = 0.0;
            double ws = 0.0;
            for (int32_t k = std::max(0, i - h); k <= std::min(g.length1 - 1, i + h); ++k) {
                const float wk = w[std::abs(i - k)];
                const float* row = copy->m_data[k];
                for (int32_t l = std::max(0, j - h); l <= std::min(g.length2 - 1, j + h); ++l) {
                    const float p = wk * w[std::abs(j - l)];
                    s += static_cast<double>(p) * row[l];
                    ws += p;
                }
            }
            g.m_data[i][j] = static_cast<float>(s / (1e-20 + ws));
        }
}

void BM_Smooth(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto g = sourceGrid()->clone();
        state.ResumeTiming();
        g->smooth(n);
        benchmark::DoNotOptimize(g->m_data[0][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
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
BENCHMARK(BM_SmoothDirect)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- spiking deconvolution ----------------------------------------------------

constexpr int kTraces = 100000;
constexpr int kSamples = 1000;
constexpr int kOperator = 21;

// A few distinct traces (reflectivity convolved with a wavelet), cycled
// through the run.
const std::vector<std::vector<float>>& sourceTraces()
{
    static const std::vector<std::vector<float>> traces = [] {
        std::vector<std::vector<float>> out(16, std::vector<float>(kSamples, 0.0f));
        uint32_t seed = 12345;
        for (auto& t : out) {
            std::vector<float> r(kSamples, 0.0f);
            for (int k = 0; k < 40; ++k) {
                seed = seed * 1664525u + 1013904223u;
                r[seed % kSamples] = static_cast<float>(static_cast<int32_t>(seed >> 8) % 2001 - 1000) * 0.001f;
            }
            const float w[4] = {1.0f, -0.6f, 0.3f, -0.1f};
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
    std::vector<double> x, R, a, f, y;
    void apply(float* trace, int n, int len, double percent)
    {
        x.assign(trace, trace + n);
        R.assign(len, 0.0);
        for (int k = 0; k < len; ++k)
            for (int j = 0; j + k < n; ++j) R[k] += x[j + k] * x[j];
        a.assign(len, 0.0);
        f.assign(len, 0.0);
        if (std::fabs(R[0]) >= 1e-12) {
            a[0] = 1.0;
            double E = R[0];
            f[0] = (1.0 + percent / 100.0) / R[0];
            for (int i = 1; i < len; ++i) {
                double s = 0.0;
                for (int j = 0; j < i; ++j) s += R[i - j] * a[j];
                const double k = s / E;
                for (int j = 0; j <= i / 2; ++j) {
                    const double u = a[j], v = a[i - j];
                    a[j] = u - k * v;
                    a[i - j] = v - k * u;
                }
                double t = 0.0;
                for (int l = 0; l < i; ++l) t += R[i - l] * f[l];
                E -= k * s;
                const double q = t / E;
                for (int m = 0; m <= i; ++m) f[m] -= q * a[i - m];
            }
        }
        y.assign(n, 0.0);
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
    decon.m_length = kOperator;
    for (auto _ : state) {
        for (int i = 0; i < kTraces; ++i) {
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

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Ratio> ratios = {
        {"smooth n=2, passes vs direct window loop", "BM_Smooth/2/iterations:2", "BM_SmoothDirect/2/iterations:1"},
        {"smooth n=5, passes vs direct window loop", "BM_Smooth/5/iterations:2", "BM_SmoothDirect/5/iterations:1"},
        {"spiking deconvolution vs plain loops", "BM_SpikingDeconvolution/iterations:1",
         "BM_SpikingPlainLoops/iterations:1"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
