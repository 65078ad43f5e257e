/*
 * Paints a vertical section from per-column arrays: coloured strips first, then water, ray paths,
 * node marks and location crossings, so later parts cover earlier ones. usable() is the gate for
 * the bounds and render calls and has to pass before the property or node arrays are looked up.
 * stripLeft and stripRight define the strip edges that bands and water share. Columns not flagged
 * in ColumnInside get no bands, marks or colour range, but still count in the world bounds and the
 * water outline.
 */
#include "qt/Graphics/pr_vns_profile.h"

#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/location.h"
#include "data/VNS/vns_profile_base.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

QPen plainPen(const QColor& colour, int width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

}  // namespace

PR_VNS_Profile_Base::PR_VNS_Profile_Base()
    : m_textPen(plainPen(QColor(0, 0, 0), 1)), m_markPen(plainPen(QColor(255, 255, 255), 1)), m_labelFont("Courier", 11)
{
}

PR_VNS_Profile_Base::~PR_VNS_Profile_Base() = default;

bool PR_VNS_Profile_Base::usable(bool needNodeZ) const
{
    // The callers use at() and dereference these pointers without a test of their own, so presence
    // is settled here. m_property is looked up at each call; a property the profile lacks leaves
    // the section empty.
    const auto& p = m_profile;
    if (!p || !p->Valid || !p->LineArrays.count("Elevation") || !p->ColumnArrays.count(m_property)) return false;
    if (!p->ColumnArrays.at(m_property) || !p->ColumnDistance || !p->ColumnStep || !p->ColumnInside) return false;
    // The per-column arrays must reach the last column (and the second
    // entry, which column 0's strip reads): their reads past the end would
    // grow them.
    const uint64_t need = static_cast<uint64_t>(std::max(p->MaxValidX, 1)) + 1;
    // A last column of 0 needs 2 entries and one of 9 needs 10. The max above keeps a negative
    // MaxValidX from becoming a huge unsigned count before it is rejected here.
    if (p->MaxValidX < 0 || p->ColumnDistance->length < need || p->ColumnStep->length < need) return false;
    if (!needNodeZ) return true;
    const auto it = p->ColumnArrays.find("NodeZ");
    return it != p->ColumnArrays.end() && it->second;
}

// Strips meet halfway between neighbouring columns, so stripRight(i) equals stripLeft(i + 1).
// Columns at 0, 100 and 250 with steps of 100 and 150 give strips from -50 to 50, 50 to 175 and
// 175 to 325. The arrays are dereferenced unchecked, so the conditions of usable() must hold.
double PR_VNS_Profile_Base::stripLeft(int32_t i) const
{
    auto& u = *m_profile->ColumnDistance;
    if (i <= 0) return -m_profile->ColumnStep->get(1) / 2;
    return (u.get(i - 1) + u.get(i)) / 2;
}

double PR_VNS_Profile_Base::stripRight(int32_t i) const
{
    auto& u = *m_profile->ColumnDistance;
    const int32_t last = m_profile->MaxValidX;
    if (i >= last) return u.get(last) + m_profile->ColumnStep->get(last) / 2;
    return (u.get(i) + u.get(i + 1)) / 2;
}

void PR_VNS_Profile_Base::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!x || !y || !usable(true)) return;
    const double v1 = m_profile->ColumnStep->get(1);
    x->update(-v1);
    x->update(m_profile->Offset + v1);
    // The 20 units leave room above the water, which pri_RenderBase closes at elevation 0.
    if (m_profile->Marine) y->update(20.0);
    const auto z = m_profile->ColumnArrays.at("NodeZ");
    for (int32_t i = 0; i <= m_profile->MaxValidX; ++i)
        for (int32_t j = 0; j < z->length2; ++j) y->update(z->get(i, j));
}

void PR_VNS_Profile_Base::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!colour || !usable(false)) return;
    // The logarithmic scale starts at log10(1) = 0. Values up to 1 are skipped here and in the
    // band painter alike, so range and drawing agree; 1000 enters as 3.
    if (m_logScale) colour->update(0.0);
    const auto v = m_profile->ColumnArrays.at(m_property);
    const auto& valid = *m_profile->ColumnInside;
    for (int32_t i = 0; i <= m_profile->MaxValidX; ++i) {
        if (!valid.get(i)) continue;
        for (int32_t j = 0; j < m_profile->NodeCountZ; ++j) {
            const double value = v->get(i, j);
            if (!m_logScale)
                colour->update(value);
            else if (value > 1)
                colour->update(std::log10(value));
        }
    }
}

void PR_VNS_Profile_Base::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                         std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!painter || !viewport || !colours || !viewport->transformValid() || !usable(true)) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const auto& p = *m_profile;
    const auto Z = p.ColumnArrays.at("NodeZ");
    const auto V = p.ColumnArrays.at(m_property);
    const int32_t L = p.MaxValidX;
    const int32_t N = p.NodeCountZ;
    const auto& valid = *p.ColumnInside;
    auto& u = *p.ColumnDistance;

    const auto band = [&](int x, int w, double upper, double lower, double value) {
        if (m_logScale) {
            // The negated test drops NaN as well as values up to 1 before the logarithm is taken.
            if (!(value > 1)) return;
            value = std::log10(value);
        }
        bool draw = false;
        const int y = screenPixel(upper * sy + oy);
        painter->fillRect(x, y, w, screenPixel(lower * sy + oy) - y + 1, colours->brush(value, &draw));
    };

    // 1. Bands.
    if (N >= 2) {
        for (int32_t i = 0; i <= L; ++i) {
            if (!valid.get(i)) continue;
            const int x = screenPixel(stripLeft(i) * sx + ox);
            const int w = screenPixel(stripRight(i) * sx + ox) - x + 1;
            if (m_smooth) {
                for (int32_t k = 1; k < N; ++k) {
                    const double a = Z->get(i, k - 1), b = Z->get(i, k);
                    const double pv = V->get(i, k - 1), qv = V->get(i, k);
                    // Each node interval is cut into four sub-bands coloured with the value at
                    // their middle, t = 0.125, 0.375, 0.625 and 0.875: from 2000 to 4000 they take
                    // 2250, 2750, 3250 and 3750. Raw values are interpolated; band takes the
                    // logarithm afterwards.
                    const double e = (a - b) * 0.25;
                    for (int m = 0; m < 4; ++m) {
                        const double t = (m + 0.5) * 0.25;
                        band(x, w, a - m * e, a - m * e - e, (1 - t) * pv + t * qv);
                    }
                }
            } else {
                for (int32_t k = 0; k < N; ++k) {
                    const double zk = Z->get(i, k);
                    // A band reaches halfway to its neighbours and stops at the outer nodes: nodes
                    // at 100, 60 and 0 give 100 to 80, 80 to 30 and 30 to 0.
                    const double upper = k == 0 ? zk : (zk + Z->get(i, k - 1)) / 2;
                    const double lower = k == N - 1 ? zk : (zk + Z->get(i, k + 1)) / 2;
                    band(x, w, upper, lower, V->get(i, k));
                }
            }
        }
    }

    // 2. Water: the staircase of the top nodes up to elevation 0.
    if (p.Marine) {
        QPolygon poly;
        const auto point = [&](double wx, double wy) { poly << QPoint(screenPixel(wx * sx + ox), screenPixel(wy * sy + oy)); };
        point(stripLeft(0), Z->get(0, 0));
        point(stripRight(0), Z->get(0, 0));
        // ColumnInside is not consulted here, because the outline has to stay one connected
        // polygon.
        for (int32_t i = 1; i <= L; ++i) {
            point(stripLeft(i), Z->get(i, 0));
            point(stripRight(i), Z->get(i, 0));
        }
        point(stripRight(L), 0.0);
        point(stripLeft(0), 0.0);
        QPainterPath path;
        path.addPolygon(poly);
        path.closeSubpath();
        painter->fillPath(path, QColor(120, 120, 255));
    }

    // 3. Ray paths.
    painter->setPen(plainPen(QColor(0, 0, 0), 2));
    if (m_showPaths) {
        for (const auto& ray : p.m_paths) {
            if (!ray || !ray->m_x || !ray->m_z) continue;
            // m_data is read directly, so the count is held to both array lengths; a ray with
            // fewer than two points draws nothing.
            const int64_t n = std::min<int64_t>({ray->m_count, static_cast<int64_t>(ray->m_x->length),
                                                 static_cast<int64_t>(ray->m_z->length)});
            for (int64_t k = 1; k < n; ++k)
                painter->drawLine(screenPixel(sx * ray->m_x->m_data[k - 1] + ox),
                                  screenPixel(sy * ray->m_z->m_data[k - 1] + oy),
                                  screenPixel(sx * ray->m_x->m_data[k] + ox), screenPixel(sy * ray->m_z->m_data[k] + oy));
        }
    }

    // 4. Node marks.
    if (m_showNodes) {
        for (int32_t i = 0; i <= L; ++i) {
            if (!valid.get(i)) continue;
            const int x = screenPixel(sx * u.get(i) + ox) - 1;
            for (int32_t j = 0; j < N; ++j)
                painter->fillRect(x, screenPixel(Z->get(i, j) * sy + oy) - 1, 3, 3, QColor(0, 0, 0));
        }
    }

    // 5. Crossings of the model's locations.
    if (m_showLocations && m_model && p.ColumnX && p.ColumnY && p.ColumnX->length > static_cast<uint64_t>(L) &&
        p.ColumnY->length > static_cast<uint64_t>(L)) {
        painter->setFont(m_labelFont);
        const QFontMetrics metrics(m_labelFont);
        const int h = metrics.height();
        const int H = viewport->m_height;
        const double e0 = p.ColumnX->get(0), n0 = p.ColumnY->get(0);
        const double dE = p.ColumnX->get(L) - e0, dN = p.ColumnY->get(L) - n0;
        const double D = dE * dE + dN * dN;
        for (int32_t k = 0; k < m_model->location_count() && D >= 0.01; ++k) {
            const auto loc = m_model->location_get(k);
            if (!loc) continue;
            const double X = loc->m_x, Y = loc->m_y;
            // The location is projected on the straight line between the first and last columns.
            // For a line from (0, 0) to (300, 400) and a location at (200, 150), t is 0.48, the
            // foot (144, 192), the distance shown 70 and the position along the profile 240. A t
            // outside 0 to 1 lies beyond an end and is skipped; the test of D in the loop
            // condition keeps this division away from zero.
            const double t = ((Y - n0) * dN + (X - e0) * dE) / D;
            if (!(t >= 0 && t <= 1)) continue;
            const double px = e0 + t * dE, py = n0 + t * dN;
            const double d = std::sqrt((py - Y) * (py - Y) + (px - X) * (px - X));
            const double a = std::sqrt((py - n0) * (py - n0) + (px - e0) * (px - e0));
            const int xs = screenPixel(sx * a + ox);
            painter->setPen(m_markPen);
            painter->drawLine(xs, 0, xs, 20000);
            painter->setPen(m_textPen);
            const QString name = QString::fromStdString(loc->m_name);
            const QString distance = QString::number(static_cast<int64_t>(d)) + " feet";
            painter->drawText(xs - metrics.horizontalAdvance(name) / 2, H - 2 * h, name);
            painter->drawText(xs - metrics.horizontalAdvance(distance) / 2, H - h, distance);
        }
    }
}

}  // namespace Tarnwick
