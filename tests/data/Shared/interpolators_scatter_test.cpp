#include "data/Shared/interpolators.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

using namespace Tarnwick;

namespace {

struct Point {
    double x, y, value;
};

int32_t cellOf(double v, double bin) { return static_cast<int32_t>(v / bin + 0.5); }

// `nearest` written as a plain scan: the first square (half-width 1, 3, 5,
// ...) that reaches a point is the one whose half-width is the smallest odd
// number at or above the nearest point's cell distance; its points are taken
// in (i, j, insertion) order and a strictly smaller |dx| + |dy| wins.
double nearestByScan(const std::vector<Point>& points, double bin, double x, double y)
{
    if (points.empty()) return -9999.0;
    const int32_t i = cellOf(x, bin);
    const int32_t j = cellOf(y, bin);
    int64_t reach = std::numeric_limits<int64_t>::max();
    for (const auto& p : points)
        reach = std::min<int64_t>(reach, std::max(std::llabs(cellOf(p.x, bin) - i), std::llabs(cellOf(p.y, bin) - j)));
    int64_t h = std::max<int64_t>(1, reach);
    if (h % 2 == 0) ++h;
    if (h > 100000) return -9999.0;
    std::vector<std::tuple<int32_t, int32_t, size_t>> order;
    for (size_t k = 0; k < points.size(); ++k) {
        const int32_t pi = cellOf(points[k].x, bin);
        const int32_t pj = cellOf(points[k].y, bin);
        if (std::llabs(pi - i) <= h && std::llabs(pj - j) <= h) order.emplace_back(pi, pj, k);
    }
    std::sort(order.begin(), order.end());
    double best = 1e40;
    double value = -9999.0;
    for (const auto& [pi, pj, k] : order) {
        const double d = std::fabs(x - points[k].x) + std::fabs(y - points[k].y);
        if (d < best) {
            best = d;
            value = points[k].value;
        }
    }
    return value;
}

}  // namespace

TEST(Interpolator2D, NearestOfNothingAndOfOnePoint)
{
    Interpolator2D empty(10.0);
    EXPECT_EQ(empty.nearest(0.0, 0.0), -9999.0);
    EXPECT_EQ(empty.last_distance(), 1e40);

    Interpolator2D one(10.0);
    one.add(12.0, -7.0, 42.0, 1.0);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{12.0, -7.0}, {5e5, 3e5}, {-9e5, 0.0}}) {
        EXPECT_EQ(one.nearest(x, y), 42.0) << x << " " << y;
        EXPECT_DOUBLE_EQ(one.last_distance(), std::fabs(x - 12.0) + std::fabs(y + 7.0));
    }
    // Beyond 100,000 cells nothing is searched.
    EXPECT_EQ(one.nearest(2.1e6, 0.0), -9999.0);
}

TEST(Interpolator2D, EqualDistancesGoToThePointVisitedFirst)
{
    // Query at the origin, bin 10: both points of each pair lie in the first
    // square (cells -1 .. 1) at |dx| + |dy| = 15.
    struct Case {
        const char* what;
        Point first;   // added first
        Point second;  // added second
        double expected;
    };
    for (const Case& c : std::vector<Case>{
             {"lower i wins", {5.0, -10.0, 1.0}, {-5.0, 10.0, 2.0}, 2.0},          // cells (1, 0), (0, 1)
             {"lower j wins within a row", {5.0, 10.0, 1.0}, {10.0, -5.0, 2.0}, 2.0},  // (1, 1), (1, 0)
             {"earlier insertion wins within a cell", {6.0, 9.0, 1.0}, {9.0, 6.0, 2.0}, 1.0},  // both (1, 1)
         }) {
        Interpolator2D interp(10.0);
        interp.add(c.first.x, c.first.y, c.first.value, 1.0);
        interp.add(c.second.x, c.second.y, c.second.value, 1.0);
        EXPECT_EQ(interp.nearest(0.0, 0.0), c.expected) << c.what;
        EXPECT_DOUBLE_EQ(interp.last_distance(), 15.0) << c.what;
    }
    // The first square that holds a point decides: a nearer point two cells
    // away loses to a farther one in the square of half-width 1.
    Interpolator2D square(1.0);
    square.add(1.4, 1.4, 1.0, 1.0);  // cell (1, 1), |dx| + |dy| = 2.8
    square.add(2.0, 0.0, 2.0, 1.0);  // cell (2, 0), 2.0
    EXPECT_EQ(square.nearest(0.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(square.last_distance(), 2.8);
}

TEST(Interpolator2D, NearestMatchesAPlainScan)
{
    // One cluster, whose cells the interpolator indexes whole, and the same
    // with a second cluster far away, which leaves a wide hole between the
    // two and an index of the occupied cells only. Points added after
    // queries join the cells behind the earlier ones.
    for (const bool farCluster : {false, true}) {
        SCOPED_TRACE(farCluster ? "two clusters" : "one cluster");
        std::mt19937 gen(31);
        std::uniform_real_distribution<double> cluster(0.0, 400.0);
        std::uniform_real_distribution<double> anywhere(-20000.0, 20000.0);
        std::vector<Point> points;
        Interpolator2D interp(10.0);
        for (int phase = 0; phase < 3; ++phase) {
            for (int k = 0; k < 100; ++k) {
                // Whole-cell coordinates make many ties.
                const Point p{std::round(cluster(gen) / 10.0) * 10.0, std::round(cluster(gen) / 10.0) * 10.0,
                              double(points.size())};
                points.push_back(p);
                interp.add(p.x, p.y, p.value, 1.0);
            }
            for (int k = 0; farCluster && k < 10; ++k) {
                const Point p{15000.0 + cluster(gen), -9000.0 + cluster(gen), 1000.0 + double(points.size())};
                points.push_back(p);
                interp.add(p.x, p.y, p.value, 1.0);
            }
            for (int q = 0; q < 150; ++q) {
                const double x = q < 75 ? cluster(gen) * 1.5 - 100.0 : anywhere(gen);
                const double y = q < 75 ? cluster(gen) * 1.5 - 100.0 : anywhere(gen);
                ASSERT_EQ(interp.nearest(x, y), nearestByScan(points, 10.0, x, y)) << phase << ": " << x << " " << y;
            }
        }
    }
}

TEST(Interpolator2D, CellsAreFixedToTheWorld)
{
    Interpolator2D interp(1.0);
    interp.add(-0.4, 0.0, 1.0, 1.0);
    interp.add(0.4, 0.0, 2.0, 1.0);
    EXPECT_EQ(interp.cell_count(), 1);
    interp.add(0.6, 0.0, 3.0, 1.0);
    EXPECT_EQ(interp.cell_count(), 2);
    interp.add(std::nan(""), 0.0, 4.0, 1.0);
    EXPECT_EQ(interp.count(), 3);
}

TEST(Interpolator2D, InverseDistanceCountsPointsAndGivesUpPast900Cells)
{
    const double c = 5.0;
    const auto weight = [&](double d, double w) {
        const double q = c * c / (d * d + c * c);
        return q * q * w;
    };
    {
        // Three occupied cells 10 apart: the square widens until it holds
        // three points, so all three enter.
        Interpolator2D interp(1.0);
        interp.add(0.0, 0.0, 10.0, 1.0);
        interp.add(10.0, 0.0, 20.0, 2.0);
        interp.add(20.0, 0.0, 30.0, 1.0);
        const double w0 = weight(0, 1), w1 = weight(10, 2), w2 = weight(20, 1);
        EXPECT_NEAR(interp.interpolate_idw(0.0, 0.0, c), (10 * w0 + 20 * w1 + 30 * w2) / (w0 + w1 + w2 + 1e-20), 1e-9);
    }
    {
        // Three points in the first cell count as three: the far cells stay out.
        Interpolator2D interp(1.0);
        for (double v : {10.0, 11.0, 12.0}) interp.add(0.0, 0.0, v, 1.0);
        interp.add(10.0, 0.0, 1000.0, 1.0);
        interp.add(20.0, 0.0, 1000.0, 1.0);
        EXPECT_NEAR(interp.interpolate_idw(0.0, 0.0, c), 11.0, 1e-9);
    }
    Interpolator2D far(1.0);
    far.add(0.0, 0.0, 5.0, 1.0);
    EXPECT_EQ(Interpolator2D(1.0).interpolate_idw(0, 0, c), -9999.0);
    EXPECT_NEAR(far.interpolate_idw(897.0, 0.0, c), 5.0, 1e-9);  // starts at 2 + 897 = 899
    EXPECT_EQ(far.interpolate_idw(899.0, 0.0, c), -9999.0);      // would start at 901
}

TEST(Interpolator2D, TablesInAndOut)
{
    auto source = std::make_shared<Table>("Station", 4);
    const int32_t e = source->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = source->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t v = source->column_add("Pick", ColumnType::Double);
    const int32_t k = source->column_add(Hdr::Killed, ColumnType::Int32);
    for (int r = 0; r < 4; ++r) {
        source->putDouble(r, e, 100.0 * r);
        source->putDouble(r, n, 0.0);
        source->putDouble(r, v, 10.0 + r);
        source->putInt32(r, k, r == 1 ? 1 : 0);
    }
    Interpolator2D interp(100.0, 100.0);
    interp.add_table(source, "Missing");
    EXPECT_EQ(interp.count(), 0);
    interp.add_table(source, "Pick");
    EXPECT_EQ(interp.count(), 3);

    Interpolator2D columns(100.0);
    columns.add_table_columns(source, Hdr::Easting, "NoSuchY", "Pick");
    EXPECT_EQ(columns.count(), 0);
    columns.add_table_columns(source, Hdr::Northing, Hdr::Easting, "Pick");  // x and y swapped
    EXPECT_EQ(columns.nearest(0.0, 300.0), 13.0);

    // Every row of the target is written, killed or not; the column is made.
    auto target = std::make_shared<Table>("Shot", 3);
    const int32_t te = target->column_add(Hdr::Easting, ColumnType::Double);
    target->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t tk = target->column_add(Hdr::Killed, ColumnType::Int32);
    for (int r = 0; r < 3; ++r) target->putDouble(r, te, 95.0 * r + 10.0);
    target->putInt32(1, tk, 1);
    interp.interpolate_table(target, "PickOut");
    const int32_t out = target->column_index("PickOut", -1);
    ASSERT_GE(out, 0);
    // Station 1 (x = 100) was killed: x = 105 (cell 1) finds stations 0 and
    // 2 in its first square, and station 2 is nearer (95 against 105).
    EXPECT_EQ(target->getDouble(0, out), 10.0);
    EXPECT_EQ(target->getDouble(1, out), 12.0);
    EXPECT_EQ(target->getDouble(2, out), 12.0);
}

TEST(Interpolator3D, ProfilesAnswerPointQueries)
{
    Interpolator3D empty(10.0, 50.0, 100.0);
    EXPECT_EQ(empty.interpolate(0, 0, 0, -1.0), -1.0);
    bool found = true;
    EXPECT_EQ(empty.interpolate_local(0, 0, 0, 10.0, found), 0.0);
    EXPECT_FALSE(found);

    Interpolator3D one(10.0, 50.0, 100.0);
    one.add(0.0, 0.0, 0.0, 10.0);
    one.add(3.0, 3.0, 100.0, 20.0);  // same profile cell: a sample of the first profile
    EXPECT_EQ(one.profile_count(), 1);
    // At the profile: A = 1; vertical weights 1 and 1 / (1 + 1) = 0.5.
    EXPECT_NEAR(one.interpolate(0.0, 0.0, 0.0, -1.0), (10.0 + 0.5 * 20.0) / 1.5, 1e-9);
    EXPECT_NEAR(one.interpolate_local(0.0, 0.0, 0.0, 1.0, found), (10.0 + 0.5 * 20.0) / 1.5, 1e-9);
    EXPECT_TRUE(found);
    // A profile far away: the square keeps widening until it reaches it.
    EXPECT_NEAR(one.interpolate(1e5, -2e5, 0.0, -1.0), (10.0 + 0.5 * 20.0) / 1.5, 1e-9);
    // Outside the 3 x 3 coarse cells the local query finds nothing.
    EXPECT_NEAR(one.interpolate_local(200.0, 0.0, 0.0, 1000.0, found), 0.0, 1e-9);
    EXPECT_FALSE(found);

    // Two profiles: the nearer weighs more.
    Interpolator3D two(10.0, 50.0, 100.0);
    two.add(0.0, 0.0, 0.0, 100.0);
    two.add(40.0, 0.0, 0.0, 200.0);
    const double a1 = 1.0 / (1.0 + 30.0 * 30.0 / (100.0 * 100.0));
    const double a2 = 1.0 / (1.0 + 10.0 * 10.0 / (100.0 * 100.0));
    EXPECT_NEAR(two.interpolate(30.0, 0.0, 0.0, -1.0), (100.0 * a1 + 200.0 * a2) / (a1 + a2), 1e-9);
}
