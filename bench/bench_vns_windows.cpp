// The VNS windows: one local profile on a 400 x 400 x 60 model with the
// fixed plot bounds taken once per reload (and, for comparison, taken at
// every move) against memcpy of the bytes the bound pass reads, the
// comparison of two 1000 x 1000 models' layer against a plain subtraction
// loop, and the new-model preview of 10^6 live rows against a min/max pass
// over the rotated points.

#include "bench/mergefixture.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/modelselectors.h"
#include "qt/VNS/newvnsmodelwidget.h"
#include "qt/VNS/vnsmapwidget.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Passed to every merge built below. windows() reads it on first use rather than at static
// initialisation, and main hands the same string to runOffscreenWithRatios.
std::string g_root;

// A VNS model of `nodes` depth nodes 10 apart on the grid, velocity rising
// with depth; the other model of a pair 1 % faster.
void addModel(const std::shared_ptr<Program_Merge>& merge, const std::string& name,
              const std::shared_ptr<ModelGrid>& grid, int32_t nodes, float factor)
{
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nodes));
    // Node k lies at depth 10k: 60 nodes reach from 0 to 590, six nodes only to 50.
    for (int32_t k = 0; k < nodes; ++k) depths->m_data[k] = 10.0f * k;
    TomoVNS model(false, merge->path_VNS().child(name), name, merge->shot_table(), merge->station_table(), grid,
                  depths, Hdr::Elevation, false, RootPath());
    // Velocity is 1000 / slowness, so 0.5 and 0.25 stand for 2000 and 4000. Dividing both by a
    // factor of 1.01 gives 2020 and 4040, the 1 % the other model is faster by.
    model.threeD_Get(Hdr::Slowness)->fill_linear(0.5f / factor, 0.25f / factor);
    // A failed save is only printed; the setup carries on, and the benchmarks' own checks have to
    // report what follows from it.
    if (!model.threeD_saveAll()) std::cerr << "addModel: " << name << " could not be stored" << std::endl;
}

std::shared_ptr<Program_Merge> merge(const char* name, int64_t shots, int64_t stations, double extent)
{
    return benchReopenedMerge(name, g_root, benchScatteredTable("Shot", shots, 3u, extent),
                              benchScatteredTable("Station", stations, 5u, extent));
}

// The widgets are built on the merges, so the merges are declared first: members are destroyed in
// reverse order, which takes the widgets down before the data they show.
struct Windows {
    std::shared_ptr<Program_Merge> deep, wide, live;
    std::unique_ptr<VNSMapWidget> profile;
    std::unique_ptr<VNSMapWidget> compare;
    std::unique_ptr<NewVNSModelWidget> form;
};

// Built once, at the first call, and shared by all benchmarks. Each benchmark calls it ahead of
// its timed loop, so the cost of building stays out of the figures. The widgets need a
// QApplication, so it must not be called before one exists.
Windows& windows()
{
    static Windows w = [] {
        QuietStdout quiet;
        Windows x;
        x.deep = merge("Deep", 100, 400, 40000.0);
        // The grid's 400 cells times 100 match the 40000 extent of the points. The 60 depth nodes
        // are also the point count that BM_LocalProfile_CachedBounds checks for, so change both
        // together.
        addModel(x.deep, "V", benchCoveredGrid(400, 400, 100.0), 60, 1.0f);
        x.wide = merge("Wide", 100, 400, 100000.0);
        addModel(x.wide, "A", benchCoveredGrid(1000, 1000, 100.0), 6, 1.0f);
        // The same grid shape and node count as A, so that the two layers can be subtracted cell
        // by cell.
        addModel(x.wide, "B", benchCoveredGrid(1000, 1000, 100.0), 6, 1.01f);
        // 500000 shots and 500000 stations make up the 10^6 live rows; no model is added, as the
        // form only previews a new one.
        x.live = merge("Live", 500000, 500000, 100000.0);
        x.profile = std::make_unique<VNSMapWidget>(x.deep, "V");
        x.compare = std::make_unique<VNSMapWidget>(x.wide, "A");
        // The widget shows A; B has to be selected here, before BM_LayerComparison_1000x1000 calls
        // load_model_compare.
        x.compare->m_compareSelection->m_models->selectText("B");
        x.form = std::make_unique<NewVNSModelWidget>(x.live);
        return x;
    }();
    return w;
}

void BM_LocalProfile_CachedBounds(benchmark::State& state)
{
    Windows& w = windows();
    int i = 0;
    for (auto _ : state) {
        // The position moves by 97 and 53 a step and starts over after 300 steps. It runs from
        // (1000, 2000) to (30003, 17847), which stays inside the 40000 extent.
        w.profile->profile_local(1000.0 + 97.0 * (i % 300), 2000.0 + 53.0 * (i % 300));
        ++i;
    }
    // A profile that was never drawn would pass for a very fast one, so the last call must have
    // left one point per depth node.
    if (!w.profile->m_profilePoints || w.profile->m_profilePoints->m_x.size() != 60)
        state.SkipWithError("no profile drawn");
}
BENCHMARK(BM_LocalProfile_CachedBounds)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bounds of both whole volumes taken again at every move.
void BM_LocalProfile_BoundsEveryMove(benchmark::State& state)
{
    Windows& w = windows();
    // Both volumes are fetched before the loop, so that only the two bound passes and the move
    // itself are timed.
    auto slowness = w.profile->model()->threeD_Get(Hdr::Slowness);
    auto nodeZ = w.profile->model()->threeD_Get(Hdr::NodeZ);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(slowness->bounds());
        benchmark::DoNotOptimize(nodeZ->bounds());
        // The same positions as in the cached case, which leaves the two bounds() calls as the
        // only difference between the two loops.
        w.profile->profile_local(1000.0 + 97.0 * (i % 300), 2000.0 + 53.0 * (i % 300));
        ++i;
    }
}
BENCHMARK(BM_LocalProfile_BoundsEveryMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// memcpy of the samples the bound pass reads (both volumes).
void BM_BoundPass_Memcpy(benchmark::State& state)
{
    Windows& w = windows();
    // Collects pointers to the traces that exist, together with the trace length; absent traces
    // are skipped and no samples are copied. The pointers are used after v has gone, so the model
    // must keep its volume in memory.
    const auto volume = [&](const char* name) {
        std::vector<const float*> traces;
        auto v = w.profile->model()->threeD_Get(name);
        for (int32_t i = 0; i < v->length1(); ++i)
            for (int32_t j = 0; j < v->length2(); ++j)
                if (const float* t = v->trace_if_present(i, j)) traces.push_back(t);
        return std::make_pair(traces, v->length3());
    };
    const auto a = volume(Hdr::Slowness);
    const auto b = volume(Hdr::NodeZ);
    // Sized from the first volume but also the target for the second one's traces, so both must
    // have the same trace length.
    std::vector<float> scratch(static_cast<size_t>(a.second));
    for (auto _ : state) {
        for (const auto* v : {&a, &b})
            for (const float* t : v->first) std::memcpy(scratch.data(), t, sizeof(float) * size_t(v->second));
        // Every copy lands in the same scratch trace; without this barrier the compiler could drop
        // copies whose result is overwritten unread.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoundPass_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerComparison_1000x1000(benchmark::State& state)
{
    Windows& w = windows();
    QuietStdout quiet;
    for (auto _ : state) w.compare->load_model_compare();
    if (!w.compare->m_compareGrid) state.SkipWithError("nothing compared");
}
BENCHMARK(BM_LayerComparison_1000x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The velocity difference of the same two layers in a plain loop.
void BM_LayerComparison_PlainSubtraction(benchmark::State& state)
{
    Windows& w = windows();
    auto a = w.compare->model()->threeD_Get(Hdr::Slowness);
    auto b = w.wide->vns_get("B", false)->threeD_Get(Hdr::Slowness);
    a->load_layer(0);
    // load_layer(0) must come before layer(). The clones are taken outside the timed loop, which
    // then reads plain arrays only.
    auto la = a->layer()->clone();
    b->load_layer(0);
    auto lb = b->layer()->clone();
    Array_Float_2D out(la->length1, la->length2);
    for (auto _ : state) {
        // Slowness becomes velocity on both sides before subtracting: 0.5 against 0.5 / 1.01 gives
        // 2000 - 2020 = -20.
        for (int32_t i = 0; i < la->length1; ++i)
            for (int32_t j = 0; j < la->length2; ++j)
                out.m_data[i][j] = 1000.0f / la->m_data[i][j] - 1000.0f / lb->m_data[i][j];
        benchmark::DoNotOptimize(out.m_data[0]);
    }
}
BENCHMARK(BM_LayerComparison_PlainSubtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

// Works on the same form as the min/max pass below, so both see the same live rows.
void BM_NewModelPreview_1MLiveRows(benchmark::State& state) { benchNewModelPreview(state, *windows().form); }
BENCHMARK(BM_NewModelPreview_1MLiveRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewModelPreview_MinMaxPass(benchmark::State& state) { benchRotatedExtents(state, *windows().form); }
BENCHMARK(BM_NewModelPreview_MinMaxPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The final 0 leaves a value that is already in the environment alone.
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    // Each entry names a label, the numerator and the denominator. The names must match the
    // registered benchmarks, including the "/real_time" that UseRealTime appends.
    return runOffscreenWithRatios<QApplication>(
        argc, argv, g_root,
        {{"local profile 400 x 400 x 60, bounds every move vs cached (speed-up)",
          "BM_LocalProfile_BoundsEveryMove/real_time", "BM_LocalProfile_CachedBounds/real_time"},
         {"bound pass of both volumes vs memcpy of the same bytes", "BM_LocalProfile_BoundsEveryMove/real_time",
          "BM_BoundPass_Memcpy/real_time"},
         {"1000 x 1000 layer comparison vs a plain subtraction loop (goal <= 2)",
          "BM_LayerComparison_1000x1000/real_time", "BM_LayerComparison_PlainSubtraction/real_time"},
         {"new-model preview of 10^6 live rows vs a min/max pass (goal <= 2)",
          "BM_NewModelPreview_1MLiveRows/real_time", "BM_NewModelPreview_MinMaxPass/real_time"}},
        [] { return true; },
        [] {
            // windows() is a static that would otherwise be destroyed only after main returns.
            // Emptying it here, widgets first and then their merges, leaves that later destruction
            // nothing to do. If no benchmark has run, this call builds everything first.
            Windows& w = windows();
            w.profile.reset();
            w.compare.reset();
            w.form.reset();
            w.deep.reset();
            w.wide.reset();
            w.live.reset();
        });
}
