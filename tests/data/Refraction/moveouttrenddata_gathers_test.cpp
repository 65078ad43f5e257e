/*
 * Checks how picked times of offset become trend times and velocities, and how those are applied
 * to the traces of a gather. Small locations are built from offset and time pairs, and line
 * gathers from shot and station eastings, so expected values follow by hand. The tests go from one
 * location's curve to the weighted mean over several, then to the headers and shifts that
 * populating or applying writes, and last to a window cut around the trend time. The trend's
 * radius governs the weighting and can be changed by the calls themselves, so several tests read
 * it back afterwards.
 */
#include "data/Refraction/moveouttrenddata.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// An empty pick list is allowed and gives a location that the trend has to leave out of its means.
std::shared_ptr<MoveoutTrendData_Location> locationAt(double x, double y,
                                                      const std::vector<std::pair<double, double>>& picks)
{
    auto l = std::make_shared<MoveoutTrendData_Location>();
    l->m_x = x;
    l->m_y = y;
    for (const auto& [offset, time] : picks) l->pick_add(offset, time, 10.0);
    return l;
}

// One trace per (shot easting, station easting), both on northing 0 at
// elevation 0, 8 samples of 4 ms.
std::shared_ptr<Gather> lineGather(const std::vector<std::pair<double, double>>& shotStation)
{
    auto g = std::make_shared<Gather>();
    const int32_t sx = g->headerIndexAdd("Shot", "Easting", 6);
    const int32_t sy = g->headerIndexAdd("Shot", "Northing", 6);
    const int32_t rx = g->headerIndexAdd("Station", "Easting", 6);
    const int32_t ry = g->headerIndexAdd("Station", "Northing", 6);
    for (size_t i = 0; i < shotStation.size(); ++i) {
        // The `true` creates the missing trace, so index i of the pairs is also the trace index.
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeader(sx, shotStation[i].first);
        t->setHeader(sy, 0.0);
        t->setHeader(rx, shotStation[i].second);
        t->setHeader(ry, 0.0);
    }
    return g;
}

// The column is looked up by name on each call, since populating may have added it after the
// gather was built. The trace must already exist, because the result of `getTrace` is used without
// a check.
double header(Gather& g, int32_t trace, const char* column)
{
    return g.getTrace(trace, false)->getHeader(g.headerIndex("Trace", column));
}

}  // namespace

TEST(MoveoutTrendGathers, TrendTimesAlongOffsetAndInSpace)
{
    struct Case {
        std::vector<std::pair<double, double>> picks;
        double offset;
        double time;
    };
    // Before the first pick the time runs straight from the origin: 50 gives 25. Between picks it
    // is linear: 150 gives (50 + 80) / 2 = 65. Beyond the last pick the last segment goes on: its
    // slope is 30 / 100, so 300 gives 80 + 30 = 110. A single pick uses the line from the origin
    // on both sides, and no picks give 0.
    const Case cases[] = {
        {{}, 300, 0},
        {{{200, 100}}, 100, 50},
        {{{200, 100}}, 300, 150},
        {{{100, 50}, {200, 80}}, 300, 110},
        {{{100, 50}, {200, 80}}, 150, 65},
        {{{100, 50}, {200, 80}}, 50, 25},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(locationAt(0, 0, c.picks)->trend_time(c.offset), c.time);

    MoveoutTrendData trend;
    // Without a usable location the time is the null value -9999, while the velocity falls back to
    // 5000.
    EXPECT_EQ(trend.trend_at(0, 0, 100, 0), -9999.0);
    EXPECT_EQ(trend.velocity_at(0, 0, 100, 0), 5000.0);
    trend.m_list.push_back(locationAt(0, 0, {{200, 100}}));
    trend.m_list.push_back(locationAt(5, 5, {}));
    EXPECT_NEAR(trend.trend_at(1e6, -3e5, 200, 0), 100.0, 1e-9) << "one location holds everywhere";
    // A location one radius away weighs 0.03 of one at the point.
    trend.m_list.push_back(locationAt(1000, 0, {{200, 200}}));
    trend.m_radius = 1000;
    // The near location weighs 1 with time 100 and the far one 0.03 with time 200, so the mean is
    // 106 / 1.03, or about 102.91. The location at (5, 5) has no picks and adds neither time nor
    // weight.
    EXPECT_NEAR(trend.trend_at(0, 0, 200, 0), (100 + 0.03 * 200) / 1.03, 1e-9);

    // Many points at once give trend_at's values, bit for bit; the location
    // without picks and the list beyond the shorter one are left out.
    const std::vector<double> xs = {0, 500, -250, 1e5, 3};
    const std::vector<double> ys = {0, 10, 700, -2e4};
    // `xs` has five values and `ys` four, so four results come back.
    const std::vector<double> many = trend.trend_at_points(xs, ys, 150, 0);
    ASSERT_EQ(many.size(), ys.size());
    for (size_t i = 0; i < ys.size(); ++i) EXPECT_EQ(many[i], trend.trend_at(xs[i], ys[i], 150, 0)) << i;
    MoveoutTrendData none;
    none.m_list.push_back(locationAt(5, 5, {}));
    none.m_radius = 2;
    EXPECT_EQ(none.trend_at_points({1, 2}, {3, 4}, 100, 0), (std::vector<double>{-9999.0, -9999.0}));
    trend.m_radius = 2;
    trend.trend_at_points({1}, {1}, 100, 0);
    // The call raises a radius of 2 to the lower limit of 10 and leaves the raised value in the
    // member.
    EXPECT_EQ(trend.m_radius, 10.0);

    MoveoutTrendData slow;
    slow.m_list.push_back(locationAt(0, 0, {{100, 50}, {1000, 500}}));
    // Times are in ms, so a slope of 0.5 ms per unit is 2 units per ms, or 2000 units per second.
    // A flat trend would divide by zero and gets 5000.
    EXPECT_NEAR(slow.velocity_at(0, 0, 400, 0), 2000.0, 1e-6);
    slow.m_list[0] = locationAt(0, 0, {{100, 50}, {1000, 50}});
    EXPECT_EQ(slow.velocity_at(0, 0, 400, 0), 5000.0) << "a time that does not increase";
}

TEST(MoveoutTrendGathers, PopulateTakesTheMeanOverThePositionsInUse)
{
    // Radius 10: the shot (at 0) sees the trend of 0.5 ms per unit, the
    // station (at 1000) that of 1 ms per unit, the midpoint half of each.
    const double shotTime = 500, stationTime = 1000, midTime = 750;
    // The midpoint lies equally far from both locations, so its slope is 0.75 ms per unit and its
    // velocity about 1333.
    const double shotVelocity = 2000, stationVelocity = 1000, midVelocity = 1000.0 / 0.75;
    struct Case {
        bool cdp, shot, station;
        double time, velocity;
    };
    // Velocities are averaged as velocities, not derived from the mean time. Shot and station
    // together give (2000 + 1000) / 2 = 1500, although their mean time of 750 matches the
    // midpoint's, whose velocity is about 1333.
    const Case cases[] = {
        {true, true, true, (shotTime + stationTime + midTime) / 3, (shotVelocity + stationVelocity + midVelocity) / 3},
        {false, true, false, shotTime, shotVelocity},
        {false, false, true, stationTime, stationVelocity},
        {true, false, false, midTime, midVelocity},
        {false, true, true, midTime, (shotVelocity + stationVelocity) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cdp << c.shot << c.station);
        MoveoutTrendData trend;
        trend.m_list.push_back(locationAt(0, 0, {{1000, 500}}));
        trend.m_list.push_back(locationAt(1000, 0, {{1000, 1000}}));
        trend.m_radius = 10;
        auto g = lineGather({{0, 1000}});
        trend.gather_populate(g, c.cdp, c.shot, c.station, false);
        // The tolerance leaves room for the far location, whose weight at a radius of 10 is tiny
        // but not zero.
        EXPECT_NEAR(header(*g, 0, "Trend_Time"), c.time, 0.01);
        EXPECT_NEAR(header(*g, 0, "Velocity"), c.velocity, 0.05);
        EXPECT_EQ(header(*g, 0, "Trend_Velocity"), header(*g, 0, "Velocity"));
        EXPECT_NEAR(g->getTrace(0, false)->m_timeShift, -c.time, 0.01);
        // With the last argument false the radius set by the caller survives.
        EXPECT_EQ(trend.m_radius, 10.0);
    }
}

TEST(MoveoutTrendGathers, PopulateWithoutPicksOrPositionsChangesNoTrace)
{
    MoveoutTrendData empty;
    empty.m_list.push_back(locationAt(0, 0, {}));
    auto g = lineGather({{0, 300}});
    const int32_t headers = g->m_dictionary->size();
    empty.gather_populate(g, true, true, true, true);
    EXPECT_EQ(g->m_dictionary->size(), headers) << "not even the offsets";
    // A null gather is accepted and ignored.
    empty.gather_populate(nullptr, true, true, true, true);

    MoveoutTrendData trend;
    trend.m_list.push_back(locationAt(0, 0, {{1000, 500}}));
    // Without the shot and station positions nothing changes, even with a
    // distance and a midpoint already in the headers.
    auto noPositions = std::make_shared<Gather>();
    noPositions->headerIndexAdd("Trace", "Distance", 6);
    noPositions->headerIndexAdd("Trace", "CdpX", 6);
    noPositions->headerIndexAdd("Trace", "CdpY", 6);
    // Index 0 is the first column added, the distance.
    noPositions->getTrace(0, true)->setHeader(0, 300.0);
    trend.gather_populate(noPositions, true, false, false, true);
    EXPECT_EQ(noPositions->m_dictionary->size(), 3);
    EXPECT_EQ(noPositions->getTrace(0, false)->m_timeShift, 0.0f);
    // A single location has no spacing to take a radius from. The result is 300, not the 200 that
    // a small spacing gives.
    EXPECT_EQ(trend.m_radius, 300.0);

    // With no position switched on there is nothing to average: the columns are still added, but
    // time and shift stay 0.
    trend.gather_populate(g, false, false, false, false);
    EXPECT_TRUE(g->headerExists("Trace", "Trend_Time"));
    EXPECT_TRUE(g->headerExists("Trace", "Trend_Velocity"));
    EXPECT_EQ(header(*g, 0, "Trend_Time"), 0.0);
    EXPECT_EQ(g->getTrace(0, false)->m_timeShift, 0.0f);
}

TEST(MoveoutTrendGathers, PopulateCanSetTheRadiusFromTheLocationSpacing)
{
    struct Case {
        double apart;
        double radius;
    };
    // The radius follows the smallest spacing, held between 200 and 10000: 100 is raised to 200,
    // 300 is kept and 50000 is cut to 10000.
    for (const Case& c : {Case{100, 200}, Case{300, 300}, Case{50000, 10000}}) {
        MoveoutTrendData trend;
        trend.m_list.push_back(locationAt(0, 0, {{1000, 500}}));
        trend.m_list.push_back(locationAt(c.apart, 0, {{1000, 500}}));
        EXPECT_EQ(trend.location_spacing_min(), c.apart);
        trend.gather_populate(lineGather({{0, 1000}}), true, false, false, true);
        EXPECT_EQ(trend.m_radius, c.radius);
    }
    MoveoutTrendData one;
    EXPECT_EQ(one.location_spacing_min(), 0.0);
    // A trend without locations answers 1000 as its mean spacing, not 0.
    EXPECT_EQ(one.location_spacing_mean(), 1000.0);
}

TEST(MoveoutTrendGathers, ApplyShiftsByTheTrendOfOneLocation)
{
    auto g = lineGather({{0, 1000}, {0, 300}});
    g->getTrace(1, false)->m_timeShift = 2.0f;
    locationAt(0, 0, {})->gather_apply(g);
    EXPECT_EQ(g->getTrace(0, false)->m_timeShift, 0.0f);

    const auto location = locationAt(0, 0, {{1000, 500}});
    location->gather_apply(g);
    EXPECT_NEAR(g->getTrace(0, false)->m_timeShift, -500.0f, 1e-3);
    // The shift is added to what the trace already has: offset 300 at 0.5 ms per unit takes 150
    // from the existing 2.
    EXPECT_NEAR(g->getTrace(1, false)->m_timeShift, 2.0f - 150.0f, 1e-3);
    EXPECT_FALSE(g->headerExists("Trace", "Trend_Time"));

    auto noCoordinates = std::make_shared<Gather>();
    noCoordinates->getTrace(0, true);
    location->gather_apply(noCoordinates);
    EXPECT_EQ(noCoordinates->getTrace(0, false)->m_timeShift, 0.0f);
}

TEST(MoveoutTrendGathers, WindowCutsAroundTheTrendTimeAndMovesThePicks)
{
    MoveoutTrendData trend;
    trend.m_list.push_back(locationAt(500, 0, {{1000, 400}}));
    auto g = lineGather({{0, 1000}, {0, 1000}});
    const int32_t user = g->headerIndexAdd("Trace", "Pick_User", 6);
    const int32_t other = g->headerIndexAdd("Trace", "PickOther", 6);
    const int32_t shotPick = g->headerIndexAdd("Shot", "Pick_Shot", 6);
    // A spike at 440 ms: 40 ms after the trend time, so window sample 85
    // from a start of -300.
    std::vector<float> x(600, 0.0f);
    // Sample 220 at 2 ms is 440 ms. The window begins at 400 - 300 = 100 ms, so the spike lands
    // 340 ms into it, at sample 340 / 4 = 85. The start time of 12 set below doesn't enter this
    // sum.
    x[220] = 1.0f;
    g->m_sampleInterval = 2.0f;
    g->m_samplesPerTrace = 600;
    auto t = g->getTrace(0, false);
    t->m_sampleInterval = 2.0f;
    t->m_startTime = 12.0f;
    t->setSamples(600, x.data(), true);
    t->setHeader(user, 600);
    t->setHeader(other, 8);
    t->setHeader(shotPick, 600);
    const float few[] = {1.0f, 2.0f, 3.0f};
    g->getTrace(1, false)->setSamples(3, few, true);

    // Set up just before the call, so that the count at the end covers the windowing alone.
    Tarnwick::Test::Reports reports;
    trend.gather_window(g, -300, 200);
    const auto w = t->getSamples();
    ASSERT_EQ(w->length, 200u);
    EXPECT_NEAR(w->m_data[85], 1.0f, 1e-5);
    EXPECT_NEAR(w->m_data[84], 0.0f, 1e-5);
    EXPECT_NEAR(w->m_data[86], 0.0f, 1e-5);
    // Picks move by the window's start: 600 - 100 = 500. The pick at 8 would land at -92, before
    // the window, and becomes the null value -9999.
    EXPECT_NEAR(t->getHeader(user), 500.0, 1e-6);
    EXPECT_EQ(t->getHeader(other), -9999.0);
    EXPECT_EQ(t->getHeader(shotPick), 600.0) << "not a Trace header";
    // Holds the 100 ms taken off, so adding it to a moved pick gives the old time again: 500 + 100
    // = 600.
    EXPECT_NEAR(header(*g, 0, "Pick_Back3"), 100.0, 1e-6);
    EXPECT_TRUE(t->getFlag("PickModified", false));
    EXPECT_EQ(t->m_startTime, 0.0f);
    // The window's own axis: 200 samples 4 ms apart.
    EXPECT_EQ(t->m_sampleInterval, 4.0f);
    EXPECT_EQ(g->m_sampleInterval, 4.0f);
    EXPECT_EQ(g->m_samplesPerTrace, 200);
    EXPECT_EQ(g->getTrace(1, false)->m_sampleInterval, 4.0f);

    // The trace too short to resample gets zeros; one report for the call.
    const auto zeros = g->getTrace(1, false)->getSamples();
    ASSERT_EQ(zeros->length, 200u);
    EXPECT_EQ(zeros->m_data[0], 0.0f);
    EXPECT_EQ(reports.messages().size(), 1u);
}
