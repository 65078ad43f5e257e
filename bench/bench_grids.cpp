// Grid smoothing of a 2000 x 2000 grid, side by side with the plain loop over
// each cell's whole window (the direct form of the same weights). Prints the
// ratios after the runs.
#include "data/Shared/array_velmora.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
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

// Console output as usual, keeping the time per iteration of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.iterations <= 0) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Iteration || median)
                m_seconds[r.run_name.str()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& a, const std::string& b) const
    {
        const auto ia = m_seconds.find(a);
        const auto ib = m_seconds.find(b);
        if (ia == m_seconds.end() || ib == m_seconds.end() || ib->second <= 0) return;
        std::printf("%-48s %8.3f  (%s / %s)\n", what, ia->second / ib->second, a.c_str(), b.c_str());
    }

private:
    std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (time / time of the comparison; below 1 = faster)\n");
    reporter.ratio("smooth n=2, passes vs direct window loop", "BM_Smooth/2/iterations:2",
                   "BM_SmoothDirect/2/iterations:1");
    reporter.ratio("smooth n=5, passes vs direct window loop", "BM_Smooth/5/iterations:2",
                   "BM_SmoothDirect/5/iterations:1");
    benchmark::Shutdown();
    return 0;
}
