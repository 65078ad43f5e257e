// Two operations of a merge over its models, each against a plain yardstick:
//
// - The hull approximation of the ray-path coverage on a 1000 x 1000-node
//   grid with 4 connection hulls of 200 vertices, with and without a pocket
//   of covered nodes that no shot or station reaches (every one of the 1000
//   propagation passes then runs), against a plain loop that tests every node
//   against every hull once (ray casting).
// - The all-models statics export of 10 delay-time models over 100,000
//   stations against a sequential read of the same column files and a
//   sequential write of the same bytes.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

// Times two operations of a merge against plain loops that do comparable work. main fills the
// function-local holders behind root(), merges() and staticsMerge() before the runs, and the
// benchmarks only fetch what is there. The hull pair shares its geometry: convex_hulls() puts the
// polygons into the in-memory stores of the connections, and the plain loop reads them back from
// there. The statics pair shares the model folders on disk and g_exportBytes, which a trial export
// measures. The fixed iteration counts become part of the benchmark names, so the ratio list in
// main has to spell them the same way.
constexpr int32_t kNodes = 1000;
constexpr double kSpacing = 10.0;
constexpr int32_t kHullVertices = 200;
constexpr int32_t kModels = 10;
constexpr int32_t kStations = 100000;
constexpr int32_t kShots = 1000;

std::string& root()
{
    static std::string r;
    return r;
}

// A connection that knows the stations of one hull and has no stored
// coverage; its record is kept in memory.
class HullDataset : public Tarnwick::Test::EmptyDataset {
public:
    // Station IDs map to themselves from first up to first + count - 1, while ShotConn stays
    // empty, so the shot of the merge belongs to no connection.
    HullDataset(int32_t first, int32_t count) : EmptyDataset(std::make_shared<DataStore>())
    {
        ShotConn = std::make_shared<Program_Connection_Table>();
        StationConn = std::make_shared<Program_Connection_Table>();
        for (int32_t id = first; id < first + count; ++id) StationConn->m_parentToChild[id] = id;
        // convex_hulls() and storedHulls() meet in this store: the polygon kept under "ConvexHull"
        // is later read from here.
        m_information = std::make_shared<DataStore>();
    }
};

using Points = std::vector<std::pair<double, double>>;

// 200 stations on a circle, the first at half a step past the angle 0.
Points circle(double cx, double cy, double r)
{
    Points p;
    for (int32_t k = 0; k < kHullVertices; ++k) {
        // The half step puts vertices 0 and 199 at +0.9 and -0.9 degrees, so the edge that closes
        // the circle is exactly vertical, at x = cx + r cos(pi / 200). hulls() relies on this to
        // place the pocket's edge.
        const double a = (k + 0.5) * 2.0 * M_PI / kHullVertices;
        p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

// Three circles of radius 2 km in a 10 km square, and a fourth hull: a
// fourth circle (every node reached), or the pocket, a circle of 1000 km
// whose edge between two vertices far off the grid crosses it at x = 9 km,
// 100 nodes from the other hulls.
std::vector<Points> hulls(bool pocket)
{
    std::vector<Points> h = {circle(2500, 2500, 2000), circle(6000, 2500, 2000), circle(2500, 6500, 2000)};
    // Distance from the centre of the large circle to its vertical closing edge, about 999,877 m.
    // Setting the centre at 9000 - edge therefore lands that edge on x = 9000. It runs about 15.7
    // km up and down from y = 5000, so it cuts the grid from bottom to top, with no vertex inside.
    const double edge = 1e6 * std::cos(M_PI / kHullVertices);
    h.push_back(pocket ? circle(9000.0 - edge, 5000, 1e6) : circle(6000, 6500, 2000));
    return h;
}

// Builds the merge in two steps, first from tables and then by name, and attaches one HullDataset
// for each hull. The two variants need different names because both live under the same data root.
std::shared_ptr<Program_Merge> hullMerge(bool pocket)
{
    const std::string name = pocket ? "Pocket" : "Reached";
    const auto h = hulls(pocket);
    auto shots = std::make_shared<Table>("Shot", 1);
    shots->putInt32(0, shots->column_add(Hdr::ShotID, ColumnType::Int32), 1);
    shots->putDouble(0, shots->column_add(Hdr::Easting, ColumnType::Double), 5000.0);
    shots->putDouble(0, shots->column_add(Hdr::Northing, ColumnType::Double), 5000.0);
    auto stations = std::make_shared<Table>("Station", 4 * kHullVertices);
    const int32_t id = stations->column_add(Hdr::StationID, ColumnType::Int32);
    const int32_t e = stations->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = stations->column_add(Hdr::Northing, ColumnType::Double);
    for (size_t k = 0; k < h.size(); ++k) {
        for (int32_t v = 0; v < kHullVertices; ++v) {
            // Stations are stored hull after hull, and the ID follows the row. Vertex 5 of hull 2
            // gets row 405 and ID 1405, which falls in the range 1400 to 1599 of the third
            // HullDataset below. Changing the numbering here means changing the first ID there as
            // well.
            const auto row = static_cast<uint64_t>(k * kHullVertices + static_cast<size_t>(v));
            stations->putInt32(row, id, static_cast<int32_t>(1000 + row));
            stations->putDouble(row, e, h[k][static_cast<size_t>(v)].first);
            stations->putDouble(row, n, h[k][static_cast<size_t>(v)].second);
        }
    }
    { Program_Merge(name, VelmoraAppData::data_root(root()), shots, stations); }
    // This object gets no tables, only the name and the data root, so it must come after the
    // temporary above that was given them.
    auto merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root()), false, -9999);
    for (int32_t k = 0; k < 4; ++k)
        merge->m_connections.push_back(std::make_shared<HullDataset>(1000 + k * kHullVertices, kHullVertices));
    return merge;
}

// Slot 0 is the reached case and slot 1 the pocket. Both are null until main fills them, and main
// empties them again before it returns.
std::shared_ptr<Program_Merge>& merges(bool pocket)
{
    static std::shared_ptr<Program_Merge> m[2];
    return m[pocket ? 1 : 0];
}

std::shared_ptr<ModelGrid> newGrid()
{
    auto grid = std::make_shared<ModelGrid>();
    // Nodes lie at 0, 10, ... 9990 in both directions, the same coordinates the plain loop forms
    // as i * kSpacing and j * kSpacing.
    grid->setup(0.0, 0.0, kSpacing, 0.0, kNodes, kNodes);
    return grid;
}

void BM_RayPathHulls(benchmark::State& state)
{
    const bool pocket = state.range(0) != 0;
    auto merge = merges(pocket);
    StdoutToMemory quiet;
    for (auto _ : state) {
        state.PauseTiming();
        // A new grid for each iteration keeps the coverage of the previous one from shortening the
        // work; its allocation stays outside the timed part.
        merge->m_rayPathGrid = newGrid();
        state.ResumeTiming();
        if (!merge->rayPath_Prep_hulls()) state.SkipWithError("no hulls");
    }
}

// Even-odd test: each edge crossed by the ray from the point towards larger x flips the result.
// Not inlining it keeps the test a real call for each node and hull.
[[gnu::noinline]] bool plainInside(const Points& v, double x, double y)
{
    bool inside = false;
    const size_t n = v.size();
    // j trails i by one and starts at the last vertex, so the closing edge is tested first. An
    // empty list never enters the loop and gives false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = v[i].first, yi = v[i].second;
        const double xj = v[j].first, yj = v[j].second;
        // Comparing with > on both ends counts a vertex shared by two edges once, and it skips
        // horizontal edges, so the division never sees yj == yi. For the square (0,0), (4,0),
        // (4,4), (0,4) and the point (1,2), only the edge at x = 4 lies to the right: one flip,
        // inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// The stored hulls of the connections, as vertex lists.
std::vector<Points> storedHulls(Program_Merge& merge)
{
    std::vector<Points> out;
    for (const auto& c : merge.m_connections) {
        auto p = c->m_information->polygon_get("ConvexHull");
        Points v;
        for (int32_t k = 0; k < p->pointCount(); ++k) v.emplace_back(p->getX(k), p->getY(k));
        out.push_back(v);
    }
    return out;
}

void BM_PlainNodesInHulls(benchmark::State& state)
{
    // Needs convex_hulls() to have run on this merge. Copying the vertices out before the loop
    // keeps polygon access out of the timing.
    const auto polygons = storedHulls(*merges(state.range(0) != 0));
    for (auto _ : state) {
        int64_t inside = 0;
        // Every node is tested against every hull with no early exit, which for four hulls of 200
        // vertices makes 8 x 10^8 edge tests per iteration. A node in two overlapping hulls counts
        // twice, so the sum is a number of hits and not of covered nodes.
        for (int32_t i = 0; i < kNodes; ++i)
            for (int32_t j = 0; j < kNodes; ++j)
                for (const auto& p : polygons) inside += plainInside(p, i * kSpacing, j * kSpacing) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
}

// The argument is the pocket flag, 0 or 1.
BENCHMARK(BM_RayPathHulls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlainNodesInHulls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------------------
// Statics export
// ---------------------------------------------------------------------------

std::shared_ptr<Table> idTable(const char* name, int32_t rows, int32_t statics, double seed)
{
    auto t = std::make_shared<Table>(name, rows);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    std::vector<int32_t> cols;
    for (int32_t s = 0; s < statics; ++s)
        cols.push_back(t->column_add("Statics_" + std::to_string(s), ColumnType::Double));
    // Points fill a 25 m raster 400 wide, using integer division for the line. Row 1234 has
    // remainder 34 and quotient 3, so it lies at easting 1850 and northing 5075.
    for (int32_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(r);
        t->putInt32(row, id, 1000 + r);
        t->putDouble(row, e, 1000.0 + 25.0 * (r % 400));
        t->putDouble(row, n, 5000.0 + 25.0 * (r / 400));
        // The seed sets the models apart: with seed 3, row 2000 of the second statics column holds
        // 3 + 2 + 1 = 6.
        for (size_t s = 0; s < cols.size(); ++s) t->putDouble(row, cols[s], seed + 0.001 * r + double(s));
    }
    return t;
}

std::shared_ptr<Program_Merge>& staticsMerge()
{
    static std::shared_ptr<Program_Merge> m;
    return m;
}

std::string staticsFolder() { return root() + "/Merges/Statics"; }

// The order matters: the merge is created first, the model folders are then written below its
// folder, and the object used for the export is constructed last, when all ten are on disk.
void buildStaticsMerge()
{
    { Program_Merge("Statics", VelmoraAppData::data_root(root()), idTable("Shot", kShots, 0, 0), idTable("Station", kStations, 0, 0)); }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (int32_t k = 0; k < kModels; ++k) {
        const std::string model = staticsFolder() + "/DelayTime/M" + std::to_string(k);
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(model)));
        VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(model + "/Description.file"),
                                        std::make_shared<DataStore>()));
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/ShotTable"), "Shot").table_save(idTable("Shot", kShots, 2, k), true));
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/StationTable"), "Station").table_save(idTable("Station", kStations, 2, k), true));
    }
    staticsMerge() = std::make_shared<Program_Merge>("Statics", VelmoraAppData::data_root(root()), false, -9999);
}

// The bytes of one export's files.
int64_t exportBytes(const std::string& folder)
{
    int64_t bytes = 0;
    // Without the Subdirectories flag only files directly in the folder are counted.
    QDirIterator it(QString::fromStdString(folder), QDir::Files);
    while (it.hasNext()) bytes += QFileInfo(it.next()).size();
    return bytes;
}

// Set once by the trial export in main, and afterwards the size of the block that
// BM_SequentialReadWrite writes.
int64_t g_exportBytes = 0;

void BM_StaticsExport(benchmark::State& state)
{
    auto merge = staticsMerge();
    StdoutToMemory quiet;
    for (auto _ : state) {
        const std::string folder = merge->statics_export();
        state.PauseTiming();
        // Deleted with the clock stopped, so exports neither pile up on disk nor add their removal
        // to the time.
        QDir(QString::fromStdString(folder)).removeRecursively();
        state.ResumeTiming();
    }
}

// The column files that the export reads, then the bytes it writes, in one
// go each.
void BM_SequentialReadWrite(benchmark::State& state)
{
    // The file list and the output block are prepared before the loop, which leaves only reading
    // and writing to be timed.
    std::vector<QString> files;
    QDirIterator it(QString::fromStdString(staticsFolder() + "/DelayTime"), {"*_column.bin"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files.push_back(it.next());
    const QString out = QString::fromStdString(root() + "/sequential.bin");
    const QByteArray bytes(static_cast<qsizetype>(g_exportBytes), 'x');
    for (auto _ : state) {
        int64_t read = 0;
        for (const QString& name : files) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly)) read += f.readAll().size();
        }
        benchmark::DoNotOptimize(read);
        // f goes out of scope at the end of the iteration, so closing the file is part of the
        // measured time.
        QFile f(out);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    }
    QFile::remove(out);
}

BENCHMARK(BM_StaticsExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SequentialReadWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // Declared first so that it outlives everything in main that uses the data root.
    const BenchDataRoot data;
    root() = data.path();
    data.open();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.beforeRuns = [] {
        StdoutToMemory quiet;
        for (bool pocket : {false, true}) {
            merges(pocket) = hullMerge(pocket);
            // Has to run before BM_PlainNodesInHulls, which reads the hulls stored here.
            merges(pocket)->convex_hulls();
        }
        buildStaticsMerge();
        const std::string folder = staticsMerge()->statics_export();
        g_exportBytes = exportBytes(folder);
        QDir(QString::fromStdString(folder)).removeRecursively();
        std::printf("statics export: %lld bytes written\n", static_cast<long long>(g_exportBytes));
        return g_exportBytes > 0;
    };
    const std::string two = "/iterations:2", three = "/iterations:3";
    const int code = runWithRatios(
        argc, argv,
        {{"hull coverage, 1000 x 1000 nodes, 4 hulls of 200 vertices, vs plain node-in-hull loop",
          "BM_RayPathHulls/0" + two, "BM_PlainNodesInHulls/0" + two},
         {"the same with an unreachable pocket (all 1000 passes) vs plain loop", "BM_RayPathHulls/1" + two,
          "BM_PlainNodesInHulls/1" + two},
         {"statics export, 10 models x 100,000 stations, vs sequential read and write",
          "BM_StaticsExport" + three, "BM_SequentialReadWrite" + three}},
        kRatioTitle, steps);
    // Function-local statics would otherwise be destroyed only after main has returned, when data
    // is already gone.
    for (bool pocket : {false, true}) merges(pocket).reset();
    staticsMerge().reset();
    return code;
}
