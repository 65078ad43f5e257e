/*
 * Inverts first-arrival picks of weight, time and offset into slowness by depth, through two
 * classes. Each test loads picks, runs the inversion once and then reads the success flag, the
 * slowness and the modelled times. Synthetic picks from a velocity gradient or a uniform velocity
 * give known answers to compare with. Both classes need an offset span of ten node spacings and a
 * total weight of 1000, and the refusal cases sit close to those limits. Times are in milliseconds
 * and slowness in ms per metre, so 1000 / slowness is m/s.
 */
#include "data/AANS/aans_profileinversion.h"

#include "data/Shared/array_velmora.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// First arrivals over a linear velocity gradient v(z) = v0 + k z: the
// turning wave t(x) = (2 / k) asinh(k x / (2 v0)) seconds.
double gradientTime(double offset, double v0, double k)
{
    // The factor 2000 instead of 2 turns seconds into milliseconds. With v0 = 800 and k = 1.5,
    // offset 1500 gives 1333.3 * asinh(1.406), about 1522 ms.
    return 2000.0 / k * std::asinh(k * offset / (2.0 * v0));
}

}  // namespace

TEST(AANSProfileInversion, GradientFirstArrivalsAreFitted)
{
    AANS_ProfileInversion inversion(100, 10.0);
    // The arguments are weight, time, offset. The weights are far above the needed total, so the
    // fit alone decides this test.
    for (double x = 50; x <= 1500; x += 10) inversion.sample_add(10000, gradientTime(x, 800, 1.5), x);
    ASSERT_TRUE(inversion.run());
    EXPECT_FALSE(inversion.declined());
    EXPECT_LT(inversion.residual_mean(), 1.0);
    const auto& s = *inversion.slowness();
    ASSERT_EQ(s.length, 100u);
    // The gradient comes back down to the deepest rays (the turning depth
    // of offset 1500 is 387); below them the velocity is held.
    EXPECT_GT(inversion.depth_deepest(), 300.0);
    EXPECT_LE(inversion.depth_deepest(), 400.0);
    // Stops 20 m above the deepest ray, leaving out the last nodes before the velocity is held.
    // Node 10, at depth 100, must give 950 m/s within 20.
    for (int32_t j = 0; j * 10.0 < inversion.depth_deepest() - 20.0; ++j)
        EXPECT_NEAR(1000.0 / s.m_data[j], 800.0 + 1.5 * 10.0 * j, 20.0) << "depth " << j * 10;
    for (uint64_t j = 0; j < s.length; ++j) {
        // The velocity limits hold for all nodes, also below the rays; the 1e-9 absorbs rounding
        // in the division.
        EXPECT_GE(1000.0 / s.m_data[j], 800.0 - 1e-9);
        EXPECT_LE(1000.0 / s.m_data[j], 20000.0 + 1e-9);
    }
    // One modelled pick per distinct offset, in ascending order.
    const auto& modelled = inversion.picks_modelled();
    // Offsets 50 to 1500 in steps of 10 make 1450 / 10 + 1 = 146 entries.
    ASSERT_EQ(modelled.size(), 146u);
    EXPECT_EQ(modelled.front().first, 50.0);
    EXPECT_EQ(modelled.back().first, 1500.0);
    for (const auto& [offset, time] : modelled) EXPECT_NEAR(time, gradientTime(offset, 800, 1.5), 2.0) << offset;
}

TEST(AANSProfileInversion, DeclinesWithoutEnoughToGoOn)
{
    struct Case {
        const char* what;
        double spacing;
        std::function<void(AANS_ProfileInversion&)> samples;
    };
    const Case cases[] = {
        {"no samples", 10, [](AANS_ProfileInversion&) {}},
        {"span below ten node spacings", 10,
         [](AANS_ProfileInversion& a) {
             // Offsets 100 to 190 span 90, just short of 10 * 10, while the weights add to 10000,
             // so the span alone causes the refusal.
             for (double x = 100; x < 199; x += 10) a.sample_add(1000, x, x);
         }},
        {"weights below 1000", 10,
         [](AANS_ProfileInversion& a) {
             // Ten weights of 99 add to 990, just under the limit, over a sufficient span of 900.
             for (double x = 100; x <= 1000; x += 100) a.sample_add(99, x, x);
         }},
        {"times that do not grow", 10,
         [](AANS_ProfileInversion& a) {
             for (double x = 100; x <= 1000; x += 100) a.sample_add(10000, 0.0, x);
         }},
        {"no spacing", 0,
         [](AANS_ProfileInversion& a) {
             // Picks that would pass at a normal spacing, so the zero spacing is what is tested.
             for (double x = 100; x <= 1000; x += 100) a.sample_add(10000, x, x);
         }},
    };
    for (const Case& c : cases) {
        AANS_ProfileInversion inversion(20, c.spacing);
        c.samples(inversion);
        EXPECT_FALSE(inversion.run()) << c.what;
        EXPECT_TRUE(inversion.declined()) << c.what;
        // After a refusal the slowness array still exists but holds zeros, so run() has to be
        // checked before dividing by its values.
        for (uint64_t j = 0; j < inversion.slowness()->length; ++j)
            EXPECT_EQ(inversion.slowness()->m_data[j], 0.0) << c.what;
        EXPECT_TRUE(inversion.picks_modelled().empty()) << c.what;
    }
}

namespace {

// Picks t = x / 1500 at offsets 10 .. 500 on a profile of 41 nodes at spacing 2.
AANS_Profile_Test1D uniformPicks(double weight, double lastOffset)
{
    AANS_Profile_Test1D t(41, 2.0);
    // Dividing by 1.5 gives milliseconds at 1500 m/s: offset 300 arrives at 200 ms. The order in a
    // pick is weight, time, offset, as in sample_add().
    for (double x = 10; x <= lastOffset; x += 10) t.m_picks.push_back({weight, x / 1.5, x});
    return t;
}

}  // namespace

TEST(AANSProfileTest1DUpdate, InvertsUniformPicksOnTheLevelProfile)
{
    auto t = uniformPicks(100, 500);
    t.update();
    ASSERT_TRUE(t.UpdateOK);
    EXPECT_GT(t.m_maxRayDepth, 0.0);
    const auto& s = *t.slowness();
    ASSERT_EQ(s.length, 41u);
    for (uint64_t k = 0; k < s.length; ++k) {
        ASSERT_TRUE(std::isfinite(s.m_data[k])) << k;
        // The upper limit here is 21000 m/s, not the 20000 that the direct inversion is held to.
        EXPECT_GE(1000.0 / s.m_data[k], 800.0 - 1e-6) << k;
        EXPECT_LE(1000.0 / s.m_data[k], 21000.0 + 1e-6) << k;
    }
    // The shallow nodes carry the picks' velocity; the predicted curve has
    // one entry per distinct offset and fits the picks.
    EXPECT_NEAR(1000.0 / s.m_data[0], 1500.0, 150.0);
    EXPECT_EQ(t.m_predictedCurve.size(), 50u);
    // A loose bound in milliseconds, against 333 ms for the farthest pick.
    EXPECT_LT(t.m_meanAbsResidual, 15.0);
}

TEST(AANSProfileTest1DUpdate, RefusesNarrowOrLightPicks)
{
    struct Case {
        const char* what;
        double weight;
        double lastOffset;
        bool ok;
    };
    // 41 nodes at spacing 2: the offsets must span 20, the weights add to 1000.
    const Case cases[] = {
        {"span 10 below 20", 500, 20, false},
        {"span 20 reaches 10 spacings", 500, 30, true},
        {"weight 990 below 1000", 11, 900, false},
        {"weight 1000", 10, 1000, true},
    };
    for (const auto& c : cases) {
        auto t = uniformPicks(c.weight, c.lastOffset);
        t.update();
        EXPECT_EQ(t.UpdateOK, c.ok) << c.what;
    }
    AANS_Profile_Test1D none(41, 2.0);
    none.update();
    EXPECT_FALSE(none.UpdateOK);
}

TEST(AANSProfileTest1DUpdate, PicksOfOneRoundedOffsetShareOneCurveEntry)
{
    auto t = uniformPicks(100, 500);
    // Makes 51 picks, but the curve is keyed by the rounded offset and stays at 50 entries.
    t.m_picks.push_back({100, 100.2 / 1.5, 100.2});  // rounds to 100 like an earlier pick
    t.update();
    ASSERT_TRUE(t.UpdateOK);
    EXPECT_EQ(t.m_predictedCurve.size(), 50u);
}

TEST(AANSProfileTest1DUpdate, FallingOrFlatPicksStartAtTheLowerLimits)
{
    for (double slope : {0.0, -0.1}) {
        AANS_Profile_Test1D t(41, 2.0);
        // Slope -0.1 lets the times fall from 49 ms at offset 10 to 30 ms at 200. Span 190 and
        // total weight 2000 meet the limits, so the update must cope with these times, not refuse
        // them.
        for (double x = 10; x <= 200; x += 10) t.m_picks.push_back({100, 50.0 + slope * x, x});
        t.update();
        ASSERT_TRUE(t.UpdateOK) << slope;
        for (uint64_t k = 0; k < t.slowness()->length; ++k) {
            const double v = 1000.0 / t.slowness()->m_data[k];
            // Both bounds sit in one condition, which a NaN velocity also fails, as does the
            // infinite velocity of a zero slowness.
            EXPECT_TRUE(v >= 800.0 - 1e-6 && v <= 21000.0 + 1e-6) << slope << " node " << k << " v " << v;
        }
    }
}
