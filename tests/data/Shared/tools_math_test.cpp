#include "data/Shared/tools_math.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(MathTools, ConstructedState)
{
    MathTools tools;
    for (const auto& gain : {tools.m_gain1, tools.m_gain2, tools.m_gain3}) {
        ASSERT_TRUE(gain);
        EXPECT_EQ(gain->length, 1000u);
    }
    EXPECT_FALSE(tools.m_energyBackward || tools.m_energyForward || tools.m_ratio || tools.m_noisyCopy);
    EXPECT_EQ(tools.m_n, 0.0);
    EXPECT_EQ(tools.c0(), 0.0);
}

TEST(MathTools, PlaneFit)
{
    MathTools tools;
    auto plane = [](double u, double w) { return 1 + 2 * u - w; };
    tools.plane_add(plane(0, 0), 0, 0);
    tools.plane_add(plane(1, 0), 1, 0);
    EXPECT_FALSE(tools.plane_solve());  // two points
    tools.plane_add(plane(0, 1), 0, 1);
    ASSERT_TRUE(tools.plane_solve());
    EXPECT_NEAR(tools.c0(), 1.0, 1e-12);
    EXPECT_NEAR(tools.c1(), 2.0, 1e-12);
    EXPECT_NEAR(tools.c2(), -1.0, 1e-12);

    // Many points with a scatter about the plane.
    tools.plane_reset();
    EXPECT_NEAR(tools.c1(), 2.0, 1e-12);  // results kept over a reset
    for (int i = 0; i < 50; ++i) {
        const double u = i % 7, w = i % 5;
        tools.plane_add(plane(u, w) + ((i % 2) ? 0.01 : -0.01), u, w);
    }
    ASSERT_TRUE(tools.plane_solve());
    EXPECT_NEAR(tools.c1(), 2.0, 0.01);

    // Collinear points: the solver reports the singular system, all results 0.
    tools.plane_reset();
    for (int i = 0; i < 4; ++i) tools.plane_add(i, i, 2 * i);
    const auto before = ErrorReporter::instance().errorCount();
    EXPECT_TRUE(tools.plane_solve());
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_EQ(tools.c0(), 0.0);
    EXPECT_EQ(tools.c1(), 0.0);
    EXPECT_EQ(tools.c2(), 0.0);
}
