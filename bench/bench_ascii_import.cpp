// The ASCII column import's methods side by side with their peers: the
// inverse-square blend of 10^5 points at 10^4 stations against numpy
// broadcasting the same sums (in blocks of stations, so that the arrays fit
// in memory), and the grid method on 10^6 points: binning the points plus
// looking up 10^6 rows against the empty-grid fill it runs in between, for
// scattered points with gaps to fill and for points in every cell.

#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/interpolators.h"
#include "qt/Database/asciiimportwidget.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr size_t kIsqPoints = 100000;
constexpr size_t kIsqStations = 10000;
constexpr size_t kGridPoints = 1000000;
constexpr size_t kGridLookups = 1000000;
// A 100 km square in 100 m cells: a 1000 x 1000 grid.
constexpr double kSide = 100000.0;
constexpr double kCell = 100.0;

ASCIIImportPoints randomPoints(size_t count, uint32_t seed, double side = kSide)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, side);
    ASCIIImportPoints p;
    for (size_t k = 0; k < count; ++k) {
        p.e.push_back(u(gen));
        p.n.push_back(u(gen));
        p.v.push_back(std::sin(p.e.back() * 1e-4) * 50.0 + p.n.back() * 1e-3);
    }
    return p;
}

const ASCIIImportPoints& isqPoints()
{
    static const ASCIIImportPoints p = randomPoints(kIsqPoints, 1);
    return p;
}
const ASCIIImportPoints& isqStations()
{
    static const ASCIIImportPoints p = randomPoints(kIsqStations, 2);
    return p;
}

const std::string& scratch()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = dir.path().toStdString();
    return path;
}

QStringList isqFiles()
{
    static const QStringList files = [] {
        const std::string d = scratch();
        writeRaw(d + "/e.f64", isqPoints().e.data(), kIsqPoints);
        writeRaw(d + "/n.f64", isqPoints().n.data(), kIsqPoints);
        writeRaw(d + "/v.f64", isqPoints().v.data(), kIsqPoints);
        writeRaw(d + "/x.f64", isqStations().e.data(), kIsqStations);
        writeRaw(d + "/y.f64", isqStations().n.data(), kIsqStations);
        QStringList out;
        for (const char* f : {"e", "n", "v", "x", "y"}) out << QString::fromStdString(d + "/" + f + ".f64");
        return out;
    }();
    return files;
}

std::vector<double> oursIsq()
{
    const auto& p = isqPoints();
    const auto& s = isqStations();
    std::vector<double> out(kIsqStations);
    for (size_t k = 0; k < kIsqStations; ++k) out[k] = p.inverseSquare(s.e[k], s.n[k]);
    return out;
}

void BM_ImportIsq(benchmark::State& state)
{
    isqPoints();
    isqStations();
    for (auto _ : state) benchmark::DoNotOptimize(oursIsq().back());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kIsqPoints * kIsqStations));
}
BENCHMARK(BM_ImportIsq)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same sums by broadcasting blocks of 32 stations against every point;
// the results go to argv[6] unless it is empty.
const char* kNumpyIsq = R"(
import sys, time, numpy as np
e, n, v, x, y = (np.fromfile(f) for f in sys.argv[1:6])
out = np.empty(x.size)
t0 = time.perf_counter()
for s in range(0, x.size, 32):
    dx = x[s:s + 32, None] - e[None, :]
    dy = y[s:s + 32, None] - n[None, :]
    w = 100.0 / (dy * dy + dx * dx + 1.0)
    out[s:s + 32] = (w * v).sum(axis=1) / (1e-20 + w.sum(axis=1))
t = time.perf_counter() - t0
if sys.argv[6]:
    out.tofile(sys.argv[6])
print(t)
)";

void BM_NumpyIsq(benchmark::State& state)
{
    pythonPeerLoop(state, kNumpyIsq, isqFiles() << QString());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kIsqPoints * kIsqStations));
}
BENCHMARK(BM_NumpyIsq)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();

// numpy sums in another order: agreement to a relative 1e-9.
bool isqAgrees()
{
    const std::string path = scratch() + "/isq.f64";
    const auto run = runPythonPeer(kNumpyIsq, isqFiles() << QString::fromStdString(path));
    const auto theirs = readRaw<double>(path, kIsqStations);
    if (!run.ok || theirs.empty()) {
        std::printf("no numpy run: %s\n", run.error.c_str());
        return false;
    }
    const auto ours = oursIsq();
    double worst = 0.0;
    for (size_t k = 0; k < kIsqStations; ++k)
        worst = std::max(worst, std::fabs(ours[k] - theirs[k]) / std::max(1.0, std::fabs(theirs[k])));
    std::printf("inverse square vs numpy: largest relative difference %.3g\n", worst);
    return worst < 1e-9;
}

// 10^3 lines of 10^3 points each, 100 m apart with a few metres of jitter,
// in line order: a survey's point file (and the stations looked up, on
// lines of their own).
ASCIIImportPoints linePoints(size_t count, double offset, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> jitter(-5.0, 5.0);
    ASCIIImportPoints p;
    const auto perLine = static_cast<size_t>(std::sqrt(static_cast<double>(count)));
    for (size_t k = 0; k < count; ++k) {
        p.e.push_back(static_cast<double>(k % perLine) * kSide / perLine + offset + jitter(gen));
        p.n.push_back(static_cast<double>(k / perLine) * kSide / perLine + offset + jitter(gen));
        p.v.push_back(std::sin(p.e.back() * 1e-4) * 50.0 + p.n.back() * 1e-3);
    }
    return p;
}

// The three layouts (benchmark argument): 0 scattered points, a tenth of
// the cells of a 3000 x 3000 grid holding one, the gaps for the fill to
// close; 1 every cell of the 1000 x 1000 grid holding points, in random
// order; 2 the same in line order.
struct GridCase {
    ASCIIImportPoints points;
    ASCIIImportPoints rows;
    ASCIIImportGrid layout;
    explicit GridCase(int kind)
        : points(kind == 2 ? linePoints(kGridPoints, 20.0, 3)
                           : randomPoints(kGridPoints, 3, kind == 0 ? 3.0 * kSide : kSide)),
          rows(kind == 2 ? linePoints(kGridLookups, 60.0, 4)
                         : randomPoints(kGridLookups, 4, kind == 0 ? 3.0 * kSide : kSide))
    {
        const double side = kind == 0 ? 3.0 * kSide : kSide;
        Bounds x, y;
        for (double v : {0.0, side}) {
            x.update(v);
            y.update(v);
        }
        x.expand(3.0);
        y.expand(3.0);
        layout.setup(x, y, kCell);
    }
};
GridCase& gridCase(int64_t kind)
{
    static GridCase sparse(0), dense(1), lines(2);
    return kind == 0 ? sparse : kind == 1 ? dense : lines;
}

// Binning the points and looking up every row: the import's own work.
void BM_ImportGridBinAndLookup(benchmark::State& state)
{
    GridCase& c = gridCase(state.range(0));
    auto values = std::make_shared<Array_Float_2D>(c.layout.nx, c.layout.ny);
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = Interpolator_EmptyGrid::create(c.layout.nx, c.layout.ny, true);
        state.ResumeTiming();
        c.layout.bin(*grid, c.points);
        double sum = 0.0;
        for (size_t k = 0; k < kGridLookups; ++k) {
            int32_t i = 0, j = 0;
            if (c.layout.cell(c.rows.e[k], c.rows.n[k], i, j)) sum += values->m_data[i][j];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ImportGridBinAndLookup)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The two parts alone, for information.
void BM_ImportGridBin(benchmark::State& state)
{
    GridCase& c = gridCase(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = Interpolator_EmptyGrid::create(c.layout.nx, c.layout.ny, true);
        state.ResumeTiming();
        c.layout.bin(*grid, c.points);
    }
}
BENCHMARK(BM_ImportGridBin)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ImportGridLookup(benchmark::State& state)
{
    GridCase& c = gridCase(state.range(0));
    auto values = std::make_shared<Array_Float_2D>(c.layout.nx, c.layout.ny);
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t k = 0; k < kGridLookups; ++k) {
            int32_t i = 0, j = 0;
            if (c.layout.cell(c.rows.e[k], c.rows.n[k], i, j)) sum += values->m_data[i][j];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ImportGridLookup)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The fill of the binned grid (largest window 20, weighted).
void BM_EmptyGridCompute(benchmark::State& state)
{
    GridCase& c = gridCase(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = Interpolator_EmptyGrid::create(c.layout.nx, c.layout.ny, true);
        c.layout.bin(*grid, c.points);
        state.ResumeTiming();
        benchmark::DoNotOptimize(grid->compute(20, true)->m_data[0][0]);
    }
}
BENCHMARK(BM_EmptyGridCompute)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    for (int kind = 0; kind < 3; ++kind)
        std::printf("grid %d: %d x %d cells of %.0f m, %zu points, %zu lookups\n", kind, gridCase(kind).layout.nx,
                    gridCase(kind).layout.ny, kCell, kGridPoints, kGridLookups);
    RatioSteps steps;
    steps.beforeRuns = isqAgrees;
    return runWithRatios(argc, argv,
                         {
                             {"import_isq 10^4 stations x 10^5 points vs numpy broadcast (aim <= 1)",
                              "BM_ImportIsq/iterations:1/repeats:3",
                              "BM_NumpyIsq/iterations:1/repeats:3/manual_time"},
                             {"import_grid 10^6 scattered points, 3000^2 cells: binning and lookups vs the "
                              "grid fill (aim < 0.1)",
                              "BM_ImportGridBinAndLookup/0/iterations:1/repeats:3",
                              "BM_EmptyGridCompute/0/iterations:1/repeats:3"},
                             {"import_grid 10^6 points filling 1000^2 cells, random order: the same",
                              "BM_ImportGridBinAndLookup/1/iterations:1/repeats:3",
                              "BM_EmptyGridCompute/1/iterations:1/repeats:3"},
                             {"import_grid 10^6 points filling 1000^2 cells, line order: the same",
                              "BM_ImportGridBinAndLookup/2/iterations:1/repeats:3",
                              "BM_EmptyGridCompute/2/iterations:1/repeats:3"},
                         },
                         kRatioTitle, steps);
}
