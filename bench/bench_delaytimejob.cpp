// The ungridded delay-time job ("DelayTimeJob_BigData"): the whole job, as
// `velmora SingleCPU` runs it in a process of its own, on synthetic 2-D
// surveys of about 10^6 and 10^7 picks (wall time and peak resident memory of
// the process, and how both grow with the pick count); and one delay-time
// iteration in memory mode over 10^7 picks against a streaming read of the
// same pick arrays by as many threads (memory bandwidth).
//
// VELMORA_BENCH_PICKS_SMALL / VELMORA_BENCH_PICKS_LARGE (shots x stations,
// e.g. "1000x1000") replace the two survey sizes.
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/dt_tablewrapper_merge.h"
#include "data/DelayTime/model_dt.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// POSIX leaves the declaration of environ to the program. runJob walks this null-terminated array
// to build the child's environment.
extern char** environ;

using namespace Tarnwick;

namespace {

// shotEvery is the step, in stations, from one shot to the next. sizeFrom derives it from the two
// counts, while the fallbacks in main state it outright.
struct SurveySize {
    int32_t shots;
    int32_t stations;
    int32_t shotEvery;
};

// Parses "shots x stations" from an environment variable. An unset variable, text without two
// numbers around an "x", or a count below 1 gives the fallback whole, so a half-read size is never
// used. For example "2000x5000" yields 2000 shots, 5000 stations and a step of 5000 / 2000 = 2.
SurveySize sizeFrom(const char* variable, SurveySize fallback)
{
    const char* text = std::getenv(variable);
    if (!text) return fallback;
    int shots = 0, stations = 0;
    if (std::sscanf(text, "%dx%d", &shots, &stations) != 2 || shots < 1 || stations < 1) return fallback;
    // With more shots than stations the integer quotient is 0, for example 1000 / 2000, so the
    // step is raised to 1.
    return {shots, stations, std::max(1, stations / shots)};
}

// A home whose data root holds one survey and the job's execution record.
class JobHome {
public:
    // The steps depend on one another: the temporary folder exists before the body runs, the data
    // root is created before the survey is built in it, and the picks are counted after the build.
    // The record comes last and names the survey's merge and model, so that the child process
    // learns from it which job to run on which data.
    explicit JobHome(const SurveySize& size)
        : m_dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())))
    {
        m_survey.shots = size.shots;
        m_survey.stations = size.stations;
        m_survey.shotEvery = size.shotEvery;
        m_survey.spacing = 10.0;
        // The data root lies directly below home(), and home() is what runJob passes to the child
        // as HOME. The two paths have to change together.
        const std::string root = m_dir.path().toStdString() + "/VelmoraData";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root)));
        m_survey.build(root);
        m_picks = m_survey.refractedPickCount();
        auto record = std::make_shared<DataStore>();
        record->value_set("ClassName", DelayTimeJob_BigData::kClassName);
        record->value_set(Hdr::Merge_Name, m_survey.merge);
        record->value_set(Hdr::VelmoraPath, root);
        record->value_set(Hdr::ModelName_DelayTime, m_survey.model);
        record->value_set(Hdr::DTA_Analysis, Hdr::DTA_Analysis_Sequence);
        VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
            VelmoraAppData::root_path_of(root + "/execution.data"), record));
    }
    std::string home() const { return m_dir.path().toStdString(); }
    int64_t picks() const { return m_picks; }

private:
    // Declared first and therefore destroyed last: the survey object goes before QTemporaryDir
    // removes the folder it was built in.
    QTemporaryDir m_dir;
    Test::DelayTimeSurvey m_survey;
    int64_t m_picks = 0;
};

// The defaults describe a failed run. ok turns true only when the child was started, was waited
// for and exited by itself with code 0.
struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    int64_t peakKiB = 0;
};

// `velmora SingleCPU` in the home, its output dropped; wall time and the
// child's own peak resident memory.
ChildRun runJob(const JobHome& home)
{
    // The child gets a copy of this process's environment without the four variables listed below.
    // Three of them are then set anew for the temporary home; VELMORA_EXECUTION_FILE is dropped
    // and stays unset.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Each name carries its "=", so that only the exact variable matches: "HOME=" does not
        // catch "HOMEPAGE=x". rfind with position 0 tests the start of the entry alone.
        for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "VELMORA_IPC_ADDRESS=", "VELMORA_EXECUTION_FILE="})
            replaced = replaced || entry.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.push_back("HOME=" + home.home());
    env.push_back("XDG_CONFIG_HOME=" + home.home() + "/.config");
    env.push_back("VELMORA_IPC_ADDRESS=127.255.255.255");
    // envp borrows pointers into the strings of env, so it is filled after the last push_back. A
    // later push_back could reallocate env and leave these pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn takes an array of mutable char pointers, so the program path and its argument
    // are held in local strings that outlive the call.
    std::string program = VELMORA_EXECUTABLE;
    std::string argument = "SingleCPU";
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    // The clock starts before the spawn and stops after the child has been reaped, so process
    // start, library loading and exit all count towards the wall time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno. The file actions are already
    // destroyed here, so this early return leaks nothing.
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // maximum over the children waited for so far, and a small run after a large one would show
    // the large peak.
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    // A child ended by a signal has no exit code, so WIFEXITED is tested before WEXITSTATUS is
    // read.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Peak memory by survey label, carried from bmJob to the summary that main prints after the
// ratios. It is a function-local static, so it is built on first use.
std::map<std::string, int64_t>& peaks()
{
    static std::map<std::string, int64_t> p;
    return p;
}

// Building the survey happens once, before the loop, and stays out of the figures because the time
// reported is the one runJob measured. The label is the key under which main looks up the peak.
void bmJob(benchmark::State& state, const SurveySize& size, const std::string& label)
{
    const JobHome home(size);
    for (auto _ : state) {
        const ChildRun run = runJob(home);
        if (!run.ok) {
            // SkipWithError only marks the run as failed. The break keeps the time and peak of a
            // failed job out of the counters and out of peaks().
            state.SkipWithError("the job did not end with success");
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_MiB"] = static_cast<double>(run.peakKiB) / 1024.0;
        // With several repetitions the last successful run overwrites the earlier ones.
        peaks()[label] = run.peakKiB;
    }
    state.counters["picks"] = static_cast<double>(home.picks());
    state.SetItemsProcessed(state.iterations() * home.picks());
}

// ---- one delay-time iteration in memory -------------------------------------------------

constexpr int64_t kIterationPicks = 10000000;
// kShots times kStations has to equal kIterationPicks: 2000 * 5000 = 10^7. The fill loop takes the
// shot row as i / kStations, and a larger pick count would produce rows beyond the shot table.
constexpr int32_t kShots = 2000;
constexpr int32_t kStations = 5000;

// Builds points 10 apart along Easting with constant velocity and delay time. The shot and station
// tables both start at 0, so equal row numbers mean equal positions, which the offset formula in
// IterationSetup relies on.
std::shared_ptr<Table> line(const char* name, int32_t rows)
{
    auto t = std::make_shared<Table>(name, rows);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    const int32_t v = t->column_add("Velocity_1", ColumnType::Float);
    const int32_t d = t->column_add("DelayTime_1", ColumnType::Float);
    for (int32_t r = 0; r < rows; ++r) {
        t->putInt32(r, id, 1000 + r);
        t->putDouble(r, e, 10.0 * r);
        t->putDouble(r, n, 0.0);
        t->putInt32(r, k, 0);
        t->putFloat(r, v, 2500.0f);
        t->putFloat(r, d, 16.0f);
    }
    return t;
}

// The job's state for the passes, without a merge: tables, solution planes,
// 10^7 picks in memory and one worker per hardware thread (at most 16).
struct IterationSetup {
    std::unique_ptr<DelayTimeJob_BigData> job = std::make_unique<DelayTimeJob_BigData>();

    IterationSetup()
    {
        DelayTimeJob_BigData& j = *job;
        j.m_shotTable = line(Hdr::Shot, kShots);
        j.m_stationTable = line(Hdr::Station, kStations);
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0, 0, 100, 0, 10, 10);
        j.m_model = std::make_shared<Model_DT>(j.m_shotTable, j.m_stationTable, grid, std::make_shared<Branch>());
        j.m_refractorCount = 1;
        // The wrappers are filled from the tables before the workers are made, since every
        // worker's side is constructed over these two shared objects.
        j.m_shotWrapper = std::make_shared<DT_TableWrapper_Merge>(j.m_shotTable, 1);
        j.m_stationWrapper = std::make_shared<DT_TableWrapper_Merge>(j.m_stationTable, 1);
        j.m_shotWrapper->loadAllFromTable();
        j.m_stationWrapper->loadAllFromTable();
        DelayTimeJob_BigData_Picks& p = *j.m_picks;
        p.resize(kIterationPicks);
        // In survey order, as the pick tables hold them: a shot's stations one
        // after another; the times a little off the model.
        uint64_t x = 88172645463325252ull;
        for (int64_t i = 0; i < kIterationPicks; ++i) {
            // A xorshift generator with a fixed start, so each run gets the same noise. The start
            // must not be zero, because xorshift never leaves zero.
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // Pick 12345 belongs to shot row 2 and station row 2345, which gives an offset of
            // |23450 - 20| = 23430.
            const int32_t s = static_cast<int32_t>(i / kStations);
            const int32_t r = static_cast<int32_t>(i % kStations);
            const double offset = std::fabs(10.0 * r - 10.0 * s);
            p.m_shotRows[i] = s;
            p.m_stationRows[i] = r;
            p.m_refractors[i] = 1;
            p.m_azimuths[i] = r >= s ? 0 : 3141;
            // The largest offset is 10 * 4999 = 49990, which fits 16 bits (65535). A wider spacing
            // or more stations can exceed that and would wrap without notice.
            p.m_offsets[i] = static_cast<uint16_t>(offset);
            // 32 is the sum of the two delay times of 16 that line() writes, and 2500 is its
            // velocity. An offset of 23430 gives 32 + 9372 = 9404, plus noise between 0 and 0.99.
            p.m_picks[i] = static_cast<float>(32.0 + offset * 1000.0 / 2500.0 + static_cast<double>(x % 100) * 0.01);
        }
        const int32_t workers = static_cast<int32_t>(worker_thread_count(16));
        for (int32_t t = 0; t < workers; ++t) {
            auto w = std::make_shared<DelayTimeJob_BigData_Thread>();
            // Index and count tell a worker its place among the others. The picks are shared by
            // all workers, while each gets its own DT_TableWrapper_Thread for either side.
            w->m_index = t;
            w->m_count = workers;
            w->m_picks = j.m_picks;
            w->m_refractorCount = 1;
            w->m_shotSide = std::make_shared<DT_TableWrapper_Thread>(j.m_shotWrapper);
            w->m_stationSide = std::make_shared<DT_TableWrapper_Thread>(j.m_stationWrapper);
            j.m_workers.push_back(w);
        }
    }
};

// The slot is separate from iterationSetup() so that main can release the setup without building
// one when no in-memory benchmark ran.
std::unique_ptr<IterationSetup>& iterationSetupSlot()
{
    static std::unique_ptr<IterationSetup> setup;
    return setup;
}

// Built on first use and then shared by both in-memory benchmarks. They call it before their timed
// loops, so filling 10^7 picks is not measured.
IterationSetup& iterationSetup()
{
    std::unique_ptr<IterationSetup>& setup = iterationSetupSlot();
    if (!setup) setup = std::make_unique<IterationSetup>();
    return *setup;
}

void BM_DelayTimeIteration(benchmark::State& state)
{
    DelayTimeJob_BigData& job = *iterationSetup().job;
    for (auto _ : state) {
        // Both resets lie inside the timed loop: every pass starts from freshly reset wrappers,
        // and the cost of resetting is part of the iteration.
        job.m_shotWrapper->resetSums();
        job.m_stationWrapper->resetSums();
        double residual = 0.0;
        double divisor = 0.0;
        job.fanOut(DelayTimePass::DelayTime, 100.0, false, 1, residual, divisor);
        benchmark::DoNotOptimize(residual);
    }
    state.SetItemsProcessed(state.iterations() * kIterationPicks);
    state.SetBytesProcessed(state.iterations() * kIterationPicks * DelayTimeJob_BigData_Picks::kBytesPerPick);
}

// Every byte of the six pick arrays, read once by as many threads as the
// pass has workers, each its own contiguous share.
void BM_StreamPickArrays(benchmark::State& state)
{
    const DelayTimeJob_BigData& job = *iterationSetup().job;
    const DelayTimeJob_BigData_Picks& p = *job.m_picks;
    const int64_t workers = static_cast<int64_t>(job.m_workers.size());
    // One slot per thread, written once at the end of its share. The threads need no lock, and
    // their running sums stay local instead of contending for a cache line.
    std::vector<double> sums(static_cast<size_t>(workers));
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int64_t t = 0; t < workers; ++t)
            threads.emplace_back([&, t] {
                // Multiplying before dividing makes each share end where the next begins, so no
                // pick is skipped or read twice. Three workers would get the bounds 0, 3333333,
                // 6666666 and 10000000.
                const int64_t begin = p.m_count * t / workers;
                const int64_t end = p.m_count * (t + 1) / workers;
                double sum = 0.0;
                int64_t rows = 0;
                for (int64_t i = begin; i < end; ++i) {
                    // All six arrays enter a result that is stored, so the compiler cannot drop
                    // any of the reads.
                    rows += p.m_shotRows[i] + p.m_stationRows[i] + p.m_refractors[i] + p.m_azimuths[i] + p.m_offsets[i];
                    sum += p.m_picks[i];
                }
                sums[static_cast<size_t>(t)] = sum + static_cast<double>(rows);
            });
        // Threads are started and joined in every iteration, so that cost is part of the measured
        // read time.
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(state.iterations() * kIterationPicks);
    state.SetBytesProcessed(state.iterations() * kIterationPicks * DelayTimeJob_BigData_Picks::kBytesPerPick);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const SurveySize small = sizeFrom("VELMORA_BENCH_PICKS_SMALL", {1000, 1000, 1});
    const SurveySize large = sizeFrom("VELMORA_BENCH_PICKS_LARGE", {2000, 5000, 2});
    // The library appends "/iterations:1" and "/manual_time" to the name because of the settings
    // chained here. The ratio list below spells out the full names, so a change to these settings
    // needs the same change there.
    benchmark::RegisterBenchmark("BM_Job/small", [small](benchmark::State& s) { bmJob(s, small, "small"); })
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_Job/large", [large](benchmark::State& s) { bmJob(s, large, "large"); })
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_DelayTimeIteration", BM_DelayTimeIteration)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_StreamPickArrays", BM_StreamPickArrays)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // A filtered or failed benchmark leaves no entry in peaks(), so both labels are checked before
    // at() is called, and a zero small peak is kept out of the division.
    steps.afterRatios = [](const RatioReporter&) {
        const auto& p = peaks();
        if (p.count("small") && p.count("large") && p.at("small") > 0)
            std::printf("  %-46s %8.3f  (%lld KiB / %lld KiB)\n", "job peak memory, large vs small survey",
                        static_cast<double>(p.at("large")) / static_cast<double>(p.at("small")),
                        static_cast<long long>(p.at("large")), static_cast<long long>(p.at("small")));
    };
    const int code = runWithRatios(
        argc, argv,
        {
            {"job wall time, large vs small survey", "BM_Job/large/iterations:1/manual_time",
             "BM_Job/small/iterations:1/manual_time"},
            {"one delay-time iteration (memory) vs streaming read of the picks", "BM_DelayTimeIteration/real_time",
             "BM_StreamPickArrays/real_time"},
        },
        "Ratios (time / time of the comparison):", steps);
    // The job goes while the application lives: its end sends a status
    // message.
    iterationSetupSlot().reset();
    return code;
}
