/*
 * Checks an example picture of three node layouts, first through its numbers and then through its
 * pixels. The first test groups each layout's flat list of nodes into columns by x and compares
 * their depths with the surface; the same world bounds frame the view that the second test draws
 * into. Pixel counts are lower limits, and a second instance must give an identical image.
 */
#include "qt/Graphics/pr_tomoexample.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Tarnwick;
namespace T = Tarnwick::Test;

namespace {

// The nodes of each column, by x, in list order.
std::map<double, std::vector<double>> columns(const PR_TomoExample::Nodes& nodes)
{
    // The map keys are exact doubles, so nodes join one column only if their x values are exactly
    // equal; a rounding difference would show up as more than 40 columns.
    std::map<double, std::vector<double>> out;
    for (const auto& [x, z] : nodes) out[x].push_back(z);
    return out;
}

}  // namespace

TEST(PR_TomoExample, ThreeLayoutsOfFortyColumnsOfTwelveNodes)
{
    PR_TomoExample e;
    EXPECT_NEAR(e.m_bottom, e.m_surfaceMin - 3000, 1e-9);
    EXPECT_NEAR(e.m_top, e.m_surfaceMax + 30, 1e-9);
    EXPECT_LT(e.m_offset3, e.m_offset2);
    EXPECT_LT(e.m_offset2, 0);
    for (const PR_TomoExample::Nodes* nodes : {&e.m_levelBottomNodes, &e.m_eikonalNodes, &e.m_fixedDepthNodes}) {
        const auto cols = columns(*nodes);
        ASSERT_EQ(cols.size(), 40u);
        EXPECT_EQ(cols.begin()->first, 50);
        EXPECT_EQ(cols.rbegin()->first, 3950);
        for (const auto& [x, zs] : cols) ASSERT_EQ(zs.size(), 12u) << x;
    }
    for (const auto& [x, zs] : columns(e.m_levelBottomNodes)) {
        EXPECT_NEAR(zs.front(), e.m_surface->get(static_cast<int32_t>(x)), 1e-3) << "first node at the surface";
        EXPECT_NEAR(zs.back(), e.m_bottom, 1e-2) << "deepest nodes on the flat bottom";
    }
    for (const auto& [x, zs] : columns(e.m_fixedDepthNodes))
        EXPECT_NEAR(e.m_surface->get(static_cast<int32_t>(x)) - zs.back(), 3000, 1e-2) << "3000 below the surface";
    const auto eik = columns(e.m_eikonalNodes);
    for (int m = 0; m < 12; ++m) {
        std::set<double> row;
        for (const auto& [x, zs] : eik) row.insert(zs[static_cast<size_t>(m)]);
        EXPECT_EQ(row.size(), 1u) << "row " << m << " is horizontal";
    }
    EXPECT_NEAR(eik.begin()->second.front(), e.m_surfaceMax + 30, 1e-9);

    const auto b = T::worldBounds(e);
    EXPECT_EQ(b.x->min, -600);
    EXPECT_EQ(b.x->max, 4600);
    // The layouts are stacked downwards: the upper limit comes from the unshifted one and the
    // lower from the one moved by m_offset3, the most negative offset, each with a margin of 1000.
    EXPECT_NEAR(b.y->max, e.m_top + 1000, 1e-9);
    EXPECT_NEAR(b.y->min, e.m_offset3 + e.m_bottom - 1000, 1e-9);
}

TEST(PR_TomoExample, DrawsSurfacesNodesAndCaptions)
{
    PR_TomoExample e;
    const auto b = T::worldBounds(e);
    const auto view = T::viewOf(520, 900, b.x->min, b.x->max, b.y->min, b.y->max, Viewport2D_Up);
    const QImage image = T::draw(e, view);
    // The view shows 5200 world units on 520 pixels, so 400 pixels per surface stand for roughly
    // 4000 units of line.
    EXPECT_GT(T::countColour(image, QColor(255, 0, 0)), 3 * 400) << "three red surfaces";
    EXPECT_GT(T::countColour(image, QColor(0, 0, 255)), 1000) << "blue nodes";
    EXPECT_GT(T::countColour(image, QColor(0, 0, 0)), 100) << "captions";
    // The two other runs draw the same picture.
    EXPECT_EQ(T::draw(*std::make_unique<PR_TomoExample>(), view), image);
}
