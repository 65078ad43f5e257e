// The VNS tomography job ("TomoVNSJob_CPU"):
// - one measuring iteration (preparation, staging and one pass over every
//   pick) on a 2 km line of 500 stations 4 m apart and 400 shots (200,000
//   picks) with 1 and 16 workers, against the time fteikpy's published rate
//   (one source on 201 x 1001 nodes in 73 ms) needs for one first-arrival
//   grid per shot over the line's profile (501 columns of 11 samples), and
//   against scikit-fmm's second-order fast marching computing those 400
//   grids (4 m columns, 4.5 m samples, 2000 m/s, the shot at its station)
//   through /usr/bin/python3;
// - the residual-statics constraint (TomoJob_Base::prep_residual, 400 x 400
//   nodes, 10 levels, 10,000 shots and 10,000 stations) on one thread
//   against its ten Interpolator_EmptyGrid::compute calls alone;
// - the project file Model.slowness of a 400 x 400 x 50 model
//   (TomoVNS::cardovane_write) against memcpy of its bytes plus a sequential
//   write of them.
#include "bench/pythonpeer.h"
#include "bench/tomojobbench.h"
#include "data/Job/TomoVNS/tomovnsjob_cpu.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kStations = 500;
constexpr int32_t kShots = 400;
// The published figure as a rate: 201 x 1001 = 201,201 nodes in 0.073 s is about 2.76 million
// nodes per second.
constexpr double kFteikpyNodesPerSecond = 201.0 * 1001.0 / 0.073;
// 501 columns 4 m apart span 2000 m, and 11 samples 4.5 m apart reach 45 m, the deepest node of
// the start model in lineBuild. The spacings themselves stand in kSkfmmShots, so a change of
// either count must be matched there.
constexpr int32_t kProfileColumns = 501;
constexpr int32_t kProfileSamples = 11;
constexpr int32_t kGrid = 400;
constexpr int32_t kLevels = 10;
constexpr int32_t kPoints = 10000;
constexpr int32_t kFileDepth = 50;

// Diverts std::cout for the lifetime of the object. The order of the members matters: sink must
// exist before its buffer is installed, and the destructor puts the old buffer back before sink is
// destroyed. Text written with std::printf does not pass through this buffer and still appears.
struct Quiet {
    std::stringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    ~Quiet() { std::cout.rdbuf(old); }
};

// One string shared by the survey builder, the iteration benchmark and the file case. It is handed
// out by reference and read when those functions run, so a value assigned after start-up reaches
// all of them.
std::string& root()
{
    static std::string r;
    return r;
}

// The line survey and its start model (2000 m/s over six depth nodes).
void lineBuild()
{
    benchTomoLine(root(), kShots, kStations, 4.0,
                  [](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<ModelGrid>& grid) {
                      auto depths = std::make_shared<Array_Float_1D>(6);
                      // The nodes get further apart with depth, from 6 m at the top to 15 m
                      // between the last two.
                      const float d[6] = {0.0f, 6.0f, 12.0f, 20.0f, 30.0f, 45.0f};
                      for (int k = 0; k < 6; ++k) depths->m_data[k] = d[k];
                      TomoVNS m(false, merge->path("VNS").child("start"), "start", merge->shot_table(),
                                merge->station_table(), grid, depths, "", false, RootPath());
                      // Slowness is in ms per metre: 0.5 is 1000 / 2000 m/s, the same speed as in
                      // the scikit-fmm script. It is filled before threeD_save so that the saved
                      // array holds it.
                      m.threeD_Get(Hdr::Slowness)->fill(0.5f);
                      VELMORA_SETUP(m.threeD_save(Hdr::Slowness));
                      VELMORA_SETUP(m.save());
                  });
}

// Builds and runs a fresh job for each timed iteration, so no job object is reused. Construction
// and option setting fall inside the timing, because the timer is not paused.
void BM_Iteration(benchmark::State& state)
{
    const auto workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        auto job = std::make_unique<TomoVNSJob_CPU>();
        auto o = benchTomoMeasuringOptions(root(), Hdr::ModelName_VNS);
        // The option does not go below 4, so with one worker it reads 4 while the hardware hook
        // below reports 1; with 16 workers both are 16.
        o->value_set("leMaxThreads", std::to_string(std::max(4u, workers)));
        job->record_replace(o);
        // The hooks replace what the machine would report, so the worker count comes from the
        // benchmark argument and the memory figure is a fixed 1,048,576 MB. They have to be set
        // before run().
        job->m_machine.hardwareThreads = [workers] { return workers; };
        job->m_machine.physicalMemoryMb = [] { return int64_t(1) << 20; };
        job->m_staggerMs = 0;
        Quiet quiet;
        job->run();
        // A failed job would otherwise leave a short, meaningless time in the ratios, so the run
        // is marked as an error.
        if (job->info_get("Result") != "Success") state.SkipWithError("the job failed");
    }
}

void BM_FteikpyPerShot(benchmark::State& state)
{
    // No solver runs here. 400 x 501 x 11 = 2,204,400 nodes at the published rate give about 0.80
    // s, which is reported as the manual time of each iteration.
    const double seconds = double(kShots) * kProfileColumns * kProfileSamples / kFteikpyNodesPerSecond;
    for (auto _ : state) state.SetIterationTime(seconds);
}

// One first-arrival grid per shot: argv shots, columns, samples. The shot
// at station k lies at column k, on the surface, as a circle of 1.5 samples
// (its time added back). After the time, the time of the first shot at the
// line's end in ms (straight-ray time 1000 ms for 2000 m at 2000 m/s).
const char* kSkfmmShots = R"(
import sys, time, numpy as np, skfmm
shots, nx, nz = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
dx, dz, v = 4.0, 4.5, 2000.0
x = dx * np.arange(nx)[:, None] + 0.0 * np.arange(nz)[None, :]
z = dz * np.arange(nz)[None, :] + 0.0 * x
speed = np.full((nx, nz), v)
r = 1.5 * dz
phis = [np.sqrt((x - dx * (s % nx)) ** 2 + z ** 2) - r for s in range(shots)]
t0 = time.perf_counter()
for phi in phis:
    t = skfmm.travel_time(phi, speed, dx=[dx, dz], order=2)
seconds = time.perf_counter() - t0
first = skfmm.travel_time(phis[0], speed, dx=[dx, dz], order=2)
print(seconds)
print(1000.0 * (first[-1, 0] + r / v))
)";

void BM_ScikitFmmPerShot(benchmark::State& state)
{
    // The strings must follow the order in which the script reads sys.argv: shots, columns,
    // samples.
    pythonPeerLoop(state, kSkfmmShots,
                   {QString::number(kShots), QString::number(kProfileColumns), QString::number(kProfileSamples)});
}

// scikit-fmm's grid holds the straight-ray time along the surface.
bool skfmmRuns()
{
    // One shot is enough for the check, since the script's last value comes from the first shot,
    // which sits at column 0 and is timed to the last column 2000 m away.
    const auto run = runPythonPeer(kSkfmmShots, {"1", QString::number(kProfileColumns),
                                                 QString::number(kProfileSamples)});
    // A failed run or one without lines becomes -1, which is 1001 ms from the expected 1000 and so
    // fails the 10 ms tolerance below.
    const double t = run.ok && !run.lines.isEmpty() ? run.lines.front().toDouble() : -1.0;
    if (!run.ok) std::printf("%s\n", run.error.c_str());
    std::printf("scikit-fmm: 2000 m along the surface at 2000 m/s in %.3f ms\n", t);
    return std::fabs(t - 1000.0) <= 10.0;
}

// ---- the residual-statics constraint ---------------------------------------------------

struct ResidualCase {
    // An empty model pointer means that the case has not been built; residualCase tests just that.
    std::shared_ptr<TomoVNS> model;
    std::shared_ptr<DataStore> options;
};

// Makes one table of random points with a residual each. The fixed seed gives the same rows in
// every run, and the caller passes different seeds so that shots and stations do not coincide.
std::shared_ptr<Table> points(const std::string& name, uint32_t seed)
{
    auto t = std::make_shared<Table>(name, kPoints);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t d = t->column_add(Hdr::Datum_Intermediate, ColumnType::Double);
    const int32_t r = t->column_add("Res", ColumnType::Double);
    std::mt19937 random(seed);
    // The upper bound is the last node, 399 x 50 = 19,950 m, and the distribution excludes it, so
    // each point falls within the grid.
    std::uniform_real_distribution<double> at(0.0, (kGrid - 1) * 50.0);
    std::uniform_real_distribution<double> res(-20.0, 20.0);
    for (uint64_t i = 0; i < kPoints; ++i) {
        t->putDouble(i, e, at(random));
        t->putDouble(i, n, at(random));
        // Elevation 100 equals the model's surface and the datum lies 40 m below it. With levels
        // 10 m apart this spans the depths 0, 10, 20, 30 and 40, the five levels that
        // BM_EmptyGridCompute fills.
        t->putDouble(i, z, 100.0);
        t->putDouble(i, d, 60.0);
        t->putDouble(i, r, res(random));
    }
    return t;
}

// Builds the model, tables and options at the first call and returns the same objects afterwards.
// Both benchmarks of this section call it before their loops, so the building is not timed and
// they work on the same points.
ResidualCase& residualCase()
{
    static ResidualCase c;
    if (c.model) return c;
    Quiet quiet;
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 50.0, 0.0, kGrid, kGrid);
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(kLevels));
    for (int32_t k = 0; k < kLevels; ++k) depths->m_data[k] = 10.0f * k;
    auto surface = std::make_shared<Array_Float_2D>(kGrid, kGrid);
    surface->fill(100.0f);
    c.model = std::make_shared<TomoVNS>(grid, depths, surface);
    c.model->threeD_Get(Hdr::Slowness)->fill(0.8f);
    c.model->m_shotTable = points("Shot", 1);
    c.model->m_stationTable = points("Station", 2);
    c.options = std::make_shared<DataStore>();
    c.options->value_set("chk_apply_residual", "1");
    // The value names the column that points() adds; the two strings have to change together.
    c.options->value_set("residualCombo", "Res");
    return c;
}

void BM_PrepResidual(benchmark::State& state)
{
    ResidualCase& c = residualCase();
    TomoVNSJob_CPU job;
    job.m_tomo = c.model;
    // One thread, to match the comparison, which calls compute for one level after another.
    job.m_machine.hardwareThreads = [] { return 1u; };
    for (auto _ : state) {
        Quiet quiet;
        // The record is made from the options within the loop, so its cost counts as part of the
        // measured time.
        job.prep_residual(JobRecord(*c.options, TomoJob_Base::declaredOptions()));
        benchmark::DoNotOptimize(job.m_blendSlowness.get());
    }
}

// The same accumulators filled the same way, computed alone.
void BM_EmptyGridCompute(benchmark::State& state)
{
    // Fills ten accumulators once, before the timing, and then times just the compute calls. What
    // the ratio shows above 1 is therefore the cost of everything else in prep_residual, filling
    // included.
    ResidualCase& c = residualCase();
    auto grid = c.model->grid();
    std::vector<std::shared_ptr<Interpolator_EmptyGrid>> levels;
    for (int32_t k = 0; k < kLevels; ++k) levels.push_back(Interpolator_EmptyGrid::create(kGrid, kGrid, true));
    for (const auto& t : {c.model->table_shot(), c.model->table_station()})
        for (int64_t r = 0; r < t->row_count(); ++r) {
            // locate reports whether the point is on the grid and leaves its result in the grid
            // object, so location() must be read before the next call.
            if (!grid->locate(t->getDouble(uint64_t(r), t->column_index(Hdr::Easting, -1)),
                              t->getDouble(uint64_t(r), t->column_index(Hdr::Northing, -1))))
                continue;
            const ModelGridLocation at = grid->location();
            // Each point adds the model's slowness 0.8 to the four nodes around it with weight
            // 0.25 each, 1 in total, on five levels. That makes 20 additions per point and up to
            // 400,000 for both tables.
            for (int q = 0; q < 4; ++q)
                for (int32_t k = 0; k < 5; ++k) levels[size_t(k)]->add(at.node_ix[q], at.node_iy[q], 0.8f, 0.25f);
        }
    // All ten levels are computed, including the five that received no points.
    for (auto _ : state)
        for (auto& l : levels) benchmark::DoNotOptimize(l->compute(8, true));
}

// ---- Model.slowness --------------------------------------------------------------------

struct FileCase {
    std::shared_ptr<TomoVNS> model;
    std::string home;
    int64_t bytes = 0;
};

// Builds the 400 x 400 x 50 model once for both file benchmarks. It reads root() at the first
// call, so the directory must be known by then.
FileCase& fileCase()
{
    static FileCase c;
    if (c.model) return c;
    Quiet quiet;
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 50.0, 0.0, kGrid, kGrid);
    grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(kFileDepth));
    for (int32_t k = 0; k < kFileDepth; ++k) depths->m_data[k] = 5.0f * k;
    auto surface = std::make_shared<Array_Float_2D>(kGrid, kGrid);
    surface->fill(100.0f);
    c.model = std::make_shared<TomoVNS>(grid, depths, surface);
    for (const char* name : {Hdr::Slowness, Hdr::Weight, Hdr::Error, Hdr::Count})
        c.model->threeD_Get(name)->fill(0.5f);
    c.home = root() + "/Brellin";
    // The directory has to exist before cardovane_write runs; its last parts repeat the "P" and
    // "In" passed there.
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(
        VelmoraAppData::root_path_of(c.home + "/RefractionProjects/P/TomoVNS/In")));
    // The size is computed, not read from the file: 322 bytes ahead of the arrays, then five
    // blocks of 32,000,020 bytes, 160,000,422 in all. Both benchmarks use it, so their byte rates
    // can be compared.
    c.bytes = 110 + 12 + 4 * kFileDepth + 5 * (20 + 4 * int64_t(kGrid) * kGrid * kFileDepth);
    return c;
}

void BM_ModelSlowness(benchmark::State& state)
{
    FileCase& c = fileCase();
    for (auto _ : state) {
        Quiet quiet;
        if (!c.model->cardovane_write(c.home, "P", "In", "Out")) state.SkipWithError("not written");
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

// The floor for writing the project file. Both buffers are allocated and filled before the loop,
// so the timing holds just the copy, opening the file and the write.
void BM_MemcpyAndWrite(benchmark::State& state)
{
    FileCase& c = fileCase();
    std::vector<char> from(static_cast<size_t>(c.bytes), 1), to(static_cast<size_t>(c.bytes));
    const std::string path = c.home + "/plain.bin";
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // The stream is destroyed at the end of each iteration, so flushing and closing are timed
        // too. Nothing forces the data onto the disk.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(to.data(), static_cast<std::streamsize>(to.size()));
    }
    state.SetBytesProcessed(state.iterations() * c.bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    // argc and argv are captured by reference, so a change that interleaveRepetitions makes to
    // them is seen by runWithRatios.
    return benchTomoJobMain(argc, argv, root(), lineBuild, [&argc, &argv] {
        auto* run = benchmark::RegisterBenchmark("BM_Iteration", BM_Iteration)->Unit(benchmark::kMillisecond);
        // Wall time is used because the work is done by worker threads, whose CPU time the calling
        // thread's clock would miss.
        run->UseRealTime()->Arg(1)->Arg(16);
        benchmark::RegisterBenchmark("BM_FteikpyPerShot", BM_FteikpyPerShot)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ScikitFmmPerShot", BM_ScikitFmmPerShot)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PrepResidual", BM_PrepResidual)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_EmptyGridCompute", BM_EmptyGridCompute)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_ModelSlowness", BM_ModelSlowness)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_MemcpyAndWrite", BM_MemcpyAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
        interleaveRepetitions(argc, argv);
        // The names must equal those the library builds from the registration: the argument, then
        // "/iterations:3" where the count is fixed, then "/real_time" or "/manual_time". Changing
        // a registration means changing its name here.
        const std::vector<Ratio> ratios = {
            {"one iteration, 1 worker, vs fteikpy per shot", "BM_Iteration/1/real_time", "BM_FteikpyPerShot/manual_time"},
            {"one iteration, 16 workers, vs fteikpy per shot", "BM_Iteration/16/real_time",
             "BM_FteikpyPerShot/manual_time"},
            {"one iteration, 1 worker, vs scikit-fmm per shot", "BM_Iteration/1/real_time",
             "BM_ScikitFmmPerShot/iterations:3/manual_time"},
            {"one iteration, 16 workers, vs scikit-fmm per shot", "BM_Iteration/16/real_time",
             "BM_ScikitFmmPerShot/iterations:3/manual_time"},
            {"prep_residual vs its compute calls alone", "BM_PrepResidual/real_time", "BM_EmptyGridCompute/real_time"},
            {"Model.slowness 400 x 400 x 50 vs memcpy + sequential write", "BM_ModelSlowness/real_time",
             "BM_MemcpyAndWrite/real_time"},
        };
        RatioSteps steps;
        steps.beforeRuns = [] {
            std::printf("%d shots x %d stations on the line; %d x %d grids\n", kShots, kStations, kGrid, kGrid);
            return skfmmRuns();
        };
        const int code = runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison):", steps);
        // The cases are function-local statics and would otherwise keep their large arrays until
        // after main returns. Assigning empty cases frees them here, once the runs are over.
        residualCase() = ResidualCase();
        fileCase() = FileCase();
        return code;
    });
}
