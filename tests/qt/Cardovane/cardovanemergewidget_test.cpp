/*
 * Runs the merge window against project folders generated in a temporary home and checks its rows,
 * conflict counts, name and bin size rules, and the merge it writes to disk. MergeHome writes the
 * projects first, Window then builds the widget on that home, and the tests work the widget's own
 * members before reading its labels and the message boxes that the scripted ask object recorded.
 * GoogleTest allows one stdout capture at a time, so the capturing helpers of Window must not be
 * called while a test holds a capture of its own.
 */
#include "qt/Cardovane/cardovanemergewidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/table_merge_geometry.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"

#include "tests/data/Job/job_testsupport.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The exact rich text a label holds, so one comparison checks both wording and colour.
QString red(const char* text) { return QString("<font color=red>%1</font>").arg(text); }
QString darkgreen(const char* text) { return QString("<font color=darkgreen>%1</font>").arg(text); }

// A BrellinHome with the generator's projects (3 shots and 4 stations on
// line 100, points 100 and up, index 1); the second project's stations lie
// `apart` further east.
struct MergeHome {
    // Deletes the folder when the home goes out of scope. Tests declare the home before the
    // Window, so the widget is destroyed while its files still exist.
    QTemporaryDir dir;
    std::string path() const { return dir.path().toStdString(); }

    // With `apart` at 0 two projects written here have the same station numbers and positions, so
    // every station of one meets its twin in the other.
    void project(const std::string& name, double apart = 0.0) const
    {
        SiblingProject p(path(), name, "V1");
        p.shots = 3;
        p.stations = 4;
        p.linePoints = true;
        p.line = 100;
        if (apart != 0.0)
            p.stationPosition = [apart](int32_t s) { return std::make_pair(SiblingProject::stationX(s) + apart, 0.0); };
        p.write();
    }
};

// Members are built in declaration order and destroyed in reverse: the scope is in place before
// the widget exists and outlives it, so a box raised while the window opens or closes is scripted
// too.
struct Window {
    ScriptedAskScope scope;
    std::unique_ptr<CardovaneMergeWidget> w;
    explicit Window(const std::string& home)
    {
        testing::internal::CaptureStdout();
        w = std::make_unique<CardovaneMergeWidget>(VelmoraAppData::root_path_of(home));
        testing::internal::GetCapturedStdout();
    }
    // The widget is reset by hand to keep its teardown output inside the capture; left to the
    // unique_ptr, it would be destroyed after the capture had ended.
    ~Window()
    {
        testing::internal::CaptureStdout();
        w.reset();
        testing::internal::GetCapturedStdout();
    }
    // Toggles the row as a mouse click would, with the signals that follow. A second call unticks
    // the row, and on a disabled box click() does nothing.
    void tick(int row)
    {
        testing::internal::CaptureStdout();
        w->m_rows[static_cast<size_t>(row)].check->click();
        testing::internal::GetCapturedStdout();
    }
    // setText does not send returnPressed, so the signal is emitted by hand. That also passes by
    // any validator on the field, which would hold back a real Enter key, so text such as "x"
    // still reaches the widget's slot.
    void enter(QLineEdit* edit, const char* text)
    {
        edit->setText(text);
        testing::internal::CaptureStdout();
        Q_EMIT edit->returnPressed();
        testing::internal::GetCapturedStdout();
    }
    std::vector<std::string> boxes() const { return scope.ask->boxes(); }
};

// The distinct line numbers of the merged table. Stations on one line collapse to one entry, and
// geometry without a merged table gives an empty set.
std::set<int64_t> lines(const Table_Merge_Geometry& u)
{
    std::set<int64_t> out;
    if (!u.m_merged) return out;
    const int32_t c = u.m_merged->column_index("LineNumber", -1);
    for (int64_t r = 0; r < u.m_merged->row_count(); ++r) out.insert(u.m_merged->getInt64(static_cast<uint64_t>(r), c));
    return out;
}

}  // namespace

// Three folders are made, but only the two with a dot in the name become rows, shown by the part
// before the dot.
TEST(CardovaneMergeWidget, ListsDottedProjectFoldersAndMarksOldVersions)
{
    MergeHome home;
    home.project("North.Survey");
    home.project("South.Survey");
    QDir().mkpath(QString::fromStdString(home.path() + "/RefractionProjects/Misc"));
    // South's only version lacks RECEIVER.csv.
    QFile::remove(QString::fromStdString(home.path() + "/RefractionProjects/South.Survey/Versions/V1/CSV/RECEIVER.csv"));
    Window win(home.path());
    CardovaneMergeWidget& w = *win.w;
    EXPECT_EQ(w.objectName(), "CardovaneMergeWidget");
    ASSERT_EQ(w.m_rows.size(), 2u);
    EXPECT_EQ(w.m_rows[0].check->text(), "North");
    EXPECT_EQ(w.m_rows[1].check->text(), "South");
    EXPECT_EQ(w.m_rows[0].status->text(), darkgreen("Valid"));
    // A row without a usable version stays listed, but its box is disabled so that it cannot enter
    // a merge.
    EXPECT_EQ(w.m_rows[1].status->text(), red("Old"));
    EXPECT_FALSE(w.m_rows[1].check->isEnabled());
    EXPECT_EQ(w.m_rows[0].seismic->text(), darkgreen("Yes"));
    // Listing loads no project: the pointer stays empty at this stage and is expected to be set
    // once the row has been ticked and merged.
    EXPECT_FALSE(w.m_rows[0].project);
    EXPECT_EQ(w.m_lblNameStatus->text(), red("Please enter a Merge name"));
}

TEST(CardovaneMergeWidget, CountsSharedPointsAndConflictsByStraightLineDistance)
{
    struct Case {
        double apart;
        const char* errors;
        bool warned;
    };
    // More than 3.0 is a conflict here, though the builder would accept up to 10.
    const Case cases[] = {{2.0, "No errors found", false}, {4.0, "4", true}};
    // A new home and window for each case keep shifts and boxes of the first from leaking into the
    // second.
    for (const Case& c : cases) {
        MergeHome home;
        home.project("North.Survey");
        home.project("South.Survey", c.apart);
        Window win(home.path());
        CardovaneMergeWidget& w = *win.w;
        win.tick(0);
        // One project alone has nothing to collide with, so the conflict can first appear with
        // this second tick and exactly one box is expected.
        win.tick(1);
        EXPECT_EQ(w.m_lblIncluded->text(), "<font color=black>2</font>");
        // Two projects of 4 stations make 8 before the union and 4 after it, since equal line and
        // point numbers merge into one station. Traces are not merged: 2 projects x 3 shots x 4
        // stations = 24.
        EXPECT_EQ(w.m_lblStationsBefore->text(), "<font color=black>8</font>");
        EXPECT_EQ(w.m_lblStationsAfter->text(), "<font color=black>4</font>");
        EXPECT_EQ(w.m_lblTraces->text(), "<font color=black>24</font>");
        EXPECT_EQ(w.m_lblSharedStations->text(), "<font color=blue>4</font>") << c.apart;
        // The label holds either a red count or a green sentence. At 4.0 apart each of the four
        // pairs exceeds 3.0, giving "4"; at 2.0 none does.
        EXPECT_EQ(w.m_lblErrorStations->text(), c.warned ? red(c.errors) : darkgreen(c.errors)) << c.apart;
        // `apart` moves stations and leaves the shots alone, so shared shots lie on the same spot
        // and raise no error in either case.
        EXPECT_EQ(w.m_lblErrorShots->text(), darkgreen("No errors found"));
        const std::vector<std::string> warning = {
            "Receiver conflicts found / Recommend modifying the receiver LineNumber and/or PointNumber shifts \n"
            "for one or more Cardovane projects"};
        // Each box is recorded as its title, " / " and its text.
        EXPECT_EQ(win.boxes(), c.warned ? warning : std::vector<std::string>()) << c.apart;
        if (c.warned) screenshot(w, "cardovane_merge_conflicts", 1300, 800);

        // A receiver line shift of 1000, confirmed twice, moves the stations
        // by 1000 once; the ranges keep the project's own numbers.
        win.scope.ask->said.clear();
        win.enter(w.m_rows[1].receiverLineShift, "1000");
        win.enter(w.m_rows[1].receiverLineShift, "1000");
        EXPECT_EQ(w.m_lblSharedStations->text(), darkgreen("None found"));
        EXPECT_EQ(w.m_lblErrorStations->text(), darkgreen("No errors found"));
        EXPECT_EQ(lines(*w.m_stationUnion), (std::set<int64_t>{100, 1100}));
        EXPECT_EQ(w.m_rows[1].receiverLineRange->text(), "100 - 100");
        EXPECT_EQ(w.m_rows[1].receiverPointRange->text(), "100 - 103");
        EXPECT_TRUE(win.boxes().empty());
        // A point shift confirmed with Enter rescans too; a text that is no
        // integer counts as 0.
        win.enter(w.m_rows[1].shotPointShift, "50");
        // South's shot points 100 to 102 become 150 to 152, which match none of North's.
        EXPECT_EQ(w.m_lblSharedShots->text(), darkgreen("None found"));
        win.enter(w.m_rows[1].shotPointShift, "x");
        EXPECT_EQ(w.m_rows[1].shotPointShift->text(), "0");
        // The shift is back at 0, so the three shots coincide again. The receiver line shift of
        // 1000 is still in force but does not touch shot numbers.
        EXPECT_EQ(w.m_lblSharedShots->text(), "<font color=blue>3</font>");
    }
}

// Spaces and hyphens are dropped before the name is judged, so length and collision are tested on
// the cleaned name: "ta ken" collides with the folder "taken". One character is too short, two are
// enough.
TEST(CardovaneMergeWidget, MergeNamesAreCheckedAsTyped)
{
    MergeHome home;
    Window win(home.path());
    CardovaneMergeWidget& w = *win.w;
    const std::string root = w.m_cmbDataRoot->currentText().toStdString();
    ASSERT_FALSE(root.empty());
    QDir().mkpath(QString::fromStdString(root + "/Merges/taken"));
    const struct {
        const char* typed;
        const char* name;
        QString status;
    } cases[] = {{"ab", "ab", darkgreen("Merge name OK")},
                 {"a", "a", red("Merge name too short")},
                 {"my merge-1", "mymerge1", darkgreen("Merge name OK")},
                 {"ta ken", "taken", red("Merge name already used")}};
    for (const auto& c : cases) {
        w.m_leMergeName->setText(c.typed);
        // textEdited is sent by Qt for typing by the user, not for setText, so the test has to
        // emit it.
        Q_EMIT w.m_leMergeName->textEdited(c.typed);
        EXPECT_EQ(w.m_mergeName, c.name);
        EXPECT_EQ(w.m_lblNameStatus->text(), c.status) << c.typed;
    }
    // Nothing ticked.
    win.scope.ask->said.clear();
    // The field still holds "ta ken", a name in use, so the name is refused first. With "ab" the
    // name passes and the empty selection is what stops the merge.
    w.create_merge();
    w.m_leMergeName->setText("ab");
    w.create_merge();
    EXPECT_EQ(win.boxes(), (std::vector<std::string>{"Cannot create merge / Invalid merge name",
                                                     "Cannot create merge / Invalid geometry"}));
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/Merges/ab")));
}

// End to end: two projects, the second with shot and receiver line shifts of
// 1000, make one merge; it is announced once on loopback, and a shot gather
// read through it carries its project's picks unchanged.
TEST(CardovaneMergeWidget, CreatesTheMergeOfTheShiftedProjectsAndAnnouncesIt)
{
    MergeHome home;
    home.project("North.Survey");
    home.project("South.Survey");
    Window win(home.path());
    CardovaneMergeWidget& w = *win.w;
    win.tick(0);
    win.tick(1);
    win.enter(w.m_rows[1].receiverLineShift, "1000");
    win.enter(w.m_rows[1].shotLineShift, "1000");
    w.m_leMergeName->setText("my merge-1");
    const std::string root = w.m_cmbDataRoot->currentText().toStdString();
    // A bin size that is no number or lies outside 10 .. 1000 is refused on
    // its field and kept: no merge is built.
    for (const char* typed : {"5", "abc", ""}) {
        SCOPED_TRACE(typed);
        win.scope.ask->said.clear();
        w.m_leBinSize->setText(typed);
        w.create_merge();
        // The rejected text stays in the field for the user to correct; it is neither cleared nor
        // replaced by a default.
        EXPECT_EQ(w.m_leBinSize->text(), typed);
        ASSERT_EQ(win.scope.ask->said.size(), 1u);
        EXPECT_EQ(win.scope.ask->said[0].title, "Default bin size");
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/Merges/mymerge1")));
    }
    // The lower end of the accepted range, which must itself be accepted.
    w.m_leBinSize->setText("10");

    win.scope.ask->said.clear();
    // Set up before create_merge, so that the announcement falls within the time the log covers.
    MessageLog log;
    testing::internal::CaptureStdout();
    w.create_merge();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_leBinSize->text(), "10");
    ASSERT_EQ(win.boxes().size(), 1u);
    // The 17 characters cover the title, the separator and the first letter of the text; the
    // wording after that is left open.
    EXPECT_EQ(win.boxes()[0].substr(0, 17), "Merge created / T");
    const std::string folder = root + "/Merges/mymerge1";
    // Connections are numbered from 1000 in row order, so id_1001 belongs to South and must carry
    // its shift of 1000.
    for (const char* file : {"/DatasetConnections/id_1000.connection", "/DatasetConnections/id_1001.connection",
                             "/Model", "/grid.csv"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + file))) << file;
    auto second = fs().dataStore_read(VelmoraAppData::root_path_of(folder + "/DatasetConnections/id_1001.connection"));
    EXPECT_EQ(second->value_get("DatasetMethod", ""), "DatasetMethod_Cardovane");
    EXPECT_EQ(second->value_get("LineShiftShot", ""), "1000");
    // Other processes on the machine may announce merges on loopback as well, so messages are
    // narrowed to this process before counting.
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    const auto created = log.sentSoFar(
        [&](DataStore& m) { return m.value_get("PID", "") == pid && eventOf(m) == "Event_MergeCreated"; });
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]->value_get("Merge_Name", ""), "mymerge1");
    // The window keeps its rows for the next merge.
    EXPECT_TRUE(w.m_rows[0].project && w.m_rows[1].project);
    EXPECT_TRUE(w.m_rows[1].check->isChecked());
    screenshot(w, "cardovane_merge", 1300, 800);

    testing::internal::CaptureStdout();
    // Opens the merge anew by name, so the checks below rest on the files written and not on the
    // window's state.
    Program_Merge merge("mymerge1", VelmoraAppData::data_root(root), false, -9999);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(merge.dataStore()->value_get("TraceCount", ""), "24");
    auto shots = merge.shot_table();
    ASSERT_EQ(shots->row_count(), 6);
    EXPECT_EQ(merge.station_table()->row_count(), 8);
    int64_t mergeShot = -1;
    for (int64_t r = 0; r < 6; ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (shots->getInt64(row, shots->column_index("LineNumber", -1)) == 1100 &&
            shots->getInt64(row, shots->column_index("PointNumber", -1)) == 102)
            mergeShot = shots->getInt64(row, shots->column_index("ShotID", -1));
    }
    ASSERT_GE(mergeShot, 0);
    auto g = std::make_shared<Gather>();
    std::vector<std::string> headers;
    testing::internal::CaptureStdout();
    merge.gather(g, mergeShot, "Shot", true, headers, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(g->traceCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const int64_t counter = g->getHeaderInt64(i, "Trace", "Counter");
        // South's third shot follows two shots of 4 traces, so its counters run 2 x 4 = 8 to 11.
        // They stay the project's own numbers: North's 12 traces are not added.
        EXPECT_EQ(counter, 8 + i);
        EXPECT_EQ(g->getHeader(i, "Trace", "Pick_User"), SiblingProject::pickUser(counter));
    }
}

// The merge window over two projects shows its labels whole on a large and on
// a small screen.
TEST(CardovaneMergeWidget, ReadableOnLargeAndSmallScreens)
{
    MergeHome home;
    home.project("North.Survey");
    home.project("South.Survey");
    Window window(home.path());
    testing::internal::CaptureStdout();
    const std::vector<std::string> unreadable = unreadableOnBothScreens(*window.w);
    testing::internal::GetCapturedStdout();
    // Comparing the list itself, not its size, makes a failure print the labels that do not fit.
    EXPECT_EQ(unreadable, std::vector<std::string>());
    screenshot(*window.w, "cardovane_merge_small", kSmallScreen.width(), kSmallScreen.height());
}
