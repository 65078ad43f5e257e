// The delay-time branch set and grid: Branch::branch_find for 10^6 traces
// against 50, 200 and 1000 branch locations, compared with a plain loop that
// forms the same inverse-distance weighted sums over the same locations; and
// DelayTime_Grid::path_time for 10^6 picks on a 300 x 300 grid, compared with
// a streaming read of as many grid cells as the paths visit (memory
// bandwidth).
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_grid.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Being 64-bit matters for the index arithmetic: 10^6 times the multiplier 104729 is about 10^11,
// far beyond 32 bits.
constexpr int64_t kTraces = 1000000;
constexpr double kSurvey = 30000.0;

// A deterministic spread of points over the survey.
double coordinate(int64_t i, int64_t prime) { return static_cast<double>((i * prime) % 30011) / 30011.0 * kSurvey; }

// Fixed trace positions and offsets, the same on every run. Offsets are whole numbers from 0 to
// 2999, so they stay below the 3000 m at which the last refractor window ends.
struct Traces {
    std::vector<double> x, y, offset;
    Traces()
    {
        x.resize(kTraces);
        y.resize(kTraces);
        offset.resize(kTraces);
        for (int64_t i = 0; i < kTraces; ++i) {
            x[i] = coordinate(i, 7919);
            y[i] = coordinate(i, 104729);
            offset[i] = static_cast<double>((i * 31) % 3000);
        }
    }
};

// Built on the first call and shared by both branch benchmarks, which fetch it before their timed
// loops. Both therefore search for the same traces.
const Traces& traces()
{
    static const Traces t;
    return t;
}

// Three refractors: 0-500, 500-1500, 1500-3000 m, varying a little in space.
std::shared_ptr<Branch> branchSet(int32_t locations)
{
    auto b = std::make_shared<Branch>();
    for (int32_t k = 0; k < locations; ++k) {
        auto l = std::make_shared<BranchLocation>(coordinate(k, 15485863), coordinate(k, 32452843));
        // Moves the two inner window ends by 0 to 60 m. Location 3 gets 30, so its windows are
        // 0-530, 530-1530 and 1530-3000: each still begins where the one before it ends.
        const float shift = static_cast<float>(k % 7) * 10.0f;
        const float ends[] = {0.0f, 500.0f + shift, 1500.0f + shift, 3000.0f};
        for (int32_t n = 1; n <= 3; ++n) {
            l->m_flags->set(n, true);
            l->m_minOffset->set(static_cast<uint64_t>(n), ends[n - 1]);
            l->m_maxOffset->set(static_cast<uint64_t>(n), ends[n]);
        }
        b->m_list.push_back(l);
    }
    return b;
}

void BM_BranchFind(benchmark::State& state)
{
    auto b = branchSet(static_cast<int32_t>(state.range(0)));
    const Traces& t = traces();
    for (auto _ : state) {
        // Summing the results and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the searches.
        int64_t sum = 0;
        for (int64_t i = 0; i < kTraces; ++i) sum += b->branch_find(t.x[i], t.y[i], t.offset[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_BranchFind)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same sums over flat arrays: per refractor, the weighted minimum and
// maximum offsets of every location, the first window holding the offset.
void BM_BranchFindPlainLoop(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto b = branchSet(count);
    // Refractors are numbered from 1, so slot 0 of the four stays empty. Copying the values into
    // flat arrays beforehand leaves only arithmetic in the timed loop.
    std::vector<double> lx, ly, lmin[4], lmax[4];
    for (const auto& l : b->m_list) {
        lx.push_back(l->m_x);
        ly.push_back(l->m_y);
        for (int32_t n = 1; n <= 3; ++n) {
            lmin[n].push_back(l->m_minOffset->m_data[n]);
            lmax[n].push_back(l->m_maxOffset->m_data[n]);
        }
    }
    const Traces& t = traces();
    const double s = b->m_scalar;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t i = 0; i < kTraces; ++i) {
            int32_t found = 0;
            // Stops at the first refractor that fits, so small offsets cost one pass over the
            // locations and large ones three. An offset exactly on a shared boundary goes to the
            // lower number.
            for (int32_t n = 1; n <= 3 && found == 0; ++n) {
                double w = 1e-30, mn = 0.0, mx = 0.0;
                for (int32_t k = 0; k < count; ++k) {
                    const double dx = t.x[i] - lx[k];
                    const double dy = t.y[i] - ly[k];
                    // With a positive s, q falls from nearly 1 at the location towards 0 far away,
                    // and its fourth power is the weight. At distance s, q is 0.5 and the weight
                    // 0.0625; at 9s it is 0.0001. The floor of 1e-12 is reached at 999s.
                    const double q = s / (std::sqrt(dx * dx + 1e-20 + dy * dy) + s);
                    const double q2 = q * q;
                    const double weight = std::max(q2 * q2, 1e-12);
                    mn += weight * lmin[n][k];
                    mx += weight * lmax[n][k];
                    w += weight;
                }
                // Dividing by the summed weights turns the sums into average window ends.
                // Neighbouring windows share their end values at each location, so the averages
                // meet as well and leave no gap between refractors.
                if (mn / w <= t.offset[i] && t.offset[i] <= mx / w) found = n;
            }
            sum += found;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_BranchFindPlainLoop)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

constexpr int32_t kSide = 300;
constexpr double kSpacing = 100.0;

// Source and receiver pairs, with a running total of the grid cells their paths are taken to
// cross. Directions step by 0.01 radian through almost a full circle. Receivers can land up to
// 2999 m outside the 0 to 30000 range of the sources.
struct Picks {
    std::vector<double> sx, sy, rx, ry;
    int64_t cells = 0;
    Picks()
    {
        for (int64_t i = 0; i < kTraces; ++i) {
            sx.push_back(coordinate(i, 7919));
            sy.push_back(coordinate(i, 104729));
            // Receivers 0 .. 3 km away.
            const double a = static_cast<double>(i % 628) / 100.0;
            const double d = static_cast<double>((i * 31) % 3000);
            rx.push_back(sx.back() + d * std::cos(a));
            ry.push_back(sy.back() + d * std::sin(a));
            // Estimates the cells from the path length and adds four: 250 m gives 2 + 4 = 6. The
            // total, about 18.5 million, sets the array size in BM_StreamCells.
            cells += static_cast<int64_t>(d / kSpacing) + 4;
        }
    }
};

const Picks& picks()
{
    static const Picks p;
    return p;
}

void BM_PathTime(benchmark::State& state)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0, 0, kSpacing, 0, kSide, kSide);
    DelayTime_Grid g(grid, nullptr, nullptr, 1);
    auto v = g.grid(1, "Velocity");
    // Velocities run from 1500 to 2499 and so are never zero; cell (10, 20) gets 1500 + 270 =
    // 1770. The varied pattern keeps neighbouring cells different.
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j) v->m_data[i][j] = 1500.0f + static_cast<float>((i * 13 + j * 7) % 1000);
    const Picks& p = picks();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int64_t i = 0; i < kTraces; ++i) sum += g.path_time(1, p.sx[i], p.sy[i], p.rx[i], p.ry[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}
BENCHMARK(BM_PathTime)->Unit(benchmark::kMillisecond);

// As many float cells as the paths read, streamed from an array larger than
// the caches.
void BM_StreamCells(benchmark::State& state)
{
    const Picks& p = picks();
    std::vector<float> cells(static_cast<size_t>(p.cells), 1.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        // One division and one addition per cell, with the cells read in order. All cells are 1,
        // so the quotient is finite.
        for (float c : cells) sum += 100.0f / c;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * p.cells * 4);
}
BENCHMARK(BM_StreamCells)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Ratio> ratios;
    // These counts must be the Arg values registered for both branch benchmarks, since each ratio
    // finds its two runs by name, such as "BM_BranchFind/50".
    for (int n : {50, 200, 1000}) {
        const std::string arg = std::to_string(n);
        ratios.push_back({"branch_find, 10^6 traces, " + arg + " locations vs plain weighted-sum loop",
                          "BM_BranchFind/" + arg, "BM_BranchFindPlainLoop/" + arg});
    }
    ratios.push_back({"path_time, 10^6 picks on 300x300 vs streaming read of the same cells", "BM_PathTime",
                      "BM_StreamCells"});
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
