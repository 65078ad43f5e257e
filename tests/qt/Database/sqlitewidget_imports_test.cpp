/*
 * Drives the import slots of the SQLite widget through their real dialogs, then reads the database
 * back to see what was written. In the fixture, run() queues an answer for the dialog, calls the
 * slot and keeps its console output, while cells() fetches the filled column by key. The tests
 * cover refusals and rollback as closely as good imports, in memory and on a file. Further tests
 * compare the nearest-neighbour fill with a brute-force loop and check the table and column
 * selectors and the geometry window's map.
 */
#include "qt/Database/sqlitewidget.h"

#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Sqlite/sqlitewrapper.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Database/sqlitegeometrycolumnselector.h"
#include "qt/Database/sqlitegeometrywidget.h"
#include "qt/Database/sqlitetablecolumnselector.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The dialog as it stands, when screenshots are asked for.
void grabDialog(QWidget* dialog, const char* name)
{
    // With the variable unset or empty the function returns at once, so an ordinary run writes no
    // pictures. When it is set, pending events are handled first so that layout and list changes
    // just made by the test are in the picture.
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QApplication::processEvents();
    dialog->grab().save(QString(dir) + "/" + name + ".png");
}

// The editor's in-memory database: shots over Easting 0..1000, Northing
// 0..500 on two lines, three stations, and a table "Points" whose second row
// has no key; beside it the merge's "asciiImport.db" of source tables.
class CoordinateImports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is formed from m_dir, which is why the source tables live on disk and vanish
        // with the temporary directory, while the edited database stays in memory.
        m_ascii = VelmoraAppData::root_path_of(m_dir.filePath("asciiImport.db").toStdString());
        m_db = std::make_shared<SqliteWrapper>(":memory:");
        // The shots span 1000 by 500, which gives the grid import a cell of exactly 1. PointsID is
        // deliberately a plain INTEGER: as an INTEGER PRIMARY KEY, SQLite would replace the NULL
        // with a generated number and no row without a key could exist.
        for (const char* s :
             {"CREATE TABLE Shot (ShotID INTEGER PRIMARY KEY, LineNumber INTEGER, PointNumber INTEGER, Easting REAL, "
              "Northing REAL, Elevation REAL)",
              "INSERT INTO Shot VALUES (1, 10, 101, 0, 0, 5), (2, 10, 102, 1000, 500, 5), (3, 10, 103, 600, 250, 5), "
              "(4, 11, 101, 1000, 0, 5)",
              "CREATE TABLE Station (StationID INTEGER PRIMARY KEY, Easting REAL, Northing REAL)",
              "INSERT INTO Station VALUES (7, 0, 0), (8, 20, 0), (9, 40, 0)",
              "CREATE TABLE Points (PointsID INTEGER, Easting REAL, Northing REAL)",
              "INSERT INTO Points VALUES (1, 0, 0), (NULL, 10, 10)",
              "CREATE TABLE Vacant (VacantID INTEGER PRIMARY KEY, Easting REAL, Northing REAL)"})
            ASSERT_TRUE(m_db->runUpdate(s)) << s;
        // Each source has one property to test: Flat holds 7 everywhere, Far lies outside the
        // shots' area, Ties has two points equally far from Easting 0, and Labels repeats the pair
        // 10, 101. "Nothing" has no rows, and its name is quoted because NOTHING is an SQL keyword
        // that SQLite would not accept bare.
        for (const char* s : {"CREATE TABLE Flat (X REAL, Y REAL, Depth REAL)",
                              "INSERT INTO Flat VALUES (0, 0, 7), (1000, 500, 7), (400, 300, 7)",
                              "CREATE TABLE Far (X REAL, Y REAL, Depth REAL)", "INSERT INTO Far VALUES (9000, 9000, 3)",
                              "CREATE TABLE Ties (X REAL, Y REAL, Depth REAL)",
                              "INSERT INTO Ties VALUES (-10, 0, 2.5), (10, 0, -2.5)",
                              "CREATE TABLE \"Nothing\" (X REAL, Y REAL, Depth REAL)",
                              "CREATE TABLE Labels (Line INTEGER, Point INTEGER, Depth REAL)",
                              "INSERT INTO Labels VALUES (10, 101, 1.5), (10, 102, 7), (10, 101, 2.5)"})
            ASSERT_TRUE(SqliteShared::instance().runStatement(m_ascii, s)) << s;
        testing::internal::CaptureStdout();
        m_widget = std::make_unique<SqliteWidget>(m_db, m_ascii, "Shot");
        testing::internal::GetCapturedStdout();
    }

    // Runs one import slot with its dialog filled and accepted.
    void run(void (SqliteWidget::*slot)(), const QString& column, const QString& source, const QStringList& columns,
             bool nearestMethod = false, const char* screenshotName = nullptr)
    {
        // The answer has to be queued before the slot is called, since the slot does not return
        // until its dialog is closed. The lambda may capture by reference because it runs inside
        // that call, while this frame is alive.
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            setLabeledText(d, "Modify (or create) this column", column);
            // The source table is chosen before the columns because the column lists are refilled
            // for the chosen table; the other way round, the choices could be lost.
            chooseLabeled(d, "Select table", source);
            // The line/point dialog labels its lists differently from the two coordinate dialogs,
            // so the labels follow from the slot passed in. Entry i of columns goes to label i,
            // hence columns may hold at most three names.
            const QStringList labels = slot == &SqliteWidget::linepoint_AsciiImport_Database
                                           ? QStringList{"LineNumber", "PointNumber", "Value"}
                                           : QStringList{"Easting", "Northing", "Value"};
            for (int i = 0; i < columns.size(); ++i) chooseLabeled(d, labels[i], columns[i]);
            // Only the grid dialog is asked for this. The button is found by its text, so renaming
            // it in the dialog would leave the grid method selected here and the comparison of
            // "Near2" with "Near" would no longer test the switch.
            if (nearestMethod)
                for (QRadioButton* b : d->findChildren<QRadioButton*>())
                    if (b->text() == "Nearest") b->setChecked(true);
            if (screenshotName) grabDialog(d, screenshotName);
        });
        testing::internal::CaptureStdout();
        (m_widget.get()->*slot)();
        // Replaced by every call, so a test has to look at the output of one import before it
        // starts the next.
        m_output = testing::internal::GetCapturedStdout();
    }

    void activate(const QString& table)
    {
        // An unknown name makes findText() return -1, which deselects the table instead of
        // failing, so a misspelt name shows up only in later checks.
        m_widget->m_comboTables->setCurrentIndex(m_widget->m_comboTables->findText(table));
    }

    // The column's cells by key.
    std::map<int64_t, double> cells(const std::string& table, const std::string& column)
    {
        // Relies on the key column being named after its table, as in ShotID for Shot. The names
        // go into the query unquoted and must therefore be plain identifiers.
        auto t = m_db->extractData(table, "SELECT " + table + "ID, " + column + " FROM " + table);
        std::map<int64_t, double> out;
        for (uint64_t r = 0; r < static_cast<uint64_t>(t->row_count()); ++r)
            out[t->getInt64(r, 0)] = t->getDouble(r, 1);
        return out;
    }

    // Members are destroyed in reverse order: the widget goes first, then the database it shares,
    // then the trigger permission, and the directory with the source file last. Keep this order
    // when adding members.
    QTemporaryDir m_dir;
    RootPath m_ascii;
    // The in-memory database runs the triggers a test plants to make a
    // write fail.
    const SqliteShared::TriggersForTests m_triggers;
    std::shared_ptr<SqliteWrapper> m_db;
    std::unique_ptr<SqliteWidget> m_widget;
    std::string m_output;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

// The grid of the grid-based import: 1000 cells along the longer side, two
// cells of margin; an area without (finite) extent takes one length unit.
TEST(SqliteWidgetImportGrid, CellSizeOriginAndCounts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // In the first row the longer side of 1000 gives cells of 1, an origin of 0 - 2 * 1 = -2 and
    // 1000 + 5 = 1005 columns. In the second, 2000 / 1000 = 2, so the origin is -4 and 100 / 2 + 5
    // = 55 columns result. A single point still gets a 5 by 5 grid, and an infinite width ends at
    // 1005 columns instead of overflowing the count.
    const struct {
        double xmin, xmax, ymin, ymax;
        double cell, x0, y0;
        int32_t nx, ny;
    } cases[] = {
        {0, 1000, 0, 500, 1, -2, -2, 1005, 505},
        {0, 100, 0, 2000, 2, -4, -4, 55, 1005},
        {5, 5, 7, 7, 1, 3, 5, 5, 5},
        {0, inf, 0, 0, 1, -2, -2, 1005, 5},
    };
    for (const auto& c : cases) {
        const SqliteWidget::ImportGrid g = SqliteWidget::importGrid(c.xmin, c.xmax, c.ymin, c.ymax);
        SCOPED_TRACE(testing::Message() << c.xmin << ".." << c.xmax << " x " << c.ymin << ".." << c.ymax);
        // Exact comparison of doubles is fine here because every expected value is a whole number
        // that a double holds exactly.
        EXPECT_EQ(g.cellSize, c.cell);
        EXPECT_EQ(g.x0, c.x0);
        EXPECT_EQ(g.y0, c.y0);
        EXPECT_EQ(g.nx, c.nx);
        EXPECT_EQ(g.ny, c.ny);
    }
}

// Grid-based, nearest (from its own entry and from the grid dialog's
// "Nearest") and line/point imports: the known answers, the added column's
// default where no row was written, one pair per column however often it is
// imported.
TEST_F(CoordinateImports, FillWriteBackAndRecord)
{
    using W = SqliteWidget;
    // Since all sources have the value 7, the gridded surface must be 7 at every shot however the
    // points are weighted; the tolerance only absorbs rounding.
    run(&W::coord_AsciiImport_Database, "Flat", "Flat", {"X", "Y", "Depth"}, false, "sqlite_import_grid");
    for (const auto& [id, v] : cells("Shot", "Flat")) EXPECT_NEAR(v, 7.0, 1e-4) << id;
    // The one source at 9000, 9000 is far beyond the grid around the shots, so it cannot
    // contribute. The grid method then yields 0, unlike the -9999 that the nearest method writes
    // when it has no source at all.
    run(&W::coord_AsciiImport_Database, "Far", "Far", {"X", "Y", "Depth"});
    for (const auto& [id, v] : cells("Shot", "Far")) EXPECT_EQ(v, 0.0) << id;

    // Equally near sources: the earlier wins; values arrive rounded half away
    // from zero.
    run(&W::coord_AsciiImport_Database_NN, "Near", "Ties", {"X", "Y", "Depth"});
    // Shot 1 at Easting 0 is 10 away from both sources, so the earlier one wins and 2.5 becomes 3.
    // The other shots lie at positive Easting, nearer to the source at 10, and its -2.5 becomes
    // -3.
    EXPECT_EQ(cells("Shot", "Near"), (std::map<int64_t, double>{{1, 3}, {2, -3}, {3, -3}, {4, -3}}));
    EXPECT_NE(m_output.find("coord_AsciiImport_Database_NN  r1 0 of 4"), std::string::npos) << m_output;
    run(&W::coord_AsciiImport_Database, "Near2", "Ties", {"X", "Y", "Depth"}, true);
    EXPECT_EQ(cells("Shot", "Near2"), cells("Shot", "Near"));
    // A source table without rows is not refused: the column is still added and every shot is
    // marked as having no value.
    run(&W::coord_AsciiImport_Database_NN, "Empty", "Nothing", {"X", "Y", "Depth"});
    EXPECT_EQ(cells("Shot", "Empty"), (std::map<int64_t, double>{{1, -9999}, {2, -9999}, {3, -9999}, {4, -9999}}));

    // The later of two equal labels; no label: -9999. A second import into
    // the same column replaces it.
    run(&W::linepoint_AsciiImport_Database, "Near", "Labels", {"Line", "Point", "Depth"}, false, "sqlite_import_lp");
    // Shot 1 has the labels 10, 101, which occur with 1.5 and then 2.5, so 2.5 stays, and unlike
    // in the nearest import it is not rounded. Shots 3 and 4 have labels that no source row
    // carries; their earlier -3 must not survive.
    EXPECT_EQ(cells("Shot", "Near"), (std::map<int64_t, double>{{1, 2.5}, {2, 7}, {3, -9999}, {4, -9999}}));
    EXPECT_NE(m_output.find("SqliteWidget::linepoint_AsciiImport_Database() coll2 0"), std::string::npos);

    // The pairs stand in the order of the first import. "Near" was filled twice but keeps its one
    // entry in third place.
    EXPECT_EQ(m_widget->m_modifiedColumns,
              (Pairs{{"Shot", "Flat"}, {"Shot", "Far"}, {"Shot", "Near"}, {"Shot", "Near2"}, {"Shot", "Empty"}}));

    // A row whose key is NULL is not written: it keeps the added default.
    activate("Points");
    run(&W::coord_AsciiImport_Database_NN, "Depth", "Flat", {"X", "Y", "Depth"});
    // Ordering by Easting puts the row with key 1 first. Both rows have Flat sources within reach,
    // so the -999 in the second can only come from the default of the added column, which also
    // differs from the -9999 for a missing value.
    auto points = m_db->extractData("Points", "SELECT Depth FROM Points ORDER BY Easting");
    ASSERT_EQ(points->row_count(), 2u);
    EXPECT_EQ(points->getDouble(0, 0), 7.0);
    EXPECT_EQ(points->getDouble(1, 0), -999.0);
    EXPECT_EQ(m_widget->m_modifiedColumns.size(), 5u);  // "Points" is no geometry table
}

// Refusals leave the database as it was: a name that cannot be a column file,
// a target without coordinates or labels, a source without the chosen
// columns, and a write-back whose third row fails, which rolls back whole
// (the column is not added) after one report and records nothing.
TEST_F(CoordinateImports, RefusalsChangeNothing)
{
    using W = SqliteWidget;
    // Message boxes are recorded by this scope in place of being shown, each as title and text
    // joined by a slash, so the test can compare their wording and does not wait for a click.
    ScriptedAskScope scope;
    // Taken before the first refusal and compared again at the end, so a column added by any step
    // in between would be noticed.
    const size_t columns = m_db->columns("Shot").size();
    run(&W::coord_AsciiImport_Database_NN, "../x", "Flat", {"X", "Y", "Depth"});
    run(&W::coord_AsciiImport_Database, "", "Flat", {"X", "Y", "Depth"});
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{
                                     "Cannot import / Column name not valid: Names may not contain / \\ : or control characters",
                                     "Cannot import / Column name not valid: Names may not be empty"}));
    // Station has coordinates but neither LineNumber nor PointNumber, so there is nothing to match
    // the labels with and its three columns stay three.
    activate("Station");
    run(&W::linepoint_AsciiImport_Database, "A", "Labels", {"Line", "Point", "Depth"});
    EXPECT_EQ(m_db->columns("Station").size(), 3u);
    activate("Shot");
    // Vacant has the coordinate columns but no rows, which leaves the import without an area to
    // work on; it must stop before adding the column.
    activate("Vacant");
    run(&W::coord_AsciiImport_Database, "C", "Flat", {"X", "Y", "Depth"});
    EXPECT_EQ(m_db->columns("Vacant").size(), 3u);
    activate("Shot");
    // The table disappears from the source database after the widget was built, so the import must
    // cope with a source that is no longer there.
    ASSERT_TRUE(SqliteShared::instance().runStatement(m_ascii, "DROP TABLE Flat"));
    run(&W::coord_AsciiImport_Database, "B", "Flat", {"X", "Y", "Depth"});
    EXPECT_EQ(m_db->columns("Shot").size(), columns);

    // RAISE(ABORT) undoes just the statement that hit it and leaves the transaction open. The
    // added column and the rows written before shot 3 therefore disappear only if the widget rolls
    // back the transaction itself.
    ASSERT_TRUE(m_db->runUpdate("CREATE TRIGGER refuse BEFORE UPDATE ON Shot WHEN NEW.ShotID = 3 "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Created right before the failing import so that the count below covers this one run and none
    // of the refusals above.
    Reports reports;
    run(&W::coord_AsciiImport_Database_NN, "Blocked", "Ties", {"X", "Y", "Depth"});
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_FALSE(m_db->columnExists("Shot", "Blocked"));
    EXPECT_EQ(m_db->columns("Shot").size(), columns);
    EXPECT_TRUE(m_widget->m_modifiedColumns.empty());
}

// On a database file the write-back goes through the shared access object,
// in one transaction with the added column as well.
TEST(SqliteWidgetFileMode, WriteBackAddsAndFillsOrLeavesNothing)
{
    QTemporaryDir dir;
    const RootPath file = VelmoraAppData::root_path_of(dir.filePath("geometry.db").toStdString());
    const RootPath ascii = VelmoraAppData::root_path_of(dir.filePath("asciiImport.db").toStdString());
    SqliteShared& sqlite = SqliteShared::instance();
    // Allows the planted trigger to run for as long as this object lives. Without it the second
    // import would succeed and the rollback would go untested.
    const SqliteShared::TriggersForTests triggers;
    // The trigger names the column Blocked before that column exists, which SQLite accepts. It
    // therefore lets the import into Good pass and takes effect only once the second import has
    // added its column.
    for (const char* s : {"CREATE TABLE Shot (ShotID INTEGER PRIMARY KEY, Easting REAL, Northing REAL)",
                          "INSERT INTO Shot VALUES (1, 0, 0), (2, 10, 0), (3, 20, 0)",
                          "CREATE TRIGGER refuse BEFORE UPDATE OF Blocked ON Shot WHEN NEW.ShotID = 2 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"})
        ASSERT_TRUE(sqlite.runStatement(file, s)) << s;
    for (const char* s : {"CREATE TABLE P (X REAL, Y REAL, V REAL)", "INSERT INTO P VALUES (0, 0, 1), (20, 0, 3)"})
        ASSERT_TRUE(sqlite.runStatement(ascii, s));
    testing::internal::CaptureStdout();
    SqliteWidget w(file, "Shot", false);
    // This constructor takes the database file but no import database, so the test sets the member
    // directly before opening a dialog.
    w.m_asciiImportDatabase = ascii;
    Reports reports;
    // Both imports use the same widget, which shows that a good import before it is not undone by
    // the failed one. The source table is not chosen in the dialog because P is the only one
    // there.
    for (const char* column : {"Good", "Blocked"}) {
        ModalAnswers answers;
        answers.ok([column](QWidget* d) {
            setLabeledText(d, "Modify (or create) this column", column);
            chooseLabeled(d, "Easting", "X");
            chooseLabeled(d, "Northing", "Y");
            chooseLabeled(d, "Value", "V");
        });
        w.coord_AsciiImport_Database_NN();
    }
    testing::internal::GetCapturedStdout();
    // The shots are at Easting 0, 10 and 20 and the sources at 0 and 20 with the values 1 and 3.
    // Shot 2 is 10 away from both, so the earlier source decides and it gets 1.
    auto good = sqlite.extractData(file, "Shot", "SELECT Good FROM Shot ORDER BY ShotID");
    ASSERT_EQ(good->row_count(), 3);
    EXPECT_EQ(good->getDouble(0, 0), 1.0);
    EXPECT_EQ(good->getDouble(1, 0), 1.0);
    EXPECT_EQ(good->getDouble(2, 0), 3.0);
    EXPECT_FALSE(sqlite.columnExists(file, "Shot", "Blocked"));
    EXPECT_EQ(reports.messages().size(), 1u);
}

// A model column by position into the active table and the checked geometry
// tables: "Shot" active with its box unchecked is still filled, once.
TEST_F(CoordinateImports, ModelColumnFillsTheActiveAndCheckedTables)
{
    QTemporaryDir root;
    // The path list belongs to the whole application, so it is saved here and put back once the
    // import is done; otherwise later tests would search a deleted directory.
    const std::vector<std::string> saved = VelmoraAppData::instance().pathList_get();
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root.path().toStdString()}));
    // The folder levels are what the chooser is asked for below: project M and model d1. They must
    // exist before the dialog opens and lists them.
    const std::string model = root.path().toStdString() + "/Merges/M/DelayTime/d1";
    QDir().mkpath(QString::fromStdString(model));
    QFile(QString::fromStdString(model + "/Description.file")).open(QIODevice::WriteOnly);
    // Builds a two-row model table with the value 11 at 0, 0 and 22 at 1000, 500. The keys start
    // at the number given: the stations get 5 and 6, which match none of the database's 7, 8 and
    // 9, so a fill by key instead of by position would fail the test.
    const auto points = [](const char* name, int32_t first) {
        auto t = std::make_shared<Table>(name, 2);
        const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
        const int32_t e = t->column_add("Easting", ColumnType::Double);
        const int32_t n = t->column_add("Northing", ColumnType::Double);
        const int32_t x = t->column_add("X", ColumnType::Double);
        t->column_add("Killed", ColumnType::Int32);
        for (uint64_t r = 0; r < 2; ++r) {
            t->putInt32(r, id, first + static_cast<int32_t>(r));
            t->putDouble(r, e, r == 0 ? 0.0 : 1000.0);
            t->putDouble(r, n, r == 0 ? 0.0 : 500.0);
            t->putDouble(r, x, r == 0 ? 11.0 : 22.0);
        }
        return t;
    };
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/ShotTable"), "Shot").table_save(points("Shot", 1), true));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/StationTable"), "Station").table_save(points("Station", 5), true));

    ModalAnswers answers;
    answers.ok([](QWidget* d) {
        auto* chooser = d->findChild<ModelGeometry_ColumnWidget*>();
        ASSERT_TRUE(chooser);
        // The choices go from project to model type to model to column, since each list depends on
        // the choice before it.
        chooser->selectProject("M");
        chooser->m_cmbModelType->setCurrentIndex(0);
        chooser->selectModel("d1");
        chooser->selectColumn("X");
        setLabeledText(d, "Modify (or create) this column", "FromModel");
        for (QCheckBox* box : d->findChildren<QCheckBox*>())
            if (box->text() == "Update the shot table") box->setChecked(false);
        grabDialog(d, "sqlite_import_model");
    });
    testing::internal::CaptureStdout();
    m_widget->coord_AsciiImport_Tomo();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saved));
    // Shot 3 at 600, 250 has a squared distance of 422500 to the first model point and 222500 to
    // the second, so it gets 22. Shot 4 at 1000, 0 is also nearer to the second, while the
    // stations, with Easting up to 40, all take 11.
    EXPECT_EQ(cells("Shot", "FromModel"), (std::map<int64_t, double>{{1, 11}, {2, 22}, {3, 22}, {4, 22}}));
    EXPECT_EQ(cells("Station", "FromModel"), (std::map<int64_t, double>{{7, 11}, {8, 11}, {9, 11}}));
    EXPECT_EQ(m_widget->m_modifiedColumns, (Pairs{{"Station", "FromModel"}, {"Shot", "FromModel"}}));
    // Counts the queries the import printed. Two means one per table; a third would show that Shot
    // was handled both as the active and as a geometry table.
    size_t selects = 0;
    for (size_t p = out.find("importGeomCoord() sql "); p != std::string::npos;
         p = out.find("importGeomCoord() sql ", p + 1))
        ++selects;
    EXPECT_EQ(selects, 2u);
}

// The nearest-neighbour fill gives the answer of the plain loop over every
// point, ties to the earlier point included: sources on a coarse integer
// lattice (many equal distances), on one line, in one place, with coordinates
// that are not numbers, and targets inside and far outside their area.
TEST(SqliteWidgetNearestFill, AgreesWithThePlainLoop)
{
    // The fixed seed repeats the same points on every run with the same standard library, so a
    // failing row can be looked up again.
    std::mt19937 rng(7);
    const auto table = [](const char* name, const std::vector<std::array<double, 3>>& rows) {
        auto t = std::make_shared<Table>(name, static_cast<int64_t>(rows.size()));
        for (const char* c : {"Easting", "Northing", "V"}) t->column_add(c, ColumnType::Double);
        for (uint64_t r = 0; r < rows.size(); ++r)
            for (int32_t c = 0; c < 3; ++c) t->putDouble(r, c, rows[r][static_cast<size_t>(c)]);
        return t;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uniform_int_distribution<int> lattice(0, 30), far(-500, 500);
    const auto lat = [&] { return 10.0 * lattice(rng); };
    // Each source carries its own row number as value, so the result tells which point won and not
    // merely how far away it was. That is what makes a wrongly broken tie visible.
    const std::function<std::array<double, 3>(int)> sourceKinds[] = {
        [&](int k) {
            return std::array<double, 3>{lat(), lat(), double(k)};
        },
        [&](int k) {
            return std::array<double, 3>{lat(), 5.0, double(k)};
        },
        [&](int k) {
            // All 400 points coincide, so every target with real coordinates must get row 0.
            return std::array<double, 3>{3.0, 4.0, double(k)};
        },
        [&](int k) {
            // Every seventh point has no Easting. Its distance is NaN, which is not less than
            // anything, so the plain loop passes over it and the fill has to do the same.
            return k % 7 == 0 ? std::array<double, 3>{nan, lat(), double(k)}
                              : std::array<double, 3>{lat(), lat(), double(k)};
        },
    };
    for (const auto& kind : sourceKinds) {
        std::vector<std::array<double, 3>> s, t;
        for (int k = 0; k < 400; ++k) s.push_back(kind(k));
        // Two of three targets are shifted by 5, half the lattice step, to force ties: 15, 20 has
        // a squared distance of 25 to both 10, 20 and 20, 20. Every third is drawn from -500 to
        // 500, mostly outside the sources' 0 to 300.
        for (int k = 0; k < 300; ++k)
            t.push_back({k % 3 ? lat() + 5.0 : double(far(rng)), k % 3 ? lat() : double(far(rng)), 0.0});
        // A target without an Easting is near to no source, so it must end with -9999.
        t.push_back({nan, 0.0, 0.0});
        auto source = table("Source", s), target = table("Shot", t);
        testing::internal::CaptureStdout();
        SqliteWidget::fillFromNearest(target, "N", source, "Easting", "Northing", "V");
        testing::internal::GetCapturedStdout();
        const int32_t c = target->column_index("N", -1);
        for (size_t r = 0; r < t.size(); ++r) {
            double best = 1e50;
            int32_t expected = -9999;
            for (const auto& p : s) {
                const double dx = p[0] - t[r][0], dy = p[1] - t[r][1];
                const double d = dx * dx + dy * dy;
                // The strict comparison keeps the earlier of two equally near points; with <= the
                // later one would win and the reference would disagree with the rule under test.
                if (d < best) {
                    best = d;
                    expected = static_cast<int32_t>(p[2]);
                }
            }
            ASSERT_EQ(target->getInt32(r, c), expected) << "row " << r << " at " << t[r][0] << ", " << t[r][1];
        }
    }
}

// The source selector: its rows, tables by name with columns in table order,
// a column kept across tables that share it, "error" past the last list.
TEST(SqliteTableColumnSelector, ListsTablesAndColumnsInOrder)
{
    QTemporaryDir dir;
    const RootPath file = VelmoraAppData::root_path_of(dir.filePath("sources.db").toStdString());
    // B is created before A, so finding A first in the list shows sorting by name and not by
    // creation.
    for (const char* s :
         {"CREATE TABLE B (Zeta REAL, Easting REAL)", "CREATE TABLE A (Northing REAL, Easting REAL, Alpha REAL)"})
        ASSERT_TRUE(SqliteShared::instance().runStatement(file, s));
    GridLayoutWidget grid;
    SqliteTableColumnSelector selector(&grid, 1, {"Easting", "Northing", "Value"});
    // The selector starts in row 1 and takes one row for the table and one for each of the three
    // columns, so the next free row is 1 + 4 = 5.
    EXPECT_EQ(selector.nextRow, 5);
    EXPECT_TRUE(labeledControl<QComboBox>(&grid, "Value"));
    selector.setDatabase(file);
    EXPECT_EQ(selector.m_listTable->itemText(0), "A");
    EXPECT_EQ(selector.tableName(), "A");
    ASSERT_EQ(selector.m_listColumns[0]->count(), 3);
    EXPECT_EQ(selector.m_listColumns[0]->itemText(2), "Alpha");
    selector.m_listColumns[1]->setCurrentIndex(1);
    EXPECT_EQ(selector.columnName(1), "Easting");
    // Switching to B keeps Easting in the second list because B has that column too. The first
    // list ends at Zeta, the first column of B.
    selector.m_listTable->setCurrentIndex(1);
    EXPECT_EQ(selector.columnName(0), "Zeta");
    EXPECT_EQ(selector.columnName(1), "Easting");
    // Three lists have the indices 0 to 2, so 3 and -1 lie just past either end and give the
    // marker text instead of reading out of range.
    EXPECT_EQ(selector.columnName(3), "error");
    EXPECT_EQ(selector.columnName(-1), "error");
}

// With both boxes checked only names found in both tables are offered, with one box checked all
// columns of that table, and with none checked nothing.
TEST(SqliteGeometryColumnSelector, CommonColumnsInStationOrder)
{
    QTemporaryDir dir;
    const RootPath file = VelmoraAppData::root_path_of(dir.filePath("geometry.db").toStdString());
    // The two tables hold Easting and Northing in opposite order, so the result shows whose order
    // is followed. The key columns drop out because their names differ, and Depth because Shot
    // lacks it.
    for (const char* s : {"CREATE TABLE Station (StationID INTEGER, Northing REAL, Easting REAL, Depth REAL)",
                          "CREATE TABLE Shot (ShotID INTEGER, Easting REAL, Northing REAL)"})
        ASSERT_TRUE(SqliteShared::instance().runStatement(file, s));
    GridLayoutWidget grid;
    SqliteGeometryColumnSelector selector(&grid, 0, file);
    EXPECT_EQ(selector.columnNames(), (std::vector<std::string>{"Northing", "Easting"}));
    selector.m_chkShot->setChecked(false);
    EXPECT_EQ(selector.columnNames(), (std::vector<std::string>{"StationID", "Northing", "Easting", "Depth"}));
    selector.m_chkStation->setChecked(false);
    EXPECT_TRUE(selector.columnNames().empty());
}

namespace {

// Shots 100, 101, ... at (100 r, 50 r) with the elevations given, saved as
// the folder's shot table.
bool saveShots(const std::string& folder, const std::vector<double>& elevations)
{
    auto shots = std::make_shared<Table>("Shot", static_cast<int64_t>(elevations.size()));
    const int32_t id = shots->column_add("ShotID", ColumnType::Int32);
    const int32_t e = shots->column_add("Easting", ColumnType::Double);
    const int32_t n = shots->column_add("Northing", ColumnType::Double);
    const int32_t z = shots->column_add("Elevation", ColumnType::Double);
    for (uint64_t r = 0; r < elevations.size(); ++r) {
        shots->putInt32(r, id, 100 + static_cast<int32_t>(r));
        shots->putDouble(r, e, 100.0 * r);
        shots->putDouble(r, n, 50.0 * r);
        shots->putDouble(r, z, elevations[r]);
    }
    // Returns whether the save worked, so that callers can stop before they check a window that
    // has nothing to show.
    return TableFileManager(VelmoraAppData::root_path_of(folder + "/ShotTable"), "Shot").table_save(shots, true);
}

}  // namespace

// A folder without its station table: the shots are shown, the station view
// stays empty and no station folder appears.
TEST(SqliteGeometryWidget, LoadsOnlyTheTableFoldersThatExist)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_TRUE(saveShots(folder, {10, 11, 12}));
    SqliteGeometryWidget w;
    w.setFolder(VelmoraAppData::root_path_of(folder));
    EXPECT_EQ(w.m_shotTable->row_count(), 3);
    EXPECT_EQ(w.m_stationTable->row_count(), 0);
    // Reading a folder must not create what it looks for; an empty StationTable left behind would
    // later pass for a real one.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/StationTable")));
    w.m_tabs->setCurrentIndex(2);
    screenshot(w, "sqlite_geometry_map", 800, 600);
    // Moving to a folder that does not exist has to clear the three shots shown before, or they
    // would appear to belong to the new folder.
    w.setFolder(VelmoraAppData::root_path_of(folder).child("missing"));
    EXPECT_EQ(w.m_shotTable->row_count(), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/missing")));
}

// "Reload all data" replaces the map: one layer per table and the colour
// range of the elevations now stored, however often it was drawn before.
TEST(SqliteGeometryWidget, EveryReloadDrawsOneMapInTheRangeOfTheElevations)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    SqliteGeometryWidget w;
    w.resize(800, 600);
    w.m_tabs->setCurrentIndex(2);
    // The folder is set while it is still empty, so the shots below can reach the map only through
    // reloadAll().
    w.setFolder(VelmoraAppData::root_path_of(folder));
    // The cases run through one widget in this order. Going from 0..1000 to elevations that are
    // all 1 shows whether an old colour range lingers, and the repeated reloads show whether
    // layers pile up.
    const struct {
        std::vector<double> elevations;
        int reloads;
        double min, max;
    } cases[] = {{{0, 1000, 500}, 1, 0, 1000}, {{0, 1000, 500}, 3, 0, 1000}, {{1, 1, 1}, 1, 1, 1}, {{1, 1}, 4, 1, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(saveShots(folder, c.elevations));
        for (int k = 0; k < c.reloads; ++k) w.reloadAll();
        const std::string label = std::to_string(c.elevations.size()) + " shots x" + std::to_string(c.reloads);
        EXPECT_EQ(w.m_map->m_plot->m_image->m_baseList.size(), 1u) << label;
        ASSERT_EQ(bases<PR_Table>(w.m_map).size(), 1u) << label;
        // Compares the pointers: the layer must draw the table the window holds now, not one from
        // an earlier load with perhaps the same contents.
        EXPECT_EQ(bases<PR_Table>(w.m_map)[0]->m_table, w.m_shotTable) << label;
        const auto [min, max] = paintedColorRange(w.m_map);
        EXPECT_NEAR(min, c.min, 0.01) << label;
        EXPECT_NEAR(max, c.max, 0.01) << label;
    }
}
