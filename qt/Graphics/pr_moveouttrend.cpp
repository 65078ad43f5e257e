/*
 * Draws moveout trends in two forms, the plain trend and the azimuthal one, each as a location map
 * and as a plot of the selected location's picks. Each call first resolves the trend, from the
 * merge if there is one, then the selected location, and stops quietly when either is needed but
 * absent. Segment values are computed on the location before they are measured or drawn. The
 * azimuth plot also writes back to the data: it leaves pixel positions on the entries it paints.
 */
#include "qt/Graphics/pr_moveouttrend.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/bounds.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Lets callers test one pointer for both cases, no merge and a merge without an azimuthal trend.
std::shared_ptr<MoveoutTrend_Azimuth> azimuthTrend(const std::shared_ptr<Program_Merge>& merge)
{
    return merge ? merge->moveoutTrendAzimuth() : nullptr;
}

// The selected location of the merge's azimuthal trend; null without one.
std::shared_ptr<MoveoutTrend_Azimuth_Location> selectedAzimuth(const std::shared_ptr<Program_Merge>& merge)
{
    const auto trend = azimuthTrend(merge);
    return trend ? trend->m_selected : nullptr;
}

}  // namespace

// ============================================================================
// PR_MoveoutTrendLocations
// ============================================================================

PR_MoveoutTrendLocations::PR_MoveoutTrendLocations(std::shared_ptr<MoveoutTrendData> trend) : m_trend(std::move(trend))
{
}

PR_MoveoutTrendLocations::PR_MoveoutTrendLocations(std::shared_ptr<Program_Merge> merge) : m_merge(std::move(merge)) {}

PR_MoveoutTrendLocations::~PR_MoveoutTrendLocations() = default;

void PR_MoveoutTrendLocations::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                 std::shared_ptr<Painter_ColorArray>, int)
{
    // A merge takes precedence over m_trend. It is asked again at each paint, so replacing the
    // merge's trend needs no update here.
    const auto trend = m_merge ? m_merge->moveoutTrend() : m_trend;
    if (!trend || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    painter->setBrush(Qt::NoBrush);
    for (const auto& l : trend->m_list) {
        if (!l) continue;
        // Red and thicker marks a location that has no picks yet; black marks one that has some.
        painter->setPen(l->m_picks.empty() ? solidPen(QColor(255, 0, 0), 3) : solidPen(QColor(0, 0, 0), 2));
        const QPoint c = s.pixel(l->m_x, l->m_y);
        painter->drawEllipse(c.x() - 5, c.y() - 5, 11, 11);
    }
    // The cross comes after the circles so that none of them covers it. It reaches 7 pixels from
    // the centre against the circle's 5, so its ends stick out of the ring.
    if (!trend->m_selected) return;
    painter->setPen(solidPen(QColor(255, 0, 255), 3));
    const QPoint c = s.pixel(trend->m_selected->m_x, trend->m_selected->m_y);
    painter->drawLine(c.x() - 7, c.y(), c.x() + 7, c.y());
    painter->drawLine(c.x(), c.y() - 7, c.x(), c.y() + 7);
}

// ============================================================================
// PR_MoveoutTrendSelectedLocation
// ============================================================================

PR_MoveoutTrendSelectedLocation::PR_MoveoutTrendSelectedLocation(std::shared_ptr<MoveoutTrendData> trend,
                                                                 bool showDelayTimes, bool showVelocities,
                                                                 bool showPicks)
    : m_trend(std::move(trend)), m_showVelocities(showVelocities), m_showDelayTimes(showDelayTimes),
      m_showPicks(showPicks)
{
}

// The flags are passed as delay times, velocities, picks, but velocities come first in the
// initialiser list, which follows the member order. All three are bool, so the compiler will not
// notice swapped arguments.
PR_MoveoutTrendSelectedLocation::PR_MoveoutTrendSelectedLocation(std::shared_ptr<Program_Merge> merge,
                                                                 bool showDelayTimes, bool showVelocities,
                                                                 bool showPicks)
    : m_merge(std::move(merge)), m_showVelocities(showVelocities), m_showDelayTimes(showDelayTimes),
      m_showPicks(showPicks)
{
}

PR_MoveoutTrendSelectedLocation::~PR_MoveoutTrendSelectedLocation() = default;

std::shared_ptr<MoveoutTrendData> PR_MoveoutTrendSelectedLocation::trend() const
{
    return m_merge ? m_merge->moveoutTrend() : m_trend;
}

// Works out the ranges from whichever curves are switched on. Delay times and velocities share the
// one y axis: with a delay time of 40 and a velocity of 2000 both shown, y has to span 30 to 2500.
void PR_MoveoutTrendSelectedLocation::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    const auto t = trend();
    const auto l = t ? t->m_selected : nullptr;
    if (!l || l->m_picks.empty() || !x || !y) return;
    // Must come before m_segmentDelayTimes and m_segmentVelocities are read by pick index below.
    // pri_RenderBase makes the same call, so neither method depends on the other having run first.
    l->segments_compute();
    if (m_showPicks) {
        // Picks contribute their largest offset to x and nothing to y. Starting from 0 means the
        // result is never negative.
        double largest = 0.0;
        for (const auto& p : l->m_picks) largest = std::max(largest, p.first);
        x->update(largest);
    }
    for (size_t i = 0; i < l->m_picks.size(); ++i) {
        const double offset = l->m_picks[i].first;
        if (m_showDelayTimes) {
            const double T = l->m_segmentDelayTimes[i];
            x->update(0.0);
            x->update(offset);
            // The margin of 10 on both sides gives a single flat segment some height: a value of
            // 40 yields 30 to 50. Velocities get 500 in the same way below.
            for (const double v : {T, T + 10.0, T - 10.0}) y->update(v);
        }
        if (m_showVelocities) {
            const double V = l->m_segmentVelocities[i];
            x->update(0.0);
            x->update(offset);
            for (const double v : {V, V - 500.0, V + 500.0}) y->update(v);
        }
    }
}

void PR_MoveoutTrendSelectedLocation::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                     std::shared_ptr<Painter_ColorArray>, int)
{
    const auto t = trend();
    const auto l = t ? t->m_selected : nullptr;
    if (!l || l->m_picks.empty() || !painter || !viewport) return;
    l->segments_compute();
    const ScreenMap s(*viewport);
    // Value i holds from the previous pick's offset, or 0 for the first, up to pick i. Picks at
    // 100 and 300 with values 40 and 60 give a level line at 40 from 0 to 100, a riser at 100 from
    // 40 to 60, then a level line at 60 up to 300. The last step has no riser, and a shorter value
    // list ends the drawing early.
    auto staircase = [&](const std::vector<double>& values, const QColor& colour) {
        painter->setPen(solidPen(colour, 3));
        for (size_t i = 0; i < l->m_picks.size() && i < values.size(); ++i) {
            const double from = i == 0 ? 0.0 : l->m_picks[i - 1].first;
            const double to = l->m_picks[i].first;
            painter->drawLine(s.pixel(from, values[i]), s.pixel(to, values[i]));
            if (i + 1 < l->m_picks.size() && i + 1 < values.size())
                painter->drawLine(s.pixel(to, values[i]), s.pixel(to, values[i + 1]));
        }
    };
    if (m_showDelayTimes) staircase(l->m_segmentDelayTimes, QColor(255, 0, 0));
    if (m_showVelocities) staircase(l->m_segmentVelocities, QColor(0, 0, 255));
}

// Needs no segments_compute(), as it draws from the picks themselves.
void PR_MoveoutTrendSelectedLocation::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                        std::shared_ptr<Painter_ColorArray>, int)
{
    const auto t = trend();
    const auto l = t ? t->m_selected : nullptr;
    if (!m_showPicks || !l || l->m_picks.empty() || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    const QColor green(0, 255, 0);
    // The connecting line belongs to the plain time display; the other two modes show markers
    // alone.
    if (!m_reducedTime && !m_zeroTimePicks) {
        painter->setPen(solidPen(green, 2));
        for (size_t i = 1; i < l->m_picks.size(); ++i)
            painter->drawLine(s.pixel(l->m_picks[i - 1].first, l->m_picks[i - 1].second),
                              s.pixel(l->m_picks[i].first, l->m_picks[i].second));
    }
    for (const auto& [offset, time] : l->m_picks) {
        // Reduced time wins when both modes are set. With a reduction velocity of 10000, a pick at
        // offset 5000 and time 620 moves to 620 - 500 = 120. In zero time mode the markers line up
        // along y = 0, showing just their offsets.
        const double y = m_reducedTime ? time - offset * 1000.0 / m_reductionVelocity : m_zeroTimePicks ? 0.0 : time;
        const QPoint c = s.pixel(offset, y);
        painter->fillRect(c.x() - 6, c.y() - 6, 13, 13, green);
    }
}

// ============================================================================
// PR_MoveoutTrendAzimuthLocations
// ============================================================================

PR_MoveoutTrendAzimuthLocations::PR_MoveoutTrendAzimuthLocations(std::shared_ptr<Program_Merge> merge)
    : m_merge(std::move(merge))
{
}

PR_MoveoutTrendAzimuthLocations::~PR_MoveoutTrendAzimuthLocations() = default;

void PR_MoveoutTrendAzimuthLocations::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                        std::shared_ptr<Painter_ColorArray>, int)
{
    const auto trend = azimuthTrend(m_merge);
    if (!trend || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    painter->setBrush(Qt::NoBrush);
    auto circle = [&](const MoveoutTrend_Azimuth_Location& l) {
        const QPoint c = s.pixel(l.m_x, l.m_y);
        painter->drawEllipse(c.x() - 5, c.y() - 5, 11, 11);
    };
    painter->setPen(solidPen(QColor(0, 255, 0), 3));
    for (const auto& l : trend->m_locations)
        if (l && !l->m_entries.empty()) circle(*l);
    // Painted over the green circles, so the selected location turns red. It gets its circle even
    // when it has no entries, unlike the locations above.
    if (trend->m_selected) {
        painter->setPen(solidPen(QColor(255, 0, 0), 3));
        circle(*trend->m_selected);
    }
    if (!m_showRays) return;
    painter->setPen(solidPen(QColor(0, 0, 0), 2));
    for (const auto& l : trend->m_locations) {
        if (!l) continue;
        for (const auto& e : l->m_entries) {
            if (!e) continue;
            // The azimuth is in radians, measured from the x axis towards the y axis. With offset
            // 1000, azimuth 0 ends the ray 1000 further along x, and half of pi ends it 1000
            // further along y. The end is computed in world units and mapped afterwards, so rays
            // scale with the map.
            painter->drawLine(s.pixel(l->m_x, l->m_y), s.pixel(l->m_x + std::cos(e->m_azimuth) * e->m_offset,
                                                               l->m_y + std::sin(e->m_azimuth) * e->m_offset));
        }
    }
}

// ============================================================================
// PR_MoveoutTrendAzimuthPicks
// ============================================================================

PR_MoveoutTrendAzimuthPicks::PR_MoveoutTrendAzimuthPicks(std::shared_ptr<Program_Merge> merge)
    : m_merge(std::move(merge))
{
}

PR_MoveoutTrendAzimuthPicks::~PR_MoveoutTrendAzimuthPicks() = default;

void PR_MoveoutTrendAzimuthPicks::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    // Without a gather of at least two traces the ranges stay untouched, even if the selected
    // location has picks.
    if (!selectedAzimuth(m_merge) || !m_gather || m_gather->traceCount() <= 1 || !x || !y) return;
    x->update(0.0);
    x->update(m_gather->headerMaximum("Trace", "Distance", 100.0));
    // One full turn, from minus pi to pi, whatever azimuths the picks have, so the y axis stays
    // the same from one location to the next.
    y->update(-3.1415926);
    y->update(3.1415926);
}

void PR_MoveoutTrendAzimuthPicks::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    const auto l = selectedAzimuth(m_merge);
    if (!l || l->m_entries.empty() || !colour) return;
    for (const auto& e : l->m_entries)
        if (e) colour->update(e->m_time + 100.0);
    colour->update(0.0);
}

void PR_MoveoutTrendAzimuthPicks::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                 std::shared_ptr<Painter_ColorArray> colours, int)
{
    const auto l = selectedAzimuth(m_merge);
    if (!l || !painter || !viewport || !colours) return;
    const ScreenMap s(*viewport);
    for (const auto& e : l->m_entries) {
        if (!e) continue;
        const QPoint c = s.pixel(e->m_offset, e->m_azimuth);
        // Stored before the colour test, so an entry that is not painted still gets a position
        // matching this viewport. The values hold until the next paint overwrites them.
        e->m_screenX = c.x();
        e->m_screenY = c.y();
        bool draw = false;
        const QBrush& brush = colours->brush(e->m_time, &draw);
        if (draw) painter->fillRect(c.x() - 4, c.y() - 4, 9, 9, brush);
    }
}

}  // namespace Tarnwick
