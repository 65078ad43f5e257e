/*
 * Checks how location symbols, sort-map cells and vertical profiles are placed and bounded. Each
 * test fills a small data object, hands it to its renderer and compares pixels or bounds with
 * hand-worked positions. Data missing from an object must be left missing: rendering may not add
 * it.
 */
#include "qt/Graphics/pr_locations.h"

#include "data/Refraction/verticalprofile_collection.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/location.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(PRLocationMap, DrawsTheWindowsListWithoutAMerge)
{
    PR_Location_Map r;
    auto l = std::make_shared<Location>();
    l->m_x = 20.0;
    l->m_y = 20.0;
    l->m_name = "L1";
    r.m_locations = {l};
    QImage image = draw(r, pixelView(80, 40), Pass::Overlay);
    EXPECT_EQ(image.pixelColor(20, 19), QColor(0, 0, 0));  // the circle below its anchor
    EXPECT_FALSE(inkColumns(image, 19 - 6).empty());        // the name above
    // The same row turns blank without names, which shows that its ink came from the name and not
    // from the circle.
    r.m_showNames = false;
    image = draw(r, pixelView(80, 40), Pass::Overlay);
    EXPECT_TRUE(inkColumns(image, 19 - 6).empty());
}

TEST(PRDeltaXDeltaYSortMap, CellBoundsAndSize)
{
    auto map = std::make_shared<DeltaX_DeltaY_Sort_Map>(25);
    // Cell {2, -1} of size 25 is centred at (50, -25), and the bounds reach one full cell size to
    // each side of that.
    map->m_fold[{2, -1}] = 7;
    PR_DeltaX_DeltaY_Sort_Map r(map);
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 25.0);
    EXPECT_DOUBLE_EQ(b.x->max, 75.0);
    EXPECT_DOUBLE_EQ(b.y->min, -50.0);
    EXPECT_DOUBLE_EQ(b.y->max, 0.0);
    auto c = std::make_shared<Bounds>();
    r.pri_ColorBounds(c, 0);
    EXPECT_DOUBLE_EQ(c->max, 7.0);
    // sx = 0.1: a 3-pixel square
    const QImage image = draw(r, viewOf(11, 11, 0, 100, -100, 0), Pass::Base, lockedColours(0.0, 10.0));
    // 25 world units at 0.1 pixels each are 2.5 pixels, drawn as 3, so 9 of the 121 pixels are
    // coloured.
    EXPECT_EQ(countColour(image, QColor(255, 255, 255)), 11 * 11 - 9);
}

TEST(PRVerticalProfileLocation, ArraysAndDepthMode)
{
    auto location = std::make_shared<VerticalProfile_Location>(0.0, 0.0, 300.0, 3);
    PR_VerticalProfile_Location r;
    r.m_location = location;
    location->array_get("Velocity")->m_data[0] = 1000.0f;
    // Without "Elevation": nothing drawn or bounded, and no array made.
    EXPECT_FALSE(worldBounds(r).x->valid);
    draw(r, pixelView(10, 10));
    EXPECT_FALSE(location->hasArray("Elevation"));

    auto e = location->array_get("Elevation");
    auto v = location->array_get("Velocity");
    const float elevations[3] = {290.0f, 270.0f, 250.0f};
    for (int i = 0; i < 3; ++i) {
        e->m_data[i] = elevations[i];
        v->m_data[i] = 1000.0f + 500.0f * i;
    }
    auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.y->min, 250.0);
    EXPECT_DOUBLE_EQ(b.x->max, 2000.0);
    // Depth is the surface elevation, 300, minus the node's elevation: 290, 270 and 250 become 10,
    // 30 and 50. The middle node is therefore expected at velocity 1500 and depth 30.
    r.m_elevationMode = false;
    b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.y->max, 50.0);  // 300 - 250
    const auto view = viewOf(101, 61, 1000, 2000, 0, 60);
    const QImage image = draw(r, view);
    EXPECT_FALSE(isWhite(image, view->worldToScreenX(1500.0), view->worldToScreenY(30.0)));
}
