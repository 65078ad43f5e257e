/*
 * Draws uphole measurements into a 2-D viewport: one location's corrected times against depth, one
 * location's interval velocities against depth, and the map positions of a whole survey. Each
 * class answers two calls. pri_WorldBounds feeds the data ranges to x and y, and pri_RenderBase
 * converts world values to pixels through a ScreenMap and paints them. The two passes hand no
 * computed values to each other but read the location or survey again, so both must apply the same
 * rule about which velocities count. Without data to show, both passes return early or draw
 * nothing.
 */
#include "qt/Uphole/pr_uphole.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Uphole/upholesurvey.h"

#include <QPainter>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

// ============================================================================
// PR_UpholeLocation_Time
// ============================================================================

PR_UpholeLocation_Time::PR_UpholeLocation_Time() = default;
PR_UpholeLocation_Time::~PR_UpholeLocation_Time() = default;

void PR_UpholeLocation_Time::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!x || !y || !m_location || m_location->sample_count() < 1) return;
    // Zero enters both ranges along with the samples, so samples at depths 5 and 12 give a depth
    // range that starts at the surface and not at 5. A location with no samples has already
    // returned and leaves the bounds untouched.
    x->update(0.0);
    y->update(0.0);
    for (int32_t i = 0; i < m_location->sample_count(); ++i) {
        x->update(m_location->time_corrected(i));
        y->update(m_location->depth(i));
    }
}

void PR_UpholeLocation_Time::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                            std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_location) return;
    const ScreenMap s(*viewport);
    painter->setPen(solidPen(QColor(0, 0, 0), m_lineWidth));
    painter->setBrush(Qt::NoBrush);
    for (int32_t i = 0; i < m_location->sample_count(); ++i) {
        const QPoint p = s.pixel(m_location->time_corrected(i), m_location->depth(i));
        // The odd size keeps the circle centred on its pixel: for p.x() = 100 the 5-pixel box
        // starts at 98 and has 100 in the middle.
        painter->drawEllipse(p.x() - 2, p.y() - 2, 5, 5);
    }
}

// ============================================================================
// PR_UpholeLocation_VINT
// ============================================================================

PR_UpholeLocation_VINT::PR_UpholeLocation_VINT() = default;
PR_UpholeLocation_VINT::~PR_UpholeLocation_VINT() = default;

double PR_UpholeLocation_VINT::velocity(int i) const
{
    // Dereferences m_location unchecked, so callers test it first and keep i below sample_count().
    // Bounds and drawing both take their velocities from here, which keeps them in agreement.
    return m_location->m_isDepthVint ? m_location->input_vint(i) : m_location->interval_velocity(i);
}

void PR_UpholeLocation_VINT::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!x || !y || !m_location || m_location->sample_count() < 1) return;
    y->update(0.0);
    // Depth takes in zero for both kinds of location, velocity only for one given as depth and
    // interval velocity; otherwise the velocity range comes from the samples alone.
    if (m_location->m_isDepthVint) x->update(0.0);
    for (int32_t i = 0; i < m_location->sample_count(); ++i) {
        const double v = velocity(i);
        // A sample whose velocity can't be drawn adds neither its velocity nor its depth to the
        // ranges.
        if (!drawable(v)) continue;
        x->update(v);
        y->update(m_location->depth(i));
    }
}

void PR_UpholeLocation_VINT::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                            std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_location) return;
    const int32_t n = m_location->sample_count();
    if (n < 1) return;
    const ScreenMap s(*viewport);
    painter->setBrush(Qt::NoBrush);

    // The smoothed curve of a depth-time location, points as computed.
    const std::shared_ptr<DataStore>& record = m_location->m_record;
    if (!m_location->m_isDepthVint && record && record->tree_exists("CompMethod1")) {
        const auto curve = record->tree_get("CompMethod1");
        if (curve->buffer_exists("CompMethod1_Depth")) {
            const auto depth = curve->arrayDouble1D_get("CompMethod1_Depth");
            const auto vel = curve->arrayDouble1D_get("CompMethod1_Vel");
            // The shorter array sets the count, and a missing one makes it 0. The loop starts at 1
            // because it joins point pairs, so fewer than two points draw nothing.
            const uint64_t m = depth && vel ? std::min(depth->length, vel->length) : 0;
            painter->setPen(solidPen(QColor(0, 0, 255), 2));
            for (uint64_t i = 1; i < m; ++i)
                painter->drawLine(s.pixel(vel->m_data[i - 1], depth->m_data[i - 1]),
                                  s.pixel(vel->m_data[i], depth->m_data[i]));
        }
    }

    // The black step profile is painted after the blue curve and so lies on top where they cross.
    painter->setPen(solidPen(QColor(0, 0, 0), 2));
    std::vector<double> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[size_t(i)] = velocity(i);
    for (int32_t i = 1; i < n; ++i)
        if (drawable(v[size_t(i - 1)]) && drawable(v[size_t(i)])) {
            // Sample i's velocity holds from depth(i - 1) down to depth(i), so the horizontal step
            // between two velocities sits at the upper sample's depth. It is left out when either
            // velocity can't be drawn, which leaves a gap.
            const double d = m_location->depth(i - 1);
            painter->drawLine(s.pixel(v[size_t(i - 1)], d), s.pixel(v[size_t(i)], d));
        }
    for (int32_t i = 0; i < n; ++i)
        if (drawable(v[size_t(i)])) {
            // The first interval starts at the surface. With depths 5 and 12 and velocities 600
            // and 1500, the verticals run at 600 from 0 to 5 and at 1500 from 5 to 12, joined by
            // the step at depth 5.
            const double top = i == 0 ? 0.0 : m_location->depth(i - 1);
            painter->drawLine(s.pixel(v[size_t(i)], top), s.pixel(v[size_t(i)], m_location->depth(i)));
        }
}

// ============================================================================
// PR_UpholeSurveyLocations
// ============================================================================

PR_UpholeSurveyLocations::PR_UpholeSurveyLocations() = default;
PR_UpholeSurveyLocations::~PR_UpholeSurveyLocations() = default;

void PR_UpholeSurveyLocations::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!x || !y || !m_survey) return;
    m_survey->bounds(x, y);
    std::cout << "PR_UpholeSurveyLocations:: pri_WorldBounds() " << (x->max - x->min) <<  << (y->max - y->min)
              << std::endl;
}

void PR_UpholeSurveyLocations::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                              std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_survey || m_survey->count() < 1) return;
    const ScreenMap s(*viewport);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(solidPen(QColor(0, 0, 0), 2));
    for (const auto& l : m_survey->m_locations) {
        // The list may hold null entries, which are passed over.
        if (!l) continue;
        const QPoint p = s.pixel(l->m_easting, l->m_northing);
        painter->drawEllipse(p.x() - 5, p.y() - 5, 11, 11);
    }
    // Painted last so that the larger red ring stays visible over the black circles; with nothing
    // selected no ring is drawn.
    if (const auto selected = m_survey->selected()) {
        painter->setPen(solidPen(QColor(255, 0, 0), 3));
        const QPoint p = s.pixel(selected->m_easting, selected->m_northing);
        painter->drawEllipse(p.x() - 6, p.y() - 6, 13, 13);
    }
}

}  // namespace Tarnwick
