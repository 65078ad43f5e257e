/*
 * Pins down what the gather tools write to headers, flags, time shifts and samples, using mostly
 * tiny gathers whose results can be worked out by hand. The usual path is gatherOfSamples for the
 * samples, setHeaderValues for the input headers, one tool call, then headerValues, samplesOf or
 * shiftsOf to read the outcome. The shift tools treat a header value of -9999 as no value. The
 * statistics tests also compare the pass with a plain loop over one trace, expectedStats, down to
 * the bits.
 */
#include "data/Gather/tools_gather.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

namespace {

// A table "Trace" with an int64 ID column and a double column.
std::shared_ptr<Table> tableOf(const std::string& id, const std::vector<std::pair<int64_t, double>>& rows)
{
    // The column codes must agree with the put calls: 3 goes with putInt64 and 6 with putDouble
    // here, and the statics test pairs 1 with putInt32. Rows keep the order given, which matters
    // when an ID repeats.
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

// Counter uses code 3, like the key column of tableOf, and trace i has ID i + 1.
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
    // ID 2 has no row in the table: its trace gets Depth 0, and with the last argument true the
    // call prints the ID and a count of bad IDs for the column.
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
    // Depth exists by now, so the 100 for ID 1 does not replace the 9 from the call before.
    Tools_Gather::add_trace_table_headers(h, tableOf("Counter", {{1, 100}}), "Counter", false);
    EXPECT_EQ(headerValues(*h, "Trace", "Depth")[0], 9);

    // No Counter column in the table: the second ID is used.
    auto k = threeTraces();
    // The IDs run against the row order of the table: a join by position would give 1, 2, 3, while
    // by key trace 0 with ID 30 gets 3.
    setHeaderValues(*k, "Trace", "TraceID", {30, 20, 10}, 3);
    Tools_Gather::add_trace_table_headers_choose_id(k, tableOf("TraceID", {{10, 1}, {20, 2}, {30, 3}}), "Counter",
                                                    "TraceID", false);
    EXPECT_EQ(headerValues(*k, "Trace", "Depth"), (std::vector<double>{3, 2, 1}));

    testing::internal::CaptureStdout();
    // The message about a missing gather header comes even with the last argument false. The call
    // with a null gather after it has no check except that it returns.
    Tools_Gather::add_trace_table_headers(k, tableOf("Counter", {}), "Shot", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tools_Gather::add_trace_table_headers no gather header Shot\n");
    Tools_Gather::add_trace_table_headers(nullptr, tableOf("Counter", {}), "Counter", false);
}

TEST(Tools_Gather, DataStatsAndWindowQC)
{
    auto g = gatherOfSamples({{3, -4}});
    Tools_Gather::compute_data_stats(g);
    // The sum of squares starts at 1e-40, not at 0, so the root is taken of (1e-40 + 9 + 16) / 2.
    // expectedStats starts from the same value.
    EXPECT_DOUBLE_EQ(headerValues(*g, "Trace", "Data_RMS")[0], std::sqrt((1e-40 + 25) / 2));
    EXPECT_EQ(headerValues(*g, "Trace", "Data_Min")[0], -4);
    EXPECT_EQ(headerValues(*g, "Trace", "Data_Max")[0], 3);

    // Pick at sample 3 (12 ms), half window 2: quiet up to the pick, loud after.
    const std::vector<float> quietBefore = {0, 0, 0, 0, 5, 5, 0, 0};
    auto q = gatherOfSamples({quietBefore, quietBefore, {1, 1, 1, 1, 1, 1, 1, 1}, quietBefore}, 4, 0);
    setHeaderValues(*q, "Trace", "Pick_User", {12, 0.5, 12, -100});
    // The score weighs the absolute samples up to the pick against those of the whole window, here
    // samples 1 to 5 around sample 3. Trace 0 has 0 of 10 before the pick and scores about 1; the
    // constant trace has 3 of 5 and scores (1 - 0.6)^2 = 0.16. The pick at -100 ms falls under the
    // same 1 ms limit as the one at 0.5.
    Tools_Gather::window_qc(q, 2);
    const auto qc = headerValues(*q, "Trace", "WindowQC");
    EXPECT_NEAR(qc[0], 1.0, 1e-12);  // (1 - 1e-25 / 10)^2
    EXPECT_EQ(qc[1], 0);  // pick below 1 ms
    EXPECT_NEAR(qc[2], std::pow(1 - 3.0 / 5.0, 2), 1e-9);
    EXPECT_EQ(qc[3], 0);

    auto none = gatherOfSamples({{1, 2}});
    // Without a Pick_User header the WindowQC header is still created, and holds 0.
    Tools_Gather::window_qc(none, 2);
    EXPECT_EQ(headerValues(*none, "Trace", "WindowQC")[0], 0);
}

TEST(Tools_Gather, HeaderChecks)
{
    auto g = gatherOfSamples({{0, 0}, {0, 0}});
    // A gather without traces counts as uniform; one that has traces but lacks the header does
    // not.
    EXPECT_TRUE(Tools_Gather::confirmHeaderSame_Int64(std::make_shared<Gather>(), "Shot", "PointNumber", true));
    EXPECT_FALSE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", true));
    // Values are compared after rounding: 10.4 and 9.6 both read as 10, whereas 10.4 and 10.6
    // further down become 10 and 11.
    setHeaderValues(*g, "Shot", "PointNumber", {10.4, 9.6});
    EXPECT_TRUE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", true));
    setHeaderValues(*g, "Shot", "PointNumber", {10.4, 10.6});
    // The reporter is one shared instance that earlier calls may have fed, so only the growth of
    // its count says anything.
    const int64_t reports = ErrorReporter::instance().errorCount();
    EXPECT_FALSE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", false));
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reports);  // quiet without verbose
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Tools_Gather::confirmHeaderSame_Int64(g, "Shot", "PointNumber", true));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reports + 1);

    setHeaderValues(*g, "Shot", "LineNumber", {1, 1});
    setHeaderValues(*g, "Shot", "PointNumber", {5, 5});
    // A point is LineNumber, PointNumber and PointIndex together; with one of them missing the
    // answer is false although the other two agree.
    EXPECT_FALSE(Tools_Gather::confirmPointSame(g, "Shot", false));  // no PointIndex
    setHeaderValues(*g, "Shot", "PointIndex", {1, 1});
    EXPECT_TRUE(Tools_Gather::confirmPointSame(g, "Shot", false));
}

TEST(Tools_Gather, PointChecksRoundEveryHeaderAsTheTraceDoes)
{
    // Each row gives LineNumber, PointNumber, PointIndex of three traces.
    const double nan = std::nan("");
    const double big = 4503599627370496.0;  // 2^52: from here x + 0.5 rounds
    struct Case {
        const char* what;
        std::vector<std::vector<double>> headers;
        bool same;
    };
    // In the second row 2.5, 3 and 2.6 become 3; -1.5, -2 and -2.4 become -2; 0, 0.4 and -0.4
    // become 0. From 2^52 on doubles are 1 apart, so 2^52 + 1 + 0.5 is a tie that goes to the even
    // neighbour 2^52 + 2 and matches the other two traces. Below 2^52 the added half is still
    // exact, so 2^52 - 1 and 2^52 - 2 stay distinct.
    const std::vector<Case> cases = {
        {"equal", {{1, 5, 0}, {1, 5, 0}, {1, 5, 0}}, true},
        {"halves round away from zero", {{2.5, -1.5, 0}, {3, -2, 0.4}, {2.6, -2.4, -0.4}}, true},
        {"last header differs on the last trace", {{1, 5, 0}, {1, 5, 0}, {1, 5, 1}}, false},
        {"first header differs", {{1, 5, 0}, {2, 5, 0}, {1, 5, 0}}, false},
        {"not a number reads as -9999", {{nan, 5, 0}, {-9999, 5, 0}, {nan, 5, 0}}, true},
        {"odd whole number above 2^52 rounds up", {{big + 1, 5, 0}, {big + 2, 5, 0}, {big + 2, 5, 0}}, true},
        {"whole numbers below 2^52 stay", {{big - 1, 5, 0}, {big - 2, 5, 0}, {big - 1, 5, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}});
        const char* columns[] = {"LineNumber", "PointNumber", "PointIndex"};
        // The case table is indexed by trace first and column second, while setHeaderValues takes
        // one column over all traces, so the indices swap here.
        for (int k = 0; k < 3; ++k)
            setHeaderValues(*g, "Station", columns[k], {c.headers[0][k], c.headers[1][k], c.headers[2][k]}, 3);
        EXPECT_EQ(Tools_Gather::confirmPointSame(g, "Station", false), c.same);
        // The combined check has to agree with the three single-header checks joined together; a
        // difference in rounding between the two paths would show here.
        bool each = true;
        for (const char* column : columns) each = each && Tools_Gather::confirmHeaderSame_Int64(g, "Station", column, false);
        EXPECT_EQ(each, c.same);
    }

    // A trace whose row ends before a slot: the row grows (new cells -9999)
    // as reading the header grows it, and the growth decides.
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}});
    setHeaderValues(*g, "Shot", "LineNumber", {0, 0, 0}, 3);
    setHeaderValues(*g, "Shot", "PointNumber", {0, 0, 0}, 3);
    setHeaderValues(*g, "Shot", "PointIndex", {-9999, -9999, -9999}, 3);
    // The short row set next holds cells 0 and 1 only, so PointIndex has to be slot 2 for that row
    // to end just before it.
    ASSERT_EQ(g->headerIndex("Shot", "PointIndex"), 2);
    g->getTrace(2, false)->m_headers = std::make_shared<Array_Double_1D>(2);  // cells 0 and 1: 0
    // The grown cell reads -9999, equal to the PointIndex of the other two traces, hence true. A
    // growth filled with 0 would give false.
    EXPECT_TRUE(Tools_Gather::confirmPointSame(g, "Shot", false));
    const int32_t last = g->headerIndex("Shot", "PointIndex");
    EXPECT_GT(g->getTrace(2, false)->m_headers->length, static_cast<uint64_t>(last));
    EXPECT_EQ(Tools_Gather::header_distinct_values(g, "Shot", "PointIndex"), (std::vector<int64_t>{-9999}));
}

TEST(Tools_Gather, HeaderArithmeticAndLists)
{
    auto g = gatherOfSamples({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    setHeaderValues(*g, "Trace", "A", {1, -2, 3, 0});
    setHeaderValues(*g, "Trace", "B", {0, 0, 0, 0});
    // The return value is the mean absolute difference, (1 + 2 + 3 + 0) / 4 = 1.5; a signed mean
    // would be 0.5. Header C keeps the sign, as A minus B.
    EXPECT_DOUBLE_EQ(Tools_Gather::header_difference(g, "A", "B", "C"), 1.5);
    EXPECT_EQ(headerValues(*g, "Trace", "C"), (std::vector<double>{1, -2, 3, 0}));
    EXPECT_EQ(Tools_Gather::header_difference(g, "A", "Missing", "D"), 0);

    Tools_Gather::add_to_header(g, 2.5, "New");  // a new header of new traces starts at 0
    EXPECT_EQ(headerValues(*g, "Trace", "New"), (std::vector<double>{2.5, 2.5, 2.5, 2.5}));

    setHeaderValues(*g, "Station", "LineNumber", {7, 3, 7, -1});
    // The values come back ascending and without repeats, and -1 is an ordinary value here.
    EXPECT_EQ(Tools_Gather::header_distinct_values(g, "Station", "LineNumber"), (std::vector<int64_t>{-1, 3, 7}));
    EXPECT_TRUE(Tools_Gather::header_distinct_values(g, "Station", "Missing").empty());
    std::vector<std::shared_ptr<Trace>> traces = {g->getTrace(0, false)};
    // The list already holds trace 0 and ends with traces 0 and 2, so the call empties it before
    // filling it; appending would give three entries. A null gather leaves it empty too.
    Tools_Gather::traces_with_value(g, traces, "Station", "LineNumber", 7);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1], g->getTrace(2, false));
    Tools_Gather::traces_with_value(nullptr, traces, "Station", "LineNumber", 7);
    EXPECT_TRUE(traces.empty());

    Tools_Gather::copy_header_int64(g, "Trace", "A", "Temp", "A64");
    EXPECT_EQ(headerValues(*g, "Temp", "A64"), (std::vector<double>{1, -2, 3, 0}));
    Tools_Gather::set_header_value_int(g, "Temp", "Flag", 4);
    // The int setter creates a header of value type 1, the code that goes with int32 columns. The
    // 2^40 stored next does not fit into 32 bits, so it needs the int64 setter.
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
    // 0.0001 is added under the root, so the sum here is 300^2 + 400^2 + 0.0001. Points that
    // coincide therefore get 0.01 and not 0.
    const double horizontal = std::sqrt(250000.0001);
    // Offset uses the horizontal parts only. Distance adds the height, with depth taken off the
    // elevation: the buried shot lies at 100 - 10 = 90, 10 below the receiver, which gives
    // sqrt(100.0001). Azimuth is atan2(north, east) in radians from shot to receiver, and CdpX and
    // CdpY are the midpoint of the two.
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
    // The receiver becomes the shot plus the marine offset, 100 + 50 = 150 and 10 - 20 = -10 for
    // trace 0, and overwrites the stored Station position. The offset follows from the same pair:
    // 2500 + 400 + 0.0001.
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

namespace {

// The tools tested with this helper record a move in m_timeShift; apply_time_shifts is what later
// turns it into moved samples.
std::vector<float> shiftsOf(Gather& g)
{
    std::vector<float> v;
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->m_timeShift);
    return v;
}

// Consecutive values make a move by whole samples readable from the values themselves. With the
// default start no sample is 0, so a 0 in a result can only be padding.
std::vector<float> ramp(int n, float from = 1.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = from + static_cast<float>(i);
    return v;
}

}  // namespace

TEST(Tools_Gather, TimeShiftsFromMoveoutAndHeaders)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, which is why each row
        // fixes the arguments of its tool inside the lambda.
        void (*apply)(std::shared_ptr<Gather>);
        std::vector<double> header;  // ("Trace", "Offset") or ("Trace", "Predicted")
        std::vector<float> shifts;
    };
    // Moveout shifts by minus offset / velocity, in ms: 1000 / 2000 s gives -500. The offsets
    // -1000 and -9999 leave the shift at 0. A velocity of 0.1 is raised to 0.5, hence 1000 / 0.5 s
    // = 2000000 ms. shift_by_header multiplies by its factor and skips -9999, while -9000 is an
    // ordinary value and gives 9000.
    const Case cases[] = {
        {"moveout at 2000", [](std::shared_ptr<Gather> g) { Tools_Gather::apply_linear_moveout(g, 2000.0); },
         {1000, -1000, 0}, {-500, 0, 0}},
        {"velocity below 0.5", [](std::shared_ptr<Gather> g) { Tools_Gather::apply_linear_moveout(g, 0.1); },
         {1000, -9999, 0}, {-2000000, 0, 0}},
        {"predicted times", [](std::shared_ptr<Gather> g) { Tools_Gather::shift_by_header(g, "Trace", "Offset", -1); },
         {120, -9999, -9000}, {-120, 0, 9000}},
        {"constant", [](std::shared_ptr<Gather> g) { Tools_Gather::shift_traces(g, 2.5f); }, {0, 0, 0},
         {2.5f, 2.5f, 2.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = threeTraces();
        setHeaderValues(*g, "Trace", "Offset", c.header);
        c.apply(g);
        EXPECT_EQ(shiftsOf(*g), c.shifts);
    }
    // Without the header nothing moves.
    auto g = threeTraces();
    Tools_Gather::apply_linear_moveout(g, 2000.0);
    Tools_Gather::shift_by_header(g, "Trace", "Missing", 1.0);
    EXPECT_EQ(shiftsOf(*g), (std::vector<float>{0, 0, 0}));

    setHeaderValues(*g, "Trace", "Offset", {1000, 0, -500});
    setHeaderValues(*g, "Trace", "Pick_User", {600, 10, 10});
    // The signed offset counts here: 600 - 500 = 100 for offset 1000, and 10 + 250 = 260 for
    // offset -500. The velocity is used as given, so the 0 in the next call divides by zero and
    // makes the pick infinite.
    Tools_Gather::remove_linear_moveout(g, 2000.0, "Pick_User");
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{100, 10, 260}));
    Tools_Gather::remove_linear_moveout(g, 0.0, "Pick_User");
    EXPECT_TRUE(std::isinf(headerValues(*g, "Trace", "Pick_User")[0]));
}

TEST(Tools_Gather, TableStaticsByShotID)
{
    auto statics = std::make_shared<Table>("Shot", 0);
    const int32_t id = statics->column_add("ShotID", 1);
    const int32_t value = statics->column_add("Statics_Elevation", 6);
    for (const auto& [shot, ms] : std::vector<std::pair<int32_t, double>>{{7, 12.5}, {8, -9999}}) {
        const auto r = static_cast<uint64_t>(statics->addRow());
        statics->putInt32(r, id, shot);
        statics->putDouble(r, value, ms);
    }
    auto g = threeTraces();
    setHeaderValues(*g, "Shot", "ShotID", {7, 8, 9}, 1);
    setHeaderValues(*g, "Shot", "Statics_Elevation", {1, 1, 1});
    // Shot 7 moves by 12.5 * 2 = 25 ms, while its header receives the unscaled 12.5. For shot 8
    // the table holds -9999, which is copied into the header but moves nothing. Shot 9 has no row
    // and keeps its header value 1 and its zero shift.
    Tools_Gather::apply_table_statics(g, statics, "Statics_Elevation", 2.0);
    EXPECT_EQ(shiftsOf(*g), (std::vector<float>{25, 0, 0}));
    EXPECT_EQ(headerValues(*g, "Shot", "Statics_Elevation"), (std::vector<double>{12.5, -9999, 1}));

    // A table without the ID column, or whose IDs repeat, moves nothing.
    auto noId = std::make_shared<Table>("Shot", 0);
    noId->column_add("Statics_Elevation", 6);
    noId->addRow();
    // This second row for shot 7 makes the table unusable as a whole, unlike in
    // add_trace_table_headers, where the later of two rows wins.
    statics->putInt32(static_cast<uint64_t>(statics->addRow()), id, 7);
    auto h = threeTraces();
    setHeaderValues(*h, "Shot", "ShotID", {7, 8, 9}, 1);
    Tools_Gather::apply_table_statics(h, noId, "Statics_Elevation", 1.0);
    testing::internal::CaptureStdout();
    Tools_Gather::apply_table_statics(h, statics, "Statics_Elevation", 1.0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shiftsOf(*h), (std::vector<float>{0, 0, 0}));
    Tools_Gather::apply_table_statics(nullptr, statics, "Statics_Elevation", 1.0);
}

TEST(Tools_Gather, ResamplingCarriesShiftsIntoTheSamples)
{
    struct Case {
        const char* what;
        void (*apply)(std::shared_ptr<Gather>);
        float timeShift;
        std::vector<float> expected;
    };
    // Former sample i lies at 4 i + 8 ms: at index i + 2, the first and the
    // last input samples included.
    const Case cases[] = {
        {"time shift", [](std::shared_ptr<Gather> g) { Tools_Gather::apply_time_shifts(g); }, 8.0f,
         {0, 0, 1, 2, 3, 4, 5, 6}},
        {"start time", [](std::shared_ptr<Gather> g) { Tools_Gather::shift_start_time(g, 8.0f); }, 3.0f,
         {3, 4, 5, 6, 7, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({ramp(8)}, 4.0f, 100.0f);
        g->getTrace(0, false)->m_timeShift = c.timeShift;
        // The ramp 1 to 8 moves 8 / 4 = 2 samples later under the time shift and 2 samples earlier
        // under the new start time, with 0 filling the gap. shift_start_time drops the pending 3
        // ms instead of adding them. Either way m_timeShift ends at 0, so the same move cannot be
        // applied twice, and m_startTime keeps its 100.
        c.apply(g);
        EXPECT_EQ(Tarnwick::Test::samplesOf(*g, 0), c.expected);
        EXPECT_EQ(g->getTrace(0, false)->m_timeShift, 0.0f);
        EXPECT_EQ(g->getTrace(0, false)->m_startTime, 100.0f);
    }

    // Traces too short for the interpolator become zeros, with one report.
    auto shortTraces = gatherOfSamples({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
    for (int32_t i = 0; i < 3; ++i) shortTraces->getTrace(i, false)->m_timeShift = 4.0f;
    Tarnwick::Test::Reports reports;
    Tools_Gather::apply_time_shifts(shortTraces);
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*shortTraces, 2), (std::vector<float>{0, 0, 0}));
}

TEST(Tools_Gather, ElevationStaticsMoveTracesLaterByTheirElevationTime)
{
    // 110 + 90 m at 2000 m/s is 100 ms: 25 samples of 4 ms later.
    std::vector<float> spike(64, 0.0f);
    spike[10] = 1.0f;
    auto g = gatherOfSamples({spike, spike}, 4.0f);
    setHeaderValues(*g, "Shot", "Elevation", {110, 110});
    setHeaderValues(*g, "Station", "Elevation", {90, 90});
    // Only trace 0 has a pending shift, yet both spikes must land at sample 10 + 25 = 35: the
    // earlier shift is discarded, or trace 0 would end 12 / 4 = 3 samples further on.
    g->getTrace(0, false)->m_timeShift = 12.0f;
    // The copy has to be taken before the first call, which moves the samples of g.
    auto mean = g->copy();
    testing::internal::CaptureStdout();
    Tools_Gather::elevation_statics(g, 2000.0, false);
    Tools_Gather::elevation_statics(mean, 2000.0, true);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Tools_Gather::elevation_statics  n 0 sz 110 rz 90 shift 100"), std::string::npos) << log;
    for (int32_t i = 0; i < 2; ++i) {
        const auto moved = Tarnwick::Test::samplesOf(*g, i);
        EXPECT_EQ(std::max_element(moved.begin(), moved.end()) - moved.begin(), 35);
        EXPECT_EQ(g->getTrace(i, false)->m_timeShift, 0.0f);
    }
    // The mean datum is 100 m: no shift, but the ends pass the interpolator.
    std::vector<float> same(64, 0.0f);
    same[10] = 1.0f;
    EXPECT_EQ(Tarnwick::Test::samplesOf(*mean, 1), same);

    // A gather of one trace is left as it is, although the same elevations moved the spike by 25
    // samples above.
    auto one = gatherOfSamples({spike}, 4.0f);
    setHeaderValues(*one, "Shot", "Elevation", {110});
    setHeaderValues(*one, "Station", "Elevation", {90});
    Tools_Gather::elevation_statics(one, 2000.0, false);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*one, 0), spike);
}

TEST(Tools_Gather, ResampleTracesStoresTheResampledSamples)
{
    auto g = gatherOfSamples({ramp(1000, 0.0f), ramp(1000, 0.0f)}, 1.0f);
    // Polarity takes effect when prepareSamples builds the working samples from the stored ones,
    // so trace 1 reads negated from here on while its stored samples keep their sign.
    g->getTrace(1, false)->m_polarity = -1;
    g->getTrace(1, false)->prepareSamples();

    // 1.0005 is close enough to the present 1 ms to count as equal: nothing is resampled and the
    // interval stays at 1.0.
    Tools_Gather::resample_traces(g, 1.0005f);
    EXPECT_EQ(g->getTrace(0, false)->m_sampleInterval, 1.0f);
    EXPECT_EQ(g->getTrace(0, false)->getSamples()->length, 1000u);

    Tools_Gather::resample_traces(g, 2.0f);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto t = g->getTrace(i, false);
        EXPECT_EQ(t->m_sampleInterval, 2.0f);
        ASSERT_EQ(t->getSamples()->length, 500u);
        const float sign = i == 0 ? 1.0f : -1.0f;
        // Index 100 at 2 ms is 200 ms, where the ramp holds 200. Trace 1 must read -200 now and
        // again after the rebuild below, so the stored samples must not contain the polarity: a
        // sign already in them would be applied twice and give +200.
        EXPECT_EQ(t->getSamples()->m_data[100], sign * 200.0f);
        // A later rebuild from the stored samples keeps the new samples.
        t->prepareSamples();
        ASSERT_EQ(t->getSamples()->length, 500u);
        EXPECT_EQ(t->getSamples()->m_data[100], sign * 200.0f);
    }

    // Intervals that are no intervals, and a count past what a gather holds,
    // leave the traces alone with one report each.
    for (float bad : {0.0f, -1.0f, std::nanf(""), 1e-6f}) {
        // 1e-6 ms is a positive number, but the 1000 ms of data would need 10^9 samples.
        // Not-a-number needs its own care too, since a plain test for <= 0 is false for it.
        SCOPED_TRACE(bad);
        Tarnwick::Test::Reports reports;
        testing::internal::CaptureStdout();
        Tools_Gather::resample_traces(g, bad);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(g->getTrace(0, false)->getSamples()->length, 500u);
    }
}

TEST(Tools_Gather, MutesNormalisationAndSmoothing)
{
    // Offset 1000 at 2000 m/s, intercept 0, 2 ms: the line at sample 250.
    struct Case {
        bool before;
        int64_t firstZero, lastZero;
    };
    // The line is counted from the first sample: 500 ms / 2 ms = 250, and the start time of 50 ms
    // does not move it. Sample 250 itself survives in both directions, so the zeros are 0 to 249
    // or 251 to 499.
    for (const Case& c : {Case{true, 0, 249}, Case{false, 251, 499}}) {
        auto g = gatherOfSamples({std::vector<float>(500, 1.0f)}, 2.0f, 50.0f);
        setHeaderValues(*g, "Trace", "Offset", {1000});
        Tools_Gather::mute_by_offset(g, 2000.0, 0.0, c.before);
        const auto x = Tarnwick::Test::samplesOf(*g, 0);
        for (int64_t i = 0; i < 500; ++i)
            ASSERT_EQ(x[static_cast<size_t>(i)], i >= c.firstZero && i <= c.lastZero ? 0.0f : 1.0f) << i;
    }

    auto g = gatherOfSamples({{1, -8, 2}, {4, 0, 0}});
    // Each trace is divided by its own largest absolute value, 8 and 4 here, and keeps its signs.
    // The trace of zeros below has no such value to divide by and must stay zero, not become
    // not-a-number.
    Tools_Gather::normalize_max(g, 1.0f);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*g, 0), (std::vector<float>{0.125f, -1.0f, 0.25f}));
    EXPECT_EQ(Tarnwick::Test::samplesOf(*g, 1), (std::vector<float>{0.5f, 0.0f, 0.0f}));
    auto zero = gatherOfSamples({{0, 0}});
    Tools_Gather::normalize_max(zero, 1.0f);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*zero, 0), (std::vector<float>{0, 0}));

    // Smoothing works on the stored samples: an earlier change of the
    // working samples is lost; the polarity stays applied.
    auto s = gatherOfSamples({{0, 4, 0, 0}});
    s->getTrace(0, false)->m_polarity = -1;
    s->getTrace(0, false)->getSamples()->fill(100.0f);
    // The stored 4 leaves 2 at its own index and 1 at the next, as weights of 1/4, 1/2, 1/4 give,
    // and the polarity negates the result. The first sample also comes out as 2, so the start of
    // the trace is weighted differently.
    Tools_Gather::smooth_traces(s, 1);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*s, 0), (std::vector<float>{-2, -2, -1, 0}));
}

TEST(Tools_Gather, SyntheticNoiseAndSineBursts)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(12, std::vector<float>(200, 1.0f)), 2.0f);
    Tools_Gather::addWhiteNoise(g, 0.5f);
    // The noise is random, so apart from its bound the test can only ask that some sample of the
    // 12 traces has moved.
    bool changed = false;
    for (int32_t i = 0; i < 12; ++i)
        for (float v : Tarnwick::Test::samplesOf(*g, i)) {
            // The noise of a trace stays within half its mean absolute sample.
            ASSERT_LE(std::fabs(v - 1.0f), 0.5f);
            changed = changed || v != 1.0f;
        }
    EXPECT_TRUE(changed);
    Tools_Gather::addWhiteNoise(g, 0.0f);  // nothing to add
    Tools_Gather::addWhiteNoise(g, -1.0f);

    // A burst on one run of 4 to 12 adjacent traces.
    auto b = gatherOfSamples(std::vector<std::vector<float>>(20, std::vector<float>(200, 1.0f)), 2.0f);
    Tools_Gather::addSineBursts(b, 4, 12, 3.0, 12.0, 6.0, 70.0);
    std::vector<int32_t> touched;
    for (int32_t i = 0; i < 20; ++i) {
        const auto x = Tarnwick::Test::samplesOf(*b, i);
        const bool any = std::any_of(x.begin(), x.end(), [](float v) { return v != 1.0f; });
        if (any) touched.push_back(i);
        // The bound is the 12.0 passed to the call, with 1e-4 for float rounding.
        for (float v : x) ASSERT_LE(std::fabs(v - 1.0f), 12.0f + 1e-4f);
    }
    ASSERT_FALSE(touched.empty());
    EXPECT_LE(touched.size(), 12u);
    // Last minus first plus one equals the count just when no untouched trace lies between them:
    // 5, 6, 7, 8 gives 4. The next check accepts fewer than 4 traces only for a run that reaches
    // the last trace, 19, where it may have been cut off.
    EXPECT_EQ(touched.back() - touched.front() + 1, static_cast<int32_t>(touched.size()));
    EXPECT_TRUE(touched.size() >= 4 || touched.back() == 19);

    // Three traces are fewer than the shortest run of 4, so no burst is placed.
    auto few = gatherOfSamples({{1, 1}, {1, 1}, {1, 1}});
    Tools_Gather::addSineBursts(few, 4, 12, 3.0, 12.0, 6.0, 70.0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Tarnwick::Test::samplesOf(*few, i), (std::vector<float>{1, 1}));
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

TEST(Tools_Gather, DeadTracesAndKilledShotTraces)
{
    auto g = gatherOfSamples({{0, 0, 0}, {0, 0, 1e-30f}, {1, 2, 3}});
    // The pass writes the flag both ways, so this one must be cleared again. In trace 1 a single
    // 1e-30 is enough to be alive: dead means exactly zero throughout.
    g->getTrace(2, false)->setFlag("DeadTrace", true);  // dead before, has data now
    Tools_Gather::flag_dead_traces(g);
    std::vector<bool> dead;
    for (int32_t i = 0; i < 3; ++i) dead.push_back(g->getTrace(i, false)->getFlag("DeadTrace", false));
    EXPECT_EQ(dead, (std::vector<bool>{true, false, false}));

    // Shot kills add to the dead flags and never clear them.
    setHeaderValues(*g, "Shot", "Killed", {0, 1, 0}, 1);
    Tools_Gather::flag_killed_shot_traces(g);
    dead.clear();
    for (int32_t i = 0; i < 3; ++i) dead.push_back(g->getTrace(i, false)->getFlag("DeadTrace", false));
    EXPECT_EQ(dead, (std::vector<bool>{true, true, false}));
}

// The statistics pass that also flags dead traces leaves the same flags and
// sample extremes as flag_dead_traces: a first cell that is not a number,
// zeros of either sign, a lone number among not-a-numbers, wide traces.
TEST(Tools_Gather, DataStatsFlagDeadAsTheirOwnPass)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<float>> cases = {{0, 0, 0},       {-0.0f, 0, -0.0f}, {nan, 0, 0}, {0, nan, 0},
                                             {nan, nan, 2},   {0, -0.0f, 1e-30f}, {3, -1, 2}};
    // 19 samples leave a rest of 3 after steps of 4, 8 or 16, and index 17 falls into that rest.
    // The 4 set there below is the only non-zero sample of its trace, so a pass that loses the
    // tail would flag the trace dead.
    std::vector<float> wide(19, 0.0f);
    wide[9] = -0.0f;
    cases.push_back(wide);
    wide[17] = 4.0f;
    cases.push_back(wide);
    auto one = gatherOfSamples(cases);
    auto both = gatherOfSamples(cases);
    Tools_Gather::flag_dead_traces(one);
    Tools_Gather::compute_data_stats(both, true);
    for (int32_t i = 0; i < one->traceCount(); ++i) {
        SCOPED_TRACE(i);
        auto a = one->getTrace(i, false);
        auto b = both->getTrace(i, false);
        EXPECT_EQ(a->getFlag("DeadTrace", false), b->getFlag("DeadTrace", false));
        const auto x = a->getSamples();
        const auto y = b->getSamples();
        // Bits are compared instead of values because == takes -0 for 0 and finds a not-a-number
        // unequal to itself.
        const auto bits = [](float v) {
            uint32_t u;
            std::memcpy(&u, &v, sizeof u);
            return u;
        };
        EXPECT_EQ(bits(x->min_value), bits(y->min_value));
        EXPECT_EQ(bits(x->max_value), bits(y->max_value));
        EXPECT_FALSE(y->minmax_stale);
    }
}

// A gather of many traces (shared out over the worker pool) gets, trace by
// trace, the statistics, flags and polarity the single-trace gather of the
// same samples gets; traces of the same position in a block and across
// blocks do not mix.
TEST(Tools_Gather, ManyTracesGetTheirOwnStatisticsAndPolarity)
{
    const int32_t n = 1100;
    std::vector<std::vector<float>> samples;
    for (int32_t i = 0; i < n; ++i) {
        // Traces of one length go side by side; a longer one breaks the run.
        std::vector<float> s(i % 10 == 9 ? 41 : 37);
        // Phase and amplitude both depend on i, so values taken from a neighbouring trace show up
        // as a difference. Traces 3, 10, 17 and so on are all zeros and give the dead flag
        // something to find.
        for (size_t k = 0; k < s.size(); ++k) s[k] = i % 7 == 3 ? 0.0f : std::sin(0.3f * float(k) + float(i)) * float(i);
        samples.push_back(s);
    }
    auto many = gatherOfSamples(samples);
    std::vector<double> polarity(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) polarity[size_t(i)] = i % 3 == 0 ? -1.0 : (i % 5 == 0 ? 0.0 : 1.0);
    setHeaderValues(*many, "Shot", "Polarity", polarity, 1);
    Tools_Gather::compute_data_stats(many, true);
    many->applyPolarity();
    const char* headers[] = {"Data_RMS", "Data_Min", "Data_Max"};
    for (int32_t i = 0; i < n; i += 3) {
        SCOPED_TRACE(i);
        auto one = gatherOfSamples({samples[size_t(i)]});
        setHeaderValues(*one, "Shot", "Polarity", {polarity[size_t(i)]}, 1);
        Tools_Gather::compute_data_stats(one, true);
        one->applyPolarity();
        auto a = many->getTrace(i, false), b = one->getTrace(0, false);
        // The slot of a header is looked up in each gather by name, since the two gathers need not
        // have it at the same index.
        for (const char* h : headers)
            EXPECT_EQ(a->getHeader(many->headerIndex("Trace", h)), b->getHeader(one->headerIndex("Trace", h))) << h;
        EXPECT_EQ(a->getFlag("DeadTrace", true), b->getFlag("DeadTrace", true));
        EXPECT_EQ(a->m_polarity, b->m_polarity);
        EXPECT_EQ(std::memcmp(a->getSamples()->m_data, b->getSamples()->m_data, samples[size_t(i)].size() * sizeof(float)),
                  0);
    }
}

namespace {

// memcpy is the defined way to read the bits of a floating-point value; a pointer cast would break
// the aliasing rules.
uint64_t bitsOf(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

uint32_t bitsOf(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// What the statistics pass must leave on a trace of these samples, one
// sample after the other.
struct ExpectedStats {
    // Values for the headers: min and max pass over not-a-numbers, and stay at plus and minus
    // infinity when there is no number at all.
    double rms, min, max;
    // Extremes kept with the samples, as min_value and max_value. Both start from the first
    // sample, so a not-a-number there stays, and of two zeros the earlier keeps its sign.
    float first, last;
    bool dead;
};

ExpectedStats expectedStats(const std::vector<float>& s)
{
    double sum = 1e-40;
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    float first = s.empty() ? 0.0f : s[0];
    float last = first;
    for (const float v : s) {
        // The square is taken in float and only then widened, so 3e20 gives infinity. Squaring in
        // double would round otherwise and break the comparison bit for bit.
        sum += static_cast<double>(v * v);
        // The argument order matters: std::min returns its first argument unless the second is
        // smaller. A not-a-number v thus leaves lo alone, and a later zero of the other sign does
        // not replace the earlier one; std::max works alike.
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // For nan, 0, 0 no comparison is true, so first and last stay nan and the trace is not
        // dead. For 0, nan, 0 the middle sample is passed over, both stay 0 and the trace is dead.
        if (first > v) first = v;
        if (v > last) last = v;
    }
    // Without samples the division 1e-40 / 0 would make the RMS infinite, so it is set to 0. Such
    // a trace also counts as dead, as first and last are both 0.
    const double rms = s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
    return {rms, lo, hi, first, last, first == 0.0f && last == 0.0f};
}

// Samples of trace `k` of `n`: values of their own for every trace and
// sample, of magnitudes far apart (so that a sum in another order rounds
// otherwise), with the values that decide the extremes or the sum mixed in.
// Every third trace from the first takes not-a-number (first or later) and
// infinities and squares beyond the floats among them; the others, zeros of
// either sign and subnormals, and keep a finite sum. Every seventh trace is
// only zeros (of either sign, in either order), every eleventh a first
// not-a-number and then zeros.
std::vector<float> awkwardSamples(int k, size_t n)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float finite[] = {-0.0f, 0.0f, tiny, -3 * tiny, 1e-30f, -0.0f};
    const float beyond[] = {nan, -nan, inf, -inf, 3e20f, -2e25f};
    std::vector<float> s(n);
    // The sequence comes from fixed arithmetic on k, with unsigned values that wrap by definition,
    // so each run sees the same samples. It does not depend on n: a longer trace begins with the
    // samples of a shorter one.
    uint32_t state = 2654435761u * static_cast<uint32_t>(k + 1);
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        // The order of the tests settles overlaps: 38 is 3 modulo 7 and also 5 modulo 11, and
        // becomes a trace of zeros. In the remaining traces a sample is a special value when two
        // bits of the state are 0, and is otherwise scaled by a power of two from 2^-20 to 2^19.
        if (k % 7 == 3)
            s[i] = (state >> 28) & 1 ? -0.0f : 0.0f;
        else if (k % 11 == 5)
            s[i] = i == 0 ? nan : 0.0f;
        else if ((state >> 24) % 4 == 0)
            s[i] = ((state >> 8) & 1) && k % 3 == 0 ? beyond[(state >> 12) % 6] : finite[(state >> 12) % 6];
        else
            s[i] = std::ldexp(static_cast<float>(k + 1) * 0.37f - static_cast<float>(i) * 0.011f,
                              static_cast<int>((state >> 16) % 40) - 20);
    }
    return s;
}

}  // namespace

// The statistics, sample extremes and dead flags of each trace are those of
// its own samples taken one after the other, bit for bit, whichever form of
// the pass takes it: traces of every length side by side, lengths that do not
// fill the last vector step, a last group of fewer traces, groups of mixed
// lengths; then() sees each trace once, after its statistics.
TEST(Tools_Gather, DataStatsSideBySideAreThoseOfOneTraceAtATime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string what;
        std::vector<std::vector<float>> traces;
    };
    std::vector<Case> cases;
    // 37 traces are two groups of 16 and 5 more, or four groups of 8 and 5 more, so a last group
    // of either size is not full. The lengths include none, a single sample, powers of two and
    // counts just past them.
    for (const size_t n : {0, 1, 2, 3, 4, 5, 8, 17, 403}) {
        Case c{"37 traces of " + std::to_string(n) + " samples", {}};
        for (int k = 0; k < 37; ++k) c.traces.push_back(awkwardSamples(k, n));
        cases.push_back(c);
    }
    Case mixed{"mixed lengths", {}};
    // By index: traces 0 to 15 have 21 samples, 16 to 23 have 9, 24 to 26 have 6 and 27 to 30 have
    // 13. After that the multiples of 3 (33, 36 and so on) have 2 samples and the pairs between
    // them 11.
    for (int k = 0; k < 70; ++k) {
        // Runs of 16, 8, 4 and single traces of one length between others.
        const size_t n = k < 16 ? 21 : k < 24 ? 9 : k < 27 ? 6 : k < 31 ? 13 : k % 3 == 0 ? 2 : 11;
        mixed.traces.push_back(awkwardSamples(k, n));
    }
    cases.push_back(mixed);
    // Zeros of either sign first, then of the other, in every lane; a lone
    // not-a-number in one lane.
    Case zeros{"zeros of either sign", {}};
    // Even traces start with 0 and change to -0 at index k % 5, odd ones the other way round;
    // where k % 5 is 0 the whole trace has the second sign. Trace 13 becomes -0, -0, -0, nan, 0,
    // 0: both its extremes are the leading -0, and it counts as dead.
    for (int k = 0; k < 32; ++k) {
        std::vector<float> s(6, k % 2 ? -0.0f : 0.0f);
        for (size_t i = static_cast<size_t>(k % 5); i < s.size(); ++i) s[i] = k % 2 ? 0.0f : -0.0f;
        if (k == 13) s[3] = nan;
        zeros.traces.push_back(s);
    }
    cases.push_back(zeros);

    // Of two not-a-number squares a sum keeps the one the compiler puts
    // first (in a scalar pass too), so which of them an RMS of not-a-number
    // shows may differ; every other RMS is the same bit for bit.
    const auto sameRms = [](double a, double b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); };
    // Both forms of the kernels must match the same one-sample-at-a-time reference, so they also
    // match each other.
    for (const bool wide : {true, false}) {
        set_wide_array_kernels(wide);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + (wide ? "" : ", 256-bit forms"));
            // The pass reads the working samples, set here to exactly the
            // samples of the case (a copy holds ten at least, and the arrays
            // of a trace of no samples hold none).
            std::vector<std::vector<float>> made = c.traces;
            // An empty trace is built with one sample, and its arrays are cut to length 0 below,
            // once the gather exists.
            for (auto& s : made)
                if (s.empty()) s = {1.0f};
            auto g = gatherOfSamples(made);
            const auto count = static_cast<int32_t>(c.traces.size());
            std::vector<ExpectedStats> expected;
            for (int32_t i = 0; i < count; ++i) {
                const std::vector<float>& s = c.traces[size_t(i)];
                auto t = g->getTrace(i, false);
                if (s.empty()) {
                    // Stored and working samples are cut together so that their lengths agree.
                    t->m_samples->length = 0;
                    t->m_workingSamples->length = 0;
                } else {
                    t->m_workingSamples->set_data(s.size(), s.data(), true);
                }
                expected.push_back(expectedStats(s));
            }
            // One int per trace, because the pass is shared out over workers: separate int
            // elements may be written at the same time, while the packed bits of a vector<bool>
            // may not.
            std::vector<int> seen(c.traces.size(), 0);
            std::vector<int> rmsBefore(c.traces.size(), 0);
            // The callback only records, and the checks follow once the pass has returned. It
            // reads Data_RMS through the gather, so the header must exist and hold its final value
            // before a trace is handed over.
            Tools_Gather::compute_data_stats(g, true, [&](int32_t i, Trace& t) {
                ++seen[static_cast<size_t>(i)];
                rmsBefore[static_cast<size_t>(i)] =
                    sameRms(t.getHeader(g->headerIndex("Trace", "Data_RMS")), expected[size_t(i)].rms);
            });
            const int32_t hRms = g->headerIndex("Trace", "Data_RMS");
            const int32_t hMin = g->headerIndex("Trace", "Data_Min");
            const int32_t hMax = g->headerIndex("Trace", "Data_Max");
            for (int32_t i = 0; i < count; ++i) {
                const auto k = static_cast<size_t>(i);
                const ExpectedStats& e = expected[k];
                auto t = g->getTrace(i, false);
                ASSERT_TRUE(sameRms(t->getHeader(hRms), e.rms)) << "trace " << i << " rms " << t->getHeader(hRms)
                                                                 << " expected " << e.rms;
                ASSERT_EQ(bitsOf(t->getHeader(hMin)), bitsOf(e.min)) << "trace " << i << " min " << e.min;
                ASSERT_EQ(bitsOf(t->getHeader(hMax)), bitsOf(e.max)) << "trace " << i << " max " << e.max;
                EXPECT_EQ(seen[k], 1) << "trace " << i;
                EXPECT_EQ(rmsBefore[k], 1) << "trace " << i;
                const auto x = t->getSamples();
                EXPECT_FALSE(x->minmax_stale) << "trace " << i;
                // For a trace without samples the check ends here, after RMS 0, min plus infinity,
                // max minus infinity and the single callback have been confirmed.
                if (c.traces[k].empty()) continue;
                ASSERT_EQ(bitsOf(x->min_value), bitsOf(e.first)) << "trace " << i;
                ASSERT_EQ(bitsOf(x->max_value), bitsOf(e.last)) << "trace " << i;
                // The default is the opposite of the expected flag, so a flag that was never set
                // fails here instead of passing by chance.
                ASSERT_EQ(t->getFlag("DeadTrace", !e.dead), e.dead) << "trace " << i;
            }
        }
    }
    // The loop ends with the 256-bit forms selected; this leaves the wide ones on for whatever
    // runs next.
    set_wide_array_kernels(true);
}

TEST(Tools_Gather, KillsByShotStationAndTrace)
{
    auto g = gatherOfSamples({{0}, {0}, {0}, {0}, {0}});
    setHeaderValues(*g, "Shot", "ShotID", {7, 7, 7, 7, 7}, 3);
    setHeaderValues(*g, "Station", "StationID", {1, 2, 3, 2, 5}, 3);

    // Without the Killed headers the setters change nothing and add nothing.
    Tools_Gather::set_shot_killed(g, 7, true);
    Tools_Gather::set_station_killed(g, 2, true);
    EXPECT_FALSE(g->headerExists("Shot", "Killed"));
    EXPECT_FALSE(g->getTrace(0, false)->getFlag("Killed", false));
    EXPECT_TRUE(Tools_Gather::killed_shots(g).empty());

    setHeaderValues(*g, "Shot", "Killed", {0, 0, 0, 0, 0}, 1);
    setHeaderValues(*g, "Station", "Killed", {0, 0, 0, 0, 0}, 1);
    Tools_Gather::set_shot_killed(g, 7, true);
    // The list has one entry for each matching trace, not for each shot: five traces of shot 7
    // give 7 five times.
    EXPECT_EQ(Tools_Gather::killed_shots(g), (std::vector<int64_t>{7, 7, 7, 7, 7}));
    EXPECT_TRUE(g->getTrace(4, false)->getFlag("ShotKilled", false));
    // The shot is revived before station 2 is killed, so the Killed flag found on trace 3 below
    // can only come from the station.
    Tools_Gather::set_shot_killed(g, 7, false);
    Tools_Gather::set_station_killed(g, 2, true);
    EXPECT_EQ(Tools_Gather::killed_stations(g), (std::vector<int64_t>{2, 2}));
    EXPECT_TRUE(Tools_Gather::killed_shots(g).empty());
    EXPECT_TRUE(g->getTrace(3, false)->getFlag("Killed", false));
    // With a default of true, a result of false means the flag was really written for this trace.
    EXPECT_FALSE(g->getTrace(2, false)->getFlag("Killed", true));

    // Traces by (ConnectionID, Counter).
    auto h = gatherOfSamples({{0}, {0}, {0}});
    setHeaderValues(*h, "Trace", "ConnectionID", {3, 3, 4}, 3);
    setHeaderValues(*h, "Trace", "Counter", {17, 18, 17}, 3);
    Tools_Gather::set_traces_killed(h, {{3, 17}, {4, 17}}, true);  // no Killed header: nothing
    EXPECT_FALSE(h->headerExists("Trace", "Killed"));
    setHeaderValues(*h, "Trace", "Killed", {0, 0, 0}, 1);
    testing::internal::CaptureStdout();
    // The pair (9, 9) matches no trace and is passed over; the 2 in the message fits the two
    // traces killed. Trace 1 shares connection 3 but has counter 18, so both parts of a pair must
    // match.
    Tools_Gather::set_traces_killed(h, {{3, 17}, {4, 17}, {9, 9}}, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Tools_Gather::set_traces_killed 2"), std::string::npos);
    EXPECT_EQ(headerValues(*h, "Trace", "Killed"), (std::vector<double>{1, 0, 1}));
    EXPECT_TRUE(h->getTrace(2, false)->getFlag("TraceKilled", false));
    EXPECT_FALSE(h->getTrace(1, false)->getFlag("Killed", true));
}

TEST(Tools_Gather, PolygonFlagsOfShotStationAndMidpoint)
{
    auto g = gatherOfSamples({{0}, {0}, {0}});
    setHeaderValues(*g, "Shot", "Easting", {5, 5, 50});
    setHeaderValues(*g, "Shot", "Northing", {5, 5, 50});
    setHeaderValues(*g, "Station", "Easting", {6, 13, 60});
    setHeaderValues(*g, "Station", "Northing", {6, 5, 60});
    auto square = std::make_shared<Polygon>();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        square->addPoint(x, y);
    // The midpoints are (5.5, 5.5), (9, 5) and (55, 55). Trace 1 has its station outside, at
    // easting 13, but its midpoint inside, so the Station and Trace flags must differ there.
    Tools_Gather::polygon_select(g, square);
    EXPECT_EQ(headerValues(*g, "Shot", "Polygon"), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(headerValues(*g, "Station", "Polygon"), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(headerValues(*g, "Trace", "Polygon"), (std::vector<double>{1, 1, 0}));

    auto line = std::make_shared<Polygon>();
    line->addPoint(0, 0);
    line->addPoint(100, 100);
    // Two points enclose no area: even (5, 5) and (50, 50), which lie on the line, get 0. The
    // flags are written afresh, so no 1 from the square remains.
    Tools_Gather::polygon_select(g, line);
    EXPECT_EQ(headerValues(*g, "Shot", "Polygon"), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(headerValues(*g, "Trace", "Polygon"), (std::vector<double>{0, 0, 0}));
}

TEST(Tools_Gather, ObfuscationKeepsDistancesAndGivesSharedPointsOneValue)
{
    auto g = gatherOfSamples({{0}, {0}, {0}});
    setHeaderValues(*g, "Shot", "Easting", {1000, 1000, 1000});
    setHeaderValues(*g, "Shot", "Northing", {2000, 2000, 2000});
    setHeaderValues(*g, "Shot", "Elevation", {50, 50, 50});
    setHeaderValues(*g, "Station", "Easting", {1100, 1200, 1300});
    setHeaderValues(*g, "Station", "Northing", {2000, 2100, 1900});
    setHeaderValues(*g, "Station", "Elevation", {40, 40, 40});
    // Reads the headers at the moment of the call, so the same lambda serves before and after the
    // coordinates change.
    const auto distance = [&](int32_t i) {
        const double dx = headerValues(*g, "Station", "Easting")[i] - headerValues(*g, "Shot", "Easting")[i];
        const double dy = headerValues(*g, "Station", "Northing")[i] - headerValues(*g, "Shot", "Northing")[i];
        return std::hypot(dx, dy);
    };
    const double before[] = {distance(0), distance(1), distance(2)};
    // The coordinates are expected to change while the geometry stays, so the test compares shot
    // to station distances, within 1e-6 for rounding.
    Tools_Gather::obfuscate_coordinates(g, 900, 1800, 30.0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(distance(i), before[i], 1e-6) << i;
    const auto shotE = headerValues(*g, "Shot", "Easting");
    EXPECT_NE(shotE[0], 1000);
    // The three traces share one shot, so its new easting has to be identical in each; values that
    // were merely close would split it into several points.
    EXPECT_EQ(shotE[0], shotE[2]);
    const auto shotZ = headerValues(*g, "Shot", "Elevation");
    EXPECT_NE(shotZ[0], 50);
    EXPECT_EQ(shotZ[0], shotZ[1]);

    // Without a station position nothing changes.
    auto h = gatherOfSamples({{0}});
    setHeaderValues(*h, "Shot", "Easting", {1});
    setHeaderValues(*h, "Shot", "Northing", {2});
    Tools_Gather::obfuscate_coordinates(h, 0, 0, 10);
    // The shot position is all that is known here: it must stay as it is, and no Elevation header
    // may appear.
    EXPECT_EQ(headerValues(*h, "Shot", "Easting"), (std::vector<double>{1}));
    EXPECT_FALSE(h->headerExists("Shot", "Elevation"));
}
