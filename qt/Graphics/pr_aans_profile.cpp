/*
 * Paints a profile's node values as a smoothed colour image, with the surface line and, if wanted,
 * ray paths on top. The first paint with a valid transform interpolates the nodes onto a finer
 * grid and keeps it in m_cachedGrid and m_cellImage, which later paints reuse. The property and
 * the log switch are read while that grid is built, so a change to either reaches the image only
 * after m_cachedGrid is reset. The bounds methods work from the profile itself and don't need the
 * grid.
 */
#include "qt/Graphics/pr_aans_profile.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_array2d.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Graphics/pr_aans_profile";

QPen blackPen(int width)
{
    QPen pen(QColor(0, 0, 0), width);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

// The node's value, 0 beyond the array's end or without an array.
float nodeValue(const std::shared_ptr<Array_Float_1D>& a, int32_t j)
{
    // The cast turns a negative j into a huge index, so one comparison rejects both ends.
    return a && static_cast<uint64_t>(j) < a->length ? a->m_data[j] : 0.0f;
}

}  // namespace

PR_AANS_Profile::PR_AANS_Profile() = default;
PR_AANS_Profile::~PR_AANS_Profile() = default;

// Velocity is requested through the column's own accessor. Other names are looked up with find, so
// a missing one gives null and adds no entry to the map.
std::shared_ptr<Array_Float_1D> PR_AANS_Profile::columnArray(AANS_Column& column, const std::string& name)
{
    if (name == Hdr::Velocity) return column.array(name);
    const auto it = column.m_arrays.find(name);
    return it == column.m_arrays.end() ? nullptr : it->second;
}

// Counts the leading columns that can be dereferenced, which lets callers skip null checks. With
// 10 columns used, a list of 8 and a null entry at index 5, the result is 5.
int32_t PR_AANS_Profile::columnCount() const
{
    if (!m_profile) return 0;
    const int32_t c = std::min<int64_t>(m_profile->NumColumnsUsed, static_cast<int64_t>(m_profile->ColumnList.size()));
    for (int32_t i = 0; i < c; ++i)
        if (!m_profile->ColumnList[static_cast<size_t>(i)]) return i;
    return std::max(c, 0);
}

int32_t PR_AANS_Profile::nodeCount() const
{
    return m_profile ? std::max(m_profile->m_nodeCountZ, 0) : 0;
}

void PR_AANS_Profile::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_profile || !x || !y) return;
    const double s = m_profile->m_nodeSpacing;
    const int32_t c = m_profile->NumColumnsUsed;
    // Column i stands at x = i * s. With a spacing of 10 and 5 columns, the last stands at 40 and
    // the range is -10 to 60.
    x->update(-s);
    x->update((c + 1) * s);
    y->update(m_profile->m_maximumZ + s);
    y->update(m_profile->m_minimumZ - s);
}

void PR_AANS_Profile::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_profile || !colour) return;
    // On the log scale the range starts at 0, the logarithm of 1, and values of 1 or less are
    // skipped below. A largest value of 1000 gives 0 to 3.
    if (m_logScale) colour->update(0.0);
    const int32_t c = columnCount(), z = nodeCount();
    for (int32_t i = 0; i < c; ++i) {
        const auto a = columnArray(*m_profile->ColumnList[static_cast<size_t>(i)], m_property);
        for (int32_t j = 0; j < z; ++j) {
            const double v = nodeValue(a, j);
            if (!m_logScale)
                colour->update(v);
            else if (v > 1)
                colour->update(std::log10(v));
        }
    }
}

void PR_AANS_Profile::buildGrid()
{
    const int32_t c = columnCount(), z = nodeCount();
    if (c < 1 || z < 1) return;
    // Rounds up so that the grid has about 1100 by 300 cells, with at least one cell per node
    // step. 50 columns give cx = 22 and a width of 22 * 49 + 1 = 1079; 20 nodes give cz = 15 and a
    // height of 286.
    const int32_t cx = std::max<int32_t>(1, (1100 + c - 1) / c);
    const int32_t cz = std::max<int32_t>(1, (300 + z - 1) / z);
    if (VelmoraAppData::instance().m_verbose)
        std::cout << "PR_AANS_Profile::pri_RenderBase " << " chunk_x " << cx << " chunk_z " << cz << std::endl;
    const int32_t w = cx * (c - 1) + 1;
    const int32_t h = cz * (z - 1) + 1;
    Interpolator_EmptyGrid gridder(w, h, true);
    bool reported = false;
    for (int32_t i = 0; i < c; ++i) {
        const auto a = columnArray(*m_profile->ColumnList[static_cast<size_t>(i)], m_property);
        if ((!a || a->length < static_cast<uint64_t>(z)) && !reported) {
            // Once per build: one bad column would otherwise report for
            // every node of every column.
            ErrorReporter::instance().report(a ? "Bad index" : "null array", __LINE__, kSource);
            reported = true;
        }
        for (int32_t j = 0; j < z; ++j) {
            float v = nodeValue(a, j);
            // The floor keeps zero and negative values out of the logarithm; they become -3.
            if (m_logScale) v = static_cast<float>(std::log10(std::max(0.001, static_cast<double>(v))));
            // Rows run against the node order: node 0 goes into the last row, which lies at
            // m_maximumZ, and the last node into row 0, which lies at y0.
            gridder.add(i * cx, h - 1 - j * cz, v, 1.0f);
        }
    }
    auto grid = gridder.compute(20, false);
    // Nothing is cached on failure, so the next paint tries again.
    if (!grid) return;
    grid->smooth_rows(cz);
    grid->smooth(1);
    m_cachedGrid = grid;

    const double s = m_profile->m_nodeSpacing;
    // The y of row 0. With a maximum of 500, 20 nodes and a spacing of 10 it is 310, and row 285
    // lands on 500 again.
    const double y0 = m_profile->m_maximumZ - (z - 1) * s;
    const double dx = s / cx, dy = s / cz;
    m_cellImage = std::make_shared<PR_Array2D>(grid, 0.0, y0, dx, dy);

    auto surface = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(c));
    for (int32_t i = 0; i < c; ++i)
        surface->m_data[i] = static_cast<float>(m_profile->ColumnList[static_cast<size_t>(i)]->Elevation);
    auto mask = std::make_shared<Array_Bool_2D>(grid->length1, grid->length2);
    for (int32_t a = 0; a < grid->length1; ++a) {
        // Converts the grid column back to a fractional profile column: with cx = 22, grid column
        // 33 reads the elevation at 1.5. The mask then marks the cells at or below that elevation.
        const double e = surface->value_at(static_cast<double>(a) / cx);
        for (int32_t b = 0; b < grid->length2; ++b) mask->m_data[a][b] = y0 + b * dy <= e;
    }
    m_cellImage->m_cellMask = mask;
}

void PR_AANS_Profile::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                     std::shared_ptr<Painter_ColorArray> colours, int layer)
{
    // Without a valid transform nothing is drawn and the grid isn't built either.
    if (!m_profile || !painter || !viewport || !colours || !viewport->transformValid()) return;
    if (!m_cachedGrid) buildGrid();
    if (m_cellImage) m_cellImage->pri_RenderBase(painter, viewport, colours, layer);

    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const double s = m_profile->m_nodeSpacing;
    const int32_t c = columnCount();
    // Set after the image is drawn, so the lines lie over it; the rays below use the same pen.
    painter->setPen(blackPen(2));
    // Each segment joins two neighbouring columns, so a single column draws no surface line.
    for (int32_t i = 0; i + 1 < c; ++i) {
        const double e0 = m_profile->ColumnList[static_cast<size_t>(i)]->Elevation;
        const double e1 = m_profile->ColumnList[static_cast<size_t>(i + 1)]->Elevation;
        painter->drawLine(screenPixel(i * s * sx + ox), screenPixel(e0 * sy + oy), screenPixel((i + 1) * s * sx + ox),
                          screenPixel(e1 * sy + oy));
    }
    if (m_showRays && m_profile->m_valid) {
        for (const auto& path : m_profile->m_displayPaths) {
            if (!path) continue;
            const auto& p = path->m_points;
            // Starting at 1 lets paths with no point or one point draw nothing.
            for (size_t k = 1; k < p.size(); ++k)
                painter->drawLine(screenPixel(sx * p[k - 1].first + ox), screenPixel(sy * p[k - 1].second + oy),
                                  screenPixel(sx * p[k].first + ox), screenPixel(sy * p[k].second + oy));
        }
    }
}

}  // namespace Tarnwick
