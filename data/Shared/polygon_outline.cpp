/*
 * Gathers map points on an integer grid, finds their convex hull and returns it, widened, as a
 * Polygon. compute feeds table rows through addPoint and ends in polygon, which runs hull and
 * converts its result back to map units. The scale sets the grid cells per map unit, the offset of
 * the corner points and the outward push.
 */
#include "data/Shared/polygon_outline.h"

#include "data/Shared/iterator_geometrytable.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// trunc(v) toward zero, kept inside the int64 range (and 0 for a value that
// is not a number), so that wild coordinates cannot make the cast undefined.
int64_t gridValue(double v)
{
    // Two values within this limit differ by at most 8.0e18, which still fits an int64, so the
    // subtractions in cross cannot overflow.
    constexpr double kLimit = 4.0e18;
    if (!(v == v)) return 0;
    if (v >= kLimit) return static_cast<int64_t>(kLimit);
    if (v <= -kLimit) return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(v);
}

// The cross product (B - A) x (P - A), exact on the grid coordinates while
// they stay below 2^31 apart; wider spreads are computed in long double.
long double cross(const std::pair<int64_t, int64_t>& a, const std::pair<int64_t, int64_t>& b,
                  const std::pair<int64_t, int64_t>& p)
{
    // Positive when P lies left of the line from A to B: A (0,0), B (10,0), P (10,10) gives 100.
    return static_cast<long double>(b.first - a.first) * static_cast<long double>(p.second - a.second) -
           static_cast<long double>(b.second - a.second) * static_cast<long double>(p.first - a.first);
}

}  // namespace

Polygon_Outline::Polygon_Outline(double scale) : m_scale(scale) {}

void Polygon_Outline::addPoint(double x, double y)
{
    m_points.emplace_back(gridValue(m_scale * x), gridValue(m_scale * y));
}

std::shared_ptr<Polygon> Polygon_Outline::compute(const std::vector<std::shared_ptr<Table>>& tables)
{
    // hull leaves an old result standing when there are fewer than 3 points, so it is emptied
    // here. Points added earlier stay in the cloud.
    m_hull.clear();
    int64_t total = 0;
    for (const auto& table : tables)
        if (table) total += table->row_count();
    // The corners give a single station, or stations in a straight line, a hull with an area; they
    // also make five points of each row.
    const bool corners = total < kCornerLimit;
    const double d = m_scale;
    for (const auto& table : tables) {
        if (!table) continue;
        Iterator_GeometryTable rows(table, nullptr);
        while (rows.next()) {
            const double e = rows.m_easting;
            const double n = rows.m_northing;
            addPoint(e, n);
            if (!corners) continue;
            addPoint(e + d, n + d);
            addPoint(e - d, n + d);
            addPoint(e + d, n - d);
            addPoint(e - d, n - d);
        }
    }
    return polygon();
}

void Polygon_Outline::hull()
{
    if (m_points.size() < 3) return;
    std::vector<std::pair<int64_t, int64_t>> points = m_points;
    std::sort(points.begin(), points.end());
    std::vector<std::pair<int64_t, int64_t>> h;
    h.reserve(points.size() + 1);
    // Lower chain, left to right: points that make no left turn are dropped, and with them
    // duplicates and collinear points.
    for (const auto& p : points) {
        while (h.size() >= 2 && cross(h[h.size() - 2], h.back(), p) <= 0) h.pop_back();
        h.push_back(p);
    }
    // The upper chain may not pop below this size, which keeps the rightmost point where the two
    // chains join.
    const size_t lower = h.size();
    for (size_t i = points.size() - 1; i-- > 0;) {
        const auto& p = points[i];
        while (h.size() > lower && cross(h[h.size() - 2], h.back(), p) <= 0) h.pop_back();
        h.push_back(p);
    }
    // The upper chain ends on the starting point again. Points all on one line leave just 2 here,
    // and polygon then returns an empty outline.
    h.pop_back();
    m_hull = std::move(h);
}

std::shared_ptr<Polygon> Polygon_Outline::polygon()
{
    hull();
    auto result = std::make_shared<Polygon>();
    if (m_hull.size() < 3) return result;
    std::vector<std::pair<double, double>> vertices;
    vertices.reserve(m_hull.size());
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (const auto& [hx, hy] : m_hull) {
        const double x = static_cast<double>(hx) / m_scale;
        const double y = static_cast<double>(hy) / m_scale;
        vertices.emplace_back(x, y);
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    const double cx = 0.5 * (xmin + xmax);
    const double cy = 0.5 * (ymin + ymax);
    for (const auto& [x, y] : vertices) {
        // One station at (1000, 2000) with scale 10 has a corner at (1010, 2010), 14.14 from the
        // centre; 50 more along the same angle puts the vertex near (1045.36, 2045.36).
        const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) + 5.0 * m_scale;
        const double theta = std::atan2(y - cy, x - cx);
        result->addPoint(cx + r * std::cos(theta), cy + r * std::sin(theta));
    }
    return result;
}

}  // namespace Tarnwick
