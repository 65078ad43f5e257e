#include "data/Shared/diskarray.h"

#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/datastore.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Shared/disktable_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::fileBytes;
using Tarnwick::Test::fileHex;
using Tarnwick::Test::Reports;
using Tarnwick::Test::traceRows;
using Tarnwick::Test::writeHex;

namespace {

VelmoraFileSystem& fs()
{
    return VelmoraFileSystem::instance();
}

const std::string kFloatHeader =
    "92 D9 09 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

std::string tempPath(const QTemporaryDir& dir, const char* name)
{
    return dir.path().toStdString() + "/" + name;
}

void buildTraces(const std::string& path)
{
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    t.column_add("ShotID", DiskType::Int32);
    t.column_add("StationID", DiskType::Int32);
    t.column_add("Pick_User", DiskType::Float);
    t.column_add("Killed", DiskType::Int32);
    t.table_append(traceRows());
    t.header_save();
    t.lookup_generate();
}

// Looking a column up writes nothing, for a column the table lacks too; a
// kill is the step that writes, and makes the column it needs.
TEST(DiskArray, LookUpsWriteNothingAndAKillMakesTheKilledColumn)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(path));
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        t.table_append(traceRows());
        t.header_save();
    }
    const auto stored = Tarnwick::Test::folderChecksums(path);
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(path));
        Reports reports;
        for (const char* name : {"Killed", "Pick_User"}) {
            EXPECT_LT(t.column_index(name), 0) << name;
            EXPECT_FALSE(t.column_exists(name)) << name;
        }
        EXPECT_GE(t.column_index("ShotID"), 0);
    }
    EXPECT_EQ(Tarnwick::Test::folderChecksums(path), stored);

    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    t.trace_kill({{7, 2}, {8, 3}}, true, 7);
    const int32_t killed = t.column_find("Killed");
    ASSERT_GE(killed, 0);
    for (int64_t row = 0; row < t.m_totalRows; ++row) EXPECT_EQ(t.getInt32(row, killed), row == 2 ? 1 : 0) << row;
}

TEST(DiskArray, NewColumnFileHasItsHeaderAndGrowsByBlocksOfMissingValues)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    EXPECT_EQ(t.m_totalRows, 0);
    EXPECT_EQ(t.column_count(), 0);
    EXPECT_EQ(t.column_add("Pick", DiskType::Float), 0);
    const std::string file = path + "/Columns/Pick";
    EXPECT_EQ(fileHex(file), kFloatHeader);
    // An int64 column is a float file; an int32 column an integer file.
    t.column_add("Counter2", DiskType::Int64);
    t.column_add("Ids", DiskType::Int32);
    EXPECT_EQ(fileHex(path + "/Columns/Counter2", 8), "92 D9 09 00 04 00 00 00");
    EXPECT_EQ(fileHex(path + "/Columns/Ids", 8), "92 D9 09 00 01 00 00 00");

    // Rows of a table that lacks the columns: missing values.
    t.table_append(traceRows(5));
    EXPECT_EQ(t.m_totalRows, 5);
    EXPECT_EQ(t.getFloat(4, 0), -9999.0f);
    EXPECT_EQ(t.getInt32(0, t.column_find("Ids")), -9999);
    t.flush();

    DiskArray_Buffer b(VelmoraAppData::root_path_of(path).child("Columns"), "Pick", DiskType::Float);
    EXPECT_FLOAT_EQ(b.get_float(0), -9999.0f);
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(file)), 32 + 40000);
    EXPECT_EQ(fileHex(file, 40).substr(96), "00 3C 1C C6 00 3C 1C C6");
    b.put_float(19999, 1.0f);  // rows 10,000 .. 19,999 grown
    b.save_buffer_if_dirty();
    EXPECT_EQ(b.file_rows(), 20000);
    // A read past the end is a missing value and grows nothing.
    EXPECT_FLOAT_EQ(b.get_float(25000), -9999.0f);
    EXPECT_EQ(b.file_rows(), 20000);
    b.put_float(25000, 2.0f);
    EXPECT_EQ(b.file_rows(), 30000);
    EXPECT_EQ(b.m_first_row, 20000);
    EXPECT_EQ(b.m_end_row, 30000);
    EXPECT_FLOAT_EQ(b.get_float(19999), 1.0f);
    EXPECT_FLOAT_EQ(b.get_float(15000), -9999.0f);
    b.save_buffer_if_dirty();
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(file)), 32 + 120000);
}

TEST(DiskArray, CellConversions)
{
    QTemporaryDir dir;
    const std::string folder = tempPath(dir, "c");
    QDir().mkpath(QString::fromStdString(folder));
    DiskArray_Buffer f(VelmoraAppData::root_path_of(folder), "F", DiskType::Float);
    DiskArray_Buffer i(VelmoraAppData::root_path_of(folder), "I", DiskType::Int32);
    struct Case {
        float stored;
        int32_t asInt;
    };
    for (const auto& c : std::vector<Case>{{2.5f, 3}, {2.4f, 2}, {-2.7f, -2}, {1e20f, 2147483647}}) {
        f.put_float(0, c.stored);
        EXPECT_EQ(f.get_int(0), c.asInt) << c.stored;
    }
    i.put_float(0, 7.9f);
    EXPECT_EQ(i.get_int(0), 7);
    i.put_float(0, -7.9f);
    EXPECT_EQ(i.get_int(0), -7);

    DiskArray_Table t(VelmoraAppData::root_path_of(tempPath(dir, "t")));
    const int32_t col = t.column_add("I", DiskType::Int32);
    t.table_append(traceRows(1));
    t.putInt32(0, col, 70000);
    EXPECT_EQ(t.getInt16(0, col), 4464);
    t.putInt16(0, col, -1);
    EXPECT_EQ(t.getInt32(0, col), -1);
    t.putInt64(0, col, 4294967298LL);
    EXPECT_EQ(t.getInt64(0, col), 2);
    // Column indices that no column has answer the missing value.
    EXPECT_EQ(t.getFloat(0, -9999), -9999.0f);
    EXPECT_EQ(t.getInt32(0, 5), -9999);
    t.putFloat(0, 5, 1.0f);
}

TEST(DiskArray, ColumnNamesThatCannotNameAFileAreRefused)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    t.table_append(traceRows(3));
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                    std::string("a/b"), std::string("a\\b"), std::string("a:b"), std::string("a\nb"),
                                    std::string("a\0b", 3), std::string(".hidden"), std::string("Pick_lock")}) {
        Reports reports;
        EXPECT_EQ(t.column_add(name, DiskType::Float), DiskTable_Base::kRefused) << name;
        EXPECT_EQ(t.column_index(name), DiskTable_Base::kMissing) << name;
        EXPECT_FALSE(t.column_fill_float(name, 1.0f)) << name;
        auto picks = StreamBatchPickData_File::create();
        picks->PickName = name;
        picks->add(0, 1.0f);
        // The caller is told that the picks did not land.
        EXPECT_FALSE(t.merge_picks(picks, false, "")) << name;
        EXPECT_TRUE(reports.any("bad column name")) << name;
    }
    EXPECT_EQ(t.column_count(), 0);
    EXPECT_TRUE(QDir(QString::fromStdString(path + "/Columns"))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(path).child("x")));
    // Ordinary names, blanks and letters beyond ASCII included, are kept.
    EXPECT_EQ(t.column_add("Pick Ü-1", DiskType::Float), 0);
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(path).child("Columns", "Pick Ü-1")));
}

TEST(DiskArray, ForeignOrUnreadableColumnFilesAreLeftOutAndLeftAlone)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    const std::string foreign = path + "/Columns/Foreign";
    const std::string shortFile = path + "/Columns/Short";
    writeHex(foreign,
             "01 02 03 04 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    writeHex(shortFile, "92 D9 09 00");
    writeHex(path + "/Columns/Odd",
             "92 D9 09 00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    writeHex(path + "/Columns/Pick_User_lock", "31 32");  // a lock left by another process
    const QByteArray foreignBytes = fileBytes(foreign);
    Reports reports;
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(path));
        EXPECT_TRUE(t.m_valid);
        EXPECT_EQ(t.column_names(false), (std::vector<std::string>{"Killed", "Pick_User", "ShotID", "StationID"}));
        EXPECT_EQ(reports.messages().size(), 3u);
        EXPECT_TRUE(reports.any("not a column file, column left out: " + foreign));
        EXPECT_TRUE(reports.any("unreadable column file, column left out: " + shortFile));
        EXPECT_FLOAT_EQ(t.getFloat(7, t.column_find("Pick_User")), 70.5f);
        EXPECT_EQ(t.column_add("Foreign", DiskType::Float), DiskTable_Base::kRefused);
        EXPECT_FALSE(t.column_fill_float("Foreign", 1.0f));
        t.make_sure_all_columns_loaded();
        EXPECT_EQ(t.column_count(), 4);
    }
    EXPECT_EQ(fileBytes(foreign), foreignBytes);
    // A header written in the other byte order is read with it.
    writeHex(foreign,
             "00 09 D9 92 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    EXPECT_TRUE(t.column_exists("Foreign"));
    EXPECT_TRUE(t.m_columns[static_cast<size_t>(t.column_find("Foreign"))]->is_int());
}

TEST(DiskArray, WritesByCounterStayInsideTheRows)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    const std::string file = path + "/Columns/Pick_User";
    const int64_t size = fs().file_size(VelmoraAppData::root_path_of(file));
    Reports reports;

    auto picks = StreamBatchPickData_File::create();
    picks->PickName = "Pick_User";
    for (const int64_t c : {-1LL, 3LL, 10LL, 1000000000000LL}) picks->add(c, 33.0f);
    EXPECT_TRUE(t.merge_picks(picks, false, ""));

    auto values = std::make_shared<Table>("Trace", 4);
    const int32_t counter = values->column_add("Counter", ColumnType::Int64);
    const int32_t pick = values->column_add("Pick_User", ColumnType::Double);
    for (const auto& [r, c] : std::vector<std::pair<uint64_t, int64_t>>{{0, 5}, {1, 2000000000}, {2, -7}, {3, 10}}) {
        values->putInt64(r, counter, c);
        values->putDouble(r, pick, 55.0);
    }
    t.table_save_column(values, "Pick_User");

    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(file)), size);
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_TRUE(reports.any("merge_picks Pick_User: 3 Counters outside"));
    EXPECT_TRUE(reports.any("table_save_column Pick_User: 3 Counters outside"));
    const int32_t col = t.column_find("Pick_User");
    EXPECT_FLOAT_EQ(t.getFloat(3, col), 33.0f);
    EXPECT_FLOAT_EQ(t.getFloat(5, col), 55.0f);
    EXPECT_FLOAT_EQ(t.getFloat(4, col), 40.5f);
    // A pick column that does not exist yet is made.
    picks->PickName = "Pick_New";
    EXPECT_TRUE(t.merge_picks(picks, false, ""));
    EXPECT_FLOAT_EQ(t.getFloat(3, t.column_find("Pick_New")), 33.0f);
}

TEST(DiskArray, HeadersSavedByOthersAreNotRolledBackAndBadCountsAreBounded)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    {
        auto reader = std::make_shared<DiskArray_Table>(VelmoraAppData::root_path_of(path));
        {
            DiskArray_Table writer(VelmoraAppData::root_path_of(path));
            writer.table_append(traceRows(5, 10));
            writer.header_save();
        }
        reader.reset();  // the reader's header still says 10 rows
    }
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(path));
        EXPECT_EQ(t.m_totalRows, 15);
        EXPECT_EQ(t.getInt32(14, t.column_find("StationID")), 114);
    }
    // A count beyond what the column files hold.
    auto store = std::make_shared<DataStore>();
    store->value_set_int64("m_totalRows", 1000000000000LL);
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(path).child("store"), store));
    Reports reports;
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    EXPECT_EQ(t.m_totalRows, 10000);
    EXPECT_TRUE(reports.any("header counts 1000000000000 rows"));
}

void storeCountSet(const std::string& path, int64_t rows)
{
    auto store = std::make_shared<DataStore>();
    store->value_set_int64("m_totalRows", rows);
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(path).child("store"), store));
}

void fileResize(const std::string& file, int64_t bytes)
{
    VELMORA_SETUP(QFile::resize(QString::fromStdString(file), bytes));
}

// Four bytes of a float at a row of a column file, past its header.
void cellWrite(const std::string& file, int64_t row, float value)
{
    QFile f(QString::fromStdString(file));
    VELMORA_SETUP(f.open(QIODevice::ReadWrite) && f.seek(32 + 4 * row) &&
                  f.write(reinterpret_cast<const char*>(&value), 4) == 4);
}

// A table's column files hold the store's rows, and past them only the
// writer's padding (less than a block of missing values); the store counts
// no row past the last trace. Anything else is damage, told with the file
// and both counts, and the damaged table is left byte for byte as it is:
// reads past the ends grow nothing, writes are refused and counted.
TEST(DiskArray, ColumnsThatDisagreeWithTheStoreMakeTheTableDamagedAndReadOnly)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
        const char* told;  // empty: whole
    };
    const std::string pick = "/Columns/Pick_User";
    const std::vector<Case> cases = {
        {"whole", [](const std::string&) {}, ""},
        {"pick column cut", [&](const std::string& p) { fileResize(p + pick, 32 + 4 * 6); },
         "the column file DiskTable/Columns/Pick_User holds 6 rows, the store DiskTable/store says 10"},
        {"pick column cut inside a row", [&](const std::string& p) { fileResize(p + pick, 32 + 4 * 10000 - 2); },
         "the column file DiskTable/Columns/Pick_User ends in part of a row (40030 bytes)"},
        {"a pick past the count", [&](const std::string& p) { cellWrite(p + pick, 12, 3.0f); },
         "the column file DiskTable/Columns/Pick_User holds 13 rows, the store DiskTable/store says 10"},
        {"a pick past the padding", [&](const std::string& p) { cellWrite(p + pick, 10000, 3.0f); },
         "the column file DiskTable/Columns/Pick_User holds 10001 rows, the store DiskTable/store says 10"},
        {"a block of padding more",
         [&](const std::string& p) {
             DiskArray_Buffer b(VelmoraAppData::root_path_of(p).child("Columns"), "Pick_User", DiskType::Float);
             b.put_float(10009, -9999.0f);
         },
         "the column file DiskTable/Columns/Pick_User holds 20000 rows, more than a block of padding past the 10 "
         "rows the store DiskTable/store says"},
        {"store count lowered", [](const std::string& p) { storeCountSet(p, 6); },
         "the column file DiskTable/Columns/ShotID holds 10 rows, the store DiskTable/store says 6"},
        {"store count raised", [](const std::string& p) { storeCountSet(p, 30); },
         "the store DiskTable/store says 30 rows, the column file DiskTable/Columns/ShotID holds 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string path = tempPath(dir, "t");
        buildTraces(path);
        c.damage(path);
        const auto before = Tarnwick::Test::folderBytes(path);
        Reports reports;
        {
            DiskArray_Table t(VelmoraAppData::root_path_of(path));
            EXPECT_TRUE(t.m_valid);
            if (std::string(c.told).empty()) {
                EXPECT_EQ(t.m_damage, "");
                EXPECT_FALSE(t.m_read_only);
                EXPECT_TRUE(reports.messages().empty());
                continue;
            }
            EXPECT_NE(t.m_damage.find(c.told), std::string::npos) << t.m_damage;
            EXPECT_TRUE(t.m_read_only);
            // Every row of every column read, and one past the end.
            for (int32_t col = 0; col < t.column_count(); ++col)
                for (int64_t row = 0; row <= t.m_totalRows; ++row) static_cast<void>(t.getFloat(row, col));
            static_cast<void>(t.table_sequential(0, t.m_totalRows, true, false));
            EXPECT_FALSE(t.write_failed());
            t.putFloat(0, t.column_find("Pick_User"), 1.0f);
            t.flush();
            EXPECT_TRUE(t.write_failed());
            EXPECT_EQ(t.column_add("Pick_New", DiskType::Float), DiskTable_Base::kRefused);
            EXPECT_TRUE(reports.any("write refused"));
        }
        EXPECT_EQ(Tarnwick::Test::folderBytes(path), before);
    }
}

// A table opened for reading only reads as any other, and every write
// through it (cells, new columns, rows, the store) is refused, seen in
// `write_failed`, and leaves the files as they were.
TEST(DiskArray, WritesThroughAReadOnlyOpenAreRefusedAndSeen)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    const auto before = Tarnwick::Test::folderBytes(path);
    Reports reports;
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(path), true);
        ASSERT_TRUE(t.m_valid);
        EXPECT_EQ(t.m_damage, "");
        const int32_t col = t.column_find("Pick_User");
        EXPECT_FLOAT_EQ(t.getFloat(7, col), 70.5f);
        EXPECT_FALSE(t.write_failed());
        const struct {
            const char* name;
            std::function<void()> write;
        } writes[] = {
            {"cell", [&] { t.putFloat(3, col, 1.0f); }},
            {"new column", [&] { EXPECT_EQ(t.column_add("Pick_New", DiskType::Float), DiskTable_Base::kRefused); }},
            {"fill", [&] { EXPECT_FALSE(t.column_fill_float("Pick_User", 2.0f)); }},
            {"rows", [&] { t.table_append(traceRows(2, 10)); }},
            {"store", [&] { t.header_save(); }},
        };
        for (const auto& w : writes) {
            SCOPED_TRACE(w.name);
            const uint64_t failures = t.write_failures();
            w.write();
            t.flush();
            EXPECT_GT(t.write_failures(), failures);
        }
        EXPECT_EQ(t.m_totalRows, 10);
        EXPECT_FLOAT_EQ(t.getFloat(3, col), 30.5f);
        EXPECT_TRUE(reports.any("is open for reading only"));
    }
    EXPECT_EQ(Tarnwick::Test::folderBytes(path), before);
    // Nothing is made by a read-only open of a folder without a table.
    DiskArray_Table none(VelmoraAppData::root_path_of(tempPath(dir, "none")), true);
    EXPECT_FALSE(none.m_valid);
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(tempPath(dir, "none"))));
}

TEST(DiskArray, ColumnSelectionServesOneCall)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    t.column_add("MarineDX", DiskType::Float);
    t.m_table_all_columns = false;
    t.m_table_columns = {"StationID", "Missing"};
    auto out = std::make_shared<Table>("Trace", 0);
    t.table_sequential(out, 0, 3, 1, false, true);
    EXPECT_EQ(out->column_names(), (std::vector<std::string>{"Counter", "MarineDX", "StationID"}));
    EXPECT_EQ(out->row_count(), 3);
    EXPECT_TRUE(t.m_table_all_columns);
    t.table_sequential(out, 0, 3, 1, false, true);
    EXPECT_EQ(t.table_rows({0}, true)->column_count(), 6);
}

}  // namespace

// The column files stay open between reads and the Columns folder is not
// listed again while it is unchanged: cells saved and columns added by
// another writer (here a second table on the folder) must be seen at once,
// also when the folder changes twice within one tick of its clock.
TEST(DiskArray, CellsAndColumnsOfAnotherWriterAreSeenAtOnce)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    const auto picks = [&] {
        auto rows = t.table_sequential(0, 3, true, false);
        const int32_t c = rows->column_index("Pick_User", -1);
        return c < 0 ? std::vector<float>{} : std::vector<float>{rows->getFloat(0, c), rows->getFloat(2, c)};
    };
    EXPECT_EQ(picks(), (std::vector<float>{0.5f, 20.5f}));
    QThread::msleep(150);  // a settled folder, whose listing is kept
    t.make_sure_all_columns_loaded();
    t.make_sure_all_columns_loaded();
    {
        DiskArray_Table other(VelmoraAppData::root_path_of(path));
        other.putFloat(2, other.column_index("Pick_User"), 7.0f);
        other.flush();
        other.column_add("Pick_B", DiskType::Float);
        t.make_sure_all_columns_loaded();
        EXPECT_TRUE(t.column_exists("Pick_B"));
        other.column_add("Pick_C", DiskType::Float);
        t.make_sure_all_columns_loaded();
        EXPECT_TRUE(t.column_exists("Pick_C"));
    }
    EXPECT_EQ(picks(), (std::vector<float>{0.5f, 7.0f}));
}

// A run of rows that goes on where the one before ended reads the column
// files a window ahead, and the next runs are taken from what it read while
// the files are unchanged: each save since, in place by another writer (at
// once, within a tick of the file system's clock), by the table itself, or
// rows appended by another, must be seen by the next run.
TEST(DiskArray, RowsReadAheadAreReadAgainOnceTheirFileChanged)
{
    const struct {
        const char* writer;
        std::function<void(DiskArray_Table& self, const std::string& path)> save;
        int64_t row;
        float expected;
    } cases[] = {
        {"another table, in place",
         [](DiskArray_Table&, const std::string& path) {
             DiskArray_Table other(VelmoraAppData::root_path_of(path));
             other.putFloat(70, other.column_index("Pick_User"), 7.0f);
             other.flush();
         },
         70, 7.0f},
        {"the table itself, not yet saved",
         [](DiskArray_Table& self, const std::string&) { self.putFloat(80, self.column_index("Pick_User"), 8.0f); },
         80, 8.0f},
        {"another table, appending rows",
         [](DiskArray_Table&, const std::string& path) {
             DiskArray_Table other(VelmoraAppData::root_path_of(path));
             other.table_append(traceRows(20000, 300));
             other.putFloat(70, other.column_index("Pick_User"), 9.0f);
             other.flush();
         },
         70, 9.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        QTemporaryDir dir;
        const std::string path = tempPath(dir, "t");
        {
            DiskArray_Table t(VelmoraAppData::root_path_of(path));
            t.column_add("Pick_User", DiskType::Float);
            t.table_append(traceRows(300));
            t.header_save();
        }
        DiskArray_Table t(VelmoraAppData::root_path_of(path));
        const auto pick = [&](int64_t first, int64_t row) {
            auto rows = t.table_sequential(first, 30, true, false);
            const int32_t col = rows->column_index("Pick_User", -1);
            return col < 0 ? -1.0f : rows->getFloat(static_cast<uint64_t>(row - first), col);
        };
        QThread::msleep(150);  // settled files, whose rows are read ahead
        EXPECT_EQ(pick(0, 5), 50.5f);
        EXPECT_EQ(pick(30, 40), 400.5f);
        EXPECT_EQ(pick(60, c.row), static_cast<float>(10 * c.row) + 0.5f);
        c.save(t, path);
        EXPECT_EQ(pick(60, c.row), c.expected);
        EXPECT_EQ(pick(90, 95), 950.5f);
    }
}

// Consecutive rows are read from the column files in long pieces: they must
// see cells not yet saved; a column added after the rows holds them all at
// once, and one whose file is shorter than the table (made by another
// writer while the table is open) still gives its missing values.
TEST(DiskArray, SequentialRunsSeeUnsavedCellsAndShortColumns)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    DiskArray_Table t(VelmoraAppData::root_path_of(path));
    t.putFloat(8, t.column_find("Pick_User"), 7.25f);
    t.putInt32(2, t.column_find("Killed"), 1);
    const int32_t added = t.column_add("Static", DiskType::Float);
    ASSERT_GE(added, 0);
    EXPECT_EQ(t.m_columns[static_cast<size_t>(added)]->file_rows(), DiskArray_Buffer::kWindowRows);
    {
        DiskArray_Buffer other(VelmoraAppData::root_path_of(path).child("Columns"), "Short", DiskType::Float);
        ASSERT_EQ(other.file_rows(), 0);
    }
    QThread::msleep(150);
    t.make_sure_all_columns_loaded();
    ASSERT_TRUE(t.column_exists("Short"));

    auto out = std::make_shared<Table>("Trace", 0);
    t.table_sequential(out, 0, 10, 1, true, false);
    std::vector<int64_t> counters;
    std::vector<float> picks;
    std::vector<float> statics;
    std::vector<float> shorts;
    for (int64_t r = 0; r < out->row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        counters.push_back(out->getInt64(u, out->column_index("Counter", -1)));
        picks.push_back(out->getFloat(u, out->column_index("Pick_User", -1)));
        statics.push_back(out->getFloat(u, out->column_index("Static", -1)));
        shorts.push_back(out->getFloat(u, out->column_index("Short", -1)));
    }
    EXPECT_EQ(counters, (std::vector<int64_t>{0, 1, 3, 5, 6, 7, 8, 9})) << "rows 2 and 4 killed";
    EXPECT_EQ(picks, (std::vector<float>{0.5f, 10.5f, 30.5f, 50.5f, 60.5f, 70.5f, 7.25f, 90.5f}));
    EXPECT_EQ(statics, std::vector<float>(8, -9999.0f));
    EXPECT_EQ(shorts, std::vector<float>(8, -9999.0f));
    // Reading it grew nothing.
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(path).child("Columns", "Short")), 32);
}

namespace {

// A trace table of its own data root (the one known root while it lives),
// and a folder outside every root.
struct RootedTraces {
    RootedTraces()
    {
        fs().data_roots_set({root});
        buildTraces(table);
    }
    ~RootedTraces() { fs().data_roots_set({}); }
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string root = home.path().toStdString();
    const std::string table = root + "/Datasets/Line/DiskTable";
};

}  // namespace

// A trace table below a data root whose folder, column folder or pick
// column is a link to a copy outside: opening it, merging picks into it
// and saving a column change nothing outside, and the merge says it failed.
// The table as it is, inside, takes the picks.
TEST(DiskArray, ATraceTableReachedThroughALinkOutOfItsRootChangesNothingThere)
{
    RootedTraces traces;
    const std::string& table = traces.table;
    QTemporaryDir& outside = traces.outside;
    const auto q = [](const std::string& p) { return QString::fromStdString(p); };
    const auto merge = [&] {
        DiskArray_Table t(VelmoraAppData::root_path_of(table));
        auto picks = StreamBatchPickData_File::create();
        picks->PickName = "Pick_User";
        picks->add(3, 44.0f);
        return t.merge_picks(picks, false, "");
    };
    for (const std::string level : {"", "/Columns", "/Columns/Pick_User"}) {
        SCOPED_TRACE("a link at DiskTable" + level);
        const std::string at = table + level;
        const std::string copy = outside.path().toStdString() + "/copy";
        QDir(q(copy)).removeRecursively();
        if (QFileInfo(q(at)).isDir())
            ASSERT_TRUE(
                fs().copy_recursive(VelmoraAppData::root_path_of(at), VelmoraAppData::root_path_of(copy), true));
        else
            ASSERT_TRUE(QFile::copy(q(at), q(copy)));
        ASSERT_TRUE(QFile::rename(q(at), q(at + ".aside")));
        ASSERT_TRUE(QFile::link(q(copy), q(at)));
        const auto before = Tarnwick::Test::folderBytes(outside.path().toStdString());
        {
            Reports reports;
            testing::internal::CaptureStdout();
            EXPECT_FALSE(merge());
            testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(Tarnwick::Test::folderBytes(outside.path().toStdString()), before);
        ASSERT_TRUE(QFile::remove(q(at)));
        ASSERT_TRUE(QFile::rename(q(at + ".aside"), q(at)));
    }
    Reports reports;
    EXPECT_TRUE(merge());
    DiskArray_Table t(VelmoraAppData::root_path_of(table));
    EXPECT_FLOAT_EQ(t.getFloat(3, t.column_find("Pick_User")), 44.0f);
    fs().data_roots_set({});
}

// The trace table as a stored kind: each damage of its store or of a column
// it must hold makes it damaged naming that file once; the whole table opens
// whole, and so does one with a column added after the import.
TEST(DiskArray, TheTraceTableKindNamesEachDamagedPart)
{
    RootedTraces traces;
    const std::string& table = traces.table;
    QTemporaryDir& outside = traces.outside;
    int64_t rows = 0;
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(table), true);
        rows = t.m_totalRows;
    }
    ASSERT_GT(rows, 1);
    const RootPath folder = VelmoraAppData::root_path_of(table);
    const StoredKind& kind = DiskArray_Table::trace_table_kind();
    ASSERT_TRUE(kind.open(folder).whole()) << kind.open(folder).damage_text();

    const auto q = [](const std::string& p) { return QString::fromStdString(p); };
    const auto rewrite = [&](const std::string& file, const std::function<void(QByteArray&)>& change) {
        QByteArray bytes = fileBytes(file);
        change(bytes);
        QFile f(q(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const int cellsEnd = static_cast<int>(DiskArray_Buffer::kHeaderBytes + 4 * rows);
    const struct {
        const char* part;
        std::function<void(const std::string&)> damage;
        std::string said;
    } cases[] = {
        {"Columns/ShotID", [&](const std::string& f) { QFile::remove(q(f)); }, "is missing"},
        {"Columns/StationID",
         [&](const std::string& f) {
             QFile::remove(q(f));
             QDir().mkpath(q(f));
         },
         "is a folder"},
        {"Columns/Pick_User", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b.fill('\0'); }); },
         "is not a column file (magic 0)"},
        {"Columns/Killed", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b[0] = 'x'; }); },
         "is not a column file"},
        {"Columns/Killed", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b[4] = 2; }); },
         "has the element code 2"},
        {"Columns/Pick_User", [&](const std::string& f) { rewrite(f, [&](QByteArray& b) { b.truncate(cellsEnd - 4); }); },
         "holds " + std::to_string(rows - 1) + " rows, the store says " + std::to_string(rows)},
        {"Columns/ShotID", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b.truncate(30); }); },
         "holds 30 bytes, less than a column header"},
        {"Columns/StationID", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b.append("ab"); }); },
         "ends in part of a row"},
        {"Columns/Killed",
         [&](const std::string& f) {
             const std::string copy = outside.path().toStdString() + "/Killed";
             QFile::remove(q(copy));
             QFile::rename(q(f), q(copy));
             QFile::link(q(copy), q(f));
         },
         "is reached through a link out of the data root"},
        {"store", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b.fill('\0'); }); },
         "is not a trace table store"},
        {"store", [&](const std::string& f) { QFile::remove(q(f)); }, "is missing"},
        {"lookup_shot_newformat", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b[0] = 'x'; }); },
         "is not a lookup (bad magic)"},
        {"lookup_station_newformat", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b.truncate(10); }); },
         "holds 10 bytes, less than a lookup's header"},
        {"lookup_shot_newformat",
         [&](const std::string& f) { rewrite(f, [](QByteArray& b) { std::memset(b.data() + 8, 0xff, 8); }); },
         "says -1 IDs, more than its"},
        {"lookup_shot_newformat",
         [&](const std::string& f) { rewrite(f, [&](QByteArray& b) { std::memcpy(b.data() + 24, &rows, 8); }); },
         "holds a first row " + std::to_string(rows) + " outside the table's " + std::to_string(rows) + " rows"},
        {"lookup_station_newformat",
         [&](const std::string& f) {
             rewrite(f, [&](QByteArray& b) {
                 int64_t n = 0;
                 std::memcpy(&n, b.constData() + 8, 8);
                 const int64_t many = rows + 1;
                 std::memcpy(b.data() + 16 + 16 * n + 8, &many, 8);
             });
         },
         "holds a run of " + std::to_string(rows + 1) + " rows from row 0, past the table's"},
        {"lookup_station_newformat",
         [&](const std::string& f) {
             rewrite(f, [&](QByteArray& b) {
                 int64_t n = 0;
                 std::memcpy(&n, b.constData() + 8, 8);
                 std::memcpy(b.data() + 16 + 16 * n, b.constData() + 16 + 16 * n + 16, 8);
             });
         },
         "lists other IDs for their counts than for their first rows"},
        {"lookup_shot_newformat", [&](const std::string& f) { rewrite(f, [](QByteArray& b) { b.append("x"); }); },
         "holds bytes after its"},
        {"lookup_shot_newformat",
         [&](const std::string& f) {
             QFile::remove(q(f));
             QDir().mkpath(q(f));
         },
         "is a folder"},
    };
    const std::string aside = outside.path().toStdString() + "/whole";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + ": " + c.said);
        QDir(q(aside)).removeRecursively();
        ASSERT_TRUE(fs().copy_recursive(folder, VelmoraAppData::root_path_of(aside), true));
        c.damage(table + "/" + c.part);
        const OpenedKind opened = kind.open(folder);
        ASSERT_EQ(opened.damage().size(), 1u) << opened.damage_text();
        EXPECT_NE(opened.damage_text().find(std::string(c.part) + " " + c.said), std::string::npos)
            << opened.damage_text();
        QDir(q(table)).removeRecursively();
        ASSERT_TRUE(fs().copy_recursive(VelmoraAppData::root_path_of(aside), folder, true));
    }
    ASSERT_TRUE(kind.open(folder).whole());
    // The lookups a table opened through its kind takes from the opening
    // answer as the files do, and as the lookups built from the columns
    // when the files are gone (a table may lack them).
    {
        DiskArray_Table byName(VelmoraAppData::root_path_of(table), true);
        const int32_t shots = byName.column_find("ShotID");
        const int32_t stations = byName.column_find("StationID");
        for (bool files : {true, false}) {
            SCOPED_TRACE(files ? "lookups stored" : "lookups built");
            if (!files)
                for (const char* f : {"/lookup_shot_newformat", "/lookup_station_newformat"})
                    ASSERT_TRUE(QFile::remove(q(table + f)));
            const OpenedKind opened = kind.open(folder);
            ASSERT_TRUE(opened.whole()) << opened.damage_text();
            EXPECT_EQ(opened.kept<DiskTable_Lookup>("lookup_shot_newformat") != nullptr, files);
            DiskArray_Table t(opened, true);
            for (int64_t r = 0; r < rows; ++r) {
                const int64_t shot = byName.getInt64(r, shots);
                const int64_t station = byName.getInt64(r, stations);
                ASSERT_TRUE(t.shot_lookup()->contains(shot));
                EXPECT_EQ(t.shot_lookup()->first_row(shot), byName.shot_lookup()->first_row(shot));
                EXPECT_EQ(t.shot_lookup()->count(shot), byName.shot_lookup()->count(shot));
                EXPECT_EQ(t.station_lookup()->first_row(station), byName.station_lookup()->first_row(station));
                EXPECT_EQ(t.station_lookup()->count(station), byName.station_lookup()->count(station));
            }
        }
    }
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(table));
        ASSERT_TRUE(t.column_fill_float("Pick_TomoAANS", 2.0f));
        t.flush();
    }
    const OpenedKind opened = kind.open(folder);
    EXPECT_TRUE(opened.whole()) << opened.damage_text();
    EXPECT_TRUE(opened.has("Columns/Pick_TomoAANS"));
    fs().data_roots_set({});
}

// A table opened through its kind is the table the opening checked: its
// store (as the store's rule parsed it), its column list and each column's
// header come from the opening, so a store spoilt after it changes nothing;
// a column written in the other byte order opens through the kind as it
// does through the table.
TEST(DiskArray, ATableOpenedThroughItsKindIsTheOneTheOpeningChecked)
{
    RootedTraces traces;
    const std::string& table = traces.table;
    int64_t rows = 0;
    {
        DiskArray_Table t(VelmoraAppData::root_path_of(table), true);
        rows = t.m_totalRows;
    }
    ASSERT_GT(rows, 1);
    std::string swapped = "00 09 D9 92 00 00 00 01";
    for (int i = 0; i < 24; ++i) swapped += " 00";
    for (int64_t r = 0; r < rows; ++r) swapped += " 00 00 00 07";
    writeHex(table + "/Columns/Swapped", swapped);
    const OpenedKind opened = DiskArray_Table::trace_table_kind().open(VelmoraAppData::root_path_of(table));
    ASSERT_TRUE(opened.whole()) << opened.damage_text();
    ASSERT_TRUE(opened.has("Columns/Swapped"));
    // The store is parsed once, by its rule: the table holds what it kept.
    const std::shared_ptr<DataStore> kept = opened.kept<DataStore>("store");
    ASSERT_NE(kept, nullptr);

    QFile store(QString::fromStdString(table + "/store"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write(QByteArray(64, '\0'));
    store.close();
    DiskArray_Table t(opened, true);
    ASSERT_TRUE(t.m_valid);
    EXPECT_EQ(t.m_info, kept);
    EXPECT_EQ(t.m_totalRows, rows);
    EXPECT_TRUE(t.m_damage.empty()) << t.m_damage;
    ASSERT_TRUE(t.column_exists("Swapped"));
    EXPECT_TRUE(t.m_columns[static_cast<size_t>(t.column_find("Swapped"))]->is_int());
    EXPECT_EQ(t.column_names(false),
              (std::vector<std::string>{"Killed", "Pick_User", "ShotID", "StationID", "Swapped"}));
}
