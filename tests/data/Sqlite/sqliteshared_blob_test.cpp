/*
 * Checks how blobs are written to and read from a SQLite file through the shared access object, in
 * tables keyed by an ID, by a label or by a pair of integers. Each test runs on a database file of
 * its own in a temporary directory. Tests write small buffers built from hex text, then look at
 * the result twice: through the access object's own reads, and through a separate read-only
 * connection or the sqlite3 program, so that a mistake shared by write and read still shows.
 * Failures are checked by their return value, by the reported messages in order and by the rows
 * left behind.
 */
#include "data/Sqlite/sqliteshared.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmorafilesystem.h"

#include "data/Gather/gather.h"

#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::execDirect;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::queryRows;
using Tarnwick::Test::Reports;

namespace {

using Rows = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The framework builds a new fixture for each test, so the directory and the database name are new
// each time, while the access object is the same one throughout. Whatever that object remembers
// between calls therefore outlives a single test.
class SqliteBlobTest : public ::testing::Test {
protected:
    RootPath path(const std::string& name) const
    {
        return VelmoraAppData::root_path_of(m_dir.path().toStdString()).child(name);
    }

    // Must stay declared before m_file: members are initialised in declaration order, and m_file's
    // initialiser calls path(), which asks this directory for its location. The directory and the
    // database in it are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
    SqliteShared& m_sql = SqliteShared::instance();
    const RootPath m_file = path("blobs.db");
};

// A buffer that holds the bytes before its cursor, as a writer leaves it.
std::shared_ptr<Buffer> filled(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    // The 4 is only a starting size. One payload below is 14 bytes long, so putBytes has to make
    // room. It also leaves the cursor behind the last byte, and the writes take the cursor as the
    // number of bytes to store.
    auto b = std::make_shared<Buffer>(4);
    b->putBytes(bytes.data(), bytes.size());
    return b;
}

// Goes by length(), not by the cursor: a buffer that was read back has its cursor at 0, and
// counting up to there would compare nothing.
Bytes bytesOf(const Buffer& b)
{
    return Bytes(b.data(), b.data() + b.length());
}

// Follows one ID table from its creation by a read, through replacing a row, to empty and absent
// buffers. A read returns a usable buffer even when there is no row, so only the found flag tells
// a missing row from a stored empty one.
TEST_F(SqliteBlobTest, IdRowsAreReplacedAndMissingOnesReadEmpty)
{
    // Starts as true so that the read has to clear it; a read that left the flag alone would fail
    // the next check.
    bool found = true;
    Reports creating;
    auto none = m_sql.buffer_id_read(m_file, "Gathers", 7, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(bytesOf(*none), Bytes(10, 0));
    EXPECT_EQ(creating.messages(), Rows({"Creating table Gathers"}));
    // Needs the sqlite3 program on the search path; without it cliLines returns no lines and this
    // check fails.
    EXPECT_EQ(Tarnwick::Test::cliLines(m_file.text(), ".schema Gathers"), Rows({"CREATE TABLE Gathers (ID INTEGER primary key, Data BLOB);"}));

    ASSERT_TRUE(m_sql.buffer_id_write(m_file, "Gathers", 7, filled("01 02 03")));
    ASSERT_TRUE(m_sql.buffer_id_write(m_file, "Gathers", 7, filled("04 05")));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID, hex(Data) FROM Gathers"), Rows({"7|0405"}));
    auto back = m_sql.buffer_id_read(m_file, "Gathers", 7, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(bytesOf(*back), hexToBytes("04 05"));
    // The cursor is back at the start, so a reader can begin at once without rewinding.
    EXPECT_EQ(back->position(), 0u);

    // Here the table exists and only the row is missing; found was true from the read before and
    // has to be cleared again.
    m_sql.buffer_id_read(m_file, "Gathers", 8, found);
    EXPECT_FALSE(found);

    // A buffer whose cursor is at 0 is an empty BLOB; it reads back found,
    // as the 10 zeroed bytes of an empty buffer.
    ASSERT_TRUE(m_sql.buffer_id_write(m_file, "Gathers", 9, std::make_shared<Buffer>(10)));
    // SQLite keeps an empty BLOB apart from NULL. Had NULL been stored, typeof would give "null"
    // and the length would be NULL too.
    EXPECT_EQ(queryRows(m_file.text(), "SELECT typeof(Data), length(Data) FROM Gathers WHERE ID = 9"), Rows({"blob|0"}));
    Reports empty;
    auto zero = m_sql.buffer_id_read(m_file, "Gathers", 9, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(bytesOf(*zero), Bytes(10, 0));
    EXPECT_EQ(empty.messages(), Rows({"length == 0"}));

    // No buffer: the ID and pair forms make the table first, the label form
    // does not.
    Reports nothing;
    EXPECT_FALSE(m_sql.buffer_id_write(m_file, "ByID", 1, nullptr));
    EXPECT_FALSE(m_sql.buffer_twoint_write(m_file, "ByPair", 1, 2, nullptr));
    EXPECT_FALSE(m_sql.buffer_label_write(m_file, "ByLabel", "x", nullptr));
    EXPECT_EQ(nothing.messages(), Rows({"empty buffer", "empty buffer", "empty buffer"}));
    // Gathers was made first but comes last, so the list does not follow the order of creation.
    // ByLabel is absent because the label form gave up before making its table.
    EXPECT_EQ(m_sql.tables(m_file), Rows({"ByID", "ByPair", "Gathers"}));
    EXPECT_EQ(m_sql.rowCount(m_file, "ByID") + m_sql.rowCount(m_file, "ByPair"), 0);
}

// The deletion of the key and the insertion share one transaction.
TEST_F(SqliteBlobTest, AWriteThatFailsKeepsTheOldRow)
{
    ASSERT_TRUE(m_sql.buffer_id_write(m_file, "Gathers", 7, filled("AA")));
    ASSERT_TRUE(m_sql.buffer_label_write(m_file, "Info", "Description", filled("BB")));
    ASSERT_TRUE(m_sql.buffer_twoint_write(m_file, "Cells", 1, 2, filled("CC")));
    // Triggers that refuse every insert make each write fail.
    const SqliteShared::TriggersForTests triggers;
    // The triggers are made over a second connection. They fire at the INSERT, when the old row
    // has already been deleted inside the transaction. ABORT undoes only the refused statement, so
    // the old row comes back only if the whole transaction is rolled back.
    ASSERT_TRUE(execDirect(m_file.text(),
                           "CREATE TRIGGER r1 BEFORE INSERT ON Gathers BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER r2 BEFORE INSERT ON Info BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER r3 BEFORE INSERT ON Cells BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    Reports reports;
    EXPECT_FALSE(m_sql.buffer_id_write(m_file, "Gathers", 7, filled("01")));
    EXPECT_FALSE(m_sql.buffer_label_write(m_file, "Info", "Description", filled("02")));
    EXPECT_FALSE(m_sql.buffer_twoint_write(m_file, "Cells", 1, 2, filled("03")));
    // The two ID lists are read in step, giving the pairs (1, 2) and (4, 4). The first is refused,
    // and neither may be left in the table.
    EXPECT_FALSE(m_sql.buffer_twoint_append(m_file, "Cells", {1, 4}, {2, 4}, {filled("04"), filled("05")}));
    // The three single writes report the refusal from sqlite3_finalize, the bulk append from
    // sqlite3_step, so the texts differ for the same cause.
    EXPECT_EQ(reports.messages(),
              Rows({"Failed sqlite3_finalize = refused", "Failed sqlite3_finalize = refused",
                    "Failed sqlite3_finalize = refused", "sqlite3_step : refused"}));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT hex(Data) FROM Gathers"), Rows({"AA"}));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT hex(Data) FROM Info"), Rows({"BB"}));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID1, ID2, hex(Data) FROM Cells"), Rows({"1|2|CC"}));
}

// The list form replaces each ID's row, all rows in one transaction.
TEST_F(SqliteBlobTest, IdListsReplaceTheirRowsAllOrNone)
{
    // ID 2 exists beforehand, so the list below has to replace one row and add two.
    ASSERT_TRUE(m_sql.buffer_id_write(m_file, "Plane", 2, filled("AA")));
    ASSERT_TRUE(m_sql.buffer_id_write_list(m_file, "Plane", {1, 2, 3}, {filled("01"), filled("02"), filled("03")}));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID, hex(Data) FROM Plane ORDER BY ID"), Rows({"1|01", "2|02", "3|03"}));

    Reports reports;
    EXPECT_FALSE(m_sql.buffer_id_write_list(m_file, "Plane", {1, 2}, {filled("04")}));
    EXPECT_FALSE(m_sql.buffer_id_write_list(m_file, "Plane", {1}, {nullptr}));
    const SqliteShared::TriggersForTests triggers;
    // The trigger refuses ID 3 only. In the list {1, 3} the row for ID 1 is accepted with 05
    // before ID 3 fails, so finding 1|01 afterwards shows that an accepted row is taken back as
    // well.
    ASSERT_TRUE(execDirect(m_file.text(), "CREATE TRIGGER r BEFORE INSERT ON Plane WHEN NEW.ID = 3 BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_FALSE(m_sql.buffer_id_write_list(m_file, "Plane", {1, 3}, {filled("05"), filled("06")}));
    EXPECT_EQ(reports.messages(), Rows({"SqliteShared::buffer_id_write_list lists of different lengths 2 1",
                                        "empty buffer", "sqlite3_step : refused"}));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID, hex(Data) FROM Plane ORDER BY ID"), Rows({"1|01", "2|02", "3|03"}));
}

// A buffer's cursor is checked against the database's limit and against the buffer's own size
// before any row changes. The first case breaks both rules and gets the limit message, so the
// limit is tested first.
TEST_F(SqliteBlobTest, BuffersBeyondTheLengthLimitAreRefusedWhole)
{
    ASSERT_TRUE(m_sql.buffer_id_write(m_file, "Gathers", 7, filled("AA")));
    // The cursor is 64 bits wide for the second case: (1 << 32) + 3 cut to 32 bits would be 3,
    // which fits the 10 bytes and would pass as a valid size. The cursor of 500 is far below the
    // limit and is refused only because the buffer has 10 bytes.
    struct Case {
        uint64_t cursor;
        const char* message;
    };
    // The cursor alone is moved: the bytes are never touched.
    const std::vector<Case> cases = {
        {1000000001ULL, "Buffer of 1000000001 bytes is larger than the database's limit of 1000000000 bytes"},
        {(1ULL << 32) + 3, "Buffer of 4294967299 bytes is larger than the database's limit"},
        {500, "Buffer cursor 500 lies beyond its 10 bytes"},
    };
    for (const auto& c : cases) {
        auto big = std::make_shared<Buffer>(10);
        big->m_position = c.cursor;
        Reports reports;
        EXPECT_FALSE(m_sql.buffer_id_write(m_file, "Gathers", 7, big)) << c.cursor;
        EXPECT_FALSE(m_sql.buffer_twoint_append(m_file, "Cells", {1}, {1}, {big})) << c.cursor;
        ASSERT_EQ(reports.messages().size(), 2u) << c.cursor;
        // rfind with position 0 matches at the start only, so the message may go on after the
        // expected text. The append's message is counted above but not compared.
        EXPECT_EQ(reports.messages()[0].rfind(c.message, 0), 0u) << reports.messages()[0];
    }
    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID, hex(Data) FROM Gathers"), Rows({"7|AA"}));
    EXPECT_EQ(m_sql.rowCount(m_file, "Cells"), 0);
}

// A sort's description written under "Sort_A" must not remove "SortXA".
TEST_F(SqliteBlobTest, LabelsMatchIgnoringCaseAndOnlyThemselves)
{
    ASSERT_TRUE(m_sql.buffer_label_write(m_file, "Info", "Grid", filled("01 02")));
    // The label is stored as text with its terminating zero: 47 72 69 64 is "Grid", followed by
    // 00. A comparison with = 'Grid' from outside would therefore not match this row.
    EXPECT_EQ(queryRows(m_file.text(), "SELECT typeof(Label), hex(Label) FROM Info"), Rows({"text|4772696400"}));
    bool found = false;
    EXPECT_EQ(bytesOf(*m_sql.buffer_label_read(m_file, "Info", "grid", found)), hexToBytes("01 02"));
    EXPECT_TRUE(found);
    EXPECT_EQ(bytesOf(*m_sql.buffer_label_read(m_file, "Info", "GRID", found)), hexToBytes("01 02"));
    // The apostrophe would end a quoted SQL string early if the label were pasted into the
    // statement unescaped.
    ASSERT_TRUE(m_sql.buffer_label_write(m_file, "Info", "O'Hara", filled("03")));
    EXPECT_EQ(bytesOf(*m_sql.buffer_label_read(m_file, "Info", "o'hara", found)), hexToBytes("03"));
    EXPECT_TRUE(found);

    // In each pair the label, taken as a LIKE pattern, could match its sibling, as _ stands for
    // one character and % for any run. The third covers the escape character: escaping only the _
    // in a\_b gives a\\_b, which reads as a literal backslash followed by a live wildcard and
    // matches a\Xb.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Sort_A", "SortXA"}, {"100%", "100 and more"}, {"a\\_b", "a\\Xb"}};
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [label, sibling] = pairs[i];
        const std::string table = "Sorts" + std::to_string(i);
        // The sibling goes in first, so that a label write that deletes too much would remove it.
        // The second write of the label must replace the first, which leaves two rows: the sibling
        // with 01 and the label with 03.
        ASSERT_TRUE(m_sql.buffer_label_write(m_file, table, sibling, filled("01")));
        ASSERT_TRUE(m_sql.buffer_label_write(m_file, table, label, filled("02")));
        ASSERT_TRUE(m_sql.buffer_label_write(m_file, table, label, filled("03")));
        EXPECT_EQ(m_sql.rowCount(m_file, table), 2) << label;
        EXPECT_EQ(bytesOf(*m_sql.buffer_label_read(m_file, table, sibling, found)), hexToBytes("01")) << label;
        EXPECT_EQ(bytesOf(*m_sql.buffer_label_read(m_file, table, label, found)), hexToBytes("03")) << label;
    }

    // A missing label table is made by a read, quietly.
    Reports reports;
    m_sql.buffer_label_read(m_file, "NewInfo", "x", found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(m_sql.tableExists(m_file, "NewInfo"));
    // Unlike the ID read, which reports "Creating table" in the same situation.
    EXPECT_TRUE(reports.messages().empty());
}

// Both bounds of both key ranges belong to the rectangle, and the rows come sorted by ID1, then
// ID2, whatever order they were written in.
TEST_F(SqliteBlobTest, RectanglesAreReadInclusiveInKeyOrder)
{
    const std::vector<std::pair<int64_t, int64_t>> cells = {{3, 1}, {2, 0}, {3, 0}, {2, 1}, {1, 0}, {2, 2}};
    for (const auto& [i, j] : cells) {
        auto b = std::make_shared<Buffer>(4);
        // Each cell's byte spells its key in hex: (3, 1) gives 3 * 16 + 1 = 0x31. The order of the
        // bytes read back thus shows the order of the keys.
        b->putBytes(std::vector<uint8_t>{static_cast<uint8_t>(i * 16 + j)}.data(), 1);
        ASSERT_TRUE(m_sql.buffer_twoint_write(m_file, "Cells", i, j, b));
    }
    std::vector<std::shared_ptr<Buffer>> out;
    // With the last argument true the read prints its statement to standard output, which is
    // caught here and compared word for word.
    testing::internal::CaptureStdout();
    m_sql.buffer_twoint_read(m_file, "Cells", 2, 3, 0, 1, out, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SqliteShared::buffer_twoint_read SELECT Data FROM Cells WHERE ID1 >= 2 AND ID1 <= 3 AND ID2 >= 0 AND "
              "ID2 <= 1 ORDER BY ID1 ASC, ID2 ASC;\n");
    Bytes seen;
    for (const auto& b : out) seen.push_back(b->data()[0]);
    EXPECT_EQ(seen, Bytes({0x20, 0x21, 0x30, 0x31}));
    // The reversed range 3 to 2 matches nothing. out still holds the four buffers of the read
    // before, so the read has to clear it.
    m_sql.buffer_twoint_read(m_file, "Cells", 3, 2, 0, 1, out, false);
    EXPECT_TRUE(out.empty());

    bool found = false;
    EXPECT_EQ(m_sql.buffer_twoint_read_one(m_file, "Cells", 3, 1, found)->data()[0], 0x31);
    EXPECT_TRUE(found);
    m_sql.buffer_twoint_read_one(m_file, "Cells", 4, 1, found);
    EXPECT_FALSE(found);
}

// The append never looks for existing rows, so a pair may occur more than once, while a single
// write first deletes every row of its pair.
TEST_F(SqliteBlobTest, TheBulkAppendAddsRowsAndASingleWriteReplacesThemAll)
{
    ASSERT_TRUE(m_sql.buffer_twoint_append(m_file, "Planes", {5, 5, 6}, {5, 5, 0},
                                           {filled("01"), filled("02"), filled("03")}));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID1, ID2, hex(Data) FROM Planes ORDER BY rowid"),
              Rows({"5|5|01", "5|5|02", "6|0|03"}));
    std::vector<std::shared_ptr<Buffer>> out;
    m_sql.buffer_twoint_read(m_file, "Planes", 5, 5, 5, 5, out, false);
    EXPECT_EQ(out.size(), 2u);
    // Both rows of (5, 5) give way to one, so three rows become two.
    ASSERT_TRUE(m_sql.buffer_twoint_write(m_file, "Planes", 5, 5, filled("04")));
    EXPECT_EQ(queryRows(m_file.text(), "SELECT ID1, ID2, hex(Data) FROM Planes ORDER BY ID1"),
              Rows({"5|5|04", "6|0|03"}));

    // Lists that do not go together, or a missing buffer: nothing stored.
    Reports reports;
    EXPECT_FALSE(m_sql.buffer_twoint_append(m_file, "Planes", {1, 2}, {1}, {filled("01"), filled("02")}));
    // The first buffer is good and only the second is missing; the row count below shows that the
    // good one was not stored either.
    EXPECT_FALSE(m_sql.buffer_twoint_append(m_file, "Planes", {1, 2}, {1, 2}, {filled("01"), nullptr}));
    EXPECT_EQ(reports.messages(),
              Rows({"SqliteShared::buffer_twoint_append lists of different lengths 2 1 2", "empty buffer"}));
    EXPECT_EQ(m_sql.rowCount(m_file, "Planes"), 2);
}

// Grids, records and pair lists each go through a label row and back. Reading a payload of the
// wrong kind has to end in an empty result, not in misread data.
TEST_F(SqliteBlobTest, TypedPayloadsComeBackAndForeignOnesReadEmpty)
{
    auto grid = std::make_shared<Grid3D>();
    testing::internal::CaptureStdout();
    // Three points span inlines 100 to 102 and crosslines 200 to 201, hence the counts 3 and 2
    // below, although inline 101 has no point of its own. What the import prints is caught and
    // dropped.
    grid->importCSV(3, {100, 102, 100}, {200, 200, 201}, {1000, 1020, 1000}, {4000, 4000, 4020});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(grid->m_valid);
    ASSERT_TRUE(m_sql.buffer_label_write_grid3d(m_file, "Info", "Grid", grid));
    bool found = false;
    auto gridBack = m_sql.buffer_label_read_grid3d(m_file, "Info", "grid", found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(gridBack->m_valid);
    EXPECT_EQ(gridBack->inlineCount(), 3);
    EXPECT_EQ(gridBack->crosslineCount(), 2);
    // (101, 201) is none of the imported points, so the position has to be computed from the
    // restored grid and agree with the original's.
    EXPECT_DOUBLE_EQ(gridBack->cdpX(101, 201), grid->cdpX(101, 201));
    EXPECT_FALSE(m_sql.buffer_label_write_grid3d(m_file, "Info", "Empty", std::make_shared<Grid3D>()));

    auto store = std::make_shared<DataStore>();
    store->value_set("Order", "Shot");
    // Too large for 32 bits, so a value narrowed on the way would not come back equal.
    store->value_set_int64("TraceCount", 123456789012LL);
    ASSERT_TRUE(m_sql.buffer_label_write_datastore(m_file, "Info", "Information", store));
    auto storeBack = m_sql.buffer_label_read_datastore(m_file, "Info", "information", found);
    EXPECT_TRUE(found);
    EXPECT_EQ(storeBack->value_get("Order", ""), "Shot");
    EXPECT_EQ(storeBack->value_get_int64("TraceCount", 0), 123456789012LL);

    ASSERT_TRUE(m_sql.buffer_label_write_list(m_file, "Info", "Pairs", {{1, 2}, {-1, 3}}));
    // The layout is 12 leading bytes, with the count 2 in the second group of four, then 8 bytes
    // for each pair: 12 + 2 * 8 = 28 bytes. Numbers are little-endian, and -1 is FFFFFFFF. LIKE is
    // used because the stored label ends in a zero byte, which = would compare too.
    EXPECT_EQ(queryRows(m_file.text(), "SELECT hex(Data) FROM Info WHERE Label LIKE 'Pairs'"),
              Rows({"2823000002000000000000000100000002000000FFFFFFFF03000000"}));
    // The old entry must be gone after the read: the list is replaced, not added to.
    std::vector<std::pair<int32_t, int32_t>> list = {{9, 9}};
    m_sql.buffer_label_read_list(m_file, "Info", "pairs", list);
    EXPECT_EQ(list, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {-1, 3}}));

    // Payloads of another kind: the grid and record read empty with found
    // false, the list empty; a list whose count runs past its bytes is
    // reported and read as empty.
    ASSERT_TRUE(m_sql.buffer_label_write(m_file, "Info", "Other", filled("01 02 03 04 05 06 07 08 09 0A 0B 0C")));
    EXPECT_FALSE(m_sql.buffer_label_read_grid3d(m_file, "Info", "Other", found)->m_valid);
    EXPECT_FALSE(found);
    EXPECT_FALSE(m_sql.buffer_label_read_datastore(m_file, "Info", "Other", found)->value_exists("Order"));
    EXPECT_FALSE(found);
    m_sql.buffer_label_read_list(m_file, "Info", "Other", list);
    EXPECT_TRUE(list.empty());
    // Begins with the same four bytes as a real list, but its count FF FF FF 7F is 2147483647. Of
    // the 14 bytes, 12 are the leading part, so 2 remain, not even one pair. The count has to be
    // checked against them before anything is sized or read by it.
    ASSERT_TRUE(m_sql.buffer_label_write(m_file, "Info", "Cut", filled("28 23 00 00 FF FF FF 7F 00 00 00 00 01 00")));
    Reports reports;
    list = {{9, 9}};
    m_sql.buffer_label_read_list(m_file, "Info", "Cut", list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(reports.messages(), Rows({"SqliteShared::buffer_label_read_list bad count 2147483647 for 2 bytes"}));
}

// A table that cannot be made (an index holds its name) is reported on the
// first read only, however many reads follow.
TEST_F(SqliteBlobTest, ATableThatCannotBeMadeIsReportedOnce)
{
    // Tables and indexes share one set of names in SQLite, so the index makes every attempt to
    // create a table called Gathers fail.
    ASSERT_TRUE(execDirect(m_file.text(), "CREATE TABLE X (a INTEGER); CREATE INDEX Gathers ON X(a);"));
    Reports reports;
    bool found = true;
    m_sql.buffer_id_read(m_file, "Gathers", 1, found);
    // Taken after the first read, as the mark for the 48 reads that follow: each must still clear
    // found but add no message.
    const size_t first = reports.messages().size();
    EXPECT_TRUE(reports.any("Creating table Gathers"));
    EXPECT_TRUE(reports.any("SqliteShared::buffer_table_create failed "));
    for (int64_t id = 2; id < 50; ++id) {
        m_sql.buffer_id_read(m_file, "Gathers", id, found);
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(reports.messages().size(), first);
}

}  // namespace

// Gathers appended one after the other lie back to back in the buffer, and a
// blob stored in a gather table comes back as the gather it was made from.
TEST_F(SqliteBlobTest, GatherBlobsAppendAtTheCursorAndReadBackFromTheirTable)
{
    auto buffer = std::make_shared<Buffer>(16);
    const int64_t first = m_sql.gather_table_append(Tarnwick::Test::blobGather({0, 1, 2}), buffer, "Shot");
    const int64_t second = m_sql.gather_table_append(Tarnwick::Test::blobGather({3, 4}), buffer, "Shot");
    // A gather takes 20 bytes and then 36 for each trace: 128 bytes for three traces, 92 for two.
    // The return value is the number of bytes added, so the cursor ends at 220.
    EXPECT_EQ(first, 20 + 3 * (28 + 8));
    EXPECT_EQ(second, 20 + 2 * (28 + 8));
    EXPECT_EQ(static_cast<int64_t>(buffer->position()), first + second);

    // Nothing at all for what cannot make a blob.
    struct Case {
        std::shared_ptr<Gather> gather;
        std::string name;
    } nothing[] = {{std::make_shared<Gather>(), "Shot"}, {Tarnwick::Test::blobGather({0}), "S"},
                   {Tarnwick::Test::gatherOfSamples({{1, 2}}), "Station"}};
    for (const auto& c : nothing) {
        EXPECT_EQ(m_sql.gather_table_append(c.gather, buffer, c.name), 0) << c.name;
        // The cursor must not move either: a gather given up halfway would leave stray bytes in
        // front of the next one.
        EXPECT_EQ(static_cast<int64_t>(buffer->position()), first + second) << c.name;
    }
    EXPECT_EQ(m_sql.gather_table_append(Tarnwick::Test::blobGather({0}), nullptr, "Shot"), 0);

    auto blob = std::make_shared<Buffer>(16);
    m_sql.gather_table_append(Tarnwick::Test::blobGather({3, 4}), blob, "Shot");
    m_sql.buffer_table_create(m_file, "ShotGather", SqliteShared::BlobKey::ID);
    ASSERT_TRUE(m_sql.buffer_id_write(m_file, "ShotGather", 11, blob));
    bool found = false;
    auto back = m_sql.buffer_id_read(m_file, "ShotGather", 11, found);
    ASSERT_TRUE(found);
    // The gather is extracted from the cursor onwards, so it has to stand at the blob's first
    // byte.
    back->m_position = 0;
    const auto g = Gather::prestack_gather_extract(back);
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(g->getTrace(1, false)->getHeaderInt64(g->headerIndex("Trace", "Counter")), 4);
    EXPECT_EQ(g->getTrace(0, false)->getHeaderInt64(g->headerIndex("Trace", "StationID")), 20);
    // Samples have to agree within 0.001 only, while the header values above must match exactly.
    EXPECT_NEAR(g->getTrace(1, false)->getSamples()->get(3), 7.0f, 1e-3);
}
