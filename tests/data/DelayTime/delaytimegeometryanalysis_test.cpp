/*
 * Checks that a shot's true position can be recovered from its first-break picks, with a solved
 * delay time model and from moveout alone. The shared builders place the shot at one position in
 * the headers and tables, while the pick times are worked out from another, so the gap between the
 * two is the answer each search should find. Each test assigns the inputs, calls compute() once
 * and then reads the result fields. Refused input is seen through m_valid and m_message.
 */
#include "data/DelayTime/delaytimegeometryanalysis.h"

#include "data/DelayTime/geometryanalysis_nomodel.h"
#include "data/Gather/gather.h"
#include "tests/data/DelayTime/dt_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Position the pick times are worked out from. shotGather also writes it as the initial
// coordinates, so a survey position of 530 stands for a shot moved by 30.
constexpr double kTrueX = 500;
constexpr double kTrueY = 500;

// Receivers on a lattice that is not centred on the shot.
std::vector<std::pair<double, double>> receivers()
{
    std::vector<std::pair<double, double>> at;
    // Eastings run from 300 to 1100 and northings from 200 to 900, giving 72 receivers centred on
    // (700, 550). One of them falls exactly on (500, 500), so zero offset is covered too.
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 8; ++j) at.push_back({300.0 + 100 * i, 200.0 + 100 * j});
    return at;
}

// A solution of one refractor, V1 2000 and delay time 10 at every point.
std::shared_ptr<Model_DT> model(double shotX, const std::vector<Window>& windows = {{0, 5000}})
{
    // The 10 and 100 passed here match the first ShotID and StationID that shotGather writes. Keep
    // the two in step, as the gather's traces and the table rows describe the same points.
    auto shots = pointTable("Shot", {{shotX, kTrueY}}, 10);
    auto stations = pointTable("Station", receivers(), 100);
    for (const auto& t : {shots, stations}) {
        t->column_set_double("DelayTime_1", 10);
        t->column_set_double("Velocity_1", 2000);
        t->column_set_double("Velocity_0", 800);
    }
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0, 0, 100, 0, 15, 15);
    // An empty window list gives a branch without refractors, which the refusal test relies on.
    return std::make_shared<Model_DT>(shots, stations, grid, branchWithWindows(windows));
}

// The shot gather of a shot surveyed at (shotX, 500) whose picks were made
// from (500, 500): travel at 2000 plus both delay times (`delays`).
std::shared_ptr<Gather> shotGather(double shotX, double delays, size_t traces = 72)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const auto slot = [&](const char* table, const char* column) { return g->headerIndexAdd(table, column, 6); };
    const int32_t sid = slot("Shot", "ShotID"), rid = slot("Station", "StationID");
    const int32_t sx = slot("Shot", "Easting"), sy = slot("Shot", "Northing");
    const int32_t sxi = slot("Shot", "Easting_Initial"), syi = slot("Shot", "Northing_Initial");
    const int32_t rx = slot("Station", "Easting"), ry = slot("Station", "Northing");
    const int32_t pick = slot("Trace", "Pick_User");
    const char* keys[] = {"LineNumber", "PointNumber", "PointIndex"};
    const auto at = receivers();
    // A small `traces` cuts the gather short, which is how the tests get too few picks.
    for (size_t k = 0; k < traces && k < at.size(); ++k) {
        auto t = g->newTrace();
        t->setHeader(sid, 10);
        t->setHeader(rid, 100.0 + k);
        t->setHeader(sx, shotX);
        t->setHeader(sy, kTrueY);
        t->setHeader(sxi, kTrueX);
        t->setHeader(syi, kTrueY);
        t->setHeader(rx, at[k].first);
        t->setHeader(ry, at[k].second);
        // The shot keys are the same on each trace while the station keys change with k. That
        // pattern is what makes this a shot gather.
        for (const char* key : keys) {
            t->setHeader(g->headerIndexAdd("Shot", key, 6), 1);
            t->setHeader(g->headerIndexAdd("Station", key, 6), static_cast<double>(k));
        }
        const double d = std::hypot(at[k].first - kTrueX, at[k].second - kTrueY);
        // Milliseconds: the first receiver, at (300, 200), is 360.6 from the true shot, so its
        // pick is 180.3 plus `delays`.
        t->setHeader(pick, d * 1000 / 2000 + delays);
    }
    return g;
}

}  // namespace

TEST(DelayTimeGeometryAnalysis, AMisplacedShotIsMovedBackToWhereItsPicksPutIt)
{
    // The second pass sets the refractor velocity of two of the 72 stations to 0. The estimate
    // must stay within the same 3 units, so such rows may not pull it away.
    for (bool withoutVelocities : {false, true}) {
        DelayTimeGeometryAnalysis a;
        a.m_model = model(530);
        if (withoutVelocities) {
            auto st = a.m_model->table_station();
            for (uint64_t r : {3u, 40u}) st->putDouble(r, st->column_index("Velocity_1", -1), 0);
        }
        // The 20 is the shot's 10 ms plus the station's 10 ms, matching the delay times in
        // model().
        a.m_gather = shotGather(530, 20);
        a.compute();
        ASSERT_TRUE(a.m_valid) << a.m_message;
        EXPECT_EQ(a.m_kind, "Shot");
        EXPECT_EQ(a.m_otherTable, "Station");
        EXPECT_EQ(a.m_id, 10);
        // Change made so far, surveyed minus initial: 530 - 500 = 30. The predicted change runs
        // from the surveyed position to the estimate, 500 - 530 = -30, hence the opposite sign.
        EXPECT_NEAR(a.m_currentChange[0], 30, 1e-9);
        EXPECT_NEAR(a.m_estimateX, kTrueX, 3) << withoutVelocities;
        EXPECT_NEAR(a.m_estimateY, kTrueY, 3) << withoutVelocities;
        EXPECT_NEAR(a.m_predictedChange[0], -30, 3);
        // Index 1 is the first refractor: the delay time read from the model, then the one
        // estimated from the picks with a wider tolerance.
        EXPECT_NEAR(a.m_pointDelayTimes[1], 10, 1e-9);
        EXPECT_NEAR(a.m_estimatedDelayTimes[1], 10, 1);
    }
}

TEST(DelayTimeGeometryAnalysis, PicksThatFitTheModelHaveNoDistanceErrors)
{
    DelayTimeGeometryAnalysis a;
    a.m_model = model(kTrueX);
    a.m_gather = shotGather(kTrueX, 20);
    a.compute();
    ASSERT_TRUE(a.m_valid);
    // All 72 traces count, including the one at zero offset, whose pick is the 20 ms of delay
    // alone.
    ASSERT_EQ(a.m_traceErrorCount, 72);
    for (const auto& e : a.m_traceErrors) {
        EXPECT_NEAR(e->m_errorX, 0, 1e-9);
        EXPECT_NEAR(e->m_errorY, 0, 1e-9);
    }
    EXPECT_NEAR(a.m_estimateX, kTrueX, 0.5);
}

TEST(DelayTimeGeometryAnalysis, RefusalsSayWhy)
{
    struct Case {
        const char* message;
        std::shared_ptr<Gather> gather;
        std::shared_ptr<Model_DT> model;
        std::string pick;
    };
    auto mixed = shotGather(530, 20);
    // One trace now has another shot PointNumber, so neither the shot keys nor the station keys
    // are constant over the gather.
    mixed->getTrace(1, false)->setHeader(mixed->headerIndex("Shot", "PointNumber"), 2);
    auto unsolved = model(530);
    for (const auto& t : {unsolved->table_shot(), unsolved->table_station()}) t->column_drop("DelayTime_1");
    // Each row spoils one input and leaves the others usable, so the message can be tied to its
    // cause. With delays of -1000 even the farthest receiver, 721 away, has a pick of about -639
    // ms. The window 0 to 120 leaves four receivers when measured from the surveyed shot, at about
    // 30, 70, 104 and 104.
    const Case cases[] = {
        {"No valid gather", nullptr, model(530), "Pick_User"},
        {"No valid gather", Gather::create(nullptr, nullptr, 0, 4, 2), model(530), "Pick_User"},
        {"No valid delay time model", shotGather(530, 20), nullptr, "Pick_User"},
        {"Branch not valid", shotGather(530, 20), model(530, {}), "Pick_User"},
        {"Must be shot or station", mixed, model(530), "Pick_User"},
        {"Invalid pick name", shotGather(530, 20), model(530), "Pick_First"},
        {"Invalid delay time solution", shotGather(530, 20), unsolved, "Pick_User"},
        {"Not enough valid picks", shotGather(530, 20, 4), model(530), "Pick_User"},
        // Picks below 10 ms are not used.
        {"Not enough valid picks", shotGather(530, -1000), model(530), "Pick_User"},
        // Nor those outside every refractor's window.
        {"Not enough valid picks", shotGather(530, 20), model(530, {{0, 120}}), "Pick_User"},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no message or result carries over from the case before.
        DelayTimeGeometryAnalysis a;
        a.m_gather = c.gather;
        a.m_model = c.model;
        a.m_pickColumn = c.pick;
        a.compute();
        EXPECT_FALSE(a.m_valid) << c.message;
        EXPECT_EQ(a.m_message, c.message);
    }
}

TEST(DelayTimeGeometryAnalysis, AStationGatherReadsTheShotsAsOtherEnds)
{
    // One station at (500, 500), every "shot" of the lattice recorded by it.
    auto g = shotGather(530, 20);
    // Only the three key headers trade places; IDs and coordinates stay as they were. The test
    // therefore checks how the kind is chosen and makes no claim about the estimate.
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        auto t = g->getTrace(i, false);
        for (const char* key : {"LineNumber", "PointNumber", "PointIndex"}) {
            // The shot key has to be saved first, since the next line overwrites it.
            const double shotKey = t->getHeader(g->headerIndex("Shot", key));
            t->setHeader(g->headerIndex("Shot", key), t->getHeader(g->headerIndex("Station", key)));
            t->setHeader(g->headerIndex("Station", key), shotKey);
        }
    }
    DelayTimeGeometryAnalysis a;
    a.m_gather = g;
    a.m_model = model(530);
    a.compute();
    EXPECT_EQ(a.m_kind, "Station");
    EXPECT_EQ(a.m_otherTable, "Shot");
}

TEST(GeometryAnalysis_NoModel, FindsTheShotFromItsMoveoutAlone)
{
    GeometryAnalysis_NoModel a;
    // No model is set and the picks hold pure travel time, without delay. The tolerance is 10
    // here, against 3 with a model.
    a.m_gather = shotGather(530, 0);
    a.compute();
    ASSERT_TRUE(a.m_valid) << a.m_message;
    EXPECT_EQ(a.m_kind, "Shot");
    EXPECT_NEAR(a.m_estimateX, kTrueX, 10);
    EXPECT_NEAR(a.m_estimateY, kTrueY, 10);
    EXPECT_NEAR(a.m_predictedChange[0], -30, 10);
    EXPECT_NEAR(a.m_currentChange[0], 30, 1e-9);

    GeometryAnalysis_NoModel few;
    // Nine receivers are still too few for this search, although their picks are all well above 10
    // ms.
    few.m_gather = shotGather(530, 0, 9);
    few.compute();
    EXPECT_FALSE(few.m_valid);
    EXPECT_EQ(few.m_message, "Not enough valid picks");

    GeometryAnalysis_NoModel none;
    none.compute();
    EXPECT_EQ(none.m_message, "No valid gather");
}
