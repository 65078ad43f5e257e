/*
 * Checks the outline built around shot points, first through compute, which takes shot tables and
 * returns a polygon, then through addPoint and hull called directly. Rows flagged as killed are
 * left out before the outline is formed, so a table with only such rows gives a polygon without
 * vertices.
 */
#include "data/Shared/polygon_outline.h"

#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

// A shot table of the points; "Killed" from the flags.
std::shared_ptr<Table> points(const std::vector<std::pair<double, double>>& xy, const std::vector<int>& killed)
{
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(xy.size()));
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    // Rows past the end of the flag list get 0, so a test need only list flags up to its last
    // killed row.
    for (size_t r = 0; r < xy.size(); ++r) {
        t->putDouble(r, e, xy[r].first);
        t->putDouble(r, n, xy[r].second);
        t->putInt32(r, k, r < killed.size() ? killed[r] : 0);
    }
    return t;
}

}  // namespace

TEST(PolygonOutline, OnePointGivesItsCornerSquarePushedOut)
{
    Polygon_Outline outline(10.0);
    // The flag 1 on the second row drops (500, 500), leaving (100, 200) as the only point to
    // outline.
    const auto p = outline.compute({points({{100, 200}, {500, 500}}, {0, 1})});
    ASSERT_EQ(p->pointCount(), 4);
    // Corners 10 units off the point, moved 50 further out along the diagonals,
    // counter-clockwise from the lower left.
    const double out = 10.0 + 50.0 / std::sqrt(2.0);
    // With out = 10 + 35.355 = 45.355, the lower left corner is about (54.645, 154.645).
    const std::vector<std::pair<double, double>> expected = {
        {100 - out, 200 - out}, {100 + out, 200 - out}, {100 + out, 200 + out}, {100 - out, 200 + out}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p->getX(i), expected[static_cast<size_t>(i)].first, 1e-9) << i;
        EXPECT_NEAR(p->getY(i), expected[static_cast<size_t>(i)].second, 1e-9) << i;
    }
}

TEST(PolygonOutline, KilledRowsAndCollinearPointsGiveNoVertices)
{
    Polygon_Outline killed(10.0);
    EXPECT_EQ(killed.compute({points({{0, 0}, {10, 0}, {0, 10}}, {1, 1, 1})})->pointCount(), 0);

    // The middle point of a side is no vertex of the hull.
    Polygon_Outline hull(10.0);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}})
        hull.addPoint(x, y);
    hull.hull();
    // The hull holds integers at ten times the coordinates here, so (10, 0) becomes (100, 0), and
    // exact comparison is possible.
    EXPECT_EQ(hull.m_hull, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
}
