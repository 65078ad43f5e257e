// The pick QC and profile windows of the tomography models:
// - the pick QC redraw (`reloadPlot`) of 2000 traces x 1500 samples, and its
//   copy of the gather alone, against memcpy of the sample bytes (goal for
//   the copy <= 3);
// - the VNS pick limit's sort and every-n-th subset of 100,000 traces
//   against std::sort of a plain array of their offsets (goal <= 3), the
//   kept traces' copy left out;
// - the profile window's ray fan at 0.25 degrees (332 rays) on a profile of
//   500 columns x 100 nodes, in rays/s, beside the shooter's own fan search
//   (compute_paths) on the same profile; per RK4 step the two should match;
// - the AANS profile window's reload along 20 km at 40-unit spacing
//   (reported only).

#include "bench/mergefixture.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/AANS/aans_pickqcwidget.h"
#include "qt/AANS/aans_profilewidget.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

std::string g_root;

constexpr int32_t kTraces = 2000;
constexpr int32_t kSamples = 1500;
constexpr int32_t kSortTraces = 100000;

// Points along the line y, `dx` apart, IDs from 1000, elevations rolling
// around 100.
std::shared_ptr<Table> line(const char* name, int32_t count, double dx, double y)
{
    return benchPlacedTable(name, count, 1000, [&](int64_t r) {
        BenchPlace p;
        p.easting = dx * r;
        p.northing = y;
        p.elevation = 100.0 + 10.0 * std::sin(r * 0.01);
        return p;
    });
}

// A merge along a 20 km line with an AANS model "M" of 501 x 3 nodes at 40,
// depth nodes every 40 from 200 down, velocity 1000 to 5000.
std::shared_ptr<Program_Merge> lineMerge()
{
    auto merge = benchReopenedMerge("Line", g_root, line("Shot", 100, 200.0, 40.0), line("Station", 500, 40.0, 40.0));
    benchAddAansModel(merge, benchCoveredGrid(502, 3, 40.0), 30, 40.0, 1.0f, 0.2f);
    return merge;
}

// Traces with offsets, picks, predictions and depths.
std::shared_ptr<Gather> qcGather(int32_t traces, int32_t samples)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 1.0f, samples);
    const int32_t off = g->headerIndexAdd("Trace", "Offset", 6);
    const int32_t az = g->headerIndexAdd("Trace", "Azimuth", 6);
    const int32_t pick = g->headerIndexAdd("Trace", "Pick_User", 6);
    const int32_t pred = g->headerIndexAdd("Trace", "Predicted", 6);
    const int32_t depth = g->headerIndexAdd("Trace", "MaxDepth", 6);
    for (int32_t i = 0; i < traces; ++i) {
        auto t = g->newTrace();
        const double o = 10.0 * ((static_cast<int64_t>(i) * 7919) % traces);
        t->setHeader(off, o);
        t->setHeader(az, i % 360);
        t->setHeader(pick, o / 2.0 + (i % 7));
        t->setHeader(pred, o / 2.0);
        t->setHeader(depth, o / 10.0);
    }
    return g;
}

struct Windows {
    std::shared_ptr<Program_Merge> merge;
    std::unique_ptr<AANS_PickQCWidget> qc;
    std::unique_ptr<AANS_ProfileWidget> profile;
    std::shared_ptr<Gather> shown;
};

Windows& windows()
{
    static Windows w = [] {
        Windows x;
        x.merge = lineMerge();
        QuietStdout quiet;
        x.qc = std::make_unique<AANS_PickQCWidget>(x.merge, x.merge->aans_get("M", false));
        x.qc->m_leMaxOffset->setText("200000");
        x.shown = qcGather(kTraces, kSamples);
        x.qc->m_filteredGather = x.shown;
        x.profile = std::make_unique<AANS_ProfileWidget>(x.merge, "M");
        return x;
    }();
    return w;
}

void BM_PickQC_ReloadPlot(benchmark::State& state)
{
    Windows& w = windows();
    QuietStdout quiet;
    for (auto _ : state) w.qc->reloadPlot();
}
BENCHMARK(BM_PickQC_ReloadPlot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The redraw's copy of the gather alone.
void BM_PickQC_DisplayCopy(benchmark::State& state)
{
    Windows& w = windows();
    for (auto _ : state) benchmark::DoNotOptimize(w.shown->copy());
    state.SetBytesProcessed(state.iterations() * int64_t(kTraces) * kSamples * 4);
}
BENCHMARK(BM_PickQC_DisplayCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy_SampleBytes(benchmark::State& state)
{
    const size_t n = size_t(kTraces) * kSamples;
    std::vector<float> from(n, 1.0f);
    std::vector<float> to(n + 64);
    for (auto _ : state) {
        std::memcpy(to.data() + 16, from.data(), n * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 4);
}
BENCHMARK(BM_Memcpy_SampleBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pick limit on 100,000 traces of a scrambled gather, as the window
// cuts them: a list of the traces sorted by offset, then every second one
// kept (before the kept ones are copied).
void BM_PickLimit_SortSubset(benchmark::State& state)
{
    const std::shared_ptr<Gather> source = qcGather(kSortTraces, 2);
    for (auto _ : state) {
        std::shared_ptr<Gather> g = source->subset_Index(0, source->traceCount(), false);
        g->sortHeader("Trace", "Offset", true);
        g->keepEvery(2);
        benchmark::DoNotOptimize(g->traceCount());
    }
}
BENCHMARK(BM_PickLimit_SortSubset)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StdSort_Offsets(benchmark::State& state)
{
    std::vector<double> source;
    for (int32_t i = 0; i < kSortTraces; ++i) source.push_back(10.0 * ((static_cast<int64_t>(i) * 7919) % kSortTraces));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> v = source;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_StdSort_Offsets)->Unit(benchmark::kMillisecond)->UseRealTime();

// A profile of 500 columns x 100 nodes at spacing 5 with velocity growing
// 20 per node, loaded into a shooter.
std::shared_ptr<AANS_Profile_RayShooter> fanShooter()
{
    auto p = std::make_shared<AANS_Profile>(100, 0.0, 5.0, 1);
    p->setLine(0.0, 0.0, 498 * 5.0, 0.0);
    for (int32_t i = 0; i < p->NumColumnsUsed; ++i) {
        AANS_Column& c = p->column(i);
        c.Elevation = -0.00001;
        for (int32_t k = 0; k < c.NodeCountZ; ++k) c.m_pSlowness[k] = static_cast<float>(1000.0 / (1000.0 + 20.0 * k));
    }
    auto s = std::make_shared<AANS_Profile_RayShooter>();
    s->prepare(p, 0.0);
    s->setShotZ(0.0);
    return s;
}

int64_t g_fanSteps = 0;
int64_t g_pathSteps = 0;

void BM_RayFan_Quarter_500x100(benchmark::State& state)
{
    auto s = fanShooter();
    int64_t rays = 0;
    for (auto _ : state) {
        const int64_t before = s->m_stepCount;
        rays = 0;
        for (double a = 95.0; a < 178.0; a += 0.25, ++rays) s->shootRay(0.0, a * 3.1415926 / 180.0, 0.001, false);
        g_fanSteps = s->m_stepCount - before;
    }
    state.SetItemsProcessed(state.iterations() * rays);
    state.counters["rays"] = static_cast<double>(rays);
    state.counters["steps"] = static_cast<double>(g_fanSteps);
}
BENCHMARK(BM_RayFan_Quarter_500x100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComputePaths_500x100(benchmark::State& state)
{
    auto s = fanShooter();
    for (auto _ : state) {
        const int64_t before = s->m_stepCount;
        QuietStdout quiet;
        s->compute_paths(0.001);
        g_pathSteps = s->m_stepCount - before;
        benchmark::DoNotOptimize(s->m_arrivalTimes);
    }
    state.counters["steps"] = static_cast<double>(g_pathSteps);
}
BENCHMARK(BM_ComputePaths_500x100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AANSProfileReload_20km(benchmark::State& state)
{
    Windows& w = windows();
    QuietStdout quiet;
    w.profile->ipc_line(0.0, 40.0, 20000.0, 40.0);
    for (auto _ : state) w.profile->reload();
    state.counters["columns"] = static_cast<double>(w.profile->m_profile->NumColumnsUsed);
}
BENCHMARK(BM_AANSProfileReload_20km)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    return runOffscreenWithRatios<QApplication>(
        argc, argv, g_root,
        {{"pick QC redraw, 2000 x 1500, vs memcpy of the sample bytes (reported)", "BM_PickQC_ReloadPlot/real_time",
          "BM_Memcpy_SampleBytes/real_time"},
         {"its gather copy vs memcpy of the sample bytes (goal <= 3)", "BM_PickQC_DisplayCopy/real_time",
          "BM_Memcpy_SampleBytes/real_time"},
         {"pick limit: sort and subset of 100,000 traces vs std::sort of their offsets (goal <= 3)",
          "BM_PickLimit_SortSubset/real_time", "BM_StdSort_Offsets/real_time"},
         {"ray fan, 332 rays on 500 x 100, vs the shooter's compute_paths on the same profile",
          "BM_RayFan_Quarter_500x100/real_time", "BM_ComputePaths_500x100/real_time"}},
        [] { return true; },
        [] {
            Windows& w = windows();
            w.qc.reset();
            w.profile.reset();
            w.merge.reset();
        });
}
