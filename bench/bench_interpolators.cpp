// The point interpolators and the compressed volume:
// - `Interpolator2D::nearest` for 1000 queries 10, 100 and 1000 cells from a
//   cluster of 20,000 points, side by side with a plain linear scan over the
//   same points that keeps the same tie order (lower i, then lower j, then
//   earlier insertion), and with scipy's k-d tree (scipy.spatial.cKDTree,
//   the same L1 distance, built before the timing as ours is) answering the
//   same queries through /usr/bin/python3;
// - the conversion of a 300 x 300 x 1000 compressed volume onto a grid of the
//   same size, side by side with memcpy of its 16-bit samples (the memory
//   bandwidth of reading and writing them once);
// - `InterpSegy3D::grid_layers` with 200 layers on the worker pool, side by
//   side with one worker.
// Prints the ratios after the runs.
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Seismic/compressedvolume.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/utilities.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

using namespace Tarnwick;

namespace {

// ---- nearest ------------------------------------------------------------------------------

constexpr double kBin = 10.0;
constexpr int32_t kClusterCells = 200;
constexpr int32_t kPoints = 20000;
constexpr int32_t kQueries = 1000;

// A data point with its position, its value and the cell (i, j) it falls in. The value is the
// point's index in points(), so a lookup result tells which point was found.
struct Point {
    double x, y, value;
    int32_t i, j;
};

// Rounds to the nearest cell for coordinates from 0 up: 14.9 gives 1 and 15 gives 2. The cast cuts
// towards zero, so -100 becomes -9.5 and then cell -9. The plain scan matches the interpolator
// only while both place coordinates in the same cells.
int32_t cellOf(double v) { return static_cast<int32_t>(v / kBin + 0.5); }

const std::vector<Point>& points()
{
    static const std::vector<Point> p = [] {
        // The fixed seed gives the same cluster in every run, and the interpolator, the plain scan
        // and the k-d tree all take their points from here in this order. kdTreeAgrees relies on
        // that order when it compares indices.
        std::mt19937 gen(4242);
        std::uniform_real_distribution<double> u(0.0, kClusterCells * kBin);
        std::vector<Point> out;
        for (int32_t k = 0; k < kPoints; ++k) {
            const double x = u(gen), y = u(gen);
            out.push_back({x, y, double(k), cellOf(x), cellOf(y)});
        }
        return out;
    }();
    return p;
}

// Queries `distance` cells outside the cluster, around its four sides.
std::vector<std::pair<double, double>> queries(int32_t distance)
{
    // Seeded by the distance, so each call with the same distance returns the same list. The
    // timing loops, the file for Python and the checks call this separately and still use
    // identical queries.
    std::mt19937 gen(77 + distance);
    std::uniform_real_distribution<double> along(0.0, kClusterCells * kBin);
    const double off = distance * kBin;
    const double far = kClusterCells * kBin + off;
    std::vector<std::pair<double, double>> q;
    for (int32_t k = 0; k < kQueries; ++k) {
        const double a = along(gen);
        // Spreads the queries evenly, 250 to a side. At distance 100 the offset is 1000, so they
        // lie at -1000 or 3000 on one axis and between 0 and 2000 on the other, where the cluster
        // spans 0 to 2000.
        switch (k % 4) {
        case 0: q.emplace_back(-off, a); break;
        case 1: q.emplace_back(far, a); break;
        case 2: q.emplace_back(a, -off); break;
        default: q.emplace_back(a, far); break;
        }
    }
    return q;
}

// The plain scan: the points in visiting order once, then per query the
// distance of the nearest cell (which fixes the first square holding a point)
// and the strictly nearest point within that square.
struct PlainScan {
    std::vector<Point> ordered;
    PlainScan()
    {
        ordered = points();
        // The sort has to be stable: points in the same cell compare equal and must keep their
        // insertion order, which is the last step of the tie rule.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Point& a, const Point& b) { return std::tie(a.i, a.j) < std::tie(b.i, b.j); });
    }
    double nearest(double x, double y) const
    {
        const int32_t i = cellOf(x), j = cellOf(y);
        int64_t reach = INT64_MAX;
        // First pass: the smallest number of cells, along the larger of the two axes, to a cell
        // holding a point. The type of min is spelled out because llabs returns long long, which
        // need not be the same type as int64_t.
        for (const auto& p : ordered)
            reach = std::min<int64_t>(reach, std::max(std::llabs(p.i - i), std::llabs(p.j - j)));
        // Half-width of the search square, at least 1 and raised to the next odd number: a reach
        // of 0 gives 1, 9 stays 9 and 10 becomes 11. The wider square can take in points from
        // cells beyond the nearest one, which changes the answer when such a point is closer.
        int64_t h = std::max<int64_t>(1, reach);
        if (h % 2 == 0) ++h;
        double best = 1e40, value = -9999.0;
        for (const auto& p : ordered) {
            if (std::llabs(p.i - i) > h || std::llabs(p.j - j) > h) continue;
            const double d = std::fabs(x - p.x) + std::fabs(y - p.y);
            // Strictly less, so the first of several equally near points in the sorted order wins.
            // With no points at all the value stays -9999.
            if (d < best) {
                best = d;
                value = p.value;
            }
        }
        return value;
    }
};

const Interpolator2D& interpolator()
{
    // Filled once from points() and never deleted, so no destructor runs for it at exit. Users
    // take their own copy, which keeps anything a search may change out of the shared object.
    static const auto* interp = [] {
        auto* a = new Interpolator2D(kBin);
        for (const auto& p : points()) a->add(p.x, p.y, p.value, 1.0);
        return a;
    }();
    return *interp;
}

void BM_Nearest(benchmark::State& state)
{
    const auto q = queries(static_cast<int32_t>(state.range(0)));
    // The copy and the queries are made before the loop, so only the searches are timed.
    Interpolator2D interp = interpolator();
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& [x, y] : q) sum += interp.nearest(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
// Argument and iteration count end up in the registered name, as in BM_Nearest/10/iterations:5,
// which the ratio table in main repeats. The scan below may use fewer iterations because times are
// reported per iteration.
BENCHMARK(BM_Nearest)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NearestScan(benchmark::State& state)
{
    const auto q = queries(static_cast<int32_t>(state.range(0)));
    const PlainScan scan;
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& [x, y] : q) sum += scan.nearest(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_NearestScan)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The points and the queries of each distance as float64 (x, y) pairs for
// the k-d tree, written once.
const std::string& scratch()
{
    // The folder is declared before the path taken from it and lives until the process exits, so
    // the files written for Python stay readable for every run and are then removed.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    static const std::string path = dir.path().toStdString();
    return path;
}

// Writes x and y alternately, one pair per point in points() order, so row n of the array in
// Python is point n here.
std::string pointsFile()
{
    static const std::string path = [] {
        std::vector<double> xy;
        for (const auto& p : points()) xy.insert(xy.end(), {p.x, p.y});
        const std::string f = scratch() + "/points.f64";
        writeRaw(f, xy.data(), xy.size());
        return f;
    }();
    return path;
}

std::string queriesFile(int32_t distance)
{
    const std::string f = scratch() + "/queries" + std::to_string(distance) + ".f64";
    // A file already there is reused by later repetitions and by the agreement check. It cannot be
    // out of date, since the folder is new for each process and the queries depend on the distance
    // alone.
    if (!QFile::exists(QString::fromStdString(f))) {
        std::vector<double> xy;
        for (const auto& [x, y] : queries(distance)) xy.insert(xy.end(), {x, y});
        writeRaw(f, xy.data(), xy.size());
    }
    return f;
}

// The tree is built before the timing (as ours is built before its loop);
// the timed work answers every query. The indices of the nearest points go to
// argv[3] unless it is empty.
const char* kKdTree = R"(
import sys, time, numpy as np
from scipy.spatial import cKDTree
pts = np.fromfile(sys.argv[1]).reshape(-1, 2)
q = np.fromfile(sys.argv[2]).reshape(-1, 2)
tree = cKDTree(pts)
t0 = time.perf_counter()
d, i = tree.query(q, k=1, p=1)
t = time.perf_counter() - t0
if sys.argv[3]:
    i.astype(np.int64).tofile(sys.argv[3])
print(t)
)";

void BM_NearestKdTree(benchmark::State& state)
{
    // The empty third argument tells the script not to save its indices; only kdTreeAgrees asks
    // for them.
    pythonPeerLoop(state, kKdTree,
                   {QString::fromStdString(pointsFile()),
                    QString::fromStdString(queriesFile(static_cast<int32_t>(state.range(0)))), ""});
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
// UseManualTime takes the time handed over by the loop instead of the clock around it, so starting
// Python and building the tree stay out of the result. It also adds /manual_time to the name.
BENCHMARK(BM_NearestKdTree)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Ours keeps the nearest point of the first cell square that holds one,
// the tree the nearest of all: ours is never nearer, and mostly the same.
bool kdTreeAgrees(Interpolator2D& interp)
{
    const auto& p = points();
    for (int32_t d : {10, 100, 1000}) {
        const auto q = queries(d);
        const std::string out = scratch() + "/nearest.i64";
        const auto run = runPythonPeer(kKdTree, {QString::fromStdString(pointsFile()),
                                                 QString::fromStdString(queriesFile(d)), QString::fromStdString(out)});
        const auto theirs = readRaw<int64_t>(out, q.size());
        // A failed Python run or an unreadable result counts as disagreement, so the check also
        // returns false where scipy is not installed.
        if (!run.ok || theirs.empty()) {
            std::printf("no k-d tree run: %s\n", run.error.c_str());
            return false;
        }
        int32_t same = 0;
        double worst = 1.0;
        for (size_t k = 0; k < q.size(); ++k) {
            const auto& [x, y] = q[k];
            // The value found is the point's index, so it converts straight back into a position
            // in points(). The k-d tree's answer is a row number in the same order.
            const auto ours = static_cast<size_t>(interp.nearest(x, y));
            const auto& a = p[ours];
            const auto& b = p[size_t(theirs[k])];
            const double da = std::fabs(x - a.x) + std::fabs(y - a.y);
            const double db = std::fabs(x - b.x) + std::fabs(y - b.y);
            if (ours == size_t(theirs[k])) ++same;
            // The tree's answer is the true minimum, so a smaller distance here would mean that
            // the two sides measure differently. The relative margin of 1e-12 lets rounding
            // differences pass.
            if (da < db * (1.0 - 1e-12)) {
                std::printf("nearest at distance %d is nearer than the k-d tree's: %.6f < %.6f\n", d, da, db);
                return false;
            }
            // Largest ratio of our distance to the tree's: 12 against 10 gives 1.2. The lower
            // limit on the divisor avoids dividing by zero when a query falls on a point.
            worst = std::max(worst, da / std::max(db, 1e-12));
        }
        std::printf("nearest at distance %d: %d of %d as the k-d tree, distance at most %.3f x its\n", d, same,
                    int32_t(q.size()), worst);
    }
    return true;
}

// Run before the benchmarks, so that the times compare searches giving the same answers. Every
// 50th query is checked, 20 per distance, since each plain scan passes over all 20,000 points
// twice. The values are whole indices, so an exact comparison is right.
bool nearestAgrees()
{
    const PlainScan scan;
    Interpolator2D interp = interpolator();
    for (int32_t d : {10, 100, 1000}) {
        const auto q = queries(d);
        for (size_t k = 0; k < q.size(); k += 50)
            if (interp.nearest(q[k].first, q[k].second) != scan.nearest(q[k].first, q[k].second)) {
                std::printf("nearest differs from the plain scan at distance %d\n", d);
                return false;
            }
    }
    return kdTreeAgrees(interp);
}

// ---- conversion ---------------------------------------------------------------------------

constexpr int32_t kSide = 300;
constexpr int32_t kSamples = 1000;

std::shared_ptr<Grid3D> squareGrid()
{
    auto g = std::make_shared<Grid3D>();
    std::ostringstream quiet;
    // Keeps what importCSV prints off the terminal. The old buffer must be put back before `quiet`
    // goes out of scope, or std::cout would be left pointing to a destroyed buffer.
    auto* old = std::cout.rdbuf(quiet.rdbuf());
    // Three corners fix the grid, the n-th entries of the lists belonging together: (1, 1) at the
    // origin, (300, 1) at x = 7475 and (1, 300) at y = 7475, which makes 25 per cell.
    g->importCSV(3, {1, kSide, 1}, {1, 1, kSide}, {0.0, 25.0 * (kSide - 1), 0.0}, {0.0, 0.0, 25.0 * (kSide - 1)});
    std::cout.rdbuf(old);
    return g;
}

// Filled on first use and shared by later runs. Every cell gets a trace and its valid flag, so the
// conversion has the full 90 million samples to deal with.
const std::shared_ptr<CompressedVolume>& source()
{
    static const std::shared_ptr<CompressedVolume> v = [] {
        auto c = std::make_shared<CompressedVolume>(squareGrid(), 1000.0, 2.0, kSamples);
        auto data = c->volume(Hdr::Data);
        auto valid = c->m_grid->array_bool(Hdr::Valid, false);
        std::vector<float> t(kSamples);
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j) {
                // Values rise by 1 per sample and shift slightly from trace to trace, from 1500 to
                // about 2559, so the traces are not all alike.
                for (int32_t k = 0; k < kSamples; ++k) t[size_t(k)] = 1500.0f + k + 0.1f * (i + j);
                data->set_trace(i, j, t.data());
                valid->set(i, j, true);
            }
        return c;
    }();
    return v;
}

// The grid to convert onto: same geometry and sample count as source(), with every cell marked
// valid so that none is left out for lack of a flag. No traces are set, and the second constructor
// argument is 999 where source() has 1000.
const std::shared_ptr<CompressedVolume>& target()
{
    static const std::shared_ptr<CompressedVolume> v = [] {
        auto c = std::make_shared<CompressedVolume>(squareGrid(), 999.0, 2.0, kSamples);
        c->m_grid->array_bool(Hdr::Valid, false)->fill(true);
        return c;
    }();
    return v;
}

void BM_Conversion(benchmark::State& state)
{
    // Both volumes are built here, before the loop, so filling them is not timed.
    const auto& from = source();
    const auto& onto = target();
    std::ostringstream quiet;
    for (auto _ : state) {
        auto* old = std::cout.rdbuf(quiet.rdbuf());
        auto out = from->conversion(onto);
        std::cout.rdbuf(old);
        // Empties the captured text, which would otherwise grow with each pass.
        quiet.str("");
        benchmark::DoNotOptimize(out.get());
    }
    // 300 x 300 x 1000 samples of 2 bytes are 180 MB per pass. Widening the iteration count first
    // keeps the product in 64 bits; in 32 bits it would overflow from 12 passes on.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * kSamples * 2);
}
BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ConversionMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kSide) * kSide * kSamples * 2;
    // Filling both buffers up front maps their pages, so the loop measures the copy alone.
    std::vector<char> a(bytes, 1);
    std::vector<char> b(bytes, 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ConversionMemcpy)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- layer gridding -------------------------------------------------------------------

constexpr int32_t kNodes = 200;
constexpr int32_t kLayers = 200;

// Inputs for the layer gridding, built once: a 200 x 200 node grid and 200 constant layers, going
// down by 5 from 400 to -595.
struct Layers {
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::vector<std::shared_ptr<Array_Float_2D>> layers;
    Layers()
    {
        grid->setup(0.0, 0.0, 50.0, 0.2, kNodes, kNodes);
        for (int32_t k = 0; k < kLayers; ++k) {
            auto g = std::make_shared<Array_Float_2D>(kNodes, kNodes);
            g->fill(400.0f - 5.0f * k);
            layers.push_back(g);
        }
    }
};

const Layers& layers()
{
    static const Layers l;
    return l;
}

void BM_GridLayers(benchmark::State& state)
{
    const auto& l = layers();
    for (auto _ : state) {
        state.PauseTiming();
        // The interpolator is set up anew on every pass with the timer stopped, because it holds
        // both the traces and the layer results. Reseeding the generator here gives the pool run
        // and the one-worker run the same 800 traces.
        InterpSegy3D interp(50.0, 200.0, 10.0);
        std::mt19937 gen(5);
        // Node positions from 5 to 194 keep the traces away from the edge of the 200-node grid.
        std::uniform_real_distribution<double> u(5.0, kNodes - 6.0);
        for (int t = 0; t < 800; ++t) {
            auto s = std::make_shared<Array_Float_1D>(300);
            for (int k = 0; k < 300; ++k) s->m_data[k] = 1500.0f + 3.0f * k + t % 17;
            const double fi = u(gen), fj = u(gen);
            interp.add_trace(s, l.grid->nodeX(fi, fj), l.grid->nodeY(fi, fj), 450.0, 5.0);
        }
        // Set before gridding starts: argument 0 is the pool run and 1 the single worker, which
        // main compares in its last ratio.
        interp.m_workers = static_cast<unsigned>(state.range(0));
        state.ResumeTiming();
        interp.grid_layers(l.grid, l.layers);
        benchmark::DoNotOptimize(interp.layer_results().back()->m_data[1][1]);
    }
}
BENCHMARK(BM_GridLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    std::printf("grid_layers pool: %u workers\n", worker_thread_count(InterpSegy3D::kMaxWorkers));
    RatioSteps steps;
    // The agreement check is handed over to run ahead of the timings; it compares the interpolator
    // with the plain scan first and with the k-d tree after that.
    steps.beforeRuns = nearestAgrees;
    // Each entry pairs a label with two run names, which must match the registered ones to the
    // letter, including the iteration count and, for the k-d tree, the /manual_time ending.
    return runWithRatios(
        argc, argv,
        {
            {"nearest, 10 cells from the data, vs plain scan", "BM_Nearest/10/iterations:5",
             "BM_NearestScan/10/iterations:2"},
            {"nearest, 100 cells from the data, vs plain scan", "BM_Nearest/100/iterations:5",
             "BM_NearestScan/100/iterations:2"},
            {"nearest, 1000 cells from the data, vs plain scan", "BM_Nearest/1000/iterations:5",
             "BM_NearestScan/1000/iterations:2"},
            {"nearest, 10 cells from the data, vs scipy cKDTree", "BM_Nearest/10/iterations:5",
             "BM_NearestKdTree/10/iterations:5/manual_time"},
            {"nearest, 100 cells from the data, vs scipy cKDTree", "BM_Nearest/100/iterations:5",
             "BM_NearestKdTree/100/iterations:5/manual_time"},
            {"nearest, 1000 cells from the data, vs scipy cKDTree", "BM_Nearest/1000/iterations:5",
             "BM_NearestKdTree/1000/iterations:5/manual_time"},
            {"conversion 300 x 300 x 1000 vs memcpy of its samples", "BM_Conversion/iterations:2",
             "BM_ConversionMemcpy/iterations:5"},
            {"grid_layers 200 layers, pool vs one worker", "BM_GridLayers/0/iterations:1",
             "BM_GridLayers/1/iterations:1"},
        },
        kRatioTitle, steps);
}
