/*
 * Checks typed columns, the Table that holds them, their stored byte form, look-up of rows by ID,
 * and the GeometryTable view with its line numbering. Many tests are lists of cases run through
 * one loop, with small builders for columns, tables and buffers. Record tests write into a Buffer
 * or spell the bytes out in hex, set the position back to 0 where they read their own output, and
 * compare. Reports gathers the error messages and CaptureStdout the printed text, so a case can
 * state what is told as well as what is returned. A Reports object is made right before the calls
 * it should observe.
 */
#include "data/Shared/table.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::written;

namespace {

using Strings = std::vector<std::string>;

// Each copy is followed by a blank, which keeps the bytes of neighbouring copies apart in the hex
// text. It spells out the thousand unwritten cells of a stored column.
std::string repeat(const std::string& hex, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += hex + " ";
    return out;
}

// Any code other than the four numeric ones gives a text column, so a mistyped code in a case
// tests text and does not fail here.
std::shared_ptr<IColumn> makeColumn(int32_t type, const std::string& name)
{
    switch (type) {
    case ColumnType::Int32: return std::make_shared<Column_Int32>(name);
    case ColumnType::Int64: return std::make_shared<Column_Int64>(name);
    case ColumnType::Float: return std::make_shared<Column_Float>(name);
    case ColumnType::Double: return std::make_shared<Column_Double>(name);
    default: return std::make_shared<Column_Text>(name);
    }
}

// The column is read by its constructor, starting at the buffer's current position. A null buffer
// is passed on as it is, since refusing it is part of what the tests check. There is always a
// column to return; whether the read worked has to be asked of the column.
std::shared_ptr<IColumn> readColumn(int32_t type, const std::shared_ptr<Buffer>& b)
{
    switch (type) {
    case ColumnType::Int32: return std::make_shared<Column_Int32>(b);
    case ColumnType::Int64: return std::make_shared<Column_Int64>(b);
    case ColumnType::Float: return std::make_shared<Column_Float>(b);
    case ColumnType::Double: return std::make_shared<Column_Double>(b);
    default: return std::make_shared<Column_Text>(b);
    }
}

// Ten significant digits show 4294967297 in full and still reveal single precision: 0.1f prints as
// 0.1000000015, where a double 0.1 would print as 0.1. That is how the case "text into float
// narrows" can tell the two apart.
std::string num(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Conversions between column types: one table of cases, each a write at row 0
// of a fresh column and a read back.
// ---------------------------------------------------------------------------

namespace {

using Write = std::function<void(IColumn&)>;
using Read = std::function<std::string(IColumn&)>;

// The value is captured by copy, so the returned function stays usable after the case list has
// been built. All writers act on row 0, where the readers look.
Write wString(std::string t) { return [t](IColumn& c) { c.setString(0, t); }; }
Write wFloat(float v) { return [v](IColumn& c) { c.setFloat(0, v); }; }
Write wDouble(double v) { return [v](IColumn& c) { c.setDouble(0, v); }; }
Write wInt32(int32_t v) { return [v](IColumn& c) { c.setInt32(0, v); }; }
Write wInt64(int64_t v) { return [v](IColumn& c) { c.setInt64(0, v); }; }
// Leaves the column untouched, so the reader that follows sees what a cell holds before any write.
Write wNothing() { return [](IColumn&) {}; }

// Every reader turns its result into text, so one expected string serves all result types of the
// case list.
Read rString() { return [](IColumn& c) { return c.getString(0); }; }
Read rFloat() { return [](IColumn& c) { return num(c.getFloat(0)); }; }
Read rDouble() { return [](IColumn& c) { return num(c.getDouble(0)); }; }
Read rInt32() { return [](IColumn& c) { return std::to_string(c.getInt32(0)); }; }
Read rInt64() { return [](IColumn& c) { return std::to_string(c.getInt64(0)); }; }

// The type is that of the column, while write and read bring their own. One case can thus cover
// two conversions, from the written value to the cell and from the cell to the value read.
struct ConversionCase {
    const char* label;
    int32_t type;
    Write write;
    Read read;
    std::string expected;
};

}  // namespace

// Three fill values are kept apart here. A numeric cell never written reads -999999, empty text in
// a text column reads -9999 as a number, and empty text written into a numeric column becomes 0.
TEST(ColumnConversion, TableOfCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An int64 put into 32 bits keeps its low bits, 5000000000 - 4294967296 = 705032704, whereas
    // text and doubles out of range stop at the nearest limit. Numbers are rounded but text is
    // parsed, so 2.5 gives 3 and "3.7" gives 3. For 0.49999997f, adding 0.5 in single precision
    // gives exactly 1, while the same sum in double precision stays below 1; hence the results 1
    // and 0.
    const std::vector<ConversionCase> cases = {
        // rounding half away from zero into integers
        {"double 2.5 into int32", ColumnType::Int32, wDouble(2.5), rInt32(), "3"},
        {"double -2.5 into int32", ColumnType::Int32, wDouble(-2.5), rInt32(), "-3"},
        {"double -0.4 into int32", ColumnType::Int32, wDouble(-0.4), rInt32(), "0"},
        {"float 0.49999997 into int32 rounds in single precision", ColumnType::Int32, wFloat(0.49999997f), rInt32(),
         "1"},
        {"same value as double rounds to 0", ColumnType::Int32, wDouble(0.49999997f), rInt32(), "0"},
        {"double -2.5 into int64", ColumnType::Int64, wDouble(-2.5), rInt64(), "-3"},
        {"float 2.5 into int64", ColumnType::Int64, wFloat(2.5f), rInt64(), "3"},
        {"double cell read as int32", ColumnType::Double, wDouble(-2.5), rInt32(), "-3"},
        {"float cell read as int64", ColumnType::Float, wFloat(2.5f), rInt64(), "3"},
        // wide integers
        {"int64 into int32 keeps the low 32 bits", ColumnType::Int32, wInt64(5000000000LL), rInt32(), "705032704"},
        {"int64 cell read as int32: low 32 bits", ColumnType::Int64, wInt64(4294967297LL), rInt32(), "1"},
        {"int64 cell read as int64", ColumnType::Int64, wInt64(4294967297LL), rInt64(), "4294967297"},
        {"int32 into int64 keeps the sign", ColumnType::Int64, wInt32(-7), rInt64(), "-7"},
        {"int64 into double", ColumnType::Double, wInt64(4294967297LL), rDouble(), "4294967297"},
        // text into numeric columns
        {"text 3.7 into int32 parses, no rounding", ColumnType::Int32, wString("3.7"), rInt32(), "3"},
        {"text 3.7 into double", ColumnType::Double, wString("3.7"), rDouble(), "3.7"},
        {"empty text into double is 0", ColumnType::Double, wString(""), rDouble(), "0"},
        {"text 5000000000 into int64", ColumnType::Int64, wString("5000000000"), rInt64(), "5000000000"},
        {"text beyond int32 into int32 saturates", ColumnType::Int32, wString("5000000000"), rInt32(), "2147483647"},
        {"text into float narrows", ColumnType::Float, wString("0.1"), rDouble(), num(0.1f)},
        // numbers as text
        {"double 2 as text", ColumnType::Double, wDouble(2.0), rString(), "2.000000"},
        {"float 1.5 as text", ColumnType::Float, wFloat(1.5f), rString(), "1.500000"},
        {"int32 2 as text", ColumnType::Int32, wInt32(2), rString(), "2"},
        {"int64 as text", ColumnType::Int64, wInt64(-5000000000LL), rString(), "-5000000000"},
        {"never written double as text", ColumnType::Double, wNothing(), rString(), "-999999.000000"},
        {"never written int32", ColumnType::Int32, wNothing(), rInt32(), "-999999"},
        {"never written float", ColumnType::Float, wNothing(), rFloat(), "-999999"},
        {"never written int64", ColumnType::Int64, wNothing(), rInt64(), "-999999"},
        // the text column
        {"text stores double with %f", ColumnType::Text, wDouble(1.5), rString(), "1.500000"},
        {"text stores float with %f", ColumnType::Text, wFloat(-999999.0f), rString(), "-999999.000000"},
        {"text stores int32", ColumnType::Text, wInt32(-7), rString(), "-7"},
        {"text stores int64", ColumnType::Text, wInt64(5000000000LL), rString(), "5000000000"},
        {"empty text reads -9999 as double", ColumnType::Text, wString(""), rDouble(), "-9999"},
        {"empty text reads -9999 as float", ColumnType::Text, wString(""), rFloat(), "-9999"},
        {"empty text reads -9999 as int32", ColumnType::Text, wString(""), rInt32(), "-9999"},
        {"empty text reads -9999 as int64", ColumnType::Text, wString(""), rInt64(), "-9999"},
        {"text 12abc reads 12", ColumnType::Text, wString("12abc"), rDouble(), "12"},
        {"text abc reads 0", ColumnType::Text, wString("abc"), rInt32(), "0"},
        {"leading blanks skipped", ColumnType::Text, wString("  42"), rInt64(), "42"},
        {"text 3.7 as int32 parses", ColumnType::Text, wString("3.7"), rInt32(), "3"},
        {"text 5000000000 as int64", ColumnType::Text, wString("5000000000"), rInt64(), "5000000000"},
        {"text 5000000000 as int32 saturates", ColumnType::Text, wString("5000000000"), rInt32(), "2147483647"},
        {"text -1.25e2 as double", ColumnType::Text, wString("-1.25e2"), rDouble(), "-125"},
        // values without an integer form
        {"NaN into int32 gives 0", ColumnType::Int32, wDouble(nan), rInt32(), "0"},
        {"huge double read as int32 saturates", ColumnType::Double, wDouble(1e300), rInt32(), "2147483647"},
        {"huge negative read as int32 saturates", ColumnType::Double, wDouble(-1e300), rInt32(), "-2147483648"},
        {"huge double read as int64 saturates", ColumnType::Double, wDouble(1e300), rInt64(), "9223372036854775807"},
        {"huge float into int64 saturates", ColumnType::Int64, wFloat(-1e30f), rInt64(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        // A new column per case keeps row 0 free of what an earlier case wrote.
        auto column = makeColumn(c.type, "C");
        c.write(*column);
        EXPECT_EQ(c.read(*column), c.expected) << c.label;
    }
}

// ---------------------------------------------------------------------------
// Growth and the access rule
// ---------------------------------------------------------------------------

TEST(Column, NumericKindsGrowOnReadAndWrite)
{
    // The width is the size of one cell in bytes, which turns the expected cell counts into
    // memory_bytes().
    struct Kind {
        int32_t type;
        uint64_t width;
    };
    for (const Kind k : {Kind{ColumnType::Int32, 4}, Kind{ColumnType::Int64, 8}, Kind{ColumnType::Float, 4},
                         Kind{ColumnType::Double, 8}}) {
        auto c = makeColumn(k.type, "X");
        EXPECT_EQ(c->type(), k.type);
        // A new numeric column already owns 1000 cells although its row count is 0. Capacity and
        // row count are separate numbers throughout these tests.
        EXPECT_EQ(c->memory_bytes(), 1000 * k.width) << k.type;
        EXPECT_EQ(c->row_count(), 0u);
        // Reading row 5 is enough to raise the row count to 6. The cell lies within the first
        // 1000, so no memory is added.
        EXPECT_EQ(c->getDouble(5), -999999.0) << k.type;
        EXPECT_EQ(c->row_count(), 6u) << "a read raises the row count";

        // Row 1200 lies past the 1000 cells and forces growth: the row asked for, plus a quarter
        // of the old capacity, plus 100 gives 1200 + 250 + 100 = 1550 cells. The row count goes
        // only to 1201.
        c->setInt32(1200, 7);
        EXPECT_EQ(c->memory_bytes(), 1550 * k.width) << "1200 + 1000/4 + 100 cells";
        EXPECT_EQ(c->row_count(), 1201u);
        // The cells gained by growing have to hold the missing value and not whatever the memory
        // contained. Row 1200 is left out because it was just written.
        for (uint64_t r = 1000; r < 1550; ++r)
            if (r != 1200) {
                ASSERT_EQ(c->getDouble(r), -999999.0) << k.type << " row " << r;
            }
        EXPECT_EQ(c->getDouble(1200), 7.0);
        // The loop above read up to row 1549, and those reads raised the row count to the full
        // capacity; the write alone had left it at 1201.
        EXPECT_EQ(c->row_count(), 1550u);
    }
}

TEST(Column, TextGrowsWithZeroStrings)
{
    // A text column starts without cells and grows to exactly the row asked for, here four rows
    // for row 3. Grown rows hold the text "0".
    Column_Text c("T");
    EXPECT_EQ(c.row_count(), 0u);
    EXPECT_EQ(c.getString(3), "0");
    EXPECT_EQ(c.row_count(), 4u);
    for (uint64_t r = 0; r < 4; ++r) EXPECT_EQ(c.getString(r), "0");
    EXPECT_EQ(c.getDouble(3), 0.0) << "a grown row holds \"0\", not empty text";
    // The figure is 20 bytes per row, whatever the texts hold. The longer text stored next does
    // not change it, so it is an estimate and no measure of the memory in use.
    EXPECT_EQ(c.memory_bytes(), 80u);
    c.setString(1, "a much longer text than twenty bytes");
    EXPECT_EQ(c.memory_bytes(), 80u);
}

// ---------------------------------------------------------------------------
// Column records against literal bytes
// ---------------------------------------------------------------------------

namespace {

const char* kNameX = "49 C7 0C 00 01 00 00 00 58";  // string record "X"

// The same three values appear as stored bytes and as doubles, because getDouble can read every
// numeric kind. The 64-bit value 4294967297 is still exact in a double.
struct PerValueCase {
    int32_t type;
    const char* magic;
    const char* values;  // three values, little-endian
    std::vector<double> expected;
};

}  // namespace

// Version 1000 stores one count and the values; it is read, and written again
// as version 1001 with row count and capacity both 3.
TEST(ColumnRecord, PerValueVersionReadsAndIsWrittenAsBlock)
{
    // The first Int64 value is 4294967297, which needs more than 32 bits: a reader that took only
    // the lower half would return 1. The -2 in each list checks the sign.
    const std::vector<PerValueCase> cases = {
        {ColumnType::Int32, "2D 47 2B 0D", "01 00 00 00  FE FF FF FF  2C 01 00 00", {1, -2, 300}},
        {ColumnType::Int64, "61 89 6E 03",
         "01 00 00 00 01 00 00 00  FE FF FF FF FF FF FF FF  2C 01 00 00 00 00 00 00", {4294967297.0, -2, 300}},
        {ColumnType::Float, "56 A6 45 00", "00 00 C0 3F  00 00 00 C0  00 00 96 43", {1.5, -2, 300}},
        {ColumnType::Double, "9C 48 2B 0D",
         "00 00 00 00 00 00 F8 3F  00 00 00 00 00 00 00 C0  00 00 00 00 00 C0 72 40", {1.5, -2, 300}},
    };
    for (const auto& c : cases) {
        // The name and the count of 3 are the same in both versions. Version 1001 differs in its
        // version number and in a second count, the capacity, which stands before the values.
        const std::string tail = std::string(" ") + kNameX + " 03 00 00 00 00 00 00 00 ";
        // One extra byte follows the record. The reader has to stop in front of it, which the
        // check of m_position against length() - 1 confirms; a table reads its columns one after
        // another and depends on that.
        auto in = bufferOf(std::string(c.magic) + " E8 03 00 00 " + tail + c.values + " FF");
        Reports reports;
        auto column = readColumn(c.type, in);
        EXPECT_TRUE(reports.messages().empty()) << c.type;
        EXPECT_EQ(column->m_name, "X");
        EXPECT_EQ(column->row_count(), 3u);
        // Three cells of 4 or 8 bytes each: a column read from a record gets the cells it was
        // stored with, not the 1000 a new column starts with.
        EXPECT_EQ(column->memory_bytes(), column->type() == ColumnType::Int32 || column->type() == ColumnType::Float
                                              ? 12u
                                              : 24u);
        EXPECT_EQ(in->m_position, in->length() - 1) << "cursor behind the record";
        for (uint64_t r = 0; r < 3; ++r) EXPECT_EQ(column->getDouble(r), c.expected[r]) << c.type << " row " << r;

        auto out = std::make_shared<Buffer>(4);
        column->serialize(out);
        // Reading the older form and writing the newer one keeps the magic number, the name and
        // the value bytes unchanged.
        EXPECT_EQ(written(*out), hexToBytes(std::string(c.magic) + " E9 03 00 00 " + tail +
                                            "03 00 00 00 00 00 00 00 " + c.values))
            << c.type;
    }
}

TEST(ColumnRecord, BlockVersionRoundTripsCellsPastTheRowCount)
{
    // The record counts 2 rows but holds 3 cells, with the values 5, 6 and 7.
    auto in = bufferOf(std::string("2D 47 2B 0D E9 03 00 00 ") + kNameX +
                       " 02 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00  05 00 00 00 06 00 00 00 07 00 00 00");
    Column_Int32 c(in);
    EXPECT_EQ(c.row_count(), 2u);
    EXPECT_EQ(c.capacity(), 3u);
    EXPECT_EQ(c.cells()[2], 7) << "cells past the row count are kept";
    auto out = std::make_shared<Buffer>(4);
    c.serialize(out);
    // Because the third cell is written back too, the output equals the input byte for byte.
    // Writing only the counted rows would shorten the record.
    EXPECT_EQ(written(*out), std::vector<uint8_t>(in->data(), in->data() + in->length()));
}

// Under the swap flag every field is big-endian and the block of cells is
// reversed as a whole, so the last cell comes first.
TEST(ColumnRecord, SwappedBufferReversesFieldsAndTheCellBlock)
{
    // The column is read from a buffer without the flag and written to one with it, so the test
    // starts from cells known to be 1 and 2.
    Column_Int32 small(bufferOf(std::string("2D 47 2B 0D E9 03 00 00 ") + kNameX +
                                " 02 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00  01 00 00 00 02 00 00 00"));
    auto out = std::make_shared<Buffer>(4);
    // The flag has to be set before serialize, since it governs how each field is written.
    out->m_swap = true;
    small.serialize(out);
    // The two cells occupy eight bytes that are reversed together, so 2 stands before 1 and each
    // of them is big-endian as a result.
    const std::string swapped =
        "0D 2B 47 2D 00 00 03 E9  00 0C C7 49 00 00 00 01 58  00 00 00 00 00 00 00 02  00 00 00 00 00 00 00 02"
        "  00 00 00 02 00 00 00 01";
    EXPECT_EQ(written(*out), hexToBytes(swapped));

    // Writing left the position at the end of the record. Going back to 0 reads the same bytes
    // with the flag still set, and the cells have to return to the order 1, 2.
    out->m_position = 0;
    Column_Int32 back(out);
    EXPECT_EQ(back.getInt32(0), 1);
    EXPECT_EQ(back.getInt32(1), 2);

    // The per-value form is read value by value under the flag.
    auto perValue = bufferOf("0D 2B 47 2D 00 00 03 E8  00 0C C7 49 00 00 00 01 58  00 00 00 00 00 00 00 02"
                             "  00 00 00 01 FF FF FF FE");
    // Here the values follow in their normal order, 1 and then -2, each with its own bytes
    // reversed. Treating them as one block, as in the newer version, would exchange them.
    perValue->m_swap = true;
    Column_Int32 pv(perValue);
    EXPECT_EQ(pv.getInt32(0), 1);
    EXPECT_EQ(pv.getInt32(1), -2);
}

// A text column stores its name, one row count and then a string record per row. There is no
// second count for capacity, unlike the numeric columns of version 1001.
TEST(ColumnRecord, TextRecord)
{
    Column_Text c("Nm");
    c.setString(0, "ab");
    // Empty text is stored as a string record of length 0. It has to come back empty and not as
    // the "0" of a grown row, which is why the last check expects -9999 when it is read as a
    // number.
    c.setString(1, "");
    auto out = std::make_shared<Buffer>(4);
    c.serialize(out);
    const std::string hex =
        "A7 B6 57 00  E8 03 00 00  49 C7 0C 00 02 00 00 00 4E 6D  02 00 00 00 00 00 00 00"
        "  49 C7 0C 00 02 00 00 00 61 62  49 C7 0C 00 00 00 00 00";
    EXPECT_EQ(written(*out), hexToBytes(hex));

    Column_Text back(bufferOf(hex));
    EXPECT_EQ(back.m_name, "Nm");
    EXPECT_EQ(back.row_count(), 2u);
    EXPECT_EQ(back.getString(0), "ab");
    EXPECT_EQ(back.getDouble(1), -9999.0);
}

namespace {

// Each case names the single message it expects. The column type is given separately because the
// reader is chosen by it and not by the bytes.
struct BadRecordCase {
    const char* label;
    int32_t type;
    std::string hex;  // empty: null buffer
    const char* message;
};

}  // namespace

// A record that cannot be read whole leaves an empty column named "Error",
// allocates nothing that the buffer does not hold, and is reported once.
TEST(ColumnRecord, BadRecordsAreRefusedWithOneReport)
{
    // These heads are valid up to and including the name, so the bytes a case appends are exactly
    // the counts and cells under test.
    const std::string int32Head = std::string("2D 47 2B 0D E9 03 00 00 ") + kNameX;
    const std::string textHead = std::string("A7 B6 57 00 E8 03 00 00 ") + kNameX;
    // Some counts are far larger than the bytes that follow. They have to be compared with what
    // the buffer still holds before cells are allocated, or a short record could ask for an
    // enormous amount of memory. In the case "bad string inside" the first string is good, yet it
    // is not kept either: a record is taken whole or not at all.
    const std::vector<BadRecordCase> cases = {
        {"null buffer", ColumnType::Double, "", "bad buffer"},
        {"wrong magic", ColumnType::Double, "2D 47 2B 0D E9 03 00 00", "bad magic"},
        {"unknown version", ColumnType::Int32, "2D 47 2B 0D EA 03 00 00", "bad version"},
        {"text version 1001", ColumnType::Text, "A7 B6 57 00 E9 03 00 00", "bad version"},
        {"capacity beyond the bytes", ColumnType::Int32, int32Head + " 01 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00",
         "bad record"},
        {"rows beyond the capacity", ColumnType::Int32,
         int32Head + " 02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 05 00 00 00", "bad record"},
        {"negative capacity", ColumnType::Int32,
         int32Head + " 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF", "bad record"},
        {"per-value count beyond the bytes", ColumnType::Int64,
         std::string("61 89 6E 03 E8 03 00 00 ") + kNameX + " 00 00 00 00 00 10 00 00 01 00 00 00 00 00 00 00",
         "bad record"},
        {"counts cut off", ColumnType::Double, std::string("9C 48 2B 0D E9 03 00 00 ") + kNameX + " 01 00",
         "bad record"},
        {"name longer than the buffer", ColumnType::Double, "9C 48 2B 0D E9 03 00 00 49 C7 0C 00 FF FF 00 00 41",
         "bad record"},
        {"string count beyond the bytes", ColumnType::Text, textHead + " FF FF FF FF 00 00 00 00", "bad record"},
        {"bad string inside", ColumnType::Text,
         textHead + " 03 00 00 00 00 00 00 00  49 C7 0C 00 00 00 00 00  11 22 33 44 00 00 00 00"
                    "  49 C7 0C 00 00 00 00 00",
         "bad record"},
    };
    for (const auto& c : cases) {
        // Collecting anew for each case makes the exact comparison possible: one message, and none
        // left over from the case before.
        Reports reports;
        auto column = readColumn(c.type, c.hex.empty() ? nullptr : bufferOf(c.hex));
        EXPECT_EQ(reports.messages(), Strings{c.message}) << c.label;
        EXPECT_EQ(column->m_name, "Error") << c.label;
        EXPECT_EQ(column->row_count(), 0u) << c.label;
        // Even the 1000 cells of a new numeric column are absent after a refusal.
        EXPECT_EQ(column->memory_bytes(), 0u) << c.label;
        EXPECT_FALSE(column->record_ok()) << c.label;
    }
    // A refused numeric column grows again on access.
    Column_Double refused(bufferOf("00 00 00 00"));
    EXPECT_EQ(refused.getDouble(2), -999999.0);
    EXPECT_EQ(refused.row_count(), 3u);
}

TEST(ColumnRecord, SerializeToNullBufferReports)
{
    // The two temporaries cover the numeric and the text form of serialize. Each gives its own
    // report and the call returns normally.
    Reports reports;
    Column_Double("D").serialize(nullptr);
    Column_Text("T").serialize(nullptr);
    EXPECT_EQ(reports.messages(), (Strings{"bad buffer", "bad buffer"}));
}

// ---------------------------------------------------------------------------
// Table records
// ---------------------------------------------------------------------------

namespace {

// Up to and including the name this takes 20 bytes: 4 each for magic number, version, string mark
// and length, and 4 for the letters. The row count of a Shot table therefore starts at byte 20, an
// offset that a later test patches directly.
const char* kShotHead = "2D 24 64 01  E8 03 00 00  49 C7 0C 00 04 00 00 00 53 68 6F 74";
// This string record takes 15 bytes, 8 in front of the text and 7 letters, a number that enters
// the total size of the stored table below.
const char* kEastingName = "49 C7 0C 00 07 00 00 00 45 61 73 74 69 6E 67";
// The eight bytes of the double -999999, the content of a cell never written.
const char* kMissingDouble = "00 00 00 00 7E 84 2E C1";

// Memory is compared as well, so the capacity of each column has to survive along with its rows.
// Cells are compared as text, which shows doubles with six decimals only; a caller that needs
// exact values checks some with getDouble. The ASSERT checks leave this helper only, and the
// calling test goes on.
void expectSameTables(Table& a, Table& b)
{
    EXPECT_EQ(a.m_name, b.m_name);
    ASSERT_EQ(a.row_count(), b.row_count());
    ASSERT_EQ(a.column_count(), b.column_count());
    for (int32_t c = 0; c < a.column_count(); ++c) {
        EXPECT_EQ(a.column_name(c), b.column_name(c));
        EXPECT_EQ(a.column_type(c), b.column_type(c));
        EXPECT_EQ(a.column_at(c)->memory_bytes(), b.column_at(c)->memory_bytes());
        for (int64_t r = 0; r < a.row_count(); ++r) EXPECT_EQ(a.getString(r, c), b.getString(r, c));
    }
}

}  // namespace

// The size adds up as 20 bytes of head, 8 for the row count, 4 for the column count and 4 for the
// type code, then 8 for the column's magic number and version, 15 for its name and 16 for its two
// counts. That makes 75, and 1000 cells of 8 bytes bring it to 8075.
TEST(TableRecord, ShotTableWithOneDoubleColumnIsExactly8075Bytes)
{
    Table t(Hdr::Shot, 0);
    // The table has no rows, but its column owns 1000 cells and all of them are stored.
    EXPECT_EQ(t.column_add(Hdr::Easting, ColumnType::Double), 0);
    auto out = std::make_shared<Buffer>(4);
    t.serialize(out);
    const std::string hex = std::string(kShotHead) + " 00 00 00 00 00 00 00 00  01 00 00 00  06 00 00 00" +
                            "  9C 48 2B 0D  E9 03 00 00 " + kEastingName +
                            "  00 00 00 00 00 00 00 00  E8 03 00 00 00 00 00 00 " + repeat(kMissingDouble, 1000);
    ASSERT_EQ(out->m_position, 8075u);
    EXPECT_EQ(written(*out), hexToBytes(hex));

    out->m_position = 0;
    Table back(out);
    // Reading has to end exactly where writing ended, so that whatever follows a table in a buffer
    // can be read next.
    EXPECT_EQ(out->m_position, 8075u);
    expectSameTables(t, back);
    EXPECT_EQ(back.column_at(0)->memory_bytes(), 8000u);
}

// A hand-made table whose columns use the per-value form and the text form.
TEST(TableRecord, ReadsPerValueColumns)
{
    // The table counts two rows. Its ShotID column holds 11 and 22, while the text column "X"
    // holds the single row "q".
    const std::string hex = std::string(kShotHead) + " 02 00 00 00 00 00 00 00  02 00 00 00" +
                            "  03 00 00 00  61 89 6E 03 E8 03 00 00  49 C7 0C 00 06 00 00 00 53 68 6F 74 49 44"
                            "  02 00 00 00 00 00 00 00  0B 00 00 00 00 00 00 00  16 00 00 00 00 00 00 00"
                            "  07 00 00 00  A7 B6 57 00 E8 03 00 00 " +
                            kNameX + "  01 00 00 00 00 00 00 00  49 C7 0C 00 01 00 00 00 71";
    Reports reports;
    Table t(bufferOf(hex));
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(t.m_name, "Shot");
    EXPECT_EQ(t.row_count(), 2);
    ASSERT_EQ(t.column_count(), 2);
    EXPECT_EQ(t.column_type(0), ColumnType::Int64);
    EXPECT_EQ(t.getInt64(1, 0), 22);
    EXPECT_EQ(t.getString(0, 1), "q");
    EXPECT_EQ(t.getString(1, 1), "0") << "the text column held one row";
    // A Shot table looks up rows by its ShotID column, so the value 22 read from the record leads
    // to row 1. No map was prepared by the test; the look-up takes care of that.
    EXPECT_EQ(t.getRow(22), 1);
}

TEST(TableRecord, RoundTripOfEveryKindInBothByteOrders)
{
    // Both byte orders use the same table and checks, since the flag may change the stored bytes
    // but not what is read back.
    for (const bool swap : {false, true}) {
        Table t("Station", 0);
        const int32_t i32 = t.column_add("I32", ColumnType::Int32);
        const int32_t i64 = t.column_add(Hdr::StationID, ColumnType::Int64);
        const int32_t f = t.column_add("F", ColumnType::Float);
        const int32_t d = t.column_add(Hdr::Elevation, ColumnType::Double);
        const int32_t s = t.column_add("S", ColumnType::Text);
        // 1500 rows go past the 1000 cells a numeric column starts with, so columns that have
        // grown are stored and read too.
        for (int64_t r = 0; r < 1500; ++r) {
            // The row has to exist before it is written: a put outside the table's rows is refused
            // and does not add one.
            t.set_row_count(r + 1);
            t.putInt32(r, i32, static_cast<int32_t>(-r));
            t.putInt64(r, i64, 5000000000LL + r);
            t.putFloat(r, f, static_cast<float>(r) * 0.25f);
            // Most of these fractions have no exact binary form, so the equality check on row 1234
            // fails if any bit of the cell changes.
            t.putDouble(r, d, 1.0 / (r + 1));
            // Only odd rows get a text, which leaves cells without a written value in the stored
            // column.
            if (r % 2) t.putString(r, s, "row " + std::to_string(r));
        }
        auto out = std::make_shared<Buffer>(4);
        out->m_swap = swap;
        t.serialize(out);
        // The end position is noted before rewinding, for comparison with the position after
        // reading.
        const uint64_t end = out->m_position;
        out->m_position = 0;
        Reports reports;
        Table back(out);
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(out->m_position, end);
        expectSameTables(t, back);
        // An exact comparison of one double, in addition to the six decimals compared by
        // expectSameTables.
        EXPECT_EQ(back.getDouble(1234, d), 1.0 / 1235);
        // 5000000000 + 1499 does not fit 32 bits, so the upper half of the cell is tested in both
        // byte orders.
        EXPECT_EQ(back.getInt64(1499, i64), 5000001499LL);
    }
}

TEST(TableRecord, ColumnsWithFewerRowsReadMissing)
{
    Table t(Hdr::Shot, 0);
    auto c = std::make_shared<Column_Double>(Hdr::Easting);
    // One write sets the column's row count to 1, while its capacity is the 1000 cells of a new
    // column.
    c->setDouble(0, 1.0);
    t.column_append(c);
    auto out = std::make_shared<Buffer>(4);
    t.set_row_count(1);
    t.serialize(out);
    // Patch the stored row count to 2000: the column holds 1000 cells.
    out->putInt64At(20, 2000);
    out->m_position = 0;
    Table back(out);
    EXPECT_EQ(back.row_count(), 2000);
    EXPECT_EQ(back.getDouble(0, 0), 1.0);
    // Row 1999 belongs to the table but lies past the stored cells. It reads as missing and the
    // record as a whole is accepted.
    EXPECT_EQ(back.getDouble(1999, 0), -999999.0);
}

namespace {

// The last three fields describe the table after reading. A damaged record can leave a table that
// is partly filled, so these have to be stated case by case.
struct BadTableCase {
    const char* label;
    std::string hex;  // empty: null buffer
    Strings messages;
    std::string printed;
    std::string name;
    int64_t rows;
    int32_t columns;
};

}  // namespace

TEST(TableRecord, BadRecords)
{
    // Row count 3, ready for a column count and columns to be appended.
    const std::string head = std::string(kShotHead) + " 03 00 00 00 00 00 00 00 ";
    // A complete Int32 column in the per-value form with one cell. It serves as the part that has
    // to survive and as the part that is no longer reached.
    const std::string goodColumn = std::string("01 00 00 00  2D 47 2B 0D E8 03 00 00 ") + kNameX +
                                   " 01 00 00 00 00 00 00 00  09 00 00 00";
    // Damage in the header gives an empty table named "Error". Damage in a column keeps name, rows
    // and the columns read before it. A column with a bad record still counts as a column, while
    // an unknown type code adds none, which explains 2 columns in one case and 1 in the other. For
    // the row bound, one cell plus 2^20 gives 1048577 rows as the last number accepted; 1048578 is
    // refused.
    const std::vector<BadTableCase> cases = {
        {"null buffer", "", {"bad buffer"}, "", "Error", 0, 0},
        {"wrong magic", "05 00 00 00 E8 03 00 00", {"bad magic"}, "Table::Table BAD MAGIC!!! 5\n", "Error", 0, 0},
        {"version 1001", "2D 24 64 01 E9 03 00 00", {"bad version"}, "Table::Table BAD VERSION!!! 1001\n", "Error", 0, 0},
        {"negative row count", std::string(kShotHead) + " FF FF FF FF FF FF FF FF 00 00 00 00", {"bad record"}, "",
         "Error", 0, 0},
        {"header cut off", std::string(kShotHead) + " 03 00", {"bad record"}, "", "Error", 0, 0},
        {"column count beyond the bytes", head + "FF FF FF 7F " + goodColumn, {"bad record"}, "", "Shot", 3, 1},
        {"unknown type code stops reading", head + "03 00 00 00 " + goodColumn + " 09 00 00 00 " + goodColumn +
                                                " " + goodColumn,
         {"Bad data type"}, "", "Shot", 3, 1},
        {"bad column record stops reading", head + "03 00 00 00 " + goodColumn +
                                                " 06 00 00 00 9C 48 2B 0D E9 03 00 00 " + kNameX +
                                                " 01 00 00 00 00 00 00 00 FF FF 00 00 00 00 00 00 " + goodColumn,
         {"bad record"}, "", "Shot", 3, 2},
        // The row count may pass the cells of the columns by 2^20 rows at
        // most: rows a column lacks read missing, rows far beyond are refused.
        {"2^40 rows and no column",
         "2D 24 64 01 E8 03 00 00  49 C7 0C 00 00 00 00 00  00 00 00 00 00 01 00 00  00 00 00 00",
         {"bad row count 1099511627776"}, "", "Error", 0, 0},
        {"rows at the bound", std::string(kShotHead) + " 01 00 10 00 00 00 00 00  01 00 00 00 " + goodColumn, {}, "",
         "Shot", 1048577, 1},
        {"rows past the bound", std::string(kShotHead) + " 02 00 10 00 00 00 00 00  01 00 00 00 " + goodColumn,
         {"bad row count 1048578"}, "", "Error", 0, 0},
        {"rows past the bound and a bad column", std::string(kShotHead) + " FF FF FF 00 00 00 00 00  02 00 00 00 " +
                                                     goodColumn + " 09 00 00 00 " + goodColumn,
         {"Bad data type"}, "", "Error", 0, 0},
        // A column that could not be read holds no cells; the rows stay.
        {"rows held only by an unknown type code", std::string(kShotHead) + " 02 00 00 00 00 00 00 00  01 00 00 00 " +
                                                       " 03 00 4D 00 00 61 89 6E 03 E9 03 00 00 49 C7 0C 00 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         {"Bad data type"}, "", "Shot", 2, 0},
    };
    for (const auto& c : cases) {
        Reports reports;
        // The capture starts before the constructor, because the table prints while it reads.
        testing::internal::CaptureStdout();
        Table t(c.hex.empty() ? nullptr : bufferOf(c.hex));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages(), c.messages) << c.label;
        // The printed text only has to occur somewhere in the output, whereas the messages are
        // compared as a full list.
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.label << ": " << out;
        EXPECT_EQ(t.m_name, c.name) << c.label;
        EXPECT_EQ(t.row_count(), c.rows) << c.label;
        EXPECT_EQ(t.column_count(), c.columns) << c.label;
    }
}

TEST(TableRecord, SerializeToNullBufferReports)
{
    // One message for the table as a whole; a table without columns is enough to show it.
    Reports reports;
    Table(Hdr::Shot, 1).serialize(nullptr);
    EXPECT_EQ(reports.messages(), Strings{"bad buffer"});
}

// ---------------------------------------------------------------------------
// Columns of a table
// ---------------------------------------------------------------------------

TEST(Table, ColumnAddFindsIgnoringCaseAndFillsExistingRows)
{
    Table t(Hdr::Shot, 3);
    EXPECT_EQ(t.column_add(Hdr::Easting, ColumnType::Double), 0);
    // "EASTING" finds the existing column, so its index 0 comes back and the requested Int32 is
    // ignored. Code that needs a certain type has to ask column_type after adding.
    EXPECT_EQ(t.column_add("EASTING", ColumnType::Int32), 0);
    EXPECT_EQ(t.column_count(), 1);
    EXPECT_EQ(t.column_type(0), ColumnType::Double);
    // Adding a column to a table with rows fills those rows with 0. This differs from a row added
    // later, whose cells read as missing.
    for (uint64_t r = 0; r < 3; ++r) EXPECT_EQ(t.getDouble(r, 0), 0.0);
    EXPECT_EQ(t.column_at(0)->row_count(), 3u);

    // Holds the requested code, the type that results from it, the text of a filled cell and the
    // messages expected.
    struct AddCase {
        int32_t requested;
        int32_t made;
        std::string cell;
        Strings reports;
    };
    // Seven codes lead to five kinds: 1 and 2 both give Int32, 4 and 5 both give Float. Code 7
    // fills the rows with empty text. The unknown code 8 is reported, still yields a text column,
    // and its cells read "0".
    const std::vector<AddCase> cases = {
        {1, ColumnType::Int32, "0", {}},   {2, ColumnType::Int32, "0", {}}, {3, ColumnType::Int64, "0", {}},
        {4, ColumnType::Float, "0.000000", {}}, {5, ColumnType::Float, "0.000000", {}},
        {6, ColumnType::Double, "0.000000", {}}, {7, ColumnType::Text, "", {}},
        {8, ColumnType::Text, "0", {"Bad data type"}},
    };
    for (const auto& c : cases) {
        Reports reports;
        const int32_t i = t.column_add("C" + std::to_string(c.requested), c.requested);
        EXPECT_EQ(reports.messages(), c.reports) << c.requested;
        EXPECT_EQ(t.column_type(i), c.made) << c.requested;
        // The last of the three rows is read, which shows that the fill reached the end of the
        // table.
        EXPECT_EQ(t.getString(2, i), c.cell) << c.requested;
    }
}

TEST(Table, CellsOutsideTheTableReportAndNeverGrow)
{
    Table t(Hdr::Shot, 3);
    t.column_add(Hdr::Easting, ColumnType::Double);
    {
        Reports reports;
        // Rows run from 0 to 2, so row 3 is the first one outside. On a column alone the same read
        // would grow it; through the table it returns the missing value and changes nothing.
        EXPECT_EQ(t.getDouble(3, 0), -999999.0);
        EXPECT_EQ(reports.messages(), Strings{"bad row"});
        EXPECT_EQ(t.row_count(), 3);
        EXPECT_EQ(t.column_at(0)->row_count(), 3u);
    }
    {
        Reports reports;
        // Seven further calls follow and five messages are expected. The two getInt32Or calls make
        // no report, since they hand back the caller's own value for a bad row as well as for a
        // bad column.
        EXPECT_EQ(t.getInt32(0, -1), -999999);
        EXPECT_EQ(t.getInt32Or(0, -1, 7), 7);
        EXPECT_EQ(t.getInt32Or(3, 0, 7), 7);
        EXPECT_EQ(t.getFloat(9, 1), -999999.0f) << "both wrong: only the column is reported";
        // A text read has no missing number to return, so it gives the word "Error".
        EXPECT_EQ(t.getString(0, 1), "Error");
        // A refused write is dropped. The column's row count stays at 3, which is checked once the
        // messages have been compared.
        t.putDouble(3, 0, 1.0);
        t.addDouble(0, 5, 1.0);
        EXPECT_EQ(reports.messages(), (Strings{"bad col", "bad col", "bad col", "bad row", "bad col"}));
        EXPECT_EQ(t.column_at(0)->row_count(), 3u);
    }
    // Besides the report a line is printed with the method and the indexes involved, and these two
    // lines are compared with their exact wording.
    testing::internal::CaptureStdout();
    t.putInt32(0, 4, 1);
    t.getInt64(7, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Table::putInt32 BAD COL 4 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Table::getInt64 BAD ROW  m_name Shot row 7 m_rowCount 3 row_count() 3\n"), std::string::npos)
        << out;
}

TEST(Table, ColumnQueries)
{
    Table t("T", 2);
    t.column_add("b", ColumnType::Double);
    t.column_add("C", ColumnType::Int32);
    t.column_add("a", ColumnType::Text);
    // The names come back sorted by character code, which puts the capital "C" before "a" and "b".
    // They are not in column order and cannot be used as indexes.
    EXPECT_EQ(t.column_names(), (Strings{"C", "a", "b"}));
    EXPECT_EQ(t.column_index("c", -5), 1);
    // The second argument is the result for an absent name, so a caller may pass any value it can
    // recognise.
    EXPECT_EQ(t.column_index("d", -5), -5);
    EXPECT_EQ(t.column_type_of("A"), ColumnType::Text);
    // An absent column counts as Double, the type it would get if it were created by name.
    EXPECT_EQ(t.column_type_of("missing"), ColumnType::Double);
    EXPECT_EQ(t.column_count(), 3) << "queries add nothing";

    Reports reports;
    EXPECT_EQ(t.column_type(3), ColumnType::Int32);
    EXPECT_EQ(t.column_name(-1), "Error");
    EXPECT_EQ(t.column_at(3), nullptr);
    EXPECT_EQ(reports.messages(), (Strings{"bad col", "bad col", "bad col"}));

    // Unlike the queries above, column() creates what it does not find, so even asking for a
    // column changes the table.
    auto added = t.column("missing");
    EXPECT_EQ(added->type(), ColumnType::Double);
    EXPECT_EQ(t.column_count(), 4);
    // The same object is returned, not a copy, and its name is matched without regard to case.
    EXPECT_EQ(t.column("B"), t.column_at(0));
}

TEST(Table, DroppingAndAppendingColumns)
{
    Table t("T", 1);
    for (const char* n : {"Pick_User", "Pick_Second", "pick_third", "Other"}) t.column_add(n, ColumnType::Double);
    // The prefix is compared with case, so "pick_third" stays. Dropping by full name ignores case
    // and removes it in the next step.
    EXPECT_TRUE(t.column_drop_prefix("Pick_"));
    EXPECT_EQ(t.column_names(), (Strings{"Other", "pick_third"}));
    EXPECT_TRUE(t.column_drop("PICK_THIRD"));
    // The result tells whether there was a column to drop; a second call finds none.
    EXPECT_FALSE(t.column_drop("pick_third"));

    // Its name differs from "Other" only in case, so appending replaces that column and takes over
    // the new spelling. Appending null changes nothing.
    auto replacement = std::make_shared<Column_Int32>("OTHER");
    replacement->setInt32(0, 42);
    t.column_append(replacement);
    t.column_append(nullptr);
    EXPECT_EQ(t.column_names(), Strings{"OTHER"});
    EXPECT_EQ(t.getInt32(0, 0), 42);
}

// Every way of changing a cell or a column is refused for a kept column
// outside its keeper's edit, and works inside one; other columns, and tables
// without a keeper, are not touched by the keeping.
TEST(Table, KeptColumnsChangeOnlyInsideTheirKeepersEdit)
{
    using Change = std::function<void(Table&)>;
    // Every entry tries to bring row 1 of "Killed" from 0 to 1 by a different way. Some go around
    // the table and write through the column object or a view that shares it, so the refusal has
    // to hold in the column as well as in the table's own methods.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"putInt32", [](Table& t) { t.putInt32(1, t.column_index("Killed", -1), 1); }},
        {"column object", [](Table& t) { t.column("killed")->setInt32(1, 1); }},
        {"text into the column", [](Table& t) { t.column("Killed")->setString(1, "1"); }},
        {"whole column", [](Table& t) { t.column_set_int32("Killed", 1); }},
        {"copy into it", [](Table& t) { t.column_copy_typed("Other", "Killed"); }},
        {"scale into it", [](Table& t) { t.column_multiply("Other", "Killed", 1.0); }},
        {"through a view", [](Table& t) { t.share_columns()->putInt32(1, t.column_index("Killed", -1), 1); }},
        {"dropped and made again", [](Table& t) {
             // Neither step may succeed outside an edit: if the drop were allowed, a new column of
             // the same name could be filled freely.
             t.column_drop("Killed");
             t.column_set_int32("Killed", 1);
         }},
        {"replaced", [](Table& t) {
             // The replacement is filled before it is appended, while it does not yet belong to
             // the table. The refusal has to come from column_append.
             auto other = std::make_shared<Column_Int32>("Killed");
             for (uint64_t r = 0; r < 3; ++r) other->setInt32(r, 1);
             t.column_append(other);
         }},
        {"dropped by prefix and made again", [](Table& t) {
             // The shorter prefix "Kil" matches the kept column, so dropping by prefix has to
             // respect the keeping too.
             t.column_drop_prefix("Kil");
             t.column_set_int32("Killed", 1);
         }},
        {"renamed over", [](Table& t) {
             // The second rename runs only when the first one worked. Outside the edit the first
             // is refused, so "Other" keeps its name, as a later check requires.
             if (t.column_rename("Killed", "Gone")) t.column_rename("Other", "Killed");
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        Table t("ShotTable", 3);
        // "Killed" starts as 0 and "Other" as 1, so copying, scaling or renaming "Other" over
        // "Killed" would be visible as a 1.
        t.column_set_int32("Killed", 0);
        t.column_set_int32("Other", 1);
        // Names to keep are matched without regard to case. "Polarity" does not exist in this
        // table, and naming it is allowed.
        const auto keeper = t.columns_keep({"KILLED", "Polarity"});
        ASSERT_TRUE(keeper);
        // Once a table has a keeper, a further call returns nothing, even for a column the first
        // keeper did not ask for.
        EXPECT_FALSE(t.columns_keep({"Other"})) << "an owner cannot be taken over";
        const Reports reports;
        change(t);
        EXPECT_EQ(t.getInt32(1, t.column_index("Killed", -1)), 0);
        EXPECT_TRUE(t.column_exists("Other"));
        EXPECT_TRUE(reports.any("is changed only by its owner")) << "the refusal is told";
        {
            // The edit object is held in its own block: the change is allowed while it lives. The
            // same change that was refused before then has to succeed.
            const auto edit = keeper->edit();
            change(t);
        }
        EXPECT_EQ(t.getInt32(1, t.column_index("Killed", -1)), 1) << "inside the edit the change is made";
    }
    Table t("ShotTable", 2);
    const auto keeper = t.columns_keep({"Polarity"});
    // Creating the column is permitted, but it is kept from its first moment. The put that follows
    // is refused and the cell still reads the 0 from column_add.
    const int32_t polarity = t.column_add("Polarity", ColumnType::Int32);  // made later: kept from the start
    t.putInt32(0, polarity, -1);
    EXPECT_EQ(t.getInt32(0, polarity), 0);
    // A column that was not named can be created and set although the table has a keeper.
    t.column_set_int32("Free", 3);
    EXPECT_EQ(t.getInt32(1, t.column_index("Free", -1)), 3);
}

TEST(Table, WholeColumnOperations)
{
    Table t("T", 3);
    const int32_t a = t.column_add("A", ColumnType::Double);
    // Column A becomes 0, 1.5 and 3, so its copy ends in 3 and the product with -2 ends in -6.
    for (uint64_t r = 0; r < 3; ++r) t.putDouble(r, a, 1.5 * r);
    t.column_copy("A", "B");
    t.column_multiply("A", "C", -2.0);
    t.column_set_int32("K", 4);
    const int32_t id = t.column_add("Id", ColumnType::Int64);
    t.putInt64(2, id, 5000000000LL);
    // The value 5000000000 does not fit 32 bits, so the copy has to work on the full 64-bit cell.
    t.column_copy_int64("Id", "Id2");
    // Adds to the cell and does not replace it: 1.5 + 0.25 = 1.75.
    t.addDouble(1, a, 0.25);
    // The overload that takes a name creates the missing text column. Rows it did not write hold
    // empty text, as the last check shows for row 0.
    t.putString(1, "Label", "x");
    EXPECT_EQ(t.getDouble(2, t.column_index("B", -1)), 3.0);
    EXPECT_EQ(t.getDouble(2, t.column_index("C", -1)), -6.0);
    EXPECT_EQ(t.column_type_of("K"), ColumnType::Int32);
    EXPECT_EQ(t.getInt32(0, t.column_index("K", -1)), 4);
    EXPECT_EQ(t.getInt64(2, t.column_index("Id2", -1)), 5000000000LL);
    EXPECT_EQ(t.getDouble(1, a), 1.75);
    EXPECT_EQ(t.column_type_of("Label"), ColumnType::Text);
    EXPECT_EQ(t.getString(1, t.column_index("Label", -1)), "x");
    EXPECT_EQ(t.getString(0, t.column_index("Label", -1)), "");
}

// ---------------------------------------------------------------------------
// Record IDs
// ---------------------------------------------------------------------------

namespace {

// Row r holds ids[r] in column 0, with repeats allowed. The cells are 64 bits wide so that the
// extreme values used by a later test fit.
std::shared_ptr<Table> stationTable(std::vector<int64_t> ids)
{
    auto t = std::make_shared<Table>(Hdr::Station, static_cast<int64_t>(ids.size()));
    const int32_t c = t->column_add(Hdr::StationID, ColumnType::Int64);
    for (size_t r = 0; r < ids.size(); ++r) t->putInt64(r, c, ids[r]);
    return t;
}

}  // namespace

TEST(TableID, RowsByIDRebuildOnAMiss)
{
    auto t = stationTable({10, 20, 30});
    EXPECT_TRUE(t->prepMapID());
    EXPECT_EQ(t->getRow(20), 1);

    Reports reports;
    testing::internal::CaptureStdout();
    // A miss returns 0, which is also a valid row number. The caller can tell a missing ID only
    // from the report, not from the result.
    EXPECT_EQ(t->getRow(25), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(reports.messages(), Strings{"Bad ID"});
    // The miss first leads to a rebuild of the map, and that rebuild prints the smallest and
    // largest ID it found.
    EXPECT_NE(out.find("Table::prepMapIDWithCheck() ERROR did not find  ID 25 minid 10 maxid 30\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Table::getRow BAD ID 25\n"), std::string::npos) << out;

    // The IDs become 11, 21 and 31 behind the back of the map, which still knows 10, 20 and 30.
    // The look-up of 21 misses, rebuilds and then finds row 1.
    for (uint64_t r = 0; r < 3; ++r) t->putInt64(r, 0, 11 + 10 * static_cast<int64_t>(r));
    EXPECT_EQ(t->getRow(21), 1) << "a stale map is rebuilt on the miss";

    // Setting the row count empties the map even though the number stays the same, so the next
    // look-up starts from current cells.
    t->set_row_count(3);
    EXPECT_TRUE(t->m_mapID.empty());
}

TEST(TableID, PutDoubleByID)
{
    auto t = stationTable({10, 20});
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    Reports reports;
    // The column name is matched without regard to case. The two calls after it have an unknown ID
    // and an unknown column; both do nothing, and the column is not created.
    t->putDoubleByID(20, "easting", 5.5);
    t->putDoubleByID(99, Hdr::Easting, 1.0);
    t->putDoubleByID(10, "Missing", 1.0);
    EXPECT_TRUE(reports.messages().empty()) << "unknown IDs and columns are skipped silently";
    EXPECT_EQ(t->getDouble(1, e), 5.5);
    EXPECT_EQ(t->getDouble(0, e), 0.0);
    EXPECT_FALSE(t->column_exists("Missing"));
}

TEST(TableID, WithoutTheIDColumn)
{
    Table t(Hdr::Shot, 2);
    testing::internal::CaptureStdout();
    // A Shot table needs a ShotID column for its map. Both functions print which one they looked
    // for and return false; they neither create the column nor throw.
    EXPECT_FALSE(t.prepMapID());
    EXPECT_FALSE(t.prepMapIDWithCheck(1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Table::prepMapID() ERROR Shot  ShotID\nTable::prepMapIDWithCheck() ERROR Shot  ShotID\n");
}

TEST(TableID, DuplicatesAreCountedByTheCheckingRebuild)
{
    auto t = stationTable({10, 20, 10});
    testing::internal::CaptureStdout();
    // Row 2 repeats ID 10, so the result is false although ID 20 is in the table. Unlike prepMapID
    // this function does not throw, and it keeps a map of the two distinct IDs.
    EXPECT_FALSE(t->prepMapIDWithCheck(20));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(t->m_mapID.size(), 2u);
    EXPECT_EQ(t->m_mapID.at(10), 2) << "the later row wins";
}

// A table read from a file can hold repeated IDs: a stored ID column with
// fewer cells than rows reads -999999 in each missing cell, or the cells hold
// the same ID. Look-ups by ID then write nothing, and the table reports it
// once however often it is asked, until its IDs are rebuilt.
TEST(TableID, RepeatedIDsOfAStoredTableAreRefusedOnce)
{
    // The field "repeated" is the one ID that all rows of the case share, and "rows" is how many
    // of them there are.
    struct Case {
        const char* label;
        std::string hex;
        int64_t rows;
        int64_t repeated;
        Strings readReports;
    };
    // Type code, head and name of a 64-bit ShotID column. Each case appends the two counts and the
    // cells.
    const std::string idColumn = "03 00 00 00  61 89 6E 03 E9 03 00 00  49 C7 0C 00 06 00 00 00 53 68 6F 74 49 44";
    const Case cases[] = {
        // Said to hold five columns: the record ends after the first.
        {"20 rows, an ID column of no cell", std::string(kShotHead) + " 14 00 00 00 00 00 00 00  05 00 00 00 " +
                                                 idColumn + " 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00",
         20, -999999, {"bad record"}},
        {"two rows of ID 5", std::string(kShotHead) + " 02 00 00 00 00 00 00 00  01 00 00 00 " + idColumn +
                                 " 02 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00"
                                 "  05 00 00 00 00 00 00 00  05 00 00 00 00 00 00 00",
         2, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reports reports;
        Table t(bufferOf(c.hex));
        ASSERT_EQ(reports.messages(), c.readReports);
        ASSERT_EQ(t.row_count(), c.rows);
        // The new column is filled with 0, so a write of 1.0 to any row would be seen.
        const int32_t e = t.column_add(Hdr::Easting, ColumnType::Double);
        testing::internal::CaptureStdout();
        // The loop runs twice as often as the reporter's limit on errors, with two look-ups each
        // time. A report per look-up would show up as extra messages in the exact comparison
        // below.
        for (int i = 0; i < 2 * ErrorReporter::kMaxErrors; ++i) {
            t.putDoubleByID(c.repeated, Hdr::Easting, 1.0);
            // An ID that no row holds takes the same path as the repeated one and adds no report
            // of its own.
            t.putDoubleByID(123456, Hdr::Easting, 1.0);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        Strings expected = c.readReports;
        // The number of rows against one distinct ID, appended to whatever the reading itself had
        // reported.
        expected.push_back("Repeated IDs in Shot: " + std::to_string(c.rows) +
                           " rows hold 1 distinct IDs; no row is looked up by ID");
        EXPECT_EQ(reports.messages(), expected);
        EXPECT_NE(out.find("Table::prepMapID()  r 0 id " + std::to_string(c.repeated) + "\n"), std::string::npos)
            << out;
        for (int64_t r = 0; r < c.rows; ++r) EXPECT_EQ(t.getDouble(r, e), 0.0) << "row " << r;

        // Mended IDs and an explicit rebuild lift the refusal.
        for (int64_t r = 0; r < c.rows; ++r) t.putInt64(r, 0, 100 + r);
        EXPECT_TRUE(t.prepMapID());
        t.putDoubleByID(101, Hdr::Easting, 2.5);
        EXPECT_EQ(t.getDouble(1, e), 2.5);
        // Neither the rebuild nor the write that now succeeds adds a message.
        EXPECT_EQ(reports.messages(), expected);
    }
}

// A table read from another program's file keeps the first row of each
// repeated ID, in every column and in table order, and says once what it
// dropped; a table without repeats is left as it is, silently.
TEST(TableID, KeepFirstDropsTheLaterRowsOfARepeatedID)
{
    // The kept names tell which source rows survived, since the IDs alone could not show whether
    // the first or a later row was kept.
    struct Case {
        std::vector<int64_t> ids;
        std::vector<int64_t> keptIDs;
        std::vector<std::string> keptNames;
        std::string said;  // "" for no report
    };
    // In the first case rows 2, 4 and 5 repeat 10, 20 and 10, which leaves rows 0, 1 and 3. The
    // second case covers the singular wording, and the third shows that IDs need not be ascending.
    const Case cases[] = {
        {{10, 20, 10, 30, 20, 10}, {10, 20, 30}, {"r0", "r1", "r3"}, "2 stations.txt: 3 rows repeat an earlier"},
        {{10, 20, 10}, {10, 20}, {"r0", "r1"}, "2 stations.txt: 1 row repeats an earlier StationID and is left"},
        {{30, 10, 20}, {30, 10, 20}, {"r0", "r1", "r2"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ids));
        auto t = stationTable(c.ids);
        const int32_t name = t->column_add("Name", ColumnType::Text);
        // Each row is labelled with its source position before any rows are dropped.
        for (size_t r = 0; r < c.ids.size(); ++r) t->putString(r, name, "r" + std::to_string(r));
        Reports reports;
        testing::internal::CaptureStdout();
        // The text passed in opens the report, so a reader can see which table the dropped rows
        // came from.
        EXPECT_TRUE(t->prepMapIDKeepFirst("2 stations.txt"));
        testing::internal::GetCapturedStdout();
        if (c.said.empty()) EXPECT_TRUE(reports.messages().empty());
        else EXPECT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
        if (!c.said.empty()) EXPECT_TRUE(reports.any(c.said)) << testing::PrintToString(reports.messages());
        // An ASSERT, because the loop after it reads as many rows as the case expects.
        ASSERT_EQ(t->row_count(), static_cast<int64_t>(c.keptIDs.size()));
        for (size_t r = 0; r < c.keptIDs.size(); ++r) {
            EXPECT_EQ(t->getInt64(r, 0), c.keptIDs[r]);
            EXPECT_EQ(t->getString(r, name), c.keptNames[r]);
            // The map follows the new positions: ID 30 moves from source row 3 to row 2 in the
            // first case.
            EXPECT_EQ(t->m_mapID.at(c.keptIDs[r]), static_cast<int64_t>(r));
        }
        EXPECT_EQ(t->m_mapID.size(), c.keptIDs.size());
    }
}

// Repeated IDs in a table the program built and asks to map cannot be right:
// the table names them and throws the error to its caller, never going on.
TEST(TableID, DuplicatesAreNamedAndThrown)
{
    testing::internal::CaptureStdout();
    // This is the strict way to build the map. The checking rebuild and the look-up by ID accept
    // or refuse the same IDs without throwing.
    EXPECT_THROW(stationTable({10, 20, 10})->prepMapID(), InternalError);
    const std::string output = testing::internal::GetCapturedStdout();
    // All rows are listed with their IDs, so the repeated 10 in rows 0 and 2 can be found from the
    // output alone.
    EXPECT_NE(output.find("Table::prepMapID() ERROR  m_mapID.size() 2 row_count() 3 colName StationID\n"
                                "Table::prepMapID()  r 0 id 10\n"
                                "Table::prepMapID()  r 1 id 20\n"
                                "Table::prepMapID()  r 2 id 10\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("MESSAGE: mismatch"), std::string::npos);
}

namespace {

// IDs to ask a table for: each ID of its column and of its map with its
// neighbours, the whole range when it is small, and the extremes.
std::vector<int64_t> probeIDs(Table& t)
{
    // The two extremes are asked of every table, whatever its IDs, since arithmetic on an ID
    // relative to some base could overflow there.
    std::vector<int64_t> ids = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0, -1};
    // The sum is formed in unsigned arithmetic because the IDs include both extremes: signed
    // overflow would be undefined, while here the value after the largest ID wraps to the
    // smallest.
    const auto around = [&](int64_t id) {
        for (int64_t d = -3; d <= 3; ++d)
            ids.push_back(static_cast<int64_t>(static_cast<uint64_t>(id) + static_cast<uint64_t>(d)));
    };
    const int32_t c = t.column_index(t.id_column_name(), -1);
    // The cells are probed in addition to the map, because some cases change the cells without a
    // rebuild. With no ID column the loop does not run.
    for (int64_t r = 0; c >= 0 && r < t.row_count(); ++r) around(t.getInt64(static_cast<uint64_t>(r), c));
    for (const auto& [id, row] : t.m_mapID) around(id);
    if (!t.m_mapID.empty()) {
        // The map is ordered by ID, so its first and last entries give the range.
        const int64_t low = t.m_mapID.begin()->first, high = t.m_mapID.rbegin()->first;
        // Without these limits a case holding a huge ID would loop over an unbounded range. Within
        // them there are at most about two million IDs to try.
        if (low > -1000000 && high < 1000000)
            for (int64_t id = low - 20; id <= high + 20; ++id) ids.push_back(id);
    }
    return ids;
}

// For example, idRange(10, 500, 5) runs from 10 to 10 + 499 * 5 = 2505.
std::vector<int64_t> idRange(int64_t first, int64_t count, int64_t step)
{
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < count; ++i) ids.push_back(first + i * step);
    return ids;
}

}  // namespace

// The row of an ID by the fast look-up is always the row the ID map holds,
// whatever the IDs are and however the map has changed since it was built.
TEST(TableID, RowOfIDAgreesWithTheMap)
{
    using Step = std::function<std::shared_ptr<Table>(const std::shared_ptr<Table>&)>;
    // Returns the table it prepared so that a step can go on in the same expression, as in
    // lookup(t)->buffer().
    const auto lookup = [](const std::shared_ptr<Table>& t) {
        t->prepMapIDForLookup();
        return t;
    };
    // Overwrites the ID cells and leaves the map alone, which is how the stale states are made.
    const auto setIDs = [](Table& t, const std::vector<int64_t>& ids) {
        for (size_t r = 0; r < ids.size(); ++r) t.putInt64(r, 0, ids[r]);
    };
    std::vector<int64_t> shuffled = idRange(5000000, 3000, 1);
    // Swapping only exchanges entries, so the IDs stay distinct and still cover 5000000 to
    // 5002999. Just their rows are scrambled.
    for (size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
    std::vector<int64_t> gaps = idRange(1, 1000, 1);
    // Removes the IDs 401 to 700, which leaves 1 to 400 and 701 to 1000, together 700.
    gaps.erase(gaps.begin() + 400, gaps.begin() + 700);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

    // The step brings the table into the state to test and returns the table to probe, which can
    // be a copy instead of the one it was given.
    struct Case {
        const char* label;
        std::vector<int64_t> ids;
        Step step;
        size_t mapSize;  // what the map holds after the step
    };
    // The cases cover close-packed, scattered and extreme IDs, then states in which map, cells and
    // rows have drifted apart. The map is the reference in all of them, so after changed cells the
    // old IDs are still expected, and an empty map means that no ID has a row.
    const Case cases[] = {
        {"dense from 1", idRange(1, 2000, 1), lookup, 2000},
        {"a base plus the row, out of order", shuffled, lookup, 3000},
        {"gaps", gaps, lookup, 700},
        {"every fifth ID", idRange(10, 500, 5), lookup, 500},
        {"sparse, one huge", {3, 1, 2, kMax - 1}, lookup, 4},
        {"negative", {-7, -3, -1, 0, 2, -2}, lookup, 6},
        {"both extremes", {kMax, 0, kMin, 1}, lookup, 4},
        {"repeated, refused", {10, 20, 10, 30}, lookup, 0},
        {"repeated, kept by the checking rebuild", {10, 20, 10, 30},
         [](const std::shared_ptr<Table>& t) {
             // Three entries remain for four rows, because the checking rebuild lets the later row
             // of ID 10 win.
             t->prepMapIDWithCheck(20);
             return t;
         },
         3},
        {"cleared directly", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // The map can be reached from outside, so the fast look-up cannot assume that it
             // still matches the state in which it was prepared.
             lookup(t)->m_mapID.clear();
             return t;
         },
         0},
        {"one ID erased directly", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // A single erased entry has to make ID 50 unknown while its 99 neighbours are still
             // found.
             lookup(t)->m_mapID.erase(50);
             return t;
         },
         99},
        {"cells changed, map not rebuilt", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // The cells now hold 1001 to 1100, but no rebuild follows. Look-ups have to go on
             // answering for 1 to 100.
             setIDs(*lookup(t), idRange(1001, 100, 1));
             return t;
         },
         100},
        {"rebuilt from dense to sparse", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // After the rebuild the IDs are a million apart, up to 99000000, so nothing of the
             // earlier close-packed range may be left.
             setIDs(*lookup(t), idRange(0, 100, 1000000));
             return lookup(t);
         },
         100},
        {"rebuilt from dense to dense elsewhere", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // The new range runs from -50 to 49 and partly overlaps the old one, so a remainder
             // of the earlier state would give wrong rows and not just misses.
             setIDs(*lookup(t), idRange(-50, 100, 1));
             return lookup(t);
         },
         100},
        {"row added, not rebuilt", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // Adding a row empties the map, and the new ID 101 is not found until a rebuild.
             t->putInt64(static_cast<uint64_t>(lookup(t)->addRow()), 0, 101);
             return t;
         },
         0},
        {"rows added and rebuilt", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             lookup(t);
             // addRow returns the index of the new row. 300 and 101 are added out of order, and
             // one of them lies away from the others.
             for (int64_t id : {300, 101}) t->putInt64(static_cast<uint64_t>(t->addRow()), 0, id);
             return lookup(t);
         },
         102},
        {"row count set", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // The shorter table has an empty map, so IDs 1 to 50 are not found either, although
             // their rows are still there.
             lookup(t)->set_row_count(50);
             return t;
         },
         0},
        {"shallow copy", idRange(1, 100, 1), [&](const std::shared_ptr<Table>& t) { return lookup(t)->shallow_copy(); },
         100},
        {"deep copy, mapped", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) { return lookup(lookup(t)->buffer()); }, 100},
        {"deep copy, not mapped", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) { return lookup(t)->buffer(); }, 0},
        {"sorted copy", shuffled,
         [&](const std::shared_ptr<Table>& t) { return lookup(t)->sort(Hdr::StationID, Hdr::StationID, {}); },
         3000},
        {"the original after a copy", idRange(1, 100, 1),
         [&](const std::shared_ptr<Table>& t) {
             // The copy has a map of its own. Clearing it must not disturb the table it came from,
             // which is the one returned here.
             lookup(t)->shallow_copy()->m_mapID.clear();
             return t;
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::internal::CaptureStdout();
        Reports reports;
        const std::shared_ptr<Table> t = c.step(stationTable(c.ids));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(t->m_mapID.size(), c.mapSize);
        std::ostringstream wrong;
        int wrongCount = 0;
        for (const int64_t id : probeIDs(*t)) {
            const auto it = t->m_mapID.find(id);
            // find leaves the map unchanged, where operator[] would insert the probed ID and spoil
            // the rest of the loop.
            const int64_t expected = it == t->m_mapID.end() ? Table::kNoRow : it->second;
            const int64_t row = t->rowOfID(id);
            // All mismatches are counted but only the first five are written out. With up to two
            // million probes per case, an expectation for each would flood the output.
            if (row != expected && wrongCount++ < 5) wrong << " ID " << id << " row " << row << " not " << expected;
        }
        EXPECT_EQ(wrongCount, 0) << wrong.str();
    }
}

// ---------------------------------------------------------------------------
// Geometry views
// ---------------------------------------------------------------------------

namespace {

// Each getter is wrapped to return a double, with killed as 1 or 0, so one loop can test them all.
// The last two fields are the fixed result for an unreadable value and whether it is reported.
struct GetterCase {
    const char* name;
    std::function<double(const GeometryTable&, int32_t)> get;
    double missing;
    bool reported;
};

const std::vector<GetterCase>& getters()
{
    // The getters fall into groups: position, ID and numbering give -9999, quantities such as
    // depth and fold give 0, and polarity gives 1. Of those that give -9999 only easting stays
    // silent.
    static const std::vector<GetterCase> cases = {
        {"easting", [](const GeometryTable& g, int32_t r) { return g.easting(r); }, -9999, false},
        {"northing", [](const GeometryTable& g, int32_t r) { return g.northing(r); }, -9999, true},
        {"elevation", [](const GeometryTable& g, int32_t r) { return g.elevation(r); }, -9999, true},
        {"depth", [](const GeometryTable& g, int32_t r) { return g.depth(r); }, 0, false},
        {"water_depth", [](const GeometryTable& g, int32_t r) { return g.water_depth(r); }, 0, false},
        {"uphole", [](const GeometryTable& g, int32_t r) { return g.uphole(r); }, 0, false},
        {"fold", [](const GeometryTable& g, int32_t r) { return g.fold(r); }, 0, false},
        {"max_offset", [](const GeometryTable& g, int32_t r) { return g.max_offset(r); }, 0, false},
        {"min_offset", [](const GeometryTable& g, int32_t r) { return g.min_offset(r); }, 0, false},
        {"killed", [](const GeometryTable& g, int32_t r) { return g.killed(r) ? 1.0 : 0.0; }, 0, false},
        {"polarity", [](const GeometryTable& g, int32_t r) { return g.polarity(r); }, 1, false},
        {"id", [](const GeometryTable& g, int32_t r) { return g.id(r); }, -9999, true},
        {"line_number", [](const GeometryTable& g, int32_t r) { return g.line_number(r); }, -9999, true},
        {"point_number", [](const GeometryTable& g, int32_t r) { return g.point_number(r); }, -9999, true},
        {"point_index", [](const GeometryTable& g, int32_t r) { return g.point_index(r); }, -9999, true},
    };
    return cases;
}

// A shot table with every geometry column; row r holds values built from r.
std::shared_ptr<Table> fullShotTable(int64_t rows)
{
    auto t = std::make_shared<Table>(Hdr::Shot, rows);
    // The order of these names and of the Int32 columns after them is part of the expected values,
    // since each cell is 10 * (column + 1) + row. Easting in row 1 is 11 and polarity, the 14th
    // column, is 142 in row 2.
    const char* doubles[] = {Hdr::Easting, Hdr::Northing, Hdr::Elevation, Hdr::Depth, Hdr::WaterDepth,
                             Hdr::Uphole, Hdr::MaxOffset, Hdr::MinOffset, Hdr::Fold};
    for (const char* n : doubles) t->column_add(n, ColumnType::Double);
    for (const char* n : {Hdr::Killed, Hdr::LineNumber, Hdr::PointNumber, Hdr::PointIndex, Hdr::Polarity})
        t->column_add(n, ColumnType::Int32);
    t->column_add(Hdr::ShotID, ColumnType::Int64);
    for (int64_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < t->column_count(); ++c) t->putDouble(r, c, 10 * (c + 1) + r);
    return t;
}

}  // namespace

TEST(GeometryTable, MissingColumnsAndRowsGiveFixedResults)
{
    auto bare = std::make_shared<Table>(Hdr::Shot, 2);
    // Creating a view changes the table: it gains the ID column, filled with 0 for the existing
    // rows. That is why view->id(1) is 0 at the end of this test and not the missing result.
    auto view = GeometryTable::create(bare);
    EXPECT_EQ(bare->column_names(), Strings{"ShotID"}) << "the view adds the ID column";
    EXPECT_EQ(bare->column_type(0), ColumnType::Int64);

    auto full = GeometryTable::create(fullShotTable(2));
    // A view without a table has no rows, so any row lies outside it and the getters need no other
    // case.
    GeometryTable none(nullptr);
    EXPECT_EQ(none.m_rowCount, 0);
    for (const auto& c : getters()) {
        // The bare table has an ID column by now, so the probe for an absent column would not
        // apply to this getter.
        const bool isID = std::string(c.name) == "id";
        struct Probe {
            const GeometryTable* view;
            int32_t row;
        };
        // Absent column (the ID column exists in the bare table), rows
        // outside the view, and a view without a table.
        std::vector<Probe> probes = {{full.get(), -1}, {full.get(), 2}, {&none, 0}};
        if (!isID) probes.push_back({view.get(), 0});
        for (const auto& p : probes) {
            // One collector per probe shows that a single read gives at most one report, even when
            // the view has no table at all.
            Reports reports;
            EXPECT_EQ(c.get(*p.view, p.row), c.missing) << c.name << " row " << p.row;
            EXPECT_EQ(reports.messages().size(), c.reported ? 1u : 0u) << c.name << " row " << p.row;
        }
    }
    EXPECT_EQ(view->id(1), 0);
}

TEST(GeometryTable, GettersReadTheCellsOfTheTable)
{
    auto t = fullShotTable(3);
    auto g = GeometryTable::create(t);
    Reports reports;
    EXPECT_EQ(g->easting(1), 11);
    EXPECT_EQ(g->northing(1), 21);
    EXPECT_EQ(g->elevation(2), 32);
    EXPECT_EQ(g->depth(0), 40);
    EXPECT_EQ(g->water_depth(0), 50);
    EXPECT_EQ(g->uphole(0), 60);
    EXPECT_EQ(g->max_offset(0), 70);
    EXPECT_EQ(g->min_offset(0), 80);
    EXPECT_EQ(g->fold(0), 90);
    // The cell holds 100, so any value other than 0 seems to count as killed here; the 0 written
    // further down turns it off.
    EXPECT_TRUE(g->killed(0));
    EXPECT_EQ(g->line_number(1), 111);
    EXPECT_EQ(g->point_number(1), 121);
    EXPECT_EQ(g->point_index(1), 131);
    EXPECT_EQ(g->polarity(2), 142);
    EXPECT_EQ(g->id(2), 152);
    EXPECT_TRUE(reports.messages().empty());

    // The view holds the column index and reads the table's cell on each call, so an edit shows
    // without a new view.
    t->putInt32(1, g->m_colKilled, 0);
    EXPECT_FALSE(g->killed(1)) << "edits of existing cells are seen at once";
    // Depth never comes out negative or undefined: -3 and not-a-number both read as 0, although
    // the cells keep what was written.
    t->putDouble(0, g->m_colDepth, -3);
    t->putDouble(1, g->m_colDepth, std::nan(""));
    EXPECT_EQ(g->depth(0), 0.0);
    EXPECT_EQ(g->depth(1), 0.0);

    // The view took its row count when it was created. Row 3 exists in the table now, but for the
    // old view it is outside and gives -9999; a new view reads the cell itself, which is unwritten
    // and gives -999999.
    t->set_row_count(4);
    EXPECT_EQ(g->easting(3), -9999) << "a row added later lies outside the view";
    EXPECT_EQ(GeometryTable::create(t)->easting(3), -999999) << "a new view sees it, never written";
}

TEST(GeometryTable, DistanceAndDirectionMoved)
{
    auto t = std::make_shared<Table>(Hdr::Station, 2);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    auto plain = GeometryTable::create(t);
    // The distance is a tiny positive number and not 0 when there is nothing to compare with, so
    // an exact test for 0 would fail.
    EXPECT_NEAR(plain->distance_moved(0), 1e-10, 1e-12) << "no initial columns: no move";
    EXPECT_EQ(plain->direction_moved(0), 0.0);

    const int32_t e0 = t->column_add(Hdr::Easting_Initial, ColumnType::Double);
    const int32_t n0 = t->column_add(Hdr::Northing_Initial, ColumnType::Double);
    // Row 0 moves 0.06 in each direction, and the root of 0.0036 + 0.0036 is about 0.0849. That is
    // under the limit of 0.1, so its direction is given as 0 and not as 45 degrees.
    t->putDouble(0, e, 100.06);
    t->putDouble(0, n, 200.06);
    t->putDouble(0, e0, 100.0);
    t->putDouble(0, n0, 200.0);
    // The other three coordinates of row 1 are still the 0 from column_add, so the move is 5 due
    // north. Direction is measured from east in radians, which makes it half of pi.
    t->putDouble(1, n, 5.0);
    // A new view is made after the initial columns were added, since the earlier one was created
    // from a table without them.
    auto g = GeometryTable::create(t);
    EXPECT_NEAR(g->distance_moved(0), 0.0849, 1e-4);
    EXPECT_EQ(g->direction_moved(0), 0.0) << "below 0.1";
    EXPECT_DOUBLE_EQ(g->distance_moved(1), 5.0);
    EXPECT_DOUBLE_EQ(g->direction_moved(1), M_PI / 2);
}

// ---------------------------------------------------------------------------
// Line numbers from coordinates
// ---------------------------------------------------------------------------

namespace {

struct Point {
    double e;
    double n;
    int32_t pointNumber;
};

// With withLineNumber false the target column is left out, for the test that needs it missing.
// Where it exists it starts as 0, so a run that writes nothing can be recognised.
std::shared_ptr<Table> pointTable(const std::vector<Point>& points, bool withLineNumber = true)
{
    auto t = std::make_shared<Table>(Hdr::Station, static_cast<int64_t>(points.size()));
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t p = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    if (withLineNumber) t->column_add(Hdr::LineNumber, ColumnType::Int32);
    for (size_t r = 0; r < points.size(); ++r) {
        t->putDouble(r, e, points[r].e);
        t->putDouble(r, n, points[r].n);
        t->putInt32(r, p, points[r].pointNumber);
    }
    return t;
}

std::vector<int32_t> lineNumbers(Table& t)
{
    std::vector<int32_t> out;
    // Callers use this only on tables that have the column; with index -1 every read would be a
    // bad column.
    const int32_t c = t.column_index(Hdr::LineNumber, -1);
    for (int64_t r = 0; r < t.row_count(); ++r) out.push_back(t.getInt32(r, c));
    return out;
}

// The search resumes one character after each match, so overlapping matches count too. The tests
// use it to count printed steps.
size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(LineNumbers, TwoLinesBreakAtTheLargeGap)
{
    // Rows out of point order: the numbering follows point numbers.
    std::vector<Point> points;
    for (int i = 9; i >= 0; --i) points.push_back({25.0 * i, 0.0, 100 + i});
    for (int i = 0; i < 10; ++i) points.push_back({25.0 * i, 2000.0, 110 + i});
    auto t = pointTable(points);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GeometryTable::create_line_numbers(t));
    const std::string out = testing::internal::GetCapturedStdout();
    // Numbering starts at 1000 and goes up by one at each break. The first ten rows form the first
    // line although they are stored in reverse.
    std::vector<int32_t> expected(10, 1000);
    expected.insert(expected.end(), 10, 1001);
    EXPECT_EQ(lineNumbers(*t), expected);
    // In sorted order the first entry is table row 9 with point number 100, which shows that the
    // points were ordered by number.
    EXPECT_NE(out.find("GeometryTable::create_line_numbers  n 0 first 9 second 100\n"), std::string::npos) << out;
    // One printed entry for each of the 20 points, followed by ten passes of the search, numbered
    // 0 to 9.
    EXPECT_EQ(countOf(out, " first "), 20u);
    EXPECT_EQ(countOf(out, " iter "), 10u);
    EXPECT_NE(out.find("GeometryTable::create_line_numbers  iter 9 gap "), std::string::npos);
}

TEST(LineNumbers, FewPointsAndPointsAtOnePosition)
{
    // A single point has no neighbour and therefore no gap. All ten passes still run and print a
    // gap of 0, and the point gets the first line number.
    auto one = pointTable({{5, 5, 1}});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GeometryTable::create_line_numbers(one));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lineNumbers(*one), std::vector<int32_t>{1000});
    EXPECT_EQ(countOf(out, " first "), 1u);
    EXPECT_EQ(countOf(out, " gap 0 "), 10u) << out;

    // Three points at one position have only gaps of 0, which must not be taken for a break.
    auto same = pointTable({{1, 1, 1}, {1, 1, 2}, {1, 1, 3}});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GeometryTable::create_line_numbers(same));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lineNumbers(*same), std::vector<int32_t>(3, 1000));

    EXPECT_FALSE(GeometryTable::create_line_numbers(nullptr));
}

TEST(LineNumbers, RepeatedPointNumbersWriteNothing)
{
    // Points 2 and 2 cannot be put into a definite order, so the call fails before any number is
    // written. The cells keep the 0 they were created with.
    auto t = pointTable({{0, 0, 1}, {10, 0, 2}, {20, 0, 2}});
    Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(GeometryTable::create_line_numbers(t));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(reports.messages(), Strings{"bad sort"});
    EXPECT_EQ(lineNumbers(*t), std::vector<int32_t>(3, 0));
    EXPECT_EQ(countOf(out, " first "), 3u) << "the sorted points are printed first";
    // No pass of the search is printed, so the repeat is found after the sorted points are listed
    // and before the gaps are looked at.
    EXPECT_EQ(countOf(out, " iter "), 0u);
}

// A missing column is one report for the whole operation, however many rows.
TEST(LineNumbers, MissingColumnsAreReportedOncePerOperation)
{
    // 500 rows make a report per row easy to see, since the messages are compared as an exact
    // list.
    std::vector<Point> points;
    for (int i = 0; i < 500; ++i) points.push_back({1.0 * i, 0.0, i});
    {
        auto t = pointTable(points, false);
        Reports reports;
        // Without the target column the call fails and does not create one, unlike the table
        // methods that add a column they are asked for by name.
        EXPECT_FALSE(GeometryTable::create_line_numbers(t));
        EXPECT_EQ(reports.messages(), Strings{"no LineNumber column"});
        EXPECT_FALSE(t->column_exists(Hdr::LineNumber)) << "no column is added";
    }
    {
        auto t = pointTable(points);
        // Two of the input columns are dropped while LineNumber stays. Each absent one is reported
        // once as "invalid", and "bad sort" follows once for the whole operation.
        t->column_drop(Hdr::PointNumber);
        t->column_drop(Hdr::Northing);
        Reports reports;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(GeometryTable::create_line_numbers(t));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages(), (Strings{"invalid", "invalid", "bad sort"}));
        // Nothing was written, so all 500 line numbers are still 0.
        EXPECT_EQ(lineNumbers(*t), std::vector<int32_t>(500, 0));
    }
}
