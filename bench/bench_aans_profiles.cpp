// AANS profiles, the pick prediction and the residual statistics:
// - one pick on a 2 km line (profile_build + setShot + setReceiver on a
//   profile of spacing 10 with 101 depth nodes), as node updates per second
//   (columns x depth nodes per pick), against the rate fteikpy reaches for
//   one source on 201 x 1001 nodes (2.8 million nodes per second on one
//   core), and against scikit-fmm's second-order fast marching of one
//   source over the same 202 x 101 nodes with the same velocities, run in
//   this machine's /usr/bin/python3 (the two receiver times are compared
//   before the runs); a counting allocator reports the allocations per pick
//   once the profile is warm;
// - the pick prediction of a 2000-trace gather on 1, 4 and 16 injected
//   workers against one worker predicting its share (2000 / n traces): the
//   ratio is 1 at perfect scaling;
// - TomoInversion_Table::add_residuals in batches of 10,000 against a plain
//   loop adding the same entries into five std::vector<double>.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/Gather/gather.h"
#include "data/Job/tomoinversion_table.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<int64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace Tarnwick;

namespace {

constexpr double kFteikpyNodesPerSecond = 201.0 * 1001.0 / 0.073;
constexpr double kLine = 2000.0;
constexpr int32_t kDepthNodes = 101;

// A model in memory over a strip of 92 x 5 nodes 25 apart around y = 0,
// 101 depth nodes 10 apart from elevation 1000, surface at 950, velocity
// growing with depth.
std::shared_ptr<AANS_Model> makeModel()
{
    auto empty = std::make_shared<Buffer>(8);
    empty->putInt32(AANS_Model::kMagic);
    empty->putInt32(AANS_Model::kVersionSumsOnly);
    empty->m_position = 0;
    auto model = std::make_shared<AANS_Model>(empty);
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(-100.0, -50.0, 25.0, 0.0, 92, 5);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < 92; ++i)
        for (int32_t j = 0; j < 5; ++j) cover->set(i, j, true);
    model->m_grid = grid;
    model->m_nodeCountZ = kDepthNodes;
    model->m_maximumZ = 1000.0;
    model->m_nodeSpacingZ = 10.0;
    auto s = model->threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < 92; ++i)
        for (int32_t j = 0; j < 5; ++j) {
            float* t = s->trace_pointer(i, j);
            for (int32_t k = 0; k < kDepthNodes; ++k) t[k] = 1000.0f / (800.0f + 20.0f * k + 0.5f * i);
        }
    model->grid_get(Hdr::Elevation)->fill(950.0f);
    return model;
}

AANS_Model& model()
{
    static const auto m = makeModel();
    return *m;
}

double nodesPerPick(const AANS_Profile& p) { return double(p.NumColumnsUsed) * p.m_nodeCountZ; }

void BM_PickOnProfile(benchmark::State& state)
{
    AANS_Model& m = model();
    const auto profile = m.profile_new(1);
    int64_t picks = 0;
    double nodes = 0.0;
    int64_t allocations = 0;
    for (auto _ : state) {
        // Receivers along the line, as the traces of one shot come.
        const double x = kLine - 10.0 * double(picks % 20);
        const int64_t before = g_allocations.load(std::memory_order_relaxed);
        m.profile_build(profile, 0.0, 0.0, x, 0.0, false);
        profile->setShot(945.0);
        benchmark::DoNotOptimize(profile->setReceiver(948.0));
        if (picks >= 20) allocations += g_allocations.load(std::memory_order_relaxed) - before;
        nodes += nodesPerPick(*profile);
        ++picks;
    }
    state.counters["node updates/s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    state.counters["allocations/pick (warm)"] = picks > 20 ? double(allocations) / double(picks - 20) : 0.0;
}
BENCHMARK(BM_PickOnProfile)->Unit(benchmark::kMicrosecond);

// The share of a pick that holds the model's lock: placing and filling a
// profile of the prediction's refinement.
void BM_ProfileBuildRefined(benchmark::State& state)
{
    AANS_Model& m = model();
    const auto profile = m.profile_new(2);
    for (auto _ : state) m.profile_build(profile, 0.0, 0.0, 1000.0, 0.0, false);
}
BENCHMARK(BM_ProfileBuildRefined)->Unit(benchmark::kMicrosecond);

void BM_PickRefined(benchmark::State& state)
{
    AANS_Model& m = model();
    const auto profile = m.profile_new(2);
    for (auto _ : state) {
        m.profile_build(profile, 0.0, 0.0, 1000.0, 0.0, false);
        profile->setShot(945.0);
        benchmark::DoNotOptimize(profile->setReceiver(948.0));
    }
}
BENCHMARK(BM_PickRefined)->Unit(benchmark::kMicrosecond);

// fteikpy's published rate for the nodes of one pick on the 2 km line
// (202 columns x 101 nodes).
void BM_FteikpyRate(benchmark::State& state)
{
    const double seconds = 202.0 * kDepthNodes / kFteikpyNodesPerSecond;
    for (auto _ : state) state.SetIterationTime(seconds);
}
BENCHMARK(BM_FteikpyRate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same field in scikit-fmm: 202 columns 10 m apart from x = 0, 101
// nodes 10 m apart below the model's top (1000), the model's velocity at
// each node (linear along the strip's columns of 25 m from x = -100), the
// shot at x = 0, elevation 945 as a circle of 15 m (the zero contour must
// cross the grid; the time the circle's radius takes at the source's
// velocity is added back). The mean time of argv[1] calls; then the time at
// the receiver (x 2000, elevation 948) in ms.
const char* kSkfmmPick = R"(
import sys, time, numpy as np, skfmm
calls = int(sys.argv[1])
nx, nz, d = 202, 101, 10.0
x = d * np.arange(nx)[:, None]; z = d * np.arange(nz)[None, :]
speed = 800.0 + 20.0 * (z / d) + 0.5 * (x + 100.0) / 25.0 + 0.0 * x
r = 15.0
phi = np.sqrt(x ** 2 + (z - 55.0) ** 2) - r + 0.0 * z
skfmm.travel_time(phi, speed, dx=d, order=2)
t0 = time.perf_counter()
for _ in range(calls):
    t = skfmm.travel_time(phi, speed, dx=d, order=2)
seconds = (time.perf_counter() - t0) / calls
c = 200
print(seconds)
v0 = 800.0 + 20.0 * 5.5 + 0.5 * 100.0 / 25.0
print(1000.0 * ((1 - 0.2) * t[c, 5] + 0.2 * t[c, 6] + r / v0))
)";

void BM_ScikitFmmPick(benchmark::State& state) { pythonPeerLoop(state, kSkfmmPick, {"100"}); }
BENCHMARK(BM_ScikitFmmPick)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// A shot at x = 0 with receivers along the line at 1 m steps from 100 m on;
// trace i of 2000 at 100 + i mod 1900. With `every` n only the traces i = 0,
// n, 2n, ...: the share of one of n workers.
std::shared_ptr<Gather> gatherOf(int32_t every)
{
    const int32_t count = 2000 / every;
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t d = ColumnType::Double;
    const int32_t offset = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, d);
    const int32_t se = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, d);
    const int32_t sz = g->headerIndexAdd(Hdr::Shot, Hdr::Elevation, d);
    const int32_t re = g->headerIndexAdd(Hdr::Station, Hdr::Easting, d);
    const int32_t rz = g->headerIndexAdd(Hdr::Station, Hdr::Elevation, d);
    const int32_t zeros[] = {
        g->headerIndexAdd(Hdr::Shot, Hdr::Northing, d), g->headerIndexAdd(Hdr::Shot, Hdr::Depth, d),
        g->headerIndexAdd(Hdr::Station, Hdr::Northing, d), g->headerIndexAdd(Hdr::Station, Hdr::Depth, d)};
    for (int32_t i = 0; i < count; ++i) {
        auto t = g->newTrace();
        for (int32_t z : zeros) t->setHeader(z, 0.0);
        const double x = 100.0 + ((i * every) % 1900);
        t->setHeader(offset, x);
        t->setHeader(se, 0.0);
        t->setHeader(sz, 945.0);
        t->setHeader(re, x);
        t->setHeader(rz, 948.0);
    }
    return g;
}

void BM_Prediction(benchmark::State& state)
{
    const auto workers = static_cast<unsigned>(state.range(0));
    const auto gather = gatherOf(1);
    for (auto _ : state)
        AANS_Model::gather_PredictedPicks_AANS(&model(), gather, "Predicted", false, false, false, false, workers);
}
BENCHMARK(BM_Prediction)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// One worker predicting the share of one of n workers.
void BM_PredictionShare(benchmark::State& state)
{
    const auto gather = gatherOf(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        AANS_Model::gather_PredictedPicks_AANS(&model(), gather, "Predicted", false, false, false, true, 1);
}
BENCHMARK(BM_PredictionShare)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int32_t kRows = 5000;
constexpr int32_t kBatch = 10000;

Residual_Batch makeBatch()
{
    Residual_Batch b;
    for (int32_t e = 0; e < kBatch; ++e) b.add((e * 7919) % kRows, 1.0 + e % 3, 0.01 * (e % 200) - 1.0, 0.2);
    return b;
}

void BM_AddResiduals(benchmark::State& state)
{
    auto table = std::make_shared<Table>("Station", kRows);
    auto stats = TomoInversion_Table::create(table, true);
    stats->reset();
    const Residual_Batch source = makeBatch();
    Residual_Batch batch;
    for (auto _ : state) {
        state.PauseTiming();
        batch = source;
        state.ResumeTiming();
        stats->add_residuals(batch);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_AddResiduals)->Unit(benchmark::kMicrosecond);

void BM_PlainFiveVectors(benchmark::State& state)
{
    std::vector<double> weight(kRows), count(kRows), error(kRows), sum(kRows), residual(kRows);
    const Residual_Batch source = makeBatch();
    Residual_Batch batch;
    for (auto _ : state) {
        state.PauseTiming();
        batch = source;
        state.ResumeTiming();
        for (size_t e = 0; e < batch.size(); ++e) {
            const auto r = static_cast<size_t>(batch.m_rows[e]);
            const double a = batch.m_residuals[e];
            weight[r] += batch.m_weights[e];
            count[r] += 1.0;
            error[r] += std::fabs(a);
            sum[r] += a - batch.m_terms[e];
            residual[r] += a;
        }
        batch.clear();
        benchmark::DoNotOptimize(residual.data());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainFiveVectors)->Unit(benchmark::kMicrosecond);

// One pick on the level: the time is close to the straight ray's.
bool checkPick()
{
    AANS_Model& m = model();
    const auto profile = m.profile_new(1);
    m.profile_build(profile, 0.0, 0.0, kLine, 0.0, false);
    profile->setShot(945.0);
    const bool traced = profile->setReceiver(948.0);
    const double straightTop = kLine * 1000.0 / 800.0;
    std::cout << "pick at " << kLine << ": traced " << traced << " time " << profile->ReceiverTime << " ms ("
              << profile->NumColumnsUsed << " columns x " << profile->m_nodeCountZ << " nodes; direct wave "
              << straightTop << " ms)" << std::endl;
    const auto fmm = runPythonPeer(kSkfmmPick, {"1"});
    const double theirs = fmm.ok && !fmm.lines.isEmpty() ? fmm.lines.front().toDouble() : -1.0;
    if (!fmm.ok) std::cout << fmm.error << std::endl;
    std::cout << "scikit-fmm on the same nodes: " << theirs << " ms" << std::endl;
    return traced && profile->ReceiverTime > 0.0f && profile->ReceiverTime <= straightTop &&
           std::fabs(profile->ReceiverTime - theirs) <= 0.02 * theirs;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"one pick on a 2 km line vs fteikpy's 2.8 Mnodes/s (below 1: more node updates/s)", "BM_PickOnProfile",
         "BM_FteikpyRate/manual_time"},
        {"one pick on a 2 km line vs scikit-fmm order 2 on its 202 x 101 nodes", "BM_PickOnProfile",
         "BM_ScikitFmmPick/iterations:3/manual_time"},
        {"prediction of 2000 traces, 1 worker vs 1 worker (baseline)", "BM_Prediction/1/real_time",
         "BM_PredictionShare/1/real_time"},
        {"prediction of 2000 traces, 4 workers vs 1 worker on 500", "BM_Prediction/4/real_time",
         "BM_PredictionShare/4/real_time"},
        {"prediction of 2000 traces, 16 workers vs 1 worker on 125", "BM_Prediction/16/real_time",
         "BM_PredictionShare/16/real_time"},
        {"add_residuals (batches of 10,000) vs plain loop over five vectors", "BM_AddResiduals",
         "BM_PlainFiveVectors"},
    };
    RatioSteps steps;
    steps.beforeRuns = checkPick;
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)", steps);
}
