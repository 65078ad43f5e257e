/*
 * Runs the two trace table jobs on small synthetic surveys on disk, then reads the column files
 * back and compares them row by row with values computed here. Most tests follow one path: write
 * the starting columns, build an options record, launch a job through runJob, check its "Result"
 * and comments, and reread the columns. The TraceTableJobs tests share one merge on disk, so three
 * columns are rewritten before each test, while other columns a test adds stay for the tests after
 * it. Further tests block column files, or kill a child process in mid-run, to show that a failed
 * change leaves the data as it was. The last two check a delay-time kill and the thread runner.
 */
#include "data/Job/tracetablemodification.h"
#include "data/Job/tracetablemodjob.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/mergepickjournal.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"

#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/tracetable_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Values = std::map<std::string, std::string>;
using Children = std::map<std::string, Values>;

// Builds the options a job is launched with: the merge "Line" under root, plain values on top, and
// one child store per operation. Children is a std::map, so operations are added in name order
// whatever order a test lists them in (PickKill before PickShift), and one record cannot hold the
// same operation twice.
std::shared_ptr<DataStore> record(const std::string& root, const Values& top, const Children& children)
{
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "Line");
    o->value_set(Hdr::VelmoraPath, root);
    // The caller's values go in after the defaults, so a test can replace the merge name, as the
    // "unknown merge" cases do with "None".
    for (const auto& [k, v] : top) o->value_set(k, v);
    for (const auto& [name, values] : children) {
        auto c = std::make_shared<DataStore>();
        for (const auto& [k, v] : values) c->value_set(k, v);
        o->tree_set(name, c);
    }
    return o;
}

// The two jobs under test. Tests that run both have to set "Killed" to 0 first, because
// TraceTableModJob walks live traces and would find none in the state SetUp leaves.
enum class Which { ModJob, Modification };

// Launches one job and returns what it printed, so that callers can add it to a failure message.
// Result and comments are copied out before the job object goes out of scope. With the default
// window of 5, the 12 traces of "Line" are walked in three steps. Don't call it while stdout is
// already being captured: GoogleTest allows one capture at a time.
std::string runJob(Which which, const std::shared_ptr<DataStore>& o, std::string* result = nullptr,
                   int64_t window = 5, std::vector<std::string>* comments = nullptr)
{
    testing::internal::CaptureStdout();
    // Takes the common base class, so both branches below share the launch and the copying
    // although their job types differ.
    const auto ran = [&](Job_Base& job) {
        job.launch(o);
        if (result) *result = job.info_get("Result");
        if (comments) *comments = job.comments();
    };
    if (which == Which::ModJob) {
        TraceTableModJob job(window);
        ran(job);
    } else {
        TraceTableModification job(window);
        ran(job);
    }
    return testing::internal::GetCapturedStdout();
}

// A line of 6 stations 10 m apart and shots at points 102 and 105: 12
// traces in one connection, walked in windows of 5. "Pick_User" holds
// offset / 2 ms except rows 0 (-9999), 1 (0) and 2 (-5); "Pick_B" holds 0 in
// even rows and 7 in odd ones; every trace is killed.
class TraceTableJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that TearDownTestSuite can delete it, which removes the directory
        // when the suite ends and not at static destruction. The merge is built once and used by
        // all tests of the suite.
        s_dir = new QTemporaryDir;
        s_line.stations = 6;
        s_line.shots = 2;
        s_line.shotStep = 3;
        s_line.samples = 10;
        ASSERT_TRUE(buildLineMerge(s_dir->path().toStdString(), "Line", s_line));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { reset(); }
    // The columns as every test starts from.
    void reset(double killed = 1.0)
    {
        columnsWrite(root(), "Line",
                     {{Hdr::Pick_User, [this](int64_t r, Table&) { return initialPick(r); }},
                      {"Pick_B", [](int64_t r, Table&) { return r % 2 ? 7.0 : 0.0; }},
                      {Hdr::Killed, [killed](int64_t, Table&) { return killed; }}});
    }
    std::string root() const { return s_dir->path().toStdString(); }
    int64_t traces() const { return int64_t(m_line.shots) * m_line.stations; }
    // Rows run through all stations of the first shot, then through those of the second. Row 8
    // gives shot 8 / 6 = 1 and station 8 % 6 = 2, both counted from 0. The distance is taken from
    // eastings alone.
    double offset(int64_t r) const
    {
        const int32_t shot = m_line.shotPoint(int32_t(r / m_line.stations));
        const int32_t station = m_line.stationPoint(int32_t(r % m_line.stations));
        return std::fabs(m_line.easting(station) - m_line.easting(shot));
    }
    // The first three rows hold the three kinds of value that are not a usable pick: the -9999
    // marker, zero and another negative number. The operations treat these differently, so
    // expectations must be worked out for each. Other rows can hold 0 too, where the station
    // stands at the shot.
    double initialPick(int64_t r) const { return r == 0 ? -9999.0 : r == 1 ? 0.0 : r == 2 ? -5.0 : offset(r) / 2.0; }
    double initialB(int64_t r) const { return r % 2 ? 7.0 : 0.0; }

    static QTemporaryDir* s_dir;
    static SyntheticLine s_line;
    // Read access to the shared line, so a test cannot change by accident the geometry that the
    // merge on disk was built with.
    const SyntheticLine& m_line = s_line;
};

QTemporaryDir* TraceTableJobs::s_dir = nullptr;
SyntheticLine TraceTableJobs::s_line;

}  // namespace

TEST_F(TraceTableJobs, EachOperationChangesTheSelectedRowsOfItsColumn)
{
    // One operation, the column it is meant to change, and a function giving the value expected in
    // each row after the run.
    struct Case {
        const char* what;
        bool modJob;  // also run by TraceTableModJob (on the live traces)
        Values top;
        Children children;
        const char* column;
        std::function<double(int64_t)> expected;
    };
    // The expected functions below capture pu and b by reference, so these two have to be declared
    // before the table and live as long as it does.
    const auto pu = [this](int64_t r) { return initialPick(r); };
    const auto b = [this](int64_t r) { return initialB(r); };
    // The odd rows of the fixture matter here. Shifting the marker by 10000 would give -9999 +
    // 10000 = 1, which looks like a pick, so it has to stay -9999. Zero counts as a valid source
    // but as an invalid target: "only from valid" copies row 1 (0 replaces 7), while "only to
    // invalid" fills row 2 (0 becomes -5) and leaves the 7s. Both offset methods act on the bounds
    // themselves: method 1 with 30 to 30 hits offset 30, and method 2 with 10 to 40 kills at
    // exactly 10 and 40.
    const Case cases[] = {
        {"shift, no pick staying none", true, {}, {{"PickShift", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}, {"le_shift", "10"}}}},
         "Pick_B", [&](int64_t r) { return pu(r) > 0 ? pu(r) + 10.0 : -9999.0; }},
        {"a shift past the killed value", true, {}, {{"PickShift", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_User"}, {"le_shift", "10000"}}}},
         "Pick_User", [&](int64_t r) { return pu(r) > 0 ? pu(r) + 10000.0 : -9999.0; }},
        {"copy only from valid", true, {{"chkOnlyFromValid", "1"}}, {{"PickCopy", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}}}},
         "Pick_B", [&](int64_t r) { return pu(r) < 0 ? b(r) : pu(r); }},
        {"copy only to invalid", true, {{"chkOnlyToInvalid", "1"}}, {{"PickCopy", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}}}},
         "Pick_B", [&](int64_t r) { return b(r) > 0 ? b(r) : pu(r); }},
        {"whole-column copy", false, {}, {{"PickCopy", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}}}},
         "Pick_B", pu},
        {"kill at exactly one offset", true, {{"Offset_Method", "1"}, {"MinOffset", "30"}, {"MaxOffset", "30"}},
         {{"PickKill", {{"Pick", "Pick_B"}}}}, "Pick_B", [&](int64_t r) { return offset(r) == 30.0 ? -9999.0 : b(r); }},
        {"kill outside a range", false, {{"Offset_Method", "2"}, {"MinOffset", "10"}, {"MaxOffset", "40"}},
         {{"PickKill", {{"Pick", "Pick_B"}}}}, "Pick_B",
         [&](int64_t r) { return offset(r) > 10.0 && offset(r) < 40.0 ? b(r) : -9999.0; }},
        {"whole-column kill", false, {}, {{"PickKill", {{"Pick", "Pick_B"}}}}, "Pick_B", [](int64_t) { return -9999.0; }},
        {"whole-column unkill", false, {}, {{"TraceUnkill", {}}}, "Killed", [](int64_t) { return 0.0; }},
        {"unkill within a range", false, {{"Offset_Method", "1"}, {"MinOffset", "0"}, {"MaxOffset", "20"}},
         {{"TraceUnkill", {}}}, "Killed", [&](int64_t r) { return offset(r) <= 20.0 ? 0.0 : 1.0; }},
    };
    for (const Which which : {Which::Modification, Which::ModJob}) {
        for (const Case& c : cases) {
            if (which == Which::ModJob && !c.modJob) continue;
            SCOPED_TRACE(std::string(c.what) + (which == Which::ModJob ? " (TraceTableModJob)" : ""));
            // TraceTableModJob walks the live traces only.
            reset(which == Which::ModJob ? 0.0 : 1.0);
            std::string result;
            runJob(which, record(root(), c.top, c.children), &result);
            EXPECT_EQ(result, "Success");
            const auto values = columnValues(root(), "Line", c.column);
            // An assertion and not an expectation, because the loop below indexes by row and would
            // read past the end of a shorter column.
            ASSERT_EQ(int64_t(values.size()), traces());
            for (int64_t r = 0; r < traces(); ++r) EXPECT_EQ(values[size_t(r)], c.expected(r)) << "row " << r;
        }
    }
}

// Two operations in one record: each changes its own column over every row.
TEST_F(TraceTableJobs, TwoOperationsEachChangeTheirOwnColumn)
{
    for (const Which which : {Which::Modification, Which::ModJob}) {
        reset(0.0);
        // "Pick_C" is not among the columns reset() writes, so it is set here on each pass;
        // otherwise the second job would find the -9999 left by the first.
        columnWrite(root(), "Line", "Pick_C", [](int64_t, Table&) { return 3.0; });
        std::string result;
        // An offset range of 0 to 1000 m takes in the whole line, so the operations go through the
        // row selection and still reach all 12 rows.
        runJob(which,
               record(root(), {{"Offset_Method", "1"}, {"MinOffset", "0"}, {"MaxOffset", "1000"}},
                      {{"PickShift", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}, {"le_shift", "10"}}},
                       {"PickKill", {{"Pick", "Pick_C"}}}}),
               &result);
        EXPECT_EQ(result, "Success");
        const auto shifted = columnValues(root(), "Line", "Pick_B");
        const auto killed = columnValues(root(), "Line", "Pick_C");
        ASSERT_EQ(int64_t(shifted.size()), traces());
        for (int64_t r = 0; r < traces(); ++r) {
            EXPECT_EQ(shifted[size_t(r)], initialPick(r) > 0 ? initialPick(r) + 10.0 : -9999.0) << "row " << r;
            EXPECT_EQ(killed[size_t(r)], -9999.0) << "row " << r;
        }
    }
}

// A trend of offset / 2 ms: picks 100 ms from it stay, 100.5 ms away are
// killed; a trend without picks (no value anywhere) kills nothing.
TEST_F(TraceTableJobs, TrendKillKeepsPicksWithinTheErrorAndWhereTheTrendHasNone)
{
    MoveoutTrendData trend;
    auto location = trend.add(1025.0, 5000.0, 1.0, false);
    // Both trend picks lie on the line offset / 2: 100 m at 50 ms and 1000 m at 500 ms.
    location->pick_add(100.0, 50.0, 1.0);
    location->pick_add(1000.0, 500.0, 1.0);
    auto record = std::make_shared<Buffer>(0);
    trend.serialize(record);
    auto empty = std::make_shared<Buffer>(0);
    MoveoutTrendData().serialize(empty);
    for (const Which which : {Which::Modification, Which::ModJob}) {
        for (const bool withPicks : {true, false}) {
            SCOPED_TRACE(std::string(which == Which::ModJob ? "TraceTableModJob" : "TraceTableModification") +
                         (withPicks ? "" : ", no trend picks"));
            reset(0.0);
            // Written after reset(), which also sets "Pick_B". Even rows lie exactly 100 ms above
            // the trend and odd rows 100.5 ms. With MaxError 100 the first are kept, so the limit
            // itself is still allowed, and the second become -9999.
            columnWrite(root(), "Line", "Pick_B",
                        [this](int64_t r, Table&) { return offset(r) / 2.0 + (r % 2 ? 100.5 : 100.0); });
            // The leading :: is needed because the local buffer named record hides the function of
            // that name.
            auto o = ::record(root(), {}, {{"PickKillUsingTrend", {{"Pick", "Pick_B"}, {"MaxError", "100"}}}});
            o->buffer_set("Trend", withPicks ? record : empty);
            std::string result;
            runJob(which, o, &result);
            EXPECT_EQ(result, "Success");
            const auto values = columnValues(root(), "Line", "Pick_B");
            ASSERT_EQ(int64_t(values.size()), traces());
            for (int64_t r = 0; r < traces(); ++r) {
                const double kept = offset(r) / 2.0 + (r % 2 ? 100.5 : 100.0);
                // Without trend picks the odd rows are expected to keep their values as well,
                // since there is nothing to measure an error against.
                EXPECT_FLOAT_EQ(values[size_t(r)], withPicks && r % 2 ? -9999.0 : kept) << "row " << r;
            }
        }
    }
}

TEST_F(TraceTableJobs, WindowsAndTheirPercentages)
{
    TraceTableModJob job(5);
    // The fixture leaves all traces killed. This job walks live ones, so they are revived before
    // the launch to get windows at all.
    columnWrite(root(), "Line", Hdr::Killed, [](int64_t, Table&) { return 0.0; });
    testing::internal::CaptureStdout();
    job.launch(record(root(), {}, {{"PickKill", {{"Pick", "Pick_B"}}}}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(job.m_windowStarts, (std::vector<int64_t>{0, 5, 10}));
    ASSERT_EQ(job.m_percents.size(), 3u);
    // The percentage belongs to the first row of a window: the second starts at row 5, which is
    // 100 * 5 / 12, about 41.7, and the third at row 10, about 83.3.
    EXPECT_DOUBLE_EQ(job.m_percents[1], 500.0 / 12.0);
    EXPECT_DOUBLE_EQ(job.m_percents[2], 1000.0 / 12.0);
}

// A column the traces lack: its rows are skipped with one report, and the
// job still did its work.
// An operation naming a pick column that no dataset has changes nothing:
// the job refuses before any operation runs, saying which column.
TEST_F(TraceTableJobs, APickColumnNoDatasetHasIsNothingToDo)
{
    const Children shift = {{"PickShift", {{"Pick_From", "Pick_None"}, {"Pick_To", "Pick_B"}, {"le_shift", "10"}}}};
    const Children copyInto = {{"PickCopy", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_None"}}}};
    // Here PickKill names the missing column while PickShift names two existing ones. "Pick_B"
    // must still be unchanged afterwards, which shows that the valid operation is held back along
    // with the other.
    const Children kill = {{"PickKill", {{"Pick", "Pick_None"}}}, {"PickShift", {{"Pick_From", "Pick_User"},
                                                                                {"Pick_To", "Pick_B"}}}};
    const Children fold = {{"PickFold", {{"Pick", "Pick_None"}, {"Name", "Fold_None"}}}};
    for (const Which which : {Which::Modification, Which::ModJob})
        for (const Children* children : {&shift, &copyInto, &kill, &fold}) {
            // The fold is left out for TraceTableModJob; the other three records go through both
            // jobs.
            if (which == Which::ModJob && children == &fold) continue;
            SCOPED_TRACE(children->begin()->first + (which == Which::ModJob ? " (ModJob)" : ""));
            std::vector<std::string> comments;
            std::string result;
            runJob(which, record(root(), {{"Offset_Method", "1"}, {"MaxOffset", "1000"}}, *children), &result, 3,
                   &comments);
            EXPECT_EQ(result, "Failed");
            // Exactly one comment is expected, although the 12 traces would take four windows of 3
            // rows: the refusal is told once and not per window. The assertion also guards
            // comments[0] below.
            ASSERT_EQ(comments.size(), 1u);
            EXPECT_EQ(comments[0].find("nothing to do: "), 0u) << comments[0];
            EXPECT_NE(comments[0].find("\"Pick_None\""), std::string::npos) << comments[0];
            const auto b = columnValues(root(), "Line", "Pick_B");
            const auto user = columnValues(root(), "Line", Hdr::Pick_User);
            for (int64_t r = 0; r < traces(); ++r) {
                EXPECT_EQ(b[size_t(r)], initialB(r)) << r;
                EXPECT_EQ(user[size_t(r)], initialPick(r)) << r;
            }
        }
    // The merge is opened anew, so the check sees what is on disk and not a table that a job held
    // in memory.
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    EXPECT_FALSE(merge.shot_table()->column_exists("Fold_None"));
}

// The fold counts picks above 1 per shot and per station; with it the kill
// asked in the same record is not done.
TEST_F(TraceTableJobs, FoldCountsThePicksAboveOneAlone)
{
    // Row 4 gets a pick of exactly 1, the limit itself, which must not be counted. Traces at
    // offset 0 have a pick of 0 and drop out as well.
    columnWrite(root(), "Line", Hdr::Pick_User, [this](int64_t r, Table&) { return r == 4 ? 1.0 : offset(r) / 2.0; });
    std::string result;
    runJob(Which::Modification,
           record(root(), {}, {{"PickFold", {{"Pick", "Pick_User"}, {"Name", "Fold"}}}, {"PickKill", {{"Pick", "Pick_User"}}}}),
           &result);
    EXPECT_EQ(result, "Success");
    // The expected folds are counted by point number, since the shot and station tables are
    // compared through their PointNumber column below.
    std::map<int32_t, int32_t> shotFold, stationFold;
    for (int64_t r = 0; r < traces(); ++r) {
        const double pick = r == 4 ? 1.0 : offset(r) / 2.0;
        if (pick <= 1.0) continue;
        ++shotFold[m_line.shotPoint(int32_t(r / m_line.stations))];
        ++stationFold[m_line.stationPoint(int32_t(r % m_line.stations))];
    }
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    // The same loop checks both tables. Looking up a point that has no entry in the map gives 0,
    // so a point without countable picks is expected to hold a fold of 0 and not to be missing.
    for (const auto& [table, fold] : {std::make_pair(merge.shot_table(), &shotFold), std::make_pair(merge.station_table(), &stationFold)}) {
        const int32_t point = table->column_index(Hdr::PointNumber, -1);
        const int32_t col = table->column_index("Fold", -1);
        ASSERT_GE(col, 0);
        for (int64_t r = 0; r < table->row_count(); ++r)
            EXPECT_EQ(table->getInt32(uint64_t(r), col), (*fold)[table->getInt32(uint64_t(r), point)]) << table->m_name << r;
    }
    // One pick that the PickKill in the same record would have set to -9999 is enough to show that
    // the kill was left out.
    EXPECT_EQ(columnValues(root(), "Line", Hdr::Pick_User)[5], offset(5) / 2.0);
}

// A fold whose station column cannot be stored fails naming the file, and
// the shot column stored before it goes back: neither table holds the fold.
TEST_F(TraceTableJobs, AFoldThatCannotBeStoredLeavesNeitherTableWithIt)
{
    const std::string blocked = root() + "/Merges/Line/StationTable/PickCount_column.bin";
    std::string result;
    {
        // The obstacle stands in the station table alone, so the shot column can be stored first
        // and then has to be taken back. It goes away at the end of this block, before the tables
        // are examined.
        FileInTheWay inTheWay(blocked, true);
        runJob(Which::Modification, record(root(), {}, {{"PickFold", {{"Pick", "Pick_User"}, {"Name", "PickCount"}}}}),
               &result);
    }
    EXPECT_EQ(result, "Failed");
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    EXPECT_FALSE(merge.shot_table()->column_exists("PickCount"));
    EXPECT_FALSE(merge.station_table()->column_exists("PickCount"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root() + "/Merges/Line/ShotTable/PickCount_column.bin")));
}

TEST_F(TraceTableJobs, EndsWithoutDoingItsWorkAsAFailure)
{
    // Runs that cannot do what was asked: the merge or model does not exist, or the fold's name
    // cannot be used for a new column. They share one state without a reset between them, because
    // a failing run must not change anything; "Pick_B" is compared once after the last.
    struct Case {
        const char* what;
        Which which;
        Values top;
        Children children;
    } cases[] = {
        {"unknown merge", Which::Modification, {{Hdr::Merge_Name, "None"}}, {{"PickKill", {{"Pick", "Pick_B"}}}}},
        {"unknown merge", Which::ModJob, {{Hdr::Merge_Name, "None"}}, {{"PickKill", {{"Pick", "Pick_B"}}}}},
        {"fold into an ID column", Which::Modification, {}, {{"PickFold", {{"Pick", "Pick_User"}, {"Name", "ShotID"}}}}},
        {"fold into a path", Which::Modification, {}, {{"PickFold", {{"Pick", "Pick_User"}, {"Name", "../x"}}}}},
        {"delay-time kill without a model", Which::Modification, {{Hdr::ModelName_DelayTime, "none"}},
         {{"PickKillDelayTimeError", {{"Pick", "Pick_B"}}}}},
        {"delay-time path without a model", Which::ModJob, {{Hdr::ModelName_DelayTime, "none"}},
         {{"PickKillDelayTimeError", {{"Pick", "Pick_B"}}}}},
    };
    for (const Case& c : cases) {
        std::string result;
        runJob(c.which, record(root(), c.top, c.children), &result);
        EXPECT_EQ(result, "Failed") << c.what;
    }
    const auto values = columnValues(root(), "Line", "Pick_B");
    for (int64_t r = 0; r < traces(); ++r) EXPECT_EQ(values[size_t(r)], initialB(r));
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    EXPECT_FALSE(merge.shot_table()->column_exists("x"));
}

// Rows changed through the walk, or a whole column changed at once, whose
// column file takes no writes: the job fails saying which dataset and why,
// and the column keeps its values.
TEST_F(TraceTableJobs, ChangesThatCannotBeWrittenBackFailTheJob)
{
    struct Case {
        const char* what;
        Values top;
        Children children;
        const char* column;
    } cases[] = {
        {"shift", {}, {{"PickShift", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}, {"le_shift", "10"}}}}, "Pick_B"},
        {"kill within an offset range", {{"Offset_Method", "1"}, {"MinOffset", "0"}, {"MaxOffset", "30"}},
         {{"PickKill", {{"Pick", "Pick_B"}}}}, "Pick_B"},
        {"unkill within an offset range", {{"Offset_Method", "1"}, {"MinOffset", "0"}, {"MaxOffset", "30"}},
         {{"TraceUnkill", {}}}, "Killed"},
        // Without a selection the whole column is filled or copied at once.
        {"kill of the whole column", {}, {{"PickKill", {{"Pick", "Pick_B"}}}}, "Pick_B"},
        {"unkill of the whole column", {}, {{"TraceUnkill", {}}}, "Killed"},
        {"copy of the whole column", {}, {{"PickCopy", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}}}}, "Pick_B"},
    };
    const std::string dataset = root() + "/Datasets/Line";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read for each case because the cases do not reset the columns. As each failed change
        // leaves the values alone, the next case starts from the same ones.
        const auto before = columnValues(root(), "Line", c.column);
        Immutable blocked(dataset + "/DiskTable/Columns/" + c.column);
        // The skip returns from the whole test, not just from this case. It has to come before
        // CaptureStdout, or the capture would stay open for the tests that follow.
        if (!blocked.held()) GTEST_SKIP() << "this file system has no immutable flag";
        TraceTableModification job(5);
        testing::internal::CaptureStdout();
        job.launch(record(root(), c.top, c.children));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(job.info_get("Result"), "Failed") << printed;
        const auto comments = job.comments();
        // Exactly one comment may begin with this text. The 12 traces span three windows of 5, so
        // a report for each failed window would be counted here and fail the test.
        EXPECT_EQ(std::count_if(comments.begin(), comments.end(),
                                [&](const std::string& s) { return s.find("Could not save " + dataset) == 0; }),
                  1)
            << printed;
        // The block is lifted before the column is read back and before the next case blocks a
        // column of its own.
        blocked.restore();
        EXPECT_EQ(columnValues(root(), "Line", c.column), before);
    }
}

// A pick version added (a new column, or an existing one set to -9999 as the
// tomography jobs do) or a whole column copied into column files that take no
// writes: the merge answers false naming the dataset, which the tomography
// jobs turn into "Failed" and the pick-version dialogs tell. Every column
// keeps its values: a copy, written through the merge's pick journal, finds
// the column file closed to writes before any dataset changes.
TEST_F(TraceTableJobs, ColumnsAddedOrCopiedWhereNoWriteLandsNameTheDataset)
{
    using Change = std::function<bool(Program_Merge&, RootPath*)>;
    // One change made directly through Program_Merge, without a job, together with the path that
    // is blocked for it. An empty path blocks the column folder itself, so that no new file can be
    // created in it; the others block a single existing file.
    struct Case {
        const char* what;
        const char* blocked;  // below the dataset's column folder
        Change change;
    } cases[] = {
        {"a new column", "", [](Program_Merge& m, RootPath* f) { return m.trace_column_add("Pick_New", f); }},
        {"an existing column", "/Pick_B", [](Program_Merge& m, RootPath* f) { return m.trace_column_add("Pick_B", f); }},
        {"a copy", "/Pick_B",
         [](Program_Merge& m, RootPath* f) { return m.trace_column_copy_float("Pick_User", "Pick_B", false, false, f); }},
        {"a copy into invalid targets", "/Pick_B",
         [](Program_Merge& m, RootPath* f) { return m.trace_column_copy_float("Pick_User", "Pick_B", false, true, f); }},
    };
    const std::string dataset = root() + "/Datasets/Line";
    // -1 in every other row, so that the copy into invalid targets writes.
    columnsWrite(root(), "Line", {{"Pick_B", [](int64_t r, Table&) { return r % 2 ? -1.0 : 0.0; }}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = columnValues(root(), "Line", "Pick_B");
        RootPath failed;
        // Starts as true, so that the check below passes on the answer of the change and not on
        // the initial value.
        bool landed = true;
        {
            // The merge is declared after the block and so is destroyed before it: the column
            // stays closed for the merge's whole life, and anything it writes on closing meets the
            // same refusal.
            Immutable blocked(dataset + "/DiskTable/Columns" + c.blocked);
            if (!blocked.held()) GTEST_SKIP() << "this file system has no immutable flag";
            Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
            testing::internal::CaptureStdout();
            landed = c.change(merge, &failed);
            testing::internal::GetCapturedStdout();
        }
        EXPECT_FALSE(landed);
        EXPECT_EQ(failed.text(), dataset);
        EXPECT_EQ(columnValues(root(), "Line", "Pick_B"), before);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root() + "/Merges/Line/.pick_journal")));
    }
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    // Asked of a newly opened merge, so that a column registered in memory but never stored would
    // not be mistaken for one on disk.
    EXPECT_FALSE(merge.connection(0)->trace_column_exists("Pick_New"));
}

namespace {

// Two datasets "M_0" and "M_1" of one merge "M"; a whole-column copy of
// "Pick_User" into "Pick_B", then a shift of "Pick_B" by 10 into "Pick_C",
// which reads what the copy left. Before: "Pick_User" r + 1 + 1000 k (k the
// dataset), "Pick_B" 0, "Pick_C" 3.
class TraceTableWholeOrNothing : public ::testing::Test {
public:
    // Public and static because the child test, which is not part of this fixture, builds the same
    // record from a bare path. The merge name "M" replaces the "Line" that record() puts in.
    static std::shared_ptr<DataStore> operationsFor(const std::string& root)
    {
        auto o = record(root, {}, {{"PickCopy", {{"Pick_From", "Pick_User"}, {"Pick_To", "Pick_B"}}},
                                   {"PickShift", {{"Pick_From", "Pick_B"}, {"Pick_To", "Pick_C"}, {"le_shift", "10"}}}});
        o->value_set(Hdr::Merge_Name, "M");
        return o;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SyntheticLine line;
        line.stations = 40;
        line.shots = 10;
        line.shotStep = 4;
        line.samples = 4;
        // Each dataset has 40 * 10 = 400 traces.
        ASSERT_TRUE(buildMerge(root(), "M", {line, line}));
        reset();
    }
    // Besides SetUp, the kill test calls this after each run whose changes landed. The offset of
    // 1000 per dataset makes the two differ: row 0 holds 1 in the first and 1001 in the second, so
    // values written to the wrong dataset would show.
    void reset()
    {
        for (int k = 0; k < 2; ++k)
            columnsWrite(root(), "M",
                         {{Hdr::Pick_User, [k](int64_t r, Table&) { return double(r + 1 + 1000 * k); }},
                          {"Pick_B", [](int64_t, Table&) { return 0.0; }},
                          {"Pick_C", [](int64_t, Table&) { return 3.0; }}},
                         k);
    }
    std::string root() const { return m_dir.path().toStdString(); }
    std::string dataset(int k) const { return root() + "/Datasets/M_" + std::to_string(k); }
    // "old" or "new" when both columns of dataset k are wholly so, "mixed"
    // otherwise.
    std::string state(int k) const
    {
        const auto user = columnValues(root(), "M", Hdr::Pick_User, k);
        const auto b = columnValues(root(), "M", "Pick_B", k);
        const auto c = columnValues(root(), "M", "Pick_C", k);
        // Without this check an empty column would pass the loop without a comparison and be
        // reported as "old".
        if (user.empty() || b.size() != user.size() || c.size() != user.size()) return "unreadable";
        bool old = true, changed = true;
        for (size_t r = 0; r < user.size(); ++r) {
            old = old && b[r] == 0.0 && c[r] == 3.0;
            changed = changed && b[r] == user[r] && c[r] == user[r] + 10.0;
        }
        return old ? "old" : changed ? "new" : "mixed";
    }
    // The journal, or a claim a killed write left before its commit.
    bool journalLeft() const
    {
        const QString merge = QString::fromStdString(root() + "/Merges/M");
        if (QFileInfo::exists(merge + "/" + MergePickJournal::kFolder)) return true;
        // Hidden entries have to be listed explicitly, as QDir leaves out names with a leading dot
        // by default and the journal's own folder name starts with one.
        for (const QString& name : QDir(merge).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (BuildClaim::claim_entry(name.toStdString())) return true;
        return false;
    }

    QTemporaryDir m_dir;
};

}  // namespace

// The changes land in both datasets; an operation reads the column as the
// one before it left it.
TEST_F(TraceTableWholeOrNothing, EveryDatasetChangesAndLaterOperationsSeeEarlierOnes)
{
    std::string result;
    runJob(Which::Modification, operationsFor(root()), &result);
    EXPECT_EQ(result, "Success");
    EXPECT_EQ(state(0), "new");
    EXPECT_EQ(state(1), "new");
    EXPECT_FALSE(journalLeft());
}

// The second dataset's column file takes no writes: the job fails naming
// that dataset once, and neither dataset changes, now or at the next
// opening.
TEST_F(TraceTableWholeOrNothing, AColumnOfTheSecondDatasetThatTakesNoWritesChangesNone)
{
    std::vector<std::string> comments;
    std::string result, printed;
    {
        // "Pick_C" is written by the second operation and belongs to the second dataset, so three
        // other column changes are pending when this one is refused. All of them must be absent
        // afterwards, in both datasets.
        Immutable blocked(dataset(1) + "/DiskTable/Columns/Pick_C");
        if (!blocked.held()) GTEST_SKIP() << "this file system has no immutable flag";
        printed = runJob(Which::Modification, operationsFor(root()), &result, 5, &comments);
    }
    EXPECT_EQ(result, "Failed") << printed;
    EXPECT_EQ(std::count_if(comments.begin(), comments.end(),
                            [&](const std::string& s) { return s.find("Could not save " + dataset(1)) == 0; }),
              1)
        << printed;
    EXPECT_EQ(state(0), "old");
    EXPECT_EQ(state(1), "old");
    EXPECT_FALSE(journalLeft());
}

// The child of the test below: runs the job on TTM_ROOT and is killed after
// TTM_KILL_US microseconds, or at its end (its output tells the result).
TEST(TraceTableModificationChild, IsKilled)
{
    // In a normal run of the suite this test is skipped. The check comes first because the
    // environment variables read below are set by the parent, and std::getenv gives null without
    // them.
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const auto after = std::chrono::microseconds(std::atoll(std::getenv("TTM_KILL_US")));
    // The timer runs beside the job and ends the process wherever the job happens to be. SIGKILL
    // cannot be caught, so no destructor or cleanup runs, just as in a sudden end of the program.
    std::thread([after] {
        std::this_thread::sleep_for(after);
        ::raise(SIGKILL);
    }).detach();
    TraceTableModification job(5);
    job.launch(TraceTableWholeOrNothing::operationsFor(std::getenv("TTM_ROOT")));
    // std::endl flushes the line, which would otherwise be lost with the buffer when the process
    // kills itself next. That final kill also makes a finished run end like an interrupted one, so
    // the parent can demand child.crashed in both cases.
    std::cout << "Result " << job.info_get("Result") << std::endl;
    ::raise(SIGKILL);
}

// Killed at moments from its start to past its end, the job leaves both
// datasets old or both new once the merge is next opened, and no journal.
TEST_F(TraceTableWholeOrNothing, AKilledRunLeavesBothDatasetsAlike)
{
    int changed = 0;
    // The moments run from 0 to 10 s. Where each one falls within the job depends on the machine,
    // so the loop does not expect a given state for the short times, just that both datasets
    // agree.
    for (const int us : {0, 20000, 50000, 70000, 85000, 100000, 115000, 130000, 150000, 200000, 300000, 10000000}) {
        SCOPED_TRACE("killed after " + std::to_string(us) + " us");
        const auto child = runSelf("TraceTableModificationChild.IsKilled",
                                   {"TTM_ROOT=" + root(), "TTM_KILL_US=" + std::to_string(us),
                                    // The same home, so the same data roots.
                                    "VELMORA_TEST_HOME=" + testHome()});
        ASSERT_TRUE(child.crashed) << child.output;
        // The opening finishes a committed write and drops the rest.
        testing::internal::CaptureStdout();
        { Program_Merge opened("M", VelmoraAppData::data_root(root()), false, -9999); }
        // The states are read after the merge has been opened and closed again, because that
        // opening is what settles an interrupted write. Before it, the two datasets may differ.
        const std::string first = state(0), second = state(1);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(first == "old" || first == "new") << first;
        EXPECT_EQ(first, second);
        EXPECT_FALSE(journalLeft());
        // An unchanged state is already the starting one, so no reset is needed. For the 10 s run
        // it is a failure, since by then the job should have finished; the child's output tells
        // why it did not.
        if (first != "new") {
            if (us == 10000000) ADD_FAILURE() << child.output;
            continue;
        }
        ++changed;
        // Back to the start for the next moment.
        testing::internal::CaptureStdout();
        reset();
        testing::internal::GetCapturedStdout();
    }
    // Guards against a test that passes for nothing: if all runs were killed too early, both
    // datasets would be "old" each time and agree without a single write having happened.
    EXPECT_GE(changed, 1) << "the run killed after its end changed nothing";
}

// Both jobs kill exactly the picks inside the refractor's offset window that
// lie more than leError from the model's prediction: delays of 16 ms for every
// shot and station and 2500 m/s give 32 + offset / 2.5 ms.
TEST(TraceTableDelayTimeKill, KillsThePicksFarFromThePrediction)
{
    for (const Which which : {Which::ModJob, Which::Modification}) {
        // Built anew for each job, because the first one's kills would otherwise be in the picks
        // the second starts from.
        DelayTimeSurvey survey;
        survey.shots = 6;
        survey.stations = 30;
        SurveyRoot s(survey);
        {
            Program_Merge merge(survey.merge, VelmoraAppData::data_root(s.root()), false, -9999);
            auto model = merge.delayTime_get(survey.model, true);
            ASSERT_TRUE(model);
            // Shots and stations get the same values, so the prediction is 16 + 16 = 32 ms plus
            // the offset divided by 2.5 m per ms. At 500 m that is 232 ms, and with leError 4 a
            // pick below 228 or above 236 is killed. The columns are saved to the stores because
            // the job opens the merge itself and reads the model from disk.
            for (const auto& [t, store] : {std::make_pair(model->table_shot(), model->m_shotStore),
                                           std::make_pair(model->table_station(), model->m_stationStore)}) {
                t->column_set_double("DelayTime_1", 16.0);
                t->column_set_double("Velocity_1", 2500.0);
                ASSERT_TRUE(store->column_save(t, "DelayTime_1", true));
                ASSERT_TRUE(store->column_save(t, "Velocity_1", true));
            }
        }
        std::vector<double> before;
        std::vector<double> offsets;
        {
            Program_Merge merge(survey.merge, VelmoraAppData::data_root(s.root()), false, -9999);
            auto t = traceTable(merge);
            auto shots = merge.shot_table();
            auto stations = merge.station_table();
            // A trace holds the IDs of its shot and station, not their rows. Both tables are
            // prepared for the lookup before getRow turns an ID into a row.
            shots->prepMapIDForLookup();
            stations->prepMapIDForLookup();
            const int32_t p = t->column_index(Hdr::Pick_User, -1);
            const int32_t cs = t->column_index(Hdr::ShotID, -1), cr = t->column_index(Hdr::StationID, -1);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                before.push_back(t->getDouble(uint64_t(r), p));
                const auto a = uint64_t(shots->getRow(t->getInt64(uint64_t(r), cs)));
                const auto b = uint64_t(stations->getRow(t->getInt64(uint64_t(r), cr)));
                const double dx = stations->getDouble(b, stations->column_index(Hdr::Easting, -1)) -
                                  shots->getDouble(a, shots->column_index(Hdr::Easting, -1));
                const double dy = stations->getDouble(b, stations->column_index(Hdr::Northing, -1)) -
                                  shots->getDouble(a, shots->column_index(Hdr::Northing, -1));
                // Unlike the straight line of TraceTableJobs, the offset is taken here from both
                // easting and northing.
                offsets.push_back(std::hypot(dx, dy));
            }
        }
        auto o = s.options({{"ClassName", which == Which::ModJob ? "TraceTableModJob" : "TraceTableModification"}});
        auto c = std::make_shared<DataStore>();
        c->value_set("Pick", Hdr::Pick_User);
        c->value_set("leError", "4");
        o->tree_set("PickKillDelayTimeError", c);
        std::string result;
        runJob(which, o, &result);
        EXPECT_EQ(result, "Success");
        const auto after = columnValues(s.root(), survey.merge, Hdr::Pick_User);
        ASSERT_EQ(after.size(), before.size());
        int64_t kills = 0;
        for (size_t r = 0; r < before.size(); ++r) {
            const bool inWindow = offsets[r] >= survey.minOffset && offsets[r] <= survey.maxOffset;
            const bool far = std::fabs(before[r] - (32.0 + offsets[r] / 2.5)) > 4.0;
            // Both ends of the offset window belong to it. Values at or below -100 count as no
            // pick and are expected to stay as they are, as are all picks outside the window
            // however far they lie from the prediction.
            const double expected = inWindow && far && before[r] > -100.0 ? -9999.0 : before[r];
            EXPECT_NEAR(after[r], expected, 1e-3) << "row " << r << " offset " << offsets[r];
            kills += expected == -9999.0;
        }
        // Both bounds are needed: a job that kills nothing, or a survey in which all rows end
        // without a pick, would not test the selection.
        EXPECT_GT(kills, 10);
        EXPECT_LT(kills, int64_t(before.size()));
    }
}

// Every task runs, never more than the cap at once. With a cap of 3 the
// tasks wait (a minute at most) until two of them run together, so that
// they overlap however the threads are scheduled.
TEST(TraceTableThreads, RunsEveryTaskWithinTheCap)
{
    for (const int32_t cap : {0, 1, 3}) {
        std::atomic<int> running{0}, most{0}, done{0};
        // The vector holds seven copies of one function that refer to the counters of this loop
        // pass. All of them must therefore have finished when tracetable_run_threads returns,
        // which the check of done confirms.
        std::vector<std::function<void()>> tasks(7, [&] {
            const int now = ++running;
            int seen = most.load();
            // Keeps the highest number of tasks seen running together. A failed exchange loads the
            // current value into seen, so the loop ends once another task has stored as much or
            // more. With now = 2 and seen = 1, either 2 is stored or a rival's 3 is read and kept.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The highest count never falls, so once two tasks have met, the later ones pass
            // without waiting. If they never meet, the deadline lets the test fail at the check
            // below and not hang. With a cap of 0 or 1 there is no wait, as no second task could
            // arrive.
            while (cap >= 2 && most.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --running;
            ++done;
        });
        tracetable_run_threads(tasks, cap, std::chrono::milliseconds(0));
        EXPECT_EQ(done.load(), 7) << cap;
        // A cap of 0 still has to run the tasks, and is held to one at a time like a cap of 1.
        EXPECT_LE(most.load(), std::max(cap, 1)) << cap;
        if (cap == 3) {
            EXPECT_GE(most.load(), 2);
        }
    }
}
