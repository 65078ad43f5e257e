/*
 * Tests the CPU AANS tomography job from two sides: its static helpers on small tables of numbers,
 * and whole runs on synthetic surveys with analytic picks. A whole run builds a survey home, makes
 * options over it, creates the job through jobFor with a fixed thread count and memory size, and
 * runs it with its output captured. Results are then read back from disk through the model's
 * description, its history and the trace tables, so saving is tested along with computing. The
 * survey home must outlive the job and the reads after it.
 */
#include "data/Job/TomoAANS/aans_job_cpu.h"

#include "data/AANS/aans_model.h"
#include "data/Job/tomoinversion_table.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/data/Job/tomojob_testsupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

using SurveyHome = TomoSurveyHome<AansSurvey>;

// Both hooks return fixed numbers, so how work is split over workers and model copies does not
// depend on the machine running the tests. The default of 64 * 1024 MiB (64 GiB) leaves room for a
// copy per worker; passing 1 MiB instead forces two workers onto one copy.
std::unique_ptr<AANS_Job_CPU> jobFor(const std::shared_ptr<DataStore>& options, unsigned threads = 2,
                                     int64_t memoryMb = 64 * 1024)
{
    auto job = tomoJob<AANS_Job_CPU>(options);
    job->m_hardwareThreads = [threads] { return threads; };
    job->m_physicalMemoryMb = [memoryMb] { return memoryMb; };
    return job;
}

// Gives the position of the first match, or lines.size() when there is none. Callers must compare
// the result with size() before using it as an index.
size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

}  // namespace

// A model copy is budgeted at three times the model's size. Copies are memory / (3 * model), at
// least one and at most one per thread; where there are fewer copies than threads, two workers
// share each. With 900 MiB and a 100 MiB model that gives 900 / 300 = 3 copies for 8 threads.
TEST(AANS_Job_CPU, ThreadsAndCopiesFollowTheMachine)
{
    struct Case {
        unsigned hardware;
        int64_t memoryMb;
        int64_t modelMb;
        int32_t threads, copies, perCopy;
    };
    const Case cases[] = {
        {8, 3 * 100 * 8, 100, 8, 8, 1},   // room for 8 copies
        {8, 3 * 100 * 20, 100, 8, 8, 1},  // room for more: never more copies than threads
        {8, 3 * 100 * 3, 100, 8, 3, 2},   // 3 copies of 2 workers
        {8, 3 * 100, 100, 8, 1, 2},       // one copy shared by two workers
        {8, 100, 1000, 8, 1, 2},          // a model beyond a third of the memory still gets a copy
        {1, 1 << 20, 1, 2, 2, 1},         // one hardware thread still gives two
        {0, 1 << 20, 1, 2, 2, 1},         // an unknown count too
        {1000, 1 << 30, 1, 256, 256, 1},  // capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hardware) + " threads, " + std::to_string(c.memoryMb) + " MiB");
        // The outputs are filled by reference. No row expects 0, so one that is left unwritten
        // fails the comparison.
        int32_t threads = 0, copies = 0, perCopy = 0;
        AANS_Job_CPU::threads_size(c.hardware, c.memoryMb, c.modelMb, threads, copies, perCopy);
        EXPECT_EQ(threads, c.threads);
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(perCopy, c.perCopy);
    }
}

// Checks how the sums gathered over a pass become means in place: the error and residual columns
// hold sums before the call and means after it, while the velocity goes into a column of its own.
TEST(AANS_Job_CPU, AveragesOfThePassSums)
{
    // The first five fields are the sums put into the table, the last three the values expected
    // after the call.
    struct Row {
        double count, error, residual, vSum, vCount;
        double meanError, meanResidual, velocity;
    };
    // In the third row the count of 0.8 still divides the residual, 4.0 / 0.8 = 5, while the error
    // becomes 0. In the last row the means would be 4000 / 2 = 2000 and -3000 / 2 = -1500, so the
    // limit of 999 applies to both signs.
    const Row rows[] = {
        {1.00001, 5.0, -2.0, 3000.0, 2.0, 5.0 / 1.00001, -2.0 / 1.00001, 1500.0},  // one traced pick
        {0.00001, 5.0, -2.0, 0.0, 0.2, 0.0, 0.0, 7.0},                             // none: means 0
        {0.8, 5.0, 4.0, 0.0, 0.0, 0.0, 5.0, 7.0},                                  // a residual mean, no error
        {2.0, 4000.0, -3000.0, 0.0, 0.0, 0.0, 0.0, 7.0},                           // means beyond 999 become 0
    };
    auto t = std::make_shared<Table>("Shot", sizeof(rows) / sizeof(rows[0]));
    const int32_t cc = t->column_add(Hdr::AANS_Count, ColumnType::Double);
    const int32_t ce = t->column_add(Hdr::AANS_Error, ColumnType::Double);
    const int32_t cr = t->column_add(Hdr::AANS_Residual, ColumnType::Double);
    const int32_t cs = t->column_add(Hdr::AANS_DirectVelocity_Sum, ColumnType::Double);
    const int32_t cn = t->column_add(Hdr::AANS_DirectVelocity_Count, ColumnType::Double);
    const int32_t cv = t->column_add(Hdr::AANS_DirectVelocity, ColumnType::Double);
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        t->putDouble(i, cc, rows[i].count);
        t->putDouble(i, ce, rows[i].error);
        t->putDouble(i, cr, rows[i].residual);
        t->putDouble(i, cs, rows[i].vSum);
        t->putDouble(i, cn, rows[i].vCount);
        // A starting value that no sum produces. It shows that the velocity is replaced only where
        // its own count suffices: 3000 / 2 = 1500 in the first row, but still 7 with counts of 0.2
        // and 0.
        t->putDouble(i, cv, 7.0);
    }
    AANS_Job_CPU::finish_averages(t);
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(t->getDouble(i, ce), rows[i].meanError, 1e-9);
        EXPECT_NEAR(t->getDouble(i, cr), rows[i].meanResidual, 1e-9);
        EXPECT_NEAR(t->getDouble(i, cv), rows[i].velocity, 1e-9);
    }
    // The weight column was not created above, so finding it here means the call added it.
    EXPECT_GE(t->column_index(Hdr::AANS_Weight, -1), 0) << "missing sum columns are added";
}

// The start model already has the survey's true velocity, so the predicted picks must match the
// analytic ones without any update. The seven iterations asked for do not matter in this mode: one
// pass runs, and its results go into the start model instead of a new one.
TEST(AANS_Job_CPU, JustComputingTheErrorPredictsAHalfSpaceIntoTheSourceModel)
{
    SurveyHome home(AansSurvey::halfSpace(2000.0));
    auto o = home.options({{"JustComputeError", "1"}, {"leIterations", "7"}});
    // By the rule of three times the model's size, 24 MiB holds 8 copies of a 1 MiB model, but
    // only 4 of a 2 MiB one.
    auto job = jobFor(o, 8, 3 * 8);
    const std::string out = runQuietly(*job);
    ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
    EXPECT_EQ(job->info_get(JobInfo::JobName), "AANS tomography");
    EXPECT_EQ(job->m_passesDone, 1);
    EXPECT_EQ(o->value_get("leIterations", ""), "7") << "the count read goes back into the record";
    EXPECT_NE(out.find("Iteration 1 of 1"), std::string::npos);
    // The options name "result" as the output model, so this shows that the name is not used when
    // only the error is computed.
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(home.survey().modelFolder(home.root(), "result"))));

    const auto d = home.description("start");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->tree_get("LastExecution")->value_get("Information", ""), "Single CPU, iteration 10001");
    const auto picks = predictedPicks(home.root(), home.survey().line.merge);
    ASSERT_EQ(picks.size(), 21u * 41u);
    int64_t checked = 0;
    int64_t inSqlite = 0;
    for (const auto& p : picks) {
        // The tolerance below is relative, so it shrinks with the offset: 1 ms at 100 m (a pick of
        // 50 ms at 2000 m/s), but only 0.25 ms at 25 m.
        if (p.offset < 100.0) continue;
        ++checked;
        inSqlite += p.connection == 1 ? 1 : 0;
        EXPECT_NEAR(p.predicted, p.pick, 0.02 * p.pick) << "offset " << p.offset;
    }
    EXPECT_GT(checked, 700);
    // The odd shots, 10 of the 21, are in the SQLite dataset. They give 10 * 41 = 410 picks before
    // the near offsets are dropped.
    EXPECT_GT(inSqlite, 300) << "both kinds of trace table get the predicted picks";
    // The default of -1 turns a missing entry into a failure of the next check, not an exception
    // from stod.
    const double err = std::stod(d->value_get("UpdateError", "-1"));
    EXPECT_GE(err, 0.0);
    EXPECT_LT(err, 2.0);
}

TEST(AANS_Job_CPU, ATwoLayerSurveyLowersTheErrorAndSavesEveryPass)
{
    // The start velocity of 1200 lies between the layer's 800 and the 2000 below it, so the first
    // pass has an error for the updates to reduce. The interface at 20 m gives a delay of about
    // 22.9 ms on each side.
    SurveyHome home(AansSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0));
    auto job = jobFor(home.options({{"leMinVel", "500"}}));
    std::vector<std::string> statuses;
    const std::string out = runQuietly(*job);
    ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
    EXPECT_EQ(job->m_passesDone, 13) << "I + 1 passes";
    // The log counts the passes the job runs, the last one included.
    for (const char* counted : {"Iteration 1 of 13", "Iteration 13 of 13"})
        EXPECT_NE(out.find(counted), std::string::npos) << counted;
    EXPECT_EQ(out.find("Iteration 13 of 12"), std::string::npos) << "counted against the updates alone";

    const std::string folder = home.survey().modelFolder(home.root(), "result");
    const auto d = home.description("result");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->tree_get("LastExecution")->value_get("Information", ""), "Single CPU, iteration 13");
    const double last = std::stod(d->value_get("UpdateError", "-1"));
    EXPECT_EQ(d->value_get("UpdateError", ""), format_c("%f", last)) << "\"%f\" in the C locale";

    const auto h = home.history("result");
    const size_t begin = indexOf(h, "Begin tomo update");
    ASSERT_LT(begin, h.size());
    EXPECT_EQ(h[begin + 1], "Source model: start");
    EXPECT_EQ(h[begin + 2], "Number of iterations: 12");
    const size_t weighting = indexOf(h, "Depth-index weighting - squared");
    ASSERT_LT(weighting, h.size());
    // A missing pick line also fails here, since indexOf then returns h.size(), which is not below
    // weighting.
    EXPECT_LT(indexOf(h, "Pick version = Pick_User"), weighting) << "the run's options follow the preparation's";
    // The first pass's error, from its history line.
    const auto first = std::find_if(h.begin(), h.end(), [](const std::string& l) { return l.rfind("Iter 1, Err = ", 0) == 0; });
    ASSERT_NE(first, h.end());
    const double firstErr = std::stod(first->substr(std::string("Iter 1, Err = ").size()));
    EXPECT_LT(last, firstErr);
    EXPECT_EQ(std::count_if(h.begin(), h.end(), [](const std::string& l) { return l.rfind("Iter ", 0) == 0; }), 13);

    // The profiles are numbered from 0, so 13 passes end at Iter_12. An entry may be a file or a
    // folder; either counts as saved.
    for (const char* file : {"VerticalProfiles/H_2000_Iter_0", "VerticalProfiles/H_2000_Iter_12", "threed.data"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/" + file)) ||
                    fs().dir_exists(VelmoraAppData::root_path_of(folder + "/" + file)))
            << file;
    // GoogleTest allows one stdout capture at a time. This one must end before predictedPicks,
    // which starts its own, and the inner block closes the merge before that function opens it
    // again.
    testing::internal::CaptureStdout();
    std::shared_ptr<AANS_Model> reopened;
    {
        Program_Merge merge(home.survey().line.merge, VelmoraAppData::data_root(home.root()), false, -9999);
        reopened = merge.aans_get("result", false);
        ASSERT_TRUE(reopened);
        for (const char* grid : {Hdr::AANS_Error, Hdr::AANS_Residual, Hdr::AANS_DirectVelocity})
            EXPECT_TRUE(reopened->grid_exists(grid)) << grid;
        EXPECT_TRUE(reopened->geom_hasColumn(Hdr::AANS_Error_SC));
    }
    testing::internal::GetCapturedStdout();
    const auto picks = predictedPicks(home.root(), home.survey().line.merge);
    ASSERT_FALSE(picks.empty());
    for (const auto& p : picks) {
        // Picks of 10 ms or less are not staged: their traces keep -9999.
        if (p.pick > 10.0)
            EXPECT_GT(p.predicted, 0.0) << "offset " << p.offset;
        else
            EXPECT_EQ(p.predicted, -9999.0) << "offset " << p.offset;
    }
}

// Also where the worker left out shares its model copy with one that runs:
// that one adds without waiting for it.
TEST(AANS_Job_CPU, AWorkerThreadThatCannotStartIsReportedOnceAndItsTracesStillRun)
{
    for (const int64_t memoryMb : {int64_t{64 * 1024}, int64_t{1}}) {
        SCOPED_TRACE(memoryMb);
        SurveyHome home(AansSurvey::halfSpace(2000.0));
        auto job = jobFor(home.options({{"JustComputeError", "1"}}), 4, memoryMb);
        // The counter is shared because std::function may copy the starter; every copy must go on
        // with the same count.
        auto starts = std::make_shared<int>(0);
        // Odd starts succeed and even ones throw the error std::thread itself gives when the
        // system has no thread left. With two workers on one copy, the second start is the one
        // that fails.
        job->m_threadStarter = [starts](std::function<void()> body) -> std::thread {
            if (++*starts % 2 == 0)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        };
        Reports reports;
        const std::string out = runQuietly(*job);
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
        const auto messages = reports.messages();
        // However many starts fail in a run, one message is expected.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) { return m.find("cannot start") != std::string::npos; }),
                  1);
        int64_t checked = 0;
        for (const auto& p : predictedPicks(home.root(), home.survey().line.merge))
            if (p.pick > 10.0) {
                ++checked;
                EXPECT_GT(p.predicted, 0.0) << "the left-over shares ran";
            }
        // Of the 21 * 41 = 861 picks, the 21 at zero offset are not above 10 ms. The nearest
        // others, at 25 m, take 12.5 ms, which leaves 840.
        EXPECT_EQ(checked, 840);
    }
}

// The workers' sums go into the tables in the workers' order, not in the
// order they finish, and workers that share a model copy add into it by
// turns: two runs of one survey on several threads store the same bytes,
// also on a line of fewer shots than an integer column's minimum length.
TEST(AANS_Job_CPU, TwoRunsOfOneSurveyStoreTheSameTables)
{
    struct Case {
        const char* what;
        AansSurvey survey;
        int64_t memoryMb;
    };
    const Case cases[] = {
        {"a copy for each worker", AansSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0), 64 * 1024},
        {"two workers on one copy", AansSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0), 1},
        {"a short line", AansSurvey::shortLine(2000.0), 64 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The callback runs the job in the home it is given and returns the stored tables of the
        // result model for the comparison. Three updates carry a difference in the order of adding
        // from one pass into the next.
        expectTwoRunsStoreTheSameTables(c.survey, [&c](auto& home) {
            auto job = jobFor(home.options({{"leMinVel", "500"}, {"leIterations", "3"}}), 6, c.memoryMb);
            const std::string out = runQuietly(*job);
            EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
            return home.tableFiles("result");
        });
    }
}
