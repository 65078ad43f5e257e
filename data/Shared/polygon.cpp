#include "data/Shared/polygon.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/polygon";

// Angle step of the search for a ray that passes no vertex: slightly less than
// pi * 1e-5, so the rays never repeat a direction of a regular pattern.
constexpr double kRayStep = 3.141588924340958e-5;
// Directions tried before giving up (a whole turn).
constexpr int64_t kRayTries = 200000;
}  // namespace

void Polygon::addPoint(double x, double y)
{
    m_points.emplace_back(x, y);
    m_x.reset();
    m_y.reset();
}

double Polygon::getX(int32_t n) const
{
    if (n < 0 || n >= pointCount()) {
        VELMORA_REPORT("Bad n");
        return 0.0;
    }
    return m_points[static_cast<size_t>(n)].first;
}

double Polygon::getY(int32_t n) const
{
    if (n < 0 || n >= pointCount()) {
        VELMORA_REPORT("Bad n");
        return 0.0;
    }
    return m_points[static_cast<size_t>(n)].second;
}

void Polygon::buildCache()
{
    const auto n = static_cast<uint64_t>(m_points.size());
    m_x = std::make_shared<Array_Double_1D>(n);
    m_y = std::make_shared<Array_Double_1D>(n);
    for (uint64_t i = 0; i < n; ++i) {
        m_x->m_data[i] = m_points[i].first;
        m_y->m_data[i] = m_points[i].second;
    }
    // The array keeps at least 2 cells; the range covers the vertices only.
    const auto [xlo, xhi] = std::minmax_element(m_x->m_data, m_x->m_data + n);
    const auto [ylo, yhi] = std::minmax_element(m_y->m_data, m_y->m_data + n);
    m_x->min_value = *xlo;
    m_x->max_value = *xhi;
    m_x->minmax_stale = false;
    m_y->min_value = *ylo;
    m_y->max_value = *yhi;
    m_y->minmax_stale = false;
}

bool Polygon::isInside(double x, double y)
{
    const int32_t n = pointCount();
    if (n < 3) return false;
    if (!m_x || !m_y) buildCache();
    m_testX = x;
    m_testY = y;
    const double* vx = m_x->m_data;
    const double* vy = m_y->m_data;
    const double xmin = m_x->min_value;
    const double xmax = m_x->max_value;
    const double ymin = m_y->min_value;
    const double ymax = m_y->max_value;
    const double extent = std::max(xmax - xmin, ymax - ymin);

    double nearest = 1e300;
    for (int32_t i = 0; i < n; ++i) nearest = std::min(nearest, std::fabs(x - vx[i]) + std::fabs(y - vy[i]));
    if (nearest < extent * 1e-6) return true;
    if (y >= ymax || y <= ymin || x >= xmax || x <= xmin) return false;

    // A ray that passes no vertex, so that every crossing is a clean one.
    const double tolerance = extent * 1e-7;
    double c = 1.0;
    double s = 0.0;
    for (int64_t k = 0; k < kRayTries; ++k) {
        const double theta = static_cast<double>(k) * kRayStep;
        c = std::cos(theta);
        s = std::sin(theta);
        bool blocked = false;
        for (int32_t i = 0; i < n && !blocked; ++i) {
            const double p = (vy[i] - y) * s + (vx[i] - x) * c;
            if (p > 0.0 && std::fabs(vx[i] - (x + p * c)) + std::fabs(vy[i] - (y + p * s)) < tolerance) blocked = true;
        }
        if (!blocked) break;
    }
    m_rayCos = c;
    m_raySin = s;

    const auto crosses = [&](double x1, double y1, double x2, double y2) {
        const double d = (x2 - x1) * s - (y2 - y1) * c;
        if (std::fabs(d) < 1e-7) return false;
        const double q = ((x - x1) * s - (y - y1) * c) / d;
        if (!(q > 0.0 && q < 1.0)) return false;
        if (std::fabs(c) > 0.01) return (x1 + q * (x2 - x1) - x) / c > 0.0;
        return (y1 + q * (y2 - y1) - y) / s > 0.0;
    };
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (crosses(vx[i], vy[i], vx[i + 1], vy[i + 1])) ++count;
    if (crosses(vx[0], vy[0], vx[n - 1], vy[n - 1])) ++count;
    return (count % 2) == 1;
}

}  // namespace Tarnwick
