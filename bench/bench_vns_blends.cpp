// The VNS model tools of blending, volumes, project files and statics:
// - Tools_VNS::blend_SWI on 200 x 200 x 20 with 50 results, the hardware
//   count of threads against one thread;
// - TomoVNS::threeD_FullArray (with z) against a plain loop doing a bracket
//   search and two multiplications per sample;
// - TomoVNS::cardovane_slowness (5 volumes of 200 x 200 x 20) against a
//   plain byte-swap-and-copy loop over the same samples;
// - Tools_VNS::computeStatics_table (10,000 rows, 100-sample plans) against
//   a plain loop of the same sampling and trapezoids.
#include "bench/ratioreporter.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// Sends std::cout into a private string stream for as long as the object lives. The member order
// matters: sink is declared first, so it exists when old swaps the buffer in. The destructor body
// runs before sink is destroyed, so std::cout never points at a dead buffer. Output written with
// printf or straight to the file descriptor isn't caught.
struct Quiet {
    std::stringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

// Builds the in-memory model that the library benchmarks here share: nx by ny nodes 50 apart, nz
// depths 10 apart and a flat surface at 100. The plain loops copy this shape by hand (elevation
// 100 - 10k for node k), so a change here must be repeated there to keep the comparisons fair.
std::shared_ptr<TomoVNS> makeModel(int32_t nx, int32_t ny, int32_t nz)
{
    Quiet quiet;
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 50.0, 0.0, nx, ny);
    // Marks every node as covered before the model is built on the grid, so no column is left out
    // of the measured work.
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
    for (int32_t k = 0; k < nz; ++k) depths->m_data[k] = 10.0f * k;
    auto surface = std::make_shared<Array_Float_2D>(nx, ny);
    surface->fill(100.0f);
    auto model = std::make_shared<TomoVNS>(grid, depths, surface);
    for (const char* name : {Hdr::Slowness, Hdr::Weight, Hdr::Error, Hdr::Count}) {
        auto a = model->threeD_Get(name);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                float* c = a->trace_pointer(i, j);
                // Positive values that fall with depth and vary from column to column: 1.0 at i =
                // j = k = 0, and 1000 / 2348, about 0.43, at i = j = 199, k = 19. The four arrays
                // get identical numbers.
                for (int32_t k = 0; k < nz; ++k) c[k] = 1000.0f / (1000.0f + 50.0f * k + i + j);
            }
    }
    return model;
}

// ---- surface-wave blend ----------------------------------------------------------------

std::shared_ptr<SWI_Inversion_Results_Collection> results(int32_t count, double extent)
{
    auto inversion = std::make_shared<SWI_Inversion_Results_Collection>(1);
    // The fixed seed gives both blend benchmarks the same shot positions, so they differ only in
    // thread count.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> at(0.0, extent);
    for (int32_t r = 0; r < count; ++r) {
        auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
        shot->id = r + 1;
        shot->allocate(3);
        shot->x = at(random);
        shot->y = at(random);
        // Three thicknesses (20, 30, 40) go with four velocities; the last velocity has no
        // thickness of its own.
        for (int32_t l = 0; l < 3; ++l) shot->thickness->set(l, 20.0 + 10.0 * l);
        // Adding r makes each shot's velocities distinct: 800, 1200, 1600, 2000 for the first shot
        // and 849 to 2049 for the fiftieth.
        for (int32_t l = 0; l < 4; ++l) shot->vp->set(l, 800.0 + 400.0 * l + r);
        inversion->add_shot(shot);
    }
    return inversion;
}

// Shared body of the two blend benchmarks. Everything is built once before the timed loop, so each
// iteration passes the same model, SWI model and results to blend_SWI.
void blendSWI(benchmark::State& state, int32_t threads)
{
    auto model = makeModel(200, 200, 20);
    // Declared before swi because locals are destroyed in reverse order: the directory is removed
    // only after this function has let go of the SWI_Model rooted in it.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate("/tmp")));
    std::shared_ptr<SWI_Model> swi;
    {
        Quiet quiet;
        swi = std::make_shared<SWI_Model>("S", VelmoraAppData::root_path_of(dir.path().toStdString()));
    }
    auto inversion = results(50, 200 * 50.0);
    VNS_Dispatch d;
    // The one setting that differs between the two benchmarks.
    d.hardware = threads;
    for (auto _ : state) {
        // Built anew in each iteration, so the small cost of swapping the buffer is part of the
        // measured time.
        Quiet quiet;
        benchmark::DoNotOptimize(Tools_VNS::blend_SWI(model, swi, inversion, 60.0, d));
    }
}

void BM_BlendSWI(benchmark::State& state) { blendSWI(state, static_cast<int32_t>(std::thread::hardware_concurrency())); }
// Wall time is needed here, since the CPU time of the calling thread would miss work done on other
// threads. Iterations and UseRealTime also become part of the reported name, which main repeats as
// "/iterations:2/real_time"; change both together.
BENCHMARK(BM_BlendSWI)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BlendSWIOneThread(benchmark::State& state) { blendSWI(state, 1); }
BENCHMARK(BM_BlendSWIOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- elevation volume ------------------------------------------------------------------

constexpr int32_t kVolumeSide = 100;
constexpr int32_t kVolumeNodes = 20;
// With a start of 100 and a step of 2, the samples run from 100 down to -98, while the 20 nodes
// end at -90. The last four samples therefore lie below the deepest node.
constexpr int32_t kVolumeSamples = 100;

void BM_FullArrayWithZ(benchmark::State& state)
{
    auto model = makeModel(kVolumeSide, kVolumeSide, kVolumeNodes);
    for (auto _ : state) {
        Quiet quiet;
        benchmark::DoNotOptimize(model->threeD_FullArray(Hdr::Slowness, 100.0, 2.0, kVolumeSamples));
    }
}
BENCHMARK(BM_FullArrayWithZ)->Unit(benchmark::kMillisecond);

void BM_PlainBracketLoop(benchmark::State& state)
{
    const size_t columns = size_t(kVolumeSide) * kVolumeSide;
    std::vector<float> z(columns * kVolumeNodes), v(columns * kVolumeNodes), out(columns * kVolumeSamples);
    for (size_t c = 0; c < columns; ++c)
        for (int32_t k = 0; k < kVolumeNodes; ++k) {
            // Same elevations as makeModel gives: 100, 90, ... -90. They must decrease strictly,
            // because the loop below divides by the difference of neighbouring nodes.
            z[c * kVolumeNodes + k] = 100.0f - 10.0f * k;
            v[c * kVolumeNodes + k] = 1.0f / (1.0f + k);
        }
    for (auto _ : state) {
        for (size_t c = 0; c < columns; ++c) {
            const float* zc = &z[c * kVolumeNodes];
            const float* vc = &v[c * kVolumeNodes];
            float* o = &out[c * kVolumeSamples];
            for (int32_t s = 0; s < kVolumeSamples; ++s) {
                const float e = 100.0f - 2.0f * s;
                // Starts at 1 so that k - 1 is a valid node, and stops at the last node at the
                // latest. For s = 7, e is 86: the search stops at k = 2 (elevation 80), w = (90 -
                // 86) / 10 = 0.4, and the result is 0.6 of node 1 plus 0.4 of node 2. At e = -98,
                // k stays at 19 and w becomes 1.8, which extends the last segment.
                int32_t k = 1;
                while (k < kVolumeNodes - 1 && zc[k] > e) ++k;
                const float w = (zc[k - 1] - e) / (zc[k - 1] - zc[k]);
                o[s] = vc[k - 1] * (1.0f - w) + vc[k] * w;
            }
        }
        // Together with ClobberMemory this makes the compiler treat the output as read, so the
        // stores can't be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBracketLoop)->Unit(benchmark::kMillisecond);

// ---- project slowness file -------------------------------------------------------------

void BM_WriteProjectSlowness(benchmark::State& state)
{
    auto model = makeModel(200, 200, 20);
    // A header of version 1001 (big-endian 1001 after the magic).
    auto bytes = std::make_shared<Buffer>(110);
    bytes->data()[6] = 0x03;
    bytes->data()[7] = 0xe9;
    std::string failure;
    const auto header = TomoVNS::CardovaneHeader::take(bytes, failure);
    // Returning here keeps the loop below from dereferencing an empty header; the benchmark is
    // reported with the failure text instead.
    if (!header) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(model->cardovane_slowness(*header));
}
BENCHMARK(BM_WriteProjectSlowness)->Unit(benchmark::kMillisecond);

void BM_PlainSwapCopy(benchmark::State& state)
{
    const size_t n = size_t(200) * 200 * 20;
    std::vector<float> volume(n, 0.5f);
    for (auto _ : state) {
        // Room for a 110-byte header and five volumes, each with 20 bytes in front of its samples:
        // 110 + 5 * (20 + 3,200,000) = 16,000,210 bytes. Allocating and zeroing it is inside the
        // timed loop.
        std::vector<uint8_t> out(110 + 5 * (20 + 4 * n));
        uint8_t* p = out.data() + 110;
        for (int v = 0; v < 5; ++v) {
            // Steps over the 20 bytes before each volume, which stay zero.
            p += 20;
            for (size_t s = 0; s < n; ++s) {
                uint32_t u;
                std::memcpy(&u, &volume[s], 4);
                u = __builtin_bswap32(u);
                // The first sample lands at offset 130, which isn't a multiple of 4, so memcpy is
                // used rather than a store through a uint32_t pointer.
                std::memcpy(p, &u, 4);
                p += 4;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainSwapCopy)->Unit(benchmark::kMillisecond);

// ---- statics ---------------------------------------------------------------------------

constexpr int32_t kStaticsRows = 10000;

// Makes the input rows with positions inside a grid of side by side nodes 50 apart. Each row spans
// 60 units, from elevation 100 to 40, the span that BM_PlainStaticsLoop cuts into steps of 0.6.
std::shared_ptr<Table> staticsTable(int32_t side)
{
    auto t = std::make_shared<Table>("Shot", kStaticsRows);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t w = t->column_add(Hdr::Datum_Intermediate, ColumnType::Double);
    std::mt19937 random(7);
    // For side = 100 the positions run from 10 to 4900, short of the last node at 4950, so each
    // row has four nodes around it. side must match the model the table is used with.
    std::uniform_real_distribution<double> at(10.0, (side - 2) * 50.0);
    for (int32_t r = 0; r < kStaticsRows; ++r) {
        t->putDouble(uint64_t(r), e, at(random));
        t->putDouble(uint64_t(r), n, at(random));
        t->putDouble(uint64_t(r), z, 100.0);
        t->putDouble(uint64_t(r), w, 40.0);
    }
    return t;
}

void BM_ComputeStatics(benchmark::State& state)
{
    auto model = makeModel(100, 100, 20);
    auto table = staticsTable(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(Tools_VNS::computeStatics_table(model, Hdr::Datum_Final, Hdr::Datum_Intermediate,
                                                                 "Statics_B", false, 1.0, 2000.0, false, table));
}
BENCHMARK(BM_ComputeStatics)->Unit(benchmark::kMillisecond);

// Per row: a bilinear column of four, then 100 samples by bracket search and
// the trapezoid sum, written to two columns.
void BM_PlainStaticsLoop(benchmark::State& state)
{
    constexpr int32_t nz = 20;
    // s holds four corner columns one after another: level k of corner c is at c * nz + k.
    std::vector<float> z(nz), s(4 * nz);
    for (int32_t k = 0; k < nz; ++k) {
        z[size_t(k)] = 100.0f - 10.0f * k;
        for (int c = 0; c < 4; ++c) s[size_t(c * nz + k)] = 1.0f / (1.0f + k + c);
    }
    std::vector<double> out(2 * kStaticsRows);
    for (auto _ : state) {
        for (int32_t r = 0; r < kStaticsRows; ++r) {
            float col[nz];
            // Both fractions come from the row number, so no random draw is timed. The four
            // weights below add up to (wx + wy) squared, which is 1; for r = 250 they are 0.1875,
            // 0.0625, 0.5625 and 0.1875.
            const float wx = 0.001f * (r % 1000), wy = 1.0f - wx;
            for (int32_t k = 0; k < nz; ++k)
                col[k] = s[size_t(k)] * wx * wy + s[size_t(nz + k)] * wx * wx + s[size_t(2 * nz + k)] * wy * wy +
                         s[size_t(3 * nz + k)] * wy * wx;
            const double step = 0.6;
            double q = 0.0, prev = 0.0;
            for (int32_t m = 0; m < 100; ++m) {
                // Runs from 100 to 40.6, so the search below ends at node 6 (elevation 40) at the
                // latest.
                const float e = static_cast<float>(100.0 - m * step);
                int32_t k = 1;
                while (k < nz - 1 && z[size_t(k)] > e) ++k;
                const float w = (z[size_t(k - 1)] - e) / (z[size_t(k - 1)] - z[size_t(k)]);
                const double v = col[k - 1] * (1.0f - w) + col[k] * w;
                // The first sample has no predecessor, so 100 samples give 99 trapezoids covering
                // 59.4 units.
                if (m > 0) q += (prev + v) * 0.5 * step;
                prev = v;
            }
            out[size_t(2 * r)] = q;
            out[size_t(2 * r + 1)] = -60.0 * 0.5 - q;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainStaticsLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // Each entry divides the time of the first benchmark by that of the second. The names must
    // match the reported ones exactly, suffixes included. Reported times are per iteration, so two
    // iterations against one is still a fair ratio.
    const std::vector<Ratio> ratios = {
        {"blend_SWI 200x200x20, 50 results: hardware threads vs one thread", "BM_BlendSWI/iterations:2/real_time",
         "BM_BlendSWIOneThread/iterations:1/real_time"},
        {"threeD_FullArray with z 100x100x20, 100 samples vs plain bracket loop", "BM_FullArrayWithZ",
         "BM_PlainBracketLoop"},
        {"project Model.slowness 5 x 200x200x20 vs plain byte-swap copy", "BM_WriteProjectSlowness",
         "BM_PlainSwapCopy"},
        {"computeStatics_table 10,000 rows vs plain loop", "BM_ComputeStatics", "BM_PlainStaticsLoop"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
