// VNS exports and point values:
// - TomoVNS::exportSegy_ModelGrid_Valid of 200 x 200 covered nodes x 500
//   samples against segyio's C library writing the same IBM traces (seven
//   header fields) in the same process;
// - TomoVNS::exportSegy_Grid3D on a 100 x 100 lattice, with the dense volume
//   (threeD_FullArray_Grid3D) alone, to show the split between building the
//   volume and writing it;
// - TomoVNS::exportAsciiSpace of the node listing against a plain fprintf
//   loop writing the same lines;
// - TomoVNS::profile_at of 100 samples against a plain loop over the same
//   4 x n x L weights.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kSide = 200;
constexpr int32_t kNodes = 20;
constexpr double kSpacing = 25.0;
constexpr double kTop = 5000.0;
constexpr double kBottom = 0.0;
constexpr double kStep = 10.0;
// Equals (kTop - kBottom) / kStep = 5000 / 10, with the last sample at 10 rather than at kBottom.
// It is written out, not computed, so it must be changed along with those three to keep the segyio
// traces and the volume benchmark the same length as the exports.
constexpr int32_t kSamples = 500;

// Builds a four-row table with a point on each corner of the model grid. It serves for both shots
// and stations, which differ only in table name and in the ID column named after it, such as
// ShotID.
std::shared_ptr<Table> corners(const std::string& name)
{
    // The last node is at 199 * 25 = 4975, so the corner points sit exactly on the outermost
    // nodes.
    const double far = (kSide - 1) * kSpacing;
    const double xy[4][2] = {{0, 0}, {far, 0}, {0, far}, {far, far}};
    auto t = std::make_shared<Table>(name, 4);
    const int32_t id = t->column_add(name + "ID", ColumnType::Int64);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (int32_t r = 0; r < 4; ++r) {
        t->putInt64(r, id, r + 1);
        t->putDouble(r, e, xy[r][0]);
        t->putDouble(r, n, xy[r][1]);
        // The surface elevation of the whole model. BM_PlainFprintf repeats it as a literal, and
        // the node elevations run from here down to 3000.
        t->putDouble(r, z, 4900.0);
        t->putInt32(r, k, 0);
    }
    return t;
}

// 200 x 200 nodes 25 apart, covered everywhere, 20 depth nodes 100 apart
// below the surface 4900, varying slowness; in memory.
std::shared_ptr<TomoVNS> model()
{
    // Built on the first call and then shared by all later ones. The benchmarks call model()
    // before their timed loops, so construction is never measured; anything that altered the model
    // would carry over into the benchmarks that run after it.
    static std::shared_ptr<TomoVNS> m;
    if (m) return m;
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, kSpacing, 0.0, kSide, kSide);
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(kNodes);
    for (int32_t k = 0; k < kNodes; ++k) depths->m_data[k] = 100.0f * k;
    // Each call with true is paired with one with false, here and in the loops below, so that
    // output is silenced only around the library call and the benchmark report still appears.
    quietStdoutFd(true);
    m = std::make_shared<TomoVNS>(false, RootPath(), "B", corners("Shot"), corners("Station"), grid, depths, "", false, RootPath());
    quietStdoutFd(false);
    // Fills only the columns that are present. The values stay between 0.20 and 0.69 and repeat
    // every 50 steps of i + j + k: for i = 30, j = 25, k = 5 the sum is 60, the remainder 10 and
    // the value 0.30.
    auto s = m->threeD_Get(Hdr::Slowness);
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j)
            if (float* t = s->trace_if_present(i, j))
                for (int32_t k = 0; k < kNodes; ++k) t[k] = 0.2f + 0.01f * float((i + j + k) % 50);
    return m;
}

void BM_ExportSegyModelGridValid(benchmark::State& state)
{
    auto m = model();
    const std::string path = benchScratch() + "/valid.sgy";
    for (auto _ : state) {
        quietStdoutFd(true);
        // Writes to the same path in every iteration, so the file size read after the loop stands
        // for each of them.
        m->exportSegy_ModelGrid_Valid(m->grid(), Hdr::Slowness, VelmoraAppData::root_path_of(path), kTop, kBottom, kStep, nullptr);
        quietStdoutFd(false);
    }
    // Must come after the loop, since the file has to exist to be measured. Multiplying its size
    // by the iteration count gives the total that the throughput is worked out from.
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

void BM_SegyioWrite(benchmark::State& state)
{
    const int64_t traces = int64_t(kSide) * kSide;
    // A single trace, handed over once for all 40,000 traces. This benchmark therefore times
    // conversion and writing, with no interpolation, whereas the export also has to work out its
    // samples from the model.
    std::vector<float> samples(kSamples);
    for (int32_t k = 0; k < kSamples; ++k) samples[size_t(k)] = 0.2f + 0.001f * float(k);
    const std::vector<int> fields = {189, 193, 181, 185, 29, 37, 53};
    const std::string path = benchScratch() + "/segyio.sgy";
    for (auto _ : state) Bench::segyioWriteTraces(path, traces, samples, fields, 30000, 10000);
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

// Inlines 1 .. 100 and crosslines 1 .. 100, 50 apart over the model.
std::shared_ptr<Grid3D> lattice()
{
    static std::shared_ptr<Grid3D> g;
    if (g) return g;
    g = std::make_shared<Grid3D>();
    // 99 steps of 50 give 4950, just inside the model's last node at 4975, so the whole lattice
    // lies over covered nodes.
    const double far = 99 * 50.0;
    quietStdoutFd(true);
    // Four corner points as parallel arrays, so entries at the same position belong together. The
    // first array changes with x and the second with y: the second point is (100, 1) at x = 4950,
    // y = 0. Reordering one array alone would twist the lattice.
    g->importCSV(4, {1, 100, 1, 100}, {1, 1, 100, 100}, {0, far, 0, far}, {0, 0, far, far});
    quietStdoutFd(false);
    return g;
}

void BM_ExportSegyGrid3D(benchmark::State& state)
{
    auto m = model();
    auto g = lattice();
    const std::string path = benchScratch() + "/grid3d.sgy";
    for (auto _ : state) {
        quietStdoutFd(true);
        m->exportSegy_Grid3D(g, Hdr::Slowness, VelmoraAppData::root_path_of(path), kTop, kBottom, kStep, nullptr);
        quietStdoutFd(false);
    }
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

void BM_FullArrayGrid3D(benchmark::State& state)
{
    auto m = model();
    auto g = lattice();
    for (auto _ : state) {
        quietStdoutFd(true);
        // Uses the same top, step and sample count as the file export, so that its time can be
        // read as a share of BM_ExportSegyGrid3D.
        auto v = m->threeD_FullArray_Grid3D(Hdr::Slowness, g, kTop, kStep, kSamples);
        quietStdoutFd(false);
        benchmark::DoNotOptimize(v);
    }
}

void BM_ExportAsciiSpace(benchmark::State& state)
{
    auto m = model();
    const std::string path = benchScratch() + "/space.txt";
    // Lists the nodes of the same model as BM_PlainFprintf, so the two times can be compared
    // directly.
    for (auto _ : state) m->exportAsciiSpace(Hdr::Slowness, VelmoraAppData::root_path_of(path), false);
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

// The same lines from the same columns with fprintf.
void BM_PlainFprintf(benchmark::State& state)
{
    auto m = model();
    // The columns are fetched before the loop, which leaves only the lookups, formatting and
    // writing to be timed.
    const auto s = m->threeD_Get(Hdr::Slowness);
    const auto z = m->threeD_Get(Hdr::NodeZ);
    const auto& g = *m->grid();
    const std::string path = benchScratch() + "/plain.txt";
    for (auto _ : state) {
        // Mode "w" empties the file each time, so it doesn't grow from one iteration to the next.
        FILE* f = std::fopen(path.c_str(), "w");
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j) {
                // Used without a null test, which relies on model() having marked every node as
                // covered.
                const float* v = s->trace_if_present(i, j);
                const float* zz = z->trace_if_present(i, j);
                for (int32_t k = 0; k < kNodes; ++k)
                    std::fprintf(f, "%10.3f  %10.3f  %10.3f  %10.3f  %10.3f  %10.3f\n", g.nodeX(i, j), g.nodeY(i, j),
                                 4900.0, double(zz[k]), double(v[k]), -9999.0);
            }
        // Closing inside the loop puts the final flush of the stdio buffer into the measured time.
        // The listing has 200 * 200 * 20 = 800,000 lines of 71 characters, about 57 MB.
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * benchFileBytes(path));
}

constexpr int32_t kProfiles = 1000;
constexpr int32_t kProfileSamples = 100;

// Positions along a slanted line, shared by both profile benchmarks. The last one, p = 999, is at
// x = 4795.3 and y = 3296.9, in cell 191 by 131, so the next node in each direction is still on
// the grid and BM_PlainWeights needs no bounds check.
double positionX(int32_t p) { return 100.0 + 4.7 * p; }
double positionY(int32_t p) { return 200.0 + 3.1 * p; }

void BM_ProfileAt(benchmark::State& state)
{
    auto m = model();
    // One output array reused for all profiles, so its allocation isn't timed.
    auto out = std::make_shared<Array_Float_1D>(kProfileSamples);
    for (auto _ : state)
        for (int32_t p = 0; p < kProfiles; ++p) {
            // The 100 samples go from 4850 down to 3365, within the node range of 4900 to 3000.
            // One benchmark iteration covers all 1,000 profiles.
            m->profile_at(positionX(p), positionY(p), 4850.0, 15.0, Hdr::Slowness, out);
            benchmark::DoNotOptimize(out->m_data[0]);
        }
}

// The 4 x n x L weights of the same profiles over the same columns.
void BM_PlainWeights(benchmark::State& state)
{
    auto m = model();
    const auto s = m->threeD_Get(Hdr::Slowness);
    const auto z = m->threeD_Get(Hdr::NodeZ);
    std::vector<double> sums(kProfileSamples), weights(kProfileSamples);
    std::vector<float> out(kProfileSamples);
    // Distances at which the weights fall off: a = 1.25 vertically and b = 2.5 horizontally.
    const double a = 0.05 * kSpacing;
    const double b = 0.1 * kSpacing;
    for (auto _ : state)
        for (int32_t p = 0; p < kProfiles; ++p) {
            const double fx = positionX(p) / kSpacing;
            const double fy = positionY(p) / kSpacing;
            // Truncation gives the lower node of the cell because the positions are positive.
            const int32_t i = int32_t(fx);
            const int32_t j = int32_t(fy);
            std::fill(sums.begin(), sums.end(), 0.0);
            // A tiny starting weight instead of zero keeps the final division defined, and is too
            // small to shift the result noticeably.
            std::fill(weights.begin(), weights.end(), 1e-12);
            for (int q = 0; q < 4; ++q) {
                // q runs through the four corners of the cell: (i, j), (i, j + 1), (i + 1, j), (i
                // + 1, j + 1).
                const int32_t ci = i + q / 2;
                const int32_t cj = j + q % 2;
                const float* zz = z->trace_if_present(ci, cj);
                const float* v = s->trace_if_present(ci, cj);
                const double dx = (fx - ci) * kSpacing;
                const double dy = (fy - cj) * kSpacing;
                // Is 1 when the profile stands on the node and drops quickly: at 25 away it is
                // (2.5 / 27.5) squared, about 0.008. It depends only on the column, so it is
                // worked out once outside the sample loop.
                const double h = std::pow(b / (b + std::sqrt(dx * dx + dy * dy)), 2.0);
                for (int32_t k = 0; k < kProfileSamples; ++k) {
                    const double e = 4850.0 - 15.0 * k;
                    for (int32_t n = 0; n < kNodes; ++n) {
                        // Is 1 at the node's own elevation and 0.5 at a distance of a; squared
                        // below, that becomes 0.25. Every sample visits all 20 nodes of four
                        // columns, which makes 8,000 terms per profile.
                        const double w = a / (std::fabs(e - zz[n]) + a);
                        sums[size_t(k)] += v[n] * h * w * w;
                        weights[size_t(k)] += h * w * w;
                    }
                }
            }
            // Dividing by the summed weights turns the sums into a weighted mean, so the result
            // stays within the range of the node values.
            for (int32_t k = 0; k < kProfileSamples; ++k) out[size_t(k)] = float(sums[size_t(k)] / weights[size_t(k)]);
            benchmark::DoNotOptimize(out[0]);
        }
}

}  // namespace

// Iterations, Repetitions and UseRealTime each add a part to the reported name, which main
// rebuilds in once. Wall time also counts waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_ExportSegyModelGridValid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SegyioWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportSegyGrid3D)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FullArrayGrid3D)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ExportAsciiSpace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainFprintf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
// Without a fixed iteration count the library chooses one, and the name gets only the "/real_time"
// suffix.
BENCHMARK(BM_ProfileAt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWeights)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Created before any benchmark runs and kept until main returns, so the folder is there for
    // every file the benchmarks write.
    BenchScratchFolder scratch(argc, argv);
    const std::string once = "/iterations:1/repeats:3/real_time";
    // The ratios are times, so speed is the inverse: a ratio of 2 means half the speed, which just
    // meets a goal of 0.5. The second entry is a part against its whole instead, so 0.7 would mean
    // that building the volume takes 70 percent of the export.
    const std::vector<Ratio> ratios = {
        {"exportSegy_ModelGrid_Valid 200x200x500 vs segyio writing the traces (speed = 1 / this; goal >= 0.5)",
         "BM_ExportSegyModelGridValid" + once, "BM_SegyioWrite" + once},
        {"threeD_FullArray_Grid3D alone vs the whole exportSegy_Grid3D 100x100x500 (the volume's share)",
         "BM_FullArrayGrid3D" + once, "BM_ExportSegyGrid3D" + once},
        {"exportAsciiSpace vs a plain fprintf loop (speed = 1 / this; goal >= 0.8)", "BM_ExportAsciiSpace" + once,
         "BM_PlainFprintf" + once},
        {"profile_at 100 samples vs the plain 4 n L weight loop (speed = 1 / this; goal >= 0.7)",
         "BM_ProfileAt/real_time", "BM_PlainWeights/real_time"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
