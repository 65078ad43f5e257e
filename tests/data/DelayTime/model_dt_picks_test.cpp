/*
 * Checks the traveltimes that Model_DT predicts for the traces of a gather, and the corrections
 * and shifts that go with them. The gathers hold only headers that matter to the test, keyed by
 * table and column name. For predictions the order is fixed: gather_update first brings the
 * solution into the trace headers, then gather_PredictedPicks_DT adds shot delay time, station
 * delay time and offset over refractor velocity, in ms, and writes the sum to a "Trace" column. A
 * trace that cannot be predicted gets -9999 and a false "ShiftsOK" flag. The synthetic picks need
 * no model, only elevations and velocities.
 */
#include "data/DelayTime/model_dt.h"

#include "data/DelayTime/delaytimemath.h"
#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "tests/data/DelayTime/dt_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Headers = std::map<std::pair<std::string, std::string>, double>;

// A gather of traces with the given headers (every trace gets every named
// header; a trace without a value keeps 0).
std::shared_ptr<Gather> gatherOf(const std::vector<Headers>& traces)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    // The header slots are collected over all traces before the first trace is made, because every
    // trace is to hold every header, also those that only another trace names.
    std::map<std::pair<std::string, std::string>, int32_t> slots;
    for (const auto& t : traces)
        for (const auto& kv : t) slots[kv.first] = g->headerIndexAdd(kv.first.first, kv.first.second, 6);
    for (const auto& t : traces) {
        auto trace = g->newTrace();
        // The zeros come first and the trace's own values second; the other way round they would
        // be wiped.
        for (const auto& s : slots) trace->setHeader(s.second, 0.0);
        for (const auto& kv : t) trace->setHeader(slots[kv.first], kv.second);
    }
    return g;
}

// A trace of the merge's shot and station IDs, with their coordinates.
Headers trace(int64_t shotID, double xs, int64_t stationID, double xr, Headers more = {})
{
    Headers h = {{{"Shot", "ShotID"}, double(shotID)},      {{"Station", "StationID"}, double(stationID)},
                 {{"Shot", "Easting"}, xs},                 {{"Shot", "Northing"}, 500},
                 {{"Station", "Easting"}, xr},              {{"Station", "Northing"}, 500},
                 {{"Trace", "Offset"}, std::fabs(xr - xs)}, {{"Shot", "Elevation"}, 100},
                 {{"Station", "Elevation"}, 100}};
    // Entries of `more` replace the defaults of the same name. The coordinates are taken as given
    // and need not match the table row of the ID: some tests place a station elsewhere to get a
    // certain offset.
    for (const auto& kv : more) h[kv.first] = kv.second;
    return h;
}

double pickOf(const std::shared_ptr<Gather>& g, int32_t i, const std::string& column = "PredictedDelayTime")
{
    return g->getHeader(i, "Trace", column);
}

// Shot delay time 10, station delay time 12, V1 2000 at every point.
std::shared_ptr<Model_DT> solvedModel(DtMerge& merge, const std::vector<Window>& windows)
{
    auto m = merge.create(windows);
    setColumn(*m, "Velocity_0", 1000);
    // Refractor n gets the velocity 2000 * n, so the refractor used for a trace can be told from
    // its traveltime: 300 m take 150 ms on the first and 75 ms on the second.
    for (size_t n = 1; n <= windows.size(); ++n) {
        setColumn(*m, "Velocity_" + std::to_string(n), 2000.0 * n);
        setColumn(*m, "Elevation_" + std::to_string(n), 90);
        m->table_shot()->column_set_double("DelayTime_" + std::to_string(n), 10);
        m->table_station()->column_set_double("DelayTime_" + std::to_string(n), 12);
    }
    return m;
}

}  // namespace

TEST(Model_DT_Picks, UpholeCorrection)
{
    struct Case {
        int32_t mode;
        Headers station;
        double expected;
    };
    // Without a Velocity_0 the weathering velocity is 1000, so the critical angle has the sine
    // 1000 / 2000, which is 30 degrees. The 20 ms correspond to a layer of 0.02 * 2000 * 1000 /
    // 1732.05 = 23.1 m.
    const Headers land = {{{"Station", "Depth"}, 10}, {{"Station", "DelayTime_1"}, 20},
                          {{"Station", "Velocity_1"}, 2000}, {{"Station", "WaterDepth"}, 0}};
    // Takes the headers by value, so `land` stays as it is for the next case.
    auto with = [](Headers h, const std::string& column, double v) {
        h[{"Station", column}] = v;
        return h;
    };
    // Mode 0 corrects nothing, mode 1 takes the uphole time if it is positive, and mode 2 computes
    // the time from the source depth. In the first case the slanted path takes 10 / (0.866 * 1000)
    // s = 11.55 ms, less 0.5774 * 10 / 2000 s = 2.89 ms along the refractor, which leaves 8.66 ms.
    const Case cases[] = {
        {2, land, 1000 * (10 / (std::cos(M_PI / 6) * 1000) - std::tan(M_PI / 6) * 10 / 2000)},  // 8.66 ms
        {2, with(land, "Depth", 0), 0},
        {2, with(land, "Depth", 30), 20},  // below the 23.1 m weathering layer: the whole delay time
        {2, with(land, "DelayTime_1", 1), 2},  // t held at 2 ms: a 2.3 m layer, the source below it
        {2, with(land, "Velocity_1", 0), 0},
        {2, with(land, "WaterDepth", 30), 0},
        {0, land, 0},
        {1, with(land, "Uphole", 12), 12},
        {1, with(land, "Uphole", -3), 0},
        {1, land, 0},  // no uphole time
        {2, with({{{"Station", "Depth"}, 10}}, "Uphole", 7), 7},  // no solution headers: the uphole time
    };
    DtMerge merge;
    auto m = merge.create({{0, 5000}});
    for (const Case& c : cases) {
        // A gather per case: whether a header exists at all decides some of the cases, so headers
        // of an earlier one must not be around.
        auto g = gatherOf({c.station});
        m->gather_upholeCorrection(g, c.mode, "Station");
        EXPECT_NEAR(g->getHeader(0, "Station", "Correction_Uphole"), c.expected, 1e-3) << c.mode;
    }
}

TEST(Model_DT_Picks, WaterCorrection)
{
    struct Case {
        int32_t mode;
        double water, depth, v1;
        double expected;
    };
    // Mode 1 is the vertical time from source to sea floor, -(30 - 6) * 1000 / 1500 = -16 ms. Mode
    // 2 follows the slanted ray to the refractor and gives -13.86 ms for V1 3000. A water depth of
    // 0.5 counts as no water; it would otherwise give -0.33 ms, far more than the tolerance.
    const Case cases[] = {
        {1, 30, 6, 0, -16},
        {1, 30, 30, 0, 0},  // on the sea floor
        {1, 0.5, 0, 0, 0},
        {1, 30, -4, 0, -20},  // above the sea surface counts from 0
        {2, 30, 6, 3000, -24000 * std::sqrt(3000.0 * 3000 - 1500.0 * 1500) / (1500 * 3000)},
        {2, 30, 6, 1000, -24000 * std::sqrt(1650.0 * 1650 - 1500.0 * 1500) / (1500 * 1650)},  // B at least 1.1 Vw
        {0, 30, 6, 3000, 0},
    };
    DtMerge merge;
    auto m = merge.create({{0, 5000}});
    for (const Case& c : cases) {
        Headers h = {{{"Shot", "WaterDepth"}, c.water}, {{"Shot", "Depth"}, c.depth}};
        // V1 is given only where a case has one, which shows that mode 1 works without the header.
        if (c.v1 > 0) h[{"Shot", "Velocity_1"}] = c.v1;
        auto g = gatherOf({h});
        m->gather_waterCorrection(g, c.mode, "Shot", 1500);
        EXPECT_NEAR(g->getHeader(0, "Shot", "Correction_WaterBottom"), c.expected, 1e-3) << c.mode << " " << c.depth;
    }
}

TEST(Model_DT_Picks, OneRefractorPredictionsAndTheirParts)
{
    struct Case {
        bool shot, station, refractor;
        double expected;  // for a trace of offset 400 with a static term of -5
    };
    // The static term comes from the uphole times, 4 + 1 = 5 ms, which are subtracted. It stays in
    // the prediction when shot, station and refractor parts are all switched off.
    const Case cases[] = {
        {true, true, true, 10 + 12 + 400 * 1000 / 2000.0 - 5},
        {false, false, false, -5},
        {true, false, false, 10 - 5},
        {false, true, true, 12 + 200 - 5},
    };
    DtMerge merge;
    auto m = solvedModel(merge, {{0, 5000}});
    for (const Case& c : cases) {
        auto g = gatherOf({trace(10, 100, 101, 500, {{{"Shot", "Uphole"}, 4}, {{"Station", "Uphole"}, 1}})});
        // Has to come before the prediction, which reads the solution from the trace headers.
        m->gather_update(g, 0);
        m->gather_PredictedPicks_DT(g, "PredictedDelayTime", c.shot, c.station, c.refractor, false, 1, 0);
        EXPECT_NEAR(pickOf(g, 0), c.expected, 1e-9) << c.shot << c.station << c.refractor;
        EXPECT_TRUE(g->getTrace(0, false)->getFlag("ShiftsOK", false));
    }
    // A null gather must be accepted and ignored.
    m->gather_PredictedPicks_DT(nullptr, "PredictedDelayTime", true, true, true, false, 2, 2);
}

TEST(Model_DT_Picks, TracesOutsideEveryBranchTakeTheirNeighboursPrediction)
{
    DtMerge merge;
    auto m = solvedModel(merge, {{0, 250}, {250, 450}});
    // Offsets 100 (refractor 1), 300 (refractor 2) and 700 (none).
    auto g = gatherOf({trace(12, 500, 101, 400), trace(12, 500, 100, 200), trace(12, 500, 103, 1200)});
    m->gather_update(g, 0);
    m->gather_PredictedPicks_DT(g, "PredictedDelayTime", true, true, false, false, 0, 0);
    EXPECT_NEAR(pickOf(g, 0), 22, 1e-9);
    EXPECT_NEAR(pickOf(g, 1), 22, 1e-9);
    // Weighted by the squared distances of the receivers (800 and 1000 m
    // away); both predict 22 without the refractor term.
    EXPECT_NEAR(pickOf(g, 2), 22 * (1 - 0.00001 / (1000 / (800.0 * 800 + 1000) + 1000 / (1000.0 * 1000 + 1000) + 0.00001)),
                1e-6);
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(g->getTrace(i, false)->getFlag("ShiftsOK", false));

    // With the refractor term the neighbours' values are scaled by offset.
    m->gather_PredictedPicks_DT(g, "PredictedDelayTime", true, true, true, false, 0, 0);
    // The neighbours' 72 and 97 ms are multiplied by 700 / (100 + 10) and 700 / (300 + 10); the
    // added 10 keeps the divisor above zero for a neighbour at offset 0. The result is about 363
    // ms, nearer to the value of the closer receiver.
    const double p0 = 22 + 100 * 1000 / 2000.0, p1 = 22 + 300 * 1000 / 4000.0;
    const double w0 = 1000 / (800.0 * 800 + 1000), w1 = 1000 / (1000.0 * 1000 + 1000);
    EXPECT_NEAR(pickOf(g, 2), (w0 * p0 * 700 / 110 + w1 * p1 * 700 / 310) / (w0 + w1 + 0.00001), 1e-4);
}

TEST(Model_DT_Picks, NoPredictionWithoutARefractorOrASolution)
{
    DtMerge merge;
    // The windows end at 90 while the offsets are 100 and 300, so neither trace has a refractor
    // and there is no predicted neighbour to borrow from.
    auto m = solvedModel(merge, {{0, 50}, {50, 90}});
    auto g = gatherOf({trace(12, 500, 101, 400), trace(12, 500, 100, 200)});
    m->gather_update(g, 0);
    m->gather_PredictedPicks_DT(g, "PredictedDelayTime", true, true, true, false, 2, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pickOf(g, i), -9999);
        EXPECT_FALSE(g->getTrace(i, false)->getFlag("ShiftsOK", false));
    }
    // A gather without the solution's headers gets nothing at all.
    auto bare = gatherOf({trace(12, 500, 101, 400)});
    // Without gather_update before it the call returns before it adds the column, so a caller must
    // not count on the column being there.
    m->gather_PredictedPicks_DT(bare, "PredictedDelayTime", true, true, true, false, 2, 2);
    EXPECT_FALSE(bare->headerExists("Trace", "PredictedDelayTime"));
}

TEST(Model_DT_Picks, PickCheckOfOneShotAndStation)
{
    DtMerge merge;
    auto m = solvedModel(merge, {{0, 250}, {250, 450}});
    // The checks work on IDs alone, with positions, delay times and velocities of the model, so
    // this preparation has to come before the first of them.
    m->pick_kill_prepare();
    struct Case {
        int64_t shot, station;
        bool ok;
        float time;
    };
    // Shot 12 stands at 500, and the stations 101 and 103 at 400 and 800. The first pair has
    // offset 100 in the first window, 50 + 22 = 72 ms; the second has 300 in the second window, 75
    // + 22 = 97 ms. Unknown IDs are refused like offsets outside the windows.
    const Case cases[] = {
        {12, 101, true, static_cast<float>(100 * 1000 / 2000.0 + 22)},  // 500 -> 400
        {12, 103, true, static_cast<float>(300 * 1000 / 4000.0 + 22)},  // 500 -> 800
        {10, 103, false, -9999},                                       // 100 -> 800: outside every window
        {99, 101, false, -9999},
        {12, 999, false, -9999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->pick_kill_check(c.shot, c.station), c.ok) << c.shot << " " << c.station;
        // m_checkTime belongs to the latest check; a refused one sets it to -9999, so no time of
        // an earlier pair remains.
        EXPECT_FLOAT_EQ(m->m_checkTime, c.time) << c.shot << " " << c.station;
    }
}

TEST(Model_DT_Picks, SyntheticGliPicks)
{
    struct Case {
        double v1, fast, percent, azimuth, offset;
        double expected;
    };
    // The refractor lies 10 below shot and station, so the two delay times together are 20 / k s =
    // 17.3 ms. At offset 1000 the refracted arrival takes 500 + 17.3 = 517.3 ms and beats the
    // direct one of 1000 ms; at offset 0 the direct one wins with 0.
    const double k = 2000 * 1000 / std::sqrt(2000.0 * 2000 - 1000 * 1000);
    const Case cases[] = {
        {2000, 0, 0, 0, 0, 0},  // the direct arrival at offset 0
        {2000, 0, 0, 1.2, 1000, 1000 * (0.5 + 20 / k)},
        {2000, 0, 0, 0, 1000, 1000 * (0.5 + 20 / k)},
        {2000, 90, 10, M_PI / 2, 1000, 0},  // fast along the ray: V1 2200, checked below
        {900, 0, 0, 0, 1000, 1000},         // no refractor faster than the weathering: direct only
        {2000, 0, -60, 0, 1000, 1000},      // slowed below V0 by the anisotropy: direct only
    };
    for (const Case& c : cases) {
        auto g = gatherOf({{{{"Trace", "Offset"}, c.offset},
                            {{"Trace", "Azimuth"}, c.azimuth},
                            {{"Shot", "Elevation"}, 100},
                            {{"Station", "Elevation"}, 100}}});
        Model_DT::synGLI(nullptr, g, "Pick_Syn", 1000, 90, c.v1, c.fast, c.percent);
        const double p = pickOf(g, 0, "Pick_Syn");
        double expected = c.expected;
        if (c.percent == 10) {
            // The trace azimuth is in radians and the fast direction in degrees. Along the fast
            // direction the cosine is 1 and V becomes 2200, which gives 454.55 + 17.81 = 472.36
            // ms. With -60 percent the same formula gives 800, below V0, hence the direct arrival
            // in the last case.
            const double v = 2000 * (1 + 0.1 * std::cos(2 * (M_PI / 2 - 90 * 3.14159 / 180)));
            expected = 1000 * (1000 / v + 20 * std::sqrt(v * v - 1e6) / (v * 1000));
        }
        EXPECT_NEAR(p, expected, 1e-6) << c.v1 << " " << c.percent;
    }
}

TEST(Model_DT_Picks, SyntheticThreeRefractorPicks)
{
    struct Case {
        double v1, v2, v3;
        double offset;
        double expected;
    };
    // Surface 100, refractor tops 90, 70, 40 (ds = dr = 10).
    const auto term = [](double u, double v) { return std::sqrt(v * v - u * u) / (u * v); };
    // The delay time of refractor 3 crosses each layer above it once on the shot side and once on
    // the station side, so the thicknesses 10, 20 and 30 count double. In total 55.0 + 750 = 805.0
    // ms, ahead of the direct wave and of refractors 1 and 2.
    const double r3 = 20 * term(800, 4000) + 40 * term(2000, 4000) + 60 * term(3000, 4000) + 3000 / 4000.0;
    const Case cases[] = {
        {2000, 3000, 4000, 10, 10 / 800.0 * 1000},
        {2000, 3000, 4000, 3000, 1000 * r3},
        // A refractor slower than the one above it never arrives first and
        // gives no number that is not one.
        {2000, 1500, 4000, 3000, 1000 * std::min(20 * term(800, 2000) + 3000 / 2000.0,
                                                   std::numeric_limits<double>::infinity())},
    };
    auto math = std::make_shared<DelayTimeMath>();
    for (const Case& c : cases) {
        auto g = gatherOf({{{{"Trace", "Offset"}, c.offset}, {{"Shot", "Elevation"}, 100}, {{"Station", "Elevation"}, 100}}});
        Model_DT::gather_synthetic(math, g, "Pick_Syn", 800, 90, c.v1, 70, c.v2, 40, c.v3);
        const double p = pickOf(g, 0, "Pick_Syn");
        // With V2 1500 under V1 2000 the root in refractor 2's term is of a negative number, and a
        // NaN must not reach the pick. For that case only an upper limit is checked, the 1522.9 ms
        // of refractor 1, since refractor 3 may arrive earlier.
        EXPECT_TRUE(std::isfinite(p));
        if (c.v2 > c.v1) {
            EXPECT_NEAR(p, c.expected, 1e-6) << c.offset;
        }
        else EXPECT_LE(p, c.expected + 1e-6);
    }
    // Both scratch members of the shared math object are set after the calls, so one object serves
    // all cases.
    EXPECT_TRUE(math->m_scratchA && math->m_scratchB);
}

TEST(Model_DT_Picks, DelayTimeAlignmentRemovesTheDepartureFromTheMean)
{
    DtMerge merge;
    auto m = solvedModel(merge, {{0, 5000}});
    auto st = m->table_station();
    const int32_t c = st->column_index("DelayTime_1", -1);
    // The stations of the three traces get 4, 6 and 8 ms with a mean of 6, and the shift is mean
    // minus own value: 2, 0 and -2. The fourth station keeps 12 but has no trace in the gather, so
    // it does not enter the mean.
    for (int32_t r = 0; r < 3; ++r) st->putDouble(static_cast<uint64_t>(r), c, 4.0 + 2 * r);
    auto g = gatherOf({trace(10, 100, 100, 200), trace(10, 100, 101, 400), trace(10, 100, 102, 600)});
    m->gather_shiftByDelayTimes(1, g);
    EXPECT_NEAR(g->getTrace(0, false)->m_timeShift, 2, 1e-5);
    EXPECT_NEAR(g->getTrace(1, false)->m_timeShift, 0, 1e-5);
    EXPECT_NEAR(g->getTrace(2, false)->m_timeShift, -2, 1e-5);

    // A single trace is its own mean and must not move.
    auto one = gatherOf({trace(10, 100, 100, 200)});
    m->gather_shiftByDelayTimes(1, one);
    EXPECT_EQ(one->getTrace(0, false)->m_timeShift, 0.0f);
}

TEST(Model_DT_Picks, GriddedModelsTravelThroughTheVelocityGrid)
{
    DtMerge merge;
    auto m = solvedModel(merge, {{0, 5000}});
    // The switch and the grid are set before gather_update, so that the headers it fills follow
    // the grid.
    m->dataStore()->value_set_bool("Analysis_UseGrid", true);
    m->grid_get("Velocity_1")->fill(2500);
    auto g = gatherOf({trace(10, 100, 102, 600)});
    m->gather_update(g, 0);
    m->gather_PredictedPicks_DT(g, "PredictedDelayTime", true, true, true, false, 0, 0);
    // 500 m at the grid's 2500 instead of the tables' 2000.
    EXPECT_NEAR(pickOf(g, 0), 22 + 500 * 1000 / 2500.0, 2);
    EXPECT_GT(m->memory_size(), 0);
}
