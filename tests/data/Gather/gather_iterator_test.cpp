/*
 * Checks the iterator that steps through a gather's traces and fills its fields from each trace's
 * headers, along with derived geometry and a sum of corrections. Offset and polygon options are
 * set on the iterator before the walk, and next() then passes over the traces they exclude, so
 * m_position may jump. gatherOf builds gathers from shot and station positions, and walk collects
 * the positions visited. subsetPolygon, which makes a new gather by the same kind of choice, is
 * checked at the end.
 */
#include "data/Gather/gather_iterator.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/polygon.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;

namespace {

struct Geometry {
    double shotE, shotN, stationE, stationN;
};

// One trace per entry: shot and station positions.
std::shared_ptr<Gather> gatherOf(const std::vector<Geometry>& traces)
{
    auto g = std::make_shared<Gather>();
    const int32_t se = g->headerIndexAdd("Shot", "Easting", 6);
    const int32_t sn = g->headerIndexAdd("Shot", "Northing", 6);
    const int32_t re = g->headerIndexAdd("Station", "Easting", 6);
    const int32_t rn = g->headerIndexAdd("Station", "Northing", 6);
    for (size_t i = 0; i < traces.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeader(se, traces[i].shotE);
        t->setHeader(sn, traces[i].shotN);
        t->setHeader(re, traces[i].stationE);
        t->setHeader(rn, traces[i].stationN);
    }
    return g;
}

// Uses the iterator up: next() stays false after the last trace, so a second walk needs a new
// iterator.
std::vector<int32_t> walk(Gather_Iterator& it)
{
    std::vector<int32_t> positions;
    while (it.next()) positions.push_back(it.m_position);
    return positions;
}

// Gives the four corners in order without repeating the first, so the closing edge is left to the
// polygon.
std::shared_ptr<Polygon> square(double size)
{
    auto p = std::make_shared<Polygon>();
    p->addPoint(0, 0);
    p->addPoint(size, 0);
    p->addPoint(size, size);
    p->addPoint(0, size);
    return p;
}

}  // namespace

TEST(GatherIterator, WalksEveryTraceOnce)
{
    auto g = gatherOf(std::vector<Geometry>(5, {0, 0, 100, 0}));
    Gather_Iterator it(g);
    EXPECT_EQ(walk(it), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(it.next());
    Gather_Iterator none(nullptr);
    EXPECT_FALSE(none.next());
}

TEST(GatherIterator, GeometryAndDefaults)
{
    auto g = gatherOf({{100, 200, 100, 100}, {100, 200, 0, 200}, {0, 0, 30, 40}});
    const int32_t shotKilled = g->headerIndexAdd("Shot", "Killed", 1);
    const int32_t upholeCorrection = g->headerIndexAdd("Shot", "Correction_Uphole", 6);
    const int32_t waterCorrection = g->headerIndexAdd("Station", "Correction_WaterBottom", 6);
    g->getTrace(0, false)->setHeader(shotKilled, 1);
    g->getTrace(0, false)->setHeader(upholeCorrection, 2.5);
    g->getTrace(0, false)->setHeader(waterCorrection, 4);
    Gather_Iterator it(g);

    ASSERT_TRUE(it.next());
    // The shot's flag alone raises the overall flag, while m_traceKilled stays false. The next
    // trace has no flag set and must not inherit this one.
    EXPECT_TRUE(it.m_killed);
    EXPECT_TRUE(it.m_shotKilled);
    EXPECT_FALSE(it.m_traceKilled);
    // Angles run anticlockwise from east, seen from the shot towards the station: here the station
    // lies 100 to the south, atan2(-100, 0) = -pi/2. The next trace points due west, atan2(0,
    // -100) = pi.
    EXPECT_DOUBLE_EQ(it.m_azimuth, -M_PI / 2);
    EXPECT_DOUBLE_EQ(it.m_offset, 100.0);
    // The uphole correction is subtracted and the water bottom correction is added.
    EXPECT_DOUBLE_EQ(it.m_correctionSum, -2.5 + 4);
    // Headers that were not added give defaults: 1 for the shot point index, -9999 for the shot ID
    // and the pick.
    EXPECT_EQ(it.m_shotPointIndex, 1);
    EXPECT_EQ(it.m_shotID, -9999);
    EXPECT_EQ(it.m_pick, -9999.0);
    EXPECT_EQ(it.m_layerCount, 0);
    ASSERT_TRUE(it.next());
    EXPECT_DOUBLE_EQ(it.m_azimuth, M_PI);
    EXPECT_FALSE(it.m_killed);
    ASSERT_TRUE(it.next());
    EXPECT_DOUBLE_EQ(it.m_offset, 50.0);
    EXPECT_DOUBLE_EQ(it.m_midpointEasting, 15.0);
    EXPECT_DOUBLE_EQ(it.m_midpointNorthing, 20.0);
    // Elevations default to -9999 at both ends and depths to 0.
    EXPECT_DOUBLE_EQ(it.m_dz, 0.0);
    // Without a height difference the distance equals the offset, 50 from the sides 30 and 40.
    EXPECT_DOUBLE_EQ(it.m_distance, 50.0);
}

TEST(GatherIterator, OffsetRanges)
{
    const std::vector<double> offsets = {99.9, 100, 300, 500, 500.1};
    std::vector<Geometry> traces;
    // With the shot at the origin and the station due east of it, the offset is the station's
    // easting itself.
    for (double o : offsets) traces.push_back({0, 0, o, 0});
    auto g = gatherOf(traces);
    struct Case {
        int32_t method;
        std::vector<int32_t> kept;
    };
    // Method 0 ignores the limits, 1 keeps what lies between them and 2 keeps what lies outside.
    // The limits themselves pass either way: 100 and 500 are kept by methods 1 and 2 alike.
    for (const auto& c : std::vector<Case>{{0, {0, 1, 2, 3, 4}}, {1, {1, 2, 3}}, {2, {0, 1, 3, 4}}}) {
        SCOPED_TRACE(c.method);
        auto options = std::make_shared<DataStore>();
        options->value_set_int("Offset_Method", c.method);
        options->value_set_double("MinOffset", 100);
        options->value_set_double("MaxOffset", 500);
        Gather_Iterator it(g);
        it.setOffsetOptions(options);
        EXPECT_EQ(walk(it), c.kept);
    }
}

TEST(GatherIterator, RefractorLayersStopAtTheLastNamedLayer)
{
    const auto withLayers = [](int32_t complete, bool dropStationVelocity1) {
        auto g = gatherOf({{0, 0, 10, 0}});
        g->headerIndexAdd("Shot", "Velocity_0", 6);
        for (int32_t layer = 1; layer <= complete; ++layer) {
            for (const char* table : {"Shot", "Station"}) {
                g->headerIndexAdd(table, "DelayTime_" + std::to_string(layer), 6);
                // Can leave out one of the four headers of layer 1, which makes the layer
                // incomplete, so that it must not be counted.
                if (!(dropStationVelocity1 && layer == 1 && std::string(table) == "Station"))
                    g->headerIndexAdd(table, "Velocity_" + std::to_string(layer), 6);
            }
        }
        const int32_t v1 = g->headerIndex("Shot", "Velocity_1");
        if (v1 >= 0) g->getTrace(0, false)->setHeader(v1, 1800);
        return g;
    };
    struct Case {
        int32_t complete;
        bool dropStationVelocity1;
        int32_t layerCount;
    };
    for (const auto& c : std::vector<Case>{{1, false, 1}, {1, true, 0}, {3, false, 3}, {7, false, 7}}) {
        SCOPED_TRACE(c.complete);
        // The reporter is shared by the whole process, so the test compares with the count before
        // and not with 0.
        const int64_t before = ErrorReporter::instance().errorCount();
        Gather_Iterator it(withLayers(c.complete, c.dropStationVelocity1));
        EXPECT_EQ(it.m_layerCount, c.layerCount);
        EXPECT_EQ(ErrorReporter::instance().errorCount(), before) << "layer names outside the naming were asked for";
        ASSERT_TRUE(it.next());
        // The velocity of layer n sits at index 10 + n. When only the station velocity is missing,
        // the trace still holds 1800 for the shot, yet the iterator gives 0 because the layer does
        // not count.
        EXPECT_EQ(it.m_shotLayers[10 + 1], c.layerCount >= 1 ? 1800.0 : 0.0);
        EXPECT_EQ(it.m_hShotLayers[0], Gather_Iterator::kNoSlot);
        EXPECT_NE(it.m_hShotLayers[10], Gather_Iterator::kNoSlot);
    }
}

TEST(GatherIterator, PolygonSelection)
{
    // Shots inside, outside and inside a 100 m square; stations all outside.
    auto g = gatherOf({{50, 50, 130, 50}, {150, 50, 150, 50}, {20, 80, 300, 300}});
    auto options = std::make_shared<DataStore>();
    options->value_set_int("Polygon_ShotMethod", 1);
    {
        Gather_Iterator it(g);
        auto line = std::make_shared<Polygon>();
        line->addPoint(0, 0);
        line->addPoint(100, 100);
        // Two points enclose no area, so this polygon selects nothing out and every trace is kept,
        // although the shot method is set.
        it.setPolygon(line, options);
        EXPECT_EQ(walk(it), (std::vector<int32_t>{0, 1, 2}));
    }
    {
        Gather_Iterator it(g);
        it.setPolygon(square(100), options);
        EXPECT_EQ(walk(it), (std::vector<int32_t>{0, 2}));
    }
    {
        // Method 1 keeps the shots inside and 2 those outside, so the same square now leaves only
        // trace 1.
        options->value_set_int("Polygon_ShotMethod", 2);
        Gather_Iterator it(g);
        it.setPolygon(square(100), options);
        EXPECT_EQ(walk(it), (std::vector<int32_t>{1}));
    }

    auto all = g->subsetPolygon(nullptr, true, false, false);
    EXPECT_EQ(all->traceCount(), 3);
    // Without a polygon everything is kept, but as new trace objects, not the source's own.
    EXPECT_NE(all->getTrace(0, false), g->getTrace(0, false));
    // The three flags ask for the shot, the station and the midpoint to be inside, and every test
    // asked for must pass. Shot and station together therefore leave nothing.
    auto inside = g->subsetPolygon(square(100), true, false, false);
    ASSERT_EQ(inside->traceCount(), 2);
    EXPECT_EQ(inside->getTrace(1, false)->getHeader(inside->headerIndex("Shot", "Easting")), 20.0);
    EXPECT_EQ(g->subsetPolygon(square(100), true, true, false)->traceCount(), 0);
    // Midpoints (90, 50), (150, 50) and (160, 190).
    EXPECT_EQ(g->subsetPolygon(square(100), false, false, true)->traceCount(), 1);
}
