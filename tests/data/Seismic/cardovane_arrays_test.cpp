/*
 * Reads and writes float arrays of one, two and three dimensions as big-endian records: magic,
 * version, one length per dimension, then the values with the last index running fastest. Records
 * that are refused come back as null, with or without a message depending on the reason. Reading
 * can print to stdout, so most calls sit inside a capture.
 */
#include "data/Seismic/cardovane_arrays.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::Reports;

namespace {

// With m_swap set, the buffer reads multi-byte values most significant byte first, the order in
// which the hex is written.
std::shared_ptr<Buffer> bigEndian(const std::string& hex)
{
    auto b = bufferOf(hex);
    b->m_swap = true;
    return b;
}

}  // namespace

TEST(CardovaneArrays, ReadRecordsOfEachKind)
{
    // n = 1: the array keeps its minimum length of 2.
    testing::internal::CaptureStdout();
    // The record holds one value, 3F C0 00 00 = 1.5; the second cell is padding and stays 0.
    const auto one = readArray_Float(bigEndian("00 45 5A CB 00 00 03 E8 00 00 00 01 3F C0 00 00"));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->length, 2u);
    EXPECT_EQ(one->m_data[0], 1.5f);
    EXPECT_EQ(one->m_data[1], 0.0f);
    // The magic is printed in decimal: 00 45 5A CB is 4545227.
    EXPECT_NE(out.find("readArray_Float  magic 4545227 version 1000"), std::string::npos) << out;
    EXPECT_NE(out.find("readArray_Float  n 0 count 1 f 1.5"), std::string::npos) << out;

    // A second length of 0 holds no values; the grid raises it to 1 (reported).
    Reports reports;
    const auto flat = readArray_Float2D(bigEndian("00 5B 93 8F 00 00 03 E8 00 00 00 03 00 00 00 00"));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->length1, 3);
    EXPECT_EQ(flat->length2, 1);
    EXPECT_EQ(flat->m_data[2][0], 0.0f);
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"length2 < 1"}));

    // (i, j) with i outer.
    const auto grid = readArray_Float2D(
        bigEndian("00 5B 93 8F 00 00 03 E8 00 00 00 02 00 00 00 02 3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->m_data[0][1], 2.0f);
    EXPECT_EQ(grid->m_data[1][0], 3.0f);
}

TEST(CardovaneArrays, WriteAndReadVolumesBigEndian)
{
    auto volume = std::make_shared<Array_Float_3D>(2, 3, 4);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t k = 0; k < 4; ++k) volume->m_data[i][j][k] = static_cast<float>(100 * i + 10 * j + k);
    auto line = std::make_shared<Array_Float_1D>(3);
    line->m_data[2] = -2.0f;
    // The buffer starts at 10 bytes, so the writers depend on it growing.
    auto b = std::make_shared<Buffer>(10);
    b->m_swap = true;
    writeArray_Float3D(b, volume);
    writeArray_Float(b, line);
    // Magic, version, the lengths and cell (0, 0, 1) = 1.0, most significant first.
    EXPECT_EQ(bytesToHex(b->data(), 28),
              "00 5E EE EF 00 00 03 E8 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 00 3F 80 00 00");
    // 20 header bytes and 24 floats for the volume, then 12 header bytes and 3 floats for the
    // line: 140 bytes.
    EXPECT_EQ(b->position(), 20u + 4 * 24 + 12 + 4 * 3);

    // The records lie end to end, so the line can be read only if the volume reader stops right
    // behind its last value.
    b->m_position = 0;
    testing::internal::CaptureStdout();
    const auto back = readArray_Float3D(b);
    const auto lineBack = readArray_Float(b);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->length3, 4);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(back->m_data[i][j][k], volume->m_data[i][j][k]);
    ASSERT_TRUE(lineBack);
    EXPECT_EQ(lineBack->m_data[2], -2.0f);
}

TEST(CardovaneArrays, RecordsThatAreRefused)
{
    // kind is the number of dimensions and selects the reader. A wrong magic or version gives null
    // silently, while impossible lengths also raise one message. A volume of 1000 * 1000 * 1000
    // floats needs 4e9 bytes, more than a signed 32-bit size can hold. The grid of no values needs
    // 0 bytes, so a check against the remaining bytes would pass it; its 2^31 - 1 rows are refused
    // all the same.
    struct Case {
        const char* what;
        int kind;
        std::string hex;
        bool reported;
    };
    testing::internal::CaptureStdout();
    for (const Case& c : std::vector<Case>{
             {"1-D version 1001", 1, "00 45 5A CB 00 00 03 E9 00 00 00 01 3F C0 00 00", false},
             {"2-D version 1001", 2, "00 5B 93 8F 00 00 03 E9 00 00 00 01 00 00 00 01", false},
             {"3-D of the 1-D magic", 3, "00 45 5A CB 00 00 03 E8 00 00 00 01 00 00 00 01 00 00 00 01", false},
             {"1-D count beyond the record", 1, "00 45 5A CB 00 00 03 E8 7F FF FF FF", true},
             {"3-D volume beyond the record", 3, "00 5E EE EF 00 00 03 E8 00 00 03 E8 00 00 03 E8 00 00 03 E8", true},
             // No values, but a large grid asked for all the same.
             {"2-D grid of no values", 2, "00 5B 93 8F 00 00 03 E8 7F FF FF FF 00 00 00 00", true},
         }) {
        Reports reports;
        const auto b = bigEndian(c.hex);
        const bool null =
            c.kind == 1 ? !readArray_Float(b) : c.kind == 2 ? !readArray_Float2D(b) : !readArray_Float3D(b);
        EXPECT_TRUE(null) << c.what;
        EXPECT_EQ(reports.lines().size(), c.reported ? 1u : 0u) << c.what;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(readArray_Float(nullptr));
}
