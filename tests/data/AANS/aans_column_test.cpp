/*
 * Exercises the travel-time solver at two levels: the two-neighbour cell update of VTI_Computer_2D
 * on its own, then whole columns swept outward from a shot column. The helpers run a sweep in a
 * fixed order: reset the times, place the shot on column 0, give its shot indices to the other
 * columns, then update each column from the one before it. The columns of a profile share one
 * report collector, so a repeated problem comes out as one counted message at the flush. Expected
 * sweep times are straight-ray distance times a constant slowness.
 */
#include "data/AANS/aans_column.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"

#include "tests/data/AANS/aans_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::printed;
using Tarnwick::Test::Reports;

namespace {

// 21 nodes from elevation 100 down to -100, 10 apart.
std::shared_ptr<AANS_Column> column(int32_t index, float slowness = 0.5f)
{
    // Node k lies at 100 - 10 k, so the last node, 20, is at -100.
    auto c = std::make_shared<AANS_Column>(index, 21, 100.0f, 10.0f);
    c->Slowness->fill(slowness);
    return c;
}

using Profile = std::vector<std::shared_ptr<AANS_Column>>;

Profile profile(int32_t count, float slowness)
{
    Profile p;
    // One collector for the whole profile: counts add up across columns, and a flush through p[0]
    // delivers them all.
    auto reports = std::make_shared<AANS_ColumnReports>();
    for (int32_t i = 0; i < count; ++i) {
        p.push_back(column(i, slowness));
        p.back()->reports_share(reports);
    }
    return p;
}

void prepare(Profile& p)
{
    for (auto& c : p) {
        // 1000000 stands for "no time yet". The fill has to come before shot_set, whose times in
        // column 0 it would otherwise wipe out.
        c->Time->fill(1000000.0f);
        c->m_pSlowness[c->NodeCountZ - 1] = c->m_pSlowness[c->NodeCountZ - 2];
    }
}

// The calling order of an isotropic sweep for a source at elevation z.
void sweep(Profile& p, double z)
{
    prepare(p);
    p[0]->shot_set(z);
    for (auto& c : p) {
        // Copied before the first update, so each column already knows the two nodes around the
        // source when its own turn comes.
        c->Shot_UpperIndex = p[0]->Shot_UpperIndex;
        c->Shot_LowerIndex = p[0]->Shot_LowerIndex;
    }
    // The first two columns out have their own updates, which take the shot column; from the third
    // on the previous column is enough. The profile must hold at least three columns.
    p[1]->updateColumn_nextToShot(p[0]);
    p[2]->updateColumn_secondFromShot(p[0], p[1]);
    for (size_t i = 3; i < p.size(); ++i) p[i]->updateColumn_fast(p[i - 1]);
    p[0]->reports()->flush();
}

// The same in VTI, in seconds between the scalings.
void sweepVti(Profile& p, double z)
{
    prepare(p);
    p[0]->shot_set(z);
    // shot_set leaves milliseconds. Only column 0 is converted, because the others hold nothing
    // but the reset value at this point.
    p[0]->Time->scale(0.001f);
    for (auto& c : p) {
        c->Shot_UpperIndex = p[0]->Shot_UpperIndex;
        c->Shot_LowerIndex = p[0]->Shot_LowerIndex;
    }
    for (size_t i = 1; i < p.size(); ++i) {
        // The same 6 is the bound here and the last argument of the near-shot update; columns 1 to
        // 6 see the shot column as well as their neighbour.
        if (i <= 6)
            p[i]->updateColumn_vti_nearShot(p[0], p[i - 1], 6);
        else
            p[i]->updateColumn_vti(p[i - 1]);
    }
    for (auto& c : p) c->Time->scale(1000.0f);
    p[0]->reports()->flush();
}

}  // namespace

// ============================================================================
// VTI_Computer_2D
// ============================================================================

TEST(VtiComputer, IsotropicIsTheEikonalUpdate)
{
    // delta and epsilon are left at their defaults, which must be zero for eta to be 0 and vnmo to
    // equal v0.
    VTI_Computer_2D c;
    c.v0 = 1.0;
    c.h = 1.0;
    c.txmin = 0.0;
    c.tzmin = 0.0;
    c.compute();
    EXPECT_DOUBLE_EQ(c.eta, 0.0);
    EXPECT_DOUBLE_EQ(c.vnmo, 1.0);
    // With both neighbours at time 0 and unit spacing and velocity, 2 t^2 = 1 gives t = 0.7071.
    EXPECT_NEAR(c.t_0, 0.70710678, 1e-8);
    EXPECT_NEAR(c.time, 0.70710678, 1e-8);
    EXPECT_TRUE(std::isfinite(c.t_1));
    EXPECT_TRUE(std::isfinite(c.t_2));
    EXPECT_EQ(c.m_countSimple, 0);

    // Anelliptic: the eta terms move the time off t_0.
    c.delta = 0.1;
    c.epsilon = 0.3;
    c.txmin = 0.2;
    c.tzmin = 0.1;
    c.compute();
    // eta is (epsilon - delta) / (1 + 2 delta), here (0.3 - 0.1) / 1.2 = 0.1667, and vnmo is v0
    // sqrt(1 + 2 delta) = 1.0954.
    EXPECT_NEAR(c.eta, 0.2 / 1.2, 1e-12);
    EXPECT_NEAR(c.vnmo, std::sqrt(1.2), 1e-12);
    EXPECT_NE(c.time, c.t_0);
    EXPECT_NEAR(c.time, c.t_0 + c.eta * c.t_1 + c.eta * c.eta * c.t_2, 1e-12);
}

TEST(VtiComputer, NeighboursTooFarApartTakeTheSimpleUpdate)
{
    struct Case {
        const char* what;
        double txmin, tzmin, epsilon;
        double time;
        int64_t both, larger, smaller;
    };
    // (txmin - tzmin)^2 V N > (V + N) H: no elliptical root. The simple
    // update's discriminant is then negative too: its one root (the mean
    // weighted by r) is below the later time, which is taken.
    const std::vector<Case> cases = {
        {"tz far after tx", 0.0, 3.0, 0.0, 3.0, 0, 0, 0},
        {"tx far after tz", 5.0, 1.0, 0.5, 5.0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // In the first case t^2 + (t - 3)^2 = 1 has the discriminant 36 - 64 = -28. The plain mean
        // of 0 and 3 is 1.5, earlier than a neighbour it would depend on, so the result is 3.
        VTI_Computer_2D v;
        v.h = 1.0;
        v.v0 = 1.0;
        v.epsilon = c.epsilon;
        v.txmin = c.txmin;
        v.tzmin = c.tzmin;
        v.compute();
        EXPECT_EQ(v.m_countSimple, 1) << c.what;
        EXPECT_DOUBLE_EQ(v.time, c.time) << c.what;
        // The root counters stay at zero because no real root was there to be accepted.
        EXPECT_EQ(v.m_countBothRoots, c.both) << c.what;
        EXPECT_EQ(v.m_countLargerRoot, c.larger) << c.what;
        EXPECT_EQ(v.m_countSmallerRoot, c.smaller) << c.what;
    }
    // The simple update alone, roots on either side of the later time.
    VTI_Computer_2D v;
    v.h = 1.0;
    v.v0 = 1.0;
    v.txmin = 0.0;
    v.tzmin = 0.5;
    v.compute_simple();
    EXPECT_EQ(v.m_countLargerRoot, 1);
    // The root of 2 t^2 - t - 0.75 = 0: (1 + sqrt(7)) / 4 = 0.911. The other root, -0.411, is
    // below the later neighbour's 0.5, so only the larger one counts.
    EXPECT_NEAR(v.time, (1.0 + std::sqrt(1.0 - 4.0 * 2.0 * (0.25 - 1.0))) / 4.0, 1e-12);
    v.counters_clear();
    EXPECT_EQ(v.m_countSimple + v.m_countLargerRoot, 0);
}

TEST(VtiComputer, VelocityAlongADirection)
{
    VTI_Computer_2D v;
    v.v0 = 2000.0;
    v.delta = 0.2;
    // Run for vnmo alone, which is 2000 sqrt(1.4), about 2366; the times it also computes are not
    // looked at.
    v.compute();
    EXPECT_DOUBLE_EQ(v.velocity_at_angle(0.0), 2000.0);
    EXPECT_NEAR(v.velocity_at_angle(M_PI / 2.0), v.vnmo, 1e-9);
}

// ============================================================================
// Columns: arrays, surface, interpolation
// ============================================================================

TEST(AansColumn, ConstructionAndNamedArrays)
{
    auto c = column(3);
    EXPECT_FLOAT_EQ(c->MinimumZ, -100.0f);
    EXPECT_FLOAT_EQ(c->m_diagonal, 10.0f * std::sqrt(2.0f));
    EXPECT_FALSE(c->m_valid);
    for (const char* name : {"Time", "Slowness", "VTI_Delta", "VTI_Epsilon"}) EXPECT_EQ(c->m_arrays.count(name), 1u);
    EXPECT_EQ(c->array(Hdr::Slowness), c->Slowness);
    // Velocity is 1000 / slowness, so 0.5 gives 2000. A zero slowness must not divide by zero: it
    // yields 100000, the velocity of slowness 0.01.
    c->m_pSlowness[4] = 0.0f;
    const auto v = c->array(Hdr::Velocity);
    EXPECT_FLOAT_EQ(v->m_data[0], 2000.0f);
    EXPECT_FLOAT_EQ(v->m_data[4], 100000.0f);
    EXPECT_EQ(c->array(Hdr::Velocity), v);
    // Asking for an unknown array creates it filled with zeros, and an absent value likewise reads
    // as 0.
    EXPECT_FLOAT_EQ(c->array("Extra")->m_data[20], 0.0f);
    EXPECT_DOUBLE_EQ(c->value("Absent"), 0.0);

    Reports reports;
    // A column needs an upper and a lower node, so one node is raised to two. The message comes
    // during construction, which is why the collector is set up first.
    AANS_Column one(0, 1, 10.0f, 10.0f);
    EXPECT_EQ(one.NodeCountZ, 2);
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(AansColumn, SurfacePosition)
{
    struct Case {
        double elevation;
        int32_t upper, lower;
        bool report;
        bool check;
    };
    // Elevation 44 is (100 - 44) / 10 = 5.6 nodes down, between nodes 5 and 6. Elevations off
    // either end are clamped to the end pair and reported; -95 is in range and not reported, yet
    // the check refuses it.
    const std::vector<Case> cases = {
        {150.0, 0, 1, true, false},  // at or above the top
        {100.0, 0, 1, true, false},
        {50.0, 5, 6, false, true},  // on node 5
        {44.0, 5, 6, false, true},
        {-85.0, 18, 19, false, true},  // UpperIndex n - 3: the last the check accepts
        {-95.0, 19, 20, false, false},
        {-150.0, 19, 20, true, false},  // below the bottom
    };
    for (const auto& c : cases) {
        auto col = column(0);
        col->value(Hdr::Elevation) = c.elevation;
        col->elevation_update();
        EXPECT_EQ(col->UpperIndex, c.upper) << c.elevation;
        EXPECT_EQ(col->LowerIndex, c.lower) << c.elevation;
        // The message is still pending after elevation_update, so a collector opened now catches
        // it at the flush.
        Reports reports;
        col->reports()->flush();
        EXPECT_EQ(reports.any("Bad elevation"), c.report) << c.elevation;
        bool checked = false;
        const std::string out = printed([&] { checked = col->elevation_check(); });
        EXPECT_EQ(checked, c.check) << c.elevation;
        // A refused surface prints the column.
        EXPECT_EQ(out.find("AANS_Column::elevation_printall() ") == 0, !c.check) << c.elevation;
    }
}

TEST(AansColumn, CubicTimeInterpolationMeetsTheNodes)
{
    auto c = column(0);
    for (int k = 0; k < 21; ++k) c->m_pTime[k] = 3.0f + 0.5f * k + 0.02f * k * k;
    for (int k : {0, 1, 9, 18, 19}) {
        // The setup selects the segment from node k to k + 1, and time_cubic then takes the
        // fraction along it. The values of k cover both end segments and the interior ones beside
        // them.
        c->time_cubic_setup(k);
        EXPECT_NEAR(c->time_cubic(0.0f), c->m_pTime[k], 1e-4f) << k;
        EXPECT_NEAR(c->time_cubic(1.0f), c->m_pTime[k + 1], 1e-4f) << k;
    }
    // Interior: the cubic through four nodes reproduces a quadratic.
    c->time_cubic_setup(9);
    const float x = 9.25f;
    EXPECT_NEAR(c->time_cubic(0.25f), 3.0f + 0.5f * x + 0.02f * x * x, 1e-4f);
    // At the ends the segment is straight.
    c->time_cubic_setup(19);
    // The straight midpoint is (19.72 + 21) / 2 = 20.36, where the quadratic would give 20.355;
    // the tolerance is tight enough to tell them apart.
    EXPECT_NEAR(c->time_cubic(0.5f), (c->m_pTime[19] + c->m_pTime[20]) / 2.0f, 1e-4f);
}

TEST(AansColumn, VelocityRangeAndIncrease)
{
    auto c = column(0);
    for (int k = 0; k < 21; ++k) c->m_pSlowness[k] = 1.0f / (1.0f + k);  // velocity 1000 (k + 1)
    // The minimum is taken from LowerIndex down, hence 6000 at node 5 and not 1000 at node 0.
    c->LowerIndex = 5;
    EXPECT_NEAR(c->velocity_max(), 21000.0, 0.01);
    EXPECT_NEAR(c->velocity_min(), 6000.0, 1e-3);
    c->velocityIncrease_update();
    EXPECT_EQ(c->m_arrays.count(Hdr::VelocityIncrease), 0u);  // not a valid column
    c->m_valid = true;
    // One outlying node spoils two differences, the step into node 7 and the step out of it to
    // node 8; both are set to 0. Node 0 has no node above it and is 0 too.
    c->m_pSlowness[7] = 0.001f;
    c->velocityIncrease_update();
    const float* v = c->array(Hdr::VelocityIncrease)->m_data;
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_NEAR(v[3], 1000.0f, 0.1f);
    EXPECT_FLOAT_EQ(v[7], 0.0f);
    EXPECT_FLOAT_EQ(v[8], 0.0f);
}

// ============================================================================
// Columns: times
// ============================================================================

TEST(AansColumn, ShotColumnTimes)
{
    struct Case {
        double z;
        float shot;
        int32_t upper;
        float fraction;
    };
    // A source above the column is pulled down to 99.99, a fraction 0.001 below node 0. Elevation
    // -35 is 13.5 nodes down, so it lies halfway between nodes 13 and 14.
    for (const auto& c : std::vector<Case>{{0.0, 0.0f, 10, 0.0f}, {500.0, 99.99f, 0, 0.001f}, {-35.0, -35.0f, 13, 0.5f}}) {
        auto col = column(0, 0.5f);
        col->Time->fill(1000000.0f);
        col->shot_set(c.z);
        EXPECT_NEAR(col->Shot, c.shot, 1e-4f) << c.z;
        EXPECT_EQ(col->Shot_UpperIndex, c.upper) << c.z;
        EXPECT_EQ(col->Shot_LowerIndex, c.upper + 1) << c.z;
        EXPECT_NEAR(col->m_shotWeightLower, c.fraction, 1e-3f) << c.z;
        EXPECT_NEAR(col->m_sourceSlowness, 0.5f, 1e-5f) << c.z;
        // Vertical times: distance from the source times 0.5.
        for (int k = 0; k < 21; ++k)
            EXPECT_NEAR(col->m_pTime[k], std::fabs(col->Shot - (100.0f - 10.0f * k)) * 0.5f, 1e-3f) << c.z << " " << k;
    }
}

TEST(AansColumn, CellUpdatesAndFlatPriors)
{
    // A prior whose times are all equal has no minimum: the straight
    // horizontal step everywhere.
    auto prior = column(0);
    auto c = column(1);
    // One horizontal step adds 10 * 0.5 = 5 to the prior's 40.
    prior->Time->fill(40.0f);
    c->Time->fill(1000000.0f);
    Reports reports;
    c->updateColumn_fast(prior);
    for (int k = 0; k < 21; ++k) EXPECT_FLOAT_EQ(c->m_pTime[k], 45.0f) << k;
    c->reports()->flush();
    EXPECT_TRUE(reports.messages().empty());

    // Neighbours still at the reset time leave a node unchanged.
    prior->Time->fill(1000000.0f);
    c->Time->fill(1000000.0f);
    // A real time at node 4 of the same column is not enough while the prior column has none.
    c->m_pTime[4] = 10.0f;
    c->node_update(5, -1);
    EXPECT_FLOAT_EQ(c->m_pTime[5], 1000000.0f);
}

TEST(AansColumn, MissingColumnsAreCountedPerSweep)
{
    auto c = column(4);
    auto reports = std::make_shared<AANS_ColumnReports>();
    c->reports_share(reports);
    Reports seen;
    // Each round misses the prior three times and the shot column once, so three rounds give 9 and
    // 3.
    for (int n = 0; n < 3; ++n) {
        c->updateColumn_nextToShot(nullptr);
        c->updateColumn_secondFromShot(nullptr, c);
        c->updateColumn_secondFromShot(c, nullptr);
        c->updateColumn_fast(nullptr);
    }
    EXPECT_TRUE(seen.messages().empty());
    EXPECT_EQ(reports->pending("prior.get()"), 9);
    EXPECT_EQ(reports->pending("shotCol.get()"), 3);
    reports->flush();
    EXPECT_EQ(seen.messages(), (std::vector<std::string>{"prior.get() (count 9)", "shotCol.get() (count 3)"}));
}

TEST(AansColumn, HomogeneousSweepsFollowTheStraightRay)
{
    for (const bool vti : {false, true}) {
        auto p = profile(40, 0.5f);
        Reports reports;
        if (vti)
            sweepVti(p, 0.0);
        else
            sweep(p, 0.0);
        EXPECT_TRUE(reports.messages().empty()) << vti;
        const int32_t source = p[0]->Shot_UpperIndex;
        ASSERT_EQ(source, 10);
        float before = 0.0f;
        for (size_t i = 1; i < p.size(); ++i) {
            const float t = p[i]->m_pTime[source];
            const float straight = 10.0f * static_cast<float>(i) * 0.5f;
            // Columns 1 and 2 are held only to the rule that time does not fall with distance, not
            // to the 2 percent.
            if (i >= 3) {
                EXPECT_NEAR(t, straight, 0.02f * straight) << (vti ? "vti " : "") << i;
            }
            EXPECT_GE(t, before) << (vti ? "vti " : "") << i;
            before = t;
        }
        // Off the source level too, far from the shot.
        const float t = p[30]->m_pTime[4];
        const float straight = std::sqrt(300.0f * 300.0f + 60.0f * 60.0f) * 0.5f;
        EXPECT_NEAR(t, straight, 0.03f * straight) << vti;
    }
}

TEST(AansColumn, AZeroSlownessSweepReportsOncePerSweep)
{
    // A new model's slowness is 0 on land: every column's prior is out of
    // range, and the sweep carries on.
    auto p = profile(40, 0.0f);
    Reports reports;
    sweep(p, 0.0);
    // Of the 40 columns, 37 go through updateColumn_fast; the shot column and the two after it do
    // not raise this message.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"prior->Slowness->min() > 0.01 (count 37)"}));
    for (const auto& c : p)
        for (int k = 0; k < 21; ++k) ASSERT_TRUE(std::isfinite(c->m_pTime[k]));
}
