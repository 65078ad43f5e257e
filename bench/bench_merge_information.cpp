// The merge window's in-process geometry work side by side with plain loops
// and peers: a polygon set-value edit of 10^6 shots (50-vertex polygon, the
// column saved) against a plain Polygon::isInside loop over the same arrays
// and against Qt's QPolygonF::containsPoint (odd-even rule) setting the same
// values (the shots it finds inside checked against those the edit set); the
// grid autofit over 10^6 live points (28 trial angles) against 28 plain
// min/max passes and the same passes in numpy of Debian's /usr/bin/python3
// (the smallest box area checked against the plain passes'); the memory
// monitor's refresh over 200 shared columns against a plain walk of the same
// column pointers. Prints the ratios at the end.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QPointF>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Shared by the shots of the edited merge and the plain loops, so that row i of the shot table and
// element i of xs() and ys() are the same point.
constexpr int64_t kPoints = 1000000;
constexpr int32_t kVertices = 50;
constexpr int32_t kSharedColumns = 200;

std::string& root()
{
    static std::string r;
    return r;
}

// The eastings, with the matching northings at the same index in ys(). makePoints appends to both,
// so it must run once and before table(), the loops or peerFolder read them.
std::vector<double>& xs()
{
    static std::vector<double> v;
    return v;
}
std::vector<double>& ys()
{
    static std::vector<double> v;
    return v;
}

// Points of a 10 km x 4 km spread turned by 20 degrees.
void makePoints()
{
    // The fixed seed gives the same points in each run, so timings and the printed counts can be
    // compared between runs.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> along(0.0, 10000.0), across(0.0, 4000.0);
    const double c = std::cos(0.349), s = std::sin(0.349);
    for (int64_t i = 0; i < kPoints; ++i) {
        const double u = along(random), v = across(random);
        // Turns (u, v) anticlockwise by 0.349 rad: the corner u = 10000, v = 0 lands near (9397,
        // 3420).
        xs().push_back(c * u - s * v);
        ys().push_back(s * u + c * v);
    }
}

std::shared_ptr<Table> table(const char* name, int64_t rows, int32_t extraColumns)
{
    auto t = std::make_shared<Table>(name, rows);
    // Five columns are made here whatever extraColumns is: the ID, the two coordinates, Killed and
    // Value. The column count worked out in main depends on this number.
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t killed = t->column_add(Hdr::Killed, ColumnType::Int32);
    // "Value" is the column that the polygon edit writes and peersAgree reads back. It gets no
    // values here.
    t->column_add("Value", ColumnType::Double);
    for (int32_t k = 0; k < extraColumns; ++k) t->column_add("Extra" + std::to_string(k), ColumnType::Double);
    for (int64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(r);
        t->putInt32(row, id, static_cast<int32_t>(1000 + r));
        // The remainder lets a table have more rows than there are points. Smaller tables take the
        // first points, so shots and stations of the "Memory" merge lie on the same positions.
        t->putDouble(row, e, xs()[static_cast<size_t>(r % kPoints)]);
        t->putDouble(row, n, ys()[static_cast<size_t>(r % kPoints)]);
        // Zero marks the point as live, which the autofit is meant to work on.
        t->putInt32(row, killed, 0);
    }
    return t;
}

std::shared_ptr<Polygon> polygon()
{
    auto p = std::make_shared<Polygon>();
    for (int32_t i = 0; i < kVertices; ++i) {
        const double a = 2.0 * M_PI * i / kVertices;
        // The radius swings five times around the circle, which gives a star with hollows instead
        // of a convex shape. At i = 2 the sine is that of 72 degrees and r is about 2761; vertex 0
        // is at (5500, 3500). The first vertex is not repeated at the end.
        const double r = 2000.0 + 800.0 * std::sin(5.0 * a);
        p->addPoint(3500.0 + r * std::cos(a), 3500.0 + r * std::sin(a));
    }
    return p;
}

// Returned by reference so that main can fill the holder before the runs and empty it before the
// data folder goes.
std::shared_ptr<Program_Merge>& editMerge()
{
    static std::shared_ptr<Program_Merge> m;
    return m;
}
std::shared_ptr<Program_Merge>& memoryMerge()
{
    static std::shared_ptr<Program_Merge> m;
    return m;
}

void BM_PolygonSetValue(benchmark::State& state)
{
    for (auto _ : state) {
        // Works on the polygon that main stored with polygon_set. The edit has already run once in
        // peersAgree, so the timed iterations write 7.0 over values that are already 7.0.
        const std::string refused = editMerge()->polygon_column_set_value("Value", 7.0, true, false, false);
        benchmark::DoNotOptimize(refused);
    }
}

void BM_PolygonIsInsideLoop(benchmark::State& state)
{
    auto p = polygon();
    // Lives across iterations and is not cleared: points inside are written again in each pass, so
    // the passes do the same work.
    std::vector<double> values(static_cast<size_t>(kPoints), 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i)
            if (p->isInside(xs()[i], ys()[i])) values[i] = 7.0;
        benchmark::DoNotOptimize(values.data());
    }
}

QPolygonF qtPolygon()
{
    const auto p = polygon();
    QPolygonF q;
    // Copies the vertices from polygon(), so that Qt tests the same outline as the edit and the
    // plain loop.
    for (const auto& [x, y] : p->m_points) q << QPointF(x, y);
    return q;
}

void BM_QPolygonFSetValue(benchmark::State& state)
{
    const QPolygonF q = qtPolygon();
    std::vector<double> values(static_cast<size_t>(kPoints), 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < values.size(); ++i)
            if (q.containsPoint(QPointF(xs()[i], ys()[i]), Qt::OddEvenFill)) values[i] = 7.0;
        benchmark::DoNotOptimize(values.data());
    }
}

void BM_GridAutofit(benchmark::State& state)
{
    // The fit reads writable tables: a copy of the merge's shots.
    const std::vector<std::shared_ptr<Table>> tables = {editMerge()->shot_table()->buffer()};
    ModelGrid grid;
    for (auto _ : state) {
        grid.autofit(tables, 100.0);
        benchmark::DoNotOptimize(grid.angle());
    }
}

// The smallest box area over the 28 trial angles.
double minMaxPasses()
{
    double best = 1e40;
    for (int trial = 0; trial < 28; ++trial) {
        // The angles run from 0.1 to 1.45 rad. Trial 5 gives 0.35, next to the 0.349 of
        // makePoints, so the smallest box is close to 10000 x 4000 = 4e7 m2. The numpy script
        // repeats these constants and must be changed along with them.
        const double a = 0.1 + 0.05 * trial, c = std::cos(a), s = std::sin(a);
        double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
        for (size_t i = 0; i < xs().size(); ++i) {
            // The inverse of the turn in makePoints: at the matching angle u and v fall back into
            // the unturned rectangle.
            const double u = c * xs()[i] + s * ys()[i], v = c * ys()[i] - s * xs()[i];
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        best = std::min(best, (maxU - minU) * (maxV - minV));
    }
    return best;
}

void BM_GridMinMaxPasses(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(minMaxPasses());
}

// The same 28 passes in numpy; prints the seconds, then the smallest area.
const char* kNumpyMinMax = R"(
import sys, time, numpy as np
x = np.fromfile(sys.argv[1] + '/xs.f64')
y = np.fromfile(sys.argv[1] + '/ys.f64')
t0 = time.perf_counter()
best = 1e40
for trial in range(28):
    a = 0.1 + 0.05 * trial
    c, s = np.cos(a), np.sin(a)
    u = c * x + s * y
    v = c * y - s * x
    best = min(best, (u.max() - u.min()) * (v.max() - v.min()))
t = time.perf_counter() - t0
print(t)
print(repr(best))
)";

// The points for numpy, written once below the data root.
const std::string& peerFolder()
{
    // The lambda runs at the first call and its result is kept. That call must come after
    // makePoints, since the files are not written again; peersAgree, run from main's setup, makes
    // it in time.
    static const std::string folder = [] {
        const std::string f = root() + "/peer";
        QDir().mkpath(QString::fromStdString(f));
        // Raw doubles without a header, which is what np.fromfile reads by default.
        writeRaw(f + "/xs.f64", xs().data(), xs().size());
        writeRaw(f + "/ys.f64", ys().data(), ys().size());
        return f;
    }();
    return folder;
}

void BM_NumpyMinMaxPasses(benchmark::State& state)
{
    // The benchmark is registered with manual time, so that the seconds measured around the passes
    // count and not the start of the interpreter or the loading of the files.
    pythonPeerLoop(state, kNumpyMinMax, {QString::fromStdString(peerFolder())});
}

// The peers against our results: QPolygonF finds inside the shots that
// the edit set, numpy the smallest area of the plain passes.
bool peersAgree()
{
    // The edit has to be made before the shot table is fetched and compared below.
    editMerge()->polygon_column_set_value("Value", 7.0, true, false, false);
    const auto shots = editMerge()->shot_table();
    const int32_t value = shots->column_index("Value", -1);
    const QPolygonF q = qtPolygon();
    int64_t set = 0, differ = 0;
    for (int64_t i = 0; i < kPoints; ++i) {
        // Comparing for equality is sound because 7.0 is exact in a double and is stored without
        // arithmetic.
        const bool edited = shots->getDouble(static_cast<uint64_t>(i), value) == 7.0;
        const auto k = static_cast<size_t>(i);
        const bool inside = q.containsPoint(QPointF(xs()[k], ys()[k]), Qt::OddEvenFill);
        set += edited ? 1 : 0;
        differ += edited != inside ? 1 : 0;
    }
    std::printf("polygon edit: %lld of %lld shots set; %lld differ from QPolygonF::containsPoint\n",
                static_cast<long long>(set), static_cast<long long>(kPoints), static_cast<long long>(differ));
    const auto run = runPythonPeer(kNumpyMinMax, {QString::fromStdString(peerFolder())});
    if (!run.ok || run.lines.isEmpty()) {
        std::printf("numpy min/max passes did not run: %s\n", run.error.c_str());
        return false;
    }
    const double ours = minMaxPasses();
    const double theirs = run.lines.front().toDouble();
    std::printf("smallest box of 28 trial angles: plain %.6f m2, numpy %.6f m2\n", ours, theirs);
    // At least one shot must be set, as an edit that did nothing would otherwise agree with a
    // polygon that holds no points. The areas may differ by one part in 10^9, about 0.04 m2 on
    // 4e7, which leaves room for rounding in the two sine and cosine routines.
    return set > 0 && differ == 0 && std::fabs(ours - theirs) <= 1e-9 * ours;
}

void BM_MemoryMonitorRefresh(benchmark::State& state)
{
    for (auto _ : state) {
        // The accounting runs first, then the per-column entries for shots and stations are summed
        // as a reader of the refreshed numbers would do.
        memoryMerge()->memory_share_and_account("bench");
        int64_t total = 0;
        for (const auto& entry : memoryMerge()->m_columnMemoryShot) total += entry.second;
        for (const auto& entry : memoryMerge()->m_columnMemoryStation) total += entry.second;
        memoryMerge()->models_memory_update();
        benchmark::DoNotOptimize(total);
    }
}

void BM_ColumnPointerWalk(benchmark::State& state)
{
    // Both tables are fetched outside the loop, so the timed part is the walk over the columns and
    // their sizes.
    const auto shots = memoryMerge()->shot_table();
    const auto stations = memoryMerge()->station_table();
    for (auto _ : state) {
        int64_t total = 0;
        for (const auto& t : {shots, stations})
            for (int32_t c = 0; c < t->column_count(); ++c) total += static_cast<int64_t>(t->column_at(c)->memory_bytes());
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_PolygonSetValue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PolygonIsInsideLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QPolygonFSetValue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridAutofit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridMinMaxPasses)->Unit(benchmark::kMillisecond)->Iterations(3);
// Manual time adds "/manual_time" to the name after the iteration count, and the ratio list in
// main spells it that way.
BENCHMARK(BM_NumpyMinMaxPasses)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// Without a fixed iteration count the library picks one itself, and the names in the ratio list
// carry no suffix.
BENCHMARK(BM_MemoryMonitorRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColumnPointerWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    const BenchDataRoot data;
    // Set before beforeRuns is called, as the merges and peerFolder take their paths from it.
    root() = data.path();
    data.open();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] {
        StdoutToMemory quiet;
        // First, because table() indexes the points that this creates.
        makePoints();
        // A temporary that is destroyed at the end of the statement, which saves the merge. The
        // next line then opens it by name from disk.
        Program_Merge("Edit", VelmoraAppData::data_root(root()), table("Shot", kPoints, 0), table("Station", 4, 0));
        editMerge() = std::make_shared<Program_Merge>("Edit", VelmoraAppData::data_root(root()), false, -9999);
        VELMORA_SETUP(editMerge()->polygon_set(polygon()));
        // 200 / 2 - 5 = 95 extra columns, so with their own five the shot and station tables have
        // 100 each, 200 together.
        const int32_t half = kSharedColumns / 2 - 5;  // five own columns each
        Program_Merge("Memory", VelmoraAppData::data_root(root()), table("Shot", 2000, half), table("Station", 2000, half));
        memoryMerge() = std::make_shared<Program_Merge>("Memory", VelmoraAppData::data_root(root()), false, -9999);
        // printf of the checks is not held back with the standard output.
        return editMerge()->polygon_valid() && editMerge()->shot_table()->row_count() == kPoints && peersAgree();
    };
    const int code = runWithRatios(argc, argv,
                         {{"polygon set value / plain isInside loop", "BM_PolygonSetValue/iterations:5",
                           "BM_PolygonIsInsideLoop/iterations:5"},
                          {"polygon set value / QPolygonF::containsPoint loop", "BM_PolygonSetValue/iterations:5",
                           "BM_QPolygonFSetValue/iterations:5"},
                          {"grid autofit / 28 min-max passes", "BM_GridAutofit/iterations:3",
                           "BM_GridMinMaxPasses/iterations:3"},
                          {"grid autofit / the 28 passes in numpy", "BM_GridAutofit/iterations:3",
                           "BM_NumpyMinMaxPasses/iterations:3/manual_time"},
                          {"memory monitor refresh / column pointer walk", "BM_MemoryMonitorRefresh",
                           "BM_ColumnPointerWalk"}},
                         kRatioTitle, steps);
    // The merges save on closing: before their folder goes.
    editMerge().reset();
    memoryMerge().reset();
    return code;
}
