#include "data/Gather/tools_gather.h"

#include "data/Gather/gather.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"

#include "tests/data/Gather/gather_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

namespace {

// A table "Trace" with an int64 ID column and a double column.
std::shared_ptr<Table> tableOf(const std::string& id, const std::vector<std::pair<int64_t, double>>& rows)
{
    auto t = std::make_shared<Table>("Trace", 0);
    const int32_t cId = t->column_add(id, 3);
    const int32_t cDepth = t->column_add("Depth", 6);
    for (const auto& [key, depth] : rows) {
        const auto r = static_cast<uint64_t>(t->addRow());
        t->putInt64(r, cId, key);
        t->putDouble(r, cDepth, depth);
    }
    return t;
}

std::shared_ptr<Gather> threeTraces()
{
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}});
    setHeaderValues(*g, "Trace", "Counter", {1, 2, 3}, 3);
    return g;
}

}  // namespace

TEST(Tools_Gather, TableHeadersByID)
{
    auto g = threeTraces();
    testing::internal::CaptureStdout();
    Tools_Gather::add_trace_table_headers(g, tableOf("Counter", {{1, 10.5}, {3, 12}}), "Counter", true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(headerValues(*g, "Trace", "Depth"), (std::vector<double>{10.5, 0.0, 12}));
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{1, 2, 3}));
    EXPECT_NE(out.find("Tools_Gather::add_trace_table_headers BAD ID  id 2"), std::string::npos) << out;
    EXPECT_NE(out.find("BAD ID COUNT  nc 1 name Depth num_bad_id 1"), std::string::npos) << out;

    // The later of two rows with one ID wins; existing headers are kept.
    auto h = threeTraces();
    Tools_Gather::add_trace_table_headers(h, tableOf("Counter", {{1, 5}, {2, 7}, {1, 9}}), "Counter", false);
    EXPECT_EQ(headerValues(*h, "Trace", "Depth")[0], 9);
    Tools_Gather::add_trace_table_headers(h, tableOf("Counter", {{1, 100}}), "Counter", false);
    EXPECT_EQ(headerValues(*h, "Trace", "Depth")[0], 9);

    // No Counter column in the table: the second ID is used.
    auto k = threeTraces();
    setHeaderValues(*k, "Trace", "TraceID", {30, 20, 10}, 3);
    Tools_Gather::add_trace_table_headers_choose_id(k, tableOf("TraceID", {{10, 1}, {20, 2}, {30, 3}}), "Counter",
                                                    "TraceID", false);
    EXPECT_EQ(headerValues(*k, "Trace", "Depth"), (std::vector<double>{3, 2, 1}));

    testing::internal::CaptureStdout();
    Tools_Gather::add_trace_table_headers(k, tableOf("Counter", {}), "Shot", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tools_Gather::add_trace_table_headers no gather header Shot\n");
    Tools_Gather::add_trace_table_headers(nullptr, tableOf("Counter", {}), "Counter", false);
}

TEST(Tools_Gather, DataStatsAndWindowQC)
{
    auto g = gatherOfSamples({{3, -4}});
    Tools_Gather::compute_data_stats(g);
    EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "Data_RMS")[0], std::sqrt((1e-40 + 25) / 2));
    EXPECT_EQ(headerValues(*g, "Trace", "Data_Min")[0], -4);
    EXPECT_EQ(headerValues(*g, "Trace", "Data_Max")[0], 3);

    // Pick at sample 3 (12 ms), half window 2: quiet up to the pick, loud after.
    const std::vector<float> quietBefore = {0, 0, 0, 0, 5, 5, 0, 0};
    auto q = gatherOfSamples({quietBefore, quietBefore, {1, 1, 1, 1, 1, 1, 1, 1}, quietBefore}, 4, 0);
    setHeaderValues(*q, "Trace", "Pick_User", {12, 0.5, 12, -100});
    Tools_Gather::window_qc(q, 2);
    const auto qc = headerValues(*q, "Trace", "WindowQC");
    EXPECT_NEAR(qc[0], 1.0, 1e-12);  // (1 - 1e-25 / 10)^2
    EXPECT_EQ(qc[1], 0);  // pick below 1 ms
    EXPECT_NEAR(qc[2], std::pow(1 - 3.0 / 5.0, 2), 1e-9);
    EXPECT_EQ(qc[3], 0);

    auto none = gatherOfSamples({{1, 2}});
    Tools_Gather::window_qc(none, 2);
    EXPECT_EQ(headerValues(*none, "Trace", "WindowQC")[0], 0);
}

TEST(Tools_Gather, HeaderChecks)
{
    auto g = gatherOfSamples({{0, 0}, {0, 0}});
    EXPECT_TRUE(Tools_Gather::confirmHeaderSame_Int64(std::make_shared<Gather>(), "Shot", "PointNumber", true));
    EXPECT_FALSE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", true));
    setHeaderValues(*g, "Shot", "PointNumber", {10.4, 9.6});
    EXPECT_TRUE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", true));
    setHeaderValues(*g, "Shot", "PointNumber", {10.4, 10.6});
    const int64_t reports = ErrorReporter::instance().errorCount();
    EXPECT_FALSE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", false));
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reports);  // quiet without verbose
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", true));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reports + 1);

    setHeaderValues(*g, "Shot", "LineNumber", {1, 1});
    setHeaderValues(*g, "Shot", "PointNumber", {5, 5});
    EXPECT_FALSE(Tools_Gather::confirmPointSame(g, "Shot", false));  // no PointIndex
    setHeaderValues(*g, "Shot", "PointIndex", {1, 1});
    EXPECT_TRUE(Tools_Gather::confirmPointSame(g, "Shot", false));
}

TEST(Tools_Gather, HeaderArithmeticAndLists)
{
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    setHeaderValues(*g, "Trace", "A", {1, -2, 3, 0});
    setHeaderValues(*g, "Trace", "B", {0, 0, 0, 0});
    EXPECT_DOUBLE_EQ(Tools_Gather::header_difference(g, "A", "B", "C"), 1.5);
    EXPECT_EQ(headerValues(*g, "Trace", "C"), (std::vector<double>{1, -2, 3, 0}));
    EXPECT_EQ(Tools_Gather::header_difference(g, "A", "Missing", "D"), 0);

    Tools_Gather::add_to_header(g, 2.5, "New");  // a new header of new traces starts at 0
    EXPECT_EQ(headerValues(*g, "Trace", "New"), (std::vector<double>{2.5, 2.5, 2.5, 2.5}));

    setHeaderValues(*g, "Station", "LineNumber", {7, 3, 7, -1});
    EXPECT_EQ(Tools_Gather::header_distinct_values(g, "Station", "LineNumber"), (std::vector<int64_t>{-1, 3, 7}));
    EXPECT_TRUE(Tools_Gather::header_distinct_values(g, "Station", "Missing").empty());
    std::vector<std::shared_ptr<Trace>> traces = {g->getTrace(0, false)};
    Tools_Gather::traces_with_value(g, traces, "Station", "LineNumber", 7);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1], g->getTrace(2, false));
    Tools_Gather::traces_with_value(nullptr, traces, "Station", "LineNumber", 7);
    EXPECT_TRUE(traces.empty());

    Tools_Gather::copy_header_int64(g, "Trace", "A", "Temp", "A64");
    EXPECT_EQ(headerValues(*g, "Temp", "A64"), (std::vector<double>{1, -2, 3, 0}));
    Tools_Gather::set_header_value_int(g, "Temp", "Flag", 4);
    EXPECT_EQ(g->m_dictionary->m_entries[static_cast<size_t>(g->headerIndex("Temp", "Flag"))]->m_valueType, 1);
    Tools_Gather::set_header_value_int64(g, "Temp", "Big", int64_t{1} << 40);
    EXPECT_EQ(headerValues(*g, "Temp", "Big")[3], static_cast<double>(int64_t{1} << 40));
}

TEST(Tools_Gather, OffsetAzimuthAndMidpoint)
{
    struct Case {
        const char* what;
        double sx, sy, se, sd, rx, ry, re, rd;
        double offset, distance, azimuth, cdpX, cdpY;
    };
    const double horizontal = std::sqrt(250000.0001);
    for (const Case& c : std::vector<Case>{
             {"surface", 0, 0, 100, 0, 300, 400, 100, 0, horizontal, horizontal, std::atan2(400.0, 300.0), 150, 200},
             {"buried shot below the receiver", 5, 5, 100, 10, 5, 5, 100, 0, 0.01, std::sqrt(100.0001), 0.0, 5, 5},
             {"west and south", 0, 0, 0, 0, -3, -4, 0, 0, std::sqrt(25.0001), std::sqrt(25.0001),
              std::atan2(-4.0, -3.0), -1.5, -2},
         }) {
        auto g = gatherOfSamples({{0, 0}});
        setHeaderValues(*g, "Shot", "Easting", {c.sx});
        setHeaderValues(*g, "Shot", "Northing", {c.sy});
        setHeaderValues(*g, "Shot", "Elevation", {c.se});
        setHeaderValues(*g, "Shot", "Depth", {c.sd});
        setHeaderValues(*g, "Station", "Easting", {c.rx});
        setHeaderValues(*g, "Station", "Northing", {c.ry});
        setHeaderValues(*g, "Station", "Elevation", {c.re});
        setHeaderValues(*g, "Station", "Depth", {c.rd});
        Tools_Gather::computeOffsetAndAzimuth(g, false);
        EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "Offset")[0], c.offset) << c.what;
        EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "Distance")[0], c.distance) << c.what;
        EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "Azimuth")[0], c.azimuth) << c.what;
        EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "CdpX")[0], c.cdpX) << c.what;
        EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "CdpY")[0], c.cdpY) << c.what;
    }
}

TEST(Tools_Gather, OffsetsFromMarineOffsetsAndWithoutCoordinates)
{
    // Marine offsets place the receiver, whatever its stored position.
    auto g = gatherOfSamples({{0, 0}, {0, 0}});
    setHeaderValues(*g, "Shot", "Easting", {100, 200});
    setHeaderValues(*g, "Shot", "Northing", {10, 20});
    setHeaderValues(*g, "Station", "Easting", {9999, -5});
    setHeaderValues(*g, "Station", "Northing", {9999, -5});
    setHeaderValues(*g, "Trace", "MarineDX", {50, 50});
    setHeaderValues(*g, "Trace", "MarineDY", {-20, -20});
    Tools_Gather::computeOffsetAndAzimuth(g, false);
    EXPECT_EQ(headerValues(*g, "Station", "Easting"), (std::vector<double>{150, 250}));
    EXPECT_EQ(headerValues(*g, "Station", "Northing"), (std::vector<double>{-10, 0}));
    EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "Offset")[1], std::sqrt(2900.0001));

    // Without a station position nothing is written; verbose says so.
    auto h = gatherOfSamples({{0, 0}});
    setHeaderValues(*h, "Shot", "Easting", {1});
    setHeaderValues(*h, "Shot", "Northing", {1});
    testing::internal::CaptureStdout();
    Tools_Gather::computeOffsetAndAzimuth(h, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Tools_Gather::computeOffsetAndAzimuth NO COORDS"),
              std::string::npos);
    EXPECT_FALSE(h->headerExists("Trace", "Offset"));
}

TEST(Tools_Gather, SnapsShotsAndStationsToASquareGrid)
{
    auto g = gatherOfSamples({{0}, {0}});
    setHeaderValues(*g, "Shot", "Easting", {1012.4, -20});
    setHeaderValues(*g, "Shot", "Northing", {49.9, 0});
    setHeaderValues(*g, "Station", "Easting", {7, 7});
    Tools_Gather::snap_shots_to_grid(g, 1000000, 25);
    EXPECT_EQ(headerValues(*g, "Shot", "LineNumber"), (std::vector<double>{1000040, 1000000}));
    EXPECT_EQ(headerValues(*g, "Shot", "PointNumber"), (std::vector<double>{1000002, 1000000}));
    EXPECT_EQ(headerValues(*g, "Shot", "Easting"), (std::vector<double>{1000, 0}));
    EXPECT_EQ(headerValues(*g, "Shot", "Northing"), (std::vector<double>{50, 0}));
    EXPECT_FALSE(g->headerExists("Station", "LineNumber"));

    Tools_Gather::snap_stations_to_grid(g, 5, 10);
    EXPECT_EQ(headerValues(*g, "Station", "LineNumber"), (std::vector<double>{6, 6}));
    EXPECT_EQ(headerValues(*g, "Station", "Easting"), (std::vector<double>{10, 10}));
    Tools_Gather::snap_stations_to_grid(g, 5, 0);  // no grid: nothing changes
    EXPECT_EQ(headerValues(*g, "Station", "Easting"), (std::vector<double>{10, 10}));
}
