/*
 * Checks how a TomoVNS fills water nodes, reads columns by position and resamples them, on small
 * models from VnsFixture. Each test builds its own model, writes a few node values through raw
 * column pointers, runs an operation and compares columns or index and weight arrays. Position
 * lookups depend on order: locate() on the grid selects the point that the next column_get reads.
 */
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::columnOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsPrinted;

namespace {

std::shared_ptr<Array_Float_1D> floatsOf(const std::vector<float>& v)
{
    auto a = std::make_shared<Array_Float_1D>(v.size());
    for (size_t k = 0; k < v.size(); ++k) a->m_data[k] = v[k];
    return a;
}

// Column (i, j) of NodeZ set to the given elevations.
void setNodeZ(TomoVNS& m, int32_t i, int32_t j, const std::vector<float>& z)
{
    // The pointer is used unchecked, so (i, j) must be a covered node and z no longer than the
    // column.
    float* c = m.threeD_Get(Hdr::NodeZ)->trace_if_present(i, j);
    for (size_t k = 0; k < z.size(); ++k) c[k] = z[k];
}

}  // namespace

// ============================================================================
// Water layer
// ============================================================================

TEST(TomoVnsWater, NodesAboveTheWaterBottomTakeTheWaterSlowness)
{
    VnsFixture f;
    auto model = f.build();
    auto depth = model->grid_get(Hdr::WaterDepth);
    auto bottom = std::make_shared<Array_Float_2D>(6, 5);
    bottom->fill(-20.0f);
    model->grid_set(Hdr::WaterBottom, bottom);
    depth->fill(5.0f);
    depth->set(2, 2, 0.1f);  // not water
    model->dataStore()->value_set_double(Hdr::WaterVelocity, 1500.0);
    // The comparison with the bottom is strict: the node at -19.999 becomes water, the one at
    // exactly -20 does not. Column (2, 2) also has nodes above the bottom, but its depth of 0.1
    // keeps it unchanged.
    setNodeZ(*model, 1, 1, {-19.999f, -20.0f, -30.0f, -40.0f, -50.0f});
    setNodeZ(*model, 2, 2, {0.0f, -5.0f, -30.0f, -40.0f, -50.0f});
    model->water_set();
    // Slowness is 1000 / velocity, so 1500 gives about 0.667.
    const float water = 1000.0f / 1500.0f;
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 1, 1), (std::vector<float>{water, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 2, 2), std::vector<float>(5, 0.5f));

    // Without a "WaterBottom" grid nothing changes.
    model->grid_remove(Hdr::WaterBottom);
    // The first run left water in the top node; without this refill the column could not come out
    // uniform.
    model->threeD_Get(Hdr::Slowness)->fill(0.5f);
    model->water_set();
    EXPECT_EQ(columnOf(*model, Hdr::Slowness, 1, 1), std::vector<float>(5, 0.5f));
}

TEST(TomoVnsWater, MarineLayoutRaisesNodesToAboveTheWaterVelocity)
{
    // The floor is 1.05 times the water velocity: 1500 gives 1575, so 1400 is raised and 1600
    // stays. The limited values 800 and 9000 give 840 and 9450.
    struct Case {
        double waterVelocity;
        float velocity;
        float expected;
    };
    // 500 acts as 800, 12000 as 9000; slowness 0 (no velocity) stays 0.
    const Case cases[] = {{1500, 1400, 1575}, {1500, 1600, 1600}, {500, 700, 840}, {12000, 2000, 9450}};
    for (const auto& c : cases) {
        VnsFixture f;
        auto model = f.build();
        model->dataStore()->value_set_double(Hdr::WaterVelocity, c.waterVelocity);
        float* s = model->threeD_Get(Hdr::Slowness)->trace_if_present(1, 1);
        s[0] = 1000.0f / c.velocity;
        s[1] = 0.0f;
        model->water_set_marine();  // not marine: nothing
        EXPECT_FLOAT_EQ(s[0], 1000.0f / c.velocity);
        model->m_marineNodeLayout = true;
        // With the flag on, water_set applies the floor too; s still points into the column and
        // shows the result.
        model->water_set();
        EXPECT_NEAR(1000.0f / s[0], c.expected, 0.01f) << c.velocity;
        EXPECT_EQ(s[1], 0.0f);
    }
}

// ============================================================================
// Columns and resampling
// ============================================================================

TEST(TomoVnsColumns, ColumnAtALocatedPointIsBilinear)
{
    VnsFixture f;
    auto model = f.build();
    auto s = model->threeD_Get(Hdr::Slowness);
    // The top value encodes its node, 23 for (2, 3); uncovered nodes have no column and are
    // skipped.
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (float* c = s->trace_if_present(i, j)) c[0] = 10.0f * i + j;
    std::vector<float> out(5, -1.0f);
    // On node (2, 3): that node's column.
    model->grid()->locate(1100.0, 2150.0);
    ASSERT_TRUE(model->column_get(s, out.data(), true));
    EXPECT_FLOAT_EQ(out[0], 23.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    // Midway between four nodes: their average.
    model->grid()->locate(1125.0, 2125.0);
    ASSERT_TRUE(model->column_get(s, out.data(), false));
    EXPECT_NEAR(out[0], (22.0f + 23.0f + 32.0f + 33.0f) / 4.0f, 1e-4);

    // A corner without a column: false, out unchanged; the check says why.
    out.assign(5, -1.0f);
    // The cell at 4.5 and 0.5 steps reaches i = 5, which has no column. The last argument decides
    // whether the refusal is printed.
    model->grid()->locate(1225.0, 2025.0);
    EXPECT_EQ(vnsPrinted([&] { EXPECT_FALSE(model->column_get(s, out.data(), true)); }),
              "TomoVNS::check_index ERROR invalid x 5 y 0\n");
    EXPECT_EQ(vnsPrinted([&] { EXPECT_FALSE(model->column_get(s, out.data(), false)); }), "");
    EXPECT_EQ(out, std::vector<float>(5, -1.0f));
}

TEST(TomoVnsColumns, ResamplingPlanPairsNodesAroundEachSample)
{
    VnsFixture f;
    auto model = f.build();
    auto nodes = floatsOf({100, 90, 70});
    // The weight below is the share of the gap already passed: 82.5 between 90 and 70 gives (90 -
    // 82.5) / 20 = 0.375. Beyond either end both indices name the end node.
    ASSERT_TRUE(model->resample_setup(nodes, 105.0f, 7.5f, 6));
    // Samples 105, 97.5, 90, 82.5, 75, 67.5.
    const std::vector<int32_t> below = {0, 1, 1, 2, 2, 2};
    const std::vector<float> weightBelow = {1.0f, 0.25f, 1.0f, 0.375f, 0.75f, 0.0f};
    const std::vector<int32_t> above = {0, 0, 0, 1, 1, 2};
    for (int32_t h = 0; h < 6; ++h) {
        EXPECT_EQ(model->m_resampleIndexBelow->m_data[h], below[h]) << h;
        EXPECT_FLOAT_EQ(model->m_resampleWeightBelow->m_data[h], weightBelow[h]) << h;
        EXPECT_EQ(model->m_resampleIndexAbove->m_data[h], above[h]) << h;
        EXPECT_FLOAT_EQ(model->m_resampleWeightAbove->m_data[h], 1.0f - weightBelow[h]) << h;
    }
    // A plan holds at least two samples, even when fewer are asked for.
    for (int32_t count : {0, 1}) {
        ASSERT_TRUE(model->resample_setup(nodes, 100.0f, 1.0f, count));
        EXPECT_EQ(model->m_resampleZ->length, 2u);
    }
    // Null nodes are refused and the previous plan stays.
    EXPECT_FALSE(model->resample_setup(nullptr, 100.0f, 1.0f, 4));
    EXPECT_EQ(model->m_resampleZ->length, 2u);
    // Elevations that do not fall: one report, the top node everywhere.
    Reports reports;
    ASSERT_TRUE(model->resample_setup(floatsOf({10, 20, 30}), 15.0f, 1.0f, 100));
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"NodeZ must decrease in value"}));
    EXPECT_EQ(model->m_resampleIndexBelow->m_data[50], 0);
}

TEST(TomoVnsColumns, ProfileAtNodeListsTheHeldArraysDownTheNearestColumn)
{
    VnsFixture f;
    auto model = f.build();
    // 2.4 and 2.8 steps from the origin round to 2 and 3.
    auto table = model->profile_at_node(1120.0, 2140.0);  // nearest node (2, 3)
    EXPECT_EQ(table->m_name, "Profile");
    ASSERT_EQ(table->row_count(), 5);
    EXPECT_EQ(table->column_name(0), "index");
    EXPECT_EQ(table->column_name(1), Hdr::NodeZ);
    EXPECT_EQ(table->column_name(2), Hdr::Slowness);
    EXPECT_EQ(table->getInt32Or(4, 0, -1), 4);
    EXPECT_NEAR(table->getDouble(1, 1), 90.0, 1e-3);
    EXPECT_DOUBLE_EQ(table->getDouble(3, 2), 0.5);
    // Uncovered column i = 5, a point off the grid and uncovered node (0, 4): each gives a table
    // without rows, not null.
    for (const auto& p : std::vector<std::pair<double, double>>{{1250.0, 2000.0}, {5000.0, 2000.0}, {1000.0, 2200.0}})
        EXPECT_EQ(model->profile_at_node(p.first, p.second)->row_count(), 0) << p.first << "," << p.second;
}
