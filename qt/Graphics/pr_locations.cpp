/*
 * Turns project data into Qt drawing calls for three views: location markers, a coloured grid of
 * bins and a profile curve. The bounds methods widen the ranges handed to them, and the render
 * methods place the same data on screen through a ScreenMap built from the viewport. Data is read
 * through shared pointers at the time of the call, so changes show at the next paint. Missing
 * inputs end a call early, leaving the ranges and the picture as they were.
 */
#include "qt/Graphics/pr_locations.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/location.h"

#include <QLineF>
#include <QPainter>
#include <QString>

#include <algorithm>

namespace Tarnwick {

// ============================================================================
// PR_Location_Map
// ============================================================================

PR_Location_Map::PR_Location_Map() : m_pen(solidPen(QColor(0, 0, 0), 1)) {}

PR_Location_Map::PR_Location_Map(std::shared_ptr<Program_Merge> merge) : PR_Location_Map()
{
    m_merge = std::move(merge);
}

PR_Location_Map::~PR_Location_Map() = default;

// The marker list is rebuilt from the merge on each call, so entries put into m_locations by hand
// last only when m_merge is null.
void PR_Location_Map::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                        std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport) return;
    painter->setFont(m_font);
    painter->setPen(m_pen);
    if (m_merge) {
        m_locations.clear();
        for (int i = 0; i < m_merge->location_count(); ++i) m_locations.push_back(m_merge->location(i));
    }
    const ScreenMap s(*viewport);
    painter->setBrush(QColor(0, 0, 0));
    for (const auto& l : m_locations) {
        if (!l) continue;
        // Y is already the top of the circle, not its centre. The 9 pixel box from X - 4 to X + 4
        // is thus centred on the location, and the name's baseline sits level with the circle's
        // top.
        const int X = s.px(l->m_x), Y = s.py(l->m_y) - 4;
        painter->drawEllipse(X - 4, Y, 9, 9);
        if (m_showNames) painter->drawText(X + 4, Y, QString::fromStdString(l->m_name));
    }
}

// ============================================================================
// PR_DeltaX_DeltaY_Sort_Map
// ============================================================================

PR_DeltaX_DeltaY_Sort_Map::PR_DeltaX_DeltaY_Sort_Map(std::shared_ptr<DeltaX_DeltaY_Sort_Map> map)
    : m_map(std::move(map))
{
}

PR_DeltaX_DeltaY_Sort_Map::~PR_DeltaX_DeltaY_Sort_Map() = default;

void PR_DeltaX_DeltaY_Sort_Map::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_map || !x || !y) return;
    const double bin = m_map->m_binSize;
    // One bin is added on both sides of a cell's centre, which leaves half a bin of margin. Cell 3
    // with bin 50 is centred at 150 and widens the range to 100 and 200.
    for (const auto& [cell, value] : m_map->m_fold) {
        x->update((cell.first + 1) * bin);
        x->update((cell.first - 1) * bin);
        y->update((cell.second + 1) * bin);
        y->update((cell.second - 1) * bin);
    }
}

void PR_DeltaX_DeltaY_Sort_Map::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_map || !colour) return;
    for (const auto& [cell, value] : m_map->m_fold) colour->update(static_cast<double>(value));
}

void PR_DeltaX_DeltaY_Sort_Map::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                               std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_map || !painter || !viewport || !colours) return;
    const ScreenMap s(*viewport);
    const double bin = m_map->m_binSize;
    // The extra pixel makes neighbouring cells overlap instead of leaving seams. With bin 10 and
    // an x scale of 0.5, cells lie 5 pixels apart and 6 is requested as the size. The x scale sets
    // both width and height.
    const int g = screenPixel(bin * s.sx + 1);
    for (const auto& [cell, value] : m_map->m_fold) {
        bool draw = false;
        // The colour lookup reports through draw whether this value is to be painted at all.
        const QBrush& brush = colours->brush(static_cast<double>(value), &draw);
        if (!draw) continue;
        painter->fillRect(screenPixel(cell.first * bin * s.sx + s.ox - g / 2),
                          screenPixel(cell.second * bin * s.sy + s.oy - g / 2), g, g, brush);
    }
}

// ============================================================================
// PR_VerticalProfile_Location
// ============================================================================

PR_VerticalProfile_Location::PR_VerticalProfile_Location() = default;

PR_VerticalProfile_Location::~PR_VerticalProfile_Location() = default;

uint64_t PR_VerticalProfile_Location::samples() const
{
    if (!m_location || !m_location->hasArray("Elevation") || !m_location->hasArray(m_arrayName)) return 0;
    const auto& e = m_location->m_arrays.at("Elevation");
    const auto& v = m_location->m_arrays.at(m_arrayName);
    if (!e || !v) return 0;
    // A negative sample count is raised to 0 before the cast, since -1 as uint64_t would be huge
    // and the array lengths would win.
    return std::min({static_cast<uint64_t>(std::max(m_location->m_sampleCount, 0)), e->length, v->length});
}

// Does no checks of its own: i must be below samples(). Out of elevation mode, a location at 1200
// with a sample at 1150 gives a depth of 50.
double PR_VerticalProfile_Location::yAt(uint64_t i) const
{
    const double e = m_location->m_arrays.at("Elevation")->m_data[i];
    return m_elevationMode ? e : m_location->m_elevation - e;
}

void PR_VerticalProfile_Location::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_inBase || !x || !y) return;
    const uint64_t n = samples();
    for (uint64_t i = 0; i < n; ++i) {
        x->update(m_location->m_arrays.at(m_arrayName)->m_data[i]);
        y->update(yAt(i));
    }
}

void PR_VerticalProfile_Location::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                 std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_inBase || !painter || !viewport) return;
    const uint64_t n = samples();
    if (n < 2) return;
    // Rebuilt at each paint from the colour and width, so a pen assigned to m_pen directly does
    // not last.
    m_pen = solidPen(m_lineColor, m_lineWidth);
    painter->setPen(m_pen);
    const ScreenMap s(*viewport);
    const float* v = m_location->m_arrays.at(m_arrayName)->m_data;
    for (uint64_t i = 1; i < n; ++i) painter->drawLine(QLineF(s.point(v[i - 1], yAt(i - 1)), s.point(v[i], yAt(i))));
}

}  // namespace Tarnwick
