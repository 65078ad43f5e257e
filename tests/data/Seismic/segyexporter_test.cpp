/*
 * Drives SegyExporter against files in a temporary directory and compares what lands on disk, byte
 * by byte, with SEG-Y bytes worked out by hand. A SegyDictionary says where a header column goes
 * in the 240-byte trace header, a Gather carries the header values and samples, and the exporter
 * joins the two. Constructing the exporter already puts the 3600 bytes of file headers on disk,
 * and appendEnsemble then adds one record per trace. The tests read the file back while the
 * exporter is still alive, so they also need those bytes to be on disk when each call returns.
 */
#include "data/Seismic/segyexporter.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <limits>
#include <random>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;

namespace {

// Matches a fragment, so a test can name the telling part of a message and ignore what surrounds
// it in the recorded line.
bool reported(const std::string& text)
{
    for (const auto& line : ErrorReporter::instance().recordedLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A file that cannot be opened gives an empty vector, so the size assertions of the tests fail
// instead of the read itself.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

// Past the end it returns a text that no hex string equals, so a short file shows up as a failed
// comparison and not as a read beyond the vector.
std::string hexAt(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    if (offset + count > bytes.size()) return "out of range";
    return bytesToHex(bytes.data() + offset, count);
}

// Expected bytes: a fill with hand-written bytes placed at offsets.
struct Expected {
    std::vector<uint8_t> bytes;
    Expected(size_t size, uint8_t fill) : bytes(size, fill) {}
    // Returns itself so that placements can be chained. There is no bounds check: offset plus the
    // number of hex bytes has to stay within the size given to the constructor, and a later
    // placement overwrites an earlier one.
    Expected& at(size_t offset, const std::string& hex)
    {
        const auto b = hexToBytes(hex);
        std::memcpy(bytes.data() + offset, b.data(), b.size());
        return *this;
    }
};

// Offsets count from 0, while the text header lists them from 1: 72 here is shown as 73.
// LineNumber and PointNumber share offset 180 on purpose, with Divide and Remainder by 1000, to
// settle what is written when two headers claim the same four bytes.
std::shared_ptr<SegyDictionary> layoutDictionary()
{
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry("Shot", "Easting", 72, SegyType::Int32, SegyType::Float64, 0, SegyConversion::Coordinate);
    d->addEntry("Station", "Elevation", 40, SegyType::FloatIEEE, SegyType::Float64, 0, SegyConversion::Elevation);
    d->addEntry("Shot", "LineNumber", 180, SegyType::Int32, SegyType::Int32, 1000, SegyConversion::Divide);
    d->addEntry("Shot", "PointNumber", 180, SegyType::Int32, SegyType::Int32, 1000, SegyConversion::Remainder);
    d->addEntry("Trace", "Small", 200, SegyType::Int16, SegyType::Int32, 0, SegyConversion::None);
    d->addEntry("Trace", "Tiny", 202, SegyType::Int8, SegyType::Int32, 0, SegyConversion::None);
    return d;
}

// Headers in this order: the later of the two at byte 181 wins.
std::shared_ptr<Gather> layoutGather(int32_t samples)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, samples);
    g->headerIndexAdd("Shot", "Easting", 6);
    g->headerIndexAdd("Station", "Elevation", 6);
    g->headerIndexAdd("Shot", "PointNumber", 1);
    g->headerIndexAdd("Shot", "LineNumber", 1);
    g->headerIndexAdd("Trace", "Small", 1);
    g->headerIndexAdd("Trace", "Tiny", 1);
    // This column has no dictionary entry, so the value 99 given to it later must leave no mark in
    // the file; the full byte comparison would show one.
    g->headerIndexAdd("Trace", "NotInTheMap", 6);
    return g;
}

// Looks the column up by name on each call, so it has to be registered with headerIndexAdd before
// a value can be set.
void setHeader(const std::shared_ptr<Gather>& g, int32_t trace, const char* table, const char* column, double v)
{
    g->getTrace(trace, false)->setHeader(g->headerIndex(table, column), v);
}

TEST(SegyExporter, WritesTheFileHeadersAndTracesByteForByte)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.sgy").toStdString();
    SegyExporter exporter(layoutDictionary(), VelmoraAppData::root_path_of(path), 3, 4.0f, {"line one", "two"});
    ASSERT_TRUE(exporter.isOpen());

    auto g = layoutGather(3);
    g->newTrace();
    g->newTrace();
    // Stored as Int32 this rounds to 512346, which is 00 07 D1 5A. The same number goes into
    // Elevation below, where the IEEE entry keeps the fraction and gives 48 FA 2B 35.
    setHeader(g, 0, "Shot", "Easting", 512345.67);
    setHeader(g, 0, "Station", "Elevation", 512345.67);
    // The later header replaces the whole word: the file holds 12 (0C), neither 567 nor a combined
    // 12567.
    setHeader(g, 0, "Shot", "PointNumber", 567);
    setHeader(g, 0, "Shot", "LineNumber", 12);
    setHeader(g, 0, "Trace", "Small", -2.5);   // rounded away from zero: -3
    setHeader(g, 0, "Trace", "Tiny", 257);     // low byte
    setHeader(g, 0, "Trace", "NotInTheMap", 99);
    setHeader(g, 1, "Shot", "Easting", -1.5);
    // As IBM floats, 1 becomes 41 10 00 00 and 100 (hex 64) becomes 42 64 00 00; the sign sits in
    // the top bit, so -2 starts with C1.
    const float s0[] = {1.0f, -2.0f, 100.0f};
    // One sample fewer than the three the exporter writes per trace, so the last has to be filled
    // with zero. The second value lies below the 1e-30 limit and is expected as zero too.
    const float s1[] = {0.5f, 1e-31f};
    g->getTrace(0, false)->setSamples(3, s0, true);
    g->getTrace(1, false)->setSamples(2, s1, true);
    exporter.appendEnsemble(g, false);
    // A second, smaller ensemble written from the same block: nothing of the
    // first is left in it.
    auto second = layoutGather(3);
    second->newTrace();
    // The same easting and samples as trace 1 of the first ensemble, so the record must come out
    // identical to that one. Anything left over from trace 0, such as its elevation or line
    // number, would show as a difference.
    setHeader(second, 0, "Shot", "Easting", -1.5);
    second->getTrace(0, false)->setSamples(2, s1, true);
    exporter.appendEnsemble(second, false);

    // Each trace record is 240 header bytes plus 3 samples of 4 bytes, 252 in all, so the traces
    // start at 3600, 3852 and 4104.
    Expected e(3600 + 3 * 252, 0);
    // The text header is EBCDIC, where 0x40 is the space, so all 3200 bytes start blank and only
    // the printed characters are placed.
    std::memset(e.bytes.data(), 0x40, 3200);
    e.at(0, "E2 C5 C7 60 E8 40 C6 89 93 85 40 83 99 85 81 A3 85 84 40 82 A8 40 E5 85 93 94 96 99 81 4D E3 D4 5D "
            "40 40 40 40 D4 81 99 93 96 A6 89 95 84")  // line 1
        .at(160, "93 89 95 85 40 96 95 85")               // line 3: "line one"
        .at(240, "A3 A6 96")                              // line 4: "two"
        .at(400, "E2 88 96 A3")                           // line 6: Shot
        .at(410, "C5 81 A2 A3 89 95 87")                  // Easting
        .at(430, "F7 F3")                                 // 73
        .at(440, "E2 A3 81 A3 89 96 95")                  // Station, column 41
        .at(450, "C5 93 85 A5 81 A3 89 96 95")            // Elevation
        .at(470, "F4 F1")                                 // 41
        .at(480, "E2 88 96 A3")                           // line 7: Shot
        .at(490, "D3 89 95 85 D5 A4 94 82 85 99")         // LineNumber
        .at(510, "F1 F8 F1")                              // 181
        .at(520, "E2 88 96 A3")                           // Shot
        .at(530, "D7 96 89 95 A3 D5 A4 94 82 85 99")      // PointNumber
        .at(550, "F1 F8 F1")                              // 181
        .at(560, "E3 99 81 83 85")                        // line 8: Trace
        .at(570, "E2 94 81 93 93")                        // Small
        .at(590, "F2 F0 F1")                              // 201
        .at(600, "E3 99 81 83 85")                        // Trace
        .at(610, "E3 89 95 A8")                           // Tiny
        .at(630, "F2 F0 F3");                             // 203
    // Binary header: job, line, reel 1000; 1 data and 1 auxiliary trace;
    // 4000 µs; 3 samples twice; IBM; fold 1; sorting 2; metres.
    e.at(3200, "00 00 03 E8 00 00 03 E8 00 00 03 E8 00 01 00 01 0F A0 00 00 00 03 00 03 00 01 00 01 00 02")
        .at(3254, "00 01");
    // Trace 0: elevation as IEEE, easting rounded, line number 12 (the later
    // header at byte 181), code 1, 3 samples of 4000 µs, IBM samples.
    e.at(3600 + 40, "48 FA 2B 35")
        .at(3600 + 72, "00 07 D1 5A")
        .at(3600 + 28, "00 01")
        .at(3600 + 180, "00 00 00 0C")
        .at(3600 + 200, "FF FD 01")
        .at(3600 + 114, "00 03 0F A0")
        .at(3600 + 240, "41 10 00 00 C1 20 00 00 42 64 00 00");
    // Trace 1: easting -2, the headers never set are 0; a sample below 1e-30
    // is 0 and the missing third sample too.
    e.at(3852 + 72, "FF FF FF FE")
        .at(3852 + 28, "00 01")
        .at(3852 + 114, "00 03 0F A0")
        .at(3852 + 240, "40 80 00 00");
    // The record of the second ensemble is a copy of trace 1, placed at 3600 + 2 * 252 = 4104.
    std::memcpy(e.bytes.data() + 3852 + 252, e.bytes.data() + 3852, 252);
    const auto bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), e.bytes.size());
    // Compares rows of 16 bytes so that a failure names its offset and shows the bytes around it.
    // The file has 4356 bytes, so the last row holds only 4.
    for (size_t i = 0; i < bytes.size(); i += 16) {
        const size_t n = std::min<size_t>(16, bytes.size() - i);
        ASSERT_EQ(hexAt(bytes, i, n), hexAt(e.bytes, i, n)) << "offset " << i;
    }
}

// Buffer::floatToIbm is the reference here: the test shows that the exporter agrees with it for
// each value, while the conversion itself is pinned to hand-written bytes only for the few samples
// of the layout test.
TEST(SegyExporter, SamplesAreEncodedAsTheSingleValueEncoderDoes)
{
    // Edge values and random bit patterns: zeros, subnormals, values around
    // 1e-30, every exponent, infinities and not-a-number; a count that is not
    // a multiple of the encoder's block.
    std::vector<float> values = {0.0f, -0.0f, 1e-30f, -1e-30f, 9.9999e-31f, 1e-45f, 1.0f, -1.0f, 15.999999f, 16.0f,
                                 std::numeric_limits<float>::max(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // The fixed seed gives the same bit patterns on every run, so a failing index can be
    // reproduced.
    std::mt19937 rng(7);
    while (values.size() < 4099) {
        const uint32_t bits = rng();
        float f;
        // Copies the bits instead of converting the number, which is how the list also gets
        // subnormals and not-a-number values.
        std::memcpy(&f, &bits, 4);
        values.push_back(f);
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.sgy").toStdString();
    SegyExporter exporter(std::make_shared<SegyDictionary>(), VelmoraAppData::root_path_of(path), int32_t(values.size()), 4.0f, {});
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, int32_t(values.size()));
    g->newTrace()->setSamples(int64_t(values.size()), values.data(), true);
    exporter.appendEnsemble(g, false);
    const auto bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 3600 + 240 + 4 * values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t expected[4];
        Buffer::floatToIbm(values[i], expected);
        // Samples start at 3840, after the file headers and one trace header. Comparing hex text
        // instead of floats keeps the check meaningful for not-a-number values, which never
        // compare equal.
        ASSERT_EQ(hexAt(bytes, 3840 + 4 * i, 4), bytesToHex(expected, 4)) << i << " " << values[i];
    }
}

// 1.9996 ms is 1999.6 µs: the binary header rounds it to 2000 and the trace header cuts it to
// 1999. The gather's own interval is 2.0, which would give 2000, so the trace header must take the
// exporter's value.
TEST(SegyExporter, RoundsTheIntervalDifferentlyInBothHeadersAndCodesTraces)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.sgy").toStdString();
    SegyExporter exporter(std::make_shared<SegyDictionary>(), VelmoraAppData::root_path_of(path), 0, 1.9996f, {});
    auto g = Gather::create(nullptr, nullptr, 0.0f, 2.0f, 0);
    // The dictionary is empty, yet this header still reaches offset 28 of the trace header, where
    // the layout test found 1 without it.
    g->headerIndexAdd("Trace", "TraceCode", 1);
    g->newTrace();
    setHeader(g, 0, "Trace", "TraceCode", 2.0);
    exporter.appendEnsemble(g, false);
    const auto bytes = fileBytes(path);
    // With 0 samples per trace a record is just its 240 header bytes.
    ASSERT_EQ(bytes.size(), 3600u + 240);
    EXPECT_EQ(hexAt(bytes, 3216, 2), "07 D0");  // 2000 µs
    EXPECT_EQ(hexAt(bytes, 3600 + 116, 2), "07 CF");  // 1999 µs
    EXPECT_EQ(hexAt(bytes, 3600 + 28, 2), "00 02");
    EXPECT_EQ(hexAt(bytes, 3600 + 114, 2), "00 00");
    // With no dictionary entries the text header lists nothing below line 2.
    EXPECT_EQ(hexAt(bytes, 240, 4), "40 40 40 40");
}

// Four traces numbered 0 to 3: trace 1 is killed through Station, trace 2 through Shot, and trace
// 3 has negative polarity. Killed and Polarity take effect although the dictionary holds only
// Number.
TEST(SegyExporter, LeavesOutKilledTracesAndAppliesPolarity)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.sgy").toStdString();
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry("Trace", "Number", 0, SegyType::Int32, SegyType::Int32, 0, SegyConversion::None);
    SegyExporter exporter(d, VelmoraAppData::root_path_of(path), 1, 4.0f, {});
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 1);
    for (const char* h : {"Number"}) g->headerIndexAdd("Trace", h, 1);
    g->headerIndexAdd("Station", "Killed", 1);
    g->headerIndexAdd("Shot", "Killed", 1);
    g->headerIndexAdd("Shot", "Polarity", 1);
    const float one = 1.0f;
    for (int i = 0; i < 4; ++i) {
        g->newTrace()->setSamples(1, &one, true);
        setHeader(g, i, "Trace", "Number", i);
        setHeader(g, i, "Shot", "Polarity", i == 3 ? -1 : 1);
    }
    setHeader(g, 1, "Station", "Killed", 1);
    setHeader(g, 2, "Shot", "Killed", 1);
    exporter.appendEnsemble(g, false);
    const auto bytes = fileBytes(path);
    // Two records of 240 + 4 bytes are left. The second starts at 3844 and carries number 3, so
    // the traces that remain close up without a gap.
    ASSERT_EQ(bytes.size(), 3600u + 2 * 244);
    EXPECT_EQ(hexAt(bytes, 3600, 4), "00 00 00 00");
    EXPECT_EQ(hexAt(bytes, 3600 + 240, 4), "41 10 00 00");
    EXPECT_EQ(hexAt(bytes, 3844, 4), "00 00 00 03");
    // The sample 1.0 comes out as -1.0: only the sign bit differs from the 41 10 00 00 of trace 0.
    EXPECT_EQ(hexAt(bytes, 3844 + 240, 4), "C1 10 00 00");
    // Leaving traces out happens only in the file; the caller's gather keeps all four.
    EXPECT_EQ(g->traceCount(), 4);

    // A gather whose traces are all killed, and an empty one, add nothing.
    for (int i = 0; i < 4; ++i) setHeader(g, i, "Shot", "Killed", 1);
    exporter.appendEnsemble(g, false);
    exporter.appendEnsemble(Gather::create(nullptr, nullptr, 0.0f, 4.0f, 1), false);
    EXPECT_EQ(fileBytes(path).size(), 3600u + 2 * 244);
}

// 1000 feet are 304.8 metres, stored as 305 in the Int32 elevation and as 304.79999 in the IEEE
// depth. Depth is scaled although its entry has SegyConversion::None, so the unit change does not
// hang on the conversion code of the entry.
TEST(SegyExporter, ConvertsFeetToMetresInACopy)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.sgy").toStdString();
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry("Station", "Elevation", 40, SegyType::Int32, SegyType::Float64, 0, SegyConversion::Elevation);
    d->addEntry("Shot", "Depth", 48, SegyType::FloatIEEE, SegyType::Float64, 0, SegyConversion::None);
    SegyExporter exporter(d, VelmoraAppData::root_path_of(path), 0, 4.0f, {});
    // Has to be set before appendEnsemble, which does the scaling.
    exporter.m_convert = true;
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 0);
    g->headerIndexAdd("Station", "Elevation", 6);
    g->headerIndexAdd("Shot", "Depth", 6);
    g->newTrace();
    setHeader(g, 0, "Station", "Elevation", 1000.0);
    setHeader(g, 0, "Shot", "Depth", 1000.0);
    exporter.appendEnsemble(g, false);
    const auto bytes = fileBytes(path);
    EXPECT_EQ(hexAt(bytes, 3600 + 40, 4), "00 00 01 31");  // 305
    EXPECT_EQ(hexAt(bytes, 3600 + 48, 4), "43 98 66 66");  // 304.79999 as IEEE
    // The gather still reads 1000, so writing it a second time would not scale it twice.
    EXPECT_EQ(g->getTrace(0, false)->getHeader(g->headerIndex("Station", "Elevation")), 1000.0);
}

TEST(SegyExporter, ReportsWhatItCannotWriteAndStaysClosed)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool dictionary;
        std::string path;
        int32_t samples;
        float interval;
        const char* message;
    };
    const std::string ok = dir.filePath("x.sgy").toStdString();
    // The limits are tried one step outside: 32768 samples is one more than a signed 16-bit field
    // holds, and 65.536 ms is 65536 µs, one more than an unsigned one holds.
    const Case cases[] = {
        {"no dictionary", false, ok, 10, 4.0f, "No header dictionary"},
        {"no folder", true, dir.filePath("missing/x.sgy").toStdString(), 10, 4.0f, "Cannot create SEG-Y file"},
        {"too many samples", true, ok, 32768, 4.0f, "Samples per trace do not fit"},
        {"negative samples", true, ok, -1, 4.0f, "Samples per trace do not fit"},
        {"long interval", true, ok, 10, 65.536f, "Sample interval does not fit"},
        {"negative interval", true, ok, 10, -1.0f, "Sample interval does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorReporter::instance().resetCount();
        SegyExporter exporter(c.dictionary ? std::make_shared<SegyDictionary>() : nullptr, VelmoraAppData::root_path_of(c.path), c.samples,
                              c.interval, {});
        EXPECT_FALSE(exporter.isOpen());
        EXPECT_TRUE(reported(c.message));
        // A refused setup must not leave an empty or partial file. Several cases share the same
        // path, so a leftover would also fail the cases after it.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path)));
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 10);
        g->newTrace();
        // Appending to a closed exporter must be harmless and must not create the file late.
        exporter.appendEnsemble(g, false);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path)));
    }
    // The largest values that fit.
    SegyExporter widest(std::make_shared<SegyDictionary>(), VelmoraAppData::root_path_of(ok), 32767, 65.535f, {});
    ASSERT_TRUE(widest.isOpen());
    const auto bytes = fileBytes(ok);
    // 65.535 ms is 65535 µs, FF FF, and 32767 samples is 7F FF, present in both sample count
    // fields.
    EXPECT_EQ(hexAt(bytes, 3216, 2), "FF FF");
    EXPECT_EQ(hexAt(bytes, 3220, 4), "7F FF 7F FF");
}

TEST(SegyExporter, EntriesBelowTheFortiethLineAreLeftOut)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.sgy").toStdString();
    auto d = std::make_shared<SegyDictionary>();
    for (int i = 0; i < 100; ++i) d->addEntry("T", "C" + std::to_string(i), i, SegyType::Int8, SegyType::Int32, 0, 0);
    SegyExporter exporter(d, VelmoraAppData::root_path_of(path), 0, 4.0f, {"a", "b", "c"});
    const auto bytes = fileBytes(path);
    // No ensemble is appended, so this is what the constructor alone writes.
    ASSERT_EQ(bytes.size(), 3600u);
    // Line 40 holds entries 66 and 67 (line 4 + 3 extra lines + i / 2).
    EXPECT_EQ(hexAt(bytes, 39 * 80 + 10, 3), "C3 F6 F6");  // "C66"
    EXPECT_EQ(hexAt(bytes, 39 * 80 + 50, 3), "C3 F6 F7");  // "C67"
    EXPECT_EQ(hexAt(bytes, 3200, 4), "00 00 03 E8");
}

}  // namespace
