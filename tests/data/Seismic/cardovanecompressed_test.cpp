/*
 * Decodes traces stored as scaled 8-bit samples, and checks the header, the refusals and the
 * window of traces held in memory. The constructor reads a 100-byte header and works out how many
 * whole records follow; readTrace() then decodes one trace, whose samples are fetched from the
 * same object. Asking for a trace outside the window moves it, so the order of the reads decides
 * the state being checked.
 */
#include "data/Seismic/cardovanecompressed.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

std::string pathOf(const std::string& name)
{
    return Tarnwick::Test::testHome() + "/" + name;
}

std::vector<float> samplesOf(const CardovaneCompressed& c)
{
    return std::vector<float>(c.samples()->m_data, c.samples()->m_data + c.samplesPerTrace());
}

// Completes the header: 20 bytes of magic, version, interval and the two counts, then these 80.
// The trailing space allows more hex to be appended.
std::string header80()
{
    std::string s;
    for (int i = 0; i < 80; ++i) s += "00 ";
    return s;
}

// Two blocks of two samples per trace (record 16 bytes), sample interval 2.
// Trace 0: scale 125 with bytes 5, -5; scale 250 with 10, 20.
// Trace 1: scale -125 with 100, -100; scale 0 with 127, 0.
// Then 5 bytes that make no record.
const std::string kTraces = "00 00 00 00 42 FA 00 00 05 FB 43 7A 00 00 0A 14 "
                            "00 00 00 00 C2 FA 00 00 64 9C 00 00 00 00 7F 00 "
                            "01 02 03 04 05";

}  // namespace

TEST(CardovaneCompressed, DecodesBlocksInEitherHeaderOrder)
{
    const std::string big = "00 06 68 B8 00 00 03 E8 40 00 00 00 00 00 00 02 00 00 00 02 ";
    // The same five values with their bytes reversed. Both files share the trace bytes, so the
    // block scales stay big-endian whatever the order of the header.
    const std::string little = "B8 68 06 00 E8 03 00 00 00 00 00 40 02 00 00 00 02 00 00 00 ";
    for (const std::string& head : {big, little}) {
        const std::string path = pathOf("two.sgy_wcf");
        ASSERT_TRUE(Tarnwick::Test::writeBytes(path, hexToBytes(head + header80() + kTraces)));
        Reports reports;
        CardovaneCompressed c(VelmoraAppData::root_path_of(path));
        ASSERT_TRUE(c.valid());
        // The 37 bytes behind the header hold two records of 16; the remaining 5 are not counted.
        EXPECT_EQ(c.traceCount(), 2);
        EXPECT_EQ(c.samplesPerTrace(), 4);
        EXPECT_EQ(c.sampleInterval(), 2.0f);
        EXPECT_EQ(c.m_recordSize, 16);
        ASSERT_TRUE(c.readTrace(0));
        // A record is 4 leading bytes and then, per block, a 4-byte scale and its signed samples:
        // 4 + 2 * (4 + 2) = 16. A sample is the byte times 125 / scale, so scale 250 turns 10 and
        // 20 into 5 and 10.
        EXPECT_EQ(samplesOf(c), (std::vector<float>{5, -5, 5, 10}));
        // A negative scale gives a factor of 1e-20; a scale of 0 gives zeros.
        ASSERT_TRUE(c.readTrace(1));
        EXPECT_EQ(samplesOf(c), (std::vector<float>{100 * 1e-20f, -100 * 1e-20f, 0, 0}));
        EXPECT_FALSE(c.readTrace(2));
        EXPECT_FALSE(c.readTrace(-1));
        EXPECT_EQ(c.m_tracesDecoded, 2);
        EXPECT_TRUE(reports.lines().empty());
    }
}

TEST(CardovaneCompressed, FilesThatAreRefused)
{
    struct Case {
        const char* what;
        std::string hex;
        bool exists;
    };
    // Magic, version and interval; the cases append samples per block and then blocks per trace.
    // In the oversized case 16 blocks of more than 2e9 bytes make a record of about 3.4e10 bytes.
    const std::string good = "00 06 68 B8 00 00 03 E8 40 00 00 00 ";
    for (const Case& c : std::vector<Case>{
             {"missing", "", false},
             {"short", "00 06 68 B8 00 00 03 E8", true},
             {"bad magic", "00 06 68 B9 00 00 03 E8 40 00 00 00 00 00 00 02 00 00 00 02 " + header80(), true},
             {"bad version", "00 06 68 B8 00 00 03 E9 40 00 00 00 00 00 00 02 00 00 00 02 " + header80(), true},
             {"no samples per block", good + "00 00 00 00 00 00 00 02 " + header80() + kTraces, true},
             {"negative blocks", good + "00 00 00 02 FF FF FF FF " + header80() + kTraces, true},
             {"record beyond 2^31 bytes", good + "7F FF FF 00 00 00 00 10 " + header80(), true},
         }) {
        // Cases with hex of equal length share a name, which works because each writes its file
        // before opening it. The missing case alone has length 0, so no other case creates its
        // file.
        const std::string path = pathOf(std::string("refused_") + std::to_string(c.hex.size()) + ".sgy_wcf");
        if (c.exists) {
            ASSERT_TRUE(Tarnwick::Test::writeBytes(path, hexToBytes(c.hex)));
        }
        Reports reports;
        CardovaneCompressed file(VelmoraAppData::root_path_of(path));
        EXPECT_FALSE(file.valid()) << c.what;
        EXPECT_FALSE(file.readTrace(0)) << c.what;
        // The one message comes from opening; readTrace() on an invalid file adds none.
        EXPECT_EQ(reports.lines().size(), 1u) << c.what;
    }
    // A header alone is a valid file without traces.
    const std::string path = pathOf("empty.sgy_wcf");
    ASSERT_TRUE(Tarnwick::Test::writeBytes(path, hexToBytes(good + "00 00 00 02 00 00 00 02 " + header80())));
    CardovaneCompressed empty(VelmoraAppData::root_path_of(path));
    EXPECT_TRUE(empty.valid());
    EXPECT_EQ(empty.traceCount(), 0);
    EXPECT_FALSE(empty.readTrace(0));
}

TEST(CardovaneCompressed, WindowMovesAndFailedWindowsAreReadAgain)
{
    Tarnwick::Test::SiblingProject generator(Tarnwick::Test::testHome());
    const std::string path = pathOf("window.sgy_wcf");
    // A count that hides the string of the same name above. It exceeds the window of 10000 traces
    // by 50, so one window cannot cover the file.
    constexpr int64_t kTraces = 10050;
    generator.writeSeismic(path, kTraces);
    CardovaneCompressed c(VelmoraAppData::root_path_of(path));
    ASSERT_TRUE(c.valid());
    ASSERT_EQ(c.traceCount(), kTraces);
    const int64_t record = c.m_recordSize;
    // The factor is computed before the multiplication, since the floats are compared for equality
    // and another order could round differently.
    auto expected = [&](int64_t row) {
        std::vector<float> out;
        for (int32_t k = 0; k < generator.blocksPerTrace; ++k)
            for (int32_t l = 0; l < generator.samplesPerBlock; ++l)
                out.push_back(Tarnwick::Test::SiblingProject::sampleByte(row, k * generator.samplesPerBlock + l) *
                              (125.0f / Tarnwick::Test::SiblingProject::blockScale(row, k)));
        return out;
    };

    // The last window ends at the last trace; trace 0 moves it back.
    ASSERT_TRUE(c.readTrace(kTraces - 1));
    // The window is filled up to its full 10000 traces, so it covers 50 to 10049 and does not
    // start at the requested trace.
    EXPECT_EQ(c.m_windowFirst, kTraces - 10000);
    EXPECT_EQ(c.m_windowLast, kTraces - 1);
    EXPECT_EQ(samplesOf(c), expected(kTraces - 1));
    ASSERT_TRUE(c.readTrace(0));
    EXPECT_EQ(c.m_windowFirst, 0);
    EXPECT_EQ(samplesOf(c), expected(0));

    // Cut the file short: the window that cannot be read is not decoded, and
    // a trace inside it is not served from it later.
    const auto whole = Tarnwick::Test::readBytes(path);
    // Keeps the header and traces 0 to 4999.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(path), 100 + 5000 * record));
    Reports reports;
    EXPECT_FALSE(c.readTrace(kTraces - 1));
    // Trace 9000 was in the window held before the cut, 0 to 9999. The failed read has given that
    // up, so the trace must come from the file again, where it is now missing.
    EXPECT_FALSE(c.readTrace(9000));
    ASSERT_TRUE(Tarnwick::Test::writeBytes(path, whole));
    // With the bytes restored, the same object recovers without being opened again.
    ASSERT_TRUE(c.readTrace(9000));
    EXPECT_EQ(samplesOf(c), expected(9000));
}
