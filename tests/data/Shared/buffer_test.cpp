/*
 * Checks the byte layout, growth and failure handling of Buffer by writing values, comparing the
 * raw bytes as hex text and reading them back. Reads and writes without an offset go through the
 * shared cursor m_position, so many steps depend on the one before, and tests set the cursor back
 * before reading what they wrote. Damaged input is built from hex with fromHex, and reportsDuring
 * counts the errors a call adds to the process-wide ErrorReporter. Refusals are checked on three
 * sides: the report, the cursor, and what the caller's container or target still holds.
 */
#include "data/Shared/buffer.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Tarnwick::Buffer;
using Tarnwick::ErrorReporter;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;

namespace {

// The range is not checked here, so from + count must lie within b.length(). The bytes are taken
// as stored, whatever m_swap says, which is what lets the tests see the byte order.
std::string hexOf(const Buffer& b, uint64_t from, uint64_t count)
{
    return bytesToHex(b.data() + from, count);
}

// Covers the whole array and not just the bytes before the cursor, so comparing this text also
// compares the lengths.
std::string hexOf(const Buffer& b) { return hexOf(b, 0, b.length()); }

// Gives a buffer of exactly as many bytes as the text names, without the minimum of 4 that the
// size constructor applies. The short and cut-off records below depend on that.
std::shared_ptr<Buffer> fromHex(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return std::make_shared<Buffer>(bytes.data(), bytes.size());
}

// Runs f with standard output captured and returns how many errors it reported.
template <typename F>
int64_t reportsDuring(F&& f, std::string* out = nullptr)
{
    // The counter belongs to the whole process and is not set back, so the difference is taken.
    // Reports from earlier tests do not matter.
    const int64_t before = ErrorReporter::instance().errorCount();
    // GoogleTest allows one capture of standard output at a time, so f must not call reportsDuring
    // itself. The message of an EXPECT failing inside f lands in the captured text, though the
    // test still fails.
    testing::internal::CaptureStdout();
    f();
    const std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    return ErrorReporter::instance().errorCount() - before;
}

}  // namespace

TEST(Buffer, SizesAndGrowth)
{
    EXPECT_EQ(Buffer(0).length(), 4u);
    EXPECT_EQ(Buffer(3).length(), 4u);
    EXPECT_EQ(Buffer(100).length(), 100u);
    const uint8_t three[3] = {1, 2, 3};
    EXPECT_EQ(Buffer(three, 3).length(), 3u);
    std::string out;
    EXPECT_EQ(reportsDuring([&] { EXPECT_EQ(Buffer(three, 0).length(), 10u); }, &out), 1);
    EXPECT_NE(out.find("MESSAGE: length == 0"), std::string::npos);

    // A read past the end grows by half of the old length and yields zeros.
    Buffer b(4);
    // The cursor is put at the end, so the 4-byte read needs 8 bytes. The new length is that need
    // plus half the old length: 8 + 4 / 2 = 10.
    b.m_position = 4;
    EXPECT_EQ(b.getInt32(), 0);
    EXPECT_EQ(b.length(), 10u);
    EXPECT_EQ(b.position(), 8u);

    Buffer c(4);
    // Writes past the end grow by the same rule: 4 + 4 + 4 / 2 = 10 here, and the double at 8 then
    // gives 16 + 10 / 2 = 21.
    c.putInt32At(4, 7);
    EXPECT_EQ(c.length(), 10u);
    c.m_position = 8;
    c.putDouble(1.5);
    EXPECT_EQ(c.length(), 21u);
    EXPECT_EQ(c.getDoubleAt(8), 1.5);

    // ensureSize does not shrink, and it grows to exactly the size asked for, without the extra
    // half: 21 becomes 30, with the new bytes zero.
    c.ensureSize(0);
    c.ensureSize(5);
    EXPECT_EQ(c.length(), 21u);
    c.ensureSize(30);
    EXPECT_EQ(c.length(), 30u);
    EXPECT_EQ(c.getByteAt(29), 0);

    // A reset buffer is what a new one of that size is, though it keeps its
    // allocation: nothing of the old bytes shows, also after growing again.
    c.m_swap = true;
    c.reset(8);
    EXPECT_EQ(c.length(), 8u);
    EXPECT_EQ(c.position(), 0u);
    EXPECT_FALSE(c.m_swap);
    // Bytes 4 to 15 held the 7 and the 1.5 before the reset, so the loop below would show them if
    // growing uncovered old content. The length is 24 + 8 / 2 = 28.
    c.putInt32At(20, 5);
    EXPECT_EQ(c.length(), 28u);
    for (uint64_t i = 0; i < 20; ++i) EXPECT_EQ(c.data()[i], 0) << i;
    EXPECT_EQ(c.getInt32At(20), 5);
    // The minimum of 4 bytes holds for a reset as for the size constructor.
    c.reset(0);
    EXPECT_EQ(c.length(), 4u);
}

TEST(Buffer, TypedValuesInBothByteOrders)
{
    // One row for each byte order: the same five values are written in both passes, and the row
    // holds the bytes each must leave.
    struct Case {
        bool swap;
        const char* int16;
        const char* int32;
        const char* int64;
        const char* flt;
        const char* dbl;
    };
    const Case cases[] = {
        {false, "FE FF", "78 56 34 12", "08 07 06 05 04 03 02 01", "00 00 C0 3F", "00 00 00 00 00 00 F8 BF"},
        {true, "FF FE", "12 34 56 78", "01 02 03 04 05 06 07 08", "3F C0 00 00", "BF F8 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swap ? "big-endian" : "little-endian");
        Buffer b(4);
        b.m_swap = c.swap;
        b.putInt16(0x1FFFE);  // only the low 16 bits are written
        b.putInt32(0x12345678);
        b.putInt64(0x0102030405060708LL);
        b.putFloat(1.5f);
        b.putDouble(-1.5);
        // The sizes add up to 2 + 4 + 8 + 4 + 8 = 26. The length is no measure of this, since
        // growth leaves spare bytes behind the cursor.
        EXPECT_EQ(b.position(), 26u);
        EXPECT_EQ(hexOf(b, 0, 2), c.int16);
        EXPECT_EQ(hexOf(b, 2, 4), c.int32);
        EXPECT_EQ(hexOf(b, 6, 8), c.int64);
        EXPECT_EQ(hexOf(b, 14, 4), c.flt);
        EXPECT_EQ(hexOf(b, 18, 8), c.dbl);

        b.m_position = 0;
        // The stored FFFE comes back sign-extended as -2, while getUInt16At below reads the same
        // two bytes as 65534.
        EXPECT_EQ(b.getInt16(), -2);
        EXPECT_EQ(b.getInt32(), 0x12345678);
        EXPECT_EQ(b.getInt64(), 0x0102030405060708LL);
        EXPECT_EQ(b.getFloat(), 1.5f);
        EXPECT_EQ(b.getDouble(), -1.5);
        EXPECT_EQ(b.getUInt16At(0), 0xFFFE);
        // Byte 2 is the first byte of the int32, so a single-byte read shows the stored order:
        // 0x12 when swapped, 0x78 when not.
        EXPECT_EQ(b.getByteAt(2), c.swap ? 0x12 : 0x78);
    }
}

TEST(Buffer, RawRunsAreReversedWhenSwapping)
{
    const uint8_t run[4] = {1, 2, 3, 4};
    Buffer b(4);
    b.m_swap = true;
    // The run is reversed as one unit of 4 bytes, so it has to be read back with the same count
    // for the two reversals to cancel out.
    b.putBytes(run, 4);
    EXPECT_EQ(hexOf(b, 0, 4), "04 03 02 01");
    uint8_t back[4] = {};
    b.getBytesAt(back, 0, 4);
    EXPECT_EQ(bytesToHex(back, 4), "01 02 03 04");
    b.m_swap = false;
    // The stored bytes differ from those in run, so a stray write would show in the comparison
    // below.
    b.putBytesAt(run, 0, 0);  // a run of 0 bytes does nothing
    EXPECT_EQ(hexOf(b, 0, 4), "04 03 02 01");
}

TEST(Buffer, StringRecords)
{
    Buffer b(10);
    b.putStdString("abc");
    // A record is the magic and the length as 32-bit integers, then the text without a closing
    // zero: 4 + 4 + 3 = 11 bytes.
    EXPECT_EQ(hexOf(b), "49 C7 0C 00 03 00 00 00 61 62 63");
    // String writes grow the array just to the end of the record. The growth rule of the number
    // writes would have given 11 + 10 / 2 = 16.
    EXPECT_EQ(b.length(), 11u);
    EXPECT_EQ(b.position(), 11u);

    Buffer s(10);
    s.m_swap = true;
    s.putStdString("abc");
    // Swapping reverses the magic and the length, but the text keeps its order, unlike a run
    // written with putBytes.
    EXPECT_EQ(hexOf(s, 0, 11), "00 0C C7 49 00 00 00 03 61 62 63");
    s.m_position = 0;
    EXPECT_EQ(s.getStdString(), "abc");

    Buffer e(4);
    e.putStdString("");
    EXPECT_EQ(e.position(), 8u);
    EXPECT_EQ(e.length(), 8u);

    // A zero byte ends the text, but the cursor moves past the whole record.
    auto z = fromHex("49 C7 0C 00 03 00 00 00 61 00 63 49 C7 0C 00 01 00 00 00 78");
    // The stored length 3 decides where the next record starts, 8 + 3 = 11, although the returned
    // text stops at the zero byte after "a".
    EXPECT_EQ(z->getStdString(), "a");
    EXPECT_EQ(z->position(), 11u);
    EXPECT_EQ(z->getStdString(), "x");
    EXPECT_EQ(z->getStdStringAt(11), "x");
}

TEST(Buffer, ManyStringRecordsAtOnceAreTheRecordsOneByOne)
{
    // The texts cover an empty one, one with a zero byte inside and one of 300 characters that far
    // exceeds the 4 bytes the buffers start with.
    const std::vector<std::string> texts = {"abc", "", std::string("a\0c", 3), std::string(300, 'x'), "z"};
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "swapped" : "native");
        Buffer one(4);
        Buffer all(4);
        one.m_swap = all.m_swap = swap;
        // A leading integer makes the records start at offset 4, so a bulk write that assumed
        // offset 0 would be noticed.
        one.putInt32(7);
        all.putInt32(7);
        for (const std::string& t : texts) one.putStdString(t);
        all.putStdStrings(texts);
        EXPECT_EQ(all.position(), one.position());
        EXPECT_EQ(hexOf(all), hexOf(one));

        // Read back as getStdString reads each; a record that runs past the
        // end stops the reading there, unreported.
        all.m_position = 4;
        std::vector<std::string> back;
        EXPECT_EQ(reportsDuring([&] { EXPECT_TRUE(all.getStdStrings(texts.size(), back)); }), 0);
        ASSERT_EQ(back.size(), texts.size());
        one.m_position = 4;
        // The comparison is with getStdString and not with texts, because the text holding a zero
        // byte is written whole but read back as "a".
        for (size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(back[k], one.getStdString()) << k;
        EXPECT_EQ(all.position(), one.position());
        all.m_position = 4;
        back.clear();
        // One record more than there is makes the call return false, yet the five read before it
        // stay in back and the cursor rests at the end.
        EXPECT_EQ(reportsDuring([&] { EXPECT_FALSE(all.getStdStrings(texts.size() + 1, back)); }), 0);
        EXPECT_EQ(back.size(), texts.size());
        EXPECT_EQ(all.position(), all.length());
    }
}

TEST(Buffer, BadStringRecords)
{
    // Wrong magic: "bad magic", cursor moves by 17.
    auto bad = fromHex("01 02 03 04 05 06 07 08 09 0A 0B 0C");
    std::string text;
    EXPECT_EQ(reportsDuring([&] { text = bad->getStdString(); }), 1);
    EXPECT_EQ(text, "bad magic");
    // The cursor ends beyond the 12 bytes supplied, so after a wrong magic it does not mark the
    // start of a following record.
    EXPECT_EQ(bad->position(), 17u);

    // A length far beyond the end: reported once, nothing allocated, what is
    // there is returned and the cursor stops at the end of the array.
    auto huge = fromHex("49 C7 0C 00 FF FF FF 7F 61 62");
    std::string out;
    // The stored length is 0x7FFFFFFF, or 2147483647, with two text bytes behind it. The result
    // must therefore be sized by what is present and not by the stored number.
    EXPECT_EQ(reportsDuring([&] { text = huge->getStdString(); }, &out), 1);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(huge->position(), huge->length());
    EXPECT_NE(out.find("MESSAGE: Bad index"), std::string::npos);

    // A negative length gives an empty text and one report.
    auto neg = fromHex("49 C7 0C 00 FE FF FF FF 61 62");
    // FE FF FF FF is -2 as a signed 32-bit length. The cursor stops right after the 8 bytes of
    // magic and length, leaving 61 62 unread.
    EXPECT_EQ(reportsDuring([&] { text = neg->getStdString(); }), 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(neg->position(), 8u);
}

TEST(Buffer, NestedBufferRecords)
{
    auto inner = std::make_shared<Buffer>(10);
    inner->putBytes("\x01\x02\x03", 3);  // cursor 3: only the written bytes are nested
    auto outer = std::make_shared<Buffer>(4);
    outer->putBuffer(inner);
    outer->putStdString("z");
    // The header is a 4-byte magic and an 8-byte length, so the 3 nested bytes start at 12 and the
    // next record at 15.
    EXPECT_EQ(hexOf(*outer, 0, 15), "77 AA 32 01 03 00 00 00 00 00 00 00 01 02 03");
    outer->m_position = 0;
    auto back = outer->getBuffer();
    // The length read is 3, but the returned buffer has the minimum of 4 bytes, so a zero follows.
    // A reader cannot take its length() for the stored length.
    EXPECT_EQ(hexOf(*back), "01 02 03 00");
    EXPECT_EQ(back->position(), 0u);
    EXPECT_EQ(outer->getStdString(), "z");

    // Cursor 0: the whole array is nested.
    auto whole = std::make_shared<Buffer>(100);
    auto holder = std::make_shared<Buffer>(4);
    // The result counts the nested bytes without the 12-byte header, while the holder grows to 12
    // + 100 = 112. Calls that take an offset leave the cursor where it was, as the check for 0
    // below confirms.
    EXPECT_EQ(holder->putBufferAt(0, whole), 100u);
    EXPECT_EQ(holder->length(), 112u);
    EXPECT_EQ(holder->getBufferAt(0)->length(), 100u);

    // Missing buffer: reported, cursor unchanged.
    EXPECT_EQ(reportsDuring([&] { holder->putBuffer(nullptr); }), 1);
    EXPECT_EQ(holder->position(), 0u);
}

TEST(Buffer, BadNestedBufferRecords)
{
    auto bad = fromHex("00 00 00 00 00 00 00 00 00 00 00 00");
    std::shared_ptr<Buffer> got;
    EXPECT_EQ(reportsDuring([&] { got = bad->getBuffer(); }), 1);
    // A refused record still yields a usable buffer of 10 bytes and not a null pointer.
    EXPECT_EQ(got->length(), 10u);
    EXPECT_EQ(bad->position(), 22u);

    // A stored length of 2^62 never allocates; the bytes present come back.
    auto huge = fromHex("77 AA 32 01 00 00 00 00 00 00 00 40 AA BB");
    std::string out;
    EXPECT_EQ(reportsDuring([&] { got = huge->getBuffer(); }, &out), 1);
    EXPECT_EQ(got->getByteAt(0), 0xAA);
    EXPECT_EQ(got->getByteAt(1), 0xBB);
    EXPECT_LE(got->length(), 4u);
    EXPECT_EQ(huge->position(), huge->length());
    EXPECT_NE(out.find("Buffer::putBuffer BAD INDEX len "), std::string::npos);
}

TEST(Buffer, ListRecords)
{
    auto b = std::make_shared<Buffer>(4);
    b->putPointVector({{1.0, 2.0}, {-0.5, 8.0}});
    // A list starts with the magic, version 1000 (E8 03) and a 64-bit count, 16 bytes together.
    // Two points of two doubles follow, so the next list begins at 16 + 2 * 16 = 48.
    EXPECT_EQ(hexOf(*b, 0, 16), "B3 D2 08 00 E8 03 00 00 02 00 00 00 00 00 00 00");
    EXPECT_EQ(hexOf(*b, 16, 16), "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40");
    b->putIntPairVector({{3, -1}});
    EXPECT_EQ(hexOf(*b, 48, 24), "03 33 58 00 E8 03 00 00 01 00 00 00 00 00 00 00 03 00 00 00 FF FF FF FF");
    b->m_position = 0;
    // The entry put in beforehand must be gone after reading: lists replace the content of the
    // vector, and a refused one leaves it empty.
    std::vector<std::pair<double, double>> pts{{9, 9}};
    b->getPointVector(pts);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1], std::make_pair(-0.5, 8.0));
    std::vector<std::pair<int32_t, int32_t>> pairs;
    b->getIntPairVector(pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], std::make_pair(3, -1));

    // Wrong magic: reported, cursor just after the magic. Wrong version: silent.
    auto bad = fromHex("00 00 00 00 E8 03 00 00");
    EXPECT_EQ(reportsDuring([&] { bad->getPointVector(pts); }), 1);
    EXPECT_TRUE(pts.empty());
    EXPECT_EQ(bad->position(), 4u);
    auto oldVersion = fromHex("B3 D2 08 00 E7 03 00 00 01 00 00 00 00 00 00 00");
    // E7 03 is version 999. The cursor stops at 8, after magic and version, with the count unread.
    EXPECT_EQ(reportsDuring([&] { oldVersion->getPointVector(pts); }), 0);
    EXPECT_EQ(oldVersion->position(), 8u);
    // A count beyond the bytes present is reported once and reads nothing.
    auto huge = fromHex("B3 D2 08 00 E8 03 00 00 FF FF FF FF FF FF FF 0F 00 00");
    // The count is 2^60 - 1. Times 16 bytes a point that is 2^64 - 16, which reads as -16 in
    // signed 64 bits, so a bounds check must not rest on the plain product.
    EXPECT_EQ(reportsDuring([&] { huge->getPointVector(pts); }), 1);
    EXPECT_TRUE(pts.empty());
}

TEST(Buffer, IntegerMaps)
{
    auto b = std::make_shared<Buffer>(4);
    // Entries are written in key order, -1 before 5. The 32-bit map has a 32-bit count, giving 12
    // + 2 * 8 = 28 bytes; the 64-bit map has a 64-bit count, giving 16 + 16 = 32.
    Buffer::putIntMap({{5, 50}, {-1, 10}}, b);
    EXPECT_EQ(hexOf(*b, 0, 28),
              "3B 52 6E 00 E8 03 00 00 02 00 00 00 FF FF FF FF 0A 00 00 00 05 00 00 00 32 00 00 00");
    Buffer::putInt64Map({{1, -2}}, b);
    EXPECT_EQ(hexOf(*b, 28, 32),
              "FB C4 24 2B E8 03 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 FE FF FF FF FF FF FF FF");
    b->m_position = 0;
    // Key 5 is in the record and takes its value 50, while key 7 is not and stays. The 64-bit
    // reader below replaces the whole map instead.
    std::map<int32_t, int32_t> m{{7, 7}, {5, 0}};
    EXPECT_TRUE(Buffer::getIntMap(m, b));
    EXPECT_EQ(m, (std::map<int32_t, int32_t>{{-1, 10}, {5, 50}, {7, 7}}));  // entries not named stay
    std::map<int64_t, int64_t> m64{{9, 9}};
    EXPECT_TRUE(Buffer::getInt64Map(m64, b));
    EXPECT_EQ(m64, (std::map<int64_t, int64_t>{{1, -2}}));  // emptied first

    // A null buffer empties the 64-bit map. This differs from a damaged record, which leaves the
    // map as it was.
    EXPECT_EQ(reportsDuring([&] { EXPECT_FALSE(Buffer::getInt64Map(m64, nullptr)); }), 1);
    EXPECT_TRUE(m64.empty());
}

// A damaged map record from a file is refused with one report; the map keeps
// what it held and the process goes on.
TEST(Buffer, DamagedIntegerMapsAreRefused)
{
    struct Case {
        const char* label;
        bool wide;
        const char* hex;
    };
    // Where the count goes beyond the bytes, it says 2 and one complete entry follows. That entry
    // must not reach the map either, so the count has to be checked before anything is stored.
    const Case cases[] = {
        {"int map, empty record (zeros)", false, "00 00 00 00 00 00 00 00 00 00 00 00"},
        {"int map, magic of the 64-bit map", false, "FB C4 24 2B E8 03 00 00 00 00 00 00"},
        {"int map, version 1001", false, "3B 52 6E 00 E9 03 00 00 01 00 00 00 01 00 00 00 02 00 00 00"},
        {"int map, count beyond the bytes", false, "3B 52 6E 00 E8 03 00 00 02 00 00 00 01 00 00 00 02 00 00 00"},
        {"int map, negative count", false, "3B 52 6E 00 E8 03 00 00 FF FF FF FF"},
        {"int64 map, empty record (zeros)", true, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"int64 map, magic of the 32-bit map", true, "3B 52 6E 00 E8 03 00 00 00 00 00 00 00 00 00 00"},
        {"int64 map, version 999", true, "FB C4 24 2B E7 03 00 00 00 00 00 00 00 00 00 00"},
        {"int64 map, count beyond the bytes", true,
         "FB C4 24 2B E8 03 00 00 02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto b = fromHex(c.hex);
        std::map<int32_t, int32_t> m{{3, 4}};
        std::map<int64_t, int64_t> m64{{5, 6}};
        // Starts as true so that the false checked below can only come from the call. Both maps
        // are filled, so the one not being read is checked as well.
        bool read = true;
        const int64_t reports =
            reportsDuring([&] { read = c.wide ? Buffer::getInt64Map(m64, b) : Buffer::getIntMap(m, b); });
        EXPECT_FALSE(read);
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(m, (std::map<int32_t, int32_t>{{3, 4}}));
        EXPECT_EQ(m64, (std::map<int64_t, int64_t>{{5, 6}}));
    }
}

TEST(Buffer, IbmFloats)
{
    struct Case {
        const char* bytes;
        float value;
    };
    // The first byte holds the sign and a base-16 exponent biased by 64, the other three a
    // fraction. C2 76 A0 00 is negative with exponent 0x42 - 64 = 2, so the value is -(0x76A000 /
    // 2^24) * 256 = -118.625. The bytes stand high byte first although m_swap is not set.
    const Case decode[] = {
        {"00 00 00 00", 0.0f},     {"80 00 00 00", 0.0f},   {"41 10 00 00", 1.0f},
        {"40 10 00 00", 0.0625f},  {"C2 76 A0 00", -118.625f}, {"42 64 00 00", 100.0f},
        {"C1 10 00 00", -1.0f},    {"3F 80 00 00", 0.03125f},
    };
    for (const auto& c : decode) {
        SCOPED_TRACE(c.bytes);
        auto b = fromHex(c.bytes);
        const float v = b->getFloatIBMAt(0);
        EXPECT_EQ(v, c.value);
        EXPECT_FALSE(std::signbit(v) && v == 0.0f);  // both zeros decode to +0.0
        Buffer out(4);
        out.putFloatIBMAt(0, c.value);
        // 80 00 00 00 decodes to zero, but zero is encoded as four zero bytes, so that row cannot
        // be compared with its own input. The test on the first character leaves it out.
        if (c.value != 0.0f || c.bytes[0] == '0') {
            EXPECT_EQ(hexOf(out), c.bytes);
        }
    }
    // A zero fraction with an exponent keeps the sign.
    EXPECT_TRUE(std::signbit(fromHex("C2 00 00 00")->getFloatIBMAt(0)));

    // Values too small become plain zero without a sign, infinities become the largest magnitude
    // with their sign, and NaN becomes zero. For 0.1f the hex fraction is 199999A, cut to 199999;
    // rounding would have given 19999A.
    const struct {
        float value;
        const char* bytes;
    } encode[] = {
        {1e-31f, "00 00 00 00"},
        {-1e-31f, "00 00 00 00"},
        {std::numeric_limits<float>::infinity(), "7F FF FF FF"},
        {-std::numeric_limits<float>::infinity(), "FF FF FF FF"},
        {std::numeric_limits<float>::quiet_NaN(), "00 00 00 00"},
        {0.1f, "40 19 99 99"},
    };
    for (const auto& c : encode) {
        Buffer out(4);
        // A new array is zero already, so it is filled first to prove that the encoder really
        // writes its zeros.
        out.fill(0x55);
        out.putFloatIBMAt(0, c.value);
        EXPECT_EQ(hexOf(out), c.bytes) << c.value;
    }

    // The encoder never writes beyond the array.
    Buffer small(4);
    // Offset 2 plus 4 bytes would end at 6. Unlike putInt32At, this write does not grow the array
    // and leaves even the two bytes that would fit untouched.
    small.putFloatIBMAt(2, 1.0f);
    EXPECT_EQ(small.length(), 4u);
    EXPECT_EQ(hexOf(small), "00 00 00 00");
}

TEST(Buffer, IbmRoundTripKeepsSixHexDigits)
{
    // Every float encodes to the IBM value truncated to 24 fraction bits and
    // decodes back within one part in 2^20.
    uint32_t seed = 12345;
    Buffer b(4);
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the start value is fixed, so each run tests
        // the same numbers. They lie between -1 and 1, scaled by powers of two from -80 to 79.
        seed = seed * 1664525u + 1013904223u;
        const float x = std::ldexp(static_cast<float>(seed % 2000001) / 1000000.0f - 1.0f,
                                   static_cast<int>(seed >> 24) % 160 - 80);
        // Tiny values can encode to zero, as 1e-31f does in the test above, and would then miss
        // the relative bound.
        if (std::fabs(x) < 1e-30f) continue;
        b.putFloatIBMAt(0, x);
        const float y = b.getFloatIBMAt(0);
        // Cutting the fraction moves a value toward zero and not away from it.
        ASSERT_LE(std::fabs(y), std::fabs(x)) << x;
        // The leading hex digit may be 1, which leaves 21 significant bits of the 24. The error is
        // then below 2^-24 / 2^-4 = 2^-20 of the value.
        ASSERT_LE(std::fabs(x - y), std::fabs(x) * std::ldexp(1.0f, -20)) << x;
    }
}

TEST(Buffer, CopyAndAppend)
{
    auto src = fromHex("01 02 03 04 05 06 07 08");
    auto dst = std::make_shared<Buffer>(8);
    // The arguments are source offset, count, target and target offset. Here the target's cursor
    // goes from 0 to 5, while the copy to offset 2 below, with the cursor at 1, leaves it alone.
    src->copyToBuffer(1, 5, dst, 0);
    EXPECT_EQ(hexOf(*dst), "02 03 04 05 06 00 00 00");
    EXPECT_EQ(dst->position(), 5u);
    dst->m_position = 1;
    src->copyToBuffer(0, 2, dst, 2);
    EXPECT_EQ(dst->position(), 1u);
    EXPECT_EQ(hexOf(*dst), "02 03 01 02 06 00 00 00");

    // Out-of-range copies are reported and touch nothing.
    const std::string before = hexOf(*dst);
    // Both calls reach 6 + 5 = 11 in an array of 8, first in the source, then in the target. A
    // copy does not grow the target as a put does.
    EXPECT_EQ(reportsDuring([&] { src->copyToBuffer(6, 5, dst, 0); }), 1);
    EXPECT_EQ(reportsDuring([&] { src->copyToBuffer(0, 5, dst, 6); }), 1);
    EXPECT_EQ(hexOf(*dst), before);
    EXPECT_EQ(src->length(), 8u);
    EXPECT_EQ(dst->length(), 8u);

    auto out = std::make_shared<Buffer>(4);
    auto part = fromHex("AA BB CC");
    part->m_position = 0;
    out->append(part);  // cursor 0: nothing
    EXPECT_EQ(out->position(), 0u);
    part->m_position = 2;
    // The bytes before the cursor of part are what is appended, so AA BB goes over and CC does
    // not. The cursor of out moves on by 2 each time.
    out->append(part);
    out->appendBuffer(part);
    EXPECT_EQ(out->position(), 4u);
    EXPECT_EQ(hexOf(*out), "AA BB AA BB");
    EXPECT_EQ(reportsDuring([&] { out->appendBuffer(nullptr); }), 1);
}

TEST(Buffer, CloneCopiesBytesAndSwap)
{
    auto b = fromHex("01 02");
    b->m_swap = true;
    b->m_position = 1;
    auto kept = b->clone(true);
    auto reset = b->clone(false);
    EXPECT_EQ(hexOf(*kept), "01 02 00 00");  // made from the size, so at least 4 bytes
    EXPECT_TRUE(kept->m_swap);
    EXPECT_EQ(kept->position(), 1u);
    EXPECT_EQ(reset->position(), 0u);
}

TEST(Buffer, EbcdicTables)
{
    const std::string ascii = "C 1 CLIENT [x]^`|~{}\\ az AZ 09.";
    auto b = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size());
    b->asciiToEbcdic();
    // The translation works in place, one byte for one byte, so offsets in the text and in the
    // result agree: offset 10 is the blank after "CLIENT".
    EXPECT_EQ(hexOf(*b, 0, 8), "C3 40 F1 40 C3 D3 C9 C5");
    EXPECT_EQ(hexOf(*b, 10, 10), "40 AD A7 BD 5F 7D 6A A1 C0 D0");
    b->ebcdicToAscii();
    // The grave accent shares the apostrophe's code and comes back as "'".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data()), b->length()),
              "C 1 CLIENT [x]^'|~{}\\ az AZ 09.");

    // Bytes above 0x7E become "." in EBCDIC; unknown EBCDIC bytes become "."
    // and the low control bytes stay, except 0x30, 0x31 and 0x3E.
    auto high = fromHex("7F 80 FF 0A");
    high->asciiToEbcdic();
    EXPECT_EQ(hexOf(*high), "4B 4B 4B 0A");
    auto e = fromHex("30 31 3E 0A 41 5F 6A 8A FF");
    e->ebcdicToAscii();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->data()), e->length()), "...\n.^|..");
}

// ---------------------------------------------------------------------------
// Maps of named grids
// ---------------------------------------------------------------------------

namespace {

using FloatGrids = std::map<std::string, std::shared_ptr<Tarnwick::Array_Float_2D>>;

// A 1 x 2 float grid record with the default common header.
std::string floatGridRecord(const std::string& cell0, const std::string& cell1)
{
    // After the magic come the sizes 1 and 2 and the two cells, each given as four hex bytes. The
    // header behind them includes two empty string records. The whole is 48 bytes.
    return "F2 F4 52 00 01 00 00 00 02 00 00 00 " + cell0 + " " + cell1 +
           " E8 03 00 00 49 C7 0C 00 00 00 00 00 49 C7 0C 00 00 00 00 00 01 00 00 00 00 00 00 00";
}

std::shared_ptr<Tarnwick::Array_Float_2D> grid12(float a, float b)
{
    auto g = std::make_shared<Tarnwick::Array_Float_2D>(1, 2);
    g->m_data[0][0] = a;
    g->m_data[0][1] = b;
    return g;
}

}  // namespace

TEST(BufferGridMaps, WrittenInNameOrderAndMergedOnReading)
{
    FloatGrids map{{"vel", grid12(1, 2)}, {"fold", grid12(0.5f, -1)}};
    auto b = std::make_shared<Buffer>(10);
    Buffer::putMapArrayFloat2D(map, b);
    // Magic 7373701, version 1000, count 2, then "fold" and "vel".
    const std::string want = "85 83 70 00 E8 03 00 00 02 00 00 00 49 C7 0C 00 04 00 00 00 66 6F 6C 64 " +
                             floatGridRecord("00 00 00 3F", "00 00 80 BF") +
                             " 49 C7 0C 00 03 00 00 00 76 65 6C " + floatGridRecord("00 00 80 3F", "00 00 00 40");
    // The expected text is turned into bytes and back so that both sides have the same spacing.
    // The comparison ends at the cursor, as the array may be longer.
    EXPECT_EQ(hexOf(*b, 0, b->position()), bytesToHex(hexToBytes(want).data(), hexToBytes(want).size()));

    // "other" is not in the record and must stay, "vel" must be replaced and "fold" added, which
    // gives three entries.
    FloatGrids read{{"other", grid12(9, 9)}, {"vel", grid12(7, 7)}};
    b->m_position = 0;
    ASSERT_TRUE(Buffer::getMapArrayFloat2D(read, b));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read["other"]->m_data[0][0], 9.0f);
    EXPECT_EQ(read["vel"]->m_data[0][1], 2.0f);
    EXPECT_EQ(read["fold"]->m_data[0][1], -1.0f);

    // The boolean and integer kinds carry their own magics and read back.
    std::map<std::string, std::shared_ptr<Tarnwick::Array_Bool_2D>> cover{{"c", std::make_shared<Tarnwick::Array_Bool_2D>(2, 2)}};
    cover["c"]->m_data[1][0] = true;
    std::map<std::string, std::shared_ptr<Tarnwick::Array_I32_2D>> count{{"n", std::make_shared<Tarnwick::Array_I32_2D>(1, 1)}};
    count["n"]->m_data[0][0] = -5;
    auto c = std::make_shared<Buffer>(10);
    Buffer::putMapArrayBool2D(cover, c);
    Buffer::putMapArrayI32_2D(count, c);
    EXPECT_EQ(hexOf(*c, 0, 4), "A6 95 8E 00");
    c->m_position = 0;
    std::map<std::string, std::shared_ptr<Tarnwick::Array_Bool_2D>> cover2;
    std::map<std::string, std::shared_ptr<Tarnwick::Array_I32_2D>> count2;
    ASSERT_TRUE(Buffer::getMapArrayBool2D(cover2, c));
    // The first read must leave the cursor exactly on the magic of the integer record, or the read
    // below would be refused.
    EXPECT_EQ(hexOf(*c, c->position(), 4), "38 34 03 00");
    ASSERT_TRUE(Buffer::getMapArrayI32_2D(count2, c));
    EXPECT_TRUE(cover2["c"]->m_data[1][0]);
    EXPECT_EQ(count2["n"]->m_data[0][0], -5);
}

TEST(BufferGridMaps, DamagedRecordsAreRefusedWithoutEndingTheProcess)
{
    auto zeros = [](int n) {
        std::string z;
        for (int i = 0; i < n; ++i) z += " 00";
        return z;
    };
    // The record is 12 + 9 + 48 = 69 bytes. The shortened case drops 30 characters, or 10 bytes,
    // so both cells are intact and just the header behind them is incomplete.
    const std::string good = "85 83 70 00 E8 03 00 00 01 00 00 00 49 C7 0C 00 01 00 00 00 61 " +
                             floatGridRecord("00 00 80 3F", "00 00 00 40");
    const struct {
        const char* what;
        std::string hex;
    } cases[] = {
        {"wrong magic", "86 83 70 00 E8 03 00 00 00 00 00 00"},
        {"wrong version", "85 83 70 00 E9 03 00 00 00 00 00 00"},
        {"count beyond the bytes", "85 83 70 00 E8 03 00 00 FF FF FF 7F 00 00 00 00"},
        {"negative count", "85 83 70 00 E8 03 00 00 FF FF FF FF"},
        {"name beyond the bytes", "85 83 70 00 E8 03 00 00 01 00 00 00 49 C7 0C 00 FF FF 00 00" + zeros(48)},
        {"grid cut short", good.substr(0, good.size() - 30)},
        {"too short for a header", "85 83 70"},
    };
    for (const auto& c : cases) {
        FloatGrids map{{"kept", grid12(3, 4)}};
        bool ok = true;
        const int64_t reports = reportsDuring([&] { ok = Buffer::getMapArrayFloat2D(map, fromHex(c.hex)); });
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(reports, 1) << c.what;
        // This has to stop the case on failure: map["kept"] would insert a null pointer for a
        // missing name, and the next line would dereference it.
        ASSERT_EQ(map.size(), 1u) << c.what;
        EXPECT_EQ(map["kept"]->m_data[0][1], 4.0f) << c.what;
    }
    FloatGrids map;
    EXPECT_EQ(reportsDuring([&] { EXPECT_FALSE(Buffer::getMapArrayFloat2D(map, nullptr)); }), 1);
    EXPECT_EQ(reportsDuring([&] { Buffer::putMapArrayFloat2D(map, nullptr); }), 1);
    // The uncut record is accepted, which shows that the shortened case is refused for its missing
    // bytes alone.
    EXPECT_TRUE(Buffer::getMapArrayFloat2D(map, fromHex(good)));
    EXPECT_EQ(map.count("a"), 1u);
}
