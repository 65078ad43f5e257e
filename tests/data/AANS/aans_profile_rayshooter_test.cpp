#include "data/AANS/aans_profile.h"

#include "data/AANS/aans_column.h"

#include "tests/data/AANS/aans_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace Tarnwick;
using Tarnwick::Test::printed;

namespace {

// A level profile (surface just below elevation 0) of 81 nodes at spacing 5
// with the receiver at offset 300; v(depth) from the function, m/s.
std::shared_ptr<AANS_Profile> levelProfile(const std::function<double(double)>& velocity)
{
    auto p = std::make_shared<AANS_Profile>(81, 0.0, 5.0, 1);
    p->setLine(0.0, 0.0, 300.0, 0.0);
    for (int32_t i = 0; i < p->NumColumnsUsed; ++i) {
        AANS_Column& c = p->column(i);
        c.Elevation = -0.00001;
        for (int32_t k = 0; k < c.NodeCountZ; ++k)
            c.m_pSlowness[k] = static_cast<float>(1000.0 / velocity(5.0 * k));
    }
    return p;
}

// 200 columns: the profile's 62 and the shooter's 50, widened by 88.
std::shared_ptr<AANS_Profile_RayShooter> shooter(const std::shared_ptr<AANS_Profile>& p)
{
    auto s = std::make_shared<AANS_Profile_RayShooter>();
    s->prepare(p, 88 * 5.0);
    s->setShotZ(p->column_elevation(0) - 0.1);
    return s;
}

}  // namespace

TEST(AansRayShooter, GradientArrivalMatchesTheTurningRay)
{
    auto s = shooter(levelProfile([](double z) { return 1000.0 + 2.0 * z; }));
    ASSERT_TRUE(s->m_ready);
    EXPECT_EQ(s->m_columnCount, 200);
    EXPECT_NEAR(s->array2D("dvdz")->m_data[10][10], -2.0f, 1e-3f);  // z upward
    printed([&] { s->compute_paths(0.001); });
    ASSERT_FALSE(s->m_arrivalTimes.empty());
    const double expected = std::asinh(2.0 * 300.0 / (2.0 * 1000.0));  // (2 / g) asinh(g x / (2 v0)), g = 2
    EXPECT_NEAR(s->m_arrivalTimes[0], expected, 0.03 * expected);
    for (size_t i = 1; i < s->m_arrivalThetas.size(); ++i)
        EXPECT_GT(s->m_arrivalThetas[i], s->m_arrivalThetas[i - 1]);

    // One ray: it turns and emerges; the time counts whole steps only.
    s->shootRay(s->m_shot_z, 100.0 * M_PI / 180.0, 0.001, false);
    EXPECT_TRUE(s->m_emerged);
    EXPECT_FALSE(s->m_hitBottom);
    EXPECT_GT(s->m_maxDepthBelowSurface, 0.0);
    EXPECT_NEAR(s->m_rayTime / 0.001, std::round(s->m_rayTime / 0.001), 1e-6);
    EXPECT_EQ(static_cast<double>(s->m_rayPath.size() - 2), std::round(s->m_rayTime / 0.001));
}

TEST(AansRayShooter, UniformSectionHasNoTurningRay)
{
    auto s = shooter(levelProfile([](double) { return 1500.0; }));
    printed([&] { s->compute_paths(0.001); });
    EXPECT_TRUE(s->m_arrivalTimes.empty());
    s->shootRay(s->m_shot_z, 170.0 * M_PI / 180.0, 0.001, false);
    EXPECT_TRUE(s->m_hitBottom);
    EXPECT_FALSE(s->m_emerged);
}

TEST(AansRayShooter, NotReadyOrStalledRaysEnd)
{
    AANS_Profile_RayShooter none;
    none.prepare(nullptr, 0.0);
    EXPECT_FALSE(none.m_ready);
    EXPECT_EQ(none.array1D("Elevation"), nullptr);
    none.shootRay(0.0, 1.7, 0.001, false);
    printed([&] { none.compute_paths(0.001); });
    EXPECT_TRUE(none.m_rayPath.empty());
    EXPECT_TRUE(none.m_arrivalTimes.empty());

    // A section without velocity: the ray never moves and ends at the limit.
    auto s = shooter(levelProfile([](double) { return INFINITY; }));
    ASSERT_TRUE(s->m_ready);
    s->shootRay(s->m_shot_z, 100.0 * M_PI / 180.0, 0.001, false);
    EXPECT_FALSE(s->m_emerged);
    EXPECT_FALSE(s->m_hitBottom);
    EXPECT_EQ(s->m_stepCount, s->maxSteps(0.001));
    EXPECT_LE(s->m_stepCount, 1000000);
}
