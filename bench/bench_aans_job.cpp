// The AANS tomography job ("AANS_Job_CPU"): one measuring run (preparation,
// staging and one pass over every pick) on a 2 km line of 401 stations 5 m
// apart with a shot at every station (about 160,000 picks) with 2 and 16
// workers; and, on a 400 x 400 x 50 model, the per-pass model copy
// (`AANS_Model::clone(true, false)`) and the gathering of one copy's node sums
// (`AANS_Model::sums_add`) against memcpy of the same bytes.
#include "bench/tomojobbench.h"
#include "data/AANS/aans_model.h"
#include "data/Job/TomoAANS/aans_job_cpu.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Used for the stations and the shots alike: 401 x 401 = 160,801 picks, on a line of 400 x 5 =
// 2000 m.
constexpr int32_t kStations = 401;
constexpr int32_t kNodes = 400;
// With kNodes this gives 8,000,000 cells, or 32,000,000 bytes for one float array.
constexpr int32_t kDepthNodes = 50;

std::string& root()
{
    // A function-local static exists from the first call on, whatever the order of static
    // initialisation. The reference lets main pass the string on to be filled.
    static std::string r;
    return r;
}

// The line survey and its start model (2000 m/s) below the data root.
void lineBuild()
{
    benchTomoLine(root(), kStations, kStations, 5.0,
                  [](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<ModelGrid>& grid) {
                      // The 41 depth nodes, 5 apart, span 200. The model lives only in this
                      // callback; the job is later given just the root and a model name, so both
                      // saves below must succeed.
                      AANS_Model m(merge, "start", merge->shot_table(), merge->station_table(), grid, 41, 110.0, 5.0,
                                   false, RootPath());
                      // Slowness is in ms per m: 1000 / 2000 = 0.5.
                      m.threeD_Get(Hdr::Slowness)->fill(0.5f);
                      VELMORA_SETUP(m.threeD_save());
                      VELMORA_SETUP(m.save());
                  });
}

// Each iteration makes a new job, so no state is carried from one run to the next. Making the job
// and setting its options are part of the measured time.
void BM_MeasuringRun(benchmark::State& state)
{
    const auto workers = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        auto job = std::make_unique<AANS_Job_CPU>();
        job->record_replace(benchTomoMeasuringOptions(root(), Hdr::ModelName_AANS));
        // Replaces the machine's own thread count with the benchmark's argument, so the 2 and 16
        // worker cases ask for the same on every machine.
        job->m_hardwareThreads = [workers] { return workers; };
        // Reports 1,048,576 MB, so that a limit derived from memory does not cut the number of
        // workers.
        job->m_physicalMemoryMb = [] { return int64_t(1) << 20; };
        job->m_staggerMs = 0;
        std::ostringstream sink;
        auto* old = std::cout.rdbuf(sink.rdbuf());
        job->run();
        // The stream must get its own buffer back before sink goes out of scope, or std::cout
        // would write to a destroyed one.
        std::cout.rdbuf(old);
        // A job that stopped early would show a misleadingly short time, so the run is marked as
        // an error instead.
        if (job->info_get("Result") != "Success") state.SkipWithError("the job failed");
    }
}

// The model, and the copy whose sums BM_SumsAdd adds to it. The merge is held here as well, as the
// model was built on it.
struct BigModel {
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<AANS_Model> model;
    std::shared_ptr<AANS_Model> copy;
    int64_t cells = 0;
};

BigModel& big()
{
    static BigModel b;
    // A set model marks the object as built. After main has assigned an empty BigModel, a further
    // call would build it again.
    if (b.model) return b;
    std::ostringstream sink;
    auto* old = std::cout.rdbuf(sink.rdbuf());
    b.merge = std::make_shared<Program_Merge>("Line", VelmoraAppData::data_root(root()), false, -9999);
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 10.0, 0.0, kNodes, kNodes);
    // Every column is covered, so all 160,000 traces exist and the byte counts below can be taken
    // straight from the cell count.
    grid->array_bool(Hdr::RayPath_Coverage, true)->fill(true);
    b.model = std::make_shared<AANS_Model>(b.merge, "big", b.merge->shot_table(), b.merge->station_table(), grid,
                                           kDepthNodes, 100.0, 5.0, false, RootPath());
    b.model->threeD_Get(Hdr::Slowness)->fill(0.5f);
    // The model and its copy get the same reset, so that both have their sums ready before
    // BM_SumsAdd joins them.
    b.model->sums_reset(false, false);
    b.copy = b.model->clone(true, false);
    b.copy->sums_reset(false, false);
    std::cout.rdbuf(old);
    b.cells = static_cast<int64_t>(kNodes) * kNodes * kDepthNodes;
    return b;
}

void BM_Clone(benchmark::State& state)
{
    BigModel& b = big();
    // The returned copy is dropped within the iteration, so its release is timed together with its
    // making.
    for (auto _ : state) benchmark::DoNotOptimize(b.model->clone(true, false));
    state.SetBytesProcessed(state.iterations() * b.cells * 4);
}

void BM_MemcpySlowness(benchmark::State& state)
{
    const int64_t bytes = big().cells * 4;
    // Both vectors are written when they are made, so the timed copies do not pay for the first
    // touch of fresh memory pages.
    std::vector<char> from(static_cast<size_t>(bytes), 1), to(static_cast<size_t>(bytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_SumsAdd(benchmark::State& state)
{
    BigModel& b = big();
    // The same copy is added again in each iteration with no reset in between. The sums may
    // change, but the number of cells visited stays the same.
    for (auto _ : state) b.model->sums_add(b.copy, false, false);
    // Count, Error, Weight and Change.
    state.SetBytesProcessed(state.iterations() * b.cells * 4 * 4);
}

void BM_MemcpySums(benchmark::State& state)
{
    const int64_t bytes = big().cells * 4 * 4;
    std::vector<char> from(static_cast<size_t>(bytes), 1), to(static_cast<size_t>(bytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    // The benchmarks are registered in this callback instead of by macro. The arguments are
    // captured by reference, so the callback works on main's own argc and argv.
    return benchTomoJobMain(argc, argv, root(), lineBuild, [&argc, &argv] {
        auto* run = benchmark::RegisterBenchmark("BM_MeasuringRun", BM_MeasuringRun)->Unit(benchmark::kMillisecond);
        // The arguments and the real-time setting become part of the names, as in
        // BM_MeasuringRun/16/real_time. The ratio list below has to spell them exactly so.
        run->UseRealTime()->Arg(2)->Arg(16);
        benchmark::RegisterBenchmark("BM_Clone", BM_Clone)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_MemcpySlowness", BM_MemcpySlowness)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_SumsAdd", BM_SumsAdd)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BM_MemcpySums", BM_MemcpySums)->Unit(benchmark::kMillisecond)->UseRealTime();
        interleaveRepetitions(argc, argv);
        const std::vector<Ratio> ratios = {
            {"measuring run, 16 vs 2 workers", "BM_MeasuringRun/16/real_time", "BM_MeasuringRun/2/real_time"},
            {"model copy clone(true, false) vs memcpy of its Slowness", "BM_Clone/real_time",
             "BM_MemcpySlowness/real_time"},
            {"sums_add of one copy vs memcpy of its four sum arrays", "BM_SumsAdd/real_time",
             "BM_MemcpySums/real_time"},
        };
        RatioSteps steps;
        steps.beforeRuns = [] {
            std::printf("%d x %d picks on the line; %d x %d x %d model\n", kStations, kStations, kNodes, kNodes,
                        kDepthNodes);
            return true;
        };
        const int code = runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison):", steps);
        // Releases the large model and its merge here, before the callback returns, instead of
        // when the statics are destroyed after main.
        big() = BigModel();
        return code;
    });
}
