#include "data/DelayTime/delaytime_vti.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;

namespace {
constexpr double kHalfPi = 1.5707963267948966;
}

TEST(DelayTime_VTI, NewStackIsTwentyIsotropicLayers)
{
    DelayTime_VTI vti;
    ASSERT_EQ(vti.m_layers.size(), 20u);
    for (const auto& layer : vti.m_layers) {
        EXPECT_EQ(layer->m_v0, 1000.0);
        EXPECT_EQ(layer->m_thickness, 1.0);
        EXPECT_EQ(layer->velocity(0.7), 1000.0);
    }
    DelayTime_VTI_Layer l;
    l.m_epsilon = 0.1;
    EXPECT_DOUBLE_EQ(l.velocity(kHalfPi), 1100.0);
}

TEST(DelayTime_VTI, RayAngleFollowsSnellsLaw)
{
    // Isotropic layers: the start angle already satisfies Snell's law.
    DelayTime_VTI_Layer below;
    below.m_v0 = 2000.0;
    below.m_angle = kHalfPi;
    DelayTime_VTI_Layer top;
    top.m_v0 = 1000.0;
    EXPECT_NEAR(top.ray_angle(below), std::asin(0.5), 1e-12);
    EXPECT_EQ(top.m_angle, top.ray_angle(below));

    // Anisotropic layer above: sin(theta) / v(theta) = 1 / v_below to within
    // the last pass's step (0.000486 rad / 10).
    top.m_epsilon = 0.2;
    top.m_delta = 0.1;
    const double theta = top.ray_angle(below);
    EXPECT_NEAR(std::sin(theta) / top.velocity(theta), 1.0 / 2000.0, 1e-7);
    EXPECT_GT(theta, std::asin(0.5));

    // A slower layer below turns the ray to the search limit.
    DelayTime_VTI_Layer slow;
    slow.m_v0 = 500.0;
    slow.m_angle = kHalfPi;
    DelayTime_VTI_Layer fast;
    fast.m_v0 = 1000.0;
    const double limited = fast.ray_angle(slow);
    EXPECT_GE(limited, std::asin(0.99999));
    EXPECT_LE(limited, 1.570796326);
}
