/*
 * Checks DiskTable against real folders: column layout, stored bytes, cell conversion, the
 * buffered row window, pick merging, removal of temporary tables and refusal of damaged headers. A
 * typical test adds columns, appends an in-memory Table, then looks at cells, at members or at the
 * raw "data" and "info" files. Columns must be in place before the first rows. Inner braces end a
 * table's life on purpose, because its destructor writes pending cells or removes a scratch folder
 * before the checks that follow.
 */
#include "data/Shared/disktable.h"

#include "data/Gather/streambatchpickdata_file.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Shared/disktable_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::fileBytes;
using Tarnwick::Test::fileHex;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;
using Tarnwick::Test::traceRows;

namespace {

VelmoraFileSystem& fs()
{
    return VelmoraFileSystem::instance();
}

// The tests declare the QTemporaryDir before the table, so the folder still exists when the
// table's destructor writes.
std::string tempPath(const QTemporaryDir& dir, const char* name)
{
    return dir.path().toStdString() + "/" + name;
}

// The ten trace rows with the usual columns.
void buildTraces(const std::string& path)
{
    DiskTable t(VelmoraAppData::root_path_of(path), false);
    t.column_add("ShotID", DiskType::Int32);
    t.column_add("StationID", DiskType::Int32);
    t.column_add("Pick_User", DiskType::Float);
    t.column_add("Killed", DiskType::Int32);
    t.construction_check();
    // traceRows also brings an "Offset" column; no disk column has that name, so a stored row is
    // 16 bytes, four cells of 4.
    t.table_append(traceRows());
    t.header_save();
    t.lookup_generate();
}

TEST(DiskTable, ColumnTypesWidthsAndOffsets)
{
    QTemporaryDir dir;
    DiskTable t(VelmoraAppData::root_path_of(tempPath(dir, "t")), false);
    struct Case {
        int32_t given, type;
        int64_t width, offset;
    };
    // Given types 0 and 7 are stored as 2 and 4, the others unchanged. An offset is the sum of the
    // widths before it, with no gaps: 2 + 2 = 4 for the third column, 28 + 4 = 32 for the whole
    // row.
    const std::vector<Case> cases = {{0, 2, 2, 0},  {2, 2, 2, 2},  {1, 1, 4, 4}, {3, 3, 8, 8},
                                     {6, 6, 8, 16}, {4, 4, 4, 24}, {7, 4, 4, 28}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(t.column_add("C" + std::to_string(i), c.given), static_cast<int32_t>(i));
        const auto& col = *t.m_columns[i];
        EXPECT_EQ(col.m_type, c.type) << i;
        EXPECT_EQ(col.m_width, c.width) << i;
        EXPECT_EQ(col.m_offset, c.offset) << i;
    }
    EXPECT_EQ(t.m_bytesPerRow, 32);
    Reports reports;
    // The name decides, not the type: C3 was added as type 3 and is asked for here as type 1, yet
    // its existing index comes back, with a report.
    EXPECT_EQ(t.column_add("C3", 1), 3);
    EXPECT_TRUE(reports.any("exists"));
}

TEST(DiskTable, RowsAreLaidOutLittleEndianAtTheirOffsets)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    {
        DiskTable t(VelmoraAppData::root_path_of(path), false);
        t.column_add("A", DiskType::Int16);
        t.column_add("B", DiskType::Int32);
        t.column_add("C", DiskType::Float);
        t.column_add("D", DiskType::Int64);
        t.column_add("E", DiskType::Double);
        auto rows = std::make_shared<Table>("Trace", 2);
        // The table's order is A, B, D, C, unlike the disk's, so the expected bytes come out only
        // if table_append matches columns by name. Cell index 2 below is D and index 3 is C.
        for (const char* name : {"A", "B", "D"}) rows->column_add(name, ColumnType::Int64);
        rows->column_add("C", ColumnType::Float);
        rows->putInt64(0, 0, -2);
        rows->putInt64(0, 1, 70000);
        rows->putInt64(0, 2, -1);
        rows->putFloat(0, 3, 1.5f);
        rows->putInt64(1, 0, 70000);  // int16 keeps the low bits
        rows->putInt64(1, 1, 1);
        rows->putInt64(1, 2, 2);
        rows->putFloat(1, 3, -9999.0f);
        t.table_append(rows);  // "E" missing from the table: -9999.0
        t.header_save();
    }
    // Each literal is one row of 2 + 4 + 4 + 8 + 8 = 26 bytes. 70000 is hex 11170, so the int32
    // cell holds 70 11 01 00 and the int16 cell just 70 11.
    EXPECT_EQ(fileHex(path + "/data"),
              "FE FF 70 11 01 00 00 00 C0 3F FF FF FF FF FF FF FF FF 00 00 00 00 80 87 C3 C0 "
              "70 11 01 00 00 00 00 3C 1C C6 02 00 00 00 00 00 00 00 00 00 00 00 80 87 C3 C0");
    // The column records of "info".
    auto info = fs().dataStore_read(VelmoraAppData::root_path_of(path).child("info"));
    EXPECT_EQ(info->value_get_int64("m_bytesPerRow", 0), 26);
    EXPECT_EQ(info->value_get_int64("m_totalRows", 0), 2);
    auto dtc = info->buffer_get("DTC");
    EXPECT_EQ(Tarnwick::Test::bytesToHex(dtc->data(), 4 + 4 + 4 + 9 + 4 + 8 + 4 + 8),
              "05 00 00 00 30 28 09 00 E8 03 00 00 49 C7 0C 00 01 00 00 00 41 "
              "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00");
}

TEST(DiskTable, CellConversions)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    DiskTable t(VelmoraAppData::root_path_of(path), false);
    const int32_t i16 = t.column_add("I16", DiskType::Int16);
    const int32_t f = t.column_add("F", DiskType::Float);
    const int32_t i64 = t.column_add("I64", DiskType::Int64);
    auto rows = std::make_shared<Table>("Trace", 1);
    rows->column_add("I16", ColumnType::Int32);
    // Only I16 has a source column; the append is needed to make row 0 exist before single cells
    // are written.
    t.table_append(rows);

    // Integers that do not fit wrap: 40000 - 65536 = -25536. Floating values are cut toward zero,
    // so -2.7 gives -2 and not -3, and stop at the target's limits instead of wrapping.
    t.putInt32(0, i16, 40000);
    EXPECT_EQ(t.getInt32(0, i16), -25536);
    t.putFloat(0, f, -2.7f);
    EXPECT_EQ(t.getInt32(0, f), -2);
    EXPECT_EQ(t.getInt16(0, f), -2);
    t.putDouble(0, f, 1e30);
    EXPECT_EQ(t.getInt32(0, f), 2147483647);  // beyond the range: its limit
    // This is 2^32 + 1, so its low 32 bits read as 1.
    t.putInt64(0, i64, 4294967297LL);
    EXPECT_EQ(t.getInt32(0, i64), 1);
    EXPECT_EQ(t.getInt64(0, i64), 4294967297LL);
    t.putFloat(0, i64, -7.9f);
    EXPECT_EQ(t.getInt64(0, i64), -7);
}

TEST(DiskTable, WindowNeverRunsPastTheLastRow)
{
    QTemporaryDir dir;
    DiskTable t(VelmoraAppData::root_path_of(tempPath(dir, "t")), false);
    const int32_t v = t.column_add("V", DiskType::Int32);
    auto rows = std::make_shared<Table>("Trace", 25000);
    const int32_t tv = rows->column_add("V", ColumnType::Int32);
    for (uint64_t r = 0; r < 25000; ++r) rows->putInt32(r, tv, static_cast<int32_t>(r));
    t.table_append(rows);
    // A window of 10000 rows from row 24995 would pass the end, so its start is pulled back to
    // 25000 - 10000 = 15000. Row 3 lies outside that window, and the new one starts at the row
    // asked for.
    EXPECT_EQ(t.getInt32(24995, v), 24995);
    EXPECT_EQ(t.m_currentBufferRow, 15000);
    EXPECT_EQ(t.m_bufferRows, 10000);
    EXPECT_EQ(t.getInt32(3, v), 3);
    EXPECT_EQ(t.m_currentBufferRow, 3);
}

TEST(DiskTable, MergedPicksSurviveABufferedWindowAndTheDestructorWritesIt)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    buildTraces(path);
    {
        DiskTable t(VelmoraAppData::root_path_of(path), false);
        const int32_t pick = t.column_find("Pick_User");
        t.putFloat(1, pick, 1.0f);  // the window is dirty now
        auto picks = StreamBatchPickData_File::create();
        picks->PickName = "Pick_User";
        picks->add(2, 2.0f);
        picks->add(5, 5.0f);
        picks->add(1000000, 9.0f);  // beyond the last row
        // The merge has to keep the unsaved cell of row 1, and the window must not bring back the
        // old 20.5 of row 2 afterwards. The pick past the end is dropped without failing the call.
        EXPECT_TRUE(t.merge_picks(picks, false, ""));
        EXPECT_FLOAT_EQ(t.getFloat(2, pick), 2.0f);  // the window was read again
        t.putFloat(3, pick, 3.0f);
        t.putFloat(9, pick, 9.5f);
        // No flush: the destructor writes the window.
    }
    DiskTable t(VelmoraAppData::root_path_of(path), false);
    const int32_t pick = t.column_find("Pick_User");
    // Rows 1, 3 and 9 come from putFloat, 2 and 5 from the merge; the others keep 10 x row + 0.5.
    const std::vector<float> expected = {0.5f, 1.0f, 2.0f, 3.0f, 40.5f, 5.0f, 60.5f, 70.5f, 80.5f, 9.5f};
    for (int64_t r = 0; r < 10; ++r) EXPECT_FLOAT_EQ(t.getFloat(r, pick), expected[static_cast<size_t>(r)]) << r;

    // All beyond the last row: nothing changes, an error line says so.
    const QByteArray before = fileBytes(path + "/data");
    auto beyond = StreamBatchPickData_File::create();
    beyond->PickName = "Pick_User";
    beyond->add(10, 1.0f);
    beyond->add(12, 1.0f);
    ::testing::internal::CaptureStdout();
    // Finding no row to store to still returns true; the missing column below is what gives false.
    EXPECT_TRUE(t.merge_picks(beyond, false, ""));
    // A column the table lacks stores nothing, and the caller is told.
    beyond->PickName = "Pick_Missing";
    beyond->add(2, 1.0f);
    EXPECT_FALSE(t.merge_picks(beyond, false, ""));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("DiskTable::merge_picks ERROR "), std::string::npos);
    EXPECT_EQ(fileBytes(path + "/data"), before);
}

TEST(DiskTable, TemporaryTableRemovesOnlyAScratchFolderItMade)
{
    QTemporaryDir dir;
    const std::string scratch = VelmoraAppData::instance().scratch_path_create().text();
    const std::string outside = tempPath(dir, "outside");
    const std::string existing = VelmoraAppData::instance().scratch_path_create().text();
    buildTraces(existing);
    struct Case {
        std::string path;
        bool removed;
    };
    // Removal needs two things: the resolved path lies under the scratch disk, and no table was
    // there before. The last path begins with the scratch folder's text but climbs out through its
    // "..", so comparing prefixes alone would wrongly accept it.
    const std::vector<Case> cases = {
        {scratch, true},                    // made empty by the scratch folder service
        {scratch + "_new", true},           // made by the table
        {outside, false},                   // not under ScratchDisk
        {existing, false},                  // held a table already
        {scratch + "_new/../../..", false}  // the data root itself
    };
    for (const auto& c : cases) {
        {
            DiskTable t(VelmoraAppData::root_path_of(c.path), true);
            t.column_add("V", DiskType::Int32);
            t.table_append(traceRows(2));
            t.header_save();
        }
        // The folder the path names once its ".." are taken as written.
        const std::string named = QDir::cleanPath(QString::fromStdString(c.path)).toStdString();
        EXPECT_EQ(!fs().dir_exists(VelmoraAppData::root_path_of(named)), c.removed) << c.path;
    }
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(existing).child("data")));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::instance().velmoraPath().path()));
}

TEST(DiskTable, NoColumnIsAddedOnceRowsExist)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    DiskTable t(VelmoraAppData::root_path_of(path), false);
    t.column_add("V", DiskType::Int32);
    t.table_append(traceRows(2));
    Reports reports;
    // An 8-byte column would move the rows already stored: row 1 starts at byte 4 now and would
    // have to start at byte 12.
    EXPECT_EQ(t.column_add("W", DiskType::Double), DiskTable_Base::kRefused);
    EXPECT_TRUE(reports.any("rows exist"));
    EXPECT_EQ(t.m_bytesPerRow, 4);
}

// One int32 column "A" in rows of 4 bytes: the "DTC" record as written.
const std::string kOneColumn =
    "01 00 00 00 30 28 09 00 E8 03 00 00 49 C7 0C 00 01 00 00 00 41 "
    "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00";

// Builds "info" without DiskTable, so a test can choose header values freely. The "data" file
// beside it is left as it was.
void writeInfo(const std::string& path, int64_t bytesPerRow, int64_t rows, const std::string& dtcHex)
{
    auto info = std::make_shared<DataStore>();
    info->value_set_int64("m_bytesPerRow", bytesPerRow);
    info->value_set_int64("m_totalRows", rows);
    const auto bytes = hexToBytes(dtcHex);
    auto dtc = std::make_shared<Buffer>(bytes.data(), bytes.size());
    dtc->m_position = bytes.size();
    info->buffer_set("DTC", dtc);
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(path).child("info"), info));
}

TEST(DiskTable, HeaderThatCannotBeRightLeavesTheTableClosedAndItsFilesAlone)
{
    QTemporaryDir dir;
    const std::string path = tempPath(dir, "t");
    {
        DiskTable t(VelmoraAppData::root_path_of(path), false);
        t.column_add("A", DiskType::Int32);
        auto rows = std::make_shared<Table>("Trace", 2);
        rows->putInt32(1, rows->column_add("A", ColumnType::Int32), 7);
        t.table_append(rows);
        t.header_save();
        // Ties kOneColumn to what header_save writes, since the damaged records below are derived
        // from it.
        EXPECT_EQ(Tarnwick::Test::bytesToHex(t.m_info->buffer_get("DTC")->data(), 45), kOneColumn);
    }
    // The string is taken by value, so kOneColumn stays intact, and the new text covers the same
    // number of characters, so the record keeps its length.
    auto replaced = [](std::string s, size_t at, const std::string& with) { return s.replace(at, with.size(), with); };
    struct Case {
        int64_t bytesPerRow;
        std::string dtc, report;
    };
    // Positions count characters of the hex text, three per byte: 48 / 3 = 16 is where the name
    // length starts, 63 / 3 = 21 the type and 111 / 3 = 37 the width.
    const std::vector<Case> cases = {
        {4, replaced(kOneColumn, 12, "31"), "magic"},
        {4, replaced(kOneColumn, 24, "E9"), "version"},
        {4, replaced(kOneColumn, 0, "FF FF FF 7F"), "bad column count"},
        {4, replaced(kOneColumn, 48, "FF FF FF 7F"), "bad column name record"},
        {4, replaced(kOneColumn, 111, "08"), "bad column record"},  // width 8 for an int32
        {4, replaced(kOneColumn, 63, "05"), "bad column record"},   // an unknown type
        {100000000000, kOneColumn, "row width"},
    };
    for (const auto& c : cases) {
        writeInfo(path, c.bytesPerRow, 2, c.dtc);
        // Taken after the damaged header is written and before the table opens, so a write by
        // opening, by the calls below or by the destructor would show.
        const QByteArray info = fileBytes(path + "/info");
        const QByteArray data = fileBytes(path + "/data");
        Reports reports;
        {
            DiskTable t(VelmoraAppData::root_path_of(path), false);
            EXPECT_FALSE(t.m_valid) << c.report;
            EXPECT_TRUE(reports.any(c.report)) << c.report;
            EXPECT_EQ(t.column_add("B", DiskType::Int32), DiskTable_Base::kRefused);
            t.table_append(traceRows(2));
            t.header_save();
            EXPECT_EQ(t.getInt32(0, 0), -9999);
        }
        EXPECT_EQ(fileBytes(path + "/info"), info) << c.report;
        EXPECT_EQ(fileBytes(path + "/data"), data) << c.report;
    }
    // More rows than the data file holds: only those it holds.
    writeInfo(path, 4, 3, kOneColumn);
    Reports reports;
    DiskTable t(VelmoraAppData::root_path_of(path), false);
    EXPECT_TRUE(t.m_valid);
    EXPECT_EQ(t.m_totalRows, 2);
    EXPECT_TRUE(reports.any("header counts 3 rows"));
    EXPECT_EQ(t.getInt32(1, 0), 7);
}

}  // namespace
