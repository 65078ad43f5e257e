/*
 * Checks how extents grow from live table rows or single points, and how cells are laid over them
 * at an angle. Positions go in first, then the cell size; counts, origin and node positions follow
 * from both. The second test covers lower limits and extents without positions.
 */
#include "data/Shared/gridextents.h"

#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace Tarnwick;

namespace {

// Each row is easting, northing and the Killed code, the last cut from double to integer.
std::shared_ptr<Table> sites(const std::vector<std::array<double, 3>>& rows)
{
    auto t = std::make_shared<Table>("Shot", static_cast<int64_t>(rows.size()));
    const int32_t x = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t y = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (size_t r = 0; r < rows.size(); ++r) {
        t->putDouble(r, x, rows[r][0]);
        t->putDouble(r, y, rows[r][1]);
        t->putInt32(r, k, static_cast<int32_t>(rows[r][2]));
    }
    return t;
}

}  // namespace

TEST(GridExtents, SquaresAroundLivePositions)
{
    GridExtents e;
    e.reset();
    e.set_angle(0.0);
    e.set_node_spacing(10);
    // Killed 1 is left out; Killed 2 is not killed.
    e.add_table(sites({{0, 0, 0}, {500, 500, 1}, {100, 30, 2}}));
    // With the margin of 10, X spans 120, so 120 / 100 gives 2 cells; Y spans 50 and gives 1.
    e.set_cell_size(100, 100);
    EXPECT_DOUBLE_EQ(e.rangeX()->min, -10);
    EXPECT_DOUBLE_EQ(e.rangeX()->max, 110);
    EXPECT_DOUBLE_EQ(e.rangeY()->max, 40);
    EXPECT_EQ(e.countI(), 2);
    EXPECT_EQ(e.countC(), 1);
    EXPECT_DOUBLE_EQ(e.originX(), -10);
    EXPECT_DOUBLE_EQ(e.originY(), -10);
    EXPECT_DOUBLE_EQ(e.nodeX(1, 0), 90);

    // Turned a quarter: u runs north, v west.
    e.set_angle(std::acos(-1.0) / 2);
    // The counts below hold only if the new angle dropped the earlier extents. Single points get
    // no margin: 300 / 100 gives 4 cells and 50 / 25 gives 3.
    e.add_point(0, 0);
    e.add_point(0, 300);
    e.add_point(-50, 0);
    e.set_cell_size(100, 25);
    EXPECT_EQ(e.countI(), 4);
    EXPECT_EQ(e.countC(), 3);
    EXPECT_NEAR(e.originX(), 0, 1e-9);
    EXPECT_NEAR(e.originY(), 0, 1e-9);
    EXPECT_NEAR(e.nodeX(0, 2), -50, 1e-9);
    EXPECT_NEAR(e.nodeY(3, 0), 300, 1e-9);
}

TEST(GridExtents, LimitsAndEmptyExtents)
{
    GridExtents e;
    e.set_node_spacing(0.001);
    EXPECT_DOUBLE_EQ(e.margin(), 0.01);
    e.set_cell_size(0.05, 200);
    EXPECT_DOUBLE_EQ(e.getSizeI(), 0.1);
    EXPECT_DOUBLE_EQ(e.getSizeC(), 200);
    EXPECT_EQ(e.countI(), 0) << "no positions";
    EXPECT_FALSE(e.valid());
    Tarnwick::Test::Reports reports;
    EXPECT_EQ(e.originX(), 0.0);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Invalid"});
    e.add_table(nullptr);
    e.add_table(std::make_shared<Table>("Shot", 3));
    EXPECT_FALSE(e.valid());
}
