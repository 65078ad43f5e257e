/*
 * Checks the simple shape renderers: points, circles, line segments, line collections, polygons
 * and rectangles. Shapes are placed at whole pixels so that sizes can be checked by counting
 * colours. The tests also follow the split between base and overlay: a point set or segment shown
 * just in the overlay leaves the world bounds invalid, so it cannot change the extent of the plot.
 */
#include "qt/Graphics/pr_shapes.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<Array_Float_1D> floats(std::vector<float> v)
{
    auto a = std::make_shared<Array_Float_1D>(v.size());
    std::copy(v.begin(), v.end(), a->m_data);
    return a;
}

}  // namespace

TEST(PRPoints, SymbolsLinesAndCircles)
{
    const auto v = pixelView(60, 60);
    PR_Points r;
    r.addPoint(10.0, 10.0);
    EXPECT_EQ(r.m_labels.size(), 1u);
    // One point with m_connect: a 9-pixel square and no line.
    QImage image = draw(r, v);
    // 81 is 9 times 9, so a joining line or a label would raise the count.
    EXPECT_EQ(countColour(image, QColor(0, 0, 0)), 81);

    r.addPoint(50.0, 10.0);
    image = draw(r, v);
    // The symbols reach 4 pixels from their centres at x = 10 and 50, so ink at x = 30 can come
    // from the line alone.
    EXPECT_FALSE(isWhite(image, 30, 49));  // the joining line

    r.m_cross = true;
    r.m_connect = false;
    image = draw(r, v);
    EXPECT_FALSE(isWhite(image, 6, 49 - 4));  // a cross corner
    // (6, 49) is the middle of the symbol's left side: a filled square covers it, the two
    // diagonals do not.
    EXPECT_TRUE(isWhite(image, 6, 49));       // crosses are not filled

    r.m_circles = true;
    image = draw(r, v);
    // m_cross is still set here, so the magenta centre shows that circles take precedence at the
    // point.
    EXPECT_EQ(image.pixelColor(10, 49), QColor(255, 0, 255));

    // Only in the overlay: drawn there, no world bounds.
    r.m_inBase = false;
    r.m_inOverlay = true;
    EXPECT_EQ(countColour(draw(r, v, Pass::Base), QColor(255, 0, 255)), 0);
    EXPECT_GT(countColour(draw(r, v, Pass::Overlay), QColor(255, 0, 255)), 0);
    EXPECT_FALSE(worldBounds(r).x->valid);
}

TEST(PRPoints, WorldBoundsAndMeanRemoval)
{
    PR_Points r;
    r.addPoint(0.0, 1.0);
    r.addPoint(10.0, 2.0);
    r.addPoint(10.0, 3.0);
    r.m_xMargin = 5.0;
    auto b = worldBounds(r);
    // The margin widens x from 0..10 to -5..15 and leaves y alone.
    EXPECT_DOUBLE_EQ(b.x->min, -5.0);
    EXPECT_DOUBLE_EQ(b.x->max, 15.0);
    EXPECT_DOUBLE_EQ(b.y->max, 3.0);

    // With m_boundY off the points no longer count in y, so the extra bounds alone give -7 for
    // both ends. A fixed x range is taken as it stands: m_xMargin is still 5, yet the maximum is
    // 100 and not 105.
    r.m_boundY = false;
    r.m_extraY = std::make_shared<Bounds>();
    r.m_extraY->update(-7.0);
    r.m_fixedX = true;
    r.m_xMax = 100.0;
    b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.y->min, -7.0);
    EXPECT_DOUBLE_EQ(b.y->max, -7.0);
    EXPECT_DOUBLE_EQ(b.x->max, 100.0);

    r.removeMeanY();
    // The mean of 1, 2 and 3 is 2, and it is subtracted from the stored values themselves.
    EXPECT_EQ(r.m_y, (std::vector<double>{-1.0, 0.0, 1.0}));

    // Cleared and refilled: one point with an empty label.
    r.m_labels[1] = "kept";
    r.clear();
    r.addPoint(4.0, 5.0);
    EXPECT_EQ(r.m_x, (std::vector<double>{4.0}));
    EXPECT_EQ(r.m_y, (std::vector<double>{5.0}));
    EXPECT_EQ(r.m_labels, (std::vector<std::string>{""}));
}

TEST(PRCircles, DiameterFromTheLargerScale)
{
    PR_Circles r;
    r.m_x = {10.0};
    r.m_y = {10.0};
    r.m_sizes = {10.0};
    r.m_colors = {QColor(0, 128, 0)};
    const auto v = viewOf(61, 21, 0, 30, -10, 30);  // sx = 2, sy = -0.5
    const QImage image = draw(r, v, Pass::Overlay);
    const auto columns = inkColumns(image, v->worldToScreenY(10.0));
    ASSERT_FALSE(columns.empty());
    // The size is in world units and uses the larger absolute scale: 10 * 2 = 20 pixels across,
    // where the y scale would give 5.
    EXPECT_NEAR(columns.back() - columns.front() + 1, 20, 1);
}

TEST(PRLineSegment, SelectionLabelAndPlacement)
{
    const auto v = pixelView(120, 60);
    PR_LineSegment r(0.0, 59.0, 101.0, 8.0, QColor(255, 0, 0), 1.0f);  // pixels (0, 0) to (101, 51)
    r.m_label = "P1";
    QImage image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
    // The white label box ends two pixels below the anchor (50, 25); the line
    // under it is covered.
    EXPECT_TRUE(isWhite(image, 51, 26));
    EXPECT_EQ(countColour(draw(r, v, Pass::Base), QColor(255, 0, 0)), 0);
    EXPECT_FALSE(worldBounds(r).x->valid);

    r.m_selected = true;
    // The label goes first, since its white box would hide part of the line. Selection then
    // replaces the red pen by a blue one, 3 rows thick at column 60.
    r.m_label.clear();
    image = draw(r, v, Pass::Overlay);
    EXPECT_GT(countColour(image, QColor(0, 0, 255)), 0);
    EXPECT_EQ(countColour(image, QColor(255, 0, 0)), 0);
    EXPECT_EQ(inkRuns(image, 60).front().second - inkRuns(image, 60).front().first + 1, 3);

    // m_inBase moves the segment from the overlay to the base, so it is drawn once, and from then
    // on it counts in the world bounds.
    r.m_inBase = true;
    EXPECT_EQ(countColour(draw(r, v, Pass::Overlay), QColor(0, 0, 255)), 0);
    EXPECT_GT(countColour(draw(r, v, Pass::Base), QColor(0, 0, 255)), 0);
    EXPECT_DOUBLE_EQ(worldBounds(r).x->max, 101.0);
}

TEST(PRLineCollection, PolylinesNeedEqualLengths)
{
    PR_LineCollection r;
    // Five x values against six y values are refused as a whole, not cut to the shorter length.
    // Five matching pairs give four segments, and a null line is ignored.
    r.addPolyline(floats({0, 1, 2, 3, 4}), floats({0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(r.m_lines.empty());
    r.addPolyline(floats({0, 10, 20, 30, 40}), floats({5, 5, 5, 5, 5}));
    EXPECT_EQ(r.m_lines.size(), 4u);
    r.addLine(nullptr);
    EXPECT_EQ(r.m_lines.size(), 4u);
    const QImage image = draw(r, pixelView(50, 20), Pass::Overlay);
    // x = 35 lies in the last segment, 30 to 40, so the polyline was drawn to its end.
    EXPECT_FALSE(isWhite(image, 35, 19 - 5));
}

TEST(PRPolygon, FilledGreyWithOutline)
{
    auto p = std::make_shared<Polygon>();
    p->addPoint(10, 10);
    p->addPoint(40, 10);
    p->addPoint(40, 40);
    p->addPoint(10, 40);
    PR_Polygon r(p);
    const QImage image = draw(r, pixelView(50, 50), Pass::Overlay);
    const QColor inside = image.pixelColor(25, 25);
    // grey 122 at alpha 115 over white
    EXPECT_NEAR(inside.red(), 255 - (255 - 122) * 115 / 255, 2);
    EXPECT_EQ(inside.red(), inside.blue());
    EXPECT_TRUE(isWhite(image, 5, 5));

    PR_Polygon empty(nullptr);
    // A null polygon is replaced by an empty one, so callers can add points through m_polygon at
    // once. Two points enclose no area and leave all 100 pixels white.
    ASSERT_TRUE(empty.m_polygon);
    empty.m_polygon->addPoint(1, 1);
    empty.m_polygon->addPoint(2, 2);
    EXPECT_EQ(countColour(draw(empty, pixelView(10, 10), Pass::Overlay), QColor(255, 255, 255)), 100);
}

TEST(PRRectangle, FillsBetweenTheCornersEitherWay)
{
    for (const bool reversed : {false, true}) {
        PR_Rectangle r;
        if (reversed)
            r.setRect(30.0, 10.0, 10.0, 20.0);
        else
            r.setRect(10.0, 10.0, 30.0, 20.0);
        const QImage image = draw(r, pixelView(40, 40));
        EXPECT_EQ(image.pixelColor(20, 39 - 15), QColor(200, 255, 200)) << reversed;
        // The fill covers 20 by 10 pixels for either order of the corners and has no outline,
        // which would add to the count or take from it.
        EXPECT_EQ(countColour(image, QColor(200, 255, 200)), 20 * 10) << reversed;
        EXPECT_FALSE(worldBounds(r).x->valid);
    }
}
