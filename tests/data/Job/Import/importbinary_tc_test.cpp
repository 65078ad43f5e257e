/*
 * Hand-built byte records go through ImportBinary_TC::append, and the tests check the resulting
 * table, the two counters and the printed text. One test varies how the input ends, one pins down
 * the columns and the values in them, and the last sends a table back out through toBuffer. record
 * and bufferOf build the input without the importer's own writer, so a layout mistake shared by
 * append and toBuffer cannot cancel itself out.
 */
#include "data/Job/Import/importbinary_tc.h"

#include "data/Shared/buffer.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Little-endian bytes of one 72-byte geometry record, laid out by hand.
std::vector<uint8_t> record(int32_t marker, int32_t id, int32_t killed, double easting, double northing)
{
    // Six 4-byte integers fill bytes 0 to 23 and six 8-byte doubles fill 24 to 71, which makes 72.
    std::vector<uint8_t> b(72, 0);
    const auto put32 = [&b](size_t at, int32_t v) {
        // Shifting the unsigned copy gives the same bytes on any host and is well defined for
        // negative values too.
        const auto u = static_cast<uint32_t>(v);
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(u >> (8 * k));
    };
    const auto put64 = [&b](size_t at, double v) {
        uint64_t u;
        // memcpy takes over the bit pattern of the double; reading it through a cast pointer would
        // break the aliasing rules.
        std::memcpy(&u, &v, 8);
        for (int k = 0; k < 8; ++k) b[at + size_t(k)] = uint8_t(u >> (8 * k));
    };
    put32(0, marker);
    put32(4, id);
    put32(8, 7);        // LineNumber
    // Offset from the ID so that a mix-up of the two fields shows: ID 42 gets point number 142.
    put32(12, 100 + id);  // PointNumber
    put32(16, 1);       // PointIndex
    put32(20, killed);
    put64(24, easting);
    put64(32, northing);
    put64(40, 12.3);  // Elevation
    put64(48, 4.5);   // Depth
    put64(56, 6.7);   // Uphole
    put64(64, 8.9);   // WaterDepth
    return b;
}

// Joins the records without gaps. A tail shorter than 72 bytes stands for a record cut off at the
// end.
std::shared_ptr<Buffer> bufferOf(const std::vector<std::vector<uint8_t>>& records, size_t tail = 0)
{
    std::vector<uint8_t> all;
    for (const auto& r : records) all.insert(all.end(), r.begin(), r.end());
    all.insert(all.end(), tail, uint8_t(0x5A));
    return std::make_shared<Buffer>(all.data(), all.size());
}

}  // namespace

TEST(ImportBinary_TC, ReadsWholeRecordsUntilABadMarker)
{
    struct Case {
        const char* label;
        std::shared_ptr<Buffer> bytes;
        int64_t rows;
        std::string said;
        int64_t killed, badCoordinates;
    };
    const auto good = [](int32_t id) { return record(90909, id, 0, 1000.0 + id, 2000.0); };
    // In the bad marker case the first row stays and reading stops at the second record. In the
    // killed case a flag of 7 counts as one killed record, not seven, and the record with northing
    // 3000000 adds one bad coordinate while its row is still kept.
    const std::vector<Case> cases = {
        {"two records", bufferOf({good(1), good(2)}), 2, "num_killed  0", 0, 0},
        {"a partial record after them", bufferOf({good(1), good(2)}, 6), 2, "num_bad_coords  0", 0, 0},
        {"a bad second marker", bufferOf({good(1), record(90908, 2, 0, 1.0, 1.0)}),
         1, "ImportBinary_TC::append BAD MAGIC  1 2\n", 0, 0},
        {"killed 7 and a bad easting",
         bufferOf({record(90909, 1, 7, 1000.0, 2000.0), record(90909, 2, 0, 5.0, 3000000.0)}), 2,
         "ImportBinary_TC::append num_killed  1\nImportBinary_TC::append num_bad_coords  1\n", 1, 1},
        {"no file", nullptr, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh importer for each case keeps rows and counters from carrying over.
        ImportBinary_TC tc("Station");
        testing::internal::CaptureStdout();
        tc.append(c.bytes);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tc.m_table->row_count(), c.rows);
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        // Of these cases only the bad marker one gets here: stopping early must also leave out the
        // closing summary. The null buffer is excluded by the second condition.
        if (c.rows < 2 && c.bytes) {
            EXPECT_EQ(out.find("num_killed"), std::string::npos) << out;
        }
        EXPECT_EQ(tc.m_killed, c.killed);
        EXPECT_EQ(tc.m_badCoordinates, c.badCoordinates);
    }
}

TEST(ImportBinary_TC, ColumnsAndTheirValues)
{
    ImportBinary_TC tc("Shot");
    testing::internal::CaptureStdout();
    tc.append(bufferOf({record(90909, 42, 7, 5.0, 3000000.25)}));
    testing::internal::GetCapturedStdout();
    Table& t = *tc.m_table;
    EXPECT_EQ(t.m_name, "Shot");
    // The first column's name is built from the kind given to the constructor, here Shot. The
    // codes pair with the getters used below: 1 with getInt32, 6 with getDouble, 4 with getFloat.
    const std::vector<std::pair<std::string, int32_t>> columns = {
        {"ShotID", 1},    {"LineNumber", 1}, {"PointNumber", 1}, {"PointIndex", 1},
        {"Easting", 6},   {"Northing", 6},   {"Elevation", 4},   {"Uphole", 4},
        {"Depth", 4},     {"WaterDepth", 4}, {"Killed", 1}};
    // Fatal on mismatch, because the loop below asks the table for exactly 11 columns.
    ASSERT_EQ(t.column_count(), 11);
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(t.column_name(i), columns[size_t(i)].first);
        EXPECT_EQ(t.column_type(i), columns[size_t(i)].second) << columns[size_t(i)].first;
    }
    EXPECT_EQ(t.getInt32(0, tc.m_colID), 42);
    EXPECT_EQ(t.getInt32(0, tc.m_colPoint), 142);
    // The record held 7; the table keeps 1.
    EXPECT_EQ(t.getInt32(0, tc.m_colKilled), 1);
    EXPECT_DOUBLE_EQ(t.getDouble(0, tc.m_colNorthing), 3000000.25);
    // The file holds Depth before Uphole.
    EXPECT_FLOAT_EQ(t.getFloat(0, tc.m_colDepth), 4.5f);
    EXPECT_FLOAT_EQ(t.getFloat(0, tc.m_colUphole), 6.7f);
    EXPECT_FLOAT_EQ(t.getFloat(0, tc.m_colWaterDepth), 8.9f);
}

// Written back, a record is the one read but for the killed flag (stored as
// 1) and the heights and depths narrowed to single precision.
TEST(ImportBinary_TC, WrittenRecordsAreTheRecordsRead)
{
    ImportBinary_TC tc("Station");
    testing::internal::CaptureStdout();
    tc.append(bufferOf({record(90909, 3, 0, 1000.5, 2000.5), record(90909, 4, 7, 1100.0, 2100.0)}));
    testing::internal::GetCapturedStdout();
    auto out = tc.toBuffer();
    // The position after writing is the number of bytes produced, two records of 72. The loop
    // below reads that far, so a shorter result must end the test here.
    ASSERT_EQ(out->position(), 144u);
    std::vector<uint8_t> expected = record(90909, 3, 0, 1000.5, 2000.5);
    const auto second = record(90909, 4, 1, 1100.0, 2100.0);
    expected.insert(expected.end(), second.begin(), second.end());
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(std::vector<uint8_t>(out->data() + 72 * r, out->data() + 72 * r + 40),
                  std::vector<uint8_t>(expected.begin() + 72 * long(r), expected.begin() + 72 * long(r) + 40));
        // The value passed through a float column, so 12.3 comes back as about 12.30000019 and
        // would not equal the double 12.3.
        EXPECT_DOUBLE_EQ(out->getDoubleAt(72 * r + 40), double(12.3f));
        EXPECT_DOUBLE_EQ(out->getDoubleAt(72 * r + 48), double(4.5f));
        EXPECT_DOUBLE_EQ(out->getDoubleAt(72 * r + 56), double(6.7f));
        EXPECT_DOUBLE_EQ(out->getDoubleAt(72 * r + 64), double(8.9f));
    }
}
