/*
 * Feeds ShotParser small synthetic gathers and damaged records, and compares its shot and line
 * index, its counts and its saved bytes with values worked out by hand. Gathers are built with
 * chosen headers left out, and records pass between hex text and Buffer, so one hex literal serves
 * both as expected output and as input. Traces are told apart by their index in file, which is
 * what the lookup lists hold. Failures while adding a gather are looked for in the captured
 * standard output, those while reading a record in the collected reports.
 */
#include "data/Seismic/segy_iterator.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/hdr.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

// One trace per row; a column name of "" leaves that header out of the
// gather. Columns: shot line, shot point, shot point index, receiver line,
// index in file.
struct Row {
    // All doubles, so a row can hold a fractional line number such as 2.5.
    double shotLine, shotPoint, pointIndex, receiverLine, index;
};

std::shared_ptr<Gather> scanGather(const std::vector<Row>& rows, bool shotLine = true, bool pointIndex = true,
                                   bool receiverLine = true, bool indexInFile = true)
{
    auto g = std::make_shared<Gather>();
    const int32_t hPoint = g->headerIndexAdd(Hdr::Shot, Hdr::PointNumber, 3);
    // An index of -1 marks a header left out; the guards in the loop below then write no value for
    // it.
    const int32_t hLine = shotLine ? g->headerIndexAdd(Hdr::Shot, Hdr::LineNumber, 3) : -1;
    const int32_t hIndex = pointIndex ? g->headerIndexAdd(Hdr::Shot, Hdr::PointIndex, 3) : -1;
    const int32_t hRecv = receiverLine ? g->headerIndexAdd(Hdr::Station, Hdr::LineNumber, 3) : -1;
    const int32_t hFile = indexInFile ? g->headerIndexAdd(Hdr::Trace, Hdr::IndexInFile, 3) : -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeader(hPoint, rows[i].shotPoint);
        if (hLine >= 0) t->setHeader(hLine, rows[i].shotLine);
        if (hIndex >= 0) t->setHeader(hIndex, rows[i].pointIndex);
        if (hRecv >= 0) t->setHeader(hRecv, rows[i].receiverLine);
        if (hFile >= 0) t->setHeader(hFile, rows[i].index);
    }
    return g;
}

// Takes the bytes up to the write position only, so spare capacity behind the record stays out of
// the comparison.
std::vector<uint8_t> written(const Buffer& b) { return std::vector<uint8_t>(b.data(), b.data() + b.position()); }

std::shared_ptr<Buffer> bufferOf(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return std::make_shared<Buffer>(bytes.data(), bytes.size());
}

using Lines = std::map<int64_t, std::vector<int64_t>>;

}  // namespace

TEST(ShotParser, IndexesTracesByShotAndReceiverLineInScanOrder)
{
    ShotParser parser;
    // Shot (1, 100, 1) spreads over two gathers; its line 7 comes back after
    // line 8; (1, 100, 2) differs only by point index; 2.5 rounds to 3.
    parser.addGather(scanGather({{1, 100, 1, 7, 0}, {1, 100, 1, 8, 1}, {1, 100, 1, 7, 2}, {1, 100, 2, 7, 3}}));
    parser.addGather(scanGather({{1, 100, 1, 8, 4}, {2, 5, 1, 2.5, 5}}));

    ASSERT_EQ(parser.ShotLineID.size(), 3u);
    EXPECT_EQ(parser.nextShot, 3);
    EXPECT_EQ(parser.ShotLineID[0], (std::vector<int64_t>{7, 8})) << "a line met again is not listed twice";
    EXPECT_EQ(parser.ShotLineLookupMap[0], (Lines{{7, {0, 2}}, {8, {1, 4}}}));
    EXPECT_EQ(parser.ShotLineLookupMap[1], (Lines{{7, {3}}}));
    EXPECT_EQ(parser.ShotLineLookupMap[2], (Lines{{3, {5}}}));
    EXPECT_EQ(parser.lineCount(), 4);
}

TEST(ShotParser, MissingKeyHeadersCountAsOneAndMissingRequiredOnesIndexNothing)
{
    ShotParser parser;
    // The three flags drop shot line, point index and receiver line, so the differing 4s and 9s
    // never reach the gather.
    parser.addGather(scanGather({{4, 10, 4, 4, 0}, {9, 10, 9, 9, 1}}, false, false, false));
    ASSERT_EQ(parser.ShotLineID.size(), 1u) << "both traces fall under shot line 1, point index 1";
    EXPECT_EQ(parser.ShotLineLookupMap[0], (Lines{{1, {0, 1}}}));

    testing::internal::CaptureStdout();
    parser.addGather(scanGather({{1, 11, 1, 1, 2}}, true, true, true, false));
    parser.addGather(nullptr);
    auto noPoint = std::make_shared<Gather>();
    noPoint->getTrace(0, true);
    parser.addGather(noPoint);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("segy_iterator: bad index_indexInFile < 0"), std::string::npos);
    EXPECT_NE(out.find("segy_iterator: gather.get() == nullptr"), std::string::npos);
    EXPECT_NE(out.find("segy_iterator: gather->headerExists(Hdr::Shot, Hdr::PointNumber) == false"),
              std::string::npos);
    // None of the three refused gathers added a shot, not even the one with shot point 11.
    EXPECT_EQ(parser.ShotLineID.size(), 1u);
}

TEST(ShotParser, RecordBytesAndRoundTrip)
{
    ShotParser empty;
    auto b = std::make_shared<Buffer>(4);
    empty.save(b);
    // Four bytes of magic, four of version and an eight-byte shot count of 0; the buffer was made
    // with room for only 4 and has to grow.
    EXPECT_EQ(written(*b), hexToBytes("B2 57 87 02 01 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(empty.lineCount(), 0);

    ShotParser parser;
    parser.addGather(scanGather({{1, 1, 1, 3, 9}, {1, 1, 1, 2, 4}, {1, 1, 1, 3, 5}}));
    auto record = std::make_shared<Buffer>(8);
    parser.save(record);
    // Each line is stored as its number, its trace count and its traces, eight bytes each with the
    // low byte first: 3, 2, 9, 5 and then 2, 1, 4.
    const std::string hex =
        "B2 57 87 02 01 00 00 00 "
        "01 00 00 00 00 00 00 00 "  // shots
        "02 00 00 00 00 00 00 00 "  // lines of shot 0
        "03 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 09 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 "
        "02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00";
    EXPECT_EQ(written(*record), hexToBytes(hex)) << "lines in the order first met, not in number order";

    ShotParser back(bufferOf(hex));
    EXPECT_EQ(back.ShotLineID, parser.ShotLineID);
    EXPECT_EQ(back.ShotLineLookupMap, parser.ShotLineLookupMap);
    EXPECT_EQ(back.shotLookup, nullptr);
}

TEST(ShotParser, BadRecordsLeaveAnEmptyParserWithOneReport)
{
    const std::string head = "B2 57 87 02 01 00 00 00 ";
    struct Case {
        std::string hex;
        const char* report;
    };
    // A count of 2^60 traces at 8 bytes each is 2^63, past the signed 64-bit range, so a plain
    // size product would overflow. Eight FF bytes read as -1. The last record announces two shots
    // and ends after the first, which must not survive either.
    const std::vector<Case> cases = {
        {"B3 57 87 02 01 00 00 00 00 00 00 00 00 00 00 00", "bad magic"},
        {"B2 57 87 02 02 00 00 00 00 00 00 00 00 00 00 00", "bad version"},
        // Counts far beyond the bytes left: shots, lines, traces.
        {head + "FF FF FF FF FF FF FF 7F", "bad buffer"},
        {head + "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10", "bad buffer"},
        {head + "01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 07 00 00 00 00 00 00 00 "
                "00 00 00 00 00 00 00 10 01 00 00 00 00 00 00 00",
         "bad buffer"},
        {head + "FF FF FF FF FF FF FF FF", "bad buffer"},
        {head + "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "bad buffer"},
    };
    for (const Case& c : cases) {
        // Stands before the parser because the constructor does the reporting, and inside the loop
        // so each case sees only its own messages.
        Reports reports;
        ShotParser parser(bufferOf(c.hex));
        EXPECT_TRUE(parser.ShotLineID.empty()) << c.hex;
        EXPECT_TRUE(parser.ShotLineLookupMap.empty()) << c.hex;
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.report}) << c.hex;
    }
    Reports reports;
    ShotParser none(std::shared_ptr<Buffer>{});
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"bad buffer"});
}
