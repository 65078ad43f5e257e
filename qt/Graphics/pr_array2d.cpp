/*
 * Paints values on a regular lattice as filled rectangles, floats centred on their samples and
 * doubles starting at them. Each constructor works on a copy, and the bounds and render methods
 * then read only that copy with its origin and steps. PR_Array2D compares its masks with the
 * copy's lengths at every use, so they can be set after construction. PR_Array2D_Double settles
 * its mask and log values once, in the constructor.
 */
#include "qt/Graphics/pr_array2d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarnwick {

namespace {

// Cell extents in pixels, held within the screen range.
int cellPixels(double v)
{
    return screenPixel(v);
}

}  // namespace

// ---- PR_Array2D --------------------------------------------------------------

PR_Array2D::PR_Array2D(const std::shared_ptr<Array_Double_2D>& values, double x0, double y0, double dx, double dy)
{
    if (values) {
        m_values = std::make_shared<Array_Float_2D>(values->length1, values->length2);
        const int32_t n2 = values->length2;
        // With a negative dy, sample j moves to n2 - 1 - j: of 5 samples, 0 goes to 4 and 4 to 0.
        for (int32_t i = 0; i < values->length1; ++i)
            for (int32_t j = 0; j < n2; ++j)
                m_values->m_data[i][dy < 0 ? n2 - 1 - j : j] = static_cast<float>(values->m_data[i][j]);
    }
    init(x0, y0, dx, dy);
}

PR_Array2D::PR_Array2D(const std::shared_ptr<Array_Float_2D>& values, double x0, double y0, double dx, double dy)
{
    if (values) {
        m_values = std::make_shared<Array_Float_2D>(values->length1, values->length2);
        const int32_t n2 = values->length2;
        for (int32_t i = 0; i < values->length1; ++i) {
            const float* from = values->m_data[i];
            float* to = m_values->m_data[i];
            if (dy < 0)
                std::reverse_copy(from, from + n2, to);
            else
                std::copy(from, from + n2, to);
        }
    }
    init(x0, y0, dx, dy);
}

PR_Array2D::~PR_Array2D() = default;

// Must run after the values are copied, as a flip needs their second length to find the new
// origin. With y0 = 100, dy = -10 and 5 samples, the caller's last sample lies at 60 and is now
// index 0, so m_y0 becomes 100 - 4 * 10 = 60 and m_dy becomes 10.
void PR_Array2D::init(double x0, double y0, double dx, double dy)
{
    m_x0 = x0;
    m_dx = dx;
    m_dy = std::fabs(dy);
    m_y0 = y0;
    if (dy < 0 && m_values) m_y0 = y0 - (m_values->length2 - 1) * m_dy;
    // The constructors write through m_data directly, so the extremes are marked stale before
    // pri_ColorBounds asks for them.
    if (m_values) m_values->minmax_stale = true;
}

bool PR_Array2D::rowMaskUsable() const
{
    return m_values && m_rowMask && m_rowMask->length == static_cast<uint64_t>(m_values->length1);
}

bool PR_Array2D::cellMaskUsable() const
{
    return m_values && m_cellMask && m_cellMask->length1 == m_values->length1 &&
           m_cellMask->length2 == m_values->length2;
}

void PR_Array2D::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_values || !x || !y) return;
    // Leaves a margin round the samples: with origin 0, steps of 10 and 5 samples each way, x
    // covers -10 to 50 and y covers -20 to 60.
    x->update(m_x0 - m_dx);
    x->update(m_fixedXMax ? m_xMax : m_values->length1 * m_dx + m_x0);
    y->update(m_y0 - 2 * m_dy);
    y->update(m_values->length2 * m_dy + m_y0 + m_dy);
}

void PR_Array2D::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_values || !colour) return;
    // When symmetric, a value also enters with its sign changed, which centres the range on zero:
    // -3 and 5 widen it to -5 and 5.
    auto add = [&](double v) {
        colour->update(v);
        if (m_symmetric) colour->update(-v);
    };
    const int32_t n1 = m_values->length1, n2 = m_values->length2;
    if (rowMaskUsable()) {
        for (int32_t i = 0; i < n1; ++i)
            if (m_rowMask->m_data[i])
                for (int32_t j = 0; j < n2; ++j) add(m_values->m_data[i][j]);
    } else if (cellMaskUsable()) {
        for (int32_t i = 0; i < n1; ++i)
            for (int32_t j = 0; j < n2; ++j)
                if (m_cellMask->m_data[i][j]) add(m_values->m_data[i][j]);
    } else if (n1 > 0 && n2 > 0) {
        add(m_values->min());
        add(m_values->max());
    }
}

void PR_Array2D::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_values || !painter || !viewport || !colours) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const int32_t n1 = m_values->length1, n2 = m_values->length2;
    // The extra pixel makes neighbours overlap, so rounding leaves no gaps. The half sizes centre
    // a cell on its sample: at 9 pixels a step, w is 10 and the cell starts 5 to the left.
    const int w = cellPixels(std::fabs(sx * m_dx) + 1);
    const int hw = w / 2;
    const int m = cellPixels(std::fabs(sy * m_dy));
    const int h = m + 1;
    const int hh = (m + 1) / 2;
    const bool rowMask = rowMaskUsable();
    const bool cellMask = cellMaskUsable();

    // Row tops are the same for every column, so they are worked out once; the grid lines use them
    // too.
    std::vector<int> rowY(static_cast<size_t>(n2));
    for (int32_t j = 0; j < n2; ++j) rowY[static_cast<size_t>(j)] = screenPixel((j * m_dy + m_y0) * sy + oy) - hh;

    double vmax = 0.0;
    // Neighbouring cells of one colour are filled as one rectangle: the image
    // is the same, with far fewer fills on smooth data.
    CellRunFiller cells(painter, *colours);
    for (int32_t i = 0; i < n1; ++i) {
        if (rowMask && !m_rowMask->m_data[i]) continue;
        const int X = screenPixel((i * m_dx + m_x0) * sx + ox) - hw;
        const float* column = m_values->m_data[i];
        for (int32_t j = 0; j < n2; ++j) {
            // A hidden cell ends the current run, otherwise one rectangle could be painted across
            // it. The cut-off is strict: a sample exactly at m_cutOffY is hidden.
            if ((cellMask && !m_cellMask->m_data[i][j]) || (m_cutOff && !(j * m_dy + m_y0 > m_cutOffY))) {
                cells.flush();
                continue;
            }
            const float value = column[j];
            vmax = std::max(vmax, std::fabs(static_cast<double>(value)));
            cells.add(value, X, rowY[static_cast<size_t>(j)], w, h);
        }
        // The next column has another X, so no run may carry over into it.
        cells.flush();
    }

    if (m_gridLines && n1 > 0 && n2 > 0) {
        painter->setPen(solidPen(QColor(0, 0, 0), 1));
        if (std::fabs(sx * m_dx) > 8) {
            const int y0 = screenPixel(m_y0 * sy + oy) - hh;
            const int y1 = screenPixel(((n2 - 1) * m_dy + m_y0) * sy + oy) + hh;
            for (int32_t i = 0; i < n1; ++i) {
                const int X = screenPixel((i * m_dx + m_x0) * sx + ox) - hw;
                painter->drawLine(X, y0, X, y1);
            }
        }
        if (std::fabs(sy * m_dy) > 8) {
            const int x0 = screenPixel(m_x0 * sx + ox) - hw;
            const int x1 = screenPixel(((n1 - 1) * m_dx + m_x0) * sx + ox) + hw;
            for (int32_t j = 0; j < n2; ++j) painter->drawLine(x0, rowY[static_cast<size_t>(j)], x1, rowY[static_cast<size_t>(j)]);
        }
    }

    // The last test keeps the division by vmax valid: when only zeros were painted, there are no
    // vectors.
    if (m_vectors && m_angles && m_angles->length1 == n1 && m_angles->length2 == n2 && vmax > 0) {
        painter->setPen(solidPen(QColor(0, 0, 0), 0));
        const double L = m_vectorLength;
        // Skips samples so that the lines do not crowd: a length of 30 with 9-pixel steps gives 30
        // / 10 = 3, every third sample. The lower limit of 1 keeps the loops moving.
        const int si = std::max(1, screenPixel(L / (std::fabs(sx * m_dx) + 1)));
        const int sj = std::max(1, screenPixel(L / (std::fabs(sy * m_dy) + 1)));
        for (int32_t i = 0; i < n1; i += si) {
            for (int32_t j = 0; j < n2; j += sj) {
                if (cellMask && !m_cellMask->m_data[i][j]) continue;
                // Half the line's length: a value equal to vmax gets 15 of a length of 30, half
                // that value gets 7.5.
                const double P = L * 0.5 * m_values->get(i, j) / vmax;
                const int cx = screenPixel((i * m_dx + m_x0) * sx + ox);
                const int cy = screenPixel((j * m_dy + m_y0) * sy + oy);
                const double t = m_angles->get(i, j);
                const int ddx = screenPixel(std::cos(t) * P), ddy = screenPixel(std::sin(t) * P);
                // Screen y grows downwards, so the sine is subtracted at the first end to turn
                // positive angles anticlockwise.
                painter->drawLine(cx + ddx, cy - ddy, cx - ddx, cy + ddy);
            }
        }
    }
}

// ---- PR_Array2D_Double -------------------------------------------------------

PR_Array2D_Double::PR_Array2D_Double(const std::shared_ptr<Array_Double_2D>& values, double x0, double y0,
                                     double dx, double dy, bool hideBelow, double threshold, bool logScale)
    : m_x0(x0), m_y0(y0), m_dx(dx), m_dy(dy)
{
    if (!values) return;
    // A clone, because the log scale below overwrites values in place.
    m_values = values->clone();
    m_mask = std::make_shared<Array_Bool_2D>(m_values->length1, m_values->length2);
    for (int32_t i = 0; i < m_values->length1; ++i) {
        for (int32_t j = 0; j < m_values->length2; ++j) {
            double& v = m_values->m_data[i][j];
            bool shown = true;
            if (logScale) {
                // On the log scale hideBelow and threshold play no part. Values under 0.5, and
                // not-a-number, are hidden and never reach log10; those from 0.5 to 1 have a
                // logarithm of at most 0 and end as 0, while 1000 becomes 3.
                shown = v >= 0.5;
                if (shown) v = std::max(std::log10(v), 0.0);
            } else if (hideBelow && v < threshold) {
                shown = false;
            }
            m_mask->m_data[i][j] = shown;
        }
    }
    m_values->minmax_stale = true;
}

PR_Array2D_Double::~PR_Array2D_Double() = default;

void PR_Array2D_Double::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_values || !x || !y) return;
    x->update(m_x0 - m_dx);
    x->update(m_values->length1 * m_dx + m_x0);
    y->update(m_y0 - 2 * m_dy);
    y->update(m_values->length2 * m_dy + m_y0 + m_dy);
}

void PR_Array2D_Double::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_values || !colour) return;
    for (int32_t i = 0; i < m_values->length1; ++i)
        for (int32_t j = 0; j < m_values->length2; ++j)
            if (m_mask->m_data[i][j]) colour->update(m_values->m_data[i][j]);
}

void PR_Array2D_Double::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_values || !painter || !viewport || !colours) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const int w = cellPixels(std::fabs(sx * m_dx) + 1);
    const int h = cellPixels(std::fabs(sy * m_dy) + 1);
    for (int32_t i = 0; i < m_values->length1; ++i) {
        const int X = screenPixel((i * m_dx + m_x0) * sx + ox);
        for (int32_t j = 0; j < m_values->length2; ++j) {
            if (!m_mask->m_data[i][j]) continue;
            // fillRect needs the upper edge. When y grows up the screen, that is the edge at
            // sample j + 1: with sy = -2, oy = 100, m_y0 = 0 and m_dy = 10, cell 0 starts at pixel
            // 80 and reaches down to its sample at 100.
            const int top = sy > 0 ? screenPixel((j * m_dy + m_y0) * sy + oy)
                                   : screenPixel(((j + 1) * m_dy + m_y0) * sy + oy);
            painter->fillRect(X, top, w, h, colours->brush(m_values->m_data[i][j]));
        }
    }
}

}  // namespace Tarnwick
