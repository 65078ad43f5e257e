/*
 * Paints semblance cells, the picks of one location and a map of locations, with one PRInterface
 * class for each. The cells belong to the base render, while picks and locations are drawn in the
 * overlay pass. The classes hold shared pointers and read the data at paint time, so a changed
 * pick list shows at the next paint without being passed in again. Missing data makes a call
 * return without drawing or widening a bound.
 */
#include "qt/Graphics/pr_velocity.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// At most `largest`; below `smallest` + 1 becomes `smallest`; even sizes one
// more.
int32_t symbolSize(int32_t size, int32_t smallest, int32_t largest)
{
    // The limits come first and the odd step last, so that a mark has a centre pixel. With limits
    // 5 and 35, 50 becomes 35, 2 becomes 5 and 8 becomes 9; an even upper limit could be exceeded
    // by one.
    size = std::min(size, largest);
    if (size < smallest + 1) size = smallest;
    if (size % 2 == 0) ++size;
    return size;
}

bool hasPicks(PickLocation& location, const std::string& name)
{
    // The existence test must come first, so that pickList_get is reached only for a list the
    // location already has.
    return location.has_pickList(name) && !location.pickList_get(name)->m_picks.empty();
}

}  // namespace

// ============================================================================
// PR_Semblance
// ============================================================================

PR_Semblance::PR_Semblance(std::shared_ptr<Array_Float_2D> semblance, float y0, float dy, float x0, float dx)
    : m_semblance(std::move(semblance)), m_y0(y0), m_dy(dy), m_x0(x0), m_dx(dx)
{
    // The member is tested, not the parameter, which has been moved from. The stale mark is set
    // before pri_ColorBounds first asks for min() and max().
    if (m_semblance) m_semblance->minmax_stale = true;
}

PR_Semblance::~PR_Semblance() = default;

void PR_Semblance::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_semblance || !x || !y) return;
    // The range reaches one step beyond the outer cell centres: 10 columns of 100 starting at 5000
    // have centres up to 5900 and bounds of 4900 and 6000.
    x->update(m_x0 - m_dx);
    x->update(m_semblance->length1 * m_dx + m_x0);
    y->update(m_y0 - m_dy);
    y->update(m_semblance->length2 * m_dy + m_y0);
}

void PR_Semblance::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_semblance || !colour) return;
    colour->update(m_semblance->min());
    colour->update(m_semblance->max());
}

void PR_Semblance::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_semblance || !painter || !viewport || !colours) return;
    const ScreenMap s(*viewport);
    // The extra pixel makes neighbouring cells overlap, so rounded positions leave no gaps between
    // them; fabs keeps the size positive on an axis that runs backwards.
    const int w = screenPixel(std::fabs(m_dx * s.sx)) + 1;
    const int h = screenPixel(std::fabs(m_dy * s.sy)) + 1;
    const int nx = m_semblance->length1, ny = m_semblance->length2;
    CellRunFiller cells(painter, *colours);
    for (int i = 0; i < nx; ++i) {
        // i dx + x0 is the centre of the cell, so half the width is taken off; w / 2 is an integer
        // division, 4 for a width of 9.
        const int left = screenPixel(static_cast<float>(i * m_dx + m_x0) * s.sx + s.ox - w / 2);
        const float* column = m_semblance->m_data[i];
        for (int j = 0; j < ny; ++j) {
            const int top = screenPixel(static_cast<float>(j * m_dy + m_y0) * s.sy + s.oy - h / 2);
            cells.add(column[j], left, top, w, h);
        }
    }
}

// ============================================================================
// PR_PickLocation
// ============================================================================

PR_PickLocation::PR_PickLocation() = default;

PR_PickLocation::~PR_PickLocation() = default;

void PR_PickLocation::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                        std::shared_ptr<Painter_ColorArray>, int layer)
{
    if (!painter || !viewport || !m_location) return;
    if (layer != kSemblancePanel && layer != kGatherPanel) return;
    // Painting never adds a list to the location.
    if (!hasPicks(*m_location, m_listName)) return;
    const auto list = m_location->pickList_get(m_listName);
    const ScreenMap s(*viewport);
    if (layer == kGatherPanel) {
        painter->setPen(solidPen(QColor(0, 255, 0), 2));
        for (const auto& p : list->m_picks) {
            const int y = s.py(p->time);
            painter->drawLine(0, y, 2000, y);
        }
        return;
    }
    m_symbolSize = symbolSize(m_symbolSize, 5, 35);
    const int size = m_symbolSize;
    painter->setBrush(QColor(0, 0, 0));
    painter->setPen(solidPen(QColor(0, 0, 0), 1));
    for (const auto& p : list->m_picks)
        painter->drawEllipse(screenPixel(s.sx * p->value + s.ox - size / 2), screenPixel(s.sy * p->time + s.oy - size / 2),
                             size, size);
    // The function is a regular series in which value i belongs to time m_time0 + i m_digi.
    // Segment i joins values i - 1 and i, so fewer than two values draw nothing.
    const auto v = list->function(0.0f);
    if (!v) return;
    float t = list->m_time0;
    const float digi = list->m_digi;
    for (uint64_t i = 1; i < v->length; ++i) {
        painter->drawLine(QLineF(s.point(v->m_data[i - 1], t), s.point(v->m_data[i], t + digi)));
        t += digi;
    }
}

// ============================================================================
// PR_VelocityLocations
// ============================================================================

PR_VelocityLocations::PR_VelocityLocations() = default;

PR_VelocityLocations::~PR_VelocityLocations() = default;

void PR_VelocityLocations::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_manager || !m_manager->m_picks || !x || !y) return;
    for (const auto& l : m_manager->m_picks->m_locations) {
        if (!l) continue;
        x->update(l->m_x);
        y->update(l->m_y);
    }
}

void PR_VelocityLocations::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                             std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_manager || !m_manager->m_picks) return;
    m_symbolSize = symbolSize(m_symbolSize, 13, 35);
    const int size = m_symbolSize, half = size / 2;
    const ScreenMap s(*viewport);
    auto circle = [&](const PickLocation& l, const QColor& colour) {
        painter->setPen(solidPen(colour, 1));
        painter->setBrush(colour);
        const QPoint c = s.pixel(l.m_x, l.m_y);
        painter->drawEllipse(c.x() - half, c.y() - half, size, size);
        return c;
    };
    for (const auto& l : m_manager->m_picks->m_locations) {
        if (!l) continue;
        const QPoint c = circle(*l, m_locationColor);
        if (!hasPicks(*l, "Velocity")) {
            painter->setPen(solidPen(QColor(Qt::darkGray), 1));
            painter->setBrush(QColor(Qt::darkGray));
            painter->drawEllipse(c.x() - 2, c.y() - 2, 5, 5);
        }
    }
    // This circle is painted after the loop and covers the location's own grey dot too, so a
    // selected location without velocity picks shows no dot.
    if (m_selected) circle(*m_selected, m_selectedColor);
}

}  // namespace Tarnwick
