/*
 * Feeds small synthetic gathers to GeometryExtraction and CmpBinIndex and compares what comes
 * back: ID headers written into the gathers, table rows, saved bytes and error reports. The
 * helpers stations and cmpTraces build gathers from plain vectors, one value per trace, so each
 * expected number can be worked out by hand. An extraction keeps its state from one addGather to
 * the next, and finalize is called before fold and offset columns are read from the table.
 * CmpBinIndex gathers likewise add up over calls, and its record is checked in both directions.
 */
#include "data/Shared/geometryextraction.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <array>
#include <iostream>
#include <map>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// One trace per entry at station point p with Easting e and offset o; no
// LineNumber or PointIndex headers.
std::shared_ptr<Gather> stations(const std::vector<double>& points, const std::vector<double>& eastings,
                                 const std::vector<double>& offsets)
{
    // One inner vector per trace, four zero samples each, since these tests look at headers and
    // not at amplitudes. The vectors passed in must have the same length, as points alone sets the
    // trace count.
    auto g = gatherOfSamples(std::vector<std::vector<float>>(points.size(), std::vector<float>(4, 0.0f)));
    setHeaderValues(*g, "Station", "PointNumber", points, 1);
    setHeaderValues(*g, "Station", "Easting", eastings);
    // 12.5 is exact in binary, so it comes back unchanged from the table's float column.
    setHeaderValues(*g, "Station", "Elevation", std::vector<double>(points.size(), 12.5));
    setHeaderValues(*g, "Trace", "Offset", offsets);
    return g;
}

}  // namespace

TEST(GeometryExtraction, GivesEachLocationAnIDAndItsFoldAndOffsets)
{
    // The side name selects the header group that is read and the ID that is written: "Station"
    // gives StationID.
    GeometryExtraction x("Station");
    // Points 5, 6, 5: the return to 5 is an order conflict; 103.5 against
    // 100 is a position error, 102.9 is not.
    auto g = stations({5, 6, 5, 5}, {100, 200, 103.5, 102.9}, {30, 40, 10, 50});
    x.addGather(g, false);
    x.finalize();
    // IDs start at 1000 and grow by one per new point, so points 5, 6, 5, 5 become 1000, 1001,
    // 1000, 1000. The same values must appear in the Trace and the Station group.
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{1000, 1001, 1000, 1000}));
    EXPECT_EQ(headerValues(*g, "Station", "StationID"), (std::vector<double>{1000, 1001, 1000, 1000}));
    // The fourth trace repeats point 5 directly after point 5, so it adds no second conflict.
    EXPECT_EQ(x.order_conflicts(), 1);
    EXPECT_FALSE(x.in_order());
    // The third trace lies 3.5 from the stored position and counts; the fourth lies 2.9 away and
    // does not.
    EXPECT_EQ(x.position_errors(), 1);

    const auto& t = *x.table();
    // Fatal on failure, because the loop below reads rows 0 and 1.
    ASSERT_EQ(t.row_count(), 2);
    struct Row {
        int32_t id, line, point, index, fold;
        float minOffset, maxOffset;
        double easting;
    };
    // Point 5 has offsets 30, 10 and 50, hence fold 3, minimum 10, maximum 50, and it keeps the
    // Easting 100 of its first trace. Line and index are 1 although the gather has no such
    // headers.
    const Row expect[] = {{1000, 1, 5, 1, 3, 10, 50, 100}, {1001, 1, 6, 1, 1, 40, 40, 200}};
    auto& table = *x.table();
    for (uint64_t r = 0; r < 2; ++r) {
        const Row& e = expect[r];
        EXPECT_EQ(table.getInt32(r, table.column_index("StationID", -1)), e.id);
        EXPECT_EQ(table.getInt32(r, table.column_index("LineNumber", -1)), e.line);
        EXPECT_EQ(table.getInt32(r, table.column_index("PointNumber", -1)), e.point);
        EXPECT_EQ(table.getInt32(r, table.column_index("PointIndex", -1)), e.index);
        EXPECT_EQ(table.getInt32(r, table.column_index("Fold", -1)), e.fold);
        EXPECT_FLOAT_EQ(table.getFloat(r, table.column_index("MinOffset", -1)), e.minOffset);
        EXPECT_FLOAT_EQ(table.getFloat(r, table.column_index("MaxOffset", -1)), e.maxOffset);
        EXPECT_DOUBLE_EQ(table.getDouble(r, table.column_index("Easting", -1)), e.easting);
        EXPECT_FLOAT_EQ(table.getFloat(r, table.column_index("Elevation", -1)), 12.5f);
    }
    // A float carries about seven decimal digits, too few for metre coordinates in the millions
    // with a fraction, so the type matters as well as the value.
    EXPECT_EQ(t.column_type_of("Easting"), ColumnType::Double);

    // A second gather continues the numbering; one without the side's
    // point numbers changes nothing.
    auto h = stations({7, 6}, {300, 200}, {0, 0});
    // Point 7 is new and takes the next ID, 1002, while point 6 is found again as 1001.
    x.addGather(h, false);
    EXPECT_EQ(headerValues(*h, "Trace", "StationID"), (std::vector<double>{1002, 1001}));
    GeometryExtraction shots("Shot");
    shots.addGather(h, false);
    EXPECT_EQ(shots.table()->row_count(), 0);
    EXPECT_FALSE(h->headerExists("Trace", "ShotID"));
}

TEST(GeometryExtraction, LocationsMetAgainLongAfterKeepTheirIDs)
{
    // 300 points visited in a scattered order, each several times: IDs in
    // the order of first appearance, fold the number of visits, over two
    // gathers.
    std::vector<double> points;
    // A fixed seed and unsigned arithmetic, which wraps modulo 2^32 by definition, give the same
    // sequence on every platform.
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        // The shift drops the low bits, which repeat with short periods in this kind of generator.
        // The factor 7 spreads the point numbers over 0 to 2093, so a point number cannot pass for
        // a row number by being consecutive.
        points.push_back(static_cast<double>((state >> 8) % 300) * 7.0);
    }
    std::map<double, double> idOf;
    std::map<double, int32_t> visits;
    std::vector<double> expectIDs;
    for (double p : points) {
        // The size is read before emplace inserts, so the first point gets 1000. For a known point
        // emplace changes nothing, which keeps the ID of its first appearance.
        idOf.emplace(p, 1000.0 + static_cast<double>(idOf.size()));
        ++visits[p];
        expectIDs.push_back(idOf.at(p));
    }
    GeometryExtraction x("Station");
    // The split at 1700 makes points of the first gather return in the second, where their IDs
    // have to be found again.
    const std::vector<double> first(points.begin(), points.begin() + 1700), second(points.begin() + 1700, points.end());
    // The point number doubles as the Easting, so a point always returns to the same position and
    // no position error may be counted.
    auto a = stations(first, first, std::vector<double>(first.size(), 0.0));
    auto b = stations(second, second, std::vector<double>(second.size(), 0.0));
    x.addGather(a, false);
    x.addGather(b, false);
    x.finalize();
    std::vector<double> ids = headerValues(*a, "Trace", "StationID");
    // One gather is read from the Trace group and the other from the Station group, so both
    // written copies take part in the comparison.
    const std::vector<double> more = headerValues(*b, "Station", "StationID");
    ids.insert(ids.end(), more.begin(), more.end());
    EXPECT_EQ(ids, expectIDs);
    EXPECT_EQ(x.position_errors(), 0);
    auto& t = *x.table();
    ASSERT_EQ(t.row_count(), static_cast<int64_t>(idOf.size()));
    for (uint64_t r = 0; r < idOf.size(); ++r) {
        // The row is looked up by its own point number, so this loop assumes nothing about the
        // order of rows. Small whole numbers convert to double exactly and match the map keys.
        const double p = t.getInt32(r, t.column_index("PointNumber", -1));
        EXPECT_EQ(t.getInt32(r, t.column_index("StationID", -1)), idOf.at(p)) << r;
        EXPECT_EQ(t.getInt32(r, t.column_index("Fold", -1)), visits.at(p)) << r;
    }
}

TEST(GeometryExtraction, ThinsGathersToUnseenLocations)
{
    GeometryExtraction x("Station");
    auto seen = stations({1, 2}, {10, 20}, {0, 0});
    // Makes points 1 and 2 known, which leaves 7 and 8 as the unseen ones in the next gather.
    x.addGather(seen, false);
    // Ten traces at points 1, 1, 1, 7, 2, 2, 2, 2, 8, 1.
    auto g = stations({1, 1, 1, 7, 2, 2, 2, 2, 8, 1}, std::vector<double>(10, 0.0), std::vector<double>(10, 0.0));
    // A factor of 1 hands back the same gather object, not a copy.
    EXPECT_EQ(x.decimate(g, 1), g);
    const auto thin = x.decimate(g, 4);
    // Ten traces in blocks of four make blocks of 4, 4 and 2; the short last block still yields a
    // trace.
    ASSERT_EQ(thin->traceCount(), 3);
    // Blocks 0-3, 4-7, 8-9: the first unseen location, else the first trace.
    EXPECT_EQ(headerValues(*thin, "Station", "PointNumber"), (std::vector<double>{7, 2, 8}));
    // The first kept trace stems from trace 3 of g, the unseen point 7, but must be a different
    // object, so that changing the thinned gather leaves g alone.
    EXPECT_NE(thin->getTrace(0, false), g->getTrace(3, false)) << "copies";
}

TEST(GeometryExtraction, AccumulatesFoldOfTracesThatCarryIDs)
{
    GeometryExtraction x("Station");
    auto g = stations({5, 6}, {100, 200}, {30, 40});
    // Besides filling the table this writes the StationID headers by which accumulate_fold finds
    // its rows.
    x.addGather(g, false);
    // From here each row has fold 1, with offset 30 for row 0 and 40 for row 1, and
    // accumulate_fold builds on these values.
    x.finalize();
    // The same two traces again, with new offsets, then a trace of no row.
    setHeaderValues(*g, "Trace", "Offset", {10, 90});
    x.accumulate_fold(g);
    auto& t = *x.table();
    const int32_t fold = t.column_index("Fold", -1);
    EXPECT_EQ(t.getInt32(0, fold), 2);
    EXPECT_FLOAT_EQ(t.getFloat(0, t.column_index("MinOffset", -1)), 10);
    EXPECT_FLOAT_EQ(t.getFloat(1, t.column_index("MaxOffset", -1)), 90);

    // Only the Station group is changed; the Trace group still holds 1000 and 1001. The report of
    // 4711 below therefore shows that accumulate_fold reads the Station group.
    setHeaderValues(*g, "Station", "StationID", {1001, 4711});
    Reports reports;
    x.accumulate_fold(g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad id 4711"});
    // The unknown ID skips its own trace only: the other one, now carrying 1001, still raises row
    // 1 from 2 to 3.
    EXPECT_EQ(t.getInt32(1, fold), 3);
}

// No ID the extraction gives after its maps disagree could be right: it
// says so and throws the error to its caller (a job's launcher ends the
// run failed), never going on.
TEST(GeometryExtraction, MapsThatDisagreeAreReportedAndThrown)
{
    GeometryExtraction x("Station");
    x.addGather(stations({5}, {100}, {0}), false);
    // Empties one of the maps that must stay equal in size, so the next visit to point 5 finds row
    // 0 without its minimum offset.
    x.m_minOffset.clear();
    // The report is printed to standard output, so the capture has to start before the call that
    // throws.
    testing::internal::CaptureStdout();
    EXPECT_THROW(x.addGather(stations({5}, {100}, {0}), false), InternalError);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("GeometryExtraction::addGather ERROR  row 0 m_map_min_offset 0 "
                          "gather->traceCount() 1 m_mapRowID 1 m_mapID 1 table 1\n"),
              std::string::npos)
        << output;
}

namespace {

// Each array holds inline, crossline and index in file, in that order.
std::shared_ptr<Gather> cmpTraces(const std::vector<std::array<double, 3>>& traces)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(traces.size(), std::vector<float>(2, 0.0f)));
    std::vector<double> il, xl, index;
    for (const auto& t : traces) {
        il.push_back(t[0]);
        xl.push_back(t[1]);
        index.push_back(t[2]);
    }
    setHeaderValues(*g, "Trace", "Inline", il);
    setHeaderValues(*g, "Trace", "Crossline", xl);
    setHeaderValues(*g, "Trace", "IndexInFile", index);
    return g;
}

}  // namespace

TEST(CmpBinIndex, KeepsTheFirstTraceOfEachBinAndItsRecord)
{
    CmpBinIndex index;
    // A run of three traces in bin (10, 20), then one trace in (9, 21), which sorts before it. The
    // third numbers are file indexes, so the stored position is 7 and not the place 0 within the
    // gather.
    index.add_cmp_gather(cmpTraces({{10, 20, 7}, {10, 20, 8}, {10, 20, 9}, {9, 21, 3}}));
    EXPECT_EQ(index.trace_positions().at({10, 20}), 7) << "the run starts at the bin's first trace";
    EXPECT_EQ(index.folds().at({10, 20}), 3);
    EXPECT_EQ(index.min_inline(), 9);
    EXPECT_EQ(index.max_crossline(), 21);

    auto b = std::make_shared<Buffer>(8);
    index.save(b);
    // Three 32-bit words, the last being the bin count 2, then two lists of 64-bit triples, low
    // byte first. The first list gives inline, crossline and first trace, the second inline,
    // crossline and fold. Both run in ascending bin order, so (9, 21) precedes (10, 20). That
    // makes 12 + 4 * 24 = 108 bytes.
    const std::string record =
        "2E F6 32 00 E8 03 00 00 02 00 00 00 "
        "09 00 00 00 00 00 00 00 15 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 "
        "0A 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00 07 00 00 00 00 00 00 00 "
        "09 00 00 00 00 00 00 00 15 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 "
        "0A 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00";
    EXPECT_EQ(written(*b), hexToBytes(record));

    CmpBinIndex back(bufferOf(record));
    EXPECT_EQ(back.trace_positions(), index.trace_positions());
    EXPECT_EQ(back.folds(), index.folds());
    // The record stores no ranges and loading does not derive them, so the minimum stays above the
    // maximum. Ranges are meaningful after add_cmp_gather, not after a load.
    EXPECT_EQ(back.min_inline(), 1000000000);
    EXPECT_EQ(back.max_inline(), -1000000000);
}

TEST(CmpBinIndex, BinsMetAgainOrBeforeTheOthersCountOnce)
{
    // Runs of one bin, a return to an earlier bin, new bins below and
    // between the known ones, over two gathers.
    CmpBinIndex index;
    index.add_cmp_gather(cmpTraces({{5, 5, 0}, {5, 5, 1}, {5, 6, 2}, {5, 5, 3}, {2, 9, 4}, {5, 6, 5}}));
    index.add_cmp_gather(cmpTraces({{5, 6, 6}, {3, 1, 7}, {3, 1, 8}, {9, 0, 9}, {2, 9, 10}}));
    const std::map<CmpBinIndex::Bin, int64_t> first{{{2, 9}, 4}, {{3, 1}, 7}, {{5, 5}, 0}, {{5, 6}, 2}, {{9, 0}, 9}};
    // The folds add up to 11, the six traces of the first gather and the five of the second. Bin
    // (5, 6) has 2 + 1 = 3 and keeps position 2, not the later 5 or 6.
    const std::map<CmpBinIndex::Bin, int64_t> fold{{{2, 9}, 2}, {{3, 1}, 2}, {{5, 5}, 3}, {{5, 6}, 3}, {{9, 0}, 1}};
    EXPECT_EQ(index.trace_positions(), first);
    EXPECT_EQ(index.folds(), fold);
    EXPECT_EQ(index.min_inline(), 2);
    EXPECT_EQ(index.max_inline(), 9);
    EXPECT_EQ(index.min_crossline(), 0);
    EXPECT_EQ(index.max_crossline(), 9);
}

TEST(CmpBinIndex, BadRecordsLeaveItEmpty)
{
    // One 24-byte triple: inline 9, crossline 21, value 3. It can stand in either list.
    const std::string entry = "09 00 00 00 00 00 00 00 15 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 ";
    struct Case {
        std::string hex;
        // Null where no message is expected; the index must be empty in that case too.
        const char* report;
    };
    // A changed second word empties the index silently, the other cases report. The largest
    // positive count comes with just two triples, and FF FF FF FF reads as -1 in a signed word. In
    // the last case the first list is well formed with bin (9, 21), but the fold list names (10,
    // 21), so neither list may be kept.
    const std::vector<Case> cases = {
        {"2F F6 32 00 E8 03 00 00 00 00 00 00", "bad magic"},
        {"2E F6 32 00 E9 03 00 00 00 00 00 00", nullptr},
        {"2E F6 32 00 E8 03 00 00 FF FF FF 7F " + entry + entry, "bad record: 2147483647 bins"},
        {"2E F6 32 00 E8 03 00 00 FF FF FF FF", "bad record: -1 bins"},
        {"2E F6 32 00 E8 03 00 00 01 00 00 00 " + entry +
             "0A 00 00 00 00 00 00 00 15 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00",
         "bad record: the fold list names other bins"},
    };
    for (const Case& c : cases) {
        Reports reports;
        CmpBinIndex index(bufferOf(c.hex));
        EXPECT_TRUE(index.trace_positions().empty()) << c.hex;
        EXPECT_TRUE(index.folds().empty());
        EXPECT_EQ(reports.messages(), c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
    }
    // A null buffer is accepted and gives an empty index.
    EXPECT_TRUE(CmpBinIndex(nullptr).folds().empty());
}
