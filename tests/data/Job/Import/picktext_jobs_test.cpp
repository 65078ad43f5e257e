#include "data/Job/Import/pickexport_linepointpick_job.h"
#include "data/Job/Import/pickexport_xyp_job.h"
#include "data/Job/Import/pickimport_linepointpick_job.h"
#include "data/Job/Import/pickimport_xyp_job.h"
#include "data/Job/Import/picktext.h"
#include "data/Shared/pendingfile.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/job_test_noop.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <clocale>
#include <fstream>
#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shots 1 (merge 1000) and 2 (1001); stations 10 .. 12 (1000 .. 1002).
class PickTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_r.make("P", {{1, 512345.66, 2000.0}, {2, 1100.0, 2000.04}},
                             {{10, 1000.0, 2300.0}, {11, 1009.9, 2300.0}, {12, 1200.0, 2300.0}},
                             {{1, 10, 1.0f}, {1, 11, 1.01f}, {1, 12, 12.5f}, {2, 10, 5.0f}, {2, 12, 5.01f}}));
    }
    template <class Job>
    std::string exported(const std::map<std::string, std::string>& values, Job&& job)
    {
        std::remove(m_r.file("out.txt").c_str());
        auto o = m_r.options("P", {{"File", m_r.file("out.txt")}, {"pickName", "Pick_User"}});
        for (const auto& [k, v] : values) o->value_set(k, v);
        m_out = runJob(job, o);
        m_result = job.info_get("Result");
        m_comments = job.comments();
        return textOf(m_r.file("out.txt"));
    }
    // The picks of merge shot 1000 and 1001 at stations 1000 .. 1002.
    std::vector<float> picks()
    {
        Program_Merge merge("P", VelmoraAppData::data_root(m_r.m_root), false, -9999);
        auto geometry = TomoInversion_Tables::create(merge.shot_table(), merge.station_table());
        Iterator_DiskTableWithMergeGeometry walk(geometry, merge.connection(0));
        walk.m_limitColumns = true;
        walk.m_pickColumnName = "Pick_User";
        std::vector<float> v;
        while (walk.next()) v.push_back(walk.Pick);
        return v;
    }
    PickMergeRoot m_r;
    std::string m_out, m_result;
    std::vector<std::string> m_comments;
};

}  // namespace

TEST_F(PickTextTest, XypExportWritesPicksAboveOneInTheChosenOrderAndForm)
{
    struct Case {
        std::map<std::string, std::string> values;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, "1009.9,2300.0,512345.7,2000.0,1.01\n1200.0,2300.0,512345.7,2000.0,12.50\n"
             "1000.0,2300.0,1100.0,2000.0,5.00\n1200.0,2300.0,1100.0,2000.0,5.01\n"},
        {{{"combShotOrRec", "1"}, {"Delimit", "Space"}},
         "512345.7 2000.0 1009.9 2300.0 1.01\n512345.7 2000.0 1200.0 2300.0 12.50\n"
         "1100.0 2000.0 1000.0 2300.0 5.00\n1100.0 2000.0 1200.0 2300.0 5.01\n"},
        {{{"Delimit", "space"}, {"combShotOrRec", "1"}},
         "512345.7,2000.0,1009.9,2300.0,1.01\n512345.7,2000.0,1200.0,2300.0,12.50\n"
         "1100.0,2000.0,1000.0,2300.0,5.00\n1100.0,2000.0,1200.0,2300.0,5.01\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(exported(c.values, PickExport_XYP_Job()), c.text);
        EXPECT_EQ(m_result, "Success");
    }
}

TEST_F(PickTextTest, LinePointExportWritesPicksAboveFive)
{
    // Line 1, point = the file's ID (the binary records' point numbers).
    EXPECT_EQ(exported({}, PickExport_LinePointPick_Job()), "1,12,1,1,12.50\n1,12,1,2,5.01\n");
    EXPECT_EQ(exported({{"combShotOrRec", "1"}, {"Delimit", "Space"}}, PickExport_LinePointPick_Job()),
              "1 1 1 12 12.50\n1 2 1 12 5.01\n");
    EXPECT_EQ(m_result, "Success");
}

// A pick column that no dataset has, or picks none of which is exported,
// give nothing to do: "Failed" with why, and no file; so does a record that
// names no pick column.
TEST_F(PickTextTest, ExportsWithoutALineWriteNoFileAndHaveNothingToDo)
{
    const std::string none = "nothing to do: no dataset of merge \"P\" has the pick column \"Pick_None\"";
    struct Case {
        bool xyp;
        std::string pickName;
        std::string said;
    } cases[] = {
        {true, "Pick_None", none},
        {false, "Pick_None", none},
        {true, "Pick_Low", "nothing to do: no pick of \"Pick_Low\" in merge \"P\" lies above 1 ms"},
        {false, "Pick_Low", "nothing to do: no pick of \"Pick_Low\" in merge \"P\" lies above 5 ms"},
        {true, "", "PickExport_XYP_Job: no pick column named"},
        {false, "", "PickExport_LinePointPick_Job: no pick column named"},
    };
    ASSERT_TRUE(Program_Merge("P", VelmoraAppData::data_root(m_r.m_root), false, -9999).trace_column_add("Pick_Low"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Reports reports;
        const std::string text = c.xyp ? exported({{"pickName", c.pickName}}, PickExport_XYP_Job())
                                       : exported({{"pickName", c.pickName}}, PickExport_LinePointPick_Job());
        EXPECT_EQ(text, "");
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m_r.file("out.txt"))));
        EXPECT_EQ(m_result, "Failed");
        EXPECT_EQ(m_comments, std::vector<std::string>{c.said});
        EXPECT_EQ(reports.lines().size(), 0u);
    }
}

TEST_F(PickTextTest, ExportsThatCannotWriteOrReachTheMergeFail)
{
    EXPECT_EQ(exported({{"File", m_r.file("missing/out.txt")}}, PickExport_XYP_Job()), "");
    EXPECT_NE(m_out.find("Could not save " + m_r.file("missing/out.txt") + ": "), std::string::npos) << m_out;
    EXPECT_EQ(m_result, "Failed");
    for (const auto& values : std::vector<std::map<std::string, std::string>>{
             {{"VelmoraPath", m_r.file("nowhere")}}, {{"Merge_Name", "Q"}}, {{"File", m_r.file("no/x")}}}) {
        Reports reports;
        exported(values, PickExport_XYP_Job());
        EXPECT_EQ(m_result, "Failed");
        exported(values, PickExport_LinePointPick_Job());
        EXPECT_EQ(m_result, "Failed");
    }
}

// A line matches the shot and station within half a bin (5 m) of its
// positions: 1020.0 is no station's, 1009.9 is station 1001's; pairs absent
// from the file hold -9999, as picks below 0.5 do, a repeated line is
// counted, and lines of other token counts or without numbers are skipped.
TEST_F(PickTextTest, XypImportMatchesByBinKeysAndRewritesTheColumn)
{
    // Stations 1000.0, 1009.9 and 1200.0 east, 2300.0 north.
    std::ofstream(m_r.file("in.txt")) << "1020.0 2300.0 512345.7 2000.0 7.0\n"     // no station
                                         "1009.9 2300.0 512345.7 2000.0 9.0\n"     // station 1001
                                         "1200.0 2300.0 512345.7 2000.0 0.4\r\n"   // -9999
                                         "1200.0 2300.0 1100.0 2000.0 3.0\n"
                                         "1200.0  2300.0   1100.0 2000.0 3.0\n"    // a repeat, counted
                                         "Rx Ry Sx Sy Pick\n"
                                         "1200.0 2300.0 1100.0 2000.0\n"
                                         "\n"
                                         "1200.0 2300.0 9000.0 2000.0 4.0\n";      // no shot
    PickImport_XYP_Job job;
    auto o = m_r.options("P", {{"File", m_r.file("in.txt")}, {"pickName", "Pick_User"}, {"Kill", "1"}, {"leBin", "5"}});
    runJob(job, o);
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.comments(),
              std::vector<std::string>{"PickImport_XYP_Job: \"" + m_r.file("in.txt") +
                                       "\": 2 picks set, 1 cleared by the file and 2 cleared as not in it, of 5 "
                                       "traces; 2 lines matched no shot and station, 3 lines are not pick lines; "
                                       "1 lines repeat the pick of an earlier line"});
    EXPECT_EQ(job.m_numLines, 9);
    EXPECT_EQ(job.m_tokensOk, 6);
    EXPECT_EQ(job.m_numValid, 4);
    EXPECT_EQ(job.m_numBadRecKey, 1);
    EXPECT_EQ(job.m_numBadShotKey, 1);
    EXPECT_EQ(job.m_numBadKey, 2);
    // Trace rows: (1000,1000) (1000,1001) (1000,1002) (1001,1000) (1001,1002);
    // a trace the file does not give holds the one no-pick value.
    EXPECT_EQ(picks(), (std::vector<float>{-9999.0f, 9.0f, -9999.0f, -9999.0f, 3.0f}));

    // Comma lines read with blanks are one token each: nothing changes.
    std::ofstream(m_r.file("comma.txt")) << "1000.0,2300.0,512345.7,2000.0,7.0\n";
    PickImport_XYP_Job comma;
    runJob(comma, m_r.options("P", {{"File", m_r.file("comma.txt")}, {"pickName", "Pick_User"}, {"leBin", "5"}}));
    EXPECT_EQ(comma.m_numValid, 0);
    EXPECT_EQ(comma.info_get("Result"), "Failed");
    EXPECT_EQ(picks(), (std::vector<float>{-9999.0f, 9.0f, -9999.0f, -9999.0f, 3.0f}));
    PickImport_XYP_Job read;
    runJob(read, m_r.options("P", {{"File", m_r.file("comma.txt")}, {"pickName", "Pick_User"}, {"Delimit", "Comma"},
                                   {"leBin", "5"}}));
    EXPECT_EQ(read.m_numValid, 1);
    EXPECT_EQ(read.info_get("Result"), "Success");
    EXPECT_EQ(picks(), (std::vector<float>{7.0f, -9999.0f, -9999.0f, -9999.0f, -9999.0f})) << "1000.0 is station 1000's";
}

// A line whose pick is no number refuses the file, and so do a file that
// would only clear picks, a line within half a bin of two stations (the
// default bin of 20 m over stations 9.9 m apart), a pick no float holds and a trace
// given two picks: the column keeps every pick. Picks below 0.5 beside picks
// set clear theirs, and the summary counts both, also after a byte-order
// mark.
TEST_F(PickTextTest, XypImportRefusesLinesThatAreNoPickAndFilesThatOnlyClear)
{
    const std::vector<float> before{1.0f, 1.01f, 12.5f, 5.0f, 5.01f};
    // Merge shot 1000 at stations 1001 and 1002, shot 1001 at station 1002.
    const auto lines = [](const char* a, const char* b, const char* c) {
        return std::string("1000.0 2300.0 512345.7 2000.0 ") + a + "\n1200.0 2300.0 512345.7 2000.0 " + b +
               "\n1200.0 2300.0 1100.0 2000.0 " + c + "\n";
    };
    struct Case {
        const char* name;
        std::string text;
        std::string result;
        std::string comment;  // after "PickImport_XYP_Job: "<file>": "
        std::vector<float> picks;
        const char* bin = "5";
    };
    const std::string setAndCleared =
        "2 picks set, 1 cleared by the file and 2 cleared as not in it, of 5 traces; 0 lines matched no shot and "
        "station, 0 lines are not pick lines";
    const std::vector<float> after{7.0f, -9999.0f, -9999.0f, -9999.0f, 8.0f};
    const std::vector<Case> cases = {
        {"nan", lines("nan", "nan", "nan"), "Failed",
         "3 lines give no pick (the first, line 1: \"1000.0 2300.0 512345.7 2000.0 nan\"); no pick is changed",
         before},
        {"inf and text among picks", lines("7.0", "inf", "late"), "Failed",
         "2 lines give no pick (the first, line 2: \"1200.0 2300.0 512345.7 2000.0 inf\"); no pick is changed",
         before},
        {"only negative", lines("-5.0", "-1", "0"), "Failed",
         "no line sets a pick (the 3 lines that match a shot and station give picks below 0.5); no pick is changed",
         before},
        {"the default bin over 9.9 m", lines("7.0", "-1", "8.0"), "Failed",
         "1 lines lie within half the 20 m bin of two points (the first, line 1: merge stations 1000 and "
         "1001, 9.9 m apart); a bin narrower than the spacing matches them; no pick is changed",
         before, "20"},
        {"a pick beyond a float", lines("7.0", "1e40", "8.0"), "Failed",
         "1 lines give a pick that is no time within a trace (the first, line 2: \"1200.0 2300.0 512345.7 2000.0 "
         "1e40\", beyond the range of a float); no pick is changed",
         before},
        {"a pick beyond any trace", lines("7.0", "1e10", "8.0"), "Failed",
         "1 lines give a pick that is no time within a trace (the first, line 2: \"1200.0 2300.0 512345.7 2000.0 "
         "1e10\", 1e+10 lies after the trace's end (20000 ms)); no pick is changed",
         before},
        {"a comma file read as blank-separated", "1000.0,2000.0,512345.7,2000.0,7.0\n", "Failed",
         "no line is a pick line: line 1, \"1000.0,2000.0,512345.7,2000.0,7.0\", has 1 field split at blanks "
         "(Delimit \"Space\"), the job needs 5 (two positions and the pick); split at commas it has 5 (Delimit "
         "\"Comma\"); no pick is changed",
         before},
        {"lines of four fields", "1000.0 2000.0 512345.7 7.0\n", "Failed",
         "no line is a pick line: line 1, \"1000.0 2000.0 512345.7 7.0\", has 4 fields split at blanks (Delimit "
         "\"Space\"), the job needs 5 (two positions and the pick); no pick is changed",
         before},
        {"a trace given two picks", lines("7.0", "-1", "8.0") + "1000.0 2300.0 512345.7 2000.0 6.0\n", "Failed",
         "1 lines give a trace another pick than an earlier line (the first, line 4: \"1000.0 2300.0 512345.7 "
         "2000.0 6.0\", after line 1); no pick is changed",
         before},
        {"set and cleared", lines("7.0", "-1", "8.0"), "Success", setAndCleared, after},
        {"after a byte-order mark", "\xEF\xBB\xBF" + lines("7.0", "-1", "8.0"), "Success", setAndCleared, after},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_r.file("in.txt")) << c.text;
        PickImport_XYP_Job job;
        Reports reports;
        runJob(job, m_r.options("P", {{"File", m_r.file("in.txt")}, {"pickName", "Pick_User"}, {"leBin", c.bin}}));
        EXPECT_EQ(job.info_get("Result"), c.result);
        const std::string comment = "PickImport_XYP_Job: \"" + m_r.file("in.txt") + "\": " + c.comment;
        EXPECT_EQ(job.comments(), std::vector<std::string>{comment});
        EXPECT_EQ(reports.messages().size(), c.result == "Failed" ? 1u : 0u);
        EXPECT_EQ(picks(), c.picks);
    }
}

TEST_F(PickTextTest, ImportsWithoutFileOrWorkFail)
{
    PickImport_XYP_Job missing;
    runJob(missing, m_r.options("P", {{"File", m_r.file("none.txt")}}));
    EXPECT_EQ(missing.info_get("Result"), "Failed");
    PickImport_LinePointPick_Job lp;
    const std::string out = runJob(lp, m_r.options("P", {{"File", m_r.file("none.txt")}}));
    EXPECT_EQ(lp.info_get("Result"), "Failed");
    ASSERT_EQ(lp.comments().size(), 1u);
    EXPECT_NE(lp.comments()[0].find("line/point pick import is not available"), std::string::npos);
    EXPECT_EQ(picks(), (std::vector<float>{1.0f, 1.01f, 12.5f, 5.0f, 5.01f}));

    // A pick file reached through a link that leads out of the data root is
    // not read.
    QTemporaryDir outside;
    std::ofstream(outside.filePath("in.txt").toStdString()) << "1009.9 2300.0 512345.7 2000.0 9.0\n";
    const std::string linkedFolder = m_r.m_root + "/linked";
    ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(linkedFolder)));
    VelmoraFileSystem::instance().data_roots_set({m_r.m_root});
    PickImport_XYP_Job linked;
    runJob(linked, m_r.options("P", {{"File", linkedFolder + "/in.txt"}, {"pickName", "Pick_User"}, {"leBin", "5"}}));
    VelmoraFileSystem::instance().data_roots_set({});
    EXPECT_EQ(linked.info_get("Result"), "Failed");
    EXPECT_EQ(linked.m_numLines, 0);
    EXPECT_EQ(picks(), (std::vector<float>{1.0f, 1.01f, 12.5f, 5.0f, 5.01f}));
}

TEST(PickTextRead, FiveTokenLinesWithLeadingNumbers)
{
    struct Case {
        const char* line;
        bool blank, ok;
        double shotX, recX, pick;
    };
    const std::vector<Case> cases = {
        {"1,2,3,4,5", false, true, 3, 1, 5},
        {" 1.5 , 2 ,3,4 ,12.5\r", false, true, 3, 1.5, 12.5},
        {"+1,2,3x,4,pick", false, true, 3, 1, 0},
        {"1,2,3,4,5,", false, true, 3, 1, 5},
        {"1,2,3,4,5,6", false, false, 0, 0, 0},
        {"1,2,,3,4", false, false, 0, 0, 0},
        {"1e999,2,3,4,5", false, false, 0, 0, 0},
        {"x1,2,3,4,5", false, false, 0, 0, 0},
        {"1  2\t 3 4   5", true, true, 3, 1, 5},
        {"1,2,3,4,5", true, false, 0, 0, 0},
        {"", true, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PickText::XypLine read;
        ASSERT_EQ(PickText::xyp_read(c.line, c.blank, false, read), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(read.shotX, c.shotX);
        EXPECT_EQ(read.recX, c.recX);
        EXPECT_EQ(read.pick, c.pick);
    }
    // A fifth token that is no finite number is told apart from a pick.
    for (const char* pick : {"nan", "inf", "-inf", "1e999", "pick"}) {
        PickText::XypLine read;
        ASSERT_TRUE(PickText::xyp_read(std::string("1,2,3,4,") + pick, false, false, read)) << pick;
        EXPECT_FALSE(read.pickIsNumber) << pick;
        EXPECT_EQ(read.pick, 0.0) << pick;
    }
    PickText::XypLine negative;
    ASSERT_TRUE(PickText::xyp_read("1,2,3,4,-5", false, false, negative));
    EXPECT_TRUE(negative.pickIsNumber);
    EXPECT_EQ(negative.pick, -5.0);
}

// The lines are the same under a locale that writes decimal commas.
TEST(PickTextLocale, LinesAreWrittenInTheCLocale)
{
    Tarnwick::Test::expectPassesUnderGermanLocale("PickTextLocaleChild.LinesAreWrittenInTheCLocale");
}

TEST(PickTextLocaleChild, LinesAreWrittenInTheCLocale)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
    char line[128];
    PickText::xyp_line(line, sizeof line, false, true, 1.25, 2.0, 3.0, 4.0, 12.5);
    EXPECT_STREQ(line, "1.2,2.0,3.0,4.0,12.50\n");
    PickText::linePoint_line(line, sizeof line, true, false, 1, 2, 3, 4, 0.125);
    EXPECT_STREQ(line, "3 4 1 2 0.12\n");
}

// A block of a text export that cannot be written fails the job once, with
// the file and why, and leaves the name as it was: no file, or the one that
// stood there (also when the failed block was a later one).
TEST(PickTextExportFile, AFailedBlockFailsTheJobOnceAndRemovesOnlyAFileItMade)
{
    struct Case {
        const char* what;
        bool stood;       // a file stands at the path before the export
        bool firstBlock;  // the disk is full from the first block on
        bool left;        // a file is at the path afterwards
    };
    const Case cases[] = {
        {"the first block, no file before", false, true, false},
        {"the first block over a file that stood", true, true, true},
        {"a later block", false, false, false},
        {"a later block over a file that stood", true, false, true},
    };
    const std::string block(PickText::ExportFile::kBlockBytes, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/out.txt";
        if (c.stood) std::ofstream(path) << "old\n";
        Job_Test_NoOp job;
        job.m_finishOnDestroy = false;
        PickText::ExportFile out(job, VelmoraAppData::root_path_of(path));
        std::unique_ptr<FullDisk> full;
        if (c.firstBlock) full = std::make_unique<FullDisk>();
        EXPECT_TRUE(out.write(block));
        if (!c.firstBlock) full = std::make_unique<FullDisk>();
        EXPECT_FALSE(out.write("y\n"));
        full.reset();
        EXPECT_TRUE(out.failed());
        EXPECT_FALSE(out.write("z\n"));
        out.close("never said");
        EXPECT_EQ(job.info_get("Result"), "Failed");
        ASSERT_EQ(job.comments().size(), 1u);
        EXPECT_EQ(job.comments()[0].rfind("Could not save " + path + ": ", 0), 0u) << job.comments()[0];
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(path)), c.left);
        if (c.left) EXPECT_EQ(textOf(path), "old\n");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path + PendingFile::kSuffix)));
    }
}

// An export ended unfinished after some of its blocks were written (the walk
// over the merge failed half way) fails the job with the reason, and leaves
// the name as it was: the file that stood there stays whole, none is made,
// and the blocks written aside go.
TEST(PickTextExportFile, AnAbandonedExportLeavesTheNameAsItWas)
{
    const std::string block(PickText::ExportFile::kBlockBytes, 'x');
    for (const bool stood : {false, true}) {
        SCOPED_TRACE(stood ? "over a file that stood" : "no file before");
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/out.txt";
        if (stood) std::ofstream(path) << "old\n";
        Job_Test_NoOp job;
        job.m_finishOnDestroy = false;
        {
            PickText::ExportFile out(job, VelmoraAppData::root_path_of(path));
            EXPECT_TRUE(out.write(block));
            EXPECT_TRUE(out.write("y\n"));  // the first block goes to the file
            out.abandon("the walk failed");
            EXPECT_TRUE(out.failed());
            out.close("never said");
        }
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_EQ(job.comments(), std::vector<std::string>{"the walk failed"});
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(path)), stood);
        if (stood) EXPECT_EQ(textOf(path), "old\n");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path + PendingFile::kSuffix)));
    }
}
