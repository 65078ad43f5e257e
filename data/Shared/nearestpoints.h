#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Tarnwick {

// The nearest of a set of points to a query by squared distance
// (dx * dx + dy * dy, as a plain loop over all points computes it), the
// earlier of equally near points; points 1e50 or farther (or not finite)
// never count. The points are binned on a grid of about two per cell and the
// cells are searched in square rings around the query's cell until no point
// outside the rings searched can be as near as the best one found: the same
// answer as the plain loop, without visiting every point. The coordinate
// vectors are held by reference and must outlive the index.
class NearestPoints {
public:
    NearestPoints(const std::vector<double>& e, const std::vector<double>& n) : m_e(e), m_n(n)
    {
        double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
        for (size_t k = 0; k < e.size(); ++k) {
            if (!std::isfinite(e[k]) || !std::isfinite(n[k])) continue;
            xmin = std::min(xmin, e[k]);
            xmax = std::max(xmax, e[k]);
            ymin = std::min(ymin, n[k]);
            ymax = std::max(ymax, n[k]);
            ++m_live;
        }
        if (m_live == 0) return;
        const double w = xmax - xmin, h = ymax - ymin;
        const double cells = std::max(1.0, static_cast<double>(m_live) / kPointsPerCell);
        double size = std::sqrt(w * h / cells);
        if (!(size > 0.0) || !std::isfinite(size)) size = std::max(w, h) / cells;
        if (!(size > 0.0) || !std::isfinite(size)) size = 1.0;
        m_size = size;
        m_x0 = xmin;
        m_y0 = ymin;
        m_nx = std::clamp(static_cast<int64_t>(std::min(w / size, double(kMaxSide))) + 1, int64_t(1), kMaxSide);
        m_ny = std::clamp(static_cast<int64_t>(std::min(h / size, double(kMaxSide))) + 1, int64_t(1), kMaxSide);
        m_scale = std::max({std::fabs(xmin), std::fabs(xmax), std::fabs(ymin), std::fabs(ymax), size});
        // Points per cell in index order (counting sort).
        m_start.assign(static_cast<size_t>(m_nx * m_ny + 1), 0);
        std::vector<int64_t> cellOfPoint(e.size(), -1);
        for (size_t k = 0; k < e.size(); ++k) {
            if (!std::isfinite(e[k]) || !std::isfinite(n[k])) continue;
            const int64_t c = column(e[k]) * m_ny + row(n[k]);
            cellOfPoint[k] = c;
            ++m_start[static_cast<size_t>(c) + 1];
        }
        for (size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
        m_points.resize(static_cast<size_t>(m_live));
        std::vector<int64_t> fill(m_start.begin(), m_start.end() - 1);
        for (size_t k = 0; k < e.size(); ++k)
            if (cellOfPoint[k] >= 0) m_points[static_cast<size_t>(fill[static_cast<size_t>(cellOfPoint[k])]++)] =
                    static_cast<int64_t>(k);
    }

    // The index of the nearest point, -1 when none counts.
    int64_t nearest(double x, double y) const
    {
        if (m_live == 0 || !std::isfinite(x) || !std::isfinite(y)) return -1;
        double best = 1e50;
        int64_t bestK = -1;
        const int64_t ci = column(x), cj = row(y);
        // A margin for the rounding of the bounds against that of the
        // distances, far above either.
        const double margin = 1e-9 * std::max({m_scale, std::fabs(x), std::fabs(y)});
        for (int64_t r = 0;; ++r) {
            const int64_t i0 = ci - r, i1 = ci + r, j0 = cj - r, j1 = cj + r;
            for (int64_t i = std::max<int64_t>(i0, 0); i <= std::min(i1, m_nx - 1); ++i) {
                const bool edgeColumn = i == i0 || i == i1;
                for (int64_t j = std::max<int64_t>(j0, 0); j <= std::min(j1, m_ny - 1); ++j) {
                    if (!edgeColumn && j != j0 && j != j1) {
                        j = j1 - 1;  // inside the ring: searched before
                        continue;
                    }
                    const int64_t c = i * m_ny + j;
                    for (int64_t p = m_start[static_cast<size_t>(c)]; p < m_start[static_cast<size_t>(c) + 1]; ++p) {
                        const int64_t k = m_points[static_cast<size_t>(p)];
                        const double dx = m_e[static_cast<size_t>(k)] - x, dy = m_n[static_cast<size_t>(k)] - y;
                        const double d = dx * dx + dy * dy;
                        if (d < best || (d == best && bestK >= 0 && k < bestK)) {
                            best = d;
                            bestK = k;
                        }
                    }
                }
            }
            // The nearest any point outside the searched square can be.
            double bound = std::numeric_limits<double>::infinity();
            bool more = false;
            if (i1 + 1 <= m_nx - 1) {
                bound = std::min(bound, m_x0 + static_cast<double>(i1 + 1) * m_size - x);
                more = true;
            }
            if (i0 - 1 >= 0) {
                bound = std::min(bound, x - (m_x0 + static_cast<double>(i0) * m_size));
                more = true;
            }
            if (j1 + 1 <= m_ny - 1) {
                bound = std::min(bound, m_y0 + static_cast<double>(j1 + 1) * m_size - y);
                more = true;
            }
            if (j0 - 1 >= 0) {
                bound = std::min(bound, y - (m_y0 + static_cast<double>(j0) * m_size));
                more = true;
            }
            if (!more) break;
            const double reach = bound - margin;
            if (bestK >= 0 && reach > 0.0 && reach * reach * (1.0 - 1e-9) > best) break;
        }
        return bestK;
    }

private:
    static constexpr double kPointsPerCell = 2.0;
    static constexpr int64_t kMaxSide = 4096;

    int64_t column(double x) const
    {
        const double f = (x - m_x0) / m_size;
        if (!(f > 0.0)) return 0;
        return std::min(static_cast<int64_t>(std::min(f, double(kMaxSide))), m_nx - 1);
    }
    int64_t row(double y) const
    {
        const double f = (y - m_y0) / m_size;
        if (!(f > 0.0)) return 0;
        return std::min(static_cast<int64_t>(std::min(f, double(kMaxSide))), m_ny - 1);
    }

    const std::vector<double>& m_e;
    const std::vector<double>& m_n;
    int64_t m_live = 0;
    double m_x0 = 0.0, m_y0 = 0.0, m_size = 1.0, m_scale = 1.0;
    int64_t m_nx = 1, m_ny = 1;
    std::vector<int64_t> m_start;
    std::vector<int64_t> m_points;
};

}  // namespace Tarnwick
