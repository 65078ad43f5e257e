/*
 * Compares TomoVNS point, profile and cross-section reads with values worked out by hand on the
 * small model that VnsFixture builds. The point tests rebuild the expected blend from squared
 * inverse-distance weights, down the column with w2 and across the cell corners, and then hold
 * profile_at against value_at. The section tests gather their output arrays in Section, some of
 * them prefilled so that untouched entries show. Refused reads are checked through the return
 * value and, for profile_at, through an output that must keep its old content.
 */
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsQuietly;

namespace {

// Squared vertical weights of the fixture's nodes 100 .. 60 for elevation e
// (node spacing 50: 0.05 d = 2.5).
std::vector<double> w2(double e)
{
    // For e = 90 the weights are 0.04, 1, 0.04, 0.0123 and 0.0059; a node 10 away gives 2.5 / 12.5
    // = 0.2, squared 0.04. They are not normalised, so the caller has to divide by their sum.
    std::vector<double> w;
    for (int k = 0; k < 5; ++k) {
        const double v = 2.5 / (std::fabs(e - (100.0 - 10.0 * k)) + 2.5);
        w.push_back(v * v);
    }
    return w;
}

}  // namespace

TEST(TomoVnsPoints, ValueAtWeightsEveryNodeOfTheColumn)
{
    VnsFixture f;
    f.layered = true;  // 1.0 at nodes 100 and 90, 0.5 below
    auto m = f.build();
    // At a node elevation that node has weight 1, the others still count.
    const auto w = w2(90.0);
    // This comes to 1.0691 / 1.0983, about 0.973 rather than 1.0, because the three lower nodes
    // pull the value down. The corner columns of the cell are alike here, so their lateral weights
    // cancel out.
    const double expected = (1.0 * (w[0] + w[1]) + 0.5 * (w[2] + w[3] + w[4])) / (w[0] + w[1] + w[2] + w[3] + w[4]);
    EXPECT_NEAR(m->value_at(1110.0, 2070.0, 90.0, Hdr::Slowness), expected, 1e-6);
    // Beyond the end nodes: the top and bottom values.
    EXPECT_FLOAT_EQ(m->value_at(1110.0, 2070.0, 130.0, Hdr::Slowness), 1.0f);
    EXPECT_FLOAT_EQ(m->value_at(1110.0, 2070.0, 20.0, Hdr::Slowness), 0.5f);
    EXPECT_FLOAT_EQ(m->value_at_depth(1110.0, 2070.0, 0.0, Hdr::Slowness), 1.0f);
    // Depth is counted down from the elevation 100, so depth 10 must give the same blend as
    // elevation 90.
    EXPECT_NEAR(m->value_at_depth(1110.0, 2070.0, 10.0, Hdr::Slowness), expected, 1e-6);
}

TEST(TomoVnsPoints, ValueAtWeightsTheCornersByDistance)
{
    VnsFixture f;
    auto m = f.build();
    // Writes straight into the stored trace: node 2 has elevation 100 - 2 * 10 = 80. The other
    // nodes stay at 0.5, so whatever exceeds 0.5 in the result comes from this one node.
    m->threeD_Get(Hdr::Slowness)->trace_if_present(1, 1)[2] = 1.0f;
    // Exactly on node (1, 1) at its node elevation 80: h = 1 there, (5 / 55)^2
    // at the corners 50 away and (5 / (5 + 50 sqrt 2))^2 at the diagonal.
    const double near = std::pow(5.0 / 55.0, 2.0);
    const double diagonal = std::pow(5.0 / (5.0 + 50.0 * std::sqrt(2.0)), 2.0);
    const auto w = w2(80.0);
    const double own = 1.0 * w[2] + 0.5 * (w[0] + w[1] + w[3] + w[4]);
    const double others = 0.5 * (w[0] + w[1] + w[2] + w[3] + w[4]);
    const double sum = w[0] + w[1] + w[2] + w[3] + w[4];
    // The cell has two corners at distance 50 and one on the diagonal, hence 2 * near + diagonal.
    // With near = 0.00826 and diagonal = 0.00436 the result is about 0.943: the vertical blend at
    // the node alone gives 0.953, and the other three corners lower it a little.
    const double expected = (own + others * (2 * near + diagonal)) / (sum * (1 + 2 * near + diagonal));
    EXPECT_NEAR(m->value_at(1050.0, 2050.0, 80.0, Hdr::Slowness), expected, 1e-6);
}

TEST(TomoVnsPoints, MissingArrayAndPositionsOffTheModel)
{
    VnsFixture f;
    auto m = f.build();
    // The fill value 7 is a marker: profile_at has to return false without writing to its output,
    // which is checked after the loop.
    auto out = std::make_shared<Array_Float_1D>(4);
    out->fill(7.0f);
    // A missing array reads as 0.1, whereas a position off the model reads as 0, so the two cases
    // can be told apart.
    EXPECT_FLOAT_EQ(m->value_at(1110.0, 2070.0, 90.0, "Nothing"), 0.1f);
    EXPECT_FALSE(m->profile_at(1110.0, 2070.0, 100.0, 10.0, "Nothing", out));
    // Past the covered columns (i = 5 uncovered) and off the grid.
    for (double x : {1230.0, 900.0}) {
        EXPECT_FLOAT_EQ(m->value_at(x, 2070.0, 90.0, Hdr::Slowness), 0.0f) << x;
        EXPECT_FLOAT_EQ(m->value_at_depth(x, 2070.0, 10.0, Hdr::Slowness), 0.0f) << x;
        EXPECT_FALSE(m->profile_at(x, 2070.0, 100.0, 10.0, Hdr::Slowness, out)) << x;
    }
    EXPECT_FLOAT_EQ(out->m_data[0], 7.0f);
    // Asking for an unknown name must not create an array of that name.
    EXPECT_FALSE(m->threeD_exists("Nothing"));
}

TEST(TomoVnsPoints, ProfileAtAgreesWithValueAtInsideTheNodes)
{
    VnsFixture f;
    f.layered = true;
    auto m = f.build();
    auto out = std::make_shared<Array_Float_1D>(40);
    ASSERT_TRUE(m->profile_at(1110.0, 2070.0, 119.0, 2.0, Hdr::Slowness, out));
    // The samples run from 119 down to 41 at odd elevations, so none falls on a node. Samples 0 to
    // 9 lie above the top node and 30 to 39 below the bottom one; they take the plain end values,
    // and 99 to 61 must match value_at.
    for (int32_t k = 0; k < 40; ++k) {
        const double e = 119.0 - 2.0 * k;
        const float expected = e >= 100.0 ? 1.0f : e <= 60.0 ? 0.5f : m->value_at(1110.0, 2070.0, e, Hdr::Slowness);
        EXPECT_NEAR(out->m_data[k], expected, 1e-5) << e;
    }
}

TEST(TomoVnsPoints, MissingCornerColumnIsReportedOnceAndSkipped)
{
    VnsFixture f;
    auto m = f.build();
    // Column i = 5 becomes covered after the arrays were made: its columns
    // are missing.
    auto cover = m->grid()->array_bool(Hdr::RayPath_Coverage, false);
    // The position now counts as covered although the column has no data. Reads at x = 1230
    // therefore go on with the corners at i = 4 and give 0.5, where
    // MissingArrayAndPositionsOffTheModel expects 0.
    for (int32_t j = 0; j < 5; ++j) cover->set(5, j, true);
    Tarnwick::Test::Reports reports;
    auto out = std::make_shared<Array_Float_1D>(50);
    for (int depth = 0; depth < 50; ++depth) {
        EXPECT_FLOAT_EQ(m->value_at_depth(1230.0, 2070.0, 5.0 + depth * 0.5, Hdr::Slowness), 0.5f);
        EXPECT_TRUE(m->profile_at(1230.0, 2070.0, 95.0, 0.5, Hdr::Slowness, out));
    }
    EXPECT_FLOAT_EQ(out->m_data[10], 0.5f);
    // A hundred reads leave just these two messages, so a repeated fault does not flood the log.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"nodez != 0", "nodev != 0"}));
}

// ---------------------------------------------------------------------------
// Cross sections
// ---------------------------------------------------------------------------

namespace {

// Output arrays for one section of n traces by m samples, indexed by trace first. The arrays are
// shared pointers, so a test can swap one for a wrong size.
struct Section {
    std::shared_ptr<Array_Float_2D> values;
    std::shared_ptr<Array_Bool_2D> mask;
    std::shared_ptr<Array_Float_1D> column;
    std::shared_ptr<Array_Bool_1D> valid;
    std::shared_ptr<Array_Double_1D> surface;
    Section(int32_t n, int32_t m)
        : values(std::make_shared<Array_Float_2D>(n, m)), mask(std::make_shared<Array_Bool_2D>(n, m)),
          column(std::make_shared<Array_Float_1D>(n)), valid(std::make_shared<Array_Bool_1D>(n)),
          surface(std::make_shared<Array_Double_1D>(n))
    {
        // -1 marks entries that a section call has not written.
        column->fill(-1.0f);
        surface->fill(-1.0);
    }
};

}  // namespace

TEST(TomoVnsSections, DepthSectionFromTheSurfaceWithEndValues)
{
    VnsFixture f;
    f.layered = true;
    auto m = f.build();
    m->grid_get(Hdr::Elevation)->fill(105.0f);  // above the top node 100
    Section s(5, 6);
    // X 1010 .. 1310: the last two traces lie past the covered columns.
    ASSERT_TRUE(m->vertical_cross_section_depth(0, 1010, 2070, 1310, 2070, 10.0, s.values, s.column, s.valid));
    // The traces are 75 apart: 1010, 1085, 1160, 1235 and 1310. The one at 1235 needs the
    // uncovered column i = 5, and 1310 is beyond the last node at 1250.
    const bool valid[] = {true, true, true, false, false};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(s.valid->get(i), valid[i]) << i;
    EXPECT_FLOAT_EQ(s.column->get(0), 105.0f);
    EXPECT_FLOAT_EQ(s.column->get(4), -1.0f);  // off the model: left alone
    // 105 (above the top: top slowness), 95, 85 (half way from 1 to 0.5), 75,
    // 65, 55 (below the bottom).
    const float expected[] = {1000, 1000, 1000.0f / 0.75f, 2000, 2000, 2000};
    // Values are velocities, 1000 / slowness. They fit a linear blend of the two nodes around a
    // sample: 0.75 at elevation 85, where the all-node weights of w2 would give about 0.742.
    for (int32_t j = 0; j < 6; ++j) EXPECT_NEAR(s.values->m_data[0][j], expected[j], 1e-2) << j;
}

TEST(TomoVnsSections, ElevationSectionMaskMarineWaterAndSizes)
{
    VnsFixture f;
    auto m = f.build();
    m->m_marineNodeLayout = true;
    Section s(3, 4);
    // Elevations 110, 100, 90, 80; a single-trace line, then off the model.
    ASSERT_TRUE(m->vertical_cross_section_elevation(0, 1110, 2070, 5000, 2070, 110, 80, s.values, s.mask, s.column,
                                                    s.valid, s.surface));
    EXPECT_TRUE(s.valid->get(0));
    EXPECT_FALSE(s.valid->get(2));
    EXPECT_DOUBLE_EQ(s.surface->get(2), 100.0);  // filled off the model too
    EXPECT_FLOAT_EQ(s.values->m_data[0][0], 1500.0f);  // water above the sea floor
    EXPECT_FLOAT_EQ(s.values->m_data[0][2], 2000.0f);
    EXPECT_FALSE(s.mask->m_data[0][0]);
    // Elevation 100 is the sea floor itself and already counts as inside the model; the mask is
    // false only for the water sample above it.
    EXPECT_TRUE(s.mask->m_data[0][1]);

    // With one trace there is no spacing to derive from n - 1. The line ends off the model at
    // 5000, so a valid trace shows that the start was taken.
    Section one(1, 4);
    ASSERT_TRUE(m->vertical_cross_section_elevation(0, 1110, 2070, 5000, 2070, 110, 80, one.values, one.mask,
                                                    one.column, one.valid, one.surface));
    EXPECT_TRUE(one.valid->get(0));  // at the line's start

    Section wrong(3, 4);
    // The mask has 5 samples against 4 in values, and the call must refuse such a mismatch. The
    // depth section below must likewise refuse a null column array.
    wrong.mask = std::make_shared<Array_Bool_2D>(3, 5);
    EXPECT_FALSE(m->vertical_cross_section_elevation(0, 1110, 2070, 5000, 2070, 110, 80, wrong.values, wrong.mask,
                                                     wrong.column, wrong.valid, wrong.surface));
    EXPECT_FALSE(m->vertical_cross_section_depth(0, 1110, 2070, 5000, 2070, 10, wrong.values, nullptr, wrong.valid));
}
