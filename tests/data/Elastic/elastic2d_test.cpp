#include "data/Elastic/elastic2d.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

TEST(Elastic2DNodeDefinition, ValueAtDepth)
{
    // Nodes at depths 0, 10 and 30 with vp 100, 200, 600.
    Elastic2D_NodeDefinition d(3);
    const double depths[] = {0.0, 10.0, 30.0};
    const double vps[] = {100.0, 200.0, 600.0};
    for (int i = 0; i < 3; ++i) {
        d.nodes[i]->value[0] = depths[i];
        d.nodes[i]->value[1] = vps[i];
        d.nodes[i]->value[3] = 2000.0 + i;
    }
    struct Case {
        int column;
        double depth;
        double value;
    };
    const Case cases[] = {
        {1, 0.05, 100.0},  // above 0.1: the first node
        {1, 5.0, 150.0},   {1, 10.0, 200.0}, {1, 20.0, 400.0},
        {1, 30.0, 600.0},  // at the last depth
        {1, 99.0, 600.0},  // beyond it
        {0, 25.0, 25.0},   {3, 20.0, 2001.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(d.value_at_depth(c.column, c.depth), c.value) << c.column << " " << c.depth;

    const Reports reports;
    EXPECT_DOUBLE_EQ(d.value_at_depth(4, 5.0), 1.0);
    EXPECT_DOUBLE_EQ(d.value_at_depth(-1, 5.0), 1.0);
    ASSERT_EQ(reports.lines().size(), 2u);
    EXPECT_NE(reports.lines()[0].find("FILE data/Elastic/elastic2d "), std::string::npos);
    EXPECT_NE(reports.lines()[0].find("MESSAGE att"), std::string::npos);
}
