/*
 * Tests the database window in its two modes, on a database file and on the geometry editor's
 * shared in-memory database. The tests set the window's fields, call its slots directly and then
 * compare the lists, the message boxes and the database contents. Message boxes are collected by a
 * scripted scope, and modal dialogs get their answers queued before the slot that opens them. Much
 * of the checking concerns statements that are refused, fail or are cancelled, which must be
 * reported and leave the data as it was.
 */
#include "qt/Database/sqlitewidget.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Sqlite/sqlitewrapper.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "qt/Shared/combostringlist.h"
#include "tests/tools/testsupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <memory>


using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

RootPath database()
{
    // The file lies in the application's folder and may remain from an earlier test, so both
    // tables are dropped and made anew. Each caller thus starts with A at depth 10 and B at 20.
    const RootPath file = VelmoraAppData::instance().velmoraPath().path().child("browse.db");
    SqliteShared& sql = SqliteShared::instance();
    sql.runStatement(file, "DROP TABLE IF EXISTS Wells");
    sql.runStatement(file, "DROP TABLE IF EXISTS \"odd name\"");
    sql.runStatement(file, "CREATE TABLE Wells (WellsID INTEGER PRIMARY KEY, Name TEXT, Depth REAL)");
    sql.runStatement(file, "INSERT INTO Wells (Name, Depth) VALUES ('A', 10), ('B', 20)");
    // Neither the table name nor the column name is a plain identifier, so a composed query that
    // forgets the quotes cannot run.
    sql.runStatement(file, "CREATE TABLE \"odd name\" (\"x y\" REAL)");
    return file;
}

}  // namespace

// Tables and columns are listed; composed queries quote names that are no
// plain identifiers and run.
TEST(SqliteWidget, ListsColumnsAndComposesQuotedQueries)
{
    const RootPath file = database();
    testing::internal::CaptureStdout();
    SqliteWidget w(file, "wells", true);
    testing::internal::GetCapturedStdout();
    // The window was opened with "wells" and finds the table as "Wells", so the lookup ignores
    // case and the stored spelling is shown.
    EXPECT_EQ(w.m_comboTables->currentText(), "Wells");
    ASSERT_EQ(w.m_colList->count(), 3);
    EXPECT_EQ(w.m_leSQL->text(), "SELECT * FROM Wells");
    w.m_colList->item(1)->setSelected(true);
    w.m_leLimit->setText("1");
    w.buildQuery();
    // The expected name is read from the list itself, so this checks how the query is put together
    // and not which column comes second.
    EXPECT_EQ(w.m_leSQL->text(), "SELECT " + w.m_colList->item(1)->text() + " FROM Wells LIMIT 1");
    w.loadSQL();
    ASSERT_TRUE(w.m_result);
    EXPECT_EQ(w.m_result->row_count(), 1u);

    w.m_comboTables->setCurrentIndex(w.m_comboTables->findText("odd name"));
    ASSERT_EQ(w.m_colList->count(), 1);
    w.m_colList->item(0)->setSelected(true);
    // The limit typed for Wells would otherwise be carried over into the query for the next table.
    w.m_leLimit->clear();
    w.buildQuery();
    EXPECT_EQ(w.m_leSQL->text(), "SELECT \"x y\" FROM \"odd name\"");
}

// A typed statement runs when it is one statement that reaches no other
// file; a second statement or an ATTACH changes nothing.
// Every tab of the database window is readable on a large and on a small
// screen.
TEST(SqliteWidget, TabsReadableOnLargeAndSmallScreens)
{
    const RootPath file = database();
    testing::internal::CaptureStdout();
    SqliteWidget w(file, "wells", true);
    testing::internal::GetCapturedStdout();
    for (int tab = 0; tab < w.m_tabs->count(); ++tab) {
        w.m_tabs->setCurrentIndex(tab);
        SCOPED_TRACE(w.m_tabs->tabText(tab).toStdString());
        // Every tab is checked at both sizes, and the two traces name the tab and the screen width
        // in a failure. An empty list means no unreadable part was found.
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            SCOPED_TRACE(screen.width());
            EXPECT_EQ(unreadableParts(w, screen), std::vector<std::string>());
        }
        screenshot(w, ("database_window_" + std::to_string(tab)).c_str(), kSmallScreen.width(),
                   kSmallScreen.height());
    }
}

// For each statement the message, the box and the database have to agree on whether it ran.
TEST(SqliteWidget, TypedStatementsRunOneAtATimeAndReachNoOtherFile)
{
    const RootPath file = database();
    const std::string other = VelmoraAppData::instance().velmoraPath().text() + "/other.db";
    testing::internal::CaptureStdout();
    SqliteWidget w(file, "Wells", false);
    testing::internal::GetCapturedStdout();
    // The spy is attached after construction, so it counts only what the statements below emit.
    QSignalSpy modified(&w, &SqliteWidget::databaseModified);
    const struct {
        std::string statement;
        // The second case starts with a valid UPDATE. It is refused as a whole, so Depth must not
        // become 99 either, which the final depths of 30 and 20 confirm.
        bool runs;
    } cases[] = {
        {"UPDATE Wells SET Depth = 30 WHERE Name = 'A'", true},
        {"UPDATE Wells SET Depth = 99; DROP TABLE Wells", false},
        {"ATTACH DATABASE '" + other + "' AS o", false},
        {"VACUUM INTO '" + other + "'", false},
        {"SELEC nonsense", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // A new scope for each statement keeps the boxes of one case out of the count of the next.
        ScriptedAskScope scope;
        w.m_leExecute->setText(QString::fromStdString(c.statement));
        testing::internal::CaptureStdout();
        w.execute();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_lastMessage.empty(), c.runs) << w.m_lastMessage;
        // A statement refused or failed says so; nothing of it was kept.
        const auto boxes = scope.ask->boxes();
        EXPECT_EQ(boxes.size(), c.runs ? 0u : 1u);
        if (!c.runs && !boxes.empty()) {
            // rfind() with position 0 can match only at the start, so this is a test for the
            // prefix; the rest of the text depends on the reason.
            EXPECT_EQ(boxes[0].rfind("Statement not run / ", 0), 0u) << boxes[0];
        }
    }
    // Of the five statements only the first changes the database, so a signal for a refused one
    // would raise the count.
    EXPECT_EQ(modified.count(), 1);
    // Both ATTACH and VACUUM INTO would create this file, so its absence shows that neither
    // reached SQLite's file handling.
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(other)));
    const auto depths = SqliteShared::instance().extractData(file, "Wells", "SELECT Depth FROM Wells ORDER BY Name");
    ASSERT_EQ(depths->row_count(), 2u);
    EXPECT_EQ(depths->getDouble(0, 0), 30.0);
    EXPECT_EQ(depths->getDouble(1, 0), 20.0);
}

namespace {

// An in-memory database with a "Shot" and a "Station" table, as the model
// table editor makes it.
std::shared_ptr<SqliteWrapper> geometryDatabase();

}  // namespace

// A statement that runs on shows a progress box after a second whose Cancel
// stops it; nothing of it stays, and the user is told so. In both modes: the
// data manager's file and the geometry editor's database.
TEST(SqliteWidget, ARunawayStatementIsCancelledAndRolledBack)
{
    // The recursive part has no end condition, so max(n) is never finished and the UPDATE can end
    // only by being interrupted.
    const std::string runaway = "(WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c) SELECT max(n) FROM c)";
    for (const bool geometry : {false, true}) {
        SCOPED_TRACE(geometry ? "geometry editor" : "data manager");
        const RootPath file = database();
        auto db = geometry ? geometryDatabase() : nullptr;
        testing::internal::CaptureStdout();
        auto w = geometry ? std::make_unique<SqliteWidget>(db, RootPath(), "Shot")
                          : std::make_unique<SqliteWidget>(file, "Wells", false);
        testing::internal::GetCapturedStdout();
        const std::string table = geometry ? "Shot" : "Wells";
        w->m_leExecute->setText(QString::fromStdString("UPDATE " + table + " SET Depth = " + runaway));
        ScriptedAskScope scope;
        ModalAnswers answers;
        // Queued before execute(), which does not return while the statement runs. Rejecting the
        // progress box is what pressing Cancel does.
        answers.then(ModalAnswers::reject());
        testing::internal::CaptureStdout();
        w->execute();
        testing::internal::GetCapturedStdout();
        // Exactly one modal dialog may have appeared, the progress box. The notice that follows
        // goes through the scripted scope and is checked separately.
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "SQL statement");
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Statement cancelled / The statement was cancelled; "
                                                               "nothing of it was kept."});
        const auto depths = geometry ? db->extractData("Shot", "SELECT Depth FROM Shot ORDER BY ShotID")
                                     : SqliteShared::instance().extractData(file, "Wells",
                                                                            "SELECT Depth FROM Wells ORDER BY Name");
        ASSERT_EQ(depths->row_count(), 2u);
        // The first row must still have the depth it was created with: 1 for shot 1 in the
        // geometry database, 10 for well A in the file.
        EXPECT_EQ(depths->getDouble(0, 0), geometry ? 1.0 : 10.0);
    }
}

namespace {

// Gives every caller its own database, so changes do not carry over between tests or cases. Shot
// has no LineNumber or PointNumber, which decides the default query, and its seven columns are the
// base of the counts in the tests.
std::shared_ptr<SqliteWrapper> geometryDatabase()
{
    auto db = std::make_shared<SqliteWrapper>(":memory:");
    db->runUpdate("CREATE TABLE Shot (ShotID INTEGER PRIMARY KEY, Easting REAL, Northing REAL, Elevation REAL, "
                  "Depth REAL, Extra REAL, Other REAL)");
    db->runUpdate("CREATE TABLE Station (StationID INTEGER PRIMARY KEY, Easting REAL, Northing REAL, Elevation REAL)");
    db->runUpdate("INSERT INTO Shot VALUES (1, 100, 200, 10, 1, 5, 6), (2, 300, 400, 20, 2, 7, 8)");
    db->runUpdate("INSERT INTO Station VALUES (10, 100, 200, 30)");
    return db;
}

QStringList listed(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// A failed assertion leaves only this helper, not the test that called it. The stream is declared
// after the file and so is destroyed first, which writes out its buffer while the file is still
// open.
void writeLines(const QString& path, const QStringList& lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&f);
    for (const QString& l : lines) out << l << "\n";
}

}  // namespace

// Geometry mode: columns listed in table order, the modified columns of
// UPDATE statements and added columns; the default query.
TEST(SqliteWidget, GeometryModeRecordsTheChangedColumns)
{
    auto db = geometryDatabase();
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    SqliteWidget w(db, VelmoraAppData::root_path_of("/nowhere/asciiImport.db"), "Shot");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(w.m_shotAndStation);
    EXPECT_EQ(listed(w.m_colList), QStringList({"ShotID", "Easting", "Northing", "Elevation", "Depth", "Extra", "Other"}));
    EXPECT_EQ(w.m_leSQL->text(),
              "SELECT * FROM Shot WHERE Easting > 1 AND Northing > 10")
        << "the table has no LineNumber or PointNumber to order by";
    w.m_colList->item(1)->setSelected(true);
    w.m_colList->item(2)->setSelected(true);
    // Selecting entries in the list already rewrites the query, without a call to buildQuery().
    EXPECT_TRUE(w.m_leSQL->text().startsWith("SELECT Easting, Northing FROM Shot"));
    // The default conditions are emptied so that the composed query consists of the selected
    // columns and the table alone.
    for (QLineEdit* e : {w.m_leWhere, w.m_leOrderBy}) e->clear();
    w.buildQuery();
    EXPECT_EQ(w.m_leSQL->text(), "SELECT Easting, Northing FROM Shot");

    // Elevation is set twice to show that a column is recorded once, and the lower-case and
    // upper-case spellings show that the table's own spelling is recorded. "Nothing" is an SQL
    // keyword, so that statement fails as a syntax error and not for a missing column.
    for (const char* statement : {"update shot set elevation = 5", "update shot set elevation = 6",
                                  "UPDATE SHOT SET DEPTH=20", "UPDATE SHOT SET", "UPDATE STATION SET ELEVATION = 1",
                                  "UPDATE Shot SET Nothing = 1", "up"}) {
        w.m_leExecute->setText(statement);
        testing::internal::CaptureStdout();
        w.execute();
        testing::internal::GetCapturedStdout();
    }
    // The two texts answer the name prompts of the two calls in turn: the first adds a column, the
    // second is refused for its slash.
    scope.ask->texts = {"Added", "a/b"};
    w.edit_addColumn();
    testing::internal::CaptureStdout();
    w.edit_addColumn();
    testing::internal::GetCapturedStdout();
    // The two statements that name no column fail and say why in SQLite's
    // words; the one of 2 characters says it is too short.
    const std::string failed = "Statement not run / the statement failed or was refused: ";
    // The boxes come in the order of the actions: the incomplete statement, the keyword, the one
    // that is too short, and last the refused column name. Nothing is said about those that
    // worked.
    EXPECT_EQ(scope.ask->boxes(),
              (std::vector<std::string>{failed + "incomplete input; nothing of it was kept.",
                                        failed + "near \"Nothing\": syntax error; nothing of it was kept.",
                                        "Statement not run / A statement needs at least 3 characters; nothing was "
                                        "done.",
                                        "Column name / Names may not contain / \\ : or control characters"}));
    EXPECT_EQ(w.m_modifiedColumns,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Shot", "Elevation"}, {"Shot", "Depth"}, {"Station", "Elevation"}, {"Shot", "Added"}}));
    EXPECT_EQ(listed(w.m_modifiedList),
              QStringList({"Shot - Elevation", "Shot - Depth", "Station - Elevation", "Shot - Added"}));
    // An added column starts with -9999 in every row. Elevation is 6 from the second UPDATE, and
    // the failed statements after it changed nothing.
    const auto added = db->extractData("Shot", "SELECT Added, Elevation FROM Shot ORDER BY ShotID");
    ASSERT_EQ(added->row_count(), 2u);
    EXPECT_EQ(added->getDouble(0, 0), -9999.0);
    EXPECT_EQ(added->getDouble(0, 1), 6.0);
    EXPECT_EQ(db->columns("Shot").size(), 8u);
}

// Every column of the shot and station tables that a statement assigns is
// recorded, however the statement is spelled: no blanks around "=", several
// columns, quoted names, commas and "=" inside strings and sub-selects, the
// row-value form, an upsert, and what a trigger it fires writes. Columns of
// other tables, and a statement that fails, record nothing.
TEST(SqliteWidget, EveryColumnAStatementAssignsIsRecorded)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Text inside the string 'a, Depth = 3' and columns merely read by the sub-select must not
    // count as assigned. In the upsert shot 1 already exists, so the update branch runs and
    // Elevation is recorded, but not the Easting of the INSERT part. The last statement names one
    // good column and still records nothing, because it fails as a whole.
    const struct {
        const char* statement;
        Pairs recorded;
    } cases[] = {
        {"UPDATE SHOT SET DEPTH=20", {{"Shot", "Depth"}}},
        {"UPDATE Shot SET Easting = 1, Northing = 2", {{"Shot", "Easting"}, {"Shot", "Northing"}}},
        {"update shot set\tExtra=1,\nOther\t=\t2 where ShotID = 1", {{"Shot", "Extra"}, {"Shot", "Other"}}},
        {"UPDATE \"Shot\" SET \"Extra\" = 'a, Depth = 3', [Other]=(SELECT max(Depth) FROM Shot WHERE Easting = 1)",
         {{"Shot", "Extra"}, {"Shot", "Other"}}},
        {"UPDATE Station SET (Easting, Northing) = (1, 2)", {{"Station", "Easting"}, {"Station", "Northing"}}},
        {"INSERT INTO Shot (ShotID, Easting) VALUES (1, 5) ON CONFLICT(ShotID) DO UPDATE SET Elevation = 7",
         {{"Shot", "Elevation"}}},
        {"UPDATE Station SET Elevation = 2", {{"Station", "Elevation"}, {"Shot", "Other"}}},
        {"UPDATE Shot SET Q = 4", {{"Shot", "Q"}}},
        {"UPDATE Notes SET Text = 'x'", {}},
        {"UPDATE Shot SET Easting = 1, Nothing = 2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // Lets the trigger created below run in this case; without it the write to Shot.Other
        // would not happen and could not be recorded.
        const SqliteShared::TriggersForTests triggers;
        auto db = geometryDatabase();
        ASSERT_TRUE(db->runUpdate("CREATE TABLE Notes (Text TEXT)"));
        ASSERT_TRUE(db->runUpdate("ALTER TABLE Shot ADD COLUMN Q REAL"));
        // An update of Elevation in Station also writes Other in Shot, which the statement's text
        // does not mention. A solution that only parsed the text would miss that pair.
        ASSERT_TRUE(db->runUpdate("CREATE TRIGGER follow AFTER UPDATE OF Elevation ON Station "
                                  "BEGIN UPDATE Shot SET Other = NEW.Elevation; END"));
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        SqliteWidget w(db, RootPath(), "Shot");
        w.m_leExecute->setText(c.statement);
        w.execute();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.m_modifiedColumns, c.recorded);
        // Only the statement containing "Nothing" is expected to fail, so its text decides how
        // many boxes must appear.
        EXPECT_EQ(scope.ask->boxes().size(), std::string(c.statement).find("Nothing") != std::string::npos ? 1u : 0u);
    }
}

// A query SQLite refuses says why in a box, in both modes: an empty grid
// alone would read as a query without rows. A query without rows says
// nothing.
TEST(SqliteWidget, ARefusedQueryIsToldNotShownAsNoRows)
{
    const RootPath file = database();
    for (const bool geometry : {false, true}) {
        SCOPED_TRACE(geometry);
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        std::unique_ptr<SqliteWidget> w = geometry ? std::make_unique<SqliteWidget>(geometryDatabase(), RootPath(), "Shot")
                                                   : std::make_unique<SqliteWidget>(file, "Wells", false);
        // This fails for a different reason in each mode: Shot lacks the column Missing, and the
        // file has no Shot table at all. The check below therefore compares only the words that
        // both messages share.
        w->m_leSQL->setText("SELECT Missing FROM Shot WHERE ShotID < 0");
        w->loadSQL();
        // A valid query with no matching rows follows in the same scope, so the single box counted
        // below must come from the first query.
        w->m_leSQL->setText("SELECT * FROM " + QString(geometry ? "Shot" : "Wells") + " WHERE 1 = 0");
        w->loadSQL();
        testing::internal::GetCapturedStdout();
        const auto boxes = scope.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Query not run / no such ", 0), 0u) << boxes[0];
        EXPECT_EQ(w->m_result->row_count(), 0);
    }
}

// Dropping columns leaves the protected ones and drops the rest in one
// transaction: a refusal keeps every column.
TEST(SqliteWidget, DropSelectedColumns)
{
    auto db = geometryDatabase();
    // SQLite refuses to drop a column that an index uses, which provides a failure in the middle
    // of a drop.
    db->runUpdate("CREATE INDEX IDX_Other ON Shot (Other)");
    SqliteWidget w(db, RootPath(), "Shot");
    // Picks entries by name because positions shift once a column is gone; the old selection is
    // cleared first so that it cannot be dropped along with the new one.
    const auto select = [&](const QStringList& names) {
        w.m_colList->clearSelection();
        for (int i = 0; i < w.m_colList->count(); ++i)
            if (names.contains(w.m_colList->item(i)->text())) w.m_colList->item(i)->setSelected(true);
    };
    for (QLineEdit* e : {w.m_leWhere, w.m_leOrderBy}) e->clear();
    w.buildQuery();
    // Both are protected, so the call leaves all seven columns in place.
    select({"Easting", "Depth"});
    w.dropSelectedColumns();
    EXPECT_EQ(db->columns("Shot").size(), 7u);
    // "Other" is indexed: SQLite refuses to drop it, and "Extra" stays too.
    Reports reports;
    // Extra could be dropped on its own. It must remain here because it shares the transaction
    // with Other, whose drop is refused, and the user gets one report for the whole attempt.
    select({"Extra", "Other"});
    w.dropSelectedColumns();
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(db->columns("Shot").size(), 7u);
    // Now nothing fails: Extra goes, and the protected Elevation is passed over without holding up
    // the rest.
    select({"Extra", "Elevation"});
    w.dropSelectedColumns();
    EXPECT_EQ(listed(w.m_colList), QStringList({"ShotID", "Easting", "Northing", "Elevation", "Depth", "Other"}));
    EXPECT_TRUE(w.m_modifiedColumns.empty());
}

// File mode over a merge's ASCII import database: text imports (numbers or
// text), the saved statements newest first, exports with and without the
// InsideGrid filter, the cross-plot's dot size and statements that would
// reach another file.
TEST(SqliteWidget, AsciiImportDatabaseImportsExportsAndHistory)
{
    QTemporaryDir dir;
    const RootPath file = VelmoraAppData::root_path_of(dir.filePath("asciiImport.db").toStdString());
    const QString csv = dir.filePath("points.csv");
    // The last line has separators but no values and must not become a row. The InsideGrid values
    // 1 and 0 matter later, when the CSV export keeps just the first of the two rows.
    writeLines(csv, {"ShotID,Easting,Name,InsideGrid", "1,100.5,abc,1", "2,200,def,0", ",,,"});
    // The saved statements belong to the application and not to this window, so leftovers from
    // other tests are removed first. With none saved, the list shows the two built-in examples.
    VelmoraAppData::instance().sqlCommands_clear();
    ScriptedAskScope scope;
    SqliteWidget w(file, "", true);
    EXPECT_EQ(w.m_comboTables->count(), 0);
    EXPECT_TRUE(w.m_leWhere->text().isEmpty());
    EXPECT_EQ(listed(w.m_commandList),
              QStringList({"UPDATE SHOT SET DEPTH = 20 WHERE UPHOLE > 2", "UPDATE SHOT SET UPHOLE = 100"}));

    // Fills and accepts the import dialog once. The answers live only inside this call, so each
    // import gets its own dialog reply.
    const auto import = [&](const QString& table, bool asText) {
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            setLabeledText(d, "New table name", table);
            setLabeledText(d, "ASCII file", csv);
            if (asText) checkBoxNamed(d, "Import as text");
        });
        w.importCSV();
    };
    import("Numbers", false);
    import("Texts", true);
    import("Numbers", true);  // exists: nothing
    import("N", false);       // too short: nothing
    EXPECT_EQ(SqliteShared::instance().tables(file), (std::vector<std::string>{"Numbers", "Texts"}));
    // Reads the declared column types through SQLite's own table description, in column order, so
    // they can be compared with the CSV header from left to right.
    const auto types = [&](const std::string& table) {
        auto t = SqliteShared::instance().extractData(file, "T", "SELECT type FROM pragma_table_info('" + table + "')");
        std::vector<std::string> out;
        for (uint64_t r = 0; r < t->row_count(); ++r) out.push_back(t->getString(r, 0));
        return out;
    };
    // As numbers, ShotID is an INTEGER and the rest are REAL, even Name with its words. As text,
    // Easting still is REAL while the others become TEXT.
    EXPECT_EQ(types("Numbers"), (std::vector<std::string>{"INTEGER", "REAL", "REAL", "REAL"}));
    EXPECT_EQ(types("Texts"), (std::vector<std::string>{"TEXT", "REAL", "TEXT", "TEXT"}));
    EXPECT_EQ(w.m_comboTables->currentText(), "Texts");
    auto numbers = SqliteShared::instance().extractData(file, "N", "SELECT Name FROM Numbers ORDER BY ShotID");
    ASSERT_EQ(numbers->row_count(), 2u);
    // "abc" is no number, so the numeric import stores the marker for a missing value instead of
    // refusing the row.
    EXPECT_EQ(numbers->getDouble(0, 0), -9999.0);

    // Statements: refused ones change nothing; saved newest first, once.
    w.m_chkSaveAll->setChecked(true);
    const std::string other = dir.filePath("x.db").toStdString();
    // The last two statements differ only in case. They count as the same entry, and the list
    // keeps the spelling that came first.
    for (const std::string& s : {"ATTACH DATABASE '" + other + "' AS x", std::string("UPDATE Numbers SET Easting = 1; DROP TABLE Texts"),
                                 std::string("update numbers set easting = 7"), std::string("UPDATE NUMBERS SET EASTING = 7")}) {
        w.m_leExecute->setText(QString::fromStdString(s));
        w.execute();
    }
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(other)));
    EXPECT_EQ(SqliteShared::instance().tables(file).size(), 2u);
    // With the box for saving all statements checked, a refused statement is kept as well, so the
    // user can pick it again and correct it. The newest stands on top.
    EXPECT_EQ(listed(w.m_commandList).mid(0, 2),
              QStringList({"update numbers set easting = 7", "UPDATE Numbers SET Easting = 1; DROP TABLE Texts"}));
    // Choosing an entry only copies it to the input line; it does not run, so the table Texts
    // stays.
    w.m_commandList->setCurrentRow(1);
    EXPECT_EQ(w.m_leExecute->text(), "UPDATE Numbers SET Easting = 1; DROP TABLE Texts");
    w.clearCommands();
    // The two entries are the examples shown at the start, while the stored list itself is empty.
    EXPECT_EQ(w.m_commandList->count(), 2);
    EXPECT_EQ(VelmoraAppData::instance().sqlCommands_load().size(), 0u);

    // Exports of the last result.
    w.m_comboTables->setCurrentIndex(w.m_comboTables->findText("Numbers"));
    w.m_comboTables->selectText("Numbers");
    w.handleTableSelected();
    w.loadSQL();
    ASSERT_EQ(w.m_result->row_count(), 2u);
    const QString csvOut = dir.filePath("out.csv"), txtOut = dir.filePath("out.txt");
    // One reply for each file prompt, used in order: the CSV export first, then the export
    // separated by blanks. Swapping the two calls would swap the files.
    scope.ask->answers = {{csvOut}, {txtOut}};
    w.saveCSV();
    w.saveSpace();
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(csvOut.toStdString()), lines, true);
    EXPECT_EQ(lines.size(), 2u);  // header and the InsideGrid row
    lines.clear();
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(txtOut.toStdString()), lines, true);
    // The export separated by blanks does not filter: header plus both rows make three lines,
    // against two in the CSV file, where the row with InsideGrid 0 is left out.
    EXPECT_EQ(lines.size(), 3u);

    // loadPlot() writes the size it really uses back into the field: 50 is cut to 23, and text
    // that is no number gives 3.
    for (const auto& [typed, used] : std::vector<std::pair<QString, QString>>{{"50", "23"}, {"abc", "3"}}) {
        w.m_leDot->setText(typed);
        w.loadPlot();
        EXPECT_EQ(w.m_leDot->text(), used);
    }
    w.m_tabs->setCurrentIndex(0);
    screenshot(w, "sqlitewidget_ascii", 1000, 700);
    // The axes are chosen by name before the plot is loaded again, so the picture shows Easting
    // against ShotID and not whatever the lists held before.
    w.m_listX->selectText("ShotID");
    w.m_listY->selectText("Easting");
    w.loadPlot();
    w.m_tabs->setCurrentIndex(1);
    screenshot(w, "sqlitewidget_crossplot", 1000, 700);
}
