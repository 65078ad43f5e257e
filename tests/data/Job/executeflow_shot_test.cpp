/*
 * Checks how the shot flow chooses its number of workers, then runs it on small merges and judges
 * it by what it leaves behind: picks read back through a newly opened merge, the pick history, the
 * flow options file and an exported SEG-Y file. The fixture builds a merge in a temporary folder,
 * its options() gives a fresh set of options, and its run() sets the size of the machine before it
 * launches the flow. The log of the recorded flow tells which gathers were processed. The last
 * tests block the pick journal or kill a child process in mid-run, and then expect neither picks
 * nor history.
 */
#include "data/Job/executeflow_shot.h"

#include "data/Job/executeflow.h"
#include "data/ProgramLogic/mergepickjournal.h"
#include "data/Shared/buildclaim.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(ExecuteFlowShotSizing, WorkersAreAWholeMultipleOfTheMergeObjectsTheMemoryAllows)
{
    struct Case {
        const char* what;
        unsigned hardware;
        int64_t memoryMb;
        int64_t mergeBytes;
        int32_t threadCount;
        ExecuteFlow_Shot::Sizing expected;  // threads, allowed, merges, workers
    };
    // The expected numbers follow one rule: merges is the smaller of threads and mergesAllowed,
    // and workers is threads rounded up to a multiple of merges. With 8 threads and memory for 3
    // copies that gives 3 merges and 9 workers; with 32 threads and 5 copies, 35 workers. An
    // unknown machine size (0) counts as one thread, unknown memory (0) as one copy.
    const std::vector<Case> cases = {
        {"one thread wanted", 64, 100000, 1000, 1, {1, 5, 1, 1}},
        {"memory for three copies", 8, 15, 999900, 8, {8, 3, 3, 9}},
        {"memory for less than two", 8, 9, 999900, 8, {8, 1, 1, 8}},
        {"memory unknown", 8, 0, 1000, 4, {4, 1, 1, 4}},
        {"hardware unknown", 0, 100000, 1000, 8, {1, 5, 1, 1}},
        {"at most five copies", 16, 100000, 1000, 16, {16, 5, 5, 20}},
        {"ThreadCount limited to 32", 64, 100000, 1000, 40, {32, 5, 5, 35}},
        {"ThreadCount below 1", 8, 100000, 1000, 0, {1, 5, 1, 1}},
        {"machine below ThreadCount", 2, 100000, 1000, 8, {2, 5, 2, 2}},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, as all cases share the same four checks.
        SCOPED_TRACE(c.what);
        const auto s = ExecuteFlow_Shot::sizing(c.hardware, c.memoryMb, c.mergeBytes, c.threadCount);
        EXPECT_EQ(s.threads, c.expected.threads);
        EXPECT_EQ(s.mergesAllowed, c.expected.mergesAllowed);
        EXPECT_EQ(s.merges, c.expected.merges);
        EXPECT_EQ(s.workers, c.expected.workers);
    }
}

namespace {

// Each test gets its own fixture object and so its own folder and merge; picks written by one test
// cannot reach another.
class ExecuteFlowShotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_line.stations = 30;
        m_line.shots = 12;
        m_line.shotStep = 2;
        ASSERT_TRUE(buildLineMerge(root(), "Line1", m_line));
        // The merge is opened only to read the shot IDs and is gone when SetUp returns, so the
        // fixture holds no open merge while a flow runs.
        Program_Merge merge("Line1", VelmoraAppData::data_root(root()), false, -9999);
        m_shotIDs = tableIDs(*merge.shot_table());
    }
    std::string root() const { return m_root.path().toStdString(); }
    std::string flows() const { return root() + "/Merges/Line1/Flows"; }
    // Builds a new store on every call, so a case can overwrite one key without changing the
    // options of the next case.
    std::shared_ptr<DataStore> options() const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line1");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set_int(Hdr::ThreadCount, 4);
        // Present only so that the first test can check that the flow options file names the
        // option but hides its value.
        o->value_set("Password", "secret");
        o->buffer_set(Hdr::Stream, streamRecord({"Stream_AGC"}));
        return o;
    }
    // The flow on a machine of `hardware` threads with plenty of memory.
    void run(RecordedFlow<ExecuteFlow_Shot>& flow, const std::shared_ptr<DataStore>& o, unsigned hardware = 8)
    {
        // Both values must be set before launch(), which works out the sizing from them; the
        // result then does not depend on the computer that runs the test.
        flow.m_hardwareThreads = hardware;
        flow.m_memoryMb = 100000;
        testing::internal::CaptureStdout();
        flow.launch(o);
        // Kept in the fixture, as tests search the output or print it when a run fails.
        m_out = testing::internal::GetCapturedStdout();
    }
    // Sorts because the workers log their gathers in no fixed order. Duplicates stay in, so
    // equality with the expected IDs also shows that no gather was processed twice.
    static std::vector<int64_t> ids(RecordedFlow<ExecuteFlow_Shot>& flow)
    {
        std::vector<int64_t> v;
        for (const auto& s : flow.m_log->copy()) v.push_back(s.id);
        std::sort(v.begin(), v.end());
        return v;
    }

    // Removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir m_root;
    SyntheticLine m_line;
    // In table order. Comparing it with the sorted result of ids() needs these IDs to ascend.
    std::vector<int64_t> m_shotIDs;
    std::string m_out;
};

}  // namespace

TEST_F(ExecuteFlowShotTest, WorkersShareTheGathersAndThePicksReachTheMerge)
{
    MessageLog log;
    RecordedFlow<ExecuteFlow_Shot> flow;
    // The machine has fewer threads than the ThreadCount of 4, so the machine decides: 3 threads,
    // 3 merges, and 3 workers as the next multiple of 3.
    run(flow, options(), 3);
    ASSERT_EQ(flow.info_get("Result"), "Success") << m_out;
    EXPECT_EQ(flow.m_sizing.threads, 3) << "ThreadCount 4 on a machine of 3";
    EXPECT_EQ(flow.m_sizing.merges, 3);
    EXPECT_EQ(flow.m_sizing.workers, 3);
    EXPECT_EQ(flow.m_orderTableName, "Shot");

    // Every shot exactly once, over the workers.
    EXPECT_EQ(ids(flow), m_shotIDs);
    std::set<std::thread::id> threads;
    for (const auto& s : flow.m_log->copy()) {
        EXPECT_EQ(s.traces, m_line.stations);
        EXPECT_EQ(s.plane, "Shot");
        // Only the caller's absence from this set is checked, not how many workers took part: a
        // fast worker may take the gathers before another one starts.
        threads.insert(s.thread);
    }
    EXPECT_FALSE(threads.count(std::this_thread::get_id())) << "the workers ran on threads of their own";
    EXPECT_LT(std::stod(flow.info_get("Percent")), 100.0) << "the workers never report the end";
    EXPECT_EQ(flow.info_get("Merge_Name"), "Line1");

    // The workers are gone and sent no status of their own.
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    // The PID keeps out messages of other processes, and the status is looked up in the nested
    // JobData, not in the message itself.
    const auto finished = log.from(
        [&](DataStore& r) {
            return r.value_get("PID", "") == pid && r.tree_get("JobData")->value_get("Status", "") == "Finished";
        },
        1, 500);
    EXPECT_TRUE(finished.empty()) << finished.size() << " finishing messages before the job itself ends";

    // A new merge object reads what was stored, not what the flow's own merges still had in
    // memory. 321.0 is the value the recording item picks on each trace.
    Program_Merge reopened("Line1", VelmoraAppData::data_root(root()), false, -9999);
    for (const int64_t id : m_shotIDs)
        EXPECT_EQ(gatherValues(reopened, id, "Shot", "Pick_User"), std::vector<double>(m_line.stations, 321.0))
            << "shot " << id;

    // One flow options file, named by the time of the run, and one history
    // entry for the pick column naming it.
    const auto files = filesIn(flows());
    ASSERT_EQ(files.size(), 1u);
    // Checks the shape of the name only, a capitalised word and then groups of 2, 4, 2, 2 and 2
    // digits, so the test does not depend on the clock.
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]+_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d\\.txt$")
                    .match(QString::fromStdString(files[0]))
                    .hasMatch())
        << files[0];
    const auto lines = linesOf(flows() + "/" + files[0]);
    ASSERT_FALSE(lines.empty());
    // Without this flag the check for the hidden value would also pass if the option were left out
    // of the file altogether.
    bool sawPassword = false;
    for (const auto& l : lines) {
        EXPECT_EQ(l.rfind("Flow options - ", 0), 0u) << l;
        EXPECT_EQ(l.find("secret"), std::string::npos) << "passwords are hidden";
        sawPassword = sawPassword || l.find("Password") != std::string::npos;
    }
    EXPECT_TRUE(sawPassword);
    auto history = reopened.pickModHistory_load();
    ASSERT_TRUE(history);
    // Three workers picked, yet the column gets one entry for the whole run. The check must be
    // fatal, as the lines below read row 0.
    ASSERT_EQ(history->row_count(), 1);
    EXPECT_EQ(history->getString(0, history->column_index("Name", -1)), "Pick_User");
    EXPECT_EQ(history->getString(0, history->column_index("Action", -1)), "Recording picker");
    EXPECT_EQ(history->getString(0, history->column_index("File", -1)), files[0]);
}

TEST_F(ExecuteFlowShotTest, DecimationPolygonAndPlaneChooseTheGathers)
{
    // The merge polygon around the first half of the shots.
    {
        // The inner block ends the life of this merge before the flows below open the same one,
        // with the polygon already stored.
        Program_Merge merge("Line1", VelmoraAppData::data_root(root()), false, -9999);
        auto shots = merge.shot_table();
        const int32_t e = shots->column_index(Hdr::Easting, -1);
        // Halfway between the sixth and the seventh of the 12 shots, so neither lies on the
        // polygon's edge and each side holds six.
        const double middle = 0.5 * (shots->getDouble(5, e) + shots->getDouble(6, e));
        auto polygon = std::make_shared<Polygon>();
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{
                 {0, 4000}, {middle, 4000}, {middle, 6000}, {0, 6000}})
            polygon->addPoint(x, y);
        VELMORA_SETUP(merge.polygon_set(polygon));
    }
    const std::vector<int64_t> first(m_shotIDs.begin(), m_shotIDs.begin() + 6);
    const std::vector<int64_t> second(m_shotIDs.begin() + 6, m_shotIDs.end());
    // A step of 3 over 12 shots takes the indexes 0, 3, 6 and 9.
    std::vector<int64_t> everyThird;
    for (size_t i = 0; i < m_shotIDs.size(); i += 3) everyThird.push_back(m_shotIDs[i]);
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        std::vector<int64_t> expected;
    };
    // The polygon stays stored in the merge for all four cases. The last two leave cmb_poly out
    // and expect shots from both halves, so a polygon alone selects nothing.
    const std::vector<Case> cases = {{"inside", "cmb_poly", "1", first},
                                     {"outside", "cmb_poly", "2", second},
                                     {"every third", "leDec", "3", everyThird},
                                     {"one thread", "ThreadCount", "1", m_shotIDs}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = options();
        o->value_set(c.key, c.value);
        RecordedFlow<ExecuteFlow_Shot> flow;
        run(flow, o);
        ASSERT_EQ(flow.info_get("Result"), "Success");
        EXPECT_EQ(ids(flow), c.expected);
    }

    // The line's dataset holds its traces by shot: the station plane reads
    // every station gather empty and says that it processed none.
    auto o = options();
    o->value_set(Hdr::Plane, "Station");
    RecordedFlow<ExecuteFlow_Shot> flow;
    run(flow, o);
    EXPECT_EQ(flow.info_get("Result"), "Failed");
    // The plane option names the order table. The first test leaves it out and gets the shot
    // table.
    EXPECT_EQ(flow.m_orderTableName, "Station");
    EXPECT_NE(m_out.find("ExecuteFlow_Shot::run() ====OrderTableName==== Station"), std::string::npos);
    EXPECT_TRUE(flow.m_log->copy().empty());
    const auto comments = flow.comments();
    EXPECT_TRUE(std::any_of(comments.begin(), comments.end(), [](const std::string& c) {
        return c.find("station gathers of merge \"Line1\" holds a trace; nothing processed") != std::string::npos;
    })) << testing::PrintToString(comments);
}

TEST_F(ExecuteFlowShotTest, AFlowThatCannotRunIsAFailureWithoutAFlowOptionsFile)
{
    struct Case {
        const char* what;
        const char* key;
        const char* value;
    };
    const std::vector<Case> cases = {{"no merge", Hdr::Merge_Name, "Other"},
                                     {"no data root", Hdr::VelmoraPath, "/nonexistent"},
                                     {"refused merge name", Hdr::Merge_Name, "a/b"}};
    // Each case spoils one option of an otherwise valid set, so the failure can only come from
    // that option.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = options();
        o->value_set(c.key, c.value);
        RecordedFlow<ExecuteFlow_Shot> flow;
        run(flow, o);
        EXPECT_EQ(flow.info_get("Result"), "Failed");
        EXPECT_TRUE(flow.m_log->copy().empty());
    }
    auto o = options();
    // The first item is known and the second is not. The flow must refuse the whole stream, not
    // run the part it can build.
    o->buffer_set(Hdr::Stream, streamRecord({"Stream_AGC", "Stream_NotInThisBuild"}));
    RecordedFlow<ExecuteFlow_Shot> flow;
    run(flow, o);
    EXPECT_EQ(flow.info_get("Result"), "Failed");
    // Fatal, because the next line reads the first comment.
    ASSERT_FALSE(flow.comments().empty());
    EXPECT_NE(flow.comments()[0].find("Stream_NotInThisBuild"), std::string::npos);
    EXPECT_TRUE(flow.m_log->copy().empty()) << "a stream missing an item runs on no gather";
    // A successful run writes its options to this folder of Line1, so an empty folder means the
    // stream was refused before anything was written.
    EXPECT_TRUE(filesIn(flows()).empty());
}

TEST(ExecuteFlowShot, AMergeWhoseGathersHoldNoTraceIsNothingToDo)
{
    // A merge of picks only (as a binary pick import makes it) gives every
    // station gather empty: the flow reads them all and processes none.
    const SurveyRoot survey;
    // No plane is given, yet the message expected below counts station gathers, where the
    // fixture's line falls back to shots. The default plane is therefore not fixed.
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, survey.survey().merge);
    o->value_set(Hdr::VelmoraPath, survey.root());
    o->buffer_set(Hdr::Stream, streamRecord({"Stream_AGC"}));
    RecordedFlow<ExecuteFlow_Shot> flow;
    flow.m_hardwareThreads = 4;
    flow.m_memoryMb = 100000;
    testing::internal::CaptureStdout();
    flow.launch(o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flow.info_get("Result"), "Failed") << out;
    const std::string said = "nothing to do: ExecuteFlow_Shot::run() none of the " +
                             std::to_string(survey.survey().stationCount()) + " station gathers of merge \"" +
                             survey.survey().merge + "\" holds a trace; nothing processed";
    // Compares the whole comment, not a part of it, so its prefix and the number of gathers are
    // checked too.
    const auto comments = flow.comments();
    EXPECT_NE(std::find(comments.begin(), comments.end(), said), comments.end()) << testing::PrintToString(comments);
    EXPECT_TRUE(flow.m_log->copy().empty());
}

TEST_F(ExecuteFlowShotTest, TheSegyExportItemOfEveryWorkerWritesOneFile)
{
    SegyDictionary dictionary;
    dictionary.defaultPrestack();
    const std::string dictionaryPath = root() + "/export.segy_csv";
    const std::string segy = root() + "/out.sgy";
    VELMORA_SETUP(dictionary.writeFile(VelmoraAppData::root_path_of(dictionaryPath)));
    // The export item needs two paths as settings, so its record is written here as a pair of name
    // and settings; streamRecord() is given names only.
    auto item = std::make_shared<DataStore>();
    item->value_set("m_fs_dict", dictionaryPath);
    item->value_set("m_fs_segy", segy);
    auto stream = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(stream, {{"Stream_SegyExport", item}});
    auto o = options();
    o->buffer_set(Hdr::Stream, stream);
    RecordedFlow<ExecuteFlow_Shot> flow;
    // Four threads and memory for five copies give four merges and four workers, all of which
    // carry the export item and write to the same path.
    run(flow, o, 4);
    ASSERT_EQ(flow.info_get("Result"), "Success");
    EXPECT_EQ(flow.m_sizing.workers, 4);
    const int64_t traces = int64_t(m_line.shots) * m_line.stations;
    // SEG-Y puts 3600 bytes of file headers before the traces, each with a 240-byte header and
    // here 4 bytes a sample. With 12 shots of 30 stations that makes 360 traces. A second file
    // header, or a trace lost or written twice, would change the size.
    EXPECT_EQ(QFileInfo(QString::fromStdString(segy)).size(), 3600 + traces * (240 + 4 * m_line.samples))
        << "every trace once, in one file";
}

// Picks are handed on a hundred gathers at a time and stored in one write at
// the end. A journal that cannot be written, from the start or after two
// hand-overs, stores none of the flow's picks and makes no history entry.
TEST_F(ExecuteFlowShotTest, AFlowWhosePicksCannotBeStoredStoresNoneAndEntersNothing)
{
    SyntheticLine line;
    line.stations = 3;
    // More than the hundred gathers of one hand-over, so picks are handed on during the run and
    // not just at its end.
    line.shots = 150;
    ASSERT_TRUE(buildLineMerge(root(), "Long", line));
    const std::string journal = root() + "/Merges/Long/" + MergePickJournal::kFolder;
    for (const size_t blockedAfter : {size_t(0), size_t(120)}) {
        SCOPED_TRACE("blocked after " + std::to_string(blockedAfter) + " gathers");
        // Lives for one pass of the loop and is declared before the flow, so that the hook below
        // can fill it in mid-run.
        std::unique_ptr<FileInTheWay> blocked;
        if (blockedAfter == 0) blocked = std::make_unique<FileInTheWay>(journal);
        RecordedFlow<ExecuteFlow_Shot> flow;
        // The first gather's picks are handed on at once and the next hundred after gather 101.
        // Blocking after 120 therefore comes after two hand-overs and before the single write at
        // gather 150.
        flow.m_log->afterGather = [&](size_t seen) {
            if (seen == blockedAfter) blocked = std::make_unique<FileInTheWay>(journal);
        };
        auto o = options();
        o->value_set(Hdr::Merge_Name, "Long");
        // With one worker the count of gathers seen tells exactly which hand-overs have happened.
        o->value_set_int(Hdr::ThreadCount, 1);
        run(flow, o);
        // Frees the journal's path before the merge is opened again, so that the checks read an
        // unblocked merge.
        blocked.reset();
        EXPECT_EQ(flow.info_get("Result"), "Failed") << m_out;
        const auto comments = flow.comments();
        // The reason is expected in the last comment. An empty text stands in when there is none,
        // so the checks fail with a message and back() is not called on an empty list.
        const std::string told = comments.empty() ? std::string() : comments.back();
        EXPECT_NE(told.find("pick journal"), std::string::npos) << told;
        EXPECT_NE(told.find("none stored"), std::string::npos) << told;

        Program_Merge reopened("Long", VelmoraAppData::data_root(root()), false, -9999);
        int64_t picked = 0;
        for (const int64_t id : tableIDs(*reopened.shot_table()))
            for (const double v : gatherValues(reopened, id, "Shot", "Pick_User")) picked += v == 321.0 ? 1 : 0;
        EXPECT_EQ(picked, 0);
        auto history = reopened.pickModHistory_load();
        // A merge without a history table and one with an empty table both count as no entry.
        EXPECT_TRUE(!history || history->row_count() == 0);
    }
}

// The child of the test below: runs the shot flow on FLOW_ROOT's merge
// "Long" on one worker and kills itself after FLOW_KILL_AT gathers (0: not
// at all).
TEST(ExecuteFlowShotChild, IsKilled)
{
    // In an ordinary run of all tests this one must do nothing; it has work only when the test
    // below starts it.
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    // The parent sets FLOW_KILL_AT and FLOW_ROOT in the child's environment, and the child relies
    // on both.
    const size_t at = std::strtoul(std::getenv("FLOW_KILL_AT"), nullptr, 10);
    RecordedFlow<ExecuteFlow_Shot> flow;
    flow.m_hardwareThreads = 1;
    flow.m_memoryMb = 100000;
    flow.m_log->afterGather = [at](size_t seen) {
        // SIGKILL cannot be caught, so no destructor or exit handler runs and the files stay
        // exactly as they were at that gather.
        if (seen == at) ::raise(SIGKILL);
    };
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "Long");
    o->value_set(Hdr::VelmoraPath, std::getenv("FLOW_ROOT"));
    o->value_set_int(Hdr::ThreadCount, 1);
    o->buffer_set(Hdr::Stream, streamRecord({"Stream_AGC"}));
    flow.launch(o);
    // Reached only when launch() returns; the parent looks for this line in the output of the run
    // that is not killed.
    std::cout << "Result " << flow.info_get("Result") << std::endl;
}

// Killed after its first hand-over of picks (the first gather's went on at
// once), in the middle or at its last gather, the flow leaves every pick as
// it was and no history entry; run to its end, all of them and one entry.
TEST_F(ExecuteFlowShotTest, AKilledFlowChangesNoPickAndEntersNothing)
{
    SyntheticLine line;
    line.stations = 3;
    line.shots = 150;
    ASSERT_TRUE(buildLineMerge(root(), "Long", line));
    // Collects the values in table order, so that two readings can be compared element by element.
    const auto picks = [&](Program_Merge& merge) {
        std::vector<double> values;
        for (const int64_t id : tableIDs(*merge.shot_table()))
            for (const double v : gatherValues(merge, id, "Shot", "Pick_User")) values.push_back(v);
        return values;
    };
    std::vector<double> before;
    {
        Program_Merge merge("Long", VelmoraAppData::data_root(root()), false, -9999);
        before = picks(merge);
    }
    // 150 shots of 3 stations. The size also makes sure that comparing before and after does not
    // compare two empty lists.
    ASSERT_EQ(before.size(), 450u);
    // The complete run (0) must come last, as it changes the picks that the killed runs are
    // compared with. The kills fall after the first hand-over (2), after the second (102), and at
    // the last gather, before the final write (150).
    for (const size_t at : {size_t(2), size_t(102), size_t(150), size_t(0)}) {
        SCOPED_TRACE("killed after " + std::to_string(at) + " gathers");
        // Starts this test program again for that one test, as the kill would otherwise end the
        // parent too.
        const auto child = runSelf("ExecuteFlowShotChild.IsKilled",
                                   {"FLOW_ROOT=" + root(), "FLOW_KILL_AT=" + std::to_string(at),
                                    "VELMORA_TEST_HOME=" + testHome()});
        ASSERT_EQ(child.crashed, at != 0) << child.output;
        testing::internal::CaptureStdout();
        // Opening the merge also clears away what the killed run left, so it must come before the
        // folder is listed below.
        Program_Merge reopened("Long", VelmoraAppData::data_root(root()), false, -9999);
        const std::vector<double> after = picks(reopened);
        auto history = reopened.pickModHistory_load();
        testing::internal::GetCapturedStdout();
        // What the killed run gathered went with the opening's sweep.
        const QString merge = QString::fromStdString(root() + "/Merges/Long");
        // Hidden entries are listed too, so a leftover cannot go unseen because of its name.
        for (const QString& name : QDir(merge).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            EXPECT_FALSE(BuildClaim::claim_entry(name.toStdString()) || name == MergePickJournal::kFolder)
                << name.toStdString();
        const int64_t entries = history ? history->row_count() : 0;
        if (at != 0) {
            EXPECT_EQ(after, before) << "picks changed by a killed flow";
            EXPECT_EQ(entries, 0);
            // The checks below hold only for the run that reached its end.
            continue;
        }
        EXPECT_NE(child.output.find("Result Success"), std::string::npos) << child.output;
        EXPECT_EQ(after, std::vector<double>(before.size(), 321.0));
        EXPECT_EQ(entries, 1);
    }
}
