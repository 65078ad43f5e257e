// The VNS update tools:
// - TomoVNS::profile_VNS_AddRay (a 101-column ray, nz 20) against a plain
//   loop of the same accumulations into raw columns;
// - Tools_VNS::update_applyChange on 400 x 400 x 20 (four arrays read, two
//   written) against memcpy of the four arrays' bytes;
// - Tools_VNS::update_SmoothV (h 1, v 1, 400 x 400 x 16) and
//   update_SmoothH_Weighted (200 x 200 x 16), the dispatcher's threads
//   against one thread running the same layer workers in turn;
// - Tools_VNS::update_UsingStatics with 10,000 rows against its N + 2 grid
//   computations alone.
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "data/VNS/vns_profile_base.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Standard output of the tools' progress lines is dropped while timing.
struct Quiet {
    std::stringstream sink;
    // Members are initialised in the order of declaration, so sink is ready when its buffer is
    // installed here.
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

// Builds a model with nodes 50 m apart, levels 10 m apart, a flat surface at 0 and full coverage.
// Each benchmark makes its own, so what one writes does not reach another.
std::shared_ptr<TomoVNS> makeModel(int32_t nx, int32_t ny, int32_t nz)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 50.0, 0.0, nx, ny);
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
    for (int32_t k = 0; k < nz; ++k) depths->m_data[k] = 10.0f * k;
    auto surface = std::make_shared<Array_Float_2D>(nx, ny);
    surface->fill(0.0f);
    auto model = std::make_shared<TomoVNS>(grid, depths, surface);
    auto s = model->threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            float* c = s->trace_pointer(i, j);
            // Slowness in ms per metre from a velocity that grows with depth and sideways: node
            // (10, 20) at level 4 has 1000 / (1000 + 200 + 30), about 0.813. A constant field
            // would leave the smoothers nothing to change.
            for (int32_t k = 0; k < nz; ++k) c[k] = 1000.0f / (1000.0f + 50.0f * k + i + j);
        }
    for (const char* name : {Hdr::Weight, Hdr::Change, Hdr::Count, Hdr::Error, Hdr::InterpolationMethod}) {
        auto a = model->threeD_Get(name);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) a->trace_pointer(i, j);
    }
    return model;
}

// ---- back-projection ------------------------------------------------------------------

constexpr int32_t kRayColumns = 100;

// Makes a ray that moves one cell in x every 4 columns and one in y every 5. Its last column, 100,
// uses nodes 26 and 27 in x and 22 and 23 in y, which fit the 40 x 40 models used with it.
std::shared_ptr<VNS_Profile_Base> diagonalRay(int32_t nz)
{
    auto p = std::make_shared<VNS_Profile_Base>(50.0, nz, 2);
    // This is the last valid index, not a count: the loops run from 0 to 100 inclusive, 101
    // columns.
    p->MaxValidX = kRayColumns;
    p->ReceiverTime = 110.0;
    p->Offset = 500.0;
    for (int32_t c = 0; c <= kRayColumns; ++c) {
        // The remainder keeps the sample between 0 and NodeCountSample - 2 while it jumps by 7
        // from column to column.
        p->RaySample->m_data[c] = (c * 7) % (p->NodeCountSample - 1);
        p->CellX0->m_data[c] = 1 + c / 4;
        p->CellY0->m_data[c] = 2 + c / 5;
        p->CellX1->m_data[c] = 2 + c / 4;
        p->CellY1->m_data[c] = 3 + c / 5;
        // The weights follow the position within the cell. Column 7 has x weights 0.25 and 0.75
        // and y weights 0.6 and 0.4, so its four corner products 0.15, 0.10, 0.30 and 0.45 add up
        // to 1.
        p->CellWeightX1->m_data[c] = 0.25f * (c % 4);
        p->CellWeightY1->m_data[c] = 0.2f * (c % 5);
        p->CellWeightX0->m_data[c] = 1.0f - p->CellWeightX1->m_data[c];
        p->CellWeightY0->m_data[c] = 1.0f - p->CellWeightY1->m_data[c];
    }
    return p;
}

void BM_VNSAddRay(benchmark::State& state)
{
    auto model = makeModel(40, 40, 20);
    auto p = diagonalRay(20);
    for (auto _ : state) benchmark::DoNotOptimize(model->profile_VNS_AddRay(p, 100.0, 50.0, 2000.0, false, false));
}
BENCHMARK(BM_VNSAddRay);

// Does the accumulations by hand on the same ray and model size. The sums are not reset between
// iterations, so the values keep growing while the work stays the same.
void BM_PlainAddRay(benchmark::State& state)
{
    auto model = makeModel(40, 40, 20);
    auto p = diagonalRay(20);
    auto weightA = model->threeD_Get(Hdr::Weight);
    auto changeA = model->threeD_Get(Hdr::Change);
    auto countA = model->threeD_Get(Hdr::Count);
    auto errorA = model->threeD_Get(Hdr::Error);
    for (auto _ : state) {
        // These constants match the inputs of BM_VNSAddRay: 1.1 is the receiver time 110 over 100,
        // and -10 is 100 - 110. The weight below comes to 0.8 x 8.33, about 6.67.
        const float ratio = 1.1f, e = -10.0f;
        const float weight = static_cast<float>(2000.0 / 2500.0 * (50.0 / 60.0 * 10.0));
        for (int32_t j = 0; j <= kRayColumns; ++j) {
            // Column 0 takes sample 0 whatever RaySample holds; the other columns look theirs up.
            const int32_t s = j ? p->RaySample->m_data[j] : 0;
            // A sample lies between a lower and an upper depth node, and its two weights share
            // each contribution between them.
            const int32_t kl = p->SampleLowerNode->m_data[s], ku = p->SampleUpperNode->m_data[s];
            const float wl = p->SampleLowerWeight->m_data[s], wu = p->SampleUpperWeight->m_data[s];
            // The four arrays below list the corners in one order: (X0, Y0), (X0, Y1), (X1, Y1),
            // (X1, Y0). Reordering one of them alone would pair a node with another corner's
            // weight.
            const int32_t xs[4] = {p->CellX0->m_data[j], p->CellX0->m_data[j], p->CellX1->m_data[j],
                                   p->CellX1->m_data[j]};
            const int32_t ys[4] = {p->CellY0->m_data[j], p->CellY1->m_data[j], p->CellY1->m_data[j],
                                   p->CellY0->m_data[j]};
            const float wx[4] = {p->CellWeightX0->m_data[j], p->CellWeightX0->m_data[j], p->CellWeightX1->m_data[j],
                                 p->CellWeightX1->m_data[j]};
            const float wy[4] = {p->CellWeightY0->m_data[j], p->CellWeightY1->m_data[j], p->CellWeightY1->m_data[j],
                                 p->CellWeightY0->m_data[j]};
            for (int c = 0; c < 4; ++c) {
                float* w = weightA->trace_if_present(xs[c], ys[c]);
                float* ch = changeA->trace_if_present(xs[c], ys[c]);
                float* co = countA->trace_if_present(xs[c], ys[c]);
                float* er = errorA->trace_if_present(xs[c], ys[c]);
                // For column 7 and corner (X1, Y0), l is 0.45 x 6.67 = 3. With an upper weight of
                // 0.5 the upper node gains 1.5 in Weight, 1.65 in Change, 0.55 in Count and -15 in
                // Error. Count takes the ratio without l.
                const float l = wx[c] * wy[c] * weight;
                w[ku] += l * wu;
                ch[ku] += l * wu * ratio;
                co[ku] += ratio * wu;
                er[ku] += l * wu * e;
                // The lower node is added separately with +=, so if both nodes are the same level
                // the two shares simply add up.
                w[kl] += l * wl;
                ch[kl] += l * wl * ratio;
                co[kl] += ratio * wl;
                er[kl] += l * wl * e;
            }
        }
        // Makes the compiler treat the stored sums as read, so the additions cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainAddRay);

// ---- slowness update --------------------------------------------------------------------

void BM_VNSUpdateApplyChange(benchmark::State& state)
{
    auto model = makeModel(400, 400, 20);
    // The plain loop above adds weight times ratio to Change and weight to Weight, so equal values
    // in both arrays stand for a ratio of 1.
    model->threeD_Get(Hdr::Weight)->fill(1.0f);
    model->threeD_Get(Hdr::Change)->fill(1.0f);
    for (auto _ : state) {
        // Ratio 1: the slowness stays; Change is rewritten, so it is set
        // again outside the timing.
        state.PauseTiming();
        model->threeD_Get(Hdr::Change)->fill(1.0f);
        state.ResumeTiming();
        Tools_VNS::update_applyChange(model, 60, true);
    }
}
BENCHMARK(BM_VNSUpdateApplyChange)->Unit(benchmark::kMillisecond);

void BM_MemcpyApplyChangeBytes(benchmark::State& state)
{
    // Four arrays of 400 x 400 x 20 values: 12.8 million floats or 51.2 MB per copy. Both vectors
    // are filled beforehand, so first-touch page costs stay out of the timing.
    const size_t n = size_t(400) * 400 * 20 * 4;
    std::vector<float> a(n, 1.0f), b(n, 0.0f);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n * sizeof(float));
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_MemcpyApplyChangeBytes)->Unit(benchmark::kMillisecond);

// ---- plane smoothers ----------------------------------------------------------------------

constexpr int32_t kSmoothSide = 200;
// Larger planes for the vertical smoother, whose starts are 5 ms apart.
constexpr int32_t kSmoothVSide = 400;
constexpr int32_t kSmoothPlanes = 16;

void BM_VNSSmoothV(benchmark::State& state)
{
    auto model = makeModel(kSmoothVSide, kSmoothVSide, kSmoothPlanes);
    // The guard covers the whole loop, so swapping the stream buffer is not part of the timed
    // work.
    Quiet quiet;
    for (auto _ : state) benchmark::DoNotOptimize(Tools_VNS::update_SmoothV(model, Hdr::Slowness, 1, 1, 1.0f));
}
// The smoothing runs on other threads, so wall time is measured; the calling thread's CPU time
// would leave their work out.
BENCHMARK(BM_VNSSmoothV)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VNSSmoothVOneThread(benchmark::State& state)
{
    auto model = makeModel(kSmoothVSide, kSmoothVSide, kSmoothPlanes);
    for (auto _ : state) {
        auto target = model->threeD_Get(Hdr::Slowness);
        // The layers read from a copy taken before the first write. Reading the target itself
        // would let a layer take in values of its neighbour that are already smoothed. The copy is
        // made for each iteration and is timed.
        auto source = target->clone();
        for (int32_t k = 0; k < kSmoothPlanes; ++k) {
            // The values 1, 1 and 1.0f repeat the arguments of update_SmoothV in BM_VNSSmoothV;
            // both places must change together for the ratio to compare equal work.
            VNS_Smooth3DTask task{model, k, 1, 1, 1.0f, source, target};
            Tools_VNS::smooth3DLayer(task);
        }
    }
}
BENCHMARK(BM_VNSSmoothVOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VNSSmoothHWeighted(benchmark::State& state)
{
    auto model = makeModel(kSmoothSide, kSmoothSide, kSmoothPlanes);
    // The same count at every node gives all neighbours equal standing, so the result does not
    // depend on where rays would have passed.
    model->threeD_Get(Hdr::Count)->fill(20.0f);
    VNS_Dispatch sixteen;
    // A fixed 16 instead of the machine's own number, as the label of the ratio says.
    sixteen.hardware = 16;
    for (auto _ : state) Tools_VNS::update_SmoothH_Weighted(model, 2, 2, Hdr::Slowness, Hdr::Count, true, sixteen);
}
BENCHMARK(BM_VNSSmoothHWeighted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VNSSmoothHWeightedOneThread(benchmark::State& state)
{
    auto model = makeModel(kSmoothSide, kSmoothSide, kSmoothPlanes);
    model->threeD_Get(Hdr::Count)->fill(20.0f);
    auto weights = model->threeD_Get(Hdr::Count);
    auto mask = model->threeD_Get(Hdr::InterpolationMethod);
    for (auto _ : state)
        for (int32_t k = 0; k < kSmoothPlanes; ++k) {
            // The radius is worked out for each layer from its index, with the same 2 and 2 that
            // the threaded benchmark passes to update_SmoothH_Weighted.
            VNS_SmoothWeightedTask task{model,   Hdr::Slowness, k, kSmoothPlanes, weights, mask,
                                        Tools_VNS::smoothing_radius(k, kSmoothPlanes, 2, 2)};
            Tools_VNS::smoothLayerWeighted(task);
        }
}
BENCHMARK(BM_VNSSmoothHWeightedOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- update from statics ------------------------------------------------------------------

constexpr int32_t kStaticsSide = 200;
constexpr int32_t kStaticsRows = 5000;  // per table: 10,000 rows in all

// Makes a table of 5000 random points, repeatable through the seed, with a static between -20 and
// 20 in the column "pick", the name passed to update_UsingStatics.
std::shared_ptr<Table> staticsTable(const std::string& name, uint32_t seed)
{
    auto t = std::make_shared<Table>(name, kStaticsRows);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t p = t->column_add("pick", ColumnType::Double);
    std::mt19937 random(seed);
    // The range 10 to 9900 m stays inside the grid, whose last node is at 199 x 50 = 9950 m, so
    // each point has nodes on all sides.
    std::uniform_real_distribution<double> xy(10.0, 50.0 * (kStaticsSide - 2));
    std::uniform_real_distribution<double> statics(-20.0, 20.0);
    for (int32_t r = 0; r < kStaticsRows; ++r) {
        t->putDouble(uint64_t(r), e, xy(random));
        t->putDouble(uint64_t(r), n, xy(random));
        // No row is marked as killed, so all 10,000 can take part in the update.
        t->putInt32(uint64_t(r), k, 0);
        t->putDouble(uint64_t(r), p, statics(random));
    }
    return t;
}

void BM_VNSUpdateUsingStatics(benchmark::State& state)
{
    auto model = makeModel(kStaticsSide, kStaticsSide, 10);
    auto shots = staticsTable("Shot", 1);
    auto stations = staticsTable("Station", 2);
    Quiet quiet;
    for (auto _ : state)
        Tools_VNS::update_UsingStatics(model, 1, "pick", shots, stations, 30, 30, 0, false, 400, 21000);
}
BENCHMARK(BM_VNSUpdateUsingStatics)->Unit(benchmark::kMillisecond);

void BM_StaticsGridsAlone(benchmark::State& state)
{
    auto model = makeModel(kStaticsSide, kStaticsSide, 10);
    auto cover = model->grid()->array_bool(Hdr::RayPath_Coverage, false);
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> node(0, kStaticsSide - 1);
    std::vector<std::pair<int32_t, int32_t>> nodes;
    // Four nodes for each of the 10,000 rows, 40,000 in all. They are drawn before the loop so
    // that the random generator is not timed.
    for (int32_t r = 0; r < 4 * 2 * kStaticsRows; ++r) nodes.emplace_back(node(random), node(random));
    // N is 4 here (nodes 10 apart, depth limit 30): five layer grids and the
    // statics grid.
    for (auto _ : state)
        for (int32_t g = 0; g < 6; ++g) {
            // Each grid is new in each iteration, so creating and filling it is timed together
            // with compute. The mask is set after the additions but before compute.
            Interpolator_EmptyGrid interp(kStaticsSide, kStaticsSide, true);
            for (const auto& [i, j] : nodes) interp.add(i, j, 0.5f, 1.0f);
            interp.set_mask(cover);
            // One of the six grids is computed with 10 as first argument, the other five with 8.
            benchmark::DoNotOptimize(interp.compute(g == 0 ? 10 : 8, true));
        }
}
BENCHMARK(BM_StaticsGridsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

// The BENCHMARK macros have registered everything before main starts, so just the order of the
// repetitions and the ratios are left to set up here.
int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // Each entry holds a label, the measured benchmark and its comparison. Benchmarks registered
    // with UseRealTime carry "/real_time" in their names, the others have no suffix, and the
    // strings must match exactly.
    const std::vector<Ratio> ratios = {
        {"profile_VNS_AddRay 101 columns nz 20 vs plain accumulation loop", "BM_VNSAddRay", "BM_PlainAddRay"},
        {"update_applyChange 400x400x20 vs memcpy of four arrays", "BM_VNSUpdateApplyChange",
         "BM_MemcpyApplyChangeBytes"},
        {"update_SmoothV 400x400x16 threads vs one thread", "BM_VNSSmoothV/real_time",
         "BM_VNSSmoothVOneThread/real_time"},
        {"update_SmoothH_Weighted 200x200x16 16 threads vs one thread", "BM_VNSSmoothHWeighted/real_time",
         "BM_VNSSmoothHWeightedOneThread/real_time"},
        {"update_UsingStatics 10,000 rows vs its grid computations", "BM_VNSUpdateUsingStatics",
         "BM_StaticsGridsAlone"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
