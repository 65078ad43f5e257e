/*
 * Checks three one-dimensional interpolators with small hand-computed inputs: weights between
 * falling depth nodes, gap filling along a line of cells, and a profile sampled at even steps. The
 * cases cover positions between nodes, on nodes and outside the range, where the end value holds.
 * They also fix what remains after rejected input or a clear.
 */
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarnwick;

TEST(Interpolator_Nodes, WeightsAboveBetweenAndBelowTheNodes)
{
    const std::vector<float> z = {0.0f, -10.0f, -30.0f};
    Interpolator_Nodes nodes;
    nodes.insertNodes(z.data(), 3);
    EXPECT_EQ(nodes.count(), 3);
    EXPECT_EQ(nodes.first(), 0.0f);
    EXPECT_EQ(nodes.last(), -30.0f);
    struct Case {
        float z;
        int32_t i0;
        float w0;
        int32_t i1;
        float w1;
    };
    // i0 is the deeper node of the pair and i1 the one above it; the weights sum to 1. For -25,
    // between -10 and -30, node 2 gets (25 - 10) / 20 = 0.75 and node 1 the remaining 0.25.
    // Outside the nodes the full weight goes to the nearest end, and below the last node it is
    // carried by w1.
    for (const Case& c : std::vector<Case>{{-20.0f, 2, 0.5f, 1, 0.5f},
                                           {-25.0f, 2, 0.75f, 1, 0.25f},
                                           {-10.0f, 1, 1.0f, 0, 0.0f},
                                           {5.0f, 0, 1.0f, 0, 0.0f},
                                           {0.0f, 0, 1.0f, 0, 0.0f},
                                           {-40.0f, 2, 0.0f, 2, 1.0f}}) {
        nodes.weights(c.z);
        EXPECT_EQ(nodes.i0, c.i0) << c.z;
        EXPECT_FLOAT_EQ(nodes.w0, c.w0) << c.z;
        EXPECT_EQ(nodes.i1, c.i1) << c.z;
        EXPECT_FLOAT_EQ(nodes.w1, c.w1) << c.z;
    }
}

TEST(Interpolator_Nodes, RejectedNodeListsLeaveNoNodes)
{
    const std::vector<float> good = {0.0f, -10.0f};
    struct Case {
        std::vector<float> z;
        int32_t n;
        const char* message;
    };
    // Equal neighbours are rejected like rising ones, so the nodes must fall strictly.
    for (const Case& c : std::vector<Case>{{{0.0f, 0.0f, -10.0f}, 3, "NodeZ must decrease in value"},
                                           {{0.0f, 5.0f}, 2, "NodeZ must decrease in value"},
                                           {{}, 0, "insertNodes not ok"}}) {
        Interpolator_Nodes nodes;
        // A valid list and a look-up first, so that the object has old nodes and weights when the
        // bad list arrives.
        nodes.insertNodes(good.data(), 2);
        nodes.weights(-5.0f);
        Tarnwick::Test::Reports reports;
        nodes.insertNodes(c.z.data(), c.n);
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(nodes.count(), 0);
        EXPECT_TRUE(nodes.nodes().empty());
        // Later look-ups report and keep the last weights.
        nodes.weights(-1.0f);
        EXPECT_TRUE(reports.any("interpolator not ok"));
        // These are the weights of the look-up at -5. Had -1 been worked out from the old nodes,
        // w1 would be 0.9.
        EXPECT_EQ(nodes.i0, 1);
        EXPECT_FLOAT_EQ(nodes.w1, 0.5f);
    }
}

TEST(Interpolator_Line, FillsGapsLinearlyAndEndsConstant)
{
    Interpolator_Line line(10);
    // With no value set there is nothing to spread, and fill reports failure.
    EXPECT_FALSE(line.fill());
    line.set_value(4, 7.0);
    line.set_value(-1, 100.0);  // ignored
    line.set_value(10, 100.0);  // ignored
    ASSERT_TRUE(line.fill());
    // A single value fills the whole line.
    for (int32_t i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(line.output()->m_data[i], 7.0) << i;

    line.clear();
    EXPECT_FALSE(line.fill());
    line.set_value(2, 1.0);
    line.set_value(6, 5.0);
    ASSERT_TRUE(line.fill());
    // Between cells 2 and 6 the value rises by (5 - 1) / 4 = 1 per cell. Cell 4 is 3, which shows
    // that the 7 from before the clear is gone.
    const std::vector<double> expected = {1, 1, 1, 2, 3, 4, 5, 5, 5, 5};
    for (int32_t i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(line.output()->m_data[i], expected[i]) << i;
    EXPECT_EQ(line.MinX, 2);
    EXPECT_EQ(line.MaxX, 6);
}

TEST(Interpolator_1D, LinearBetweenEntriesAndClampedOutside)
{
    // Five entries going down from 100 in steps of 10, so entry k lies at 100 - 10k and the last
    // at 60.
    Interpolator_1D profile(5, 100.0, 10.0);
    EXPECT_DOUBLE_EQ(profile.end(), 60.0);
    for (int k = 0; k < 5; ++k) profile.values()->m_data[k] = 1.0f + 2.0f * k * k;  // 1, 3, 9, 19, 33
    struct Case {
        double x;
        float v;
    };
    // 65 lies halfway between entries 3 and 4, giving (19 + 33) / 2 = 26. As positions fall with
    // the index, 500 is clamped to the first entry and 0 to the last.
    for (const Case& c : std::vector<Case>{{95.0, 2.0f},
                                           {100.0, 1.0f},
                                           {500.0, 1.0f},
                                           {0.0, 33.0f},
                                           {60.0, 33.0f},
                                           {65.0, 26.0f},
                                           {80.0, 9.0f}})
        EXPECT_FLOAT_EQ(profile.value(c.x), c.v) << c.x;
}
