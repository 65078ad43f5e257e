/*
 * Exercises SqliteShared on real database files in a temporary folder and checks what ends up in
 * them. A test usually fills a Table, Buffer or pick record, hands it to a write method, then
 * reads the file back through helpers that take its path and SQL, through the sqlite program, or
 * through extractData. Failures are checked in three places: the return value, the messages a
 * Reports object collects while it lives, and the captured standard output. SqliteShared is one
 * instance for the whole process, so its pending update lists and remembered file checks outlast a
 * test. The last tests damage files, or end a writer halfway, to see what fault says and leaves
 * behind.
 */
#include "data/Sqlite/sqliteshared.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::cliLines;
using Tarnwick::Test::execDirect;
using Tarnwick::Test::queryDouble;
using Tarnwick::Test::queryRows;
using Tarnwick::Test::Reports;

namespace {

class SqliteSharedTest : public ::testing::Test {
protected:
    // Builds a path and creates nothing, which lets tests also name files that must stay missing.
    RootPath path(const std::string& name) const
    {
        return VelmoraAppData::root_path_of(m_dir.path().toStdString()).child(name);
    }
    bool exists(const RootPath& file) const { return VelmoraFileSystem::instance().file_exists(file); }

    // Removed with its contents when the fixture is destroyed, so no database is left for a later
    // run.
    QTemporaryDir m_dir;
    // A reference to the process-wide instance, not a fresh one: a test that depends on its fields
    // has to set them itself.
    SqliteShared& m_sql = SqliteShared::instance();
};

using Rows = std::vector<std::string>;

// A "Trace" table of n rows: TraceID and Counter 0.., ConnectionID 1,
// Pick_User float 0, Killed 0.
std::shared_ptr<Table> traceTable(int64_t n)
{
    auto t = std::make_shared<Table>("Trace", n);
    // TraceID has to stay the first column: several tests renumber the rows by writing to column 0
    // directly.
    const int32_t id = t->column_add("TraceID", ColumnType::Int64);
    const int32_t counter = t->column_add("Counter", ColumnType::Int64);
    const int32_t connection = t->column_add("ConnectionID", ColumnType::Int64);
    // Pick_User and Killed get no values in the loop below; tests count on untouched cells being
    // stored as 0.
    t->column_add("Pick_User", ColumnType::Float);
    t->column_add("Killed", ColumnType::Int32);
    for (int64_t r = 0; r < n; ++r) {
        const auto u = static_cast<uint64_t>(r);
        t->putInt64(u, id, r);
        t->putInt64(u, counter, r);
        t->putInt64(u, connection, 1);
    }
    return t;
}

TEST_F(SqliteSharedTest, CreatedTableShowsItsSchemaAndExactValuesInTheSqliteProgram)
{
    // The first column is the table's name plus ID, and the schema expected below declares it as
    // the integer primary key.
    auto shot = std::make_shared<Table>("Shot", 3);
    const int32_t id = shot->column_add("ShotID", ColumnType::Int64);
    const int32_t easting = shot->column_add("Easting", ColumnType::Double);
    const int32_t name = shot->column_add("LineName", ColumnType::Text);
    const int32_t pick = shot->column_add("Pick", ColumnType::Float);
    // The first value has 16 significant digits and the second is small and negative, so a writer
    // that printed six digits or a fixed number of decimals would change them.
    const double eastings[] = {5234567.891234567, -0.000001234, 12.5};
    // The quote would end a string literal if the text were pasted into the statement, and the
    // last name is empty but not NULL.
    const char* names[] = {"L1", "O'Brien", ""};
    const float picks[] = {0.1f, 123.456f, -999999.0f};
    for (uint64_t r = 0; r < 3; ++r) {
        shot->putInt64(r, id, 1000 + static_cast<int64_t>(r));
        shot->putDouble(r, easting, eastings[r]);
        shot->putString(r, name, names[r]);
        shot->putFloat(r, pick, picks[r]);
    }
    const auto file = path("shot.db");
    ASSERT_TRUE(m_sql.createTable(file, shot, true));

    EXPECT_EQ(cliLines(file.text(), ".schema Shot"),
              Rows({"CREATE TABLE Shot(ShotID INTEGER PRIMARY KEY ASC, Easting Real, LineName TEXT, Pick Real);"}));
    // Floats keep their decimal form: 123.456f is 123.456, not 123.456001.
    EXPECT_EQ(cliLines(file.text(), "SELECT ShotID, LineName, Pick FROM Shot ORDER BY ShotID"),
              Rows({"1000|L1|0.1", "1001|O'Brien|123.456", "1002||-999999.0"}));
    // Compared as doubles and not as printed text, because the printing could round away the very
    // digits under test.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(queryDouble(file.text(), "SELECT Easting FROM Shot WHERE ShotID = " + std::to_string(1000 + r)),
                  eastings[r]);

    auto back = m_sql.extractData(file, "Back", "SELECT * FROM Shot ORDER BY ShotID");
    ASSERT_EQ(back->row_count(), 3);
    ASSERT_EQ(back->column_count(), 4);
    EXPECT_EQ(back->m_name, "Back");
    EXPECT_EQ(back->column_type(0), ColumnType::Int64);
    EXPECT_EQ(back->column_type(1), ColumnType::Double);
    EXPECT_EQ(back->column_type(2), ColumnType::Text);
    // SQLite has one 8-byte real type, so a column written as Float comes back as Double; the
    // narrower type is not kept in the file.
    EXPECT_EQ(back->column_type(3), ColumnType::Double);
    for (uint64_t r = 0; r < 3; ++r) {
        EXPECT_EQ(back->getInt64(r, 0), 1000 + static_cast<int64_t>(r));
        EXPECT_EQ(back->getDouble(r, 1), eastings[r]);
        EXPECT_EQ(back->getString(r, 2), names[r]);
        // Narrowing gives back the float that was put in, since the stored decimal, 0.1 for
        // instance, lies closer to that float than to its neighbours.
        EXPECT_EQ(static_cast<float>(back->getDouble(r, 3)), picks[r]);
    }
}

// Every float arrives as the double of its shortest decimal text, whatever
// its size, and reads back as the same float.
TEST_F(SqliteSharedTest, FloatCellsAreStoredAsTheirShortestDecimal)
{
    // Takes in the edges of the type: the smallest denormal (1e-45), the smallest normal
    // (1.17549435e-38), the largest finite value (3.40282347e38), and 16777216, which is 2 to the
    // 24th, where floats stop holding every integer.
    const std::vector<float> values = {0.1f,     -0.3f,         123.456f,       1.0f / 3.0f,  16777216.0f,
                                       9.99999f, 999999.94f,    1e-7f,          1e-30f,       1.17549435e-38f,
                                       1e-45f,   3.40282347e38f, -2.5e25f,      12345678.0f,  0.000123456789f,
                                       -0.0f,    1e10f,         4.2949673e9f};
    auto t = std::make_shared<Table>("Value", static_cast<int64_t>(values.size()));
    const int32_t id = t->column_add("ValueID", ColumnType::Int64);
    const int32_t v = t->column_add("V", ColumnType::Float);
    for (size_t i = 0; i < values.size(); ++i) {
        t->putInt64(i, id, static_cast<int64_t>(i));
        t->putFloat(i, v, values[i]);
    }
    const auto file = path("f.db");
    ASSERT_TRUE(m_sql.createTable(file, t, true));
    for (size_t i = 0; i < values.size(); ++i) {
        char text[32];
        // Without a precision, to_chars writes the fewest digits that still read back as the same
        // float. It adds no terminating zero, so the returned end pointer is what bounds the text
        // from here on.
        const auto end = std::to_chars(text, text + sizeof text, values[i]).ptr;
        double shortest = 0;
        // Read as a double on purpose: 0.1f gives the text 0.1 and so the double 0.1, whereas
        // widening the float directly would give 0.10000000149.
        std::from_chars(text, end, shortest);
        const double stored = queryDouble(file.text(), "SELECT V FROM Value WHERE ValueID = " + std::to_string(i));
        EXPECT_EQ(stored, shortest) << std::string(text, end);
        EXPECT_EQ(static_cast<float>(stored), values[i]) << std::string(text, end);
    }
}

// Uses one file for three calls, since whether a killed row is dropped depends on the table being
// there already.
TEST_F(SqliteSharedTest, KilledRowsAreLeftOutOnlyWhenAskedAndOnlyOnAFirstCreate)
{
    const auto file = path("t.db");
    auto first = traceTable(3);
    // Marks the middle row, so Counter 0 and 2 are what the filtered create should leave.
    first->putInt32(1, first->column_index("Killed", -1), 1);
    ASSERT_TRUE(m_sql.createTable(file, first, false));
    EXPECT_EQ(queryRows(file.text(), "SELECT Counter FROM Trace ORDER BY Counter"), Rows({"0", "2"}));

    // The table exists now: a create only appends, killed rows included.
    auto second = traceTable(3);
    // Column 0 is TraceID; the numbers 100 to 102 keep these rows apart from the ones already
    // stored.
    for (uint64_t r = 0; r < 3; ++r) second->putInt64(r, 0, 100 + static_cast<int64_t>(r));
    second->putInt32(0, second->column_index("Killed", -1), 1);
    ASSERT_TRUE(m_sql.createTable(file, second, false));
    // Two rows from the first create plus all three of the second: the false argument had no
    // effect on the killed row this time.
    EXPECT_EQ(m_sql.rowCount(file, "Trace"), 5);

    auto third = traceTable(2);
    for (uint64_t r = 0; r < 2; ++r) third->putInt64(r, 0, 200 + static_cast<int64_t>(r));
    third->putInt32(0, third->column_index("Killed", -1), 1);
    // Unlike a create on an existing table, an append does honour false: row 200 is killed and
    // dropped, and 201 is stored.
    ASSERT_TRUE(m_sql.appendTable(file, third, false));
    EXPECT_EQ(queryRows(file.text(), "SELECT TraceID FROM Trace WHERE TraceID >= 200"), Rows({"201"}));
}

TEST_F(SqliteSharedTest, AppendAddsMissingColumnsAndEarlierRowsReadTheirDefaults)
{
    const auto file = path("t.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(2), true));

    auto more = std::make_shared<Table>("Trace", 1);
    // column_add runs as an argument and returns the new column's index, so this adds the column
    // and fills its one cell in a single step.
    more->putInt64(0, more->column_add("TraceID", ColumnType::Int64), 2);
    more->putInt64(0, more->column_add("Counter", ColumnType::Int64), 2);
    // Shift, Static and Note are not in the stored table, one for each kind of declaration:
    // integer, real and text.
    more->putInt32(0, more->column_add("Shift", ColumnType::Int32), 7);
    more->putFloat(0, more->column_add("Static", ColumnType::Float), 1.5f);
    more->putString(0, more->column_add("Note", ColumnType::Text), "x");
    ASSERT_TRUE(m_sql.appendTable(file, more, true));

    // The rows come in the order the columns were added, which shows that the append follows the
    // order of the incoming table.
    EXPECT_EQ(queryRows(file.text(), "SELECT name, type, dflt_value FROM pragma_table_info('Trace') "
                              "WHERE name IN ('Shift', 'Static', 'Note')"),
              Rows({"Shift|INTEGER|-999999", "Static|REAL|-999999", "Note|TEXT|NULL"}));
    // The two earlier rows show the declared default. Static prints as -999999.0 because its REAL
    // column turns the integer default into a real; text has no number to stand for a missing
    // value and stays NULL.
    EXPECT_EQ(queryRows(file.text(), "SELECT Shift, Static, Note FROM Trace ORDER BY Counter"),
              Rows({"-999999|-999999.0|NULL", "-999999|-999999.0|NULL", "7|1.5|x"}));

    // A text column typed by its first row reads NULL further down as empty text.
    auto notes = m_sql.extractData(file, "Notes", "SELECT Note FROM Trace ORDER BY Counter DESC");
    // The descending order matters: it puts the row holding x first. With a NULL in front the
    // column would be typed Int64, as the cases of ResultColumnsAreTypedByTheFirstRow show.
    ASSERT_EQ(notes->row_count(), 3);
    EXPECT_EQ(notes->column_type(0), ColumnType::Text);
    EXPECT_EQ(notes->getString(0, 0), "x");
    EXPECT_EQ(notes->getString(1, 0), "");
    EXPECT_EQ(notes->getString(2, 0), "");
}

TEST_F(SqliteSharedTest, AFailingRowLeavesNoRowOfTheCallAndIsReportedOnce)
{
    const auto file = path("t.db");
    auto shot = std::make_shared<Table>("Shot", 2);
    const int32_t id = shot->column_add("ShotID", ColumnType::Int64);
    shot->putInt64(0, id, 1000);
    // The same ShotID as row 0, so the first insert succeeds and the second breaks the primary
    // key. That leaves one good row which has to be undone.
    shot->putInt64(1, id, 1000);
    shot->putDouble(1, shot->column_add("Easting", ColumnType::Double), 5.0);

    Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_sql.createTable(file, shot, true));
    const std::string out = testing::internal::GetCapturedStdout();
    // The new table outlives the failure while its rows do not, so a caller that sees false may
    // still find an empty table in the file.
    EXPECT_TRUE(m_sql.tableExists(file, "Shot"));
    EXPECT_EQ(m_sql.rowCount(file, "Shot"), 0);
    EXPECT_NE(out.find("SqliteShared::appendTable Error 1  INSERT INTO Shot (ShotID,Easting) VALUES (?,?);"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("SqliteShared::appendTable ShotID  1000"), std::string::npos) << out;
    ASSERT_EQ(reports.messages().size(), 1u);
    // rfind with position 0 can match at the start alone, which makes this a test for a prefix;
    // the rest of the message is left open.
    EXPECT_EQ(reports.messages()[0].rfind("Failed to execute query INSERT INTO Shot", 0), 0u);

    // Appending to a table the database does not have changes nothing and
    // is reported once, whatever the number of columns.
    Reports missing;
    auto trace = traceTable(2);
    // Append does not create a table, in contrast to createTable. The failure is found before a
    // column is added, hence a single message for the five columns of this table.
    EXPECT_FALSE(m_sql.appendTable(file, trace, true));
    EXPECT_FALSE(m_sql.tableExists(file, "Trace"));
    EXPECT_EQ(missing.messages(), Rows({"SqliteShared::appendTable, no table Trace in " + file.text()}));
}

TEST_F(SqliteSharedTest, ResultColumnsAreTypedByTheFirstRow)
{
    const auto file = path("t.db");
    // Stays without rows: the cases below select constants, and the table is there to make the
    // file exist and to give a query with no result.
    ASSERT_TRUE(m_sql.runStatement(file, "CREATE TABLE T (A INTEGER)"));
    struct Case {
        const char* query;
        int32_t type;
        Rows values;
    };
    // A real or text first row sets that type; a NULL or BLOB first row falls back to Int64 and
    // reads 0. Later values are converted to the type already chosen: 3 becomes 3.000000 under
    // Double, 12 becomes text, and a word under Int64 becomes 0.
    const std::vector<Case> cases = {
        {"SELECT 2.5 AS v UNION ALL SELECT 3", ColumnType::Double, {"2.500000", "3.000000"}},
        {"SELECT NULL AS v UNION ALL SELECT 7", ColumnType::Int64, {"0", "7"}},
        {"SELECT x'0102' AS v UNION ALL SELECT 9", ColumnType::Int64, {"0", "9"}},
        {"SELECT 'a' AS v UNION ALL SELECT NULL UNION ALL SELECT 12", ColumnType::Text, {"a", "", "12"}},
        {"SELECT 5 AS v UNION ALL SELECT 'text'", ColumnType::Int64, {"5", "0"}},
    };
    for (const auto& c : cases) {
        auto t = m_sql.extractData(file, "R", c.query);
        ASSERT_EQ(t->column_count(), 1) << c.query;
        EXPECT_EQ(t->column_name(0), "v") << c.query;
        EXPECT_EQ(t->column_type(0), c.type) << c.query;
        Rows values;
        // getString renders a cell of whichever type the column got, so one list of strings can
        // serve all the cases.
        for (uint64_t r = 0; r < static_cast<uint64_t>(t->row_count()); ++r) values.push_back(t->getString(r, 0));
        EXPECT_EQ(values, c.values) << c.query;
    }
    // No rows: no columns. A missing file: the named empty table, and no file.
    auto none = m_sql.extractData(file, "None", "SELECT A FROM T");
    // The types come from the first row, so without one there is nothing to build columns from.
    // Callers have to look at the column count before they use an index.
    EXPECT_EQ(none->row_count(), 0);
    EXPECT_EQ(none->column_count(), 0);
    const auto missing = path("missing.db");
    auto absent = m_sql.extractData(missing, "Absent", "SELECT 1");
    EXPECT_EQ(absent->m_name, "Absent");
    EXPECT_EQ(absent->row_count(), 0);
    // Opening a path with SQLite's default flags would create the file, so a read has to notice
    // the missing file beforehand.
    EXPECT_FALSE(exists(missing));

    Reports reports;
    testing::internal::CaptureStdout();
    auto bad = m_sql.extractData(file, "Bad", "SELECT absent FROM T");
    const std::string out = testing::internal::GetCapturedStdout();
    // A query that cannot be prepared still yields a table, an empty one, and not a null pointer;
    // the report tells it apart from a query without rows.
    EXPECT_EQ(bad->row_count(), 0);
    EXPECT_TRUE(reports.any("Cannot prepare query: no such column: absent"));
    EXPECT_NE(out.find("SqliteShared::extractData ERROR SQL = SELECT absent FROM T"), std::string::npos);
}

TEST_F(SqliteSharedTest, TablesAndColumnsAreListedSortedAndFoundIgnoringCase)
{
    const auto file = path("t.db");
    ASSERT_TRUE(m_sql.runUpdates(file, {"CREATE TABLE Trace (ShotID INTEGER, Counter INTEGER, easting REAL, "
                                        "Pick_User REAL, PICK2 REAL, MyPick REAL)",
                                        "CREATE TABLE Shot (ShotID INTEGER, Easting REAL, Elevation REAL)",
                                        "CREATE TABLE Station (StationID INTEGER, Easting REAL, Elevation REAL)"}));
    // The list is in sorted order, not the order of creation, in which Trace came first.
    EXPECT_EQ(m_sql.tables(file), Rows({"Shot", "Station", "Trace"}));
    EXPECT_TRUE(m_sql.tableExists(file, "trace"));
    EXPECT_FALSE(m_sql.tableExists(file, "Trac"));
    EXPECT_EQ(m_sql.columns(file, "Trace"), Rows({"Counter", "MyPick", "PICK2", "Pick_User", "ShotID", "easting"}));
    // The third argument is a prefix compared without regard to case: MyPick contains the word but
    // does not begin with it, and is left out.
    EXPECT_EQ(m_sql.columns(file, "Trace", "pick"), Rows({"PICK2", "Pick_User"}));
    // ShotID and StationID each occur in one of the two tables and therefore drop out.
    EXPECT_EQ(m_sql.columns_common(file, "Shot", "Station"), Rows({"Easting", "Elevation"}));
    EXPECT_TRUE(m_sql.columnExists(file, "Trace", "EASTING"));
    EXPECT_FALSE(m_sql.columnExists(file, "Trace", ""));
    EXPECT_EQ(m_sql.rowCount(file, "Trace"), 0);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_sql.columns(file, "Nothing").empty());
    EXPECT_FALSE(m_sql.columnExists(file, "Nothing", "ShotID"));
    // A missing table counts 0, the same as an empty one. The printed line is what distinguishes
    // them, so code that needs to know must ask tableExists.
    EXPECT_EQ(m_sql.rowCount(file, "Nothing"), 0);
    EXPECT_TRUE(m_sql.columns(path("none.db"), "Trace").empty());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SqliteShared::columns ERROR NO TABLE  fileName " + file.text() + " tableName Nothing"),
              std::string::npos);
    EXPECT_NE(out.find("SqliteShared::rowCount FAIL "), std::string::npos);
    EXPECT_NE(out.find("SqliteShared::columns ERROR NO FILE "), std::string::npos);
    EXPECT_FALSE(exists(path("none.db")));
}

TEST_F(SqliteSharedTest, AStatementListCommitsWholeOrNotAtAll)
{
    const auto file = path("t.db");
    ASSERT_TRUE(m_sql.runStatement(file, "CREATE TABLE T (A INTEGER)"));
    Reports reports;
    // The first insert is valid by itself; the count of 0 that follows proves it was rolled back
    // when the second one failed.
    EXPECT_FALSE(m_sql.runUpdates(file, {"INSERT INTO T VALUES (1)", "INSERT INTO Missing VALUES (2)"}));
    EXPECT_EQ(m_sql.rowCount(file, "T"), 0);
    EXPECT_EQ(reports.messages(),
              Rows({"Failed to execute query INSERT INTO Missing VALUES (2) error = no such table: Missing"}));
    // An empty list counts as success, so callers need not test for it.
    EXPECT_TRUE(m_sql.runUpdates(file, {}));
    // One entry may hold several statements; both inserts run, giving the count of 2.
    EXPECT_TRUE(m_sql.runUpdates(file, {"INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)"}));
    EXPECT_EQ(m_sql.rowCount(file, "T"), 2);

    // A file that cannot be opened.
    Reports open;
    testing::internal::CaptureStdout();
    // SQLite can create a database file but not the folders above it, so this open fails.
    EXPECT_FALSE(m_sql.runStatement(path("no/such/folder.db"), "CREATE TABLE T (A INTEGER)"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(open.any("Cannot open database: "));
    EXPECT_NE(out.find("SqliteShared::runUpdates ERROR !!!! fileName "), std::string::npos);
}

TEST_F(SqliteSharedTest, ColumnsAreAddedWithTheDeclarationOfTheirKind)
{
    const auto file = path("t.db");
    EXPECT_TRUE(m_sql.runStatement(file, "CREATE TABLE Trace (Counter INTEGER)"));
    ASSERT_TRUE(m_sql.runStatement(file, "INSERT INTO Trace VALUES (0)"));
    // The add step is a std::function because the cases go through three different methods:
    // addColumn, addColumn_double and addColumn_int.
    struct Case {
        const char* column;
        std::function<void()> add;
        const char* declared;  // name|type|default, and the old row's value
        const char* value;
    };
    // The number passed to addColumn selects the declaration: 2 gives INTEGER, 4 gives REAL, 7
    // gives TEXT, and a number it does not know, here 42, falls back to REAL. Tiny's default has
    // 17 significant digits, enough to restore a double exactly, and Big exceeds the 32-bit limit
    // of 2147483647.
    const std::vector<Case> cases = {
        {"I16", [&] { EXPECT_TRUE(m_sql.addColumn(file, "Trace", "I16", 2)); }, "I16|INTEGER|-999999", "-999999"},
        {"F", [&] { EXPECT_TRUE(m_sql.addColumn(file, "Trace", "F", 4)); }, "F|REAL|-999999", "-999999.0"},
        {"Odd", [&] { EXPECT_TRUE(m_sql.addColumn(file, "Trace", "Odd", 42)); }, "Odd|REAL|-999999", "-999999.0"},
        {"Txt", [&] { EXPECT_TRUE(m_sql.addColumn(file, "Trace", "Txt", 7)); }, "Txt|TEXT|NULL", "NULL"},
        {"Tiny", [&] { m_sql.addColumn_double(file, "Trace", "Tiny", 1e-7); }, "Tiny|REAL|9.9999999999999995e-08",
         "1.0e-07"},
        {"Big", [&] { m_sql.addColumn_int(file, "Trace", "Big", 5000000000LL); }, "Big|INTEGER|5000000000",
         "5000000000"},
    };
    for (const auto& c : cases) {
        c.add();
        const std::string where = std::string(" WHERE name = '") + c.column + "'";
        EXPECT_EQ(queryRows(file.text(), "SELECT name, type, dflt_value FROM pragma_table_info('Trace')" + where),
                  Rows({c.declared}));
        // The one row was inserted before any of these columns existed, so what it shows is the
        // declared default.
        EXPECT_EQ(queryRows(file.text(), std::string("SELECT ") + c.column + " FROM Trace"), Rows({c.value}));
    }
    // The text above shows a rounded 1.0e-07; this comparison confirms that no bit of the default
    // was lost.
    EXPECT_EQ(queryDouble(file.text(), "SELECT Tiny FROM Trace"), 1e-7);

    // An existing column (any letter case) is left alone; a missing file is
    // not created; an empty name is reported.
    EXPECT_TRUE(m_sql.addColumn(file, "Trace", "txt", 1)) << "there already";
    EXPECT_EQ(queryRows(file.text(), "SELECT type FROM pragma_table_info('Trace') WHERE name = 'Txt'"), Rows({"TEXT"}));
    EXPECT_FALSE(m_sql.addColumn(path("none.db"), "Trace", "A", 1));
    EXPECT_FALSE(exists(path("none.db")));
    Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_sql.addColumn(file, "Trace", "", 1));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reports.messages(), Rows({"columnName.length() < 1 || tableName.length() << 1"}));
}

TEST_F(SqliteSharedTest, ASecondIndexOfTheSameColumnFailsAndChangesNothing)
{
    const auto file = path("t.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(3), true));
    m_sql.createIndex(file, "Trace", "Counter");
    Reports reports;
    // The index name is built from the table and the column, so a second call asks for the same
    // name and SQLite refuses it. createIndex is used here without a result, which leaves the
    // report as the sign of failure.
    m_sql.createIndex(file, "Trace", "Counter");
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("index IDX_Trace_Counter already exists"));
    EXPECT_EQ(queryRows(file.text(), "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'"),
              Rows({"IDX_Trace_Counter|Trace"}));
}

// A northing of 5,234,567.89 must not arrive as 5.23457e+06.
TEST_F(SqliteSharedTest, UpdateColumnStoresTheValuesExactly)
{
    const auto file = path("t.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(3), true));
    auto edits = std::make_shared<Table>("Edits", 3);
    const int32_t id = edits->column_add("TraceID", ColumnType::Int64);
    // The trace table has no Northing, so updateColumn has to add the column before it can write
    // to it.
    const int32_t northing = edits->column_add("Northing", ColumnType::Double);
    const double values[] = {5234567.89, 512345.67, 2500000.5};
    // Trace 1 is left out on purpose, to show below that a row without an edit keeps the new
    // column's default of -999999.
    const int64_t ids[] = {0, 2, 99};  // 99 matches no row
    for (uint64_t r = 0; r < 3; ++r) {
        edits->putInt64(r, id, ids[r]);
        edits->putDouble(r, northing, values[r]);
    }
    // An ID without a matching row does not fail the call. Pick writes are stricter:
    // APickWriteWhoseTraceIsGoneStoresNothing shows them failing as a whole.
    EXPECT_TRUE(m_sql.updateColumn(file, edits, "Trace", "Northing", "TraceID"));
    EXPECT_EQ(queryDouble(file.text(), "SELECT Northing FROM Trace WHERE TraceID = 0"), 5234567.89);
    EXPECT_EQ(queryDouble(file.text(), "SELECT Northing FROM Trace WHERE TraceID = 2"), 512345.67);
    EXPECT_EQ(queryDouble(file.text(), "SELECT Northing FROM Trace WHERE TraceID = 1"), -999999.0);
    EXPECT_EQ(queryRows(file.text(), "SELECT type FROM pragma_table_info('Trace') WHERE name = 'Northing'"), Rows({"REAL"}));

    // Without the ID column in the database nothing is written or added.
    EXPECT_FALSE(m_sql.updateColumn(file, edits, "Trace", "Northing", "ShotID"));
    auto noId = std::make_shared<Table>("Edits", 1);
    noId->column_add("Other", ColumnType::Double);
    EXPECT_FALSE(m_sql.updateColumn(file, noId, "Trace", "Other", "TraceID"));
    // The ID column is checked before the new column is added; in the other order a refused update
    // would still have changed the schema.
    EXPECT_FALSE(m_sql.columnExists(file, "Trace", "Other"));
}

TEST_F(SqliteSharedTest, TraceColumnsAreWrittenFromGathersPickRecordsAndTables)
{
    const auto file = path("t.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(4), true));
    // Added up front so that rows the table update skips can be recognised later by the default,
    // -999999.
    ASSERT_TRUE(m_sql.addColumn(file, "Trace", "Offset", 6));

    // Gather: only the flagged traces of connection 1; only their flags go.
    auto gather = Tarnwick::Test::gatherOfSamples({{0.f}, {0.f}, {0.f}, {0.f}});
    Tarnwick::Test::setHeaderValues(*gather, "Trace", "Counter", {0, 1, 2, 3}, 3);
    Tarnwick::Test::setHeaderValues(*gather, "Trace", "ConnectionID", {1, 1, 2, 1}, 3);
    // Four distinct values for a stored column of zeros: whichever trace is written shows up by
    // its own number.
    Tarnwick::Test::setHeaderValues(*gather, "Trace", "Pick_User", {10.5, 20.25, 30, 40.125});
    Tarnwick::Test::setHeaderValues(*gather, "Trace", "Killed", {1.6, 0, 0, 0}, 1);
    // Trace 2 is flagged but belongs to connection 2, and trace 3 belongs to connection 1 but is
    // not flagged. Traces 0 and 1 meet both conditions, so 10.5 and 20.25 are the values that
    // reach the file.
    const bool flagged[] = {true, true, true, false};
    for (int32_t i = 0; i < 4; ++i) gather->getTrace(i, false)->setFlag("PickModified", flagged[i]);
    EXPECT_TRUE(m_sql.updateTraceFromGather(file, gather, "Pick_User", 1));
    EXPECT_EQ(queryRows(file.text(), "SELECT Pick_User FROM Trace ORDER BY Counter"), Rows({"10.5", "20.25", "0.0", "0.0"}));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(gather->getTrace(i, false)->getFlag("PickModified", false), i == 2) << i;
    // An integer header is bound as an integer, rounded.
    gather->getTrace(0, false)->setFlag("PickModified", true);
    // The first update cleared the flag of trace 0, so it was set again above; without that this
    // call would find nothing to write. The header value 1.6 is stored as 2.
    EXPECT_TRUE(m_sql.updateTraceFromGather(file, gather, "Killed", 1));
    EXPECT_EQ(queryRows(file.text(), "SELECT typeof(Killed), Killed FROM Trace WHERE Counter = 0"), Rows({"integer|2"}));

    // Pick record: in the order added (a later pick of a Counter wins), then
    // the record is empty.
    auto picks = StreamBatchPickData_File::create();
    picks->PickName = "Pick_User";
    // Counter 2 is picked twice. The writes run in order, 7.5 then 8.25 then 9.5, so Counter 2
    // ends at 9.5 and Counter 3 at 8.25.
    picks->add(2, 7.5f);
    picks->add(3, 8.25f);
    picks->add(2, 9.5f);
    EXPECT_TRUE(m_sql.updateTraceFromPicks(file, picks));
    EXPECT_EQ(queryRows(file.text(), "SELECT Pick_User FROM Trace WHERE Counter >= 2 ORDER BY Counter"),
              Rows({"9.5", "8.25"}));
    EXPECT_TRUE(picks->Map.empty());
    EXPECT_TRUE(picks->m_arrivals.empty());
    // A successful write empties the picks but keeps the column name, so the same record can go on
    // collecting.
    EXPECT_EQ(picks->PickName, "Pick_User");
    // A column the database lacks: nothing written, the picks stay.
    picks->PickName = "Pick_Other";
    picks->add(1, 1.0f);
    // In contrast to updateColumn, a pick write does not add the column it lacks.
    EXPECT_FALSE(m_sql.updateTraceFromPicks(file, picks));
    EXPECT_EQ(picks->m_arrivals.size(), 1u);

    // Table: every row for a negative connection ID, else the connection's
    // rows; a double column keeps its precision.
    auto offsets = std::make_shared<Table>("Offsets", 3);
    const int32_t counter = offsets->column_add("Counter", ColumnType::Int64);
    const int32_t connection = offsets->column_add("ConnectionID", ColumnType::Int64);
    const int32_t offset = offsets->column_add("Offset", ColumnType::Double);
    // These IDs differ from the database, where every trace has ConnectionID 1. Rows 0 and 2 are
    // written all the same, so the filter works on the ConnectionID of the table passed in, not on
    // the stored one.
    const int64_t connections[] = {5, 6, 5};
    for (uint64_t r = 0; r < 3; ++r) {
        offsets->putInt64(r, counter, static_cast<int64_t>(r));
        offsets->putInt64(r, connection, connections[r]);
        // A float near this size moves in steps of 0.125 and would turn 1234567.891 into
        // 1234567.875, so a detour through float would be noticed.
        offsets->putDouble(r, offset, 1234567.891 + static_cast<double>(r));
    }
    EXPECT_TRUE(m_sql.updateTraceFromTable(file, offsets, "Offset", 5));
    EXPECT_EQ(queryDouble(file.text(), "SELECT Offset FROM Trace WHERE Counter = 0"), 1234567.891);
    // Row 1 has connection 6 and was skipped by the call for connection 5; the call with -1 below
    // then fills it.
    EXPECT_EQ(queryDouble(file.text(), "SELECT Offset FROM Trace WHERE Counter = 1"), -999999.0);
    EXPECT_EQ(queryDouble(file.text(), "SELECT Offset FROM Trace WHERE Counter = 2"), 1234569.891);
    EXPECT_TRUE(m_sql.updateTraceFromTable(file, offsets, "Offset", -1));
    EXPECT_EQ(queryDouble(file.text(), "SELECT Offset FROM Trace WHERE Counter = 1"), 1234568.891);
}

TEST_F(SqliteSharedTest, APendingUpdateWithoutEntriesDoesNotOpenTheFile)
{
    const auto file = path("none.db");
    // The pending update sits in fields of the shared instance: a column name, and lists that
    // belong together by position. They are cleared here because an earlier test may have left
    // entries.
    m_sql.m_updateColumn = "Pick_User";
    m_sql.m_updateInt64.clear();
    m_sql.m_updateDouble.clear();
    m_sql.m_updateCounter.clear();
    // Nothing to do is a success, and it is decided before the open, which would otherwise have
    // created none.db.
    EXPECT_TRUE(m_sql.runUpdate(file, true));
    EXPECT_FALSE(exists(file));

    // Lists of different lengths are refused before anything is opened.
    m_sql.m_updateCounter = {1, 2};
    // Two counters against one value: the second counter would have no partner at its position.
    m_sql.m_updateDouble = {1.0};
    m_sql.m_updateInt64 = {1, 2};
    Reports reports;
    EXPECT_FALSE(m_sql.runUpdate(file, true));
    EXPECT_EQ(reports.messages(), Rows({"SqliteShared::runUpdate lists of different lengths"}));
    EXPECT_FALSE(exists(file));
    // The instance lives on after this test, so the refused counters must not stay pending for the
    // next user.
    m_sql.m_updateCounter.clear();
}

// Names that come from data are names, never part of a statement.
TEST_F(SqliteSharedTest, ANameHoldingSqlIsStoredAsANameAndDropsNothing)
{
    // Pasted bare into an UPDATE, this would finish the assignment, drop the table and comment out
    // the rest. Each call below has to carry it through as one quoted name.
    const std::string evil = "Pick_X = 0; DROP TABLE Trace; --";
    const auto file = path("t.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(3), true));

    EXPECT_TRUE(m_sql.addColumn(file, "Trace", evil, 6));
    EXPECT_TRUE(m_sql.columnExists(file, "Trace", evil));
    // Gives no result to check here; the count of indexes at the end of the test shows that it
    // worked.
    m_sql.createIndex(file, "Trace", evil);

    auto values = std::make_shared<Table>("Trace", 1);
    values->putInt64(0, values->column_add("TraceID", ColumnType::Int64), 1);
    values->putDouble(0, values->column_add(evil, ColumnType::Double), 4.5);
    EXPECT_TRUE(m_sql.updateColumn(file, values, "Trace", evil, "TraceID"));

    auto picks = StreamBatchPickData_File::create();
    picks->PickName = evil;
    picks->add(2, 6.5f);
    EXPECT_TRUE(m_sql.updateTraceFromPicks(file, picks));

    auto appended = traceTable(1);
    // Gives the appended row TraceID 10, clear of the stored 0 to 2.
    appended->putInt64(0, 0, 10);
    appended->putDouble(0, appended->column_add(evil, ColumnType::Double), 8.5);
    EXPECT_TRUE(m_sql.appendTable(file, appended, true));

    auto evilTable = std::make_shared<Table>(evil, 1);
    // Order is an SQL keyword, so this column needs quoting too, although it looks like an
    // ordinary word.
    evilTable->putInt64(0, evilTable->column_add("Order", ColumnType::Int64), 3);
    EXPECT_TRUE(m_sql.createTable(file, evilTable, true));
    EXPECT_EQ(m_sql.rowCount(file, evil), 1);
    EXPECT_EQ(m_sql.columns(file, evil), Rows({"Order"}));

    EXPECT_EQ(m_sql.tables(file), Rows({evil, "Trace"}));
    // Three rows from the start plus the appended one; had the text run as SQL, the table would be
    // gone.
    EXPECT_EQ(m_sql.rowCount(file, "Trace"), 4);
    // Each row vouches for one route: 0 kept the default from addColumn, 1 was set by
    // updateColumn, 2 by the pick record, and 10 came in with the append. The name holds no double
    // quote, so wrapping it in quotes by hand is enough here.
    EXPECT_EQ(queryRows(file.text(), "SELECT TraceID, \"" + evil + "\" FROM Trace ORDER BY TraceID"),
              Rows({"0|-999999.0", "1|4.5", "2|6.5", "10|8.5"}));
    EXPECT_EQ(queryRows(file.text(), "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), Rows({"1"}));
}

TEST(SqliteSharedNames, PlainIdentifiersStandAsTheyAreAndOthersAreQuoted)
{
    struct Case {
        const char* name;
        const char* written;
    };
    // Quotes are put around a name that starts with a digit, is a keyword, or has a character
    // other than letters, digits and underscores. A double quote inside the name is doubled, as
    // SQL requires.
    const std::vector<Case> cases = {
        {"Pick_User", "Pick_User"},     {"_x1", "_x1"},           {"Trace", "Trace"},
        {"1st", "\"1st\""},             {"Order", "\"Order\""},   {"My Pick", "\"My Pick\""},
        {"a\"b", "\"a\"\"b\""},         {"", "\"\""},             {"Pick-1", "\"Pick-1\""},
        {"x'; --", "\"x'; --\""},
    };
    for (const auto& c : cases) EXPECT_EQ(SqliteShared::sql_name(c.name), c.written) << c.name;
    // Underscore and percent are wildcards in LIKE, and the backslash is the escape sign itself,
    // so all three get a backslash in front. The C++ literals double each backslash: the input
    // holds one and the result four.
    EXPECT_EQ(SqliteShared::like_escaped("a_b%c\\d"), "a\\_b\\%c\\\\d");
}

TEST(SqliteSharedBusy, TheHandlerSleepsAndPrintsFromTheFifthCallAndGivesUpAtOneHundred)
{
    struct Case {
        int count;
        int answer;
        const char* printed;
    };
    // SQLite passes the number of earlier calls for the same lock, starting at 0, so a count of 4
    // is the fifth call. An answer of 1 means try again; the 0 at count 100 makes SQLite give up
    // and return its busy error.
    const std::vector<Case> cases = {{0, 1, ""}, {3, 1, ""}, {4, 1, "attempt: 4\n"}, {99, 1, "attempt: 99\n"},
                                     {100, 0, "attempt: 100\n"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(SqliteShared::busy_handler(nullptr, c.count), c.answer) << c.count;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.count;
    }
}

}  // namespace

// The soundness check judges a file as SQLite reads it and never writes it:
// a damaged file is named with SQLite's own words, a missing table or column
// by its name, and the bytes stay as they were (a missing file is not made).
TEST_F(SqliteSharedTest, FaultNamesWhatSQLiteCannotReadAndNeverWrites)
{
    // The column is asked for in small letters though the table has Pick_User: the sound case
    // passes only if names are compared without regard to case.
    const std::vector<SqliteShared::TableNeed> needs = {{"Trace", {"Counter", "pick_user"}}};
    // A file that cannot be opened gives an empty array, so the comparison with the bytes read
    // before the check would expose it.
    const auto bytesOf = [](const RootPath& file) {
        QFile f(QString::fromStdString(file.text()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
        const char* what;
        std::function<void(const RootPath&)> damage;
        const char* fault;  // empty: sound
    };
    // Returns a damage step that overwrites n bytes at the given place. The values are captured by
    // copy because the step runs after this call has returned.
    const auto zeroed = [](qint64 at, int n) {
        return [at, n](const RootPath& file) {
            QFile f(QString::fromStdString(file.text()));
            // ReadWrite leaves the rest of the file alone; opening with WriteOnly would cut it to
            // nothing first.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(at));
            ASSERT_EQ(f.write(QByteArray(n, '\0')), n);
        };
    };
    // The first 100 bytes are SQLite's file header, and offset 4096 is where the second page
    // starts when pages have 4096 bytes. A file of zero length is a valid empty database to
    // SQLite, so that case is reported as a missing table and not as damage.
    const Case cases[] = {
        {"sound", [](const RootPath&) {}, ""},
        {"its header zeroed", zeroed(0, 100), ": file is not a database"},
        {"its second page zeroed", zeroed(4096, 4096), "database disk image is malformed"},
        {"cut in half", [](const RootPath& f) { ASSERT_TRUE(QFile::resize(QString::fromStdString(f.text()), QFileInfo(QString::fromStdString(f.text())).size() / 2)); },
         "database disk image is malformed"},
        {"with a trigger planted",
         [this](const RootPath& f) {
             ASSERT_TRUE(m_sql.runStatement(f, "CREATE TRIGGER wipe AFTER UPDATE ON Trace BEGIN DELETE FROM Trace; END"));
         },
         " holds a trigger 'wipe', which this program does not make"},
        {"with a view planted",
         [this](const RootPath& f) { ASSERT_TRUE(m_sql.runStatement(f, "CREATE VIEW v AS SELECT * FROM Trace")); },
         " holds a view 'v', which this program does not make"},
        {"emptied", [](const RootPath& f) { ASSERT_TRUE(QFile::resize(QString::fromStdString(f.text()), 0)); },
         " holds no table Trace"},
        {"without the column", [this](const RootPath& f) { ASSERT_TRUE(m_sql.runStatement(f, "ALTER TABLE Trace DROP COLUMN Pick_User")); },
         " has no column pick_user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RootPath file = path((std::string(c.what) + ".db").c_str());
        // With 2000 rows the table takes up many pages, so there is a second page to blank and a
        // half to cut away.
        ASSERT_TRUE(m_sql.createTable(file, traceTable(2000), true));
        c.damage(file);
        // Read after the damage and before the check, so a difference later can come from the
        // check alone.
        const QByteArray before = bytesOf(file);
        std::vector<int64_t> rows;
        const std::string fault = m_sql.fault(file, needs, &rows);
        if (std::string(c.fault).empty()) {
            EXPECT_EQ(fault, "");
            // One count for each needed table, in this case the single table Trace.
            EXPECT_EQ(rows, std::vector<int64_t>{2000});
        } else {
            EXPECT_NE(fault.find(file.text()), std::string::npos) << fault;
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        }
        EXPECT_EQ(bytesOf(file), before);
        // A journal file would mean that the check had begun a write of its own.
        EXPECT_FALSE(exists(file.suffixed("-journal")));
    }
    const RootPath missing = path("missing.db");
    EXPECT_NE(m_sql.fault(missing, needs), "");
    EXPECT_FALSE(exists(missing));
}

// A trigger planted in a file does nothing on the program's connections:
// an update leaves every row there.
TEST_F(SqliteSharedTest, APlantedTriggerDoesNotFire)
{
    const RootPath file = path("planted.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(50), true));
    // If this fired, the first update would empty the table, so the row count after the update
    // decides the test.
    ASSERT_TRUE(m_sql.runStatement(file, "CREATE TRIGGER wipe AFTER UPDATE ON Trace BEGIN DELETE FROM Trace; END"));
    ASSERT_TRUE(m_sql.runStatement(file, "UPDATE Trace SET Pick_User = 7 WHERE Counter < 10"));
    EXPECT_EQ(m_sql.rowCount(file, "Trace"), 50);
    // Proves that the update itself took effect, on the ten rows with Counter 0 to 9. Otherwise 50
    // remaining rows could just mean that nothing had run.
    const auto picked = m_sql.extractData(file, "n", "SELECT count(*) FROM Trace WHERE Pick_User = 7");
    ASSERT_EQ(picked->row_count(), 1);
    EXPECT_EQ(picked->getInt64(0, 0), 10);
}

// A pick write counts the rows that stand after each of its statements: a
// trace that is gone from the file (deleted by another program, or a
// Counter the file never held) fails the whole write, reported once with
// that Counter, and no pick of it is stored.
TEST_F(SqliteSharedTest, APickWriteWhoseTraceIsGoneStoresNothing)
{
    const RootPath file = path("gone.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(4), true));
    // Leaves Counter 0, 1 and 3, so the middle one of the three picks below has no row to go to.
    ASSERT_TRUE(m_sql.runStatement(file, "DELETE FROM Trace WHERE Counter = 2"));
    auto picks = StreamBatchPickData_File::create();
    picks->PickName = "Pick_User";
    // This pick comes before the one that fails and its statement succeeds, so the count of 0
    // below shows that it was rolled back.
    picks->add(1, 7.5f);
    picks->add(2, 8.25f);
    picks->add(3, 9.5f);
    Tarnwick::Test::Reports reports;
    EXPECT_FALSE(m_sql.updateTraceFromPicks(file, picks));
    EXPECT_EQ(queryRows(file.text(), "SELECT count(*) FROM Trace WHERE Pick_User <> 0"), Rows({"0"}));
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_NE(reports.messages()[0].find("Counter 2 failed (it changed 0 rows of the database, not one)"),
              std::string::npos)
        << reports.messages()[0];
    EXPECT_EQ(picks->m_arrivals.size(), 3u) << "the picks stay for the next save";
}

// The full check reads every page once for each state of a file: a gather
// BLOB whose overflow chain is broken is found, in SQLite's words for the
// page (not its heading), whenever the file is in a state new to the
// check; a file changed behind the check's back with its size and time kept
// is judged as it was.
TEST_F(SqliteSharedTest, FaultChecksEveryPageOnceForEachStateOfTheFile)
{
    const RootPath file = path("gathers.db");
    ASSERT_TRUE(m_sql.buffer_table_create(file, "Gathers", SqliteShared::BlobKey::ID));
    // 64 KiB cannot fit in one database page, so SQLite spreads the BLOB over a chain of overflow
    // pages.
    auto blob = std::make_shared<Buffer>(65536);
    std::memset(blob->data(), 0xAB, 65536);
    // The bytes went in through data() and not through a put method, so the position that marks
    // the filled length is set by hand.
    blob->m_position = 65536;
    ASSERT_TRUE(m_sql.buffer_id_write(file, "Gathers", 1, blob));
    const std::vector<SqliteShared::TableNeed> needs = {{"Gathers", {}}};
    // Results of full checks are remembered in the shared instance; dropping them makes sure that
    // the next call really reads the pages.
    m_sql.quickChecks_forget();
    EXPECT_EQ(m_sql.fault(file, needs), "");

    // The first overflow page of the BLOB: its next-page number, then the
    // BLOB's bytes; the number is made one no page has.
    QFile f(QString::fromStdString(file.text()));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray bytes = f.readAll();
    const qint64 pageSize = 4096;
    // Bytes 16 and 17 of the header hold the page size, high byte first: 0x10 and 0x00 give 16 *
    // 256 + 0 = 4096. The search below steps by this size and would miss the pages if it differed.
    ASSERT_EQ(static_cast<unsigned char>(bytes[16]) * 256 + static_cast<unsigned char>(bytes[17]), pageSize);
    qint64 overflow = -1;
    // Starts at the second page because the first begins with the file header. A match has 0xAB in
    // everything after its first four bytes, which are the link to the next page of the chain.
    for (qint64 at = pageSize; at + pageSize <= bytes.size() && overflow < 0; at += pageSize)
        if (bytes.mid(at + 4, pageSize - 4) == QByteArray(pageSize - 4, '\xAB')) overflow = at;
    ASSERT_GT(overflow, 0);
    struct stat before {};
    // Taken before the damage, since the old times have to be put back afterwards.
    ASSERT_EQ(::stat(file.text().c_str(), &before), 0);
    ASSERT_TRUE(f.seek(overflow));
    // Written high byte first this is page 2147483647, far beyond the end of this small file. Four
    // bytes replace four, so the size stays the same.
    ASSERT_EQ(f.write(QByteArray("\x7F\xFF\xFF\xFF", 4)), 4);
    // Closing flushes the write. Done after the times are restored, it would give the file a new
    // modification time and spoil the next step.
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.text().c_str(), times, 0), 0);
    // The chain is broken by now, yet the answer is still sound: size and time match the state
    // already checked, so the pages are not read again.
    EXPECT_EQ(m_sql.fault(file, needs), "");

    // A new time is a new state of the file: checked whole again.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.text().c_str(), nullptr, 0), 0);
    // The null argument above set the times to now. With its time changed the file counts as new,
    // and the full read finds the broken link.
    const std::string fault = m_sql.fault(file, needs);
    EXPECT_EQ(fault.rfind("SQLite finds " + file.text() + " damaged: ", 0), 0u) << fault;
    EXPECT_NE(fault.find("Page "), std::string::npos) << fault;
    // SQLite's integrity report may begin with a heading line set in asterisks; the message should
    // go straight to the finding about the page.
    EXPECT_EQ(fault.find("***"), std::string::npos) << fault;
}

// A write that did not end leaves its journal beside the file: the check
// lets SQLite roll it back, as every connection that writes would, and
// judges the file as it was before that write.
TEST_F(SqliteSharedTest, FaultRollsBackAJournalThatAnUnfinishedWriteLeft)
{
    const RootPath file = path("Survey.db");
    ASSERT_TRUE(m_sql.createTable(file, traceTable(2000), true));
    // Kept as a fingerprint of the contents: Counter 0 to 1999 adds up to 1999000 over 2000 rows.
    const Rows before = queryRows(file.text(), "SELECT sum(Counter), count(*) FROM Trace");
    // A child writes in a transaction that spills to the file, and is ended
    // before its commit.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.text().c_str(), &db);
        // A cache of one page forces changed pages into the database file before any commit.
        // Without that the changes could stay in memory, and there would be nothing to roll back.
        sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE Trace SET Counter = -1; DELETE FROM Trace WHERE TraceID > 10;",
                     nullptr, nullptr, nullptr);
        // Ends the process at once, without closing the connection, which would roll back and
        // remove the journal. It also skips destructors and exit handlers, so the child does not
        // delete the temporary folder the parent still uses.
        std::_Exit(0);
    }
    int status = 0;
    // The child's file locks go when it ends. SQLite treats a journal as left over only if no
    // other process still holds the write lock, so the check must not start earlier.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure the child did leave an unfinished write; otherwise the rest would pass without
    // testing a rollback.
    ASSERT_TRUE(exists(file.suffixed("-journal")));
    testing::internal::CaptureStdout();
    std::vector<int64_t> rows;
    EXPECT_EQ(m_sql.fault(file, {{"Trace", {"Counter"}}}, &rows), "");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("holds a write that did not end"), std::string::npos);
    // The child had deleted the rows with TraceID above 10, which would leave 11; a count of 2000
    // means that the rollback came before the counting.
    EXPECT_EQ(rows, std::vector<int64_t>{2000});
    EXPECT_EQ(queryRows(file.text(), "SELECT sum(Counter), count(*) FROM Trace"), before);
}
