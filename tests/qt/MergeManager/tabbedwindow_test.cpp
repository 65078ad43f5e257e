/*
 * Checks the window itself: toolbar and menus, tabs, size reports, notes, line messages, the model
 * timer, and what opening a merge does to its files. Menus and toolbar are flattened into lists of
 * strings, so one comparison covers both content and order. Cases in which the window ends the
 * process run in a child: the last test prepares a data root, starts TabbedWindowChild.Run through
 * environment variables, and judges the exit code, the printed lines and the lock file left
 * behind. Open merges stay in a registry shared by the process, so tests that change or reopen one
 * clear up after themselves.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/MergeManager/easyrunguard.h"

#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The process's open merges go before the test main removes the data root.
class MergesClosed : public ::testing::Environment {
    // Runs once, after the last test of the program, and drops the registry's hold on its merges.
    void TearDown() override { Program_Merge_Registry::instance().m_merges.clear(); }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. The test framework takes ownership of the object, so nothing here deletes it.
const auto* kMergesClosed = ::testing::AddGlobalTestEnvironment(new MergesClosed);

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The toolbar from left to right: buttons by text, spacers as "|<width>",
// actions as "@<tooltip>", the check box as "[<text>]".
std::vector<std::string> toolbarItems(QToolBar* bar)
{
    std::vector<std::string> items;
    for (QAction* action : bar->actions()) {
        // A plain action has a tool button made by the toolbar itself, which matches none of the
        // casts below and is therefore listed by its tooltip. A spacer label with a minimum width
        // of 30 becomes "|30".
        QWidget* w = bar->widgetForAction(action);
        if (auto* button = qobject_cast<QPushButton*>(w))
            items.push_back(button->text().toStdString());
        else if (auto* label = qobject_cast<QLabel*>(w))
            items.push_back("|" + std::to_string(label->minimumWidth()));
        else if (auto* box = qobject_cast<QCheckBox*>(w))
            items.push_back("[" + box->text().toStdString() + "]");
        else
            items.push_back("@" + action->toolTip().toStdString());
    }
    return items;
}

// A menu's entries, separators as "---", sub-menus as "title>" before their
// own entries.
void menuItems(QMenu* menu, std::vector<std::string>& items, const std::string& prefix = "")
{
    // Walks depth first, so the entries of a sub-menu stand directly after its title, two spaces
    // deeper for each level. "Copy column" inside a sub-menu is listed as "  Copy column", and a
    // separator there as "  ---".
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            items.push_back(prefix + "---");
        else if (action->menu()) {
            items.push_back(prefix + action->text().toStdString() + ">");
            menuItems(action->menu(), items, prefix + "  ");
        } else
            items.push_back(prefix + action->text().toStdString());
    }
}
std::vector<std::string> menuOf(QPushButton* button)
{
    std::vector<std::string> items;
    // A missing button and a button without a menu both give an empty list, which is what the QC
    // check expects for a merge without seismic.
    if (button && button->menu()) menuItems(button->menu(), items);
    return items;
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    // The whole entry must match, indentation included, so an entry inside a sub-menu is not found
    // by its bare text.
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(TabbedWindow, ToolbarAndMenusFollowSeismicAndGatherOrder)
{
    const std::vector<std::string> always = {"Displays", "|30", "Delay time", "VNS", "AANS"};
    struct Case {
        const char* merge;
        bool seismic;
        const char* order;
        std::vector<std::string> toolbar;
        const char* geometrySort;
    };
    // The sort on offer is the one the merge does not have: data in shot order offers a station
    // sort, data in station order a shot sort. The station case leaves its toolbar list empty,
    // which means the toolbar is not compared.
    const std::vector<Case> cases = {
        {"Frame_NoSeismic", false, Hdr::Shot,
         {"Displays", "|30", "Delay time", "VNS", "AANS", "@Reload model menus", "|10", "Merge Database", "Picks",
          "|10", "@Add project note", "|10", "[IPC]"},
         "Create station sort"},
        {"Frame_ShotSeismic", true, Hdr::Shot,
         {"Displays", "|30", "Delay time", "VNS", "AANS", "SWI", "Stacking velocity", "Stacks", "@Reload model menus",
          "|10", "QC", "|10", "Merge Database", "Picks", "|10", "@Add project note", "|10", "[IPC]"},
         "Create station sort"},
        {"Frame_StationSeismic", true, Hdr::Station, {}, "Create shot sort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        auto window = windowOn(c.merge, c.seismic, c.order);
        if (!c.toolbar.empty()) {
            EXPECT_EQ(toolbarItems(window->m_toolbar), c.toolbar);
        }
        EXPECT_EQ(window->m_toolbar->windowTitle().toStdString(), "Main");

        const std::vector<std::string> displays = menuOf(window->m_btnDisplays);
        const std::vector<std::string> pickers = {
            "Shot Picker - standard shot/cmp plane", "Station Picker - standard station/cmp plane",
            "Picker - DX/DY plane - useful for 3D surveys", "Picker - offset plane - useful for 2D surveys"};
        // The four pickers lead the menu only when there is seismic; the entries added below are
        // expected either way.
        std::vector<std::string> expected = c.seismic ? pickers : std::vector<std::string>();
        for (const char* e : {"Multi-map display", "Pick time vs Offset", "Pick time vs Offset - gridded",
                              "Moveout trend definition", "Moveout trend definition with azimuthal variations",
                              "Vertical profile display", "Horizontal profile display", "Profile comparison display",
                              "SEG P1 import", "Display size debugging"})
            expected.push_back(e);
        EXPECT_EQ(displays, expected);

        const std::vector<std::string> database = menuOf(window->m_btnDatabase);
        EXPECT_TRUE(contains(database, c.geometrySort));
        // The order is compared as a std::string, because comparing two char pointers would
        // compare addresses instead of text. Offering both sorts at once would be an error too,
        // hence the check for the absent one.
        EXPECT_FALSE(contains(database, c.order == std::string(Hdr::Shot) ? "Create shot sort" : "Create station sort"));
        EXPECT_EQ(menuOf(window->m_btnQC), c.seismic ? std::vector<std::string>{"Compute trace noise and amplitude attributes"}
                                                     : std::vector<std::string>());
        // A look at the window when VELMORA_SCREENSHOT_DIR names a folder.
        if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            window->resize(1300, 500);
            window->show();
            // Lets the pending show and layout events run, so the picture has the window at its
            // new size.
            QApplication::processEvents();
            window->grab().save(QString(dir) + "/" + c.merge + ".png");
            window->hide();
        }
        EXPECT_EQ(window->m_chkIPC->isChecked(), true);
        EXPECT_EQ(window->m_chkIPC->font().bold(), true);
    }
}

TEST(TabbedWindow, DatabaseAndPicksMenusHoldTheirEntriesInOrder)
{
    auto window = windowOn("Frame_Menus");
    const std::vector<std::string> database = {
        "Reload the Merge geometry tables", "Move the shots and stations to their original locations", "---",
        "Open SQLite geometry database editor", "Basic database manipulation options>", "  Copy column",
        "  Multiple column by constant", "  Spatially smooth column then shift. Also extract short wavelength",
        "Polygon edit options>", "  Polygon edit - interpolate inside", "  Polygon edit - extrapolate outside",
        "  ---", "  Polygon edit - smooth inside", "  Polygon edit - smooth outside", "  ---",
        "  Polygon edit - set constant inside", "  Polygon edit - set constant outside", "---",
        "Project grid - import from CSV file", "Project grid - define using angle and bin size",
        "Project grid - define bin size, autofit angle", "---", "Create station sort", "---", "Create new CMP sort",
        "Export CMP sort to SEGY", "---", "Import ASCII file", "Open imported ASCII data manager", "---",
        "Recompute geometry corrections", "Export geometry/polarity corrections", "---",
        "Export statics - one statics field per file - user selects columns",
        "Export statics - one statics field per file - default columns",
        "Export statics - all statics fields saved in three files", "---", "Export binary pick file format",
        "Export GLI3D pick file", "---", "Export segy file", "---", "Unkill traces", "Unkill all shots",
        "Unkill all stations", "---", "Kill shots inside polygon", "Kill stations inside polygon", "---",
        "Interpolate bad values", "Find shots at same physical location", "---", "Import Echos kill list"};
    // The full list is compared, so an entry that is added, renamed or moved in the menu must be
    // changed here as well.
    EXPECT_EQ(menuOf(window->m_btnDatabase), database);

    const std::vector<std::string> picks = {"Add new pick version", "---", "Compute pick fold", "---",
                                            "Copy first break picks", "Kill first break picks",
                                            "Shift first break picks", "Export picks>", "  Select columns",
                                            "  SEGY file, headers only", "  (FFID CHAN PICK) file",
                                            "  (sx,sy,rx,ry,p) file", "  (sline,spoint,rline,rpoint,pick) file",
                                            "Import picks>", "  (sx, sy, rx, ry, p ) file"};
    EXPECT_EQ(menuOf(window->m_btnPicks), picks) << "a merge without connections takes new pick versions";

    // A connection that keeps its trace table in row form takes no new
    // pick version.
    const std::shared_ptr<Program_Merge> merge = geometryMerge("Frame_RowForm");
    // The connection is added before the window opens, because the picks menu is read from a
    // window built on this merge.
    merge->m_connections.push_back(std::make_shared<EmptyDataset>(std::make_shared<DataStore>()));
    auto rowForm = windowOn("Frame_RowForm");
    const std::vector<std::string> rowPicks = menuOf(rowForm->m_btnPicks);
    // Stops the test here on an empty menu, since front() on an empty list is undefined.
    ASSERT_FALSE(rowPicks.empty());
    EXPECT_EQ(rowPicks.front(), "Compute pick fold");
    EXPECT_FALSE(contains(rowPicks, "Add new pick version"));
    // The merge may outlive this test in the registry, so the test's connection is removed.
    merge->m_connections.clear();
}

// Opening the window writes nothing of its merge: the stored columns keep
// their types and values (the initial positions their fractions, which a
// later restore puts back), also when a column file is cut; the window then
// names that column.
TEST(TabbedWindow, OpeningChangesNoByteOfTheMergeAndNamesADamagedColumn)
{
    struct Case {
        const char* merge;
        const char* cut;  // a station column file damaged, or none
        bool longer;      // two rows longer, else cut in half
        const char* why;  // what the banner says of the column
    };
    // The three damaged cases cover a position column and a value column cut in half, and a
    // position column that is too long. In the last one two rows are added to a table of 3, so the
    // banner must speak of 5 rows against 3.
    for (const Case& c :
         {Case{"OpenWhole", nullptr, false, ""},
          Case{"OpenCutEasting", Hdr::Easting, false, ": it is no whole column record of its listed type"},
          Case{"OpenCutValue", "Value", false, ": it is no whole column record of its listed type"},
          Case{"OpenLongerEasting", Hdr::Easting, true, ": it holds 5 rows where the table has 3"}}) {
        SCOPED_TRACE(c.merge);
        const std::string folder = dataRoot() + "/Merges/" + c.merge;
        {
            auto shots = pointTable("Shot", 1000, 3);
            auto stations = pointTable("Station", 2000, 3);
            for (const auto& t : {shots, stations}) {
                // Values whose fractions are lost in a narrower type. A 32-bit float has steps of
                // 0.25 near four million, so 4123456.7 would come back as 4123456.75, and an
                // integer would drop the fraction altogether. The exact comparisons at the end of
                // the test would show either.
                t->putDouble(0, t->column_index(Hdr::Easting, -1), 350000.3);
                t->putDouble(0, t->column_index(Hdr::Northing, -1), 4123456.7);
                t->column_set_double("Value", 1.0 / 3.0);
            }
            testing::internal::CaptureStdout();
            // The temporary merge is gone at the end of the statement; only the folder it writes
            // is of use here.
            Program_Merge(c.merge, VelmoraAppData::data_root(dataRoot()), shots, stations);
            // A first opening stores the columns a merge derives once.
            { Program_Merge(c.merge, VelmoraAppData::data_root(dataRoot()), false, -9999); }
            testing::internal::GetCapturedStdout();
        }
        if (c.cut && c.longer) {
            // The damage is done after both openings above, so that these work on whole files and
            // the window is the first to meet the damaged one.
            columnFileLonger(folder + "/StationTable/" + c.cut + "_column.bin", 2);
        } else if (c.cut) {
            QFile file(QString::fromStdString(folder + "/StationTable/" + c.cut + "_column.bin"));
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        // Taken after the first opening and after the damage. Earlier, the derived columns and the
        // cut itself would count as changes made by the window.
        const auto before = folderBytes(folder);
        testing::internal::CaptureStdout();
        // Held by pointer so that the window can be destroyed before the folder is compared again.
        auto window = std::make_unique<TabbedWindow>(mergeRecord(c.merge, dataRoot()), false, nullptr);
        testing::internal::GetCapturedStdout();
        // The banner is found by its object name; for an undamaged merge it must not exist at all,
        // not merely be empty.
        auto* warning = window->findChild<QLabel*>("DamagedTables");
        if (c.cut) {
            ASSERT_TRUE(warning);
            EXPECT_EQ(warning->text().toStdString(),
                      std::string("Merge damaged\nStationTable column ") + c.cut + " is damaged" + c.why +
                          "\nOpening the merge wrote nothing: its files are left as they are, and nothing of a "
                          "damaged table is written until it is repaired.");
            if (c.longer) screenshot(*window, "merge_damaged_banner", 1000, 500);
        } else {
            EXPECT_FALSE(warning);
        }
        // Window and open merge are both let go before the comparison, so anything written while
        // closing would be noticed as well.
        window.reset();
        Program_Merge_Registry::instance().m_merges.clear();
        EXPECT_EQ(folderBytes(folder), before);
        // Only station columns are damaged, so the shot table can be read in every case. Its
        // initial positions must equal the values put into row 0 above, to the last digit.
        const auto stored = TableFileManager::read_table(VelmoraAppData::root_path_of(folder + "/ShotTable"), Hdr::Shot);
        EXPECT_EQ(stored->getDouble(0, stored->column_index(Hdr::Easting_Initial, -1)), 350000.3);
        EXPECT_EQ(stored->getDouble(0, stored->column_index(Hdr::Northing_Initial, -1)), 4123456.7);
    }
}

TEST(TabbedWindow, TitleTabsAndTabClosing)
{
    auto window = windowOn("Frame_Tabs");
    EXPECT_EQ(window->windowTitle().toStdString(), "Frame_Tabs     " + dataRoot());
    EXPECT_EQ(window->objectName().toStdString(), "TabbedWindow");
    // The later checks use these indexes: 0 is the information tab, which may not be closed, and 1
    // the notes tab, which may.
    ASSERT_EQ(window->m_tabMain->count(), 2);
    EXPECT_EQ(window->m_tabMain->tabText(0).toStdString(), "Information");
    EXPECT_EQ(window->m_tabMain->tabText(1).toStdString(), "Notes");
    EXPECT_EQ(window->m_tabMain->currentIndex(), 0);
    EXPECT_TRUE(window->m_tabMain->tabsClosable());
    EXPECT_EQ(window->centralWidget(), window->m_tabMain);
    EXPECT_EQ(window->m_tabWidgets.size(), 1u);

    testing::internal::CaptureStdout();
    {
        BoxCatcher boxes;
        // The refusal must come as a single message, and the tab count checked below must still be
        // 2.
        window->close_tab_main(0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].title, "Cannot close");
        EXPECT_EQ(boxes.boxes()[0].text, "This tab may not be closed");
    }
    // With two tabs, index 2 is the first one past the end, so this and -1 test both limits.
    window->close_tab_main(2);   // beyond the tabs: nothing
    window->close_tab_main(-1);  // nothing
    window->close_tab_right(0);  // no right tab widget: nothing
    window->handle_tab_index_right(0);
    EXPECT_EQ(window->m_tabMain->count(), 2);
    window->close_tab_main(1);
    // deleteLater only queues the deletion. Sending the queued deletions here carries it out
    // without an event loop, and the check of m_notesWidget below needs the widget gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(window->m_tabMain->count(), 1) << "the notes tab closes like a display";
    EXPECT_TRUE(window->m_notesWidget.isNull());
    // The trace names the index of the deleted tab: 1 for the notes, and never 2, the index that
    // was out of range.
    EXPECT_NE(out.find("TabbedWindow::close_tab_main deleteLater 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("deleteLater 2"), std::string::npos);

    // Split: the right tab widget beside the main one; its tabs are removed,
    // not deleted.
    auto split = windowOn("Frame_Tabs_Split", false, Hdr::Shot, true);
    ASSERT_TRUE(split->m_tabRight && split->m_splitter);
    EXPECT_EQ(split->centralWidget(), split->m_splitter);
    ASSERT_EQ(split->m_tabWidgets.size(), 2u);
    EXPECT_EQ(split->m_tabWidgets[1], split->m_tabRight);
    // The guarded pointer turns null if the page is deleted, which is how the test tells a removed
    // page from a destroyed one. As the page survives its removal, the test deletes it at the end.
    QPointer<QWidget> page = new QWidget();
    split->m_tabRight->addTab(page, "Display");
    split->close_tab_right(5);
    EXPECT_EQ(split->m_tabRight->count(), 1);
    split->close_tab_right(0);
    EXPECT_EQ(split->m_tabRight->count(), 0);
    EXPECT_FALSE(page.isNull());
    delete page;
}

TEST(TabbedWindow, SizeReportsTakeTheFirstFreeNumber)
{
    auto window = windowOn("Frame_Sizes");
    const std::string folder = dataRoot() + "/Merges/Frame_Sizes/WindowSize";
    std::vector<std::string> shown;
    // Each pass has its own catcher, so exactly one box is expected each time. The two reports
    // must get the numbers 0 and 1.
    for (int i = 0; i < 2; ++i) {
        BoxCatcher boxes;
        window->size_debug();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].title, "File location");
        shown.push_back(boxes.boxes()[0].text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{folder + "/output_0.txt", folder + "/output_1.txt"}));
    std::vector<std::string> lines;
    ASSERT_TRUE(fs().text_read(VelmoraAppData::root_path_of(folder + "/output_0.txt"), lines, false));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("TabbedWindow"), std::string::npos) << lines[0];

    // A report already there is kept; the next free number is taken.
    fs().file_remove(VelmoraAppData::root_path_of(folder + "/output_0.txt"));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(folder + "/output_0.txt"), {"kept"}));
    fs().file_remove(VelmoraAppData::root_path_of(folder + "/output_1.txt"));
    BoxCatcher boxes;
    window->size_debug();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, folder + "/output_1.txt");
    // Emptied first, so the comparison sees only what this read delivers. If the read fails, the
    // list stays empty and the comparison fails.
    lines.clear();
    fs().text_read(VelmoraAppData::root_path_of(folder + "/output_0.txt"), lines, false);
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});

    // A report that cannot be written is told as not saved, never as a place.
    FileInTheWay blocked(folder);
    // The catcher from the previous report is still active, so this message is its second box, at
    // index 1.
    window->size_debug();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].title, "Size report not saved");
    EXPECT_NE(boxes.boxes()[1].text.find("size report"), std::string::npos) << boxes.boxes()[1].text;
}

TEST(TabbedWindow, NotesAreAddedOnlyWhenTyped)
{
    auto window = windowOn("Frame_Notes");
    auto script = std::make_shared<ScriptedText>();
    // Replaces the question for text with scripted answers, so no dialog has to be driven. The
    // setting reaches beyond this test and is undone with nullptr once the last note is added.
    AskUser::install(script);
    QSignalSpy changed(window->merge().get(), SIGNAL(signal_notes_changed()));
    // Two ways of adding nothing: confirming an empty text, and typing a text but cancelling.
    // Neither may send the signal or change the notes.
    for (const auto& [answer, accept] : std::vector<std::pair<QString, bool>>{{"", true}, {"typed", false}}) {
        script->answer = answer;
        script->accept = accept;
        window->add_note();
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(window->merge()->notes_text().empty());
    script->answer = "Checked the statics";
    script->accept = true;
    window->add_note();
    AskUser::install(nullptr);
    // The script records each question as title and prompt joined by "|".
    EXPECT_EQ(script->asked.front(), "Add project note|Enter note:");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(contains(window->merge()->notes_text(), "Checked the statics"));
}

TEST(TabbedWindow, LineMessagesReachTheMergeOnlyWhileIpcIsOn)
{
    auto window = windowOn("Frame_Line");
    // The spy sits on the merge, not on the window, so it counts only messages the window has
    // passed on.
    QSignalSpy lines(window->merge().get(), SIGNAL(ipc_line(double, double, double, double)));
    testing::internal::CaptureStdout();
    window->m_chkIPC->setChecked(false);
    window->ipc_line(1, 2, 3, 4);
    EXPECT_EQ(lines.count(), 0);
    window->m_chkIPC->setChecked(true);
    // Four different values, so that swapped arguments would be noticed.
    window->ipc_line(1.5, 2.5, 3.5, 4.5);
    testing::internal::GetCapturedStdout();
    // Must hold before takeFirst, which may not be called on an empty list.
    ASSERT_EQ(lines.count(), 1);
    const QList<QVariant> args = lines.takeFirst();
    EXPECT_EQ(args[0].toDouble(), 1.5);
    EXPECT_EQ(args[1].toDouble(), 2.5);
    EXPECT_EQ(args[2].toDouble(), 3.5);
    EXPECT_EQ(args[3].toDouble(), 4.5);
}

TEST(TabbedWindow, TimerLetsGoOfModelsNoDisplayHolds)
{
    auto window = windowOn("Frame_Timer");
    const std::shared_ptr<Program_Merge> merge = window->merge();
    // An entry without a model has no display holding it, so the next tick has to remove it.
    merge->m_modelsDelayTime["unheld"] = nullptr;
    EXPECT_TRUE(window->m_timer->isActive());
    EXPECT_EQ(window->m_timer->interval(), 2000);
    // One tick, however late a loaded machine delivers it: the window's own
    // slot runs before the spy's.
    QSignalSpy ticks(window->m_timer, &QTimer::timeout);
    // Returns at the first tick, normally after about two seconds; the long limit only matters on
    // a slow machine.
    ASSERT_TRUE(ticks.wait(60000));
    EXPECT_EQ(merge->m_modelsDelayTime.count("unheld"), 0u) << "released at the first tick";
}

// ---- guard and refusals, in child processes (they end the process) ----------------

TEST(TabbedWindowChild, Run)
{
    // In an ordinary run this test skips itself. It does its work only when the test below starts
    // the program again as a child.
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "child only";
    const std::string mode = qEnvironmentVariable("MM_MODE").toStdString();
    const std::string merge = qEnvironmentVariable("MM_MERGE").toStdString();
    const std::string root = mode == "missing_root" ? dataRoot() + "/NoSuchRoot" : dataRoot();
    // The merge is made in the child's own data root. The excluded modes must find none, because
    // the parent checks that a refused start leaves no merge folder.
    if (mode != "missing_merge" && mode != "missing_root" && mode != "bad_name") geometryMerge(merge);
    if (mode == "read_only") {
        // The merge and data root as another user's: readable, not writable.
        constexpr uid_t kNobody = 65534;
        // Has to come before the change of user, while the process may still alter these files.
        // The capital X adds the right to enter folders without making ordinary files executable.
        QProcess::execute("chmod", {"-R", "a+rX", QString::fromStdString(testHome())});
        // The group is changed first, because after giving up the user id the process may no
        // longer change its group. Exit code 9 is expected by none of the cases, so a failure here
        // shows up in the parent.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            std::cout << "NOT ROOT" << std::endl;
            std::_Exit(9);
        }
    }
    const QMessageBox::StandardButton answer = mode == "duplicate_yes" ? QMessageBox::Yes : QMessageBox::No;
    // The constructor itself may ask a question and wait, so the timer has to be running before
    // the window is created.
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Prints title, text, the number of buttons and whether one is the default. The duplicate
        // question must end in "|2|0": two buttons, neither preselected.
        std::cout << "BOX " << box->windowTitle().toStdString() << "|" << box->text().toStdString() << "|"
                  << box->buttons().size() << "|" << (box->defaultButton() != nullptr) << std::endl;
        // A box without the wanted button, such as a plain refusal, is answered with OK.
        box->button(box->button(answer) ? answer : QMessageBox::Ok)->click();
    });
    answering.start(5);
    // When the start is refused or the duplicate declined, the process ends inside this
    // constructor, so "WINDOW BUILT" is printed only for a window that really opened.
    auto window = std::make_unique<TabbedWindow>(mergeRecord(merge, root), false, nullptr);
    std::cout << "WINDOW BUILT" << std::endl;
    if (mode == "close") {
        window->show();
        // In this mode closing must end the process with code 0; running on to the code 7 below
        // would fail the case.
        window->close();
    }
    // _Exit does not flush the streams, so output still held back would be lost to the parent.
    std::cout.flush();
    // Code 7 says that the child got to the end with its window open. No destructors run, so the
    // lock file stays as a crashed window would leave it, and the parent expects to find it.
    std::_Exit(7);
}

TEST(TabbedWindow, StartsOnMissingMergesLocksAndCloseEndTheProcess)
{
    struct Case {
        const char* mode;
        const char* merge;
        bool lockBefore;
        int exitCode;
        const char* box;  // "" for none
        bool built;
        bool lockAfter;
    };
    const std::string duplicate = "BOX Merge manager already open|An instance of the merge manager window may "
                                  "already be open. Do you want to open a duplicate? In general this is NOT "
                                  "recommended  unless a prior window crashed|2|0";
    // The codes tell the outcomes apart: 7 for a window left open, 0 for a declined duplicate or a
    // normal close, 1 for a refused start. The name "../Child_Bad" would lead out of the Merges
    // folder and is refused like a missing merge.
    const std::vector<Case> cases = {
        {"first", "Child_First", false, 7, "", true, true},
        {"duplicate_no", "Child_Dup", true, 0, duplicate.c_str(), false, true},
        {"duplicate_yes", "Child_Dup", true, 7, duplicate.c_str(), true, true},
        // A lock left by a window whose process has gone: no question.
        {"stale", "Child_Stale", true, 7, "", true, true},
        {"close", "Child_Close", false, 0, "", true, false},
        {"missing_merge", "Child_Missing", false, 1, "BOX Cannot open merge|", false, false},
        {"missing_root", "Child_Root", false, 1, "BOX Cannot open merge|", false, false},
        {"bad_name", "../Child_Bad", false, 1, "BOX Cannot open merge|", false, false},
        {"read_only", "Child_ReadOnly", false, 1, "BOX Cannot open merge|", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const bool readOnly = std::string(c.mode) == "read_only";
        // Another user's merge needs a child that can become another user.
        if (readOnly && ::geteuid() != 0) continue;
        // The other user reaches a home in the system's temporary folder.
        QTemporaryDir home(readOnly ? QString::fromStdString(systemTempPath() + "/velmora_readonly_XXXXXX")
                                    : QDir::tempPath() + "/XXXXXX");
        // Parent and child share this home, which is new for each case. The parent can therefore
        // place a lock beforehand and look at the files afterwards.
        const std::string root = home.path().toStdString() + "/VelmoraData";
        const std::string lock = root + "/AppLockFiles/" + std::string(c.merge) + ".txt";
        if (c.lockBefore) {
            VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root + "/AppLockFiles")));
            // These lines name no process, so nothing shows that the earlier window has gone, and
            // the user has to be asked.
            std::vector<std::string> left{"left", "behind"};
            if (std::string(c.mode) == "stale") {
                QProcess ended;
                ended.start("true", {});
                ASSERT_TRUE(ended.waitForFinished(10000));
                left = {"line1", "line2", "pid " + std::to_string(ended.processId()),
                        "host " + QHostInfo::localHostName().toStdString()};
            }
            ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(lock), left));
        }
        const ChildResult child = runSelf("TabbedWindowChild.Run", {"VELMORA_TEST_HOME=" + home.path().toStdString(),
                                                                    std::string("MM_MODE=") + c.mode,
                                                                    std::string("MM_MERGE=") + c.merge});
        // Checked apart from the exit code, so a child that died is not mistaken for one that
        // ended with a wrong code.
        EXPECT_FALSE(child.crashed) << child.output;
        EXPECT_EQ(child.exitCode, c.exitCode) << child.output;
        // An empty text in the table means that no box at all may appear, not that any box will
        // do.
        if (*c.box) {
            EXPECT_NE(child.output.find(c.box), std::string::npos) << child.output;
        } else {
            EXPECT_EQ(child.output.find("BOX "), std::string::npos) << child.output;
        }
        EXPECT_EQ(child.output.find("WINDOW BUILT") != std::string::npos, c.built) << child.output;
        // The lock must remain after a declined duplicate, since it belongs to the other window,
        // and must be gone after a normal close.
        EXPECT_EQ(fs().file_exists(VelmoraAppData::root_path_of(lock)), c.lockAfter);
        if (readOnly) {
            // This refusal has a reason of its own. The merge is there and readable, as its
            // description file shows, but no lock folder could be made beside it.
            EXPECT_NE(child.output.find("the data root cannot be written"), std::string::npos) << child.output;
            EXPECT_TRUE(
                fs().file_exists(VelmoraAppData::root_path_of(root + "/Merges/" + c.merge + "/Description.file")));
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/AppLockFiles")));
        } else if (c.exitCode == 1) {
            // Refused before anything was written: no merge folder, no lock.
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/Merges/" + c.merge)));
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/Merges/ERROR")));
            EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/AppLockFiles")));
            EXPECT_NE(child.output.find(c.merge), std::string::npos) << "the refusal names the merge";
        }
        if (std::string(c.mode) == "close") {
            EXPECT_NE(child.output.find("TabbedWindow::closeEvent"), std::string::npos) << child.output;
        }
        if (std::string(c.mode) == "first") {
            std::vector<std::string> lines;
            fs().text_read(VelmoraAppData::root_path_of(lock), lines, false);
            // Must hold before the ranges and indexes below are used.
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2),
                      (std::vector<std::string>{"line1", "line2"}));
            // With position 0, rfind matches only at the start of the line. The number after "pid
            // " differs in each run and is not compared.
            EXPECT_EQ(lines[2].rfind("pid ", 0), 0u) << lines[2];
        }
    }
}
