#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Tarnwick {

class Polygon;
class Table;

// The outline polygon around a cloud of map points: the convex hull of the
// points, pushed outward from its centre by 5 times the scale. Points are held
// on a grid of 1/scale map units (truncated toward zero), so the hull's
// orientation tests are exact. A plain value object; no lock.
class Polygon_Outline {
public:
    // The scale d: every use in the system passes 10.0.
    explicit Polygon_Outline(double scale);

    // Appends (trunc(d x), trunc(d y)).
    void addPoint(double x, double y);
    // Empties the hull, adds the live rows ("Easting", "Northing") of every
    // table (and, while the tables hold fewer than 500000 rows in all, four
    // corner points d map units off each point) and returns `polygon()`.
    std::shared_ptr<Polygon> compute(const std::vector<std::shared_ptr<Table>>& tables);
    // Andrew's monotone chain over the points: counter-clockwise from the
    // leftmost-lowest point, without collinear points. Fewer than 3 points
    // leave the hull as it is.
    void hull();
    // `hull`, then the hull in map units with every vertex moved away from
    // the centre of the hull's bounding box by 5 d; empty for a hull of fewer
    // than 3 points.
    std::shared_ptr<Polygon> polygon();

    static constexpr int64_t kCornerLimit = 500000;

    double m_scale;
    std::vector<std::pair<int64_t, int64_t>> m_points;
    std::vector<std::pair<int64_t, int64_t>> m_hull;
};

}  // namespace Tarnwick
