/*
 * Paints one gather by its trace headers: positions on a map with lines from shot to station, and
 * one header plotted against another. Both painters find a header's slot by table and column name,
 * then walk the traces and put a filled square at each point. They meet in flags kept on the
 * traces: the cross-plot clears and sets m_crossplotted while it paints, and the map reads that
 * flag along with m_displayed to pick its traces. The map therefore follows the latest cross-plot
 * only when it is painted after it.
 */
#include "qt/Graphics/pr_gathermap.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/bounds.h"

#include <QPainter>

#include <algorithm>
#include <mutex>

namespace Tarnwick {

// The result is odd and lies in 3 to 25, so a square has a middle pixel to centre on. The cap is
// itself odd, so the last step can't pass it: 30 and 24 both give 25, 4 gives 5, and zero or a
// negative size gives 3.
int32_t gatherSquareSize(int32_t size)
{
    size = std::min(size, 25);
    if (size < 4) size = 3;
    if (size % 2 == 0) ++size;
    return size;
}

namespace {

// The slot of a header, or -1 when the gather's dictionary lacks it.
int32_t slotOf(const Gather& gather, const std::string& table, const std::string& column)
{
    if (!gather.m_dictionary || !gather.m_dictionary->exists(table, column)) return -1;
    return gather.m_dictionary->index(table, column);
}

void square(QPainter* painter, const ScreenMap& s, double x, double y, int size, const QBrush& brush)
{
    const int half = size / 2;
    painter->fillRect(screenPixel(x * s.sx + s.ox - half), screenPixel(y * s.sy + s.oy - half), size, size, brush);
}

}  // namespace

// ============================================================================
// PR_GatherSpider
// ============================================================================

PR_GatherSpider::PR_GatherSpider() : m_linePen(solidPen(QColor(255, 0, 0), 0)) {}

PR_GatherSpider::~PR_GatherSpider() = default;

// Draws nothing when either header is missing, so a gather without CMP headers still shows its
// shots and stations. The caller has checked m_gather.
void PR_GatherSpider::drawPoints(QPainter* painter, const ScreenMap& s, const std::string& xTable,
                                 const std::string& xColumn, const std::string& yTable, const std::string& yColumn,
                                 int size)
{
    const int32_t n = m_gather->traceCount();
    const int32_t cx = slotOf(*m_gather, xTable, xColumn);
    const int32_t cy = slotOf(*m_gather, yTable, yColumn);
    if (n < 1 || cx < 0 || cy < 0) return;
    const QBrush brush(m_pointColor);
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        if (!m_allTraces && !t.m_displayed && !t.m_crossplotted) continue;
        square(painter, s, t.getHeader(cx), t.getHeader(cy), size, brush);
    }
}

void PR_GatherSpider::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                        std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_gather || m_gather->traceCount() < 1) return;
    const ScreenMap s(*viewport);
    m_pointSize = gatherSquareSize(m_pointSize);
    const int size = m_pointSize;
    // Later calls paint over earlier ones, so where positions coincide stations cover shots and
    // shots cover CMPs.
    if (m_showCmps) drawPoints(painter, s, "Trace", "CdpX", "Trace", "CdpY", size);
    if (m_showShots) drawPoints(painter, s, "Shot", "Easting", "Shot", "Northing", size);
    if (m_showStations) drawPoints(painter, s, "Station", "Easting", "Station", "Northing", size);
    const int32_t sx = slotOf(*m_gather, "Shot", "Easting"), sy = slotOf(*m_gather, "Shot", "Northing");
    const int32_t rx = slotOf(*m_gather, "Station", "Easting"), ry = slotOf(*m_gather, "Station", "Northing");
    // A line needs both ends, so all four slots must exist. Unlike the points, the lines ignore
    // m_allTraces and stay with the flagged traces.
    if (m_showSpiderLines && sx >= 0 && sy >= 0 && rx >= 0 && ry >= 0) {
        painter->setPen(m_linePen);
        for (int32_t i = 0; i < m_gather->traceCount(); ++i) {
            Trace& t = *m_gather->getTrace(i, false);
            if (!t.m_displayed && !t.m_crossplotted) continue;
            painter->drawLine(s.pixel(t.getHeader(sx), t.getHeader(sy)), s.pixel(t.getHeader(rx), t.getHeader(ry)));
        }
    }
    if (m_showCustom)
        drawPoints(painter, s, m_customXTable, m_customXColumn, m_customYTable, m_customYColumn, size);

    // The point of a shot or receiver gather.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 100));
    // Trace 0 exists because an empty gather returned at the top. Its position stands for the
    // whole gather, as a marker is drawn only when Tools_Gather::confirmPointSame accepts the
    // table.
    Trace& first = *m_gather->getTrace(0, false);
    auto marker = [&](int32_t cx, int32_t cy) {
        if (cx < 0 || cy < 0) return;
        const QPoint p = s.pixel(first.getHeader(cx), first.getHeader(cy));
        painter->drawEllipse(p.x() - 6, p.y() - 6, 13, 13);
    };
    if (Tools_Gather::confirmPointSame(m_gather, "Station", false)) marker(rx, ry);
    if (Tools_Gather::confirmPointSame(m_gather, "Shot", false)) marker(sx, sy);
}

// ============================================================================
// PR_HeaderCrossplot
// ============================================================================

PR_HeaderCrossplot::PR_HeaderCrossplot() = default;

PR_HeaderCrossplot::~PR_HeaderCrossplot() = default;

// Besides answering, it clamps m_reductionVelocity in place, so callers can divide by it without
// meeting zero. Other x headers are refused because the moveout is computed from x as the offset.
bool PR_HeaderCrossplot::reduces()
{
    if (!m_reduce || m_xTable != "Trace" || m_xColumn != "Offset") return false;
    m_reductionVelocity = std::clamp(m_reductionVelocity, 10.0, 100000.0);
    return true;
}

void PR_HeaderCrossplot::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    // Bounds are given only in base mode; as an overlay the plot leaves the axes alone.
    if (!m_inBase || !x || !y || !m_gather) return;
    const int32_t cx = slotOf(*m_gather, m_xTable, m_xColumn);
    const int32_t cy = slotOf(*m_gather, m_yTable, m_yColumn);
    if (cx < 0 || cy < 0) return;
    const bool reduce = reduces();
    for (int32_t i = 0; i < m_gather->traceCount(); ++i) {
        Trace& t = *m_gather->getTrace(i, false);
        const double xv = t.getHeader(cx);
        double yv = t.getHeader(cy);
        // Same arithmetic and minimum tests as in drawPoints; change both together or points fall
        // outside the bounds. At offset 2000 and velocity 10000 the shift is 2000 * 1000 / 10000 =
        // 200.
        if (reduce) yv -= xv * 1000.0 / m_reductionVelocity;
        if (m_addTimeShift) yv += t.m_timeShift;
        if (xv > m_xMin && yv > m_yMin) {
            x->update(xv);
            y->update(yv);
        }
    }
}

void PR_HeaderCrossplot::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_colorByHeader || !colour || !m_gather) return;
    const int32_t cc = slotOf(*m_gather, m_colorTable, m_colorColumn);
    if (cc < 0) return;
    for (int32_t i = 0; i < m_gather->traceCount(); ++i) {
        const double c = m_gather->getTrace(i, false)->getHeader(cc);
        // Traces that fail the x or y minimum still count here, so the colour range can be wider
        // than the plotted points need.
        if (c > m_colorMin) colour->update(c);
    }
}

void PR_HeaderCrossplot::drawPoints(QPainter* painter, const Viewport2D& viewport, Painter_ColorArray* colours)
{
    // One lock for the whole walk instead of one per trace access.
    std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
    const int32_t n = m_gather->traceCount();
    const auto& traces = m_gather->m_traceList;
    // Cleared before the return for missing headers, so a plot that can't be drawn leaves no trace
    // flagged from an earlier paint.
    for (int32_t i = 0; i < n; ++i) traces[static_cast<size_t>(i)]->m_crossplotted = false;
    m_pointSize = gatherSquareSize(m_pointSize);
    const int32_t cx = slotOf(*m_gather, m_xTable, m_xColumn);
    const int32_t cy = slotOf(*m_gather, m_yTable, m_yColumn);
    if (cx < 0 || cy < 0) return;
    // Stays -1 when colouring is off, no colours were passed or the header is missing; the points
    // then take m_pointColor.
    const int32_t cc = m_colorByHeader && colours ? slotOf(*m_gather, m_colorTable, m_colorColumn) : -1;
    const bool reduce = reduces();
    const ScreenMap s(viewport);
    const QBrush plain(m_pointColor);
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *traces[static_cast<size_t>(i)];
        const QBrush* brush = &plain;
        if (cc >= 0) {
            const double c = t.getHeader(cc);
            bool draw = false;
            brush = &colours->brush(c, &draw);
            if (!draw || c <= m_colorMin) continue;
        }
        const double xv = t.getHeader(cx);
        double yv = t.getHeader(cy);
        if (reduce) yv -= xv * 1000.0 / m_reductionVelocity;
        if (m_addTimeShift) yv += t.m_timeShift;
        if (xv > m_xMin && yv > m_yMin) {
            square(painter, s, xv, yv, m_pointSize, *brush);
            t.m_crossplotted = true;
        }
    }
}

// m_inBase picks one of the two passes, so the points are painted in the base or in the overlay,
// not both. A null colour array is passed on and means the plain colour.
void PR_HeaderCrossplot::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                        std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (m_inBase && painter && viewport && m_gather) drawPoints(painter, *viewport, colours.get());
}

void PR_HeaderCrossplot::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                           std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_inBase && painter && viewport && m_gather) drawPoints(painter, *viewport, colours.get());
}

}  // namespace Tarnwick
