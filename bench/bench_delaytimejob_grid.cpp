// The gridded delay-time job ("DelayTimeJob_Grid") on 5*10^6 picks over a
// 200 x 200 model grid: seconds per delay-time iteration, per velocity update
// and per anisotropy pass with 1, 2, 4, 8 and 16 workers; one worker's path
// walk against a streaming read of as many cells (memory bandwidth); and the
// per-iteration copies of the workers' grids against memcpy of the same bytes.
//
// The survey: 100 x 100 stations 50 m apart, 2000 shots, each recording the
// 50 x 50 stations around it (offsets up to about 1.8 km).
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/dtj_wrapper.h"
#include "data/DelayTime/model_dt.h"
#include "data/Job/delaytimejob_grid.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/data/Job/delaytime_survey.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// 200 nodes at 25 span 0 to 4975. The stations reach 99 * 50 = 4950 and the shots 4950 by 4937.5,
// so every path stays within the grid. Changing one of these constants means checking the others.
constexpr int32_t kNodes = 200;
constexpr double kSpacing = 25.0;
constexpr int32_t kStationSide = 100;
constexpr double kStationStep = 50.0;
constexpr int32_t kShotsX = 50;
constexpr int32_t kShotsY = 40;
constexpr int32_t kPatch = 50;
// 50 * 40 shots with 50 * 50 stations each make 5,000,000 picks. The count is exact because the
// patch of every shot is clamped to full size, and main compares it with the rows really stored.
constexpr int64_t kPicks = int64_t(kShotsX) * kShotsY * kPatch * kPatch;
// Picks go to disk in blocks of this many rows, so building the survey holds one block in memory
// instead of all picks.
constexpr int64_t kBlockRows = 1000000;
// The count 1 is the base of the scaling ratios, and main lists the other counts again when it
// builds them. Both lists have to agree.
const int32_t kWorkerCounts[] = {1, 2, 4, 8, 16};

// The delay times behind the synthetic picks vary smoothly between 12 and 20, while the tables
// start at a constant 16, so the passes have a real misfit to work on.
double delayAt(double x, double y) { return 16.0 + 4.0 * std::sin(x / 800.0) * std::cos(y / 900.0); }

// One instance serves all worker counts and the path walk. The pick table is the large part, and
// every GridSetup is given the same one.
struct Geometry {
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    std::shared_ptr<ModelGrid> grid;
    // Every pick in one temporary disk table, in shot order.
    std::shared_ptr<DiskTable> picks;
    RootPath picksFolder;
};

// Row r takes position r and the ID 1000 + r. The picks refer to rows and not to IDs, so the order
// of the positions is part of the survey.
std::shared_ptr<Table> geometryTable(const char* name, const std::vector<std::pair<double, double>>& positions)
{
    const auto rows = static_cast<int32_t>(positions.size());
    auto t = std::make_shared<Table>(name, rows);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t v = t->column_add("Velocity_1", ColumnType::Double);
    const int32_t d = t->column_add("DelayTime_1", ColumnType::Double);
    for (int32_t r = 0; r < rows; ++r) {
        const auto u = static_cast<uint64_t>(r);
        t->putInt32(u, id, 1000 + r);
        t->putDouble(u, e, positions[u].first);
        t->putDouble(u, n, positions[u].second);
        t->putInt32(u, k, 0);
        t->putDouble(u, v, 2500.0);
        t->putDouble(u, d, 16.0);
    }
    return t;
}

// The lambda runs once, on the first call. It needs the scratch folder, so main must have set the
// home directory before. main's beforeRuns step makes that first call, which keeps the build out
// of the timings.
Geometry& geometry()
{
    static Geometry g = [] {
        Geometry out;
        std::vector<std::pair<double, double>> stations, shots;
        // Stations are numbered along x first, so station (i, j) is row j * 100 + i. The pick loop
        // computes its station row by the same formula.
        for (int32_t j = 0; j < kStationSide; ++j)
            for (int32_t i = 0; i < kStationSide; ++i) stations.emplace_back(i * kStationStep, j * kStationStep);
        for (int32_t j = 0; j < kShotsY; ++j)
            for (int32_t i = 0; i < kShotsX; ++i) shots.emplace_back(50.0 + 100.0 * i, 62.5 + 125.0 * j);
        out.stations = geometryTable(Hdr::Station, stations);
        out.shots = geometryTable(Hdr::Shot, shots);
        out.grid = std::make_shared<ModelGrid>();
        out.grid->setup(0.0, 0.0, kSpacing, 0.0, kNodes, kNodes);

        out.picksFolder = VelmoraAppData::instance().scratch_path_create();
        out.picks = std::make_shared<DiskTable>(out.picksFolder, true);
        for (const char* name : {Hdr::ShotRow, Hdr::StationRow, Hdr::Branch})
            out.picks->column_add(name, DiskType::Int32);
        for (const char* name : {Hdr::Offset, Hdr::Azimuth, Hdr::Pick}) out.picks->column_add(name, DiskType::Float);
        out.picks->construction_check();
        auto block = std::make_shared<Table>("Picks", kBlockRows);
        // The block repeats the names, order and matching types of the disk table's columns.
        const int32_t cs = block->column_add(Hdr::ShotRow, ColumnType::Int32);
        const int32_t ct = block->column_add(Hdr::StationRow, ColumnType::Int32);
        const int32_t cb = block->column_add(Hdr::Branch, ColumnType::Int32);
        const int32_t co = block->column_add(Hdr::Offset, ColumnType::Float);
        const int32_t ca = block->column_add(Hdr::Azimuth, ColumnType::Float);
        const int32_t cp = block->column_add(Hdr::Pick, ColumnType::Float);
        int64_t row = 0;
        uint64_t noise = 88172645463325252ull;
        for (int32_t s = 0; s < kShotsX * kShotsY; ++s) {
            const auto [sx, sy] = shots[static_cast<size_t>(s)];
            // Centres the patch on the shot and then pushes it inside the station field. A shot at
            // x = 2450 starts at 49 - 25 = 24 and records columns 24 to 73; one at x = 50 would
            // start at -24 and is moved to 0. Shots near an edge thus keep all 2500 stations but
            // are no longer in the middle of them.
            const int32_t i0 = std::clamp(static_cast<int32_t>(sx / kStationStep) - kPatch / 2, 0, kStationSide - kPatch);
            const int32_t j0 = std::clamp(static_cast<int32_t>(sy / kStationStep) - kPatch / 2, 0, kStationSide - kPatch);
            for (int32_t j = j0; j < j0 + kPatch; ++j)
                for (int32_t i = i0; i < i0 + kPatch; ++i) {
                    const int32_t r = j * kStationSide + i;
                    const auto [rx, ry] = stations[static_cast<size_t>(r)];
                    const double offset = std::hypot(rx - sx, ry - sy);
                    // Fixed-seed xorshift noise, which makes the picks the same in every run. It
                    // adds 0 to 0.99 to each time.
                    noise ^= noise << 13;
                    noise ^= noise >> 7;
                    noise ^= noise << 17;
                    const auto u = static_cast<uint64_t>(row);
                    block->putInt32(u, cs, s);
                    block->putInt32(u, ct, r);
                    block->putInt32(u, cb, 1);
                    block->putFloat(u, co, static_cast<float>(offset));
                    block->putFloat(u, ca, static_cast<float>(std::atan2(ry - sy, rx - sx)));
                    // Delay at the shot, delay at the station, travel time over the offset, and
                    // noise. At velocity 2500 an offset of 1000 adds 1000 * 1000 / 2500 = 400.
                    block->putFloat(u, cp,
                                    static_cast<float>(delayAt(sx, sy) + delayAt(rx, ry) + offset * 1000.0 / 2500.0 +
                                                       static_cast<double>(noise % 100) * 0.01));
                    // The one block is refilled from row 0 after each append. With the present
                    // constants 5,000,000 picks fill it exactly five times.
                    if (++row == kBlockRows) {
                        out.picks->table_append(block);
                        row = 0;
                    }
                }
        }
        // A remainder is appended only when there is one. The row count is cut first, as the block
        // still holds rows of the previous round behind the new ones.
        if (row > 0) {
            block->set_row_count(row);
            out.picks->table_append(block);
        }
        out.picks->header_save();
        return out;
    }();
    return g;
}

// A job ready for its passes, without a merge: the state `prepare` leaves,
// with W workers over the picks.
struct GridSetup {
    std::unique_ptr<DelayTimeJob_Grid> job = std::make_unique<DelayTimeJob_Grid>();

    explicit GridSetup(int32_t workers)
    {
        Geometry& g = geometry();
        DelayTimeJob_Grid& j = *job;
        j.record_replace(std::make_shared<DataStore>());
        // Replaces the job's source for the number of hardware threads by the count asked for,
        // ahead of workers_create. This allows, for example, 16 workers on a machine with fewer
        // cores.
        j.m_hardwareThreads = [workers] { return static_cast<unsigned>(workers); };
        j.m_shotTable = g.shots->buffer();
        j.m_stationTable = g.stations->buffer();
        j.m_model = std::make_shared<Model_DT>(j.m_shotTable, j.m_stationTable, DelayTimeJob_Grid::modelGrid_copy(g.grid),
                                               Test::DelayTimeSurvey().branch());
        j.m_branch = j.m_model->branch();
        j.m_refractorCount = 1;
        // The model and this grid each get their own modelGrid_copy, so neither is handed the grid
        // object that the shared geometry keeps.
        j.m_grid = std::make_shared<DelayTime_Grid>(DelayTimeJob_Grid::modelGrid_copy(g.grid), j.m_shotTable,
                                                    j.m_stationTable, 1);
        j.m_geometryInterpolator = std::make_shared<Interpolator_Geometry>(1000.0, j.m_shotTable, j.m_stationTable);
        j.m_shotSolution = std::make_shared<DTJ_Wrapper>(j.m_shotTable, 1);
        j.m_stationSolution = std::make_shared<DTJ_Wrapper>(j.m_stationTable, 1);
        j.m_shotSolution->load_solution();
        j.m_stationSolution->load_solution();
        // Follows the tables, model, grid and solutions set above, and hands the workers the one
        // shared disk table of picks.
        j.workers_create({g.picks});
        j.grids_init();
        j.m_grid->velocity_from_tables();
        // Constant, non-zero magnitude and azimuth over the whole grid, set after grids_init, so
        // that the timed passes run with anisotropy values present at every node.
        j.m_grid->grid(1, "Magnitude")->fill(2.0f);
        j.m_grid->grid(1, "Azimuth")->fill(0.5f);
    }
};

// Keyed by worker count. It stands apart from setup() so that main can destroy all jobs at once
// without creating one.
std::map<int32_t, std::unique_ptr<GridSetup>>& setups()
{
    static std::map<int32_t, std::unique_ptr<GridSetup>> s;
    return s;
}

// Builds the job for a worker count on first request and keeps it, so later benchmarks and
// repetitions reuse it. Up to five jobs with their workers are alive together until main clears
// the map.
GridSetup& setup(int32_t workers)
{
    auto& s = setups()[workers];
    if (!s) s = std::make_unique<GridSetup>(workers);
    return *s;
}

void BM_DelayTimeIteration(benchmark::State& state)
{
    // The argument is the worker count. The job is fetched before the loop, so its construction is
    // not timed. It is not restored between iterations either: each call goes on from the state
    // the previous one left.
    DelayTimeJob_Grid& job = *setup(static_cast<int32_t>(state.range(0))).job;
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(job.computeDT_iteration(2, 10, false, 5));
    state.SetItemsProcessed(state.iterations() * kPicks);
}

void BM_VelocityUpdate(benchmark::State& state)
{
    // This is the same job that the delay-time benchmark uses for this worker count, so it can
    // start from grids and solutions which that one has already changed.
    DelayTimeJob_Grid& job = *setup(static_cast<int32_t>(state.range(0))).job;
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(job.computeV_Grid(1.06, 20.0, 25.0f));
    state.SetItemsProcessed(state.iterations() * kPicks);
}

void BM_AnisotropyPass(benchmark::State& state)
{
    DelayTimeJob_Grid& job = *setup(static_cast<int32_t>(state.range(0))).job;
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(job.computeAzimuth(1));
    state.SetItemsProcessed(state.iterations() * kPicks);
}

// ---- one worker's path walk against a streaming read ----------------------------------

constexpr int64_t kWalkPicks = 1000000;

// Prepares the same amount of work in two forms: coordinates holds four values per pick (shot
// Easting and Northing, then station Easting and Northing), and stream holds one float for each
// cell that these paths touch.
struct WalkSetup {
    std::shared_ptr<DelayTime_Grid> grid;
    std::vector<double> coordinates;
    int64_t cells = 0;
    std::vector<float> stream;

    WalkSetup()
    {
        Geometry& g = geometry();
        grid = std::make_shared<DelayTime_Grid>(DelayTimeJob_Grid::modelGrid_copy(g.grid), g.shots, g.stations, 1);
        // The same velocity as in stream, so both benchmarks work on equal values and differ in
        // how they reach them.
        grid->grid(1, "Velocity")->fill(2500.0f);
        // The first picks of the survey: shots in order, their stations.
        const auto block = g.picks->table_sequential(0, kWalkPicks, true, false);
        const int32_t cs = block->column_index(Hdr::ShotRow, -1);
        const int32_t ct = block->column_index(Hdr::StationRow, -1);
        for (int64_t i = 0; i < block->row_count(); ++i) {
            const int32_t s = block->getInt32(static_cast<uint64_t>(i), cs);
            const int32_t t = block->getInt32(static_cast<uint64_t>(i), ct);
            // Shot first, station second: this order fixes the layout of the four coordinates that
            // BM_PathWalk reads back.
            for (const auto& [table, row] : {std::pair{g.shots, s}, std::pair{g.stations, t}}) {
                coordinates.push_back(table->getDouble(static_cast<uint64_t>(row), table->column_index(Hdr::Easting, -1)));
                coordinates.push_back(table->getDouble(static_cast<uint64_t>(row), table->column_index(Hdr::Northing, -1)));
            }
            // The path is built here just to learn its node count. The total makes the streaming
            // read exactly as long as the walk.
            grid->path_build(coordinates[coordinates.size() - 4], coordinates[coordinates.size() - 3],
                             coordinates[coordinates.size() - 2], coordinates.back());
            cells += grid->m_pathNodeCount;
        }
        stream.assign(static_cast<size_t>(cells), 2500.0f);
    }
};

// Built on the first call, before the timed loop of either benchmark. It keeps no reference to the
// disk table, so main need not release it before the scratch folder goes.
WalkSetup& walk()
{
    static WalkSetup w;
    return w;
}

void BM_PathWalk(benchmark::State& state)
{
    WalkSetup& w = walk();
    DelayTime_Grid& grid = *w.grid;
    const size_t picks = w.coordinates.size() / 4;
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < picks; ++i) {
            const double* c = &w.coordinates[4 * i];
            sum += grid.path_time(1, c[0], c[1], c[2], c[3]);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items are cells and not picks, as in BM_StreamCells, which makes the rates of the two
    // directly comparable.
    state.SetItemsProcessed(state.iterations() * w.cells);
    state.SetBytesProcessed(state.iterations() * w.cells * static_cast<int64_t>(sizeof(float)));
}

void BM_StreamCells(benchmark::State& state)
{
    WalkSetup& w = walk();
    for (auto _ : state) {
        float sum = 0.0f;
        // One division and one addition per cell, 1000 / 2500 = 0.4 each. Only the work matters
        // here: the sum is kept so that the loop is not removed.
        for (float v : w.stream) sum += 1000.0f / v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * w.cells);
    state.SetBytesProcessed(state.iterations() * w.cells * static_cast<int64_t>(sizeof(float)));
}

// ---- the workers' grid copies against memcpy -------------------------------------------

void BM_WorkerGridCopies(benchmark::State& state)
{
    DelayTimeJob_Grid& job = *setup(16).job;
    for (auto _ : state)
        for (auto& w : job.m_workers)
            for (const char* name : {"Velocity", "Azimuth", "Magnitude"})
                w->m_grid->grid(1, name)->copy_from(job.m_grid->grid(1, name));
    // Three grids for each of 16 workers, 200 * 200 floats of 4 bytes each: 48 * 160,000 =
    // 7,680,000 bytes.
    const int64_t bytes = 3 * static_cast<int64_t>(job.m_workers.size()) * kNodes * kNodes * 4;
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_MemcpyGrids(benchmark::State& state)
{
    const size_t cells = size_t(kNodes) * kNodes;
    // The 16 repeats the worker count of BM_WorkerGridCopies. If one changes, the other must
    // follow, or the ratio compares different amounts of data.
    const size_t copies = 3 * 16;
    // Three source grids feed 48 separate targets, with k % 3 cycling through them as the worker
    // copies cycle through their three names.
    std::vector<float> source(cells * 3, 1.0f);
    std::vector<float> target(cells * copies, 0.0f);
    for (auto _ : state) {
        for (size_t k = 0; k < copies; ++k)
            std::memcpy(target.data() + k * cells, source.data() + (k % 3) * cells, cells * sizeof(float));
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(cells * copies * sizeof(float)));
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    if (!dir.isValid()) return 1;
    // The run's own home, so that the data root and its ScratchDisk are inside.
    const std::string home = dir.path().toStdString();
    // Both variables are set before the application object and VelmoraAppData are created, so that
    // nothing has looked up the user's real home by then.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    VelmoraAppData::instance();

    for (const auto& [name, function] :
         {std::pair{"BM_DelayTimeIteration", BM_DelayTimeIteration}, std::pair{"BM_VelocityUpdate", BM_VelocityUpdate},
          std::pair{"BM_AnisotropyPass", BM_AnisotropyPass}}) {
        // Arg and UseRealTime extend the name, for example to "BM_VelocityUpdate/4/real_time". The
        // ratio list assembles the same strings.
        auto* b = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int32_t w : kWorkerCounts) b->Arg(w);
    }
    benchmark::RegisterBenchmark("BM_PathWalk", BM_PathWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_StreamCells", BM_StreamCells)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_WorkerGridCopies", BM_WorkerGridCopies)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_MemcpyGrids", BM_MemcpyGrids)->Unit(benchmark::kMicrosecond)->UseRealTime();
    interleaveRepetitions(argc, argv);

    std::vector<Ratio> ratios;
    // substr(3) strips "BM_" for the label, giving "VelocityUpdate, 4 vs 1 worker". Perfect
    // scaling with 4 workers would show as 0.25.
    for (const char* pass : {"BM_DelayTimeIteration", "BM_VelocityUpdate", "BM_AnisotropyPass"})
        for (int32_t w : {2, 4, 8, 16})
            ratios.push_back({std::string(pass).substr(3) + ", " + std::to_string(w) + " vs 1 worker",
                              std::string(pass) + "/" + std::to_string(w) + "/real_time",
                              std::string(pass) + "/1/real_time"});
    ratios.push_back({"path walk vs streaming read of as many cells", "BM_PathWalk/real_time",
                      "BM_StreamCells/real_time"});
    ratios.push_back({"workers' grid copies vs memcpy of the same bytes", "BM_WorkerGridCopies/real_time",
                      "BM_MemcpyGrids/real_time"});
    RatioSteps steps;
    // Calling geometry() here builds the survey before the first benchmark. The step returns false
    // when the table is absent or its row count differs from kPicks.
    steps.beforeRuns = [] {
        std::printf("%lld picks, %d x %d model grid\n", static_cast<long long>(kPicks), kNodes, kNodes);
        return geometry().picks && geometry().picks->m_totalRows == kPicks;
    };
    const int code = runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison):", steps);
    // The jobs and their scratch folders go while the application exists.
    setups().clear();
    // Done after the jobs are cleared, since their workers were given the same table. The geometry
    // is a static and would otherwise hold the table beyond the life of the application and the
    // temporary home.
    geometry().picks.reset();
    return code;
}
