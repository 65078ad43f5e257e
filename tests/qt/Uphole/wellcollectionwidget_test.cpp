/*
 * Drives a WellCollectionWidget through its LAS viewer, folder scan, SQL pane and well-list
 * loader, checking both what the widget shows and what the catalogue database stores. Input files
 * are written to temporary folders, and scripted scopes answer the file, folder and message
 * dialogs, so no test waits for a user. The tests set the widget's members and call its handlers
 * directly instead of simulating clicks. Output is captured around the noisy calls; gtest allows
 * one stdout capture at a time, so each capture must be closed before a helper that opens its own
 * is called.
 */
#include "qt/Uphole/wellcollectionwidget.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/WellLog/welllogcollection.h"
#include "qt/Database/sqlitewidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Tarnwick;
using namespace Tarnwick::Test;
using Strings = std::vector<std::string>;

namespace {

// Builds a small LAS 2.0 text with two curves, DEPT and DT, and two data rows at depths 100 and
// 101 that agree with STRT, STOP and STEP. The row counts expected below follow from these lines.
// The optional ~P goes in before ~A, because the data section has to come last.
Strings las(const std::string& api, bool withP)
{
    Strings lines = {"~V", "VERS.  2.0 : version", "~W", "API.  " + api + " : api", "STRT.M 100 : start",
                     "STOP.M 101 : stop", "STEP.M 1 : step", "~C", "DEPT.M  : depth", "DT.US/M  : sonic"};
    if (withP) lines.insert(lines.end(), {"~P", "BHT.DEGC 35 : temperature"});
    lines.insert(lines.end(), {"~A", "100 300", "101 310"});
    return lines;
}

QStringList tabTitles(const QTabWidget& tabs)
{
    QStringList out;
    for (int i = 0; i < tabs.count(); ++i) out << tabs.tabText(i);
    return out;
}

// Fills the path field and then calls the handler itself, so loading does not depend on a signal
// from the selector. It opens its own stdout capture, so the caller must not hold one.
void show(WellCollectionWidget& w, const std::string& path)
{
    w.m_lasFile->m_lePath->setText(QString::fromStdString(path));
    testing::internal::CaptureStdout();
    w.handleParserFile(w.m_lasFile);
    testing::internal::GetCapturedStdout();
}

}  // namespace

// One page per section in file order after "Curves"; a second file's pages
// replace every page of the first.
TEST(WellCollectionWidget, ShowsTheCurvesAndEverySectionOfTheFile)
{
    QTemporaryDir dir;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string full = dir.path().toStdString() + "/full.las";
    const std::string plain = dir.path().toStdString() + "/plain.las";
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(full), las("A1", true)));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(plain), las("A2", false)));
    testing::internal::CaptureStdout();
    WellCollectionWidget w;
    testing::internal::GetCapturedStdout();

    show(w, full);
    // The page indexes used below follow from this order: 0 is "Curves", 4 is "~P" and 5 is "~A".
    EXPECT_EQ(tabTitles(*w.m_lasTabs), (QStringList{"Curves", "~V", "~W", "~C", "~P", "~A"}));
    auto* curves = dynamic_cast<SimpleTableWidget*>(w.m_lasTabs->widget(0));
    ASSERT_TRUE(curves);
    EXPECT_EQ(curves->rowCount(), 2);
    // The ~P section has the single BHT line, while the two numeric rows of ~A are not listed as
    // table rows, hence 0.
    EXPECT_EQ(dynamic_cast<SimpleTableWidget*>(w.m_lasTabs->widget(4))->rowCount(), 1);
    EXPECT_EQ(dynamic_cast<SimpleTableWidget*>(w.m_lasTabs->widget(5))->rowCount(), 0);
    // A QPointer turns null when its object is destroyed. Removing a tab does not delete its page,
    // so the later null check proves the old page is really gone and not merely hidden.
    const QPointer<QWidget> firstPage = w.m_lasTabs->widget(4);
    // Runs only when the variable is set; it saves a picture with the "~W" page in front and
    // checks nothing.
    if (const char* shots = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        w.resize(1400, 700);
        w.m_lasTabs->setCurrentIndex(2);
        w.show();
        QApplication::processEvents();
        w.grab().save(QString(shots) + "/well_collection.png");
    }

    show(w, plain);
    EXPECT_EQ(tabTitles(*w.m_lasTabs), (QStringList{"Curves", "~V", "~W", "~C", "~A"}));
    EXPECT_TRUE(firstPage.isNull());
    // "Curves" plus the four sections of the second file: the page list must shrink with the tabs
    // and keep no entry from the first.
    EXPECT_EQ(w.m_lasPages.size(), 5u);
}

// Every valid LAS file at any depth, whatever its name, once each even
// through a link back up the tree; a cancelled folder dialog keeps the
// catalogue.
TEST(WellCollectionWidget, ScanCataloguesLasFilesAtEveryDepth)
{
    ScriptedDialogsScope scope;
    QTemporaryDir dir;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const QString top = dir.path() + "/wells";
    QDir().mkpath(top + "/sub/deeper");
    // The four files vary depth, extension case and content: b.LAS lies two levels down, c.dat is
    // a LAS file under another extension, and notes.txt is not a log. Three of them should be
    // catalogued.
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of((top + "/a.las").toStdString()), las("A", false)));
    VELMORA_SETUP(
        fs.text_save(VelmoraAppData::root_path_of((top + "/sub/deeper/b.LAS").toStdString()), las("B", true)));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of((top + "/sub/c.dat").toStdString()), las("C", false)));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of((top + "/sub/notes.txt").toStdString()), {"not a log"}));
    // The link leads from sub back to the top folder, so a walk that followed it blindly would
    // meet a.las again as sub/loop/a.las, and so on without end.
    ASSERT_TRUE(QFile::link(top, top + "/sub/loop"));

    testing::internal::CaptureStdout();
    WellCollectionWidget w;
    // The first scan is given the folder; the second gets an empty answer, which stands for a
    // cancelled dialog.
    scope.dialogs->answers = {{top}, {}};
    w.scanPathForLAS();
    testing::internal::GetCapturedStdout();
    const RootPath db = VelmoraAppData::instance().velmoraPath().path().child("WellCollection", "marlowind_sqlite.db");
    EXPECT_EQ(w.m_collection->databaseFile(), db);
    // Runs the query again at each call, so the check after the second scan does not reuse earlier
    // rows. ORDER BY fixes the row numbers whatever order the folders were walked in.
    const auto stored = [&] {
        return SqliteShared::instance().extractData(db, "LasFiles", "SELECT API FROM LasFiles ORDER BY API");
    };
    auto rows = stored();
    ASSERT_EQ(rows->row_count(), 3u);
    EXPECT_EQ(rows->getString(0, 0), "A");
    EXPECT_EQ(rows->getString(1, 0), "B");
    EXPECT_EQ(rows->getString(2, 0), "C");
    EXPECT_EQ(scope.dialogs->calls.at(0).caption, "Select top level path");

    testing::internal::CaptureStdout();
    w.scanPathForLAS();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stored()->row_count(), 3u);
    // The table held in memory must survive the cancelled scan as well as the database.
    EXPECT_EQ(w.m_collection->LasFiles->row_count(), 3);
}

// After a scan the well list shows the wells found, and the SQL pane's
// first query names only columns the catalogue has, so that it runs.
TEST(WellCollectionWidget, AScanShowsItsWellsAndTheFirstQueryRuns)
{
    ScriptedDialogsScope scope;
    QTemporaryDir dir;
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
        VelmoraAppData::root_path_of(dir.filePath("one.las").toStdString()), las("W1", false)));
    testing::internal::CaptureStdout();
    // The application data is a shared instance, so its saved commands are cleared before the
    // widget is built; otherwise the zero counts below could depend on what ran earlier.
    VelmoraAppData::instance().sqlCommands_clear();
    WellCollectionWidget w;
    // No saved statements: the examples name a shot table this database
    // does not have, so none are offered, before a scan or after it.
    EXPECT_EQ(w.m_sqlWidget->m_commandList->count(), 0);
    scope.dialogs->answers = {{dir.path()}};
    w.scanPathForLAS();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_wellTable->m_table);
    ASSERT_EQ(w.m_wellTable->rowCount(), 1);
    const int api = w.m_wellTable->m_table->column_index("API", -1);
    // Stops here if the column is missing, since item() with column -1 would give a null pointer
    // to read text from.
    ASSERT_GE(api, 0);
    EXPECT_EQ(w.m_wellTable->item(0, api)->text(), "W1");
    EXPECT_TRUE(w.m_wellLabel->text().startsWith("Well list: 1 LAS files below")) << w.m_wellLabel->text().toStdString();

    EXPECT_EQ(w.m_sqlWidget->m_leSQL->text(), "SELECT * FROM LasFiles");
    EXPECT_EQ(w.m_sqlWidget->m_commandList->count(), 0);
    testing::internal::CaptureStdout();
    w.m_sqlWidget->loadSQL();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_sqlWidget->m_result);
    EXPECT_EQ(w.m_sqlWidget->m_result->row_count(), 1);
}

// At the window's opening width the SQL pane's buttons and its warning are
// whole, not covered by the LAS viewer.
TEST(WellCollectionWidget, AtItsOwnWidthTheSqlPaneIsWhole)
{
    testing::internal::CaptureStdout();
    WellCollectionWidget w;
    testing::internal::GetCapturedStdout();
    w.resize(1300, 900);
    w.show();
    // Showing and laying out widgets can post further events, so the queue is processed more than
    // once before sizes are read.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    std::vector<QWidget*> parts;
    for (QToolButton* b : w.m_sqlWidget->findChildren<QToolButton*>())
        if (b->text() == "Run SQL" || b->text() == "Execute SQL") parts.push_back(b);
    for (QLabel* l : w.m_sqlWidget->findChildren<QLabel*>())
        if (l->text().contains("Use extreme caution")) parts.push_back(l);
    // Two buttons and one label. The parts are found by their text, so this count keeps the loop
    // below from passing on an empty list.
    ASSERT_EQ(parts.size(), 3u);
    for (QWidget* part : parts) {
        SCOPED_TRACE(part->metaObject()->className());
        // The visible region leaves out whatever a parent clips or a sibling covers, so it equals
        // the full rectangle only when the part is whole. The width check then rules out a part
        // that is uncovered but squeezed.
        EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect());
        EXPECT_GE(part->width(), part->minimumSizeHint().width());
    }
}

// A well list that cannot be read shows the empty "Error" table.
TEST(WellCollectionWidget, AnUnreadableWellListShowsTheErrorTable)
{
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    WellCollectionWidget w;
    scope.ask->answers = {{"/no/such/wells.csv"}};
    w.loadWellCSV();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_wellTable->m_table);
    EXPECT_EQ(w.m_wellTable->m_table->m_name, "Error");
    EXPECT_EQ(scope.ask->calls.at(0).caption, "Select well file");
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Wells not saved / The well list /no/such/wells.csv was "
                                                           "not stored: the file could not be read. The stored list "
                                                           "is kept."});
}

// A list the collection refuses (no "API" column, no rows) is said in a box,
// and the label says the table shown is not the stored list.
TEST(WellCollectionWidget, ARefusedWellListSaysWhy)
{
    QTemporaryDir dir;
    // Each list breaks one rule only: the first has a data row but no "API" column, the second has
    // the column but nothing under its header.
    const struct {
        const char* name;
        Strings lines;
        const char* why;
    } cases[] = {
        {"no API", {"Name,Easting,Northing", "W1,1,2"}, "the list has no \"API\" column"},
        {"no rows", {"API,Easting,Northing"}, "the list has no rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path().toStdString() + "/" + c.name + ".csv";
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), c.lines));
        // A new scope for each case, so that the count of one box covers this case alone.
        ScriptedAskScope ask;
        testing::internal::CaptureStdout();
        WellCollectionWidget w;
        ask.ask->answers = {{QString::fromStdString(path)}};
        w.loadWellCSV();
        testing::internal::GetCapturedStdout();
        const auto boxes = ask.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with position 0 can match only at the start, so this compares the beginning of the
        // message and leaves its ending free.
        EXPECT_EQ(boxes[0].rfind("Wells not saved / The well list " + path + " was not stored: " + c.why, 0), 0u)
            << boxes[0];
        EXPECT_NE(w.m_wellLabel->text().indexOf("not stored"), -1);
    }
}
