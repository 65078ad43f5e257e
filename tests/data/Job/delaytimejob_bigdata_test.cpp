/*
 * Checks the ungridded delay-time job from its options to its saved solution, mostly against a
 * survey written to a folder of its own. Tests put a record on a job, fix the thread count and
 * memory it believes it has, then call prepare() to look at workers and picks, or run() to look at
 * the result, the reports and the model's files. A few skip both and call one step on values or
 * tables made by hand. The failure tests compare files before and after a run, so setup must be
 * finished before the first reading.
 */
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/joboptions.h"

#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/Job/delaytimejob_grid.h"
#include "data/DelayTime/dt_tablewrapper_merge.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/jobrecord_testing.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A job over the options with the machine given.
std::unique_ptr<DelayTimeJob_BigData> jobFor(const std::shared_ptr<DataStore>& options, unsigned threads = 4,
                                             int64_t memoryMb = 64 * 1024)
{
    // The two hooks replace what the job would learn from the real machine, so worker counts and
    // the choice of memory or disk come out the same wherever the tests run. Each lambda copies
    // its value, since the job outlives this call.
    auto job = std::make_unique<DelayTimeJob_BigData>();
    job->record_replace(options);
    job->m_hardwareThreads = [threads] { return threads; };
    job->m_physicalMemoryMb = [memoryMb] { return memoryMb; };
    return job;
}

// The bytes of the model's shot and station tables as the memory check
// counts them.
int64_t geometryBytes(const DelayTimeJob_BigData& job)
{
    auto b = std::make_shared<Buffer>(1000);
    job.m_shotTable->serialize(b);
    job.m_stationTable->serialize(b);
    return static_cast<int64_t>(b->position());
}

}  // namespace

// Each row sets one option in an otherwise minimal record. A refused value must be named by its
// quoted key in the refusal text; an accepted one must give no refusal and reach its field
// unchanged, as 0.3 does for leNonlinearCompression while 0.1 is refused.
TEST(DelayTimeJob_BigData, OptionsAreReadAsGivenWithinTheirRangesAndRefusedOutside)
{
    struct Case {
        const char* key;
        const char* text;
        double expected;  // NAN: refused
    };
    const Case cases[] = {
        {"leDecimation", "0", NAN},          {"leDecimation", "100", 100},
        {"leSmoothDtRadius", "5", NAN},      {"leSmoothDtRadius", "5000", 5000},
        {"leNonlinearCompression", "0.1", NAN}, {"leNonlinearCompression", "0.3", 0.3},
        {"leLinearCompression", "nan", NAN}, {"leMinFold", "0", NAN},
        {"leSmoothPercent", "5000", NAN},    {"leSmoothPercent", "12.5", 12.5},
        {"combo_smooth_method", "7", NAN},   {"combo_smooth_method", "1", 1},
        {"leSmoothRadius", "100", NAN},      {"leSmoothRadius", "30000", 30000},
    };
    const JobOptions& declared = DelayTimeJob_BigData::declaredOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        DelayTimeJob_BigData job;
        job.record_replace(std::make_shared<DataStore>());
        recordOf(job).value_set("chk_smooth_dt", "1");
        // The model a run solves, without which the record does not fit.
        recordOf(job).value_set("ModelName_DelayTime", "Model");
        recordOf(job).value_set(c.key, c.text);
        const std::string refusal = declared.refusal(recordOf(job));
        // NAN is unequal to itself, so the marker for a refused value has to be found with isnan
        // and not with ==. A refused row ends here, before readOptions is called on a record that
        // does not fit.
        if (std::isnan(c.expected)) {
            EXPECT_NE(refusal.find(std::string("\"") + c.key + "\""), std::string::npos) << refusal;
            continue;
        }
        EXPECT_EQ(refusal, "");
        job.readOptions();
        const std::map<std::string, double> fields = {
            {"leDecimation", job.m_decimation},
            {"leSmoothDtRadius", job.m_smoothDTRadius},
            {"leNonlinearCompression", job.m_nonlinearCompression},
            {"leLinearCompression", job.m_linearCompression},
            {"leMinFold", job.m_minFold},
            {"leSmoothPercent", job.m_smoothPercent},
            {"combo_smooth_method", job.m_smoothMethod},
            {"leSmoothRadius", job.m_smoothRadius},
        };
        EXPECT_DOUBLE_EQ(fields.at(c.key), c.expected);
    }
    // The far-branch distance counts, and is checked, only when far
    // branches are left out.
    DelayTimeJob_BigData job;
    job.record_replace(std::make_shared<DataStore>());
    recordOf(job).value_set("ModelName_DelayTime", "Model");
    recordOf(job).value_set("leBranchDist", "100");
    EXPECT_EQ(declared.refusal(recordOf(job)), "");
    job.readOptions();
    // The record says 100, but chkIgnoreFarBranch is not set, so the field reads 2000 and the 100
    // is neither used nor refused.
    EXPECT_DOUBLE_EQ(job.m_branchDistance, 2000.0);
    recordOf(job).value_set("chkIgnoreFarBranch", "1");
    EXPECT_NE(declared.refusal(recordOf(job)).find("\"leBranchDist\""), std::string::npos);
    recordOf(job).value_set("leBranchDist", "500");
    // The same job reads its options a second time, so this also shows that a new read replaces
    // the 2000 left by the first one.
    job.readOptions();
    EXPECT_DOUBLE_EQ(job.m_branchDistance, 500.0);
    EXPECT_EQ(job.m_analysis, Hdr::DTA_Analysis_Sequence);
    EXPECT_EQ(job.m_pickName, "Pick_User");
}

// The block size is the row count divided by the worker count, rounded up: 10 rows over 4 workers
// give 3, so the starts are 0, 3, 6 and 9 and the last worker gets the 1 row left. Blocks must
// neither overlap nor leave a gap, or picks would be counted twice or lost.
TEST(DelayTimeJob_BigData, DiskModeSplitsEveryPickTableIntoBlocks)
{
    std::vector<std::pair<int64_t, int64_t>> blocks;
    for (int32_t t = 0; t < 4; ++t) {
        int64_t start = 0, count = 0;
        DelayTimeJob_BigData::diskBlock(10, 4, t, start, count);
        blocks.emplace_back(start, count);
    }
    EXPECT_EQ(blocks, (std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {3, 3}, {6, 3}, {9, 1}}));
    int64_t start = 0, count = 0;
    // 2 rows over 4 workers make blocks of 1, so worker 3 would begin past the end; its count has
    // to be 0 and not negative.
    DelayTimeJob_BigData::diskBlock(2, 4, 3, start, count);
    EXPECT_EQ(count, 0) << "more workers than rows";
}

// The cases trace how the number of workers and the mode are chosen. Threads are held between 1
// and 16, so 64 gives 16 and 0 gives 1. When memory is asked for but too small for 16 workers, the
// count drops to 8; if the picks still do not fit, they go to disk and 8 workers remain. With
// memory not asked for, the picks go to disk with the full 16.
TEST(DelayTimeJob_BigData, WorkersAndModeFollowTheMachine)
{
    SurveyRoot root;
    const int64_t picks = root.survey().refractedPickCount();
    // Sizes of the memory check: 15 bytes a pick and the geometry once per
    // worker, against half the memory.
    int64_t geometry = 0;
    {
        auto probe = jobFor(root.options());
        ASSERT_TRUE(probe->prepare());
        geometry = geometryBytes(*probe);
    }
    // The job is given whole MiB, so the bytes are rounded up: 1048577 bytes become 2 MiB.
    const auto mib = [](int64_t bytes) { return (bytes + 1048575) / 1048576; };
    const int64_t plenty = 64 * 1024;
    // Between the needs of 8 and of 16 workers: 8 workers in memory.
    const int64_t between = mib(2 * (15 * picks + 12 * geometry));
    // Twelve copies of the geometry lie halfway between the needs of 8 and of 16 workers, doubled
    // because half the memory counts. Rounding up adds almost 1 MiB at worst, which could pass the
    // need of 16 workers when the geometry is small; these two asserts stop the test if the figure
    // leaves the gap.
    ASSERT_LT(2 * (15 * picks + 8 * geometry), between * 1048576);
    ASSERT_GT(2 * (15 * picks + 16 * geometry), between * 1048576);
    struct Case {
        unsigned threads;
        int64_t memoryMb;
        bool askMemory;
        size_t workers;
        bool memoryMode;
    };
    const Case cases[] = {
        {64, plenty, true, 16, true},  {4, plenty, true, 4, true},  {0, plenty, true, 1, true},
        {16, between, true, 8, true},  {16, 1, true, 8, false},     {4, 1, true, 4, false},
        {64, plenty, false, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + " memory " + std::to_string(c.memoryMb) + " MiB");
        auto job = jobFor(root.options({{"chk_memory", c.askMemory ? "1" : "0"}}), c.threads, c.memoryMb);
        ASSERT_TRUE(job->prepare());
        EXPECT_EQ(job->m_workers.size(), c.workers);
        EXPECT_EQ(job->m_memoryMode, c.memoryMode);
        // In memory mode one shared store holds the picks; on disk each worker has its own rows
        // and the counts are added up. Both ways must arrive at the survey's number, so that no
        // pick is lost or taken twice.
        int64_t held = c.memoryMode ? job->m_picks->m_count : 0;
        for (const auto& w : job->m_workers) {
            EXPECT_EQ(w->m_memoryMode, c.memoryMode);
            EXPECT_EQ(w->m_count, static_cast<int32_t>(c.workers));
            if (!c.memoryMode) {
                held += w->m_pickRows;
                int64_t start = 0, count = 0;
                DelayTimeJob_BigData::diskBlock(picks, static_cast<int32_t>(c.workers), w->m_index, start, count);
                EXPECT_EQ(w->m_pickRows, count);
            }
        }
        EXPECT_EQ(held, picks);
    }
}

// In memory an offset is kept as a whole number of metres, cut and not rounded, so 74.1 m becomes
// 74. The second half gives the job a survey whose offsets are too large for that and expects it
// to use the disk, although the same options and memory gave memory mode before.
TEST(DelayTimeJob_BigData, MemoryModeHoldsWholeOffsetsAndFarOffsetsStayOnDisk)
{
    // Offsets of 24.7 m steps: whole units in memory.
    DelayTimeSurvey fine;
    fine.spacing = 24.7;
    SurveyRoot near(fine);
    auto job = jobFor(near.options());
    ASSERT_TRUE(job->prepare());
    ASSERT_TRUE(job->m_memoryMode);
    const auto& p = *job->m_picks;
    ASSERT_EQ(p.m_count, fine.refractedPickCount());
    // Multisets compare the offsets without regard to the order in which the job holds its picks,
    // yet still count repeats, since many pairs of shot and station share an offset.
    std::multiset<int> expected, held;
    for (int32_t s = 0; s < fine.shots; ++s)
        for (int32_t r = 0; r < fine.stations; ++r) {
            const double offset = std::fabs(fine.stationX(r) - fine.shotX(s));
            if (offset >= fine.minOffset) expected.insert(static_cast<int>(static_cast<float>(offset)));
        }
    for (int64_t i = 0; i < p.m_count; ++i) held.insert(p.m_offsets[static_cast<size_t>(i)]);
    EXPECT_EQ(held, expected);

    // Offsets up to 69,300 m would wrap in 16 bits: the picks stay on disk.
    DelayTimeSurvey wide;
    // 99 steps of 700 m make the 69,300 m, which as an unsigned 16-bit number would read 3,764.
    wide.spacing = 700.0;
    wide.period = 35000.0;
    SurveyRoot far(wide);
    testing::internal::CaptureStdout();
    auto farJob = jobFor(far.options());
    const bool prepared = farJob->prepare();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(farJob->m_memoryMode);
    EXPECT_EQ(farJob->m_picks->m_count, 0);
    EXPECT_NE(out.find("offsets of 65,536 or more"), std::string::npos);
    int64_t rows = 0;
    for (const auto& w : farJob->m_workers) rows += w->m_pickRows;
    EXPECT_EQ(rows, wide.refractedPickCount());
}

// Each case names a model or merge the job cannot open, and run() must end as Failed with the
// reason reported and no worker left. The records are read before the first case and after the
// last, so a changed file shows up by its own name and not by the case that changed it.
TEST(DelayTimeJob_BigData, AJobThatCannotWorkFailsAndSavesNothing)
{
    SurveyRoot root;
    // The model's and the merge's records, as they were before.
    const std::vector<std::string> records = {root.survey().modelFolder(root.root()) + "/Description.file",
                                              root.survey().mergeFolder(root.root()) + "/Description.file",
                                              root.survey().mergeFolder(root.root()) + "/Model"};
    const std::vector<std::string> before = filesHex(records);
    struct Case {
        const char* what;
        std::map<std::string, std::string> options;
        const char* reported;
    };
    const Case cases[] = {
        {"model name with a path", {{Hdr::ModelName_DelayTime, "../dt"}}, "refused delay-time model name"},
        {"empty model name", {{Hdr::ModelName_DelayTime, ""}}, "refused delay-time model name"},
        {"missing model", {{Hdr::ModelName_DelayTime, "other"}}, "no delay-time model"},
        {"missing merge", {{Hdr::Merge_Name, "Elsewhere"}}, "no merge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        auto job = jobFor(root.options(c.options));
        job->run();
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Failed);
        EXPECT_TRUE(reports.any(c.reported)) << testing::PrintToString(reports.messages());
        EXPECT_TRUE(job->m_workers.empty());
    }
    const std::vector<std::string> after = filesHex(records);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(after[i], before[i]) << records[i];
    for (const char* absent : {"/Merges/Survey/DelayTime/other", "/Merges/Elsewhere", "/Merges/Survey/DelayTime/..dt"})
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root.root() + absent))) << absent;
}

// Runs four cases for each of the two jobs, each on a survey written anew, so no run starts from
// what another left. The merge folder is read around run(): everything the setup adds has to be in
// place before the first reading and has to stay until the second.
TEST(DelayTimeJob_BigData, BothJobsWithNothingToSolveOrNoWayToSaveFailAndLeaveTheModelAsItWas)
{
    // What a new user meets: the default pick column missing from the merge,
    // branch windows that hold no pick, a model fresh from "Create new delay
    // time model" (no branch set), and a model whose error statistics
    // (saved after its description, grids and model grid) cannot be saved: a
    // folder stands in their place. Each ends "Failed" with the model's files
    // unchanged: the saves of a solution land together or not at all.
    DelayTimeSurvey noPicks;
    noPicks.minOffset = 50000.0;
    struct Case {
        const char* what;
        DelayTimeSurvey survey;
        std::map<std::string, std::string> options;
        const char* reported;  // the one report; null: the save's own
        bool freshModel;
        const char* blocked;  // a file of the model that a folder takes
    };
    const Case cases[] = {
        {"missing pick column", DelayTimeSurvey(), {{"Pick_Name", "Pick_Other"}},
         "no dataset of merge \"Survey\" has the pick column \"Pick_Other\"", false, nullptr},
        {"no pick in the windows", noPicks, {}, "no pick of \"Pick_User\" lies inside the offset windows", false,
         nullptr},
        {"no branch set", DelayTimeSurvey(), {{Hdr::ModelName_DelayTime, "fresh"}}, "has no branch set", true,
         nullptr},
        {"error statistics cannot be saved", DelayTimeSurvey(), {}, nullptr, false, "error_offset.csv"},
    };
    for (const char* className : {DelayTimeJob_BigData::kClassName, DelayTimeJob_Grid::kClassName}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(className) + ": " + c.what);
            SurveyRoot root(c.survey);
            const std::string merge = c.survey.mergeFolder(root.root());
            const std::string blocked =
                c.blocked ? c.survey.modelFolder(root.root()) + "/" + c.blocked : std::string();
            // The new model is built from the opened merge's tables and grid, with no branch
            // passed to it. This happens before the first reading of the folder, so whatever it
            // writes does not count as a change made by the job.
            if (c.freshModel) {
                testing::internal::CaptureStdout();
                Program_Merge opened(c.survey.merge, VelmoraAppData::data_root(root.root()), false, -9999);
                const RootPath folder = VelmoraAppData::root_path_of(merge).child("DelayTime", "fresh");
                VELMORA_SETUP(fs().dir_create(folder));
                Model_DT fresh(folder, "fresh", opened.shot_table(), opened.station_table(),
                               opened.model_grid());
                testing::internal::GetCapturedStdout();
            }
            std::unique_ptr<FileInTheWay> inTheWay;
            // The folder goes in before the first reading and comes out after the second, so that
            // the obstacle itself does not appear as a difference.
            if (c.blocked) inTheWay = std::make_unique<FileInTheWay>(blocked, true);
            const auto before = folderBytes(merge);
            std::unique_ptr<Job_Base> job;
            if (className == std::string(DelayTimeJob_BigData::kClassName)) job = jobFor(root.options(c.options));
            else job = std::make_unique<DelayTimeJob_Grid>();
            job->record_replace(root.options(c.options, className));
            Reports reports;
            testing::internal::CaptureStdout();
            job->run();
            const std::string out = testing::internal::GetCapturedStdout();
            const auto after = folderBytes(merge);
            if (inTheWay) inTheWay->restore();
            EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Failed) << out;
            const auto messages = reports.messages();
            if (c.reported) {
                ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
                EXPECT_NE(messages[0].find(c.reported), std::string::npos) << messages[0];
                EXPECT_FALSE(job->saveFailed());
            } else {
                EXPECT_EQ(job->saveFailure().text(), blocked);
                EXPECT_LE(messages.size(), 1u) << "the saves stop at the first failure "
                                              << testing::PrintToString(messages);
                // The comment names the file and says why it failed.
                const auto comments = job->comments();
                const std::string begins = "Could not save " + blocked + ": ";
                const std::string ends = "; the job's results are incomplete";
                EXPECT_NE(std::find_if(comments.begin(), comments.end(),
                                       [&](const std::string& line) {
                                           // The length is tested first: line.size() - ends.size()
                                           // is unsigned and would wrap on a short line. Being
                                           // strictly longer than both parts also proves that some
                                           // text, the reason, stands between them.
                                           return line.size() > begins.size() + ends.size() &&
                                                  line.rfind(begins, 0) == 0 &&
                                                  line.compare(line.size() - ends.size(), ends.size(), ends) == 0;
                                       }),
                          comments.end())
                    << testing::PrintToString(comments);
            }
            // This covers the files saved before error_offset.csv too: they must hold their old
            // bytes, although their own saves met no obstacle.
            EXPECT_EQ(changedFiles(before, after), std::vector<std::string>{});
        }
    }
}

TEST(DelayTimeJob_BigData, JustDelayTimesKeepTheVelocitiesOfTheTables)
{
    // With the true velocity in the tables the delay times come out right
    // and the velocities stay; without any, every pick is left out for its
    // velocity: no station reaches the minimum fold, the run fails with the
    // counts, and the model keeps no delay times.
    for (const bool withVelocity : {true, false}) {
        SCOPED_TRACE(withVelocity ? "velocity 2500" : "no velocity");
        SurveyRoot root;
        if (withVelocity) {
            Program_Merge merge(root.survey().merge, VelmoraAppData::data_root(root.root()), false, -9999);
            auto model = merge.delayTime_get(root.survey().model, false);
            EXPECT_TRUE(model->geom_assignColumn("Velocity_1", 2500.0));
        }
        testing::internal::CaptureStdout();
        auto job = jobFor(root.options({{Hdr::DTA_Analysis, Hdr::DTA_Analysis_JustDT}}));
        job->run();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(job->info_get(JobInfo::Result), withVelocity ? JobInfo::Success : JobInfo::Failed);
        EXPECT_EQ(root.description()->tree_get("LastExecution")->value_get("Information", ""),
                  withVelocity ? "Ungridded, iteration 15" : "");
        const DelayTimeSolution solved = root.survey().solution(root.root());
        if (!withVelocity) {
            EXPECT_NE(out.find("0 of " + std::to_string(root.survey().stationCount()) + " stations and 0 of " +
                               std::to_string(root.survey().shotCount()) +
                               " shots reach the minimum fold of 5 picks; nothing is saved"),
                      std::string::npos);
            EXPECT_FALSE(solved.found) << "the fresh model stays unsolved";
        }
        if (withVelocity) {
            ASSERT_TRUE(solved.found);
            EXPECT_LT(solved.stationDelayRms, 2.0);
            // Equality and not a tolerance: the tables were given the true 2500 and a run of this
            // kind must not touch them, whereas the delay times are solved and so get a margin.
            EXPECT_EQ(solved.velocityError, 0.0);
            EXPECT_EQ(out.find("picks skipped"), std::string::npos);
        } else {
            // One line a pass, not one a pick.
            size_t lines = 0;
            for (size_t at = out.find("picks skipped"); at != std::string::npos; at = out.find("picks skipped", at + 1))
                ++lines;
            EXPECT_EQ(lines, 14u);
        }
    }
}

// A worker's destructor removes the scratch folder if the worker created it through
// pickTable_create. Holding a path in m_scratchFolder is not enough, or a worker handed a folder
// would delete data that belongs to something else.
TEST(DelayTimeJob_BigData, WorkersRemoveOnlyTheScratchFoldersTheyMade)
{
    const std::string scratch = VelmoraAppData::instance().velmoraPath().text() + "/ScratchDisk";
    RootPath made;
    {
        DelayTimeJob_BigData_Thread worker;
        ASSERT_TRUE(worker.pickTable_create());
        made = worker.m_scratchFolder;
        EXPECT_EQ(made.text().rfind(scratch + "/", 0), 0u) << made.text();
        EXPECT_TRUE(fs().dir_exists(made));
    }
    EXPECT_FALSE(fs().dir_exists(made));

    // A folder named to a worker that did not make it stays.
    QTemporaryDir other;
    const RootPath kept = VelmoraAppData::root_path_of(other.path().toStdString()).child("picks");
    VELMORA_SETUP(fs().dir_create(kept));
    {
        DelayTimeJob_BigData_Thread worker;
        worker.m_scratchFolder = kept;
    }
    EXPECT_TRUE(fs().dir_exists(kept));
}

// A plain file takes the place of the ScratchDisk folder, so no folder can be made under that path
// and the run has to end without workers. An existing folder is moved aside for the time of the
// run and put back afterwards.
TEST(DelayTimeJob_BigData, NoWorkerWithoutScratchSpaceOnDisk)
{
    SurveyRoot root;
    // "ScratchDisk" a file: no worker can get a folder for its picks.
    const std::string scratch = VelmoraAppData::instance().velmoraPath().text() + "/ScratchDisk";
    const std::string aside = scratch + "_aside";
    ASSERT_TRUE(QDir().rename(QString::fromStdString(scratch), QString::fromStdString(aside)) ||
                !fs().dir_exists(VelmoraAppData::root_path_of(scratch)));
    {
        QFile blocker(QString::fromStdString(scratch));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Reports reports;
    testing::internal::CaptureStdout();
    // With 1 MiB the picks cannot be held in memory, which forces the disk path that needs the
    // scratch folder.
    auto job = jobFor(root.options(), 4, 1);
    job->run();
    testing::internal::GetCapturedStdout();
    // The obstacle is removed first, as the folder cannot be renamed onto an existing name. Both
    // steps come before the checks, so the cleanup does not depend on their outcome.
    QFile::remove(QString::fromStdString(scratch));
    QDir().rename(QString::fromStdString(aside), QString::fromStdString(scratch));
    EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Failed);
    // The merge's picks cannot be staged either: that is said first.
    EXPECT_TRUE(reports.any("no scratch table for the picks")) << testing::PrintToString(reports.messages());
    EXPECT_TRUE(job->m_workers.empty());
    EXPECT_FALSE(root.description()->tree_exists("LastExecution"));
}

// Calls the velocity step alone on tables built by hand. Refractor 1 must come down from 6000 to
// its maximum of 4500, and refractor 2, whose limits are not set here, must stay at 6000, for the
// shots as well as for the stations.
TEST(DelayTimeJob_BigData, VelocityLimitsHoldForTheirRefractorAndReachThePlanes)
{
    // Two refractors at 6000 everywhere; refractor 1 limited to 1500 .. 4500.
    DelayTimeJob_BigData job;
    const auto table = [](const char* name) {
        auto t = std::make_shared<Table>(name, 30);
        const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
        const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t v1 = t->column_add("Velocity_1", ColumnType::Float);
        const int32_t v2 = t->column_add("Velocity_2", ColumnType::Float);
        for (int32_t r = 0; r < 30; ++r) {
            t->putInt32(r, id, 100 + r);
            t->putDouble(r, e, 50.0 * r);
            t->putDouble(r, n, 0.0);
            t->putFloat(r, v1, 6000.0f);
            t->putFloat(r, v2, 6000.0f);
        }
        return t;
    };
    job.m_shotTable = table(Hdr::Shot);
    job.m_stationTable = table(Hdr::Station);
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0, 0, 50, 0, 40, 2);
    job.m_model = std::make_shared<Model_DT>(job.m_shotTable, job.m_stationTable, grid, DelayTimeSurvey().branch());
    job.m_branch = job.m_model->branch();
    job.m_refractorCount = 2;
    job.m_shotWrapper = std::make_shared<DT_TableWrapper_Merge>(job.m_shotTable, 2);
    job.m_stationWrapper = std::make_shared<DT_TableWrapper_Merge>(job.m_stationTable, 2);
    // The planes are loaded from the columns and start at 6000 too, so the 4500 expected in them
    // below must have been written there by the step.
    job.m_shotWrapper->loadAllFromTable();
    job.m_stationWrapper->loadAllFromTable();
    const auto limits = job.m_limits->entry_get(1);
    limits->Apply = true;
    limits->Minimum = 1500;
    limits->Maximum = 4500;
    job.m_smoothMethod = 1;
    job.m_smoothRadius = 500;
    testing::internal::CaptureStdout();
    job.compressAndSyncVelocities(3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("compressMethod = 3"), std::string::npos);
    // Table and wrapper are checked side by side because the velocity lives in both: a column
    // corrected without its plane would leave the two disagreeing.
    for (const auto& [t, w] :
         {std::pair{job.m_shotTable, job.m_shotWrapper}, std::pair{job.m_stationTable, job.m_stationWrapper}})
        for (int32_t r = 0; r < 30; ++r) {
            EXPECT_FLOAT_EQ(t->getFloat(r, t->column_index("Velocity_1", -1)), 4500.0f) << r;
            EXPECT_FLOAT_EQ(w->values(DT_TableWrapper_Merge::kPlaneVelocity, 1)[r], 4500.0f) << r;
            EXPECT_FLOAT_EQ(t->getFloat(r, t->column_index("Velocity_2", -1)), 6000.0f) << r;
        }
}
