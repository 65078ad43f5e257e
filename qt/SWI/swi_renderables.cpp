/*
 * Paints a surface-wave model's locations onto a map through the plot's render hooks. The bounds
 * hooks widen the ranges they are handed, and the render hooks turn world positions into pixels
 * with a ScreenMap built from the current viewport on each paint. Both classes work from m_model
 * and draw nothing while it is null. Positions come from MapShotGatherInfo, and picks and offset
 * flags are joined to them by the same ID.
 */
#include "qt/SWI/swi_renderables.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/bounds.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// A whole pixel that may be drawn at (not-a-number positions may not).
bool drawable(const QPoint& p) { return p.x() != kNoPixel && p.y() != kNoPixel; }

}  // namespace

// ============================================================================
// Location squares
// ============================================================================

SWI_Shot_Gather_Coordinates_PR::SWI_Shot_Gather_Coordinates_PR() = default;
SWI_Shot_Gather_Coordinates_PR::~SWI_Shot_Gather_Coordinates_PR() = default;

// Takes in every non-null location, offset-valid or not, so the extent does not depend on the
// offset check in pri_RenderBase. Either range may be null and is then left out. An empty map
// leaves both as they came.
void SWI_Shot_Gather_Coordinates_PR::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    std::cout << "pri_WorldBounds 1 " << std::endl;
    if (!m_model) return;
    std::cout << "pri_WorldBounds 2 " << std::endl;
    std::cout << "pri_WorldBounds MapShotGatherInfo " << m_model->MapShotGatherInfo.size() << std::endl;
    for (const auto& [id, info] : m_model->MapShotGatherInfo) {
        if (!info) continue;
        if (x) x->update(info->x);
        if (y) y->update(info->y);
    }
    std::cout << "pri_WorldBounds " << (x ? x->max - x->min : 0.0) << " " << (y ? y->max - y->min : 0.0)
              << std::endl;
}

void SWI_Shot_Gather_Coordinates_PR::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    // Uses the same fold value that pri_RenderBase passes to the brush, so the colour range covers
    // each square drawn. Locations that fail the offset check count here too.
    if (!m_model || !colour) return;
    for (const auto& [id, info] : m_model->MapShotGatherInfo)
        if (info) colour->update(static_cast<double>(info->fold));
}

// More visible locations give smaller squares. On 800 x 600 pixels, 10000 locations give a square
// root of 100, half of it 50, divisor 100 and size 6; 40000 give divisor 200 and size 3; 100 give
// 60, which is cut to 11.
int32_t SWI_Shot_Gather_Coordinates_PR::symbol_size(int32_t width, int32_t height, int64_t visible)
{
    // One to three visible locations give a divisor of 0: taken as 1.
    const int64_t divisor = std::max<int64_t>(1, 2 * static_cast<int64_t>(std::trunc(std::sqrt(double(visible)) * 0.5)));
    const int64_t size = std::min(width, height) / divisor;
    return static_cast<int32_t>(std::min<int64_t>(11, std::max<int64_t>(3, size)));
}

// Works in two passes, because the square size depends on how many locations lie in view. The
// count takes every location inside the view, while the second pass draws those with offset_ok and
// does not test the view again.
void SWI_Shot_Gather_Coordinates_PR::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                    std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_model || !painter || !viewport || !colours) return;
    const double left = std::trunc(std::min(viewport->viewXMin(), viewport->viewXMax()));
    const double right = std::trunc(std::max(viewport->viewXMin(), viewport->viewXMax()));
    const double lower = std::trunc(std::min(viewport->viewYMin(), viewport->viewYMax()));
    const double upper = std::trunc(std::max(viewport->viewYMin(), viewport->viewYMax()));
    int64_t inside = 0;
    for (const auto& [id, info] : m_model->MapShotGatherInfo)
        if (info && info->x > left && info->x < right && info->y > lower && info->y < upper) ++inside;
    std::cout << "pri_RenderBase " << " numinside " << inside << std::endl;
    if (inside < 1) return;
    const int32_t size = symbol_size(viewport->m_width, viewport->m_height, inside);
    // An even size cannot be centred: size 6 gives half 3 and covers p - 3 to p + 2, while size 11
    // gives half 5 and covers p - 5 to p + 5.
    const int32_t half = size / 2;
    const ScreenMap s(*viewport);
    painter->setPen(Qt::NoPen);
    int64_t filled = 0;
    for (const auto& [id, info] : m_model->MapShotGatherInfo) {
        if (!info || !info->offset_ok) continue;
        const QPoint p = s.pixel(info->x, info->y);
        if (!drawable(p)) continue;
        painter->fillRect(p.x() - half, p.y() - half, size, size, colours->brush(static_cast<double>(info->fold)));
        ++filled;
    }
    std::cout << "pri_RenderBase " << " numoffok " << filled << std::endl;
}

void SWI_Shot_Gather_Coordinates_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_traceLines || !m_model || !painter || !viewport) return;
    const auto copy = m_model->m_active_gather_copy;
    if (!copy || !copy->gather) return;
    const auto& g = copy->gather;
    const int32_t headers[] = {copy->h_shot_easting, copy->h_shot_northing, copy->h_station_easting,
                               copy->h_station_northing};
    // One negative header index stops the overlay before a line is drawn, since the loop below
    // passes all four to getHeader for each trace.
    for (const int32_t h : headers)
        if (h < 0) return;
    painter->setPen(solidPen(QColor(255, 0, 0), 1));
    const ScreenMap s(*viewport);
    const int32_t n = g->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        const auto trace = g->getTrace(t, false);
        if (!trace) continue;
        const QPoint a = s.pixel(trace->getHeader(copy->h_shot_easting), trace->getHeader(copy->h_shot_northing));
        const QPoint b =
            s.pixel(trace->getHeader(copy->h_station_easting), trace->getHeader(copy->h_station_northing));
        if (drawable(a) && drawable(b)) painter->drawLine(a, b);
    }
}

// ============================================================================
// Picked locations
// ============================================================================

SWI_ShotPickLocations_PR::SWI_ShotPickLocations_PR() = default;
SWI_ShotPickLocations_PR::~SWI_ShotPickLocations_PR() = default;

void SWI_ShotPickLocations_PR::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                 std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_model || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    const int32_t half = m_symbolSize / 2;
    painter->setBrush(QBrush(m_color, Qt::SolidPattern));
    // A defined outline: the pen the painter held before is not ours.
    QPen ring(QColor(0, 0, 0));
    ring.setWidth(1);
    ring.setCosmetic(true);
    painter->setPen(ring);
    for (const auto& [id, list] : m_model->MapShotPicks) {
        // Looked up with find, not operator[], so painting adds no entries to the model's maps. A
        // location without an offset flag counts as not valid.
        const auto ok = m_model->MapOffsetOK.find(id);
        if (ok == m_model->MapOffsetOK.end() || !ok->second || !list || list->pick_count() < 1) continue;
        const auto info = m_model->MapShotGatherInfo.find(id);
        if (info == m_model->MapShotGatherInfo.end() || !info->second) continue;
        const QPoint p = s.pixel(info->second->x, info->second->y);
        if (!drawable(p)) continue;
        painter->drawEllipse(p.x() - half, p.y() - half, m_symbolSize, m_symbolSize);
    }
    // Drawn last, so the cross lies over the dots. It needs no picks at the active location, and
    // its arms reach 8 pixels each way.
    if (!m_showActiveGather || !m_model->m_active_gather) return;
    const QPoint p = s.pixel(m_model->m_active_gather->x, m_model->m_active_gather->y);
    if (!drawable(p)) return;
    painter->setPen(solidPen(QColor(0, 0, 0), 3));
    painter->drawLine(p.x() - 8, p.y(), p.x() + 8, p.y());
    painter->drawLine(p.x(), p.y() - 8, p.x(), p.y() + 8);
}

}  // namespace Tarnwick
