/*
 * Exercises SqliteWrapper, which holds one SQLite connection for its lifetime, by moving in-memory
 * Table objects into a database and reading them back through SQL. The tests typically build a
 * Table, hand it to createTable, appendTable or updateColumn, then compare what extractData
 * returns, including the column types it picks from the values. Refusals and failures are checked
 * through the false result and the messages a Reports object collects, so that object has to exist
 * before the call it watches. Most cases run on ":memory:"; those about damaged files, links and
 * persistence use temporary folders.
 */
#include "data/Sqlite/sqlitewrapper.h"

#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::execDirect;
using Tarnwick::Test::queryRows;
using Tarnwick::Test::Reports;

namespace {

using Names = std::vector<std::string>;

// A "Shot" table: ShotID 1000.., Easting, Elevation, LineName (with a quote).
std::shared_ptr<Table> shotTable()
{
    // The values are picked to expose losses: an Easting with more digits than a float holds, a
    // tiny negative one, a name with a single quote and an empty name. Row 1 is 1001, 512345.67,
    // 124.456, O'Brien.
    auto t = std::make_shared<Table>("Shot", 3);
    const int32_t id = t->column_add("ShotID", ColumnType::Int64);
    const int32_t easting = t->column_add("Easting", ColumnType::Double);
    const int32_t elevation = t->column_add("Elevation", ColumnType::Float);
    const int32_t line = t->column_add("LineName", ColumnType::Text);
    const double eastings[] = {5234567.891234567, 512345.67, -0.000001234};
    const char* lines[] = {"L1", "O'Brien", ""};
    for (uint64_t r = 0; r < 3; ++r) {
        t->putInt64(r, id, 1000 + static_cast<int64_t>(r));
        t->putDouble(r, easting, eastings[r]);
        t->putFloat(r, elevation, 123.456f + static_cast<float>(r));
        t->putString(r, line, lines[r]);
    }
    return t;
}

// Reads a whole column by name. An unknown name gives an empty vector, so a comparison with
// expected values fails in the test instead of reading from column -1.
std::vector<int64_t> int64Column(Table& t, const std::string& name)
{
    std::vector<int64_t> values;
    const int32_t col = t.column_index(name, -1);
    if (col < 0) return values;
    for (int64_t r = 0; r < t.row_count(); ++r) values.push_back(t.getInt64(static_cast<uint64_t>(r), col));
    return values;
}

// Joins the index names with commas in name order, so a result of "IDX_ShotID" also proves there
// is no second index. Without indexes the loop does not run and the result is "".
std::string indexNames(SqliteWrapper& db)
{
    auto t = db.extractData("Idx", "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name");
    std::string names;
    for (int64_t r = 0; r < t->row_count(); ++r) names += (r ? "," : "") + t->getString(static_cast<uint64_t>(r), 0);
    return names;
}

// The first cell of the query's first row as "%.1f", "" without rows.
std::string queryRowsOf(SqliteWrapper& db, const std::string& sql)
{
    auto t = db.extractData("R", sql);
    // The column check is needed as well as the row check: a result whose only value is NULL has
    // one row but no column, so reading cell (0, 0) would have nothing to read.
    if (t->row_count() == 0 || t->column_count() == 0) return "";
    return format_c("%.1f", t->getDouble(0, 0));
}

// The inner block ends the first wrapper's life before the second one opens. Each connection to
// ":memory:" has a private database, so what the calls share exists because the wrapper keeps one
// connection open between them.
TEST(SqliteWrapper, MemoryDatabaseKeepsItsTablesAcrossCallsAndLosesThemWithTheWrapper)
{
    {
        SqliteWrapper db(":memory:");
        ASSERT_TRUE(db.isOpen());
        ASSERT_TRUE(db.createTable(shotTable(), true, true));
        EXPECT_EQ(db.tables(), Names({"Shot"}));
        // Table and column names are matched without regard to case, as SQLite does itself. An
        // empty column name matches nothing.
        EXPECT_TRUE(db.tableExists("shot"));
        // Table order, not sorted.
        EXPECT_EQ(db.columns("Shot"), Names({"ShotID", "Easting", "Elevation", "LineName"}));
        EXPECT_TRUE(db.columnExists("Shot", "lINEname"));
        EXPECT_FALSE(db.columnExists("Shot", ""));

        auto back = db.extractData("Back", "SELECT * FROM Shot ORDER BY ShotID");
        ASSERT_EQ(back->row_count(), 3);
        EXPECT_EQ(back->m_name, "Back");
        // ShotID went in as Int64 but comes back as Int32, because extractData goes by the values
        // and 1000 to 1002 fit in 32 bits.
        EXPECT_EQ(back->column_type(0), ColumnType::Int32);
        EXPECT_EQ(back->column_type(1), ColumnType::Double);
        EXPECT_EQ(back->column_type(3), ColumnType::Text);
        EXPECT_EQ(int64Column(*back, "ShotID"), std::vector<int64_t>({1000, 1001, 1002}));
        EXPECT_EQ(back->getDouble(0, 1), 5234567.891234567);
        // The comparison can be exact: 123.456f and 124.456f both lie between 64 and 128, where
        // floats are evenly spaced, so adding 1 to the first gives precisely the second.
        EXPECT_EQ(static_cast<float>(back->getDouble(1, 2)), 124.456f);
        EXPECT_EQ(back->getString(1, 3), "O'Brien");

        // A second create of the same table only appends, killed rows too.
        auto more = std::make_shared<Table>("Shot", 1);
        // The column is added while the arguments are evaluated, so it exists by the time putInt64
        // stores into it.
        more->putInt64(0, more->column_add("ShotID", ColumnType::Int64), 2000);
        more->putInt32(0, more->column_add("Killed", ColumnType::Int32), 1);
        ASSERT_TRUE(db.createTable(more, false, true));
        // Three rows from the first call plus the killed row 2000 make 4.
        EXPECT_EQ(int64Column(*db.extractData("N", "SELECT count(*) AS n FROM Shot"), "n"),
                  std::vector<int64_t>({4}));
        // The existing table had no Killed column. The second createTable adds it, and it lands
        // after the columns already there.
        EXPECT_EQ(db.columns("Shot").back(), "Killed");
    }
    SqliteWrapper fresh(":memory:");
    EXPECT_TRUE(fresh.tables().empty());
    EXPECT_FALSE(fresh.tableExists("Shot"));
}

// With the last argument of createTable false, ShotID is an ordinary column: it keeps its second
// place behind Easting, accepts the value 7 twice and gets a separate index.
TEST(SqliteWrapper, WithoutPrimaryKeyEveryColumnIsWrittenInOrderAndTheIdIsIndexed)
{
    SqliteWrapper db(":memory:");
    auto shot = std::make_shared<Table>("Shot", 2);
    const int32_t easting = shot->column_add("Easting", ColumnType::Double);
    const int32_t id = shot->column_add("ShotID", ColumnType::Int64);
    for (uint64_t r = 0; r < 2; ++r) {
        shot->putDouble(r, easting, 10.5 * static_cast<double>(r));
        shot->putInt64(r, id, 7);  // no key: repeated IDs are rows like any other
    }
    ASSERT_TRUE(db.createTable(shot, true, false));
    EXPECT_EQ(db.columns("Shot"), Names({"Easting", "ShotID"}));
    EXPECT_EQ(indexNames(db), "IDX_ShotID");

    // The index name holds only the column: a second table's index of that
    // column fails with a report and leaves the first.
    ASSERT_TRUE(db.runUpdate("CREATE TABLE Other(ShotID INTEGER)"));
    // Created after the setup so that it collects the message of the createIndex call, which has
    // no result to test. In SQLite index names are unique across the whole database, not per
    // table.
    Reports reports;
    db.createIndex("Other", "ShotID");
    EXPECT_TRUE(reports.any("already exists"));
    EXPECT_EQ(indexNames(db), "IDX_ShotID");
}

// Integers keep 32 bits where they fit and 64 where they do not, whatever
// row of the column first goes beyond int32.
TEST(SqliteWrapper, ExtractDataTypesEachColumnByItsValues)
{
    // An empty integers list means that just the column type is compared, since text and doubles
    // have no int64 values to check.
    struct Case {
        const char* query;
        int32_t type;  // 0: no column
        std::vector<int64_t> integers;
    };
    // The integer cases sit on the edges of 32 bits: -2147483649 is one below the smallest int32,
    // while 2147483647 and -2147483648 still fit. In the four-row case the column starts with 7
    // and a NULL and has to widen at 3000000000, so the earlier values must survive the change,
    // the NULL as kMissingInt.
    const Case cases[] = {
        {"SELECT 5 AS v", ColumnType::Int32, {5}},
        {"SELECT 3000000000 AS v", ColumnType::Int64, {3000000000LL}},
        {"SELECT -2147483649 AS v", ColumnType::Int64, {-2147483649LL}},
        {"SELECT 2.5 AS v", ColumnType::Double, {}},
        {"SELECT 'text' AS v", ColumnType::Text, {}},
        {"SELECT NULL AS v", 0, {}},
        {"VALUES (7), (NULL), (3000000000), (-9000000000000000000)", ColumnType::Int64,
         {7, IColumn::kMissingInt, 3000000000LL, -9000000000000000000LL}},
        {"VALUES (2147483647), (-2147483648)", ColumnType::Int32, {2147483647, -2147483648LL}},
    };
    SqliteWrapper db(":memory:");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto t = db.extractData("R", c.query);
        ASSERT_GE(t->row_count(), 1);
        // A lone NULL gives no value to derive a type from: the row is counted but no column is
        // made.
        if (!c.type) {
            EXPECT_EQ(t->row_count(), 1);
            EXPECT_EQ(t->column_count(), 0);
            continue;
        }
        ASSERT_EQ(t->column_count(), 1);
        EXPECT_EQ(t->column_type(0), c.type);
        if (!c.integers.empty()) {
            // The name is taken from the result because a bare VALUES query has no "v" alias;
            // SQLite names its column itself.
            EXPECT_EQ(int64Column(*t, t->column_name(0)), c.integers);
        }
    }
    EXPECT_EQ(db.extractData("R", "SELECT 2.5 AS v")->getDouble(0, 0), 2.5);
}

// The trace-SQL round trip: Counter and IDs beyond 2^31 come back unchanged
// after the user's SQL has run on them.
TEST(SqliteWrapper, CountersAndIdsBeyondInt32SurviveTheRoundTrip)
{
    // The list steps over two limits. 2147483647 is the last int32 and 2147483648 the first value
    // beyond it; 9007199254740993 is 2^53 + 1, which a double cannot represent, so a detour
    // through floating point would show up as a changed number.
    const std::vector<int64_t> counters = {12, 2147483647, 2147483648LL, 5000000000LL, 9007199254740993LL};
    auto trace = std::make_shared<Table>("Trace", static_cast<int64_t>(counters.size()));
    const int32_t id = trace->column_add("TraceID", ColumnType::Int64);
    const int32_t counter = trace->column_add("Counter", ColumnType::Int64);
    const int32_t pick = trace->column_add("Pick_User", ColumnType::Float);
    for (size_t r = 0; r < counters.size(); ++r) {
        // Each ID is its counter plus one, so the second row has a Counter that fits in int32 and
        // a TraceID, 2147483648, that does not.
        trace->putInt64(r, id, counters[r] + 1);
        trace->putInt64(r, counter, counters[r]);
        trace->putFloat(r, pick, 100.0f);
    }
    SqliteWrapper db(":memory:");
    ASSERT_TRUE(db.createTable(trace, true, true));
    // The comparison is strict and splits the rows exactly at the limit: row 1 with 2147483647
    // keeps its pick of 100, row 2 with 2147483648 goes to 101. Both are checked at the end.
    ASSERT_TRUE(db.runUpdate("UPDATE Trace SET Pick_User = Pick_User + 1 WHERE Counter > 2147483647"));
    auto back = db.extractData("Trace", "SELECT * FROM Trace ORDER BY Counter");
    EXPECT_EQ(int64Column(*back, "Counter"), counters);
    std::vector<int64_t> ids;
    for (int64_t c : counters) ids.push_back(c + 1);
    EXPECT_EQ(int64Column(*back, "TraceID"), ids);
    EXPECT_EQ(back->column_type(back->column_index("Counter", -1)), ColumnType::Int64);
    EXPECT_EQ(back->getDouble(1, back->column_index("Pick_User", -1)), 100.0);
    EXPECT_EQ(back->getDouble(2, back->column_index("Pick_User", -1)), 101.0);
}

// Each failure is followed by a statement that must succeed, which it could not if the failed one
// had left its transaction open, since SQLite does not nest BEGIN.
TEST(SqliteWrapper, FailedStatementLeavesNothingAndNoOpenTransaction)
{
    SqliteWrapper db(":memory:");
    ASSERT_TRUE(db.runUpdate("CREATE TABLE T(ID INTEGER PRIMARY KEY)"));
    Reports reports;
    // The first value is valid by itself and the second repeats the key, so a table with no rows
    // afterwards shows that the whole statement was undone.
    EXPECT_FALSE(db.runUpdate("INSERT INTO T VALUES (1), (1)"));
    EXPECT_TRUE(reports.any("Failed to execute query INSERT INTO T VALUES (1), (1) error = "));
    EXPECT_EQ(db.extractData("T", "SELECT * FROM T")->row_count(), 0);
    EXPECT_TRUE(db.runUpdate("INSERT INTO T VALUES (2)"));
    // A user's COMMIT ends the wrapper's transaction early: refused, and the
    // connection is still usable.
    EXPECT_FALSE(db.runUpdate("COMMIT"));
    // A comment after the semicolon does not count as a second statement here. runUserUpdate is
    // stricter and refuses an update followed by one.
    EXPECT_TRUE(db.runUpdate("INSERT INTO T VALUES (3);  -- trailing comment"));
    EXPECT_EQ(int64Column(*db.extractData("T", "SELECT ID FROM T ORDER BY ID"), "ID"), std::vector<int64_t>({2, 3}));
}

// SQL typed by a user reaches no other file and runs one statement only.
TEST(SqliteWrapper, UserSqlThatWouldReachOtherFilesOrRunSeveralStatementsIsRefused)
{
    QTemporaryDir dir;
    const std::string other = dir.path().toStdString() + "/other.db";
    // The why text has to occur in a report. An empty one means that the refusal and the lack of
    // effects are checked, but not the wording.
    struct Case {
        std::string sql;
        const char* why;
    };
    const Case cases[] = {
        {"ATTACH '" + other + "' AS o", "not authorized"},
        {"ATTACH 'file:" + other + "?mode=rwc' AS o", "not authorized"},
        {"DETACH main", "not authorized"},
        {"VACUUM INTO '" + other + "'", ""},
        {"PRAGMA temp_store_directory = '" + dir.path().toStdString() + "'", "not authorized"},
        {"SELECT load_extension('" + other + "')", ""},
        {"INSERT INTO T VALUES (5); INSERT INTO T VALUES (6)", SqliteShared::kOneStatement},
        {"SELECT 1; DROP TABLE T", SqliteShared::kOneStatement},
        {"INSERT INTO T VALUES (7); ATTACH '" + other + "' AS o", SqliteShared::kOneStatement},
    };
    SqliteWrapper db(":memory:");
    ASSERT_TRUE(db.runUpdate("CREATE TABLE T(ID INTEGER)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // A new collector for each case keeps an earlier refusal from satisfying the check. The
        // same SQL goes through both runUpdate and extractData, so neither way in may create the
        // other file, drop T or insert a row.
        Reports reports;
        EXPECT_FALSE(db.runUpdate(c.sql));
        db.extractData("R", c.sql);
        if (*c.why) {
            EXPECT_TRUE(reports.any(c.why));
        }
        EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
        EXPECT_TRUE(db.tableExists("T"));
        // Zero rows also covers the cases that begin with a valid INSERT: the text is refused as a
        // whole, not run up to the first semicolon.
        EXPECT_EQ(db.extractData("T", "SELECT * FROM T")->row_count(), 0);
    }
    // The authorizer is the shared one: the per-call connections refuse too.
    const RootPath shared = VelmoraAppData::root_path_of(dir.path().toStdString()).child("shared.db");
    ASSERT_TRUE(SqliteShared::instance().runStatement(shared, "CREATE TABLE T(ID INTEGER)"));
    Reports reports;
    EXPECT_FALSE(SqliteShared::instance().runStatement(shared, "ATTACH '" + other + "' AS o"));
    // The leading SELECT would give one row if it ran. Zero rows means that nothing of the text
    // was executed, and T still exists afterwards.
    EXPECT_EQ(SqliteShared::instance().extractData(shared, "R", "SELECT 1 AS a; DROP TABLE T")->row_count(), 0);
    EXPECT_TRUE(reports.any(SqliteShared::kOneStatement));
    EXPECT_TRUE(SqliteShared::instance().tableExists(shared, "T"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
}

// A user's UPDATE runs alone and may write only the rows of its scope's
// tables and read only its tables.
TEST(SqliteWrapper, UserUpdateIsHeldToItsScope)
{
    QTemporaryDir dir;
    const std::string other = dir.path().toStdString() + "/other.db";
    SqliteWrapper db(":memory:");
    ASSERT_TRUE(db.runUpdate("CREATE TABLE Trace(ID INTEGER, Pick REAL)"));
    ASSERT_TRUE(db.runUpdate("CREATE TABLE Shot(ShotID INTEGER, Elevation REAL)"));
    ASSERT_TRUE(db.runUpdate("CREATE TABLE Hidden(Secret REAL)"));
    ASSERT_TRUE(db.runUpdate("INSERT INTO Trace VALUES (1, 10), (2, 20)"));
    ASSERT_TRUE(db.runUpdate("INSERT INTO Shot VALUES (1, 100)"));
    ASSERT_TRUE(db.runUpdate("INSERT INTO Hidden VALUES (7)"));
    // Trace may be updated and, as Pick = Pick + 1 needs, read too; Shot may be read but not
    // written; Hidden is in neither list, so even a subquery on it is refused. The names match
    // whatever their case: the SQL says "trace", the scope "Trace".
    SqliteWrapper::StatementScope scope;
    scope.updatable = {"Trace"};
    scope.readable = {"Shot"};

    struct Case {
        std::string sql;
        bool accepted;
        const char* pick;  // Trace.Pick of row 1 afterwards
    };
    // The cases share one database and their order matters. Pick of row 1 goes from 10 to 11, then
    // to 100 from Shot's Elevation, then to abs(-5) = 5. The refused cases after that expect 5.0
    // because they must leave the last accepted value alone, so a new accepted case changes what
    // those below it expect.
    const Case cases[] = {
        {"update trace set Pick = Pick + 1", true, "11.0"},
        {"UPDATE Trace SET Pick = (SELECT Elevation FROM Shot WHERE ShotID = Trace.ID) ;; \n", true, "100.0"},
        {"update trace set Pick = abs(-5) where ID = 1", true, "5.0"},
        {"update trace set Pick = (SELECT Secret FROM Hidden)", false, "5.0"},
        {"update trace set Pick = (SELECT count(*) FROM sqlite_master)", false, "5.0"},
        {"update shot set Elevation = 0", false, "5.0"},
        {"update trace set Pick = 1; DELETE FROM Trace", false, "5.0"},
        {"update trace set Pick = 1; -- a comment", false, "5.0"},
        {"update trace set Pick = 1; ATTACH DATABASE '" + other + "' AS x; CREATE TABLE x.t(a)", false, "5.0"},
        {"ATTACH DATABASE '" + other + "' AS x", false, "5.0"},
        {"VACUUM INTO '" + other + "'", false, "5.0"},
        {"PRAGMA user_version = 3", false, "5.0"},
        {"DELETE FROM Trace", false, "5.0"},
        {"INSERT INTO Trace VALUES (3, 30)", false, "5.0"},
        {"CREATE TABLE t(a)", false, "5.0"},
        {"DROP TABLE Hidden", false, "5.0"},
        {"SELECT load_extension('" + other + "')", false, "5.0"},
        {"SELECT Pick FROM Trace", false, "5.0"},
        {"update trace set Pick = 1 +", false, "5.0"},
        {"", false, "5.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Reports reports;
        std::string message;
        EXPECT_EQ(db.runUserUpdate(c.sql, scope, message), c.accepted);
        // The message is filled exactly when the update is refused. The reason goes to the caller
        // through it and not to the general reports, which have to stay empty.
        EXPECT_EQ(message.empty(), c.accepted) << message;
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(queryRowsOf(db, "SELECT Pick FROM Trace WHERE ID = 1"), c.pick);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
        // The names come back sorted, not in the order of creation, which was Trace, Shot, Hidden.
        EXPECT_EQ(db.tables(), (Names{"Hidden", "Shot", "Trace"}));
        EXPECT_EQ(db.extractData("T", "SELECT * FROM Trace")->row_count(), 2);
    }
    // The connection's own rules are back for its other operations.
    EXPECT_TRUE(db.runUpdate("UPDATE Shot SET Elevation = 1"));
}

// Names that are no plain identifiers are quoted wherever they stand.
TEST(SqliteWrapper, OddTableAndColumnNamesAreQuoted)
{
    // The names cover a space, a double quote, a keyword, a single quote and a text that would end
    // the column list and drop table x if it were pasted in unquoted. Table x is created below so
    // that its survival can be checked.
    const Names names = {"My ShotID", "Pick 1", "Quote\"d", "select", "O'Brien", "a);DROP TABLE x;--"};
    auto t = std::make_shared<Table>("My Shot", 2);
    for (const auto& name : names) t->column_add(name, ColumnType::Double);
    // Cell values are 10 * row + column, so "My ShotID", the first column, holds 0 and 10. The
    // update table below uses the same numbers as its keys.
    for (uint64_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < t->column_count(); ++c) t->putDouble(r, c, 10.0 * static_cast<double>(r) + c);

    SqliteWrapper db(":memory:");
    ASSERT_TRUE(db.runUpdate("CREATE TABLE x(a INTEGER)"));
    ASSERT_TRUE(db.createTable(t, true, false));
    EXPECT_EQ(db.columns("My Shot"), names);
    EXPECT_EQ(indexNames(db), "IDX_My ShotID");
    EXPECT_TRUE(db.tableExists("x"));

    auto values = std::make_shared<Table>("Values", 2);
    const int32_t id = values->column_add("My ShotID", ColumnType::Int64);
    const int32_t v = values->column_add("Quote\"d", ColumnType::Double);
    // This column is not in "My Shot" yet; updateColumn has to add it before it can store 7.25.
    const int32_t added = values->column_add("New 'col'", ColumnType::Double);
    for (uint64_t r = 0; r < 2; ++r) {
        values->putInt64(r, id, 10 * static_cast<int64_t>(r));
        values->putDouble(r, v, -1.5 - static_cast<double>(r));
        values->putDouble(r, added, 7.25);
    }
    ASSERT_TRUE(db.updateColumn(values, "My Shot", "Quote\"d", "My ShotID"));
    ASSERT_TRUE(db.updateColumn(values, "My Shot", "New 'col'", "My ShotID"));
    // Inside a quoted SQL identifier a double quote is written twice, so "Quote""d" names the
    // column Quote"d.
    auto back = db.extractData("B", "SELECT \"Quote\"\"d\", \"New 'col'\" FROM \"My Shot\" ORDER BY \"My ShotID\"");
    ASSERT_EQ(back->row_count(), 2);
    EXPECT_EQ(back->getDouble(0, 0), -1.5);
    EXPECT_EQ(back->getDouble(1, 0), -2.5);
    EXPECT_EQ(back->getDouble(1, 1), 7.25);
}

// Rows are matched by ShotID and the column Static, which the table lacks at first, is added on
// the way. The second half repeats the call with a row that fails, to show that the rows of one
// call stand or fall together.
TEST(SqliteWrapper, UpdateColumnStoresTheExactDoubleInOneTransaction)
{
    // The failing row below is made by a trigger.
    const SqliteShared::TriggersForTests triggers;
    SqliteWrapper db(":memory:");
    ASSERT_TRUE(db.createTable(shotTable(), true, true));
    auto values = std::make_shared<Table>("Values", 4);
    const int32_t id = values->column_add("ShotID", ColumnType::Int64);
    const int32_t v = values->column_add("Static", ColumnType::Double);
    const double statics[] = {512345.67, 2500000.5, 5234567.891234567, 1.0};
    const int64_t ids[] = {1000, 1001, 1002, 9999};  // 9999: no such row
    for (uint64_t r = 0; r < 4; ++r) {
        values->putInt64(r, id, ids[r]);
        values->putDouble(r, v, statics[r]);
    }
    // The key 9999 matches no row. That is no error: the call succeeds and the table still has
    // three rows.
    ASSERT_TRUE(db.updateColumn(values, "Shot", "Static", "ShotID"));
    auto back = db.extractData("B", "SELECT Static FROM Shot ORDER BY ShotID");
    ASSERT_EQ(back->row_count(), 3);
    // Compared without tolerance, because a value passed through shortened decimal text or a float
    // would differ, as 5234567.891234567 would.
    for (uint64_t r = 0; r < 3; ++r) EXPECT_EQ(back->getDouble(r, 0), statics[r]);

    // A row that fails undoes the rows before it.
    ASSERT_TRUE(db.runUpdate("CREATE TRIGGER NoOne BEFORE UPDATE OF Static ON Shot WHEN NEW.Static = 1.0 "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The last row now points at the existing shot 1002 with the value 1.0, which sets off the
    // trigger, while the first row gets 8.0 and is written before it. Shot 1000 must afterwards
    // read 512345.67 again and not 8.0.
    values->putInt64(3, id, 1002);
    values->putDouble(0, v, 8.0);
    Reports reports;
    EXPECT_FALSE(db.updateColumn(values, "Shot", "Static", "ShotID"));
    EXPECT_TRUE(reports.any("refused"));
    EXPECT_EQ(db.extractData("B", "SELECT Static FROM Shot ORDER BY ShotID")->getDouble(0, 0), 512345.67);
}

// The same three rows are appended twice. The first try fails on the repeated key; the second
// succeeds because the repeated row has been marked as killed and is left out.
TEST(SqliteWrapper, AppendTableLeavesNoRowOfAFailingCallAndSkipsKilledRows)
{
    SqliteWrapper db(":memory:");
    ASSERT_TRUE(db.createTable(shotTable(), true, true));
    auto rows = std::make_shared<Table>("Shot", 3);
    const int32_t id = rows->column_add("ShotID", ColumnType::Int64);
    const int32_t killed = rows->column_add("Killed", ColumnType::Int32);
    // The third ID repeats the first, so the failure comes after two good rows, and those have to
    // disappear with it.
    const int64_t ids[] = {3000, 3001, 3000};
    for (uint64_t r = 0; r < 3; ++r) rows->putInt64(r, id, ids[r]);
    Reports reports;
    EXPECT_FALSE(db.appendTable(rows, true));
    EXPECT_TRUE(reports.any("UNIQUE constraint failed"));
    EXPECT_EQ(db.extractData("B", "SELECT * FROM Shot WHERE ShotID >= 3000")->row_count(), 0);

    // With the duplicate killed and the flag false, just 3000 and 3001 are written. The keys are
    // free again because the failed call left nothing behind.
    rows->putInt32(2, killed, 1);
    EXPECT_TRUE(db.appendTable(rows, false));
    EXPECT_EQ(int64Column(*db.extractData("B", "SELECT ShotID FROM Shot WHERE ShotID >= 3000"), "ShotID"),
              std::vector<int64_t>({3000, 3001}));

    auto missing = std::make_shared<Table>("Station", 1);
    EXPECT_FALSE(db.appendTable(missing, true));
    EXPECT_FALSE(db.appendTable(nullptr, true));
    EXPECT_TRUE(reports.any("SqliteWrapper::appendTable, table.get() == nullptr "));
}

// A file that cannot be opened, or is no database, is reported once at the
// open and then "bad db" on every call; the file itself is left as it was.
TEST(SqliteWrapper, MissingOrDamagedDatabaseIsReportedWithoutHarm)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    const std::string text = base + "/notes.db";
    const std::string damaged = base + "/damaged.db";
    {
        // The inner block closes the file, which flushes it, before a wrapper tries to open it.
        QFile f(QString::fromStdString(text));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Shot,Easting\n1000,5.0\nthis is no database at all, only text of some length\n");
    }
    ASSERT_TRUE(execDirect(damaged, "CREATE TABLE Shot(ShotID INTEGER PRIMARY KEY, Easting REAL);"
                                    "INSERT INTO Shot VALUES (1000, 5.0);"));
    {
        QFile f(QString::fromStdString(damaged));
        // ReadWrite keeps the existing content; WriteOnly alone would cut the file to nothing and
        // leave no database to damage.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(100);  // the schema page's header, just past the file header
        // Bytes 100 to 299 are overwritten and the 100-byte file header stays intact. The file
        // still looks like SQLite from its start, so the damage is found when the schema is read.
        f.write(QByteArray(200, '\xff'));
    }
    const auto bytesOf = [](const std::string& file) {
        QFile f(QString::fromStdString(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray textBefore = bytesOf(text);
    const QByteArray damagedBefore = bytesOf(damaged);

    for (const std::string& file : {base + "/no/such/folder/x.db", text, damaged}) {
        SCOPED_TRACE(file);
        // Declared before the wrapper because the first message comes from its constructor.
        Reports reports;
        SqliteWrapper db(file);
        EXPECT_FALSE(db.isOpen());
        EXPECT_TRUE(reports.any("Cannot open database: "));
        EXPECT_FALSE(db.runUpdate("CREATE TABLE T(a)"));
        EXPECT_EQ(db.extractData("R", "SELECT 1")->row_count(), 0);
        // A call on a closed database still returns a table, empty but carrying the requested
        // name, so callers can use the result without a null check.
        EXPECT_EQ(db.extractData("R", "SELECT 1")->m_name, "R");
        EXPECT_TRUE(db.tables().empty());
        EXPECT_FALSE(db.tableExists("Shot"));
        EXPECT_TRUE(db.columns("Shot").empty());
        EXPECT_FALSE(db.createTable(shotTable(), true, true));
        EXPECT_FALSE(db.updateColumn(shotTable(), "Shot", "Easting", "ShotID"));
        db.addColumn("Shot", "X", ColumnType::Double);
        // One message from the open plus one for each of the nine calls above: runUpdate,
        // extractData twice, tables, tableExists, columns, createTable, updateColumn and
        // addColumn. isOpen reports nothing. Another call in this block changes the count.
        EXPECT_EQ(reports.messages().size(), 10u);
        for (size_t i = 1; i < reports.messages().size(); ++i) EXPECT_EQ(reports.messages()[i], "bad db");
    }
    // Compared byte for byte after the wrappers are gone, so changes made by the refused calls or
    // on closing would show too.
    EXPECT_EQ(bytesOf(text), textBefore);
    EXPECT_EQ(bytesOf(damaged), damagedBefore);

    // A file database that opens keeps what it is given.
    const std::string good = base + "/good.db";
    {
        SqliteWrapper db(good);
        ASSERT_TRUE(db.createTable(shotTable(), true, true));
    }
    // Read after the wrapper has closed, so the rows must be in the file itself. The cells of a
    // row are joined by "|", which is why the empty LineName of 1002 ends in a bare bar.
    EXPECT_EQ(queryRows(good, "SELECT ShotID, LineName FROM Shot ORDER BY ShotID"),
              Names({"1000|L1", "1001|O'Brien", "1002|"}));
}

}  // namespace

// SQLite opens by name: a database below a data root whose folder, file or
// journal is a link leading out of the root is not opened, and nothing
// outside is made or changed; a database inside opens as ever.
TEST(SqliteWrapper, ADatabaseReachedThroughALinkOutOfItsRootIsNotOpened)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string r = home.path().toStdString();
    const std::string o = outside.path().toStdString();
    const auto q = [](const std::string& p) { return QString::fromStdString(p); };
    ASSERT_TRUE(QDir().mkpath(q(r + "/Merges/M")));
    // Three ways out of the root: a linked folder, a linked database file and a linked journal.
    // SQLite forms the journal's name by adding "-journal" to the database's, so journal.sqlite is
    // refused although no link stands in its own path.
    ASSERT_TRUE(QFile::link(q(o), q(r + "/Merges/Out")));
    ASSERT_TRUE(QFile::link(q(o + "/db.sqlite"), q(r + "/Merges/M/file.sqlite")));
    ASSERT_TRUE(QFile::link(q(o + "/j"), q(r + "/Merges/M/journal.sqlite-journal")));
    // The roots belong to an object shared across the process, so they are cleared at the end to
    // keep this temporary folder from affecting tests that run later.
    VelmoraFileSystem::instance().data_roots_set({r});
    Reports reports;
    for (const std::string name : {"/Merges/Out/db.sqlite", "/Merges/M/file.sqlite", "/Merges/M/journal.sqlite"}) {
        SCOPED_TRACE(name);
        SqliteWrapper db(r + name);
        EXPECT_FALSE(db.isOpen());
        // The collector spans the three cases, so the newest message is the one that belongs to
        // the current name. The assertion comes first because back() on an empty list is
        // undefined.
        ASSERT_FALSE(reports.messages().empty());
        EXPECT_NE(reports.messages().back().find("leads out of the data root"), std::string::npos)
            << reports.messages().back();
    }
    // The link targets were never created, so an open that followed a link would leave a new file
    // here. Hidden entries are listed too, so none can be missed.
    EXPECT_TRUE(QDir(q(o)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    {
        // The same folder without a link in the way: the rule refuses paths that leave the root,
        // not databases below it.
        SqliteWrapper db(r + "/Merges/M/inside.sqlite");
        EXPECT_TRUE(db.isOpen());
    }
    VelmoraFileSystem::instance().data_roots_set({});
}
