/*
 * Draws velocity functions, picks and pick locations as overlays on a plot. The painting methods
 * return at once when the painter, the viewport or their data is null, and otherwise build a
 * ScreenMap from the current viewport, so the drawing follows zoom and pan. In the function and
 * pick displays values run along x and time along y, whereas the collection is drawn in map
 * coordinates. PR_VIC_PickLocation samples its picks and hands the curve to the drawing routine of
 * PR_VIC_Interpolated. PR_VIC_OffsetRangeExpander paints nothing and only affects the x bounds.
 */
#include "qt/Velocity/pr_vic.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grid3d.h"
#include "data/Velocity/velocity_ic.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Tarnwick {

namespace {

QPen linePen(const QColor& colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

// ============================================================================
// PR_VIC_Interpolated
// ============================================================================

PR_VIC_Interpolated::PR_VIC_Interpolated(std::shared_ptr<Array_Float_1D> function, float startTime,
                                         float sampleInterval, const QColor& colour, float lineWidth)
    : m_function(std::move(function)),
      m_startTime(startTime),
      m_sampleInterval(sampleInterval),
      m_color(colour),
      m_lineWidth(lineWidth)
{
}

PR_VIC_Interpolated::~PR_VIC_Interpolated() = default;

// Joins neighbouring samples with straight segments, using whatever pen the caller has set. Sample
// i lies at startTime + i * sampleInterval: with a start of 0 and an interval of 4, three samples
// give segments from 0 to 4 and from 4 to 8. A count of 0 or 1 draws nothing.
void PR_VIC_Interpolated::drawFunction(QPainter* painter, const Viewport2D& viewport, const float* values,
                                       int64_t count, float startTime, float sampleInterval)
{
    const ScreenMap s(viewport);
    float t = startTime;
    for (int64_t i = 1; i < count; ++i) {
        painter->drawLine(QLineF(s.point(values[i - 1], t), s.point(values[i], t + sampleInterval)));
        t += sampleInterval;
    }
}

void PR_VIC_Interpolated::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                            std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_function || !m_function->m_data) return;
    painter->setBrush(m_color);
    painter->setPen(linePen(m_color, m_lineWidth));
    drawFunction(painter, *viewport, m_function->m_data, static_cast<int64_t>(m_function->length), m_startTime,
                 m_sampleInterval);
}

// ============================================================================
// PR_VIC_PickCollection
// ============================================================================

PR_VIC_PickCollection::PR_VIC_PickCollection(std::shared_ptr<VIC_PickCollection> collection,
                                             std::shared_ptr<Grid3D> grid)
    : m_collection(std::move(collection)), m_grid(std::move(grid))
{
}

PR_VIC_PickCollection::~PR_VIC_PickCollection() = default;

void PR_VIC_PickCollection::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                              std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_collection || !m_grid) return;
    const ScreenMap s(*viewport);
    const int size = m_symbolSize, e = size / 2;
    // Turns the inline and crossline of a location into map x and y through the grid, then into
    // pixels. Without the grid no location could be placed, hence the test at the top.
    auto at = [&](const VIC_PickLocation& l) {
        const double x = m_grid->cdpX(l.m_inline, l.m_crossline);
        const double y = m_grid->cdpY(l.m_inline, l.m_crossline);
        return QPoint(s.px(x), s.py(y));
    };
    // Held until the method returns, so that the list and the current location cannot be changed
    // by another holder of this mutex while they are drawn. Being recursive, it can be taken again
    // by calls made from this thread.
    std::lock_guard<std::recursive_mutex> lock(m_collection->m_mutex);
    if (m_collection->m_locations.empty()) return;
    painter->setBrush(m_otherColor);
    painter->setPen(linePen(m_otherColor, 1));
    for (const auto& l : m_collection->m_locations) {
        if (!l) continue;
        const QPoint p = at(*l);
        painter->drawEllipse(p.x() - e, p.y() - e, size, size);
    }
    // The current location is painted last so that it covers its ordinary symbol. It grows by 2
    // pixels on each side and keeps its centre: a size of 9 becomes 13, and the corner moves from
    // p - 4 to p - 6.
    const auto current = m_collection->location_current();
    if (!current) return;
    painter->setBrush(m_currentColor);
    painter->setPen(linePen(m_currentColor, 1));
    const QPoint p = at(*current);
    painter->drawEllipse(p.x() - e - 2, p.y() - e - 2, size + 4, size + 4);
}

// ============================================================================
// PR_VIC_PickLocation
// ============================================================================

PR_VIC_PickLocation::PR_VIC_PickLocation() = default;

PR_VIC_PickLocation::~PR_VIC_PickLocation() = default;

// One object serves two panels, told apart by the layer number, and ignores other layers. On the
// gather panel a pick is a horizontal line at its time; on the semblance panel it is a dot at its
// value and time, with the interpolated function drawn through the picks.
void PR_VIC_PickLocation::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                            std::shared_ptr<Painter_ColorArray>, int layer)
{
    if (!painter || !viewport || !m_location) return;
    if (layer != kSemblancePanel && layer != kGatherPanel) return;
    // Painting never adds a list to the location.
    const auto found = m_location->m_lists.find(m_kind);
    if (found == m_location->m_lists.end() || !found->second || found->second->m_picks.empty()) return;
    const auto& list = found->second;
    const ScreenMap s(*viewport);
    if (layer == kGatherPanel) {
        painter->setPen(linePen(QColor(255, 0, 0), 1));
        for (const auto& p : list->m_picks) {
            const int y = s.py(p->time);
            // The line is given in pixels, from the left edge to x = 2000, because a pick's value
            // has no place on this panel's horizontal axis.
            painter->drawLine(0, y, 2000, y);
        }
        return;
    }
    // Brings the size to an odd number from 5 to 35: 3 becomes 5, 6 becomes 7 and 50 becomes 35.
    // With an odd size, size / 2 leaves equal room on both sides of the centre pixel, 3 and 3 for
    // a size of 7. Storing the result is harmless on repeated paints, since an adjusted size
    // passes through unchanged.
    int size = std::min(m_symbolSize, 35);
    if (size < 6) size = 5;
    if (size % 2 == 0) ++size;
    m_symbolSize = size;
    const QColor black(0, 0, 0);
    painter->setBrush(black);
    painter->setPen(linePen(black, 1));
    for (const auto& p : list->m_picks)
        painter->drawEllipse(screenPixel(s.sx * p->value + s.ox) - size / 2,
                             screenPixel(s.sy * p->time + s.oy) - size / 2, size, size);
    // The curve comes from the pick list itself, sampled on the time grid of this object. If no
    // samples come back, the dots already drawn remain without a curve.
    const auto sampled = list->sample(0.0f, m_startTime, m_sampleInterval, m_sampleCount);
    if (!sampled || !sampled->m_data) return;
    painter->setPen(linePen(black, 3));
    PR_VIC_Interpolated::drawFunction(painter, *viewport, sampled->m_data, static_cast<int64_t>(sampled->length),
                                      m_startTime, m_sampleInterval);
}

// ============================================================================
// PR_VIC_PickLocation_MaxOff
// ============================================================================

PR_VIC_PickLocation_MaxOff::PR_VIC_PickLocation_MaxOff() = default;

PR_VIC_PickLocation_MaxOff::~PR_VIC_PickLocation_MaxOff() = default;

// Shades the area to the right of the function. The path starts beyond the right edge at the start
// time, runs down through the samples and returns to the right edge at the time of the last one;
// filling closes it. The low alpha keeps what lies beneath visible.
void PR_VIC_PickLocation_MaxOff::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                   std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_function || !m_function->m_data || m_function->length == 0) return;
    QColor orange(255, 122, 0);
    orange.setAlpha(80);
    const ScreenMap s(*viewport);
    const int w = viewport->m_width + 20;
    QPainterPath path;
    path.moveTo(w, s.py(m_startTime));
    float t = m_startTime, last = m_startTime;
    for (uint64_t i = 0; i < m_function->length; ++i) {
        path.lineTo(s.px(m_function->m_data[i]), s.py(t));
        // Remembers the time of the sample just added, because t already points one interval
        // further when the loop ends. With three samples from 0 at an interval of 100, last is 200
        // and t is 300, so the shading stops at the final sample.
        last = t;
        t += m_sampleInterval;
    }
    path.lineTo(w, s.py(last));
    painter->fillPath(path, QBrush(orange));
}

// ============================================================================
// PR_VIC_Semblance
// ============================================================================

PR_VIC_Semblance::PR_VIC_Semblance(std::shared_ptr<Array_Float_2D> panel, float startTime, float sampleInterval,
                                   float firstTrial, float trialStep)
    : PR_Semblance(std::move(panel), startTime, sampleInterval, firstTrial, trialStep)
{
}

PR_VIC_Semblance::~PR_VIC_Semblance() = default;

// ============================================================================
// PR_VIC_OffsetRangeExpander
// ============================================================================

PR_VIC_OffsetRangeExpander::PR_VIC_OffsetRangeExpander(double offset) : m_offset(offset) {}

PR_VIC_OffsetRangeExpander::~PR_VIC_OffsetRangeExpander() = default;

// Makes the x axis take in both 0 and m_offset, whatever else is plotted. The y bounds are left to
// the other renderables.
void PR_VIC_OffsetRangeExpander::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds>, int)
{
    if (!x) return;
    x->update(0.0);
    x->update(m_offset);
}

}  // namespace Tarnwick
