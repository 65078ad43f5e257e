/*
 * Tests the main window's merge table and all that hangs on it: the scan of the data roots, the
 * panels for the selected merge, the context menu, the buttons, the timer and the message about a
 * new merge. Data roots are set up on disk first, because the constructor scans them; a later
 * change shows up after a reload or a merge message. Selecting a row changes the selected merge,
 * and a click also fills the dataset and history panels. Modal dialogs and menus block their
 * caller, so what answers them is scheduled beforehand. Many tests also compare the captured
 * standard output.
 */
#include "qt/Shell/basicvelmoraappwidget.h"

#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/Shell/shell_testing.h"
#include "tests/tools/testsupport.h"

#include "data/Gravity/gravity.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Gravity/gravityprojectwindow.h"
#include "qt/MergeManager/modelhistorywidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/tools/filesnapshot.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/setup_saves.h"

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Turns a table into nested vectors of its displayed text, so that a whole table is compared in
// one EXPECT. Numbers come out formatted, such as "1,234,567". A null table gives no rows.
Rows rowsOf(const std::shared_ptr<Table>& table)
{
    Rows rows;
    if (!table) return rows;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        std::vector<std::string> row;
        for (int32_t c = 0; c < table->column_count(); ++c) row.push_back(table->getString(static_cast<uint64_t>(r), c));
        rows.push_back(row);
    }
    return rows;
}

// Reads the headings in column order. The table must not be null here, unlike in `rowsOf`.
std::vector<std::string> columnsOf(const std::shared_ptr<Table>& table)
{
    std::vector<std::string> names;
    for (int32_t c = 0; c < table->column_count(); ++c) names.push_back(table->column_name(c));
    return names;
}

// Two data roots: R1 with "b" (a picks-only merge), "a" (no method) and "c"
// (no description), R2 with another "a".
struct TwoRoots {
    // "b" is added before "a", while the table is expected to list "a" first, so the order is not
    // that of creation. The rows are therefore 0 = "a" of R1, 1 = "b" of R1 and 2 = "a" of R2, and
    // the tests below use these numbers.
    TwoRoots() : roots({r1.root(), r2.root()})
    {
        r1.merge_add("b", {{"ShotCount", "1234567"}, {"DatasetMethod", "DatasetMethod_KRV"}, {"Time", "T0"}});
        r1.merge_add("a", {});
        r1.merge_add("c", {}, false);
        r2.merge_add("a", {{"DatasetMethod", "DatasetMethod_SQLite"}, {"TraceCount", "12"}});
    }
    // The order of these members matters: the two fixtures are built before `roots` takes their
    // paths, and `roots` is taken down before their folders go.
    FixtureRoot r1, r2;
    RootsScope roots;
};

// Builds the window with the constructor's scan output swallowed. It must not be called while a
// capture is running, as captures do not nest. Tests that check the scan output build the window
// themselves.
std::unique_ptr<BasicVelmoraAppWidget> window()
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<BasicVelmoraAppWidget>();
    testing::internal::GetCapturedStdout();
    return w;
}

}  // namespace

TEST(BasicVelmoraAppWidget, ListsTheDescribedMergesOfEveryRoot)
{
    TwoRoots f;
    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget w;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(columnsOf(w.m_mergesTable),
              (std::vector<std::string>{"Merge", "VelmoraData path", "Database", "Seismic?", "Shot count",
                                        "Station count", "Trace count", "Date created"}));
    const std::string r1 = f.r1.root(), r2 = f.r2.root();
    // A count missing from the description shows as "-9,999", and a missing method as "Hybrid".
    // "b" is the one row with "No" under "Seismic?", owing to its picks-only method. "c" has a
    // folder but no description, so it has no row.
    EXPECT_EQ(rowsOf(w.m_mergesTable),
              (Rows{{"a", r1, "Hybrid", "Yes", "-9,999", "-9,999", "-9,999", ""},
                    {"b", r1, "Binary", "No", "1,234,567", "-9,999", "-9,999", "T0"},
                    {"a", r2, "Sqlite", "Yes", "-9,999", "-9,999", "12", ""}}));
    EXPECT_EQ(w.m_mergesTableWidget->rowCount(), 3);
    EXPECT_EQ(w.m_mergesTableWidget->columnCount(), 8);
    // The constructor has already called `reload()`, so its output is there without any action by
    // the test.
    EXPECT_NE(out.find("BasicVelmoraAppWidget::reload()  velmoraDataPath " + r1), std::string::npos) << out;
    EXPECT_NE(out.find("Finished scanning path, sec = "), std::string::npos) << out;
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
        VelmoraAppData::instance().velmoraPath().path().child("Merges")))
        << "a root without merges is left as it was";

    // A description added later is listed after "Reload table".
    f.r1.merge_add("c", {{"DatasetMethod", "DatasetMethod_Cardovane"}});
    QToolButton* reloadButton = nullptr;
    // The button has no member to reach it by, so it is found by its tool tip.
    for (QToolButton* button : w.findChildren<QToolButton*>())
        if (button->toolTip() == "Reload table") reloadButton = button;
    ASSERT_TRUE(reloadButton);
    testing::internal::CaptureStdout();
    reloadButton->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.m_mergesTable->row_count(), 4);
    // The new row goes in behind "b" and ahead of the rows of R2, which moves R2's "a" from row 2
    // to row 3. Rows are grouped by root.
    EXPECT_EQ(w.m_mergesTable->getString(2, 0), "c");
    EXPECT_EQ(w.m_mergesTable->getString(2, 2), "Cardovane");
    screenshot(&w, "mainwindow", QSize(1300, 900));
}

// A merge stored before hidden names were refused is listed, opens its
// datasets tab and is read again when a job announces it; a name no merge
// could have is never listed.
TEST(BasicVelmoraAppWidget, AMergeStoredUnderAHiddenNameIsListed)
{
    FixtureRoot r;
    r.merge_add(".old", {{"DatasetMethod", "DatasetMethod_KRV"}});
    RootsScope roots({r.root()});
    auto w = window();
    ASSERT_EQ(w->m_mergesTable->row_count(), 1);
    EXPECT_EQ(w->m_mergesTable->getString(0, 0), ".old");
    // The merge is put on disk before it is announced, as the message alone adds no row.
    r.merge_add(".later", {});
    testing::internal::CaptureStdout();
    w->ipc_mergeCreated(".later", r.root());
    w->ipc_mergeCreated("a/b", r.root());
    testing::internal::GetCapturedStdout();
    // ".old" and ".later" make two. The name with a slash adds no row, and it does not take away
    // the others.
    EXPECT_EQ(w->m_mergesTable->row_count(), 2);
}

// The main window's button for the uphole surveys starts their manager.
TEST(BasicVelmoraAppWidget, TheUpholeButtonStartsTheSurveyManager)
{
    TwoRoots f;
    // In place before the click, so that the click is recorded instead of starting a program.
    StandIn standIn;
    auto w = window();
    QAbstractButton* upholes = buttonNamed(w.get(), "Uphole surveys");
    ASSERT_TRUE(upholes);
    testing::internal::CaptureStdout();
    upholes->click();
    testing::internal::GetCapturedStdout();
    const auto recorded = standIn.take();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].arguments, (std::vector<std::string>{"LCUpholeProjectWidget"}));
}

// The main window's "Open FTG model display" lets the user choose the
// project, as the launcher's "Open an existing FTG project" does, and starts
// the gravity window on the chosen one.
TEST(BasicVelmoraAppWidget, TheFtgButtonChoosesTheProjectToOpen)
{
    TwoRoots f;
    testing::internal::CaptureStdout();
    // Constructing the project creates it on disk. The object itself is gone at the end of this
    // line, and the dialog later finds the project by its folder.
    const bool made = GravityProject(VelmoraAppData::data_root(f.r2.root()), "g1").valid();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(made);
    LaunchLog launches;
    auto w = window();
    QAbstractButton* ftg = buttonNamed(w.get(), "Open FTG model display", true);
    ASSERT_TRUE(ftg);
    ShellAnswersScope scope;
    // Prepares the answer to the next modal dialog and has to be called before the click, because
    // the click returns only when the dialog has closed. It picks the data root, notes the project
    // the dialog then offers, and accepts. `project` must live until the click has returned.
    const auto choose = [](const std::string& root, QString* project) {
        onNextModal([root, project](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), "Open gravity project");
            auto* chooser = d->findChild<GravityWidget_SelectProject*>();
            if (chooser) {
                // The root is set first and the project box read second, since the projects
                // offered depend on the root.
                chooser->m_comboPath->setCurrentIndex(chooser->m_comboPath->findText(QString::fromStdString(root)));
                *project = chooser->m_comboProject->currentText();
            }
            // Accepted even when no chooser was found, so that a failed expectation does not leave
            // the click waiting in the dialog.
            if (auto* dialog = qobject_cast<WidgetDialog*>(d)) dialog->handleAccept();
        });
    };
    // A root without projects: said, nothing started, and listing made
    // nothing there.
    QString offered = QStringLiteral("?");
    // `offered` starts as "?", so the empty text expected below shows that the dialog was reached
    // and had no project to offer.
    choose(f.r1.root(), &offered);
    // Checksums over the whole root show that listing the projects neither added nor changed a
    // file there.
    const auto rootBefore = Tarnwick::Test::folderChecksums(f.r1.root());
    testing::internal::CaptureStdout();
    ftg->click();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Tarnwick::Test::folderChecksums(f.r1.root()), rootBefore);
    EXPECT_EQ(offered, "");
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0].first, "Open gravity project");
    EXPECT_EQ(scope.answers->messages[0].second.toStdString(),
              "No gravity project was chosen: the data root \"" + f.r1.root() +
                  "\" holds none yet. Make one with \"Create a new FTG project\".");
    choose(f.r2.root(), &offered);
    testing::internal::CaptureStdout();
    ftg->click();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(offered, "g1");
    // One log covers both clicks, so a single code also shows that the first click, on the root
    // without projects, started nothing.
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"LCGravityProjectWidget"});
    EXPECT_EQ(launches.record(0)->value_get("Name", ""), "g1");
    EXPECT_EQ(launches.record(0)->value_get("VelmoraPath", ""), f.r2.root());
}

// Every tab of the main window is readable on a large and on a small screen.
TEST(BasicVelmoraAppWidget, TabsReadableOnLargeAndSmallScreens)
{
    TwoRoots f;
    auto w = window();
    // Goes by the number of tabs the window has, so a tab added later is checked as well.
    for (int tab = 0; tab < w->m_tabs->count(); ++tab) {
        w->m_tabs->setCurrentIndex(tab);
        SCOPED_TRACE(w->m_tabs->tabText(tab).toStdString());
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            // Puts the screen width into the failure message, next to the tab's title from the
            // trace above.
            SCOPED_TRACE(screen.width());
            EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
        }
        screenshot(w.get(), ("main_window_" + std::to_string(tab)).c_str(), kSmallScreen);
    }
}

TEST(BasicVelmoraAppWidget, DatasetMethodLabels)
{
    // Methods without a label of their own fall back to "Hybrid": the empty text,
    // "DatasetMethod_Standard" and the lower-case spelling, which shows that case counts. Two
    // different methods, KRV and Seismic, share the label "Binary".
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"DatasetMethod_Cardovane", "Cardovane"}, {"DatasetMethod_Hybrid", "Hybrid"},
        {"DatasetMethod_PSQL", "PostgreSQL"},     {"DatasetMethod_KRV", "Binary"},
        {"DatasetMethod_Seismic", "Binary"},      {"DatasetMethod_HDF5", "HDF5"},
        {"DatasetMethod_SQLite", "Sqlite"},       {"DatasetMethod_Echos", "Echos"},
        {"DatasetMethod_Standard", "Hybrid"},     {"", "Hybrid"},
        {"datasetmethod_krv", "Hybrid"},
    };
    for (const auto& [method, label] : labels) EXPECT_EQ(BasicVelmoraAppWidget::dataset_method_list(method), label) << method;
}

TEST(BasicVelmoraAppWidget, ARowClickShowsTheMergesDatasetsAndHistory)
{
    TwoRoots f;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string a = f.r1.merge("a"), b = f.r1.merge("b");
    // Saves one connection record and makes its folder first, taken from the path up to the last
    // slash: b/Seismic_DatasetConnections/x.connection needs b/Seismic_DatasetConnections.
    auto connection = [&](const std::string& path, const std::map<std::string, std::string>& values) {
        auto record = std::make_shared<DataStore>();
        for (const auto& [k, v] : values) record->value_set(k, v);
        VELMORA_SETUP(
            fs.dir_create(VelmoraAppData::root_path_of(QFileInfo(QString::fromStdString(path)).path().toStdString())));
        VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(path), record));
    };
    // "b": only seismic records, one Cardovane record without its keys.
    connection(b + "/Seismic_DatasetConnections/x.connection", {{"DatasetMethod", "DatasetMethod_Cardovane"}});
    connection(b + "/Seismic_DatasetConnections/y.connection",
               {{"DatasetMethod", "DatasetMethod_SQLite"}, {"Path", "/data/y.db"}});
    // Holds a complete record but lacks the .connection ending, and no row below comes from it.
    connection(b + "/Seismic_DatasetConnections/notes.txt", {{"DatasetMethod", "DatasetMethod_SQLite"}});
    // The history panel is expected to show these lines one by one, in this order.
    f.r1.text_save(b + "/DelayTime/m1/History.txt", {"created", "solved"});
    // "a": the first folder that holds records is the one read.
    connection(a + "/DatasetConnections/z.connection", {{"DatasetMethod", "DatasetMethod_KRV"}, {"Path", "/p"}});
    // Has no row in the result for "a": DatasetConnections already held a record, so this second
    // folder is not read.
    connection(a + "/KRV_DatasetConnections/k.connection", {{"DatasetMethod", "DatasetMethod_KRV"}});

    auto w = window();
    EXPECT_TRUE(w->m_historyWidget->m_status->text().contains("Please select a Merge in the above table"));
    // Does what a mouse click on the row would do: it moves the current cell and then emits the
    // signal that the window listens to. Setting the cell alone does not emit `itemClicked`.
    auto click = [&](int row) {
        w->m_mergesTableWidget->setCurrentCell(row, 3);
        Q_EMIT w->m_mergesTableWidget->itemClicked(w->m_mergesTableWidget->item(row, 3));
    };
    // Row 1 is "b" of R1, the merge with the two seismic records and the history.
    click(1);
    EXPECT_EQ(w->m_selectedMerge, "b");
    EXPECT_EQ(w->m_selectedPath.text(), f.r1.root());
    EXPECT_EQ(w->m_selectedDatabase, "Binary");
    EXPECT_TRUE(w->m_datasetLabel->text().contains(QString::fromStdString(b)));
    EXPECT_EQ(columnsOf(w->m_datasetTable), (std::vector<std::string>{"Dataset type", "Location (path or database name, etc)",
                                                                       "Addition information"}));
    // Each seismic record gives two rows, a general one and one for its method. Record x has no
    // keys beside the method, so its general row has an empty location and its Cardovane row shows
    // "ERROR" in place of each missing value. Record y fills both rows with its path.
    EXPECT_EQ(rowsOf(w->m_datasetTable),
              (Rows{{"  Velmora, has seismic  ", "", ""},
                    {"  Cardovane  ", "ERROR/RefractionProjects/ERROR", "Version = ERROR"},
                    {"  Velmora, has seismic  ", "/data/y.db", ""},
                    {"  SQLite database  ", "/data/y.db", "All dataset info is stored in SQLite database"}}));
    EXPECT_EQ(w->m_datasetTableWidget->rowCount(), 4);
    std::vector<std::string> history;
    for (int i = 0; i < w->m_historyWidget->m_list->count(); ++i)
        history.push_back(w->m_historyWidget->m_list->item(i)->text().toStdString());
    EXPECT_EQ(history, (std::vector<std::string>{"created", "solved"}));
    w->m_tabs->setCurrentIndex(1);
    screenshot(w.get(), "mainwindow_datasets", QSize(1300, 900));
    w->m_tabs->setCurrentIndex(2);
    screenshot(w.get(), "mainwindow_history", QSize(1300, 900));
    w->m_tabs->setCurrentIndex(3);
    screenshot(w.get(), "mainwindow_tomo", QSize(1300, 900));

    // Row 0 is "a" of R1, which has no history. The empty list shows that the lines of "b" were
    // cleared and not kept.
    click(0);
    EXPECT_EQ(rowsOf(w->m_datasetTable), (Rows{{"  Velmora, just picks  ", "/p", ""}}));
    EXPECT_EQ(w->m_historyWidget->m_list->count(), 0);

    // A merge without connection records, and one whose folder went after
    // the reload: empty panels, one line each, and nothing created.
    for (int row : {2}) {
        // Removed after the window's scan, so the table still has a row for a merge that is no
        // longer on disk.
        const std::string gone = f.r2.merge("a");
        ASSERT_TRUE(fs.dir_remove(VelmoraAppData::root_path_of(gone)));
        testing::internal::CaptureStdout();
        click(row);
        const std::string out = testing::internal::GetCapturedStdout();
        // The message names the merge folder itself; for a merge that exists but has no records,
        // further down, it names a folder inside the merge.
        EXPECT_NE(out.find("create_dataset_table error " + gone + "\n"), std::string::npos) << out;
        EXPECT_EQ(w->m_datasetTable->row_count(), 0);
        EXPECT_TRUE(w->m_historyWidget->m_status->text().contains("Merge path not valid"));
        EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(gone))) << "a missing merge is not created";
    }
    // R2's "a" was removed above, so after the reload "bare" takes over row 2, behind the two
    // merges of R1.
    f.r2.merge_add("bare", {});
    testing::internal::CaptureStdout();
    w->reload();
    click(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("create_dataset_table error " + f.r2.merge("bare") + "/KRV_DatasetConnections\n"), std::string::npos)
        << out;
    EXPECT_EQ(w->m_datasetTable->row_count(), 0);
}

TEST(BasicVelmoraAppWidget, TheRightClickedRowOpensItsMergeManager)
{
    TwoRoots f;
    LaunchRecorder standIn;
    auto w = window();
    // The window is shown and its events are handled before the position of a row is asked for, so
    // that the table has been laid out.
    w->resize(1300, 900);
    w->show();
    QApplication::processEvents();
    // Row 0 of R1 is clicked first. The right-click then goes to row 2 in R2, and the two roots
    // tell the selected merge apart from the one in the panels.
    w->m_mergesTableWidget->setCurrentCell(0, 0);
    Q_EMIT w->m_mergesTableWidget->itemClicked(w->m_mergesTableWidget->item(0, 0));

    // A point two pixels below the top edge of row 2, in the coordinates of the table's viewport.
    const QPoint second(5, w->m_mergesTableWidget->rowViewportPosition(2) + 2);
    std::vector<std::string> entries;
    // Scheduled before the request below, because the open menu runs its own event loop and the
    // emit does not return until the menu closes. The timer fires inside that loop, where the
    // entries can be read.
    QTimer::singleShot(0, [&] {
        for (QAction* action : w->m_contextMenu->actions())
            entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        // `value(0)` gives null for an empty menu, where indexing would fail. The action is
        // fetched while the menu is open and triggered after it has closed.
        QAction* first = w->m_contextMenu->actions().value(0);
        w->m_contextMenu->close();
        if (first) first->trigger();
    });
    testing::internal::CaptureStdout();
    Q_EMIT w->m_mergesTableWidget->customContextMenuRequested(second);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(entries, (std::vector<std::string>{"Merge manager window", "-"}));
    EXPECT_NE(out.find("BasicVelmoraAppWidget::handle_merge_menu()   title   Merge manager window   menu    \n"),
              std::string::npos)
        << out;
    const auto starts = standIn.take();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"LCRefractionProject"}));
    ASSERT_TRUE(starts[0].record);
    // Both R1 and R2 have a merge "a", so the name alone does not show which row was used; the
    // path on the next line does.
    EXPECT_EQ(starts[0].record->value_get("Merge_Name", ""), "a");
    EXPECT_EQ(starts[0].record->value_get("VelmoraPath", ""), f.r2.root());
    EXPECT_EQ(w->m_selectedPath.text(), f.r2.root()) << "the right-clicked row is the selected merge";
    EXPECT_EQ(w->m_historyWidget->m_root.text(), f.r1.root()) << "the panels keep the clicked row";

    // Below the rows, and with no rows at all, no menu opens (the timer ends
    // one that would).
    QTimer guard;
    // Counts the menus that the timer had to close. An unexpected menu would otherwise block the
    // test, and with the timer it shows up as a count above 0.
    int closed = 0;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            ++closed;
        }
    });
    guard.start(200);
    // 5000 pixels down lies far below the three rows.
    Q_EMIT w->m_mergesTableWidget->customContextMenuRequested(QPoint(5, 5000));
    // With no data roots the reload leaves an empty table, so even a point near the top, where row
    // 0 was, hits no row.
    RootsScope none({});
    testing::internal::CaptureStdout();
    w->reload();
    testing::internal::GetCapturedStdout();
    w->context_menu(QPoint(5, 2));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(standIn.take(1, 300).empty());
}

TEST(BasicVelmoraAppWidget, TheTimerSelectsThePendingRowOnce)
{
    TwoRoots f;
    auto w = window();
    // -9999 means that no row is pending; the handler goes back to it after each call, whether or
    // not it selected a row.
    EXPECT_EQ(w->m_pendingRow, -9999);
    EXPECT_EQ(w->m_timer.interval(), 2000);
    // The handler is called directly, so the test need not wait for the timer's interval. 99 lies
    // beyond the last row, 2, and -1 before the first; both are dropped without a selection.
    for (int pending : {99, -1}) {
        w->m_pendingRow = pending;
        w->handle_timer();
        EXPECT_EQ(w->m_pendingRow, -9999);
        EXPECT_EQ(w->m_selectedMerge, "");
    }
    // Row 1 is "b". The history panel follows too, so the pending row acts like a click and not
    // just as a change of the selected name.
    w->m_pendingRow = 1;
    w->handle_timer();
    EXPECT_EQ(w->m_pendingRow, -9999);
    EXPECT_EQ(w->m_selectedMerge, "b");
    EXPECT_EQ(w->m_historyWidget->m_mergeName, "b");
}

TEST(BasicVelmoraAppWidget, AMergeCreatedMessageRebuildsTheTable)
{
    TwoRoots f;
    auto w = window();
    ASSERT_EQ(w->m_mergesTable->row_count(), 3);
    // A merge that the data root does not hold (any process may send the
    // message) reads nothing again: the selection stays.
    w->m_selectedMerge = "b";
    // The selection serves as a marker: a reload empties it, as the end of this test shows, so
    // finding "b" still there means that no reload took place. The names stand for a merge that is
    // not there, the parent folder, and a path that climbs out of a merge.
    for (const std::string& merge : {"new", "..", "b/../new"}) {
        testing::internal::CaptureStdout();
        // Emitted on the shared receiver, so that the call reaches the window through its own
        // connection and not by a direct call.
        Q_EMIT IPC_Receiver::instance()->ipc_mergeCreated(merge, f.r2.root());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_selectedMerge, "b") << merge;
    }
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(f.r2.root() + "/Merges/new")));
    // Now the merge exists on disk, and the same message as in the first round of the loop leads
    // to a reload.
    f.r2.merge_add("new", {{"DatasetMethod", "DatasetMethod_Seismic"}});
    testing::internal::CaptureStdout();
    Q_EMIT IPC_Receiver::instance()->ipc_mergeCreated("new", f.r2.root());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("BasicVelmoraAppWidget::ipc_mergeCreated() merge new\n"
                       "BasicVelmoraAppWidget::ipc_mergeCreated() path " + f.r2.root() + "\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(w->m_mergesTable->row_count(), 4);
    // R2 comes after R1 and "new" after "a", which makes it the last row, 3.
    EXPECT_EQ(w->m_mergesTable->getString(3, 0), "new");
    EXPECT_EQ(w->m_mergesTable->getString(3, 2), "Binary");
    EXPECT_EQ(w->m_selectedMerge, "") << "nothing is selected after a reload";
}

namespace {

// Callers make the merge's folder first, through `merge_add` or `dir_create`, and pass the full
// path of the file.
void bytes_save(const std::string& path, const std::shared_ptr<Buffer>& buffer)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path), buffer, true));
}

// A trend record with one location at (100, 200) holding the given picks.
std::shared_ptr<Buffer> trendBytes(const std::vector<std::pair<double, double>>& picks)
{
    MoveoutTrendData trend;
    auto location = trend.add(100, 200, 10, false);
    // With no picks the loop does nothing, but the location stays in the record, so the result is
    // a valid trend with one empty location.
    for (const auto& [offset, time] : picks) location->pick_add(offset, time, 10);
    auto buffer = std::make_shared<Buffer>(100);
    trend.serialize(buffer);
    return buffer;
}

}  // namespace

TEST(BasicVelmoraAppWidget, SeismicMergesWithATrendFillTheTrendTable)
{
    FixtureRoot f;
    RootsScope roots({f.root()});
    // Shared by the merges that pass the method test, so that each of them differs from "good" in
    // its trend file alone.
    const std::map<std::string, std::string> seismic = {{"DatasetMethod", "DatasetMethod_Seismic"}, {"ShotCount", "4000"}};
    // The one merge that meets all the conditions: a seismic method and a trend with picks.
    bytes_save(f.merge_add("good", seismic) + "/MoveoutTrend", trendBytes({{500, 300}, {1500, 700}}));
    bytes_save(f.merge_add("nopicks", seismic) + "/MoveoutTrend", trendBytes({}));
    // Has a good trend but a picks-only method, so the method alone keeps it out. "standard" below
    // does the same with no method at all.
    bytes_save(f.merge_add("picksonly", {{"DatasetMethod", "DatasetMethod_KRV"}}) + "/MoveoutTrend",
               trendBytes({{500, 300}}));
    bytes_save(f.merge_add("standard", {}) + "/MoveoutTrend", trendBytes({{500, 300}}));
    f.merge_add("notrend", seismic);
    // Damaged trends: a wrong version, a location cut short, a location count
    // beyond the bytes.
    auto wrongVersion = std::make_shared<Buffer>(16);
    // Begins with the same number as `count` below; the second number, 999 here and 1000 there, is
    // what makes this the record with the wrong version.
    wrongVersion->putInt32(5438989);
    wrongVersion->putInt32(999);
    wrongVersion->putInt32(0);
    bytes_save(f.merge_add("damaged1", seismic) + "/MoveoutTrend", wrongVersion);
    auto cut = trendBytes({{500, 300}, {1500, 700}});
    // Moving the position back makes the saved record end 12 bytes early, within its one location.
    cut->m_position -= 12;
    bytes_save(f.merge_add("damaged2", seismic) + "/MoveoutTrend", cut);
    auto count = std::make_shared<Buffer>(16);
    count->putInt32(5438989);
    count->putInt32(1000);
    // Announces a million locations while the record ends after these three numbers, 12 bytes in
    // all. The reader has to notice this by the size and must not trust the count.
    count->putInt32(1000000);
    bytes_save(f.merge_add("damaged3", seismic) + "/MoveoutTrend", count);

    auto w = window();
    QTableWidget table;
    // Created after the window, so that the count below covers the scans for this table and not
    // the window's construction.
    Reports reports;
    const auto shown = w->add_velmora_merge_table(&table);
    EXPECT_EQ(columnsOf(shown), (std::vector<std::string>{"Name", "VelmoraData path of merge", "Shot count",
                                                            "Station count", "Trace count", "Date created"}));
    // Of the eight merges one row is left. Its shot count of 4000 is shown as "4,000", and the
    // counts it lacks as "-9,999".
    EXPECT_EQ(rowsOf(shown), (Rows{{"good", f.root(), "4,000", "-9,999", "-9,999", ""}}));
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, 0)->text(), "good");
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(reports.messages().size(), 1u) << "three damaged trends, one report for the scan";
    // The report names the first damaged merge by name; the other two add no report of their own.
    EXPECT_TRUE(reports.any("damaged1/MoveoutTrend"));
    // Scanned again and again, the same files are not reported again.
    for (int i = 0; i < 150; ++i) EXPECT_EQ(rowsOf(w->add_velmora_merge_table(&table)).size(), 1u);
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(BasicVelmoraAppWidget, DamagedDescriptionsAreListedEmptyWithoutReports)
{
    FixtureRoot f;
    RootsScope roots({f.root()});
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Three times each damage: a scan over many merges must not reach the
    // reporter's limit.
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        // `merge()` gives the path and the test makes the folder itself; `merge_add` is not used,
        // as the description here has to be a damaged one.
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(f.merge("magic" + n))));
        VELMORA_SETUP(
            fs.text_save(VelmoraAppData::root_path_of(f.merge("magic" + n) + "/Description.file"), {"not a record"}));
        // The record's magic and version, then a value count beyond the bytes.
        auto cut = std::make_shared<Buffer>(16);
        cut->putInt32(30922109);
        cut->putInt32(1000);
        cut->putInt32(1000000);
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(f.merge("count" + n))));
        bytes_save(f.merge("count" + n) + "/Description.file", cut);
    }
    // Set up before the window is built, because the constructor's scan is what reads the damaged
    // descriptions.
    Reports reports;
    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget w;
    const std::string out = testing::internal::GetCapturedStdout();
    // Three rounds with two kinds of damage make six merges, and a description that cannot be read
    // does not take its merge out of the table.
    ASSERT_EQ(w.m_mergesTable->row_count(), 6);
    // The expected name is copied from the row itself, so this compares the other columns: they
    // are the same as for a merge whose description is empty.
    for (int64_t r = 0; r < 6; ++r)
        EXPECT_EQ(rowsOf(w.m_mergesTable)[static_cast<size_t>(r)],
                  (std::vector<std::string>{w.m_mergesTable->getString(static_cast<uint64_t>(r), 0), f.root(), "Hybrid",
                                            "Yes", "-9,999", "-9,999", "-9,999", ""}));
    EXPECT_TRUE(reports.messages().empty()) << reports.messages().front();
    size_t lines = 0;
    // Counts how often the text occurs, going on one character behind each hit until `find`
    // returns `npos`.
    for (size_t at = out.find("DataStore::DataStore BAD MAGIC/VERSION"); at != std::string::npos;
         at = out.find("DataStore::DataStore BAD MAGIC/VERSION", at + 1))
        ++lines;
    // One line for each damaged description. The three with a correct start but too large a count
    // print the same text as the three that hold no record at all.
    EXPECT_EQ(lines, 6u) << out;
}
