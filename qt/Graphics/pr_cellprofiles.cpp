/*
 * Paints two gridded sections, a waveform-modelling grid and a travel-time cell profile, each
 * coloured by the array that m_property names. The bounds methods widen the Bounds objects they
 * are handed, in world units for the axes and in array values for the colours; the base pass then
 * fills cell rectangles and draws lines over them. Both classes return early, leaving bounds and
 * painter untouched, when there is no profile to show. World positions are cell centres, so edges
 * lie half a cell away, and the two grids count their rows in opposite directions.
 */
#include "qt/Graphics/pr_cellprofiles.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/SWI/fwi_profile.h"
#include "data/VNS/tomocellprofile.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

// ============================================================================
// PR_FWI_Profile
// ============================================================================

PR_FWI_Profile::PR_FWI_Profile() = default;

PR_FWI_Profile::~PR_FWI_Profile() = default;

void PR_FWI_Profile::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_profile || !m_profile->ready || !x || !y) return;
    const FWI_Profile& p = *m_profile;
    const double S = p.Size, B = p.buffer;
    // Leaves a margin of one cell beyond the outermost cell centres. With Size 5, buffer 10 and
    // 120 columns the centres run from -50 to 545 and the range from -55 to 550.
    x->update(-B * S - S);
    x->update(S + (p.m_numNodesX_withbuffer - 1 - B) * S);
    // Row 0 is the top row and elevation falls as j grows. With MaximumZ 100, Size 5 and 41 rows
    // the lowest centre is at -100, so y spans -105 to 105.
    const double zt = p.MaximumZ, zb = zt - (p.m_numNodesZ_withbuffer - 1) * S;
    y->update(zt + S);
    y->update(zb - S);
}

void PR_FWI_Profile::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_profile || !m_profile->ready || !colour) return;
    const auto a = m_profile->array2D(m_property);
    for (int32_t i = 0; i < m_profile->m_numNodesX_withbuffer; ++i)
        for (int32_t j = 0; j < m_profile->m_numNodesZ_withbuffer; ++j) {
            const float v = a->get(i, j);
            colour->update(v);
            // Entering both signs centres the colour range on zero: values from -2 to 5 give -5 to
            // 5.
            if (m_symmetric) colour->update(-v);
        }
}

void PR_FWI_Profile::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                    std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_profile || !m_profile->ready || !painter || !viewport || !viewport->transformValid() || !colours) return;
    FWI_Profile& p = *m_profile;
    const ScreenMap s(*viewport);
    const double S = p.Size, B = p.buffer, zt = p.MaximumZ;
    const int32_t NX = p.m_numNodesX_withbuffer, NZ = p.m_numNodesZ_withbuffer;
    // The left edges are converted to pixels one by one, so columns 4.4 pixels wide start 4 or 5
    // pixels apart. The extra pixel makes neighbours overlap where a gap would otherwise show.
    const int w = screenPixel(S * s.sx) + 1;
    // Screen y grows downwards, so sy is negative and the subtraction makes the height positive: a
    // scaled size of -6 gives 7, again with one pixel of overlap.
    const int h = 1 - screenPixel(S * s.sy);
    const auto a = p.array2D(m_property);
    for (int32_t i = 0; i < NX; ++i) {
        const int left = s.px((i - B) * S - S / 2);
        for (int32_t j = 0; j < NZ; ++j) {
            bool draw = false;
            // A cell whose value leaves draw false is not painted, and the background stays
            // visible there.
            const QBrush& brush = colours->brush(a->get(i, j), &draw);
            if (draw) painter->fillRect(left, s.py(zt - j * S + S / 2), w, h, brush);
        }
    }
    painter->setPen(solidPen(QColor(0, 0, 0), 1));
    // The surface joins the elevations at the column centres. It comes after the cells, which
    // would otherwise cover it.
    const auto e = p.array1D("Elevation");
    for (int32_t i = 1; i < NX; ++i)
        painter->drawLine(s.px((i - 1 - B) * S), s.py(e->get(static_cast<uint64_t>(i - 1))), s.px((i - B) * S),
                          s.py(e->get(static_cast<uint64_t>(i))));
    // The model area: vertical edges on the outer cell edges of its first and
    // last columns, horizontal edges half a cell inside its first and last rows.
    const int xl = s.px((p.Model_index_minx - B) * S - S / 2);
    const int xr = s.px((p.Model_index_maxx - B) * S + S / 2);
    const int ya = s.py(zt - p.Model_index_minz * S - S / 2);
    const int yb = s.py(zt - p.Model_index_maxz * S + S / 2);
    painter->drawLine(xl, ya, xl, yb);
    painter->drawLine(xr, ya, xr, yb);
    painter->drawLine(xl, ya, xr, ya);
    painter->drawLine(xl, yb, xr, yb);
}

// ============================================================================
// PR_TomoCellProfile
// ============================================================================

PR_TomoCellProfile::PR_TomoCellProfile() = default;

PR_TomoCellProfile::~PR_TomoCellProfile() = default;

// The bounds and render methods test this before they dereference m_profile or fetch the array, so
// a property name the profile lacks draws nothing.
bool PR_TomoCellProfile::drawable() const { return m_profile && m_profile->array_exists(m_property); }

void PR_TomoCellProfile::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!drawable() || !x || !y) return;
    const double c = m_profile->cellSize();
    x->update(-c);
    // Column g is centred at g * c, so this is one cell past the centre of the receiver column:
    // with cells of 10 and receiver column 24 the range ends at 250.
    x->update((m_profile->receiverColumn() + 1) * c);
    y->update(m_profile->topZ() + c);
    y->update(m_profile->bottomZ() - c);
}

void PR_TomoCellProfile::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!drawable() || !colour) return;
    const auto a = m_profile->array(m_property);
    // The logarithmic scale starts at log10(1) = 0, which keeps the range valid even if no value
    // exceeds 1. Values of 1 or less are left out, as they are when painting, and 1000 enters as
    // 3.
    if (m_logScale) colour->update(0.0);
    // The receiver column is included, hence the + 1; the array's own lengths cap both loops in
    // case it is smaller than the profile.
    const int32_t columns = std::min(m_profile->receiverColumn() + 1, a->length1);
    const int32_t rows = std::min(m_profile->rowCount(), a->length2);
    for (int32_t g = 0; g < columns; ++g)
        for (int32_t i = 0; i < rows; ++i) {
            const double v = a->m_data[g][i];
            if (!m_logScale)
                colour->update(v);
            else if (v > 1.0)
                colour->update(std::log10(v));
        }
}

void PR_TomoCellProfile::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                        std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!drawable() || !painter || !viewport || !viewport->transformValid() || !colours) return;
    TomoCellProfile& p = *m_profile;
    const ScreenMap s(*viewport);
    const double c = p.cellSize();
    const double zb = p.bottomZ();
    const int32_t R = p.rowCount();
    const int32_t RX = p.receiverColumn();
    // Taken from the x scale and used as both width and height of a cell. It includes the overlap
    // pixel, so the links and grid below appear once a cell scales to 16 pixels.
    const int f = screenPixel(s.sx * c) + 1;

    const auto a = p.array(m_property);
    const int32_t columns = std::min(RX + 1, a->length1);
    const int32_t rows = std::min(R, a->length2);
    for (int32_t g = 0; g < columns; ++g) {
        const int left = s.px(g * c - c / 2);
        for (int32_t i = 0; i < rows; ++i) {
            const double v = a->m_data[g][i];
            // Written as a negated comparison so that NaN is skipped too; v <= 1.0 would let it
            // through to log10.
            if (m_logScale && !(v > 1.0)) continue;
            // Row 0 is the bottom row here, so elevation rises with i, and c / 2 moves from the
            // centre to the top edge, where the rectangle starts.
            painter->fillRect(left, s.py(zb + c / 2 + i * c), f, f, colours->brush(m_logScale ? std::log10(v) : v));
        }
    }

    // Nodes sit in the middle of n equal parts of a cell edge and are numbered on across cells.
    // With c = 10 and n = 5, e is 2: nodes 0 to 4 lie at x = -4 to 4, and node 5 at 6 is the first
    // of the next column.
    const int32_t n = p.nodesPerEdge();
    const double e = c / n;
    auto hNodeX = [&](double node) { return node * e + e / 2 - c / 2; };
    auto hEdgeZ = [&](double edge) { return zb - c / 2 + edge * c; };
    auto vEdgeX = [&](double edge) { return edge * c - c / 2; };
    auto vNodeZ = [&](double node) { return zb - c / 2 + e / 2 + node * e; };
    // The end of a node's link; false for no link, or one whose node lies
    // outside the link arrays.
    auto linkEnd = [&](const TomoCellProfile::NodeArrays& family, int32_t line, int32_t node, QPointF& end) {
        if (line < 0 || node < 0 || line >= family.lines || node >= family.nodes) return false;
        const size_t k = family.at(line, node);
        if (k >= family.originKind.size() || k >= family.originNode.size() || k >= family.originLine.size())
            return false;
        const int32_t kind = family.originKind[k], from = family.originNode[k], edge = family.originLine[k];
        if (kind == 0)
            end = s.point(hNodeX(from), hEdgeZ(edge));
        else if (kind == 1)
            end = s.point(vEdgeX(edge), vNodeZ(from));
        else
            return false;
        return true;
    };
    if (f >= 17) {
        painter->setPen(solidPen(QColor(0, 0, 0), 1));
        QPointF end;
        // Starting at n and stopping before n * RX leaves out the horizontal edges of the shot and
        // receiver columns.
        for (int32_t h = n; h < n * RX; ++h)
            for (int32_t k = 0; k < R; ++k)
                if (linkEnd(p.m_timesH, k, h, end)) painter->drawLine(QLineF(s.point(hNodeX(h), hEdgeZ(k)), end));
        // Vertical edge 1 is the right side of the shot column and edge RX the left side of the
        // receiver column, so these links lie between the two.
        for (int32_t k = 1; k <= RX; ++k)
            for (int32_t j = 0; j < n * R; ++j)
                if (linkEnd(p.m_timesV, k, j, end)) painter->drawLine(QLineF(s.point(vEdgeX(k), vNodeZ(j)), end));
    }
    // Drawn after the links, so the grey grid covers them where they cross.
    if (f > 16) {
        painter->setPen(solidPen(QColor(222, 222, 222), 1));
        for (int32_t k = 0; k <= RX; ++k)
            painter->drawLine(QLineF(s.point(vEdgeX(k), zb - c / 2), s.point(vEdgeX(k), p.topZ() + c / 2)));
        // R rows have R + 1 horizontal edges, hence the inclusive end.
        for (int32_t k = 0; k <= R; ++k)
            painter->drawLine(QLineF(s.point(-c / 2, hEdgeZ(k)), s.point(RX * c + c / 2, hEdgeZ(k))));
    }
}

}  // namespace Tarnwick
