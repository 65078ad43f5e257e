/*
 * Tests the velocity picker window's imports of text and XML velocity files. Each fixture test has
 * a merge of its own and starts with one old location in memory, so it can tell a replaced set
 * from an untouched one. Results are compared as plain value lists, often twice: once from the
 * window's memory and once from a set read afresh from disk. The fixture asks for a German number
 * locale, and the last test repeats two of the tests in a child process where that locale is
 * certain to be present.
 */
#include "qt/Velocity/velocitypickerwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Picks = std::vector<std::pair<double, double>>;

// A plain copy of one location with its time and velocity pairs. The comparison is exact, so
// expected values must be ones the reader gives back bit for bit; computed coordinates are checked
// with EXPECT_NEAR instead.
struct Function {
    double x, y;
    Picks picks;
    bool operator==(const Function& o) const { return x == o.x && y == o.y && picks == o.picks; }
};

// Lets googletest print a mismatch readably, for example "(1000, 2000: 0/1500 500/1800)".
std::ostream& operator<<(std::ostream& out, const Function& l)
{
    out << "(" << l.x << ", " << l.y << ":";
    for (const auto& p : l.picks) out << " " << p.first << "/" << p.second;
    return out << ")";
}

// Keeps the stored order of locations and picks, so a comparison also fails when just the order
// differs.
std::vector<Function> locationsOf(PickCollection& c)
{
    std::vector<Function> out;
    for (const auto& l : c.m_locations) {
        Function r{l->m_x, l->m_y, {}};
        for (const auto& p : l->pickList_get("Velocity")->m_picks) r.picks.emplace_back(p->time, p->value);
        out.push_back(r);
    }
    return out;
}

// The window on a merge of its own; the numbers of every file are read in
// the C locale whatever LC_NUMERIC says.
class VelocityImports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Named after the running test, which keeps the merges of different tests apart.
        m_merge = squareMerge(::testing::UnitTest::GetInstance()->current_test_info()->name());
        testing::internal::CaptureStdout();
        m_window = std::make_unique<VelocityPickerWidget>(m_merge, "Vel1", 3);
        testing::internal::GetCapturedStdout();
        // An old location that a wrong file must not erase.
        m_window->m_velocity->m_picks->location_get(7.0, 7.0, 1.0)->pickList_get("Velocity")->add_pick(1, 2, 5);
        // Copied into a string before the next call, since setlocale may reuse the memory behind
        // its result.
        m_saved = std::setlocale(LC_NUMERIC, nullptr);
        // Without a German locale on the machine the call returns null and the numeric locale
        // stays as it was. A normal run accepts that; the child run does not.
        const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        // The child run of UnderAGermanLocale has the locale built for it.
        if (isChild()) ASSERT_TRUE(german);
    }
    // The locale is shared by the whole process and must not leak into later tests.
    void TearDown() override { std::setlocale(LC_NUMERIC, m_saved.c_str()); }

    // The file is closed when f goes out of scope, so its content is complete before the caller
    // passes the path on. An existing file of that name is replaced.
    std::string file(const char* name, const std::string& text)
    {
        const std::string path = m_dir.path().toStdString() + "/" + name;
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }

    std::vector<Function> locations() { return locationsOf(*m_window->m_velocity->m_picks); }
    std::vector<Function> saved()
    {
        // A second manager with the same set name and folder reads what was stored, independent of
        // what the window holds in memory.
        VelocityManager set("Vel1", m_window->m_velocity->m_folder);
        return locationsOf(*set.m_picks);
    }

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the window goes before the fixture's hold on the
    // merge, and the temporary folder goes last.
    std::shared_ptr<Program_Merge> m_merge;
    std::unique_ptr<VelocityPickerWidget> m_window;
    std::string m_saved;
};

// The location that SetUp adds, as it looks when an import has changed nothing.
const std::vector<Function> kOld = {{7, 7, {{1, 2}}}};

}  // namespace

TEST_F(VelocityImports, TextFormats)
{
    using Import = bool (VelocityPickerWidget::*)(const RootPath&);
    // In the second Echos case a line with an odd number of values is dropped whole, so "100 1500
    // 200" leaves nothing. "VFUNC 1100.5 2000" is 100 from the first function and joins it, and
    // its pick at 302 replaces the one at 300. The last line has four words, so it is read as
    // pairs: "VFUNC" counts as 0, giving 0/1000 and 2000/3.
    const struct {
        const char* name;
        Import import;
        std::string text;
        // What memory and disk must both hold afterwards. In the OpenCPS case the row at X 1005
        // joins the location at 1000, the one at 1030 starts a new one, and "1,2,3,4,5" adds
        // nothing.
        std::vector<Function> expected;
    } cases[] = {
        {"echos one function", &VelocityPickerWidget::import_echos_xy,
         "VFUNC 1000 2000\n0 1500 500 1800 1000 2200\n", {{1000, 2000, {{0, 1500}, {500, 1800}, {1000, 2200}}}}},
        {"echos nearby functions merge, odd counts and stray pairs drop", &VelocityPickerWidget::import_echos_xy,
         "0 900\nXYVFUNC 1000.5 2000\n100 1500 200\n\n  300\t 1600  \nVFUNC 1100.5 2000\n302 1700\n"
         "VFUNC 1000 2000 3\n",
         {{1000.5, 2000, {{0, 1000}, {302, 1700}, {2000, 3}}}}},
        {"tgs blocks", &VelocityPickerWidget::import_tgs,
         "1 0\n512300 4410220\n0 1500\n800 2100\nend of block\n2 0\n600000 4000000\n100 1900\n",
         {{512300, 4410220, {{0, 1500}, {800, 2100}}}, {600000, 4000000, {{100, 1900}}}}},
        {"opencps within 20 m one location", &VelocityPickerWidget::import_opencps,
         "X Y Z T V\n1000, 2000, 0, 100, 1500\n1005, 2000, 0, 400, 1800\n1030 2000 0 100 1600\n1,2,3,4,5\n",
         {{1000, 2000, {{100, 1500}, {400, 1800}}}, {1030, 2000, {{100, 1600}}}}},
        {"far-out coordinates are one location", &VelocityPickerWidget::import_echos_xy,
         "VFUNC 1e20 0.0\n0 1500 500 1800\n", {{1e20, 0, {{0, 1500}, {500, 1800}}}}},
        {"one line: nothing changes", &VelocityPickerWidget::import_echos_xy, "VFUNC 1 2\n", kOld},
        {"another format: nothing changes", &VelocityPickerWidget::import_echos_xy, "1 0\n512300 4410220\n0 1500\n",
         kOld},
    };
    for (const auto& c : cases) {
        // Each round starts again from the old location alone, saved to disk as well, so that a
        // refused file can be checked in both places. A successful import replaces it: (7, 7) is
        // missing from those expectations.
        m_window->m_velocity->m_picks->m_locations.clear();
        m_window->m_velocity->m_picks->location_get(7.0, 7.0, 1.0)->pickList_get("Velocity")->add_pick(1, 2, 5);
        VELMORA_SETUP(m_window->m_velocity->save());
        testing::internal::CaptureStdout();
        (m_window.get()->*c.import)(VelmoraAppData::root_path_of(file("v.txt", c.text)));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(locations(), c.expected) << c.name;
        EXPECT_EQ(saved(), c.expected) << c.name;
    }
}

TEST_F(VelocityImports, EchosInlineCrosslineThroughTheGrid)
{
    // X = 25 inline + 1000, Y = 25 crossline + 5000.
    const std::string grid = file("grid.csv", "0,0,1000,5000\n100,0,3500,5000\n0,100,1000,7500\n100,100,3500,7500\n");
    // Inline 101 and crossline 205 give X = 25 * 101 + 1000 = 3525 and Y = 25 * 205 + 5000 =
    // 10125. Both lines lie beyond the grid file's corners at 100, so the grid is also extended
    // outward here.
    const std::string functions = file("ic.txt", "VFUNC 101 205\n0 1500 1000 2500\n");
    EXPECT_TRUE(m_window->import_echos_ic(VelmoraAppData::root_path_of(grid), VelmoraAppData::root_path_of(functions)));
    ASSERT_EQ(locations().size(), 1u);
    EXPECT_NEAR(locations()[0].x, 3525.0, 1e-6);
    EXPECT_NEAR(locations()[0].y, 10125.0, 1e-6);
    EXPECT_EQ(locations()[0].picks, (Picks{{0, 1500}, {1000, 2500}}));

    // An unreadable grid file: reported by the grid reader, nothing removed.
    Reports reports;
    EXPECT_FALSE(m_window->import_echos_ic(VelmoraAppData::root_path_of(m_dir.path().toStdString() + "/missing.csv"),
                                           VelmoraAppData::root_path_of(functions)));
    // One message, and the location from the first import is still there.
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(locations().size(), 1u);
}

TEST_F(VelocityImports, CardovaneXml)
{
    // Covers a location nested in a group, an entry nested in another element, a time that is not
    // a number, and an unclosed tag near the end.
    const std::string xml = file("v.xml",
                                 "<?xml version=\"1.0\"?>\n<Functions>\n"
                                 "  <Location X=\"512300.5\" Y=\"4410220.0\">\n"
                                 "    <Entry Time=\"0\" Velocity=\"1500\"/>\n"
                                 "    <Other><Entry Time=\"5\" Velocity=\"9\"/></Other>\n"
                                 "    <Entry Time=\"250\" Velocity=\"1800.0\"/>\n"
                                 "    <Entry Time=\"x\" Velocity=\"2000\"/>\n"
                                 "  </Location>\n"
                                 "  <Group><Location X=\"1\" Y=\"2\"><Entry Time=\"10\" Velocity=\"1600\"/></Location>"
                                 "</Group>\n"
                                 "  <Location X=\"5000\" Y=\"5\"><Entry Time=\"10\" Velocity=\"1700\"/>\n"
                                 "  <broken></Location>\n</Functions>\n");
    testing::internal::CaptureStderr();
    // The import counts as successful despite the syntax error, since locations had been read
    // before it.
    EXPECT_TRUE(m_window->import_xml(VelmoraAppData::root_path_of(xml)));
    testing::internal::GetCapturedStderr();
    // Decimals read as such; "x" reads as 0 and replaces the pick at 0
    // within 5 ms; entries not directly in a location are passed over; the
    // syntax error keeps what was read.
    const std::vector<Function> expected = {
        {512300.5, 4410220.0, {{0, 2000}, {250, 1800}}}, {1, 2, {{10, 1600}}}, {5000, 5, {{10, 1700}}}};
    EXPECT_EQ(locations(), expected);
    EXPECT_EQ(saved(), expected);

    testing::internal::CaptureStderr();
    // A file that cannot be opened gives false and a log line, and the three locations read before
    // stay.
    EXPECT_FALSE(m_window->import_xml(VelmoraAppData::root_path_of(m_dir.path().toStdString() + "/missing.xml")));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot open file"), std::string::npos);
    EXPECT_EQ(locations().size(), 3u);

    // A folder that is a link leading out of the data root is not followed:
    // the file there is not read.
    QTemporaryDir outside(QString::fromStdString(systemTempPath()) + "/velmora_outside_XXXXXX");
    ASSERT_TRUE(outside.isValid());
    // A real copy lies behind the link, so the refusal below cannot come from a file that is not
    // there.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(xml), outside.filePath("v.xml")));
    const QString linked = m_dir.filePath("away");
    ASSERT_TRUE(QFile::link(outside.path(), linked));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_window->import_xml(VelmoraAppData::root_path_of(linked.toStdString() + "/v.xml")));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(locations(), expected);
}

TEST_F(VelocityImports, SlotsAskForTheFileAndACancelChangesNothing)
{
    ScriptedAskScope scope;
    const std::string path = file("v.txt", "VFUNC 1000 2000\n0 1500\n");
    // An empty answer stands for a cancelled file dialog; the second one picks the file. They are
    // used up in this order by the two calls that follow.
    scope.ask->answers = {{}, {QString::fromStdString(path)}};
    m_window->import_EchosASCII();
    EXPECT_EQ(locations(), kOld);
    m_window->import_EchosASCII();
    EXPECT_EQ(locations(), (std::vector<Function>{{1000, 2000, {{0, 1500}}}}));
    m_window->import_TgsASCII();
    m_window->import_OpenCPSASCII();
    m_window->import_CardovaneXML();
    // Five slot calls, five file questions. Index 1 is the second Echos call, so the other formats
    // start at index 2.
    ASSERT_EQ(scope.ask->calls.size(), 5u);
    EXPECT_EQ(scope.ask->calls[0].caption, "ECHOS velocity file name");
    EXPECT_EQ(scope.ask->calls[2].caption, "TGS velocity file name");
    EXPECT_EQ(scope.ask->calls[3].caption, "velocity file name");
    EXPECT_EQ(scope.ask->calls[4].caption, "Cardovane XML file name");
}

// Every import slot given a file of another kind: one message naming it,
// and the velocity set as it was, in memory and on disk.
TEST_F(VelocityImports, SlotsRefuseFilesWithoutFunctionsOnce)
{
    // A good import first, so that both memory and disk hold a known function the refused files
    // could damage.
    ASSERT_TRUE(m_window->import_echos_xy(VelmoraAppData::root_path_of(file("good.txt", "VFUNC 1000 2000\n0 1500\n"))));
    const std::vector<Function> stored = {{1000, 2000, {{0, 1500}}}};
    ASSERT_EQ(saved(), stored);
    const QString shots = writeFixture(m_dir.filePath("shots.csv"), kShotCoordinatesCsv);
    // A usable grid, so that in the inline and crossline import the velocity file is the one to be
    // refused.
    const QString grid = writeFixture(m_dir.filePath("grid.csv"), "1,1,0,0\n1,100,0,990\n100,1,990,0\n");
    using Slot = void (VelocityPickerWidget::*)();
    const struct {
        const char* name;
        Slot slot;
    } cases[] = {
        {"Echos XY", &VelocityPickerWidget::import_EchosASCII},
        {"TGS", &VelocityPickerWidget::import_TgsASCII},
        {"OpenCPS", &VelocityPickerWidget::import_OpenCPSASCII},
        {"Cardovane XML", &VelocityPickerWidget::import_CardovaneXML},
        {"Echos IC", &VelocityPickerWidget::import_EchosASCII_IC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each slot, so a changed file is blamed on the slot that changed it.
        const auto before = storedBytes(m_window->m_velocity->m_folder.text());
        ScriptedAskScope scope;
        scope.ask->answers = {{shots}};
        ModalAnswers dialogs;
        // Both ways of asking are prepared in each round: the scripted file answer above and this
        // one for a dialog with labelled fields. The loop body then fits all five slots.
        dialogs.ok([&](QWidget* d) {
            setLabeledText(d, "Grid file", grid);
            setLabeledText(d, "Velocity file", shots);
        });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        (m_window.get()->*c.slot)();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // Comparing the full list also proves that there was no second message.
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot import velocities / No velocity function was "
                                                               "read from " +
                                                               shots.toStdString() +
                                                               ";\nthe velocity set is unchanged."});
        // A comparison of stored bytes, which would also show a file rewritten with different
        // content that still reads back the same.
        EXPECT_EQ(changedFiles(before, storedBytes(m_window->m_velocity->m_folder.text())), std::vector<std::string>{});
        EXPECT_EQ(locations(), stored);
    }
}

// The text and XML imports again in a child whose LC_NUMERIC is a German
// locale (decimal comma) built by localedef.
TEST(VelocityImportsLocale, UnderAGermanLocale)
{
    // The child process is the same test program, so this test must not start a further child from
    // there.
    if (isChild()) GTEST_SKIP() << "the parent's test";
    // The filter names two tests and the expected line counts two, so a filter that matches fewer
    // does not pass unnoticed. Renaming or adding a test here means changing both strings
    // together.
    Tarnwick::Test::expectPassesUnderGermanLocale("VelocityImports.TextFormats:VelocityImports.CardovaneXml", "[  PASSED  ] 2 tests");
}
