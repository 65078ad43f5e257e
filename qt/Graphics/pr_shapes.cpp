/*
 * Draws simple shapes given in world coordinates: points, circles, lines, polygons and rectangles.
 * Each render method builds a ScreenMap from the viewport and maps the stored coordinates anew, so
 * shapes follow zooming and panning without being changed. Flags decide which pass draws some of
 * the shapes and whether they count towards the axis ranges. Where coordinates sit in parallel
 * lists, the shortest list sets how many items are used.
 */
#include "qt/Graphics/pr_shapes.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

// ============================================================================
// PR_Points
// ============================================================================

PR_Points::PR_Points() : m_pen(solidPen(QColor(0, 0, 0), 2)) {}

PR_Points::~PR_Points() = default;

// The three lists grow together so that one index means the same point in each; the label starts
// out empty.
void PR_Points::addPoint(double x, double y)
{
    m_x.push_back(x);
    m_y.push_back(y);
    m_labels.emplace_back();
}

void PR_Points::clear()
{
    m_x.clear();
    m_y.clear();
    m_labels.clear();
}

// Shifts the stored values themselves, so the former mean is not kept: 2, 4 and 9 have mean 5 and
// become -3, -1 and 4. The empty check avoids dividing by zero.
void PR_Points::removeMeanY()
{
    if (m_y.empty()) return;
    double sum = 0.0;
    for (const double y : m_y) sum += y;
    const double mean = sum / static_cast<double>(m_y.size());
    for (double& y : m_y) y -= mean;
}

void PR_Points::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    const size_t n = std::min(m_x.size(), m_y.size());
    if (!m_inBase || n == 0 || !x || !y) return;
    // A fixed x range replaces the points' own x values and margin, but y still follows the
    // points.
    if (m_fixedX) {
        x->update(m_xMin);
        x->update(m_xMax);
    }
    for (size_t i = 0; i < n; ++i) {
        if (!m_fixedX) {
            x->update(m_x[i] - m_xMargin);
            x->update(m_x[i] + m_xMargin);
        }
        if (m_boundY) y->update(m_y[i]);
    }
    // The extra ranges are merged last and apply even with a fixed x range. They have no effect
    // when there are no points, since the method has returned by then.
    if (m_extraY && m_extraY->valid) y->merge(m_extraY);
    if (m_extraX && m_extraX->valid) x->merge(m_extraX);
}

// Shared by the base and overlay passes, which check their own flags first. Circles exclude the
// other styles, while symbols and connecting lines can be combined.
void PR_Points::drawPoints(QPainter* painter, const Viewport2D& viewport) const
{
    const size_t n = std::min(m_x.size(), m_y.size());
    const ScreenMap s(viewport);
    const int size = m_symbolSize;
    // Half the size, rounded down, centres odd sizes exactly: size 9 covers p - 4 to p + 4. An
    // even size such as 8 covers p - 4 to p + 3, one pixel further to the left and top.
    const int h = size / 2;
    painter->setPen(m_pen);
    if (m_circles) {
        painter->setBrush(m_circleColor);
        painter->setPen(solidPen(m_circleColor, 2));
        for (size_t i = 0; i < n; ++i) {
            const QPoint p = s.pixel(m_x[i], m_y[i]);
            painter->drawEllipse(p.x() - h, p.y() - h, size, size);
        }
        // Leaving here means circle mode draws no crosses, squares or connecting lines, whatever
        // their flags say.
        return;
    }
    if (m_symbols) {
        for (size_t i = 0; i < n; ++i) {
            const QPoint p = s.pixel(m_x[i], m_y[i]);
            if (m_cross) {
                painter->drawLine(p.x() - h, p.y() - h, p.x() + h, p.y() + h);
                painter->drawLine(p.x() + h, p.y() - h, p.x() - h, p.y() + h);
            } else {
                painter->fillRect(p.x() - h, p.y() - h, size, size, m_symbolColor);
            }
        }
    }
    // Drawn after the symbols with m_pen, so the lines run over them. Starting at 1 makes a single
    // point draw no line.
    if (m_connect)
        for (size_t i = 1; i < n; ++i)
            painter->drawLine(QLineF(s.point(m_x[i - 1], m_y[i - 1]), s.point(m_x[i], m_y[i])));
}

void PR_Points::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                               std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inBase && !m_x.empty() && painter && viewport) drawPoints(painter, *viewport);
}

void PR_Points::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inOverlay && painter && viewport) drawPoints(painter, *viewport);
}

// ============================================================================
// PR_Circles
// ============================================================================

PR_Circles::PR_Circles() = default;

PR_Circles::~PR_Circles() = default;

void PR_Circles::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                   std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport) return;
    const ScreenMap s(*viewport);
    // An item needs a position, a size and a colour, so surplus entries in a longer list are
    // ignored.
    const size_t n = std::min({m_x.size(), m_y.size(), m_sizes.size(), m_colors.size()});
    for (size_t i = 0; i < n; ++i) {
        painter->setBrush(m_colors[i]);
        painter->setPen(solidPen(m_colors[i], 1));
        // Sizes are diameters in world units. The larger of the two axis scalings is used, which
        // keeps the shape round when the axes differ: size 20 with scales 0.5 and -0.25 gives 10
        // and 5 before rounding, and 10 wins. fabs is needed because a scale is negative when its
        // axis runs against the pixel direction.
        const int d = std::max(screenPixel(std::fabs(m_sizes[i] * s.sx) + 0.5),
                               screenPixel(std::fabs(m_sizes[i] * s.sy) + 0.5));
        const QPoint p = s.pixel(m_x[i], m_y[i]);
        painter->drawEllipse(p.x() - d / 2, p.y() - d / 2, d, d);
    }
}

// ============================================================================
// PR_LineCollection
// ============================================================================

PR_LineCollection::PR_LineCollection() : m_pen(solidPen(QColor(0, 0, 0), 2)) {}

PR_LineCollection::~PR_LineCollection() = default;

// Splits a curve into separate lines between neighbours, so 4 samples add 3 lines and 0 or 1
// sample adds none. Arrays of unequal length are ignored as a whole. Lines are appended to those
// already held, and successive curves are not joined.
void PR_LineCollection::addPolyline(const std::shared_ptr<Array_Float_1D>& x, const std::shared_ptr<Array_Float_1D>& y)
{
    if (!x || !y || x->length != y->length) return;
    for (uint64_t k = 1; k < x->length; ++k)
        m_lines.push_back(std::make_shared<Line>(x->m_data[k - 1], y->m_data[k - 1], x->m_data[k], y->m_data[k]));
}

// Keeps the caller's object, so moving that line later shows at the next paint.
void PR_LineCollection::addLine(const std::shared_ptr<Line>& line)
{
    if (line) m_lines.push_back(line);
}

void PR_LineCollection::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                          std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !viewport->transformValid()) return;
    const ScreenMap s(*viewport);
    painter->setPen(m_pen);
    for (const auto& l : m_lines)
        if (l) painter->drawLine(QLineF(s.point(l->x1, l->y1), s.point(l->x2, l->y2)));
}

// ============================================================================
// PR_LineSegment
// ============================================================================

PR_LineSegment::PR_LineSegment() : PR_LineSegment(0.0, 0.0, 0.0, 0.0, QColor(0, 0, 0), 2.0f) {}

// The pen for the selected state is fixed here as blue and 3 wide; the colour and width arguments
// affect the normal pen alone.
PR_LineSegment::PR_LineSegment(double x1, double y1, double x2, double y2, const QColor& colour, float width)
    : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_pen(solidPen(colour, width)),
      m_selectedPen(solidPen(QColor(0, 0, 255), 3))
{
}

PR_LineSegment::~PR_LineSegment() = default;

// A segment drawn in the overlay does not stretch the axes; it has to be in the base to count.
void PR_LineSegment::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_inBase || !x || !y) return;
    x->update(m_x1);
    x->update(m_x2);
    y->update(m_y1);
    y->update(m_y2);
}

void PR_LineSegment::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                    std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_inBase || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    painter->setPen(m_selected ? m_selectedPen : m_pen);
    painter->drawLine(QLineF(s.point(m_x1, m_y1), s.point(m_x2, m_y2)));
}

// The counterpart of pri_RenderBase: m_inBase sends the segment to exactly one of the two passes.
// The label is drawn in this pass, not in the base.
void PR_LineSegment::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inBase || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    painter->setPen(m_selected ? m_selectedPen : m_pen);
    const QPoint a = s.pixel(m_x1, m_y1), b = s.pixel(m_x2, m_y2);
    painter->drawLine(a, b);
    if (m_label.empty()) return;
    const QString label = QString::fromStdString(m_label);
    // Measured with the painter's current font, the one drawText uses below, so the box fits the
    // text.
    const QFontMetrics metrics(painter->font());
    const int w = metrics.horizontalAdvance(label), h = metrics.height();
    const int xm = (a.x() + b.x()) / 2, ym = (a.y() + b.y()) / 2;
    // The white box goes over the line and under the text to keep the label readable. drawText
    // takes the baseline, so the box starts above it: with ym 100 and height 14 it fills rows 88
    // to 101, leaving room for descenders.
    painter->fillRect(xm, ym - h + 2, w, h, QColor(255, 255, 255));
    painter->drawText(xm, ym, label);
}

// ============================================================================
// PR_LineSegments
// ============================================================================

PR_LineSegments::PR_LineSegments(std::vector<std::pair<double, double>> points, const QColor& colour, float width)
    : m_points(std::move(points)), m_pen(solidPen(colour, width)), m_selectedPen(solidPen(QColor(0, 0, 255), 3))
{
}

PR_LineSegments::~PR_LineSegments() = default;

// Joins the points in order as an open path: n points make n - 1 lines, and the last is not linked
// back to the first.
void PR_LineSegments::drawLines(QPainter* painter, const Viewport2D& viewport) const
{
    if (m_points.size() < 2) return;
    const ScreenMap s(viewport);
    painter->setPen(m_selected ? m_selectedPen : m_pen);
    for (size_t i = 1; i < m_points.size(); ++i)
        painter->drawLine(QLineF(s.point(m_points[i - 1].first, m_points[i - 1].second),
                                 s.point(m_points[i].first, m_points[i].second)));
}

void PR_LineSegments::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                     std::shared_ptr<Painter_ColorArray>, int)
{
    if (m_inBase && painter && viewport) drawLines(painter, *viewport);
}

void PR_LineSegments::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                        std::shared_ptr<Painter_ColorArray>, int)
{
    if (painter && viewport) drawLines(painter, *viewport);
}

// ============================================================================
// PR_Polygon
// ============================================================================

PR_Polygon::PR_Polygon(std::shared_ptr<Polygon> polygon)
    : m_polygon(polygon ? std::move(polygon) : std::make_shared<Polygon>())
{
}

PR_Polygon::~PR_Polygon() = default;

void PR_Polygon::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                   std::shared_ptr<Painter_ColorArray>, int)
{
    // Fewer than three points enclose no area. This also covers the empty polygon that the
    // constructor substitutes for a null one.
    if (!m_polygon || m_polygon->pointCount() < 3 || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    const auto& p = m_polygon->m_points;
    const size_t n = p.size();
    if (m_outline) {
        painter->setPen(solidPen(QColor(0, 0, 0), 1));
        // The modulo closes the ring: with 4 points, the last edge runs from point 3 back to point
        // 0.
        for (size_t k = 0; k < n; ++k)
            painter->drawLine(QLineF(s.point(p[k].first, p[k].second),
                                     s.point(p[(k + 1) % n].first, p[(k + 1) % n].second)));
    }
    QPainterPath path;
    path.moveTo(s.pixel(p[0].first, p[0].second));
    for (size_t k = 1; k < n; ++k) path.lineTo(s.pixel(p[k].first, p[k].second));
    // Filling closes the path by itself, so no line back to the start is added. The fill is
    // painted after the outline and can cover its inner edge if the brush is opaque.
    painter->fillPath(path, m_brush);
}

// ============================================================================
// PR_Rectangle
// ============================================================================

PR_Rectangle::PR_Rectangle() = default;

PR_Rectangle::~PR_Rectangle() = default;

// Any two opposite corners will do, in either order, as they are sorted in pixels when drawn.
void PR_Rectangle::setRect(double x1, double y1, double x2, double y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
}

void PR_Rectangle::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport) return;
    const ScreenMap s(*viewport);
    // Sorting happens after mapping because an axis may run backwards on screen. Columns 30 and 10
    // give a left edge of 10 and a width of 20, filling columns 10 to 29. Corners that share a
    // column or row fill nothing.
    const int X1 = s.px(m_x1), X2 = s.px(m_x2), Y1 = s.py(m_y1), Y2 = s.py(m_y2);
    // From the smaller to the larger column whichever way the x axis runs.
    painter->fillRect(std::min(X1, X2), std::min(Y1, Y2), std::abs(X2 - X1), std::abs(Y1 - Y2), m_brush);
}

}  // namespace Tarnwick
