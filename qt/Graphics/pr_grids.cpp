/*
 * Paints survey and model grids in map view: bin outlines and coloured cells, node and cell lines,
 * node points, and a rotated grid of values with direction marks. World positions are computed
 * from the grid and turned into screen points through a ScreenMap made for that paint. Where
 * values are coloured, the colour bounds and the base pass test cells with the same helper, so
 * mask and limits act on both. Chosen lines, cursor lines and direction marks belong to the
 * overlay pass.
 */
#include "qt/Graphics/pr_grids.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/grids.h"

#include <QLineF>
#include <QPainter>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Truncation toward zero held within the 32-bit range; not a number gives
// the lowest value (outside every grid).
int32_t truncated(double v)
{
    // Only not a number differs from itself. It is caught here because std::clamp would let it
    // through, and converting it, or a double beyond the integer's range, is undefined.
    if (!(v == v)) return INT32_MIN;
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

}  // namespace

// ============================================================================
// PR_Grid3D
// ============================================================================

PR_Grid3D::PR_Grid3D(std::shared_ptr<Grid3D> grid)
    : m_grid(std::move(grid)), m_linePen(solidPen(QColor(0, 0, 0), 2)), m_cursorPen(solidPen(QColor(0, 0, 0), 2))
{
}

PR_Grid3D::~PR_Grid3D() = default;

// Null when m_showValues is off as well as when the name isn't found, so callers need one test.
// The lookup uses find because operator[] would add an empty entry for an unknown name.
std::shared_ptr<Array_Float_2D> PR_Grid3D::values() const
{
    if (!m_grid || !m_showValues) return nullptr;
    const auto it = m_grid->m_mapArrayFloat2D.find(m_valuesName);
    return it == m_grid->m_mapArrayFloat2D.end() ? nullptr : it->second;
}

// Null has two causes, m_useMask off or an unknown m_maskName, and shown() treats both as no mask.
std::shared_ptr<Array_Bool_2D> PR_Grid3D::mask() const
{
    if (!m_grid || !m_useMask) return nullptr;
    const auto it = m_grid->m_mapArrayBool2D.find(m_maskName);
    return it == m_grid->m_mapArrayBool2D.end() ? nullptr : it->second;
}

bool PR_Grid3D::shown(const std::shared_ptr<Array_Bool_2D>& mask, int32_t i, int32_t j, float value) const
{
    if (mask && !mask->get(i, j)) return false;  // outside the mask's lengths reads false
    // Both ends of the range count as inside. With the filter on, a value that is not a number is
    // hidden; with it off, it passes.
    return !m_rangeFilter || (m_rangeMin <= value && value <= m_rangeMax);
}

void PR_Grid3D::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_grid || !m_grid->m_valid || !x || !y) return;
    const Grid3D& g = *m_grid;
    // Four corner bins are enough for a grid with straight edges. These are bin centres, while
    // pri_RenderBase draws out to half a bin beyond them.
    for (const int32_t i : {g.minInline(), g.maxInline()})
        for (const int32_t j : {g.minCrossline(), g.maxCrossline()}) {
            x->update(g.cdpX(i, j));
            y->update(g.cdpY(i, j));
        }
}

void PR_Grid3D::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    const auto v = values();
    if (!v || !colour) return;
    if (m_fixedColorBounds) {
        colour->update(m_colorMin);
        colour->update(m_colorMax);
        return;
    }
    const auto m = mask();
    for (int32_t i = 0; i < v->length1; ++i)
        for (int32_t j = 0; j < v->length2; ++j) {
            const float value = v->m_data[i][j];
            if (!shown(m, i, j, value)) continue;
            colour->update(value);
            // Adding the mirrored value centres the range on zero: values from -3 to 8 give -8 to
            // 8.
            if (m_symmetric) colour->update(-value);
        }
}

void PR_Grid3D::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                               std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_grid || !painter || !viewport) return;
    const Grid3D& g = *m_grid;
    const ScreenMap s(*viewport);
    auto at = [&](double i, double j) { return s.point(g.cdpX(i, j), g.cdpY(i, j)); };
    // Whole numbers are bin centres, so the edges lie half a bin out. Inlines 10 to 12 give i0 =
    // 9.5, i1 = 12.5 and, with ni = 3, four lines at 9.5, 10.5, 11.5 and 12.5.
    const double i0 = g.minInline() - 0.5, i1 = g.maxInline() + 0.5;
    const double j0 = g.minCrossline() - 0.5, j1 = g.maxCrossline() + 0.5;
    if (m_gridLines) {
        painter->setPen(solidPen(m_gridLineColor, 1));
        // Counted in 64 bits because the difference of two 32-bit limits can overflow. A reversed
        // range gives a count of zero or less, which the loops test so that not even the line for
        // k = 0 is drawn.
        const int64_t ni = int64_t(g.maxInline()) - g.minInline() + 1;
        const int64_t nj = int64_t(g.maxCrossline()) - g.minCrossline() + 1;
        for (int64_t k = 0; k <= ni && ni > 0; ++k) painter->drawLine(QLineF(at(i0 + k, j0), at(i0 + k, j1)));
        for (int64_t k = 0; k <= nj && nj > 0; ++k) painter->drawLine(QLineF(at(i0, j0 + k), at(i1, j0 + k)));
    }
    const auto v = values();
    if (!v || !colours) return;
    const auto m = mask();
    painter->setPen(Qt::NoPen);
    for (int32_t i = 0; i < v->length1; ++i)
        for (int32_t j = 0; j < v->length2; ++j) {
            const float value = v->get(i, j);
            if (!shown(m, i, j, value)) continue;
            bool draw = false;
            const QBrush& brush = colours->brush(value, &draw);
            // When draw stays false, the cell is left out only while the range filter is on;
            // otherwise it is filled with the brush that came back.
            if (!draw && m_rangeFilter) continue;
            const double ci = g.minInline() + i, cj = g.minCrossline() + j;
            // The corners go round the cell in order; swapping two neighbours would make the
            // polygon cross itself.
            const QPointF corners[4] = {at(ci - 0.5, cj - 0.5), at(ci + 0.5, cj - 0.5), at(ci + 0.5, cj + 0.5),
                                        at(ci - 0.5, cj + 0.5)};
            painter->setBrush(brush);
            painter->drawPolygon(corners, 4);
        }
}

void PR_Grid3D::inlineLine(QPainter* painter, const ScreenMap& s, double inl) const
{
    const Grid3D& g = *m_grid;
    painter->drawLine(QLineF(s.point(g.cdpX(inl, g.minCrossline()), g.cdpY(inl, g.minCrossline())),
                             s.point(g.cdpX(inl, g.maxCrossline()), g.cdpY(inl, g.maxCrossline()))));
}

void PR_Grid3D::crosslineLine(QPainter* painter, const ScreenMap& s, double xl) const
{
    const Grid3D& g = *m_grid;
    painter->drawLine(QLineF(s.point(g.cdpX(g.minInline(), xl), g.cdpY(g.minInline(), xl)),
                             s.point(g.cdpX(g.maxInline(), xl), g.cdpY(g.maxInline(), xl))));
}

void PR_Grid3D::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_grid || !m_grid->m_valid || !painter || !viewport) return;
    const Grid3D& g = *m_grid;
    const ScreenMap s(*viewport);
    auto inlineIn = [&](int32_t i) { return i >= g.minInline() && i <= g.maxInline(); };
    auto crosslineIn = [&](int32_t j) { return j >= g.minCrossline() && j <= g.maxCrossline(); };
    painter->setPen(m_linePen);
    if (m_showInline && inlineIn(m_inline)) inlineLine(painter, s, m_inline);
    if (m_showCrossline && crosslineIn(m_crossline)) crosslineLine(painter, s, m_crossline);
    if (!m_showCursor) return;
    painter->setPen(m_cursorPen);
    // Adding one half before truncating rounds positive bin numbers to the nearest: 104.6 becomes
    // 105.1, then 105. The result is stored even when it lies outside the grid; only the drawing
    // is limited.
    m_cursorInline = truncated(g.inline_of(m_cursorX, m_cursorY) + 0.5);
    m_cursorCrossline = truncated(g.crossline_of(m_cursorX, m_cursorY) + 0.5);
    if (inlineIn(m_cursorInline)) inlineLine(painter, s, m_cursorInline);
    if (crosslineIn(m_cursorCrossline)) crosslineLine(painter, s, m_cursorCrossline);
}

// ============================================================================
// PR_ModelGrid
// ============================================================================

PR_ModelGrid::PR_ModelGrid(std::shared_ptr<Program_Merge> merge) : m_merge(std::move(merge)) {}

PR_ModelGrid::~PR_ModelGrid() = default;

void PR_ModelGrid::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_merge || !painter || !viewport) return;
    const auto grid = m_merge->model_grid();
    if (!grid) return;
    const ScreenMap s(*viewport);
    auto P = [&](double u, double v) { return s.point(grid->nodeX(u, v), grid->nodeY(u, v)); };
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    if (m_nodeLines) {
        // A step below one would never move on.
        const int32_t step = std::max(1, m_lineStep);
        painter->setPen(solidPen(m_nodeLineColor, m_lineWidth));
        for (int32_t v = 0; v < ny; v += step) painter->drawLine(QLineF(P(0, v), P(nx - 1, v)));
        for (int32_t u = 0; u < nx; u += step) painter->drawLine(QLineF(P(u, 0), P(u, ny - 1)));
    }
    if (m_cellLines) {
        painter->setPen(solidPen(m_cellLineColor, m_lineWidth));
        // Cells are centred on nodes, so n nodes have n + 1 boundaries. With ny = 3 they lie at
        // -0.5, 0.5, 1.5 and 2.5.
        for (int32_t k = 0; k <= ny; ++k) painter->drawLine(QLineF(P(-0.5, k - 0.5), P(nx - 0.5, k - 0.5)));
        for (int32_t k = 0; k <= nx; ++k) painter->drawLine(QLineF(P(k - 0.5, -0.5), P(k - 0.5, ny - 0.5)));
    }
}

// ============================================================================
// PR_GridExtents
// ============================================================================

PR_GridExtents::PR_GridExtents() = default;

PR_GridExtents::~PR_GridExtents() = default;

void PR_GridExtents::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_extents || !m_extents->valid() || !x || !y) return;
    const int32_t ni = m_extents->countI(), nj = m_extents->countC();
    // The far corners use the counts themselves, one step past the last point pri_RenderBase
    // draws: with a count of 4 the points lie at 0 to 3 and the bounds reach 4.
    for (const int32_t i : {0, ni})
        for (const int32_t j : {0, nj}) {
            x->update(m_extents->nodeX(i, j));
            y->update(m_extents->nodeY(i, j));
        }
}

void PR_GridExtents::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                    std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_extents || !m_extents->valid() || !painter || !viewport || !viewport->transformValid()) return;
    const ScreenMap s(*viewport);
    painter->setPen(solidPen(m_color, 1));
    for (int32_t i = 0; i < m_extents->countI(); ++i)
        for (int32_t j = 0; j < m_extents->countC(); ++j)
            painter->drawPoint(s.pixel(m_extents->nodeX(i, j), m_extents->nodeY(i, j)));
}

// ============================================================================
// PR_SimpleGrid
// ============================================================================

PR_SimpleGrid::PR_SimpleGrid() = default;

PR_SimpleGrid::~PR_SimpleGrid() = default;

// A null array leaves m_ni and m_nj as they were; pri_RenderBase then outlines a grid from those
// counts.
void PR_SimpleGrid::setValues(std::shared_ptr<Array_Float_2D> values)
{
    m_values = std::move(values);
    if (!m_values) return;
    m_ni = m_values->length1;
    m_nj = m_values->length2;
    m_values->minmax_stale = true;
}

// At a quarter turn i runs up y and j runs down x: with spacings of 100, node (2, 3) lies at (m_x0
// - 300, m_y0 + 200). The signs here and in nodeY must match the steps A and B and the outline in
// pri_RenderBase.
double PR_SimpleGrid::nodeX(double i, double j) const
{
    return m_x0 + i * m_dx * std::cos(m_angle) - j * m_dy * std::sin(m_angle);
}

double PR_SimpleGrid::nodeY(double i, double j) const
{
    return m_y0 + i * m_dx * std::sin(m_angle) + j * m_dy * std::cos(m_angle);
}

bool PR_SimpleGrid::hidden(int32_t i, int32_t j, float value) const
{
    if (m_mask && !m_mask->get(i, j)) return true;  // outside the mask's lengths reads false
    // Written as a negation so that a value that is not a number is hidden too; a value equal to
    // m_threshold is hidden as well.
    if (m_thresholdOn && !(value > m_threshold)) return true;
    if (m_filter) {
        // The limits apply to the filter array's value, not to the cell's own. Left at their
        // defaults of zero they keep just the cells where the filter is exactly 0.
        const float f = m_filter->get(i, j);
        if (!(f >= m_filterMin && f <= m_filterMax)) return true;
    }
    return false;
}

void PR_SimpleGrid::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!x || !y) return;
    for (const double i : {0.0, m_ni - 1.0})
        for (const double j : {0.0, m_nj - 1.0}) {
            x->update(nodeX(i, j));
            y->update(nodeY(i, j));
        }
}

void PR_SimpleGrid::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_values || !colour) return;
    for (int32_t i = 0; i < m_values->length1; ++i)
        for (int32_t j = 0; j < m_values->length2; ++j) {
            const float v = m_values->m_data[i][j];
            // Hidden cells don't widen the range even when m_drawAll paints them.
            if (hidden(i, j, v)) continue;
            colour->update(v);
            if (m_symmetric) colour->update(-v);
        }
}

void PR_SimpleGrid::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                   std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!painter || !viewport || !viewport->transformValid()) return;
    const ScreenMap s(*viewport);
    const double ca = std::cos(m_angle), sa = std::sin(m_angle);
    if (!m_values) {
        painter->setPen(solidPen(QColor(100, 100, 100), 1));
        auto rotated = [&](double u, double v) { return s.point(m_x0 + u * ca - v * sa, m_y0 + u * sa + v * ca); };
        const double u0 = -0.5 * m_dx, u1 = (m_ni + 0.5) * m_dx;
        const double v0 = -0.5 * m_dy, v1 = (m_nj + 0.5) * m_dy;
        for (int32_t k = 0; k < m_nj + 2; ++k) {
            const double v = (k - 0.5) * m_dy;
            painter->drawLine(QLineF(rotated(u0, v), rotated(u1, v)));
        }
        for (int32_t k = 0; k < m_ni + 2; ++k) {
            const double u = (k - 0.5) * m_dx;
            painter->drawLine(QLineF(rotated(u, v0), rotated(u, v1)));
        }
        return;
    }
    if (!colours) return;
    // One node step on the screen along i and along j; the path of cell
    // (0, 0) is translated to every other cell.
    const QPointF A(s.sx * m_dx * ca, s.sy * m_dx * sa);
    const QPointF B(-s.sx * m_dy * sa, s.sy * m_dy * ca);
    // Half a step back along both directions puts node (0, 0) in the middle of its cell.
    const QPointF P0 = s.point(m_x0, m_y0) - A / 2 - B / 2;
    const QPointF AB = A + B;
    // Length in pixels of the cell's diagonal; the tiny term keeps the division below from meeting
    // zero. Cells with a diagonal under 3 pixels are scaled up to that length so they still show:
    // d = 0.5 gives c = 6, d = 10 gives c = 1.
    const double d = std::sqrt(AB.x() * AB.x() + AB.y() * AB.y() + 1e-20);
    const double c = std::max(1.0, 3.0 / d);
    const QPointF cell[4] = {P0, P0 + c * A, P0 + c * A + c * B, P0 + c * B};
    QPointF moved[4];
    // An unrotated grid has rectangular cells: neighbours of one colour
    // along a column are filled at once.
    const bool upright = A.y() == 0.0 && B.x() == 0.0;
    CellRunFiller runs(painter, *colours);
    painter->setPen(Qt::NoPen);
    for (int32_t i = 0; i < m_values->length1; ++i)
        for (int32_t j = 0; j < m_values->length2; ++j) {
            const float v = m_values->m_data[i][j];
            // m_drawAll overrides both hidden() and a colour lookup that leaves draw false.
            if (!m_drawAll && hidden(i, j, v)) continue;
            bool draw = false;
            const QBrush& brush = colours->brush(v, &draw);
            if (!m_drawAll && !draw) continue;
            const QPointF shift = double(i) * A + double(j) * B;
            if (upright) {
                runs.add(v, QRectF(cell[0] + shift, cell[2] + shift));
                continue;
            }
            for (int k = 0; k < 4; ++k) moved[k] = cell[k] + shift;
            painter->setBrush(brush);
            painter->drawConvexPolygon(moved, 4);
        }
}

// Marks every fourth node in both directions. The mask applies, but the threshold and the filter
// array don't.
void PR_SimpleGrid::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                      std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_vectors || !m_angles || !m_magnitudes || !m_values || !painter || !viewport) return;
    const ScreenMap s(*viewport);
    m_magnitudes->minmax_stale = true;
    const float mmax = m_magnitudes->max();
    painter->setPen(solidPen(QColor(0, 0, 0), 1));
    for (int32_t i = 0; i < m_values->length1; i += 4)
        for (int32_t j = 0; j < m_values->length2; j += 4) {
            if (m_mask && !m_mask->get(i, j)) continue;
            // Half the mark's length in pixels, scaled so that the largest magnitude comes near
            // m_vectorLength in all. With length 25 and mmax 9.99, a magnitude of 9.99 gives 12.5
            // / 10 * 9.99, about 12.5. The 0.01 avoids division by zero when the largest magnitude
            // is 0.
            const float h = static_cast<float>(m_vectorLength * 0.5 / (mmax + 0.01)) * m_magnitudes->get(i, j);
            if (!(h > 0.0f)) continue;
            const float t = m_angles->get(i, j) + m_angleOffset;
            const QPoint centre = s.pixel(nodeX(i, j), nodeY(i, j));
            const int dx = screenPixel(std::cos(t) * h), dy = screenPixel(std::sin(t) * h);
            // Screen y grows downward, so the end at plus dx takes minus dy to make angles turn
            // counter-clockwise. The mark goes both ways from the node, so opposite directions
            // look alike.
            painter->drawLine(centre.x() - dx, centre.y() + dy, centre.x() + dx, centre.y() - dy);
        }
}

}  // namespace Tarnwick
