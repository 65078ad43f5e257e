/*
 * Runs the moveout and time-window stream items on small synthetic gathers and checks the shifts,
 * headers and marks they leave, largely against values worked out by hand. A fake merge placed in
 * StreamSharedData supplies models, shot tables, neighbour gathers and trends, and its call
 * counters show when an item reuses what it already holds. The builders set the geometry headers
 * first, since process reads them. The moveout items edit the gather they are given and return it,
 * while the time window returns a new one. Items keep state between calls, so the order of process
 * calls within a test matters.
 */
#include "data/Gather/stream_moveout.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream_pickertap.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/VNS/vns_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::setHeaderValues;

namespace {

// A merge holding VNS models by name; counts the look-ups.
class ModelMerge : public StreamMergeAccess {
public:
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
    std::shared_ptr<TomoVNS> vns_get(const std::string& name, bool) override
    {
        // Counted before the search, so a look-up that finds nothing counts as well.
        ++m_lookups;
        const auto it = m_models.find(name);
        return it == m_models.end() ? nullptr : it->second;
    }
    std::shared_ptr<Table> vns_shot_table(const std::string& name) override
    {
        // One table serves all the models held here, and it stays null until a test sets it. An
        // unknown name gives null even when a table is set.
        return m_models.count(name) ? m_shotTable : nullptr;
    }
    std::map<std::string, std::shared_ptr<TomoVNS>> m_models;
    std::shared_ptr<Table> m_shotTable;
    int m_lookups = 0;
};

// Lists the shifts in trace order, so that a test can compare a whole gather with one vector.
std::vector<float> timeShifts(Gather& g)
{
    std::vector<float> v;
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->m_timeShift);
    return v;
}

// Traces from shot 1 at (1010, 2010) to stations along Northing 2010, at
// the surface (elevation 100), 50 samples at 4 ms.
std::shared_ptr<Gather> surveyGather(const std::vector<double>& stationX)
{
    // One trace per station. The samples are a constant 1, as the tests using this gather look at
    // headers, shifts and sample counts rather than at waveforms.
    const size_t n = stationX.size();
    auto g = gatherOfSamples(std::vector<std::vector<float>>(n, std::vector<float>(50, 1.0f)));
    setHeaderValues(*g, Hdr::Shot, "ShotID", std::vector<double>(n, 1.0), 1);
    setHeaderValues(*g, Hdr::Shot, Hdr::Easting, std::vector<double>(n, 1010.0));
    setHeaderValues(*g, Hdr::Shot, Hdr::Northing, std::vector<double>(n, 2010.0));
    setHeaderValues(*g, Hdr::Shot, Hdr::Elevation, std::vector<double>(n, 100.0));
    setHeaderValues(*g, Hdr::Station, Hdr::Easting, stationX);
    setHeaderValues(*g, Hdr::Station, Hdr::Northing, std::vector<double>(n, 2010.0));
    setHeaderValues(*g, Hdr::Station, Hdr::Elevation, std::vector<double>(n, 100.0));
    std::vector<double> offsets;
    // The offset is signed and equals the shot-station distance only for stations east of the
    // shot, because both share one Northing and one elevation. Easting 1170 gives 160, which at a
    // velocity of 2000 is 80 ms.
    for (double x : stationX) offsets.push_back(x - 1010.0);
    setHeaderValues(*g, Hdr::Trace, Hdr::Offset, offsets);
    return g;
}

}  // namespace

// The shift is minus offset * 1000 / velocity in ms, with the velocity held at 100 or more. Offset
// 2000 at 4000 gives -500. For the zero mean row, -250 and -750 have the mean -500, which is taken
// off to leave 250 and -250. The velocity of 50 is raised to 100, so offset 100 gives -1000.
TEST(StreamLMO, ShiftsByOffsetOverVelocity)
{
    struct Case {
        const char* name;
        double velocity;
        bool zeroMean;
        std::vector<double> offsets;
        std::vector<float> shifts;
    };
    const Case cases[] = {
        {"plain", 4000.0, false, {2000.0}, {-500.0f}},
        {"zero mean", 4000.0, true, {1000.0, 3000.0}, {250.0f, -250.0f}},
        {"below the least velocity", 50.0, false, {100.0}, {-1000.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = std::make_shared<DataStore>();
        options->value_set("Velocity", std::to_string(c.velocity));
        options->value_set("m_chkZeroMean", c.zeroMean ? "1" : "0");
        // "Distance" is asked for but absent: the offset is used.
        options->value_set("m_chkUseDistance", "1");
        // This item works with null shared data, since it needs no model and no merge.
        Stream_LMO item(nullptr, options);
        auto g = gatherOfSamples(std::vector<std::vector<float>>(c.offsets.size(), {0, 0, 0, 0}));
        setHeaderValues(*g, Hdr::Trace, Hdr::Offset, c.offsets);
        EXPECT_EQ(item.process(g), g);
        EXPECT_EQ(timeShifts(*g), c.shifts);
        // The mark is a number for the kind of moveout applied. Zero belongs to this item; the
        // tests below expect 1 and 2 for the trends, 5 for the VNS model and 7 for the neighbour
        // picks.
        EXPECT_TRUE(g->m_moveoutMarks.count(0));
        // Trend_Time keeps the positive moveout time from before the mean is removed: the zero
        // mean row expects 250 for offset 1000, where a time with the mean removed would be -250.
        EXPECT_EQ(headerValues(*g, Hdr::Trace, "Trend_Time")[0], c.offsets[0] * 1000.0 / std::max(100.0, c.velocity));
    }
    // An empty store shows the default velocity. The six decimals are part of the expected text.
    Stream_LMO item(nullptr, std::make_shared<DataStore>());
    std::vector<std::string> lines;
    item.parameterSummary(lines);
    EXPECT_EQ(lines, std::vector<std::string>{"Velocity 4000.000000"});
    // No offset header: unchanged, no kind recorded.
    auto bare = gatherOfSamples({{0, 0, 0, 0}});
    item.process(bare);
    EXPECT_EQ(timeShifts(*bare), std::vector<float>{0.0f});
    EXPECT_TRUE(bare->m_moveoutMarks.empty());
}

// Follows one gather through three items that share a context: the model shifts the traces, the
// window cuts them with those shifts applied, and the picker then gets the cut gather. The window
// must run after the model, as it reads the shifts the model has set.
TEST(StreamMoveoutVNS, PredictsWindowsAndLeavesThePickerNothing)
{
    Tarnwick::Test::VnsFixture f;  // velocity 2000
    auto merge = std::make_shared<ModelMerge>();
    merge->m_models["Tomo"] = f.build();
    // A model column that is copied and a geometry column that is not.
    merge->m_shotTable = std::make_shared<Table>("Shot", 1);
    merge->m_shotTable->column_add("ShotID", ColumnType::Int64);
    merge->m_shotTable->column_add("Weathering", ColumnType::Double);
    merge->m_shotTable->column_add(Hdr::Elevation, ColumnType::Double);
    // The arguments are row, column and value, with columns numbered in the order they were added.
    // Row 0 describes shot 1, the ShotID that surveyGather writes.
    merge->m_shotTable->putInt64(0, 0, 1);
    merge->m_shotTable->putDouble(0, 1, 12.5);
    // Differs on purpose from the elevation of 100 in the gather, so that an overwritten geometry
    // header would show in the check below.
    merge->m_shotTable->putDouble(0, 2, 999.0);
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = merge;
    auto options = std::make_shared<DataStore>();
    options->value_set("ModelName_VNS", "Tomo");
    Stream_MoveoutVNS vns(shared, options);
    Stream_TimeWindow window(shared, std::make_shared<DataStore>());
    Stream_PickerTAP picker(shared, std::make_shared<DataStore>());

    // The last trace's line is too short for the model: it keeps its place.
    auto g = surveyGather({1170.0, 1110.0, 1013.0});
    Tarnwick::Test::vnsQuietly([&] {
        vns.process(g);
        return 0;
    });
    const auto predicted = headerValues(*g, Hdr::Trace, "VNS_Tomo_Prediction");
    // Offsets 160 and 100 at velocity 2000 take about 80 and 50 ms; the tolerance leaves room for
    // the small extra time in the model's prediction.
    EXPECT_NEAR(predicted[0], 80.00005, 2e-3);
    EXPECT_NEAR(predicted[1], 50.00005, 2e-3);
    EXPECT_TRUE(g->headerExists(Hdr::Trace, "MaxDepth"));
    const auto shifts = timeShifts(*g);
    // The shift is the negated prediction stored as float, hence the cast before comparing.
    EXPECT_FLOAT_EQ(shifts[0], static_cast<float>(-predicted[0]));
    EXPECT_EQ(shifts[2], 0.0f);
    EXPECT_TRUE(g->m_moveoutMarks.count(5));
    EXPECT_EQ(headerValues(*g, Hdr::Shot, "Weathering")[0], 12.5);
    EXPECT_EQ(headerValues(*g, Hdr::Shot, Hdr::Elevation)[0], 100.0);
    // Outside a batch run the item holds the merge's own model object, not a copy of it.
    EXPECT_EQ(vns.vnsModel(), merge->m_models["Tomo"]);
    // The test never sets this option, so finding "1" instead of the fallback shows that the item
    // writes its default back into the store it was given.
    EXPECT_EQ(options->value_get("useGaussSeidelTerms", "unset"), "1");

    auto cut = window.process(g);
    // Must be a new gather, because the input is checked again below for its 50 samples. The
    // default window has 200 samples at 4 ms from -400 ms, so its last sample lies at 396 ms.
    ASSERT_NE(cut, g);
    ASSERT_EQ(cut->traceCount(), 3);
    auto first = cut->getTrace(0, false);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*cut, 0).size(), 200u);
    EXPECT_EQ(first->m_startTime, -400.0f);
    EXPECT_EQ(first->m_sampleInterval, 4.0f);
    // The cut trace records the shift that was applied to it in this header. The value has passed
    // through float, so it is compared with a tolerance.
    EXPECT_NEAR(headerValues(*cut, Hdr::Trace, "TimeWindow_TimeShift")[0], -predicted[0], 1e-3);
    EXPECT_EQ(Tarnwick::Test::samplesOf(*g, 0).size(), 50u);  // the input is not changed
    EXPECT_EQ(picker.process(cut), cut);
    EXPECT_FALSE(cut->headerExists(Hdr::Trace, "Pick_Threshhold"));

    // The held model serves the next gather without a new look-up.
    const int lookups = merge->m_lookups;
    Tarnwick::Test::vnsQuietly([&] {
        vns.process(surveyGather({1170.0}));
        return 0;
    });
    EXPECT_EQ(merge->m_lookups, lookups);
}

TEST(StreamMoveoutVNS, ModelNamesAndMissingInputs)
{
    Tarnwick::Test::VnsFixture a;
    Tarnwick::Test::VnsFixture b;
    b.layered = true;
    auto merge = std::make_shared<ModelMerge>();
    merge->m_models["MA"] = a.build();
    merge->m_models["MB"] = b.build();
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = merge;
    auto options = std::make_shared<DataStore>();
    Stream_MoveoutVNS item(shared, options);
    // Changes the name in the store the item already holds, so the item has to read the option
    // again in process to notice a new model.
    const auto run = [&](const std::string& name) {
        options->value_set("ModelName_VNS", name);
        auto g = surveyGather({1170.0});
        Tarnwick::Test::vnsQuietly([&] {
            item.process(g);
            return 0;
        });
        return g;
    };
    // Names under two characters and unknown names load nothing.
    for (const char* name : {"", "MA", "X", "Missing"}) {
        auto g = run(name);
        // "MA" is the one name in the list that does load. It runs second, so the two names after
        // it also test what happens to a model already held.
        if (std::string(name) == "MA") continue;
        SCOPED_TRACE(name);
        EXPECT_FALSE(g->headerExists(Hdr::Trace, "VNS_Tomo_Prediction"));
        EXPECT_TRUE(g->m_moveoutMarks.empty());
    }
    // "X" and "Missing" came after "MA" and did not displace it: a name that loads nothing leaves
    // the held model in place.
    EXPECT_EQ(item.vnsModel(), merge->m_models["MA"]);
    run("MB");
    EXPECT_EQ(item.vnsModel(), merge->m_models["MB"]);

    // A parallel flow works on its own copy of the model.
    item.m_batchRun = true;
    run("MA");
    // Checked first because a null model would also differ from the merge's pointer and let the
    // next check pass without any copy.
    ASSERT_TRUE(item.vnsModel());
    EXPECT_NE(item.vnsModel(), merge->m_models["MA"]);

    // A context without a merge leaves the gather as it was, and a null gather comes back as an
    // empty one rather than as null.
    Stream_MoveoutVNS alone(std::make_shared<StreamSharedData>(), options);
    auto g = surveyGather({1170.0});
    EXPECT_EQ(alone.process(g), g);
    EXPECT_FALSE(g->headerExists(Hdr::Trace, "VNS_Tomo_Prediction"));
    EXPECT_EQ(alone.process(nullptr)->traceCount(), 0);
}

TEST(StreamTimeWindow, ShortTracesGiveZerosAndLimitsApply)
{
    auto options = std::make_shared<DataStore>();
    options->value_set("m_leSamples", "5");  // below 10: 10 samples
    options->value_set("m_leDigi", "1");     // below 2: 2 ms
    options->value_set("m_leTime", "0");
    Stream_TimeWindow item(nullptr, options);
    auto g = gatherOfSamples({{1, 2, 3}, {0, 10, 20, 30, 40, 50}}, 4.0f);
    // One input sample of 4 ms, which is two output samples at the 2 ms limit.
    g->getTrace(1, false)->addTimeShift(4.0f);
    auto cut = item.process(g);
    ASSERT_EQ(cut->traceCount(), 2);
    const auto shortTrace = Tarnwick::Test::samplesOf(*cut, 0);
    // Three samples at 4 ms end at 8 ms, short of the window's end at 18 ms, and the whole trace
    // becomes zero, not only the part past its end.
    EXPECT_EQ(shortTrace, std::vector<float>(10, 0.0f));
    const auto shifted = Tarnwick::Test::samplesOf(*cut, 1);
    ASSERT_EQ(shifted.size(), 10u);
    // Sample 0 of the shifted trace lies at 4 ms: 0, then 5 per 2 ms.
    EXPECT_NEAR(shifted[2], 0.0f, 1e-5);
    // Output sample 3 lies at 6 ms, halfway between the shifted input samples at 4 ms (value 0)
    // and 8 ms (value 10), so linear interpolation gives 5.
    EXPECT_NEAR(shifted[3], 5.0f, 1e-5);
    // The shift is now built into the samples. Leaving it on the trace as well would apply it
    // twice, so it is reset and kept only in the header.
    EXPECT_EQ(cut->getTrace(1, false)->m_timeShift, 0.0f);
    EXPECT_EQ(headerValues(*cut, Hdr::Trace, "TimeWindow_TimeShift")[1], 4.0);
}

namespace {

// A merge whose neighbour gather is given; counts the requests.
class NeighbourMerge : public ModelMerge {
public:
    std::shared_ptr<Gather> gather_neighbours(const std::shared_ptr<Gather>&, double radius) override
    {
        ++m_requests;
        m_radius = radius;
        // Hands out a copy, so an item that edits its neighbours cannot change what the next
        // request returns.
        return m_neighbours ? m_neighbours->copy() : nullptr;
    }
    std::shared_ptr<Gather> m_neighbours;
    int m_requests = 0;
    double m_radius = 0.0;
};

// Traces from shots at (sx, 0) to stations at (rx, 0) with the given picks.
std::shared_ptr<Gather> lineGather(const std::vector<double>& sx, const std::vector<double>& rx,
                                   const std::vector<double>& picks)
{
    const size_t n = sx.size();
    auto g = gatherOfSamples(std::vector<std::vector<float>>(n, {0, 0, 0, 0}));
    setHeaderValues(*g, Hdr::Shot, Hdr::Easting, sx);
    setHeaderValues(*g, Hdr::Shot, Hdr::Northing, std::vector<double>(n, 0.0));
    setHeaderValues(*g, Hdr::Station, Hdr::Easting, rx);
    setHeaderValues(*g, Hdr::Station, Hdr::Northing, std::vector<double>(n, 0.0));
    std::vector<double> offsets;
    for (size_t i = 0; i < n; ++i) offsets.push_back(std::fabs(rx[i] - sx[i]));
    setHeaderValues(*g, Hdr::Trace, Hdr::Offset, offsets);
    // With no picks the Pick_User header is not written at all, which is how shotGather makes a
    // trace that still needs a moveout. Otherwise there must be one pick per trace.
    if (!picks.empty()) setHeaderValues(*g, Hdr::Trace, Hdr::Pick_User, picks);
    return g;
}

// Plane and ID together identify the gather; the item compares them to decide whether the
// neighbours it holds still fit.
std::shared_ptr<Gather> shotGather(int64_t id)
{
    auto g = lineGather({0.0}, {1000.0}, {});
    g->m_options->value_set("Plane", "Shot");
    g->m_options->value_set_int64("ID", id);
    return g;
}

}  // namespace

// Recomputes the item's two-pass average by hand. The distance is the shot separation plus the
// station separation, in thousands and at least 0.01: neighbour 0 has 2 + 2 = 4, raised to 10, and
// neighbour 1 has 1000 + 1000, giving 2. The option m_combo_weight selects the power 1, 2 or 4
// applied to it.
TEST(StreamMoveoutNeighborPicks, WeightsNeighboursByDistanceAndMisfit)
{
    // Neighbour 0 lies 4 from the trace (weighed as at 10), at 2000; neighbour
    // 1 lies 2000 away, at 4000; neighbour 2's pick of exactly 10 ms is not used.
    auto merge = std::make_shared<NeighbourMerge>();
    merge->m_neighbours = lineGather({2.0, 1000.0, 0.0}, {1002.0, 2000.0, 1000.0}, {500.0, 250.0, 10.0});
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = merge;
    struct Case {
        int mode;
        double power;
    };
    for (const Case c : {Case{0, 1.0}, Case{1, 2.0}, Case{2, 4.0}}) {
        SCOPED_TRACE(c.mode);
        auto options = std::make_shared<DataStore>();
        options->value_set_int("m_combo_weight", c.mode);
        Stream_MoveoutNeighborPicks item(shared, options);
        auto g = shotGather(1);
        // The item prints its neighbour count when not in a batch run. The expected 2 shows that
        // the third neighbour was dropped.
        testing::internal::CaptureStdout();
        item.process(g);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Stream_MoveoutNeighborPicks  NN 2"), std::string::npos) << out;
        const double w[2] = {1.0 / std::pow(0.01, c.power), 1.0 / std::pow(2.0, c.power)};
        const double v[2] = {2000.0, 4000.0};
        // First pass, by distance alone. With power 1 the weights are 100 and 0.5, so the velocity
        // is 202000 / 100.5, about 2009.95. The tiny term keeps the divisor above zero.
        const double first = (w[0] * v[0] + w[1] * v[1]) / (1e-20 + w[0] + w[1]);
        const double r[2] = {std::fabs(1000.0 * 1000.0 / first - 500.0), std::fabs(1000.0 * 1000.0 / first - 250.0)};
        // Second pass: a neighbour whose pick is far from the first-pass time loses weight. With
        // power 1 the misfits are about 2.5 and 247.5 ms, which all but removes neighbour 1 and
        // brings the velocity to about 2000.003.
        const double u[2] = {w[0] * 10.0 / (r[0] * r[0] + 10.0), w[1] * 10.0 / (r[1] * r[1] + 10.0)};
        const double velocity = (u[0] * v[0] + u[1] * v[1]) / (1e-20 + u[0] + u[1]);
        EXPECT_NEAR(headerValues(*g, Hdr::Trace, "MoveoutVel")[0], velocity, 1e-6);
        EXPECT_FLOAT_EQ(timeShifts(*g)[0], static_cast<float>(-1000.0 * 1000.0 / velocity));
        EXPECT_TRUE(g->m_moveoutMarks.count(7));
        EXPECT_EQ(merge->m_radius, 20000.0);
    }
}

TEST(StreamMoveoutNeighborPicks, FetchesNeighboursOncePerGatherKey)
{
    auto merge = std::make_shared<NeighbourMerge>();
    merge->m_neighbours = lineGather({5.0}, {1005.0}, {500.0});
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = merge;
    Stream_MoveoutNeighborPicks item(shared, std::make_shared<DataStore>());
    item.m_batchRun = true;  // quiet
    item.process(shotGather(1));
    item.process(shotGather(1));
    // The second gather has the same plane and ID, so the neighbours fetched for the first are
    // used again. A new ID below causes a second request.
    EXPECT_EQ(merge->m_requests, 1);
    item.process(shotGather(2));
    EXPECT_EQ(merge->m_requests, 2);

    // No usable pick: unchanged, and the next gather asks again.
    merge->m_neighbours = lineGather({5.0}, {1005.0}, {10.0});
    Stream_MoveoutNeighborPicks none(shared, std::make_shared<DataStore>());
    none.m_batchRun = true;
    auto g = shotGather(1);
    none.process(g);
    none.process(shotGather(1));
    // Two more requests for two gathers with the same key: a fetch that yields no usable pick is
    // not kept.
    EXPECT_EQ(merge->m_requests, 4);
    EXPECT_FALSE(g->headerExists(Hdr::Trace, "MoveoutVel"));
    EXPECT_TRUE(g->m_moveoutMarks.empty());

    // A gather of no shot or station plane is not looked at.
    auto cmp = lineGather({0.0}, {1000.0}, {});
    cmp->m_options->value_set("Plane", "CMP");
    none.process(cmp);
    EXPECT_EQ(merge->m_requests, 4);
}

// Covers two ways of having no model: a context without a merge, and a merge that knows neither
// name. In both cases the gather comes back with no shift and no mark.
TEST(StreamModelMoveouts, WithoutMergeOrModelNothingMoves)
{
    auto merge = std::make_shared<ModelMerge>();
    auto shared = std::make_shared<StreamSharedData>();
    shared->m_merge = merge;
    auto options = std::make_shared<DataStore>();
    options->value_set("ModelName_DelayTime", "DT");
    options->value_set("ModelName_AANS", "AA");
    for (const char* name : {"Stream_MoveoutDelayTime", "Stream_MoveoutAANS"}) {
        SCOPED_TRACE(name);
        for (const auto& context : {std::make_shared<StreamSharedData>(), shared}) {
            auto item = StreamItemSequence::makeItem(name, context, options);
            ASSERT_TRUE(item);
            auto g = surveyGather({1170.0});
            EXPECT_EQ(item->process(g), g);
            EXPECT_TRUE(g->m_moveoutMarks.empty());
            EXPECT_EQ(timeShifts(*g), std::vector<float>{0.0f});
        }
    }
    Stream_MoveoutDelayTime_Branch branch(shared, options);
    auto g = surveyGather({1170.0});
    // A predicted delay time already in the headers is not enough: without a model the branch item
    // leaves the shift at zero.
    setHeaderValues(*g, Hdr::Trace, "PredictedDelayTime", {40.0});
    branch.process(g);
    EXPECT_EQ(timeShifts(*g), std::vector<float>{0.0f});
}

namespace {

// A merge holding trends; counts the reloads.
class TrendMerge : public ModelMerge {
public:
    // Both trends are null until a test sets them. A reload is only counted and does not fill them
    // in.
    std::shared_ptr<MoveoutTrendData> moveoutTrend() override { return m_trend; }
    std::shared_ptr<MoveoutTrend_Azimuth> moveoutTrendAzimuth() override { return m_azimuth; }
    void moveoutTrend_load() override { ++m_reloads; }
    std::shared_ptr<MoveoutTrendData> m_trend;
    std::shared_ptr<MoveoutTrend_Azimuth> m_azimuth;
    int m_reloads = 0;
};

}  // namespace

// The bulk shift is the only source of movement here, since the trends are default-built. The two
// items treat it differently: the plain trend applies even 0.1 ms but does nothing without a
// trend, while the azimuthal one ignores 0.1 ms yet applies -3 ms without a trend, and then sets
// no mark.
TEST(StreamMoveoutTrends, BulkShiftsKindsAndMissingTrends)
{
    struct Case {
        const char* name;
        bool azimuthal;
        bool withTrend;
        const char* bulk;
        float shift;
        bool marked;
    };
    const Case cases[] = {
        {"trend, any bulk", false, true, "0.1", 0.1f, true},
        {"no trend anywhere", false, false, "5", 0.0f, false},
        {"azimuthal, bulk under 0.2 ms", true, true, "0.1", 0.0f, true},
        {"azimuthal without its trend still shifts", true, false, "-3", -3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto merge = std::make_shared<TrendMerge>();
        auto shared = std::make_shared<StreamSharedData>();
        shared->m_merge = merge;
        // The trend item falls back on the context's own trend.
        if (c.withTrend && !c.azimuthal) shared->m_moveoutTrend = std::make_shared<MoveoutTrendData>();
        if (c.withTrend && c.azimuthal) merge->m_azimuth = std::make_shared<MoveoutTrend_Azimuth>();
        auto options = std::make_shared<DataStore>();
        options->value_set("m_leBulk", c.bulk);
        auto item = StreamItemSequence::makeItem(c.azimuthal ? "Stream_MoveoutTrend_Azimuth" : "Stream_MoveoutTrend",
                                                 shared, options);
        ASSERT_TRUE(item);
        auto g = surveyGather({1170.0});
        EXPECT_EQ(item->process(g), g);
        EXPECT_EQ(timeShifts(*g), std::vector<float>{c.shift});
        EXPECT_EQ(g->m_moveoutMarks.count(c.azimuthal ? 2 : 1), c.marked ? 1u : 0u);
        // The azimuthal item asks the merge for one reload whether or not a trend is there; the
        // plain item asks for none.
        EXPECT_EQ(merge->m_reloads, c.azimuthal ? 1 : 0);
        std::vector<std::string> lines;
        // Set after process and still seen, as the summary reads the options when it is called.
        // With Shot at 0 only the CDP and station lines are listed.
        options->value_set("Shot", "0");
        item->parameterSummary(lines);
        EXPECT_EQ(lines, (std::vector<std::string>{"Use CDP location", "Use Station location"}));
    }
}
