/*
 * Turns gravity grids into painter calls: filled squares for node values, lines around the valid
 * area, and a scatter of one grid's values against another's. The bounds methods feed the extents
 * of positions and values into shared Bounds objects, and the render methods map world coordinates
 * to pixels through a ScreenMap made afresh for each call. Colours come from the
 * Painter_ColorArray passed in, which also reports for each value whether to paint it. Both map
 * renderables hand their mask to one outline routine as a callback. The cross plot picks its nodes
 * once in its constructor, and its later calls only walk that list.
 */
#include "qt/Gravity/pr_gravitygrid.h"

#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"

#include <QLine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Guards the render methods before they dereference the viewport to build a ScreenMap; the order
// matters, as transformValid is asked only of a viewport that exists.
bool ready(QPainter* painter, const std::shared_ptr<Viewport2D>& viewport)
{
    return painter && viewport && viewport->transformValid();
}

QPen outlinePen() { return solidPen(QColor(0, 0, 0), 1.0); }

// int(v) for a node index, held within the int32 range.
int32_t nodeIndex(double v)
{
    // NaN is the one value unequal to itself. It arises from 0/0, when the size is zero and the
    // click lies on the origin.
    if (!(v == v)) return 0;
    // Clamping comes before the cast because converting an out-of-range double to int32_t is
    // undefined; an infinite quotient from a zero size ends at one of the limits.
    v = std::max(-2147483648.0, std::min(2147483647.0, v));
    return static_cast<int32_t>(v);
}

}  // namespace

// Draws with whatever pen the painter holds, so callers set theirs first. An edge between two
// valid nodes is drawn by neither: two valid nodes in a 2 x 1 lattice give six lines, three from
// each.
void gravity_drawValidOutline(QPainter* painter, const Viewport2D& viewport, int32_t nx, int32_t ny,
                              double originX, double originY, double size,
                              const std::function<bool(int32_t, int32_t)>& valid)
{
    const ScreenMap s(viewport);
    const double half = size / 2.0;
    for (int32_t i = 0; i < nx; ++i) {
        const double x = originX + i * size;
        const int left = s.px(x - half);
        const int right = s.px(x + half);
        for (int32_t j = 0; j < ny; ++j) {
            if (!valid(i, j)) continue;
            const double y = originY + j * size;
            const int low = s.py(y - half);
            const int high = s.py(y + half);
            // In these four tests the border check comes first and short-circuits, which keeps the
            // callback from being asked for index -1 or one past the end.
            if (j == 0 || !valid(i, j - 1)) painter->drawLine(left, low, right, low);
            if (j == ny - 1 || !valid(i, j + 1)) painter->drawLine(left, high, right, high);
            if (i == 0 || !valid(i - 1, j)) painter->drawLine(left, low, left, high);
            if (i == nx - 1 || !valid(i + 1, j)) painter->drawLine(right, low, right, high);
        }
    }
}

// ============================================================================
// PR_GravityGrid
// ============================================================================

PR_GravityGrid::PR_GravityGrid() : m_outlinePen(outlinePen()) {}

PR_GravityGrid::~PR_GravityGrid() = default;

namespace {

// The nodes of a binned grid that are valid and hold a value: the mask gives
// the binning's counts, the values at least as many (a damaged file may hold
// fewer; those nodes are skipped).
int32_t binnedCountX(const GravityGrid& g)
{
    // A missing array counts as zero, so the callers' loops do not run and never touch the null
    // pointer.
    if (!g.m_valid || !g.m_values) return 0;
    // With a mask of 50 rows and values of 40, only rows 0 to 39 are visited.
    return std::min(g.m_valid->length1, g.m_values->length1);
}
int32_t binnedCountY(const GravityGrid& g)
{
    if (!g.m_valid || !g.m_values) return 0;
    return std::min(g.m_valid->length2, g.m_values->length2);
}

}  // namespace

void PR_GravityGrid::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_grid || !x || !y) return;
    m_grid->valid_bounds(x, y);
}

void PR_GravityGrid::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_grid) return;
    std::cout << "PR_GravityGrid::pri_ColorBounds m_grid->Size " << m_grid->m_binSize << std::endl;
    // With the cells switched off, the values must not widen a colour range that nothing on screen
    // uses.
    if (!m_drawCells || !colour) return;
    const int32_t nx = binnedCountX(*m_grid), ny = binnedCountY(*m_grid);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (m_grid->m_valid->m_data[i][j]) colour->update(m_grid->m_values->m_data[i][j]);
}

void PR_GravityGrid::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                    std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_grid || !m_drawCells || !colours || !ready(painter, viewport)) return;
    const ScreenMap s(*viewport);
    int e = 3;
    // The two extra pixels make neighbouring squares overlap rather than leave gaps.
    if (m_cellSized) e = std::max(3, screenPixel(s.sx * m_grid->m_binSize) + 2);
    // An odd side has a middle pixel, so the square sits centred on its node: a cell of 10 pixels
    // gives 12, then 13, with 6 pixels on either side.
    if (e % 2 == 0) ++e;
    const int half = e / 2;
    const int32_t nx = binnedCountX(*m_grid), ny = binnedCountY(*m_grid);
    for (int32_t i = 0; i < nx; ++i) {
        const int px = s.px(m_grid->node_x(i)) - half;
        for (int32_t j = 0; j < ny; ++j) {
            if (!m_grid->m_valid->m_data[i][j]) continue;
            bool draw = false;
            const QBrush& brush = colours->brush(m_grid->m_values->m_data[i][j], &draw);
            // The flag starts false and is set by the brush lookup, so a value the colour array
            // declines leaves the background showing.
            if (draw) painter->fillRect(px, s.py(m_grid->node_y(j)) - half, e, e, brush);
        }
    }
}

void PR_GravityGrid::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_grid || !m_drawOutline || !ready(painter, viewport)) return;
    const auto& mask = m_grid->m_valid;
    if (!mask) return;
    painter->setPen(m_outlinePen);
    // The mask's own size is used here, not the smaller common size, since the outline reads no
    // values.
    gravity_drawValidOutline(painter, *viewport, mask->length1, mask->length2, m_grid->m_originX,
                             m_grid->m_originY, m_grid->m_binSize,
                             [&](int32_t i, int32_t j) { return mask->m_data[i][j]; });
}

// ============================================================================
// PR_GravityModel_Grid
// ============================================================================

PR_GravityModel_Grid::PR_GravityModel_Grid(std::shared_ptr<GravityModel_Grid> grid, double originX, double originY,
                                           double size)
    : m_grid(std::move(grid)), m_originX(originX), m_originY(originY), m_size(size), m_outlinePen(outlinePen())
{
}

PR_GravityModel_Grid::~PR_GravityModel_Grid() = default;

void PR_GravityModel_Grid::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_grid || !x || !y) return;
    x->update(m_originX);
    x->update(m_originX + m_grid->nx() * m_size);
    y->update(m_originY);
    y->update(m_originY + m_grid->ny() * m_size);
}

// Takes in values at invalid nodes too, matching pri_RenderBase, which does not consult the mask
// either.
void PR_GravityModel_Grid::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_grid || !m_drawCells || !colour || !m_grid->values) return;
    const Array_Double_2D& v = *m_grid->values;
    for (int32_t i = 0; i < v.length1; ++i)
        for (int32_t j = 0; j < v.length2; ++j) colour->update(v.m_data[i][j]);
}

void PR_GravityModel_Grid::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                          std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_grid || !m_drawCells || !m_grid->values || !colours || !ready(painter, viewport)) return;
    const ScreenMap s(*viewport);
    // The added pixel keeps a square visible when a cell rounds to zero pixels; a cell of 10
    // pixels gives a side of 11.
    const int e = screenPixel(s.sx * m_size) + 1;
    if (e <= 0) return;
    const int half = e / 2;
    const Array_Double_2D& v = *m_grid->values;
    for (int32_t i = 0; i < v.length1; ++i) {
        const int px = s.px(m_originX + i * m_size) - half;
        const double* row = v.m_data[i];
        for (int32_t j = 0; j < v.length2; ++j) {
            bool draw = false;
            const QBrush& brush = colours->brush(row[j], &draw);
            if (draw) painter->fillRect(px, s.py(m_originY + j * m_size) - half, e, e, brush);
        }
    }
}

void PR_GravityModel_Grid::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                             std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_grid || !m_drawOutline || !m_grid->valid || !ready(painter, viewport)) return;
    const auto& mask = m_grid->valid;
    painter->setPen(m_outlinePen);
    gravity_drawValidOutline(painter, *viewport, mask->length1, mask->length2, m_originX, m_originY, m_size,
                             [&](int32_t i, int32_t j) { return mask->m_data[i][j]; });
}

// ============================================================================
// PR_GravityModel_GridCrossPlot
// ============================================================================

PR_GravityModel_GridCrossPlot::PR_GravityModel_GridCrossPlot(std::shared_ptr<GravityModel_Grid> gridX,
                                                             std::shared_ptr<GravityModel_Grid> gridY, double originX,
                                                             double originY, double size, double clickX,
                                                             double clickY, int32_t halfWidth)
    : m_gridX(std::move(gridX)), m_gridY(std::move(gridY)), m_originX(originX), m_originY(originY), m_size(size),
      m_clickX(clickX), m_clickY(clickY), m_halfWidth(halfWidth)
{
    // Adding 0.5 before truncation rounds to the nearest node: with origin 100, size 20 and a
    // click at 131, 1.55 becomes 2.05 and then row 2.
    m_centreRow = nodeIndex((clickX - originX) / size + 0.5);
    m_centreColumn = nodeIndex((clickY - originY) / size + 0.5);
    // Leaving here keeps m_nodes empty, so the bounds and render loops never reach a missing
    // values array.
    if (!m_gridX || !m_gridY || !m_gridX->values || !m_gridY->values || !m_gridX->valid || !m_gridY->valid) return;
    // The smallest extent of the four arrays bounds the window, so one index pair is in range for
    // all of them.
    const int64_t rows = std::min({m_gridX->values->length1, m_gridY->values->length1, m_gridX->valid->length1,
                                   m_gridY->valid->length1});
    const int64_t columns = std::min({m_gridX->values->length2, m_gridY->values->length2, m_gridX->valid->length2,
                                      m_gridY->valid->length2});
    // A negative half-width counts as zero, leaving just the centre node.
    const int64_t hw = std::max<int32_t>(0, halfWidth);
    // Only the part of the window that overlaps the grids is visited.
    const int64_t r0 = std::max<int64_t>(0, int64_t(m_centreRow) - hw);
    // The sums are 64-bit because a centre clamped to the int32 limit would overflow when the
    // half-width is added. Centre 2 with half-width 7 visits rows 0 to 9; an empty grid gives r1 =
    // -1 and no pass.
    const int64_t r1 = std::min<int64_t>(rows - 1, int64_t(m_centreRow) + hw);
    const int64_t c0 = std::max<int64_t>(0, int64_t(m_centreColumn) - hw);
    const int64_t c1 = std::min<int64_t>(columns - 1, int64_t(m_centreColumn) + hw);
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c)
            if (m_gridX->valid->m_data[r][c] && m_gridY->valid->m_data[r][c])
                m_nodes.emplace_back(static_cast<int32_t>(r), static_cast<int32_t>(c));
}

PR_GravityModel_GridCrossPlot::~PR_GravityModel_GridCrossPlot() = default;

// The axes are the two grids' values, not map positions, so the extents come from the chosen nodes
// alone.
void PR_GravityModel_GridCrossPlot::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_gridX || !m_gridY || !x || !y) return;
    for (const auto& [r, c] : m_nodes) {
        x->update(m_gridX->values->get(r, c));
        y->update(m_gridY->values->get(r, c));
    }
}

void PR_GravityModel_GridCrossPlot::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                                   std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_gridX || !m_gridY || !ready(painter, viewport)) return;
    const ScreenMap s(*viewport);
    const QColor black(0, 0, 0, 255);
    // Starting 3 pixels before the point centres the 7-pixel square: a value at pixel 100 covers
    // 97 to 103.
    for (const auto& [r, c] : m_nodes)
        painter->fillRect(s.px(m_gridX->values->get(r, c)) - 3, s.py(m_gridY->values->get(r, c)) - 3, 7, 7, black);
}

}  // namespace Tarnwick
