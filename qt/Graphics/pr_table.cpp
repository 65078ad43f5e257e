/*
 * Draws table rows as point symbols and remembers where they landed, so that a pixel can be traced
 * back to a row. setTable sizes the work arrays, the base render fills them with pixel positions
 * and drawn flags, and nearestRow reads them, so its answer is as old as the last base render.
 * Rows with a nonzero "Killed" value are left out of the axis bounds and the drawing. The overlay
 * takes its positions straight from the table and joins initial to current ones.
 */
#include "qt/Graphics/pr_table.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/table.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarnwick {

namespace {

constexpr int32_t kTypeDouble = 6;
constexpr int32_t kTypeInt64 = 3;

bool sized(const std::shared_ptr<Array_I32_1D>& a, uint64_t n)
{
    return a && a->length == n;
}

}  // namespace

PR_Table::PR_Table() : m_drawn(std::make_shared<Array_Bool_1D>(1000)) {}

PR_Table::PR_Table(std::shared_ptr<const Table> table) : PR_Table()
{
    setTable(std::move(table));
}

PR_Table::~PR_Table() = default;

void PR_Table::setTable(std::shared_ptr<const Table> table)
{
    pri_SetModified(true);
    m_table = std::move(table);
    // With a null table the arrays stay as they are; rowsCovered and columnsValid both test the
    // table first.
    if (!m_table) return;
    // Column names a caller has changed are kept: the switch needs both to be at their defaults.
    if (m_table->column_exists("Easting_Fake") && m_table->column_exists("Northing_Fake") &&
        m_xColumn == "Easting" && m_yColumn == "Northing") {
        m_xColumn = "Easting_Fake";
        m_yColumn = "Northing_Fake";
    }
    // The arrays keep at least their minimum length; what counts is that
    // they are the length a table of this many rows gets.
    const uint64_t rows = static_cast<uint64_t>(std::max<int64_t>(m_table->row_count(), 0));
    const uint64_t n = std::max(rows, Array_I32_1D::kMinLength);
    if (!sized(m_screenX, n)) {
        m_screenX = std::make_shared<Array_I32_1D>(rows);
        m_screenX->fill(0);
    }
    if (!sized(m_screenY, n)) {
        m_screenY = std::make_shared<Array_I32_1D>(rows);
        m_screenY->fill(0);
    }
    if (!m_drawn || m_drawn->length != std::max(rows, Array_Bool_1D::kMinLength)) {
        m_drawn = std::make_shared<Array_Bool_1D>(rows);
        m_drawn->fill(false);
    }
}

bool PR_Table::columnsValid() const
{
    // The base render and both bounds methods look up column indexes with a fallback of -1 and use
    // the axis ones unchecked, so they must call this first.
    return m_table && m_table->column_exists(m_xColumn) && m_table->column_exists(m_yColumn);
}

int64_t PR_Table::rowsCovered() const
{
    if (!m_table || !m_screenX || !m_screenY || !m_drawn) return 0;
    // The row count is read afresh and can differ from the array lengths, so the shortest length
    // rules: 5200 rows with arrays of 5000 cover 5000.
    const uint64_t n = std::min({static_cast<uint64_t>(std::max<int64_t>(m_table->row_count(), 0)),
                                 m_screenX->length, m_screenY->length, m_drawn->length});
    return static_cast<int64_t>(n);
}

int32_t PR_Table::nearestRow(int32_t x, int32_t y) const
{
    if (!m_table) return -9999;
    const int64_t n = rowsCovered();
    double best = 1e20;
    int32_t row = -9999;
    for (int64_t i = 0; i < n; ++i) {
        if (!m_drawn->m_data[i]) continue;
        // A row 3 pixels across and 4 down scores 7 and beats one 8 pixels to the side. No
        // distance limit applies, so a far row can be returned.
        const double d = std::fabs(static_cast<double>(x) - m_screenX->m_data[i]) +
                         std::fabs(static_cast<double>(y) - m_screenY->m_data[i]);
        if (d < best) {
            best = d;
            row = static_cast<int32_t>(i);
        }
    }
    return row;
}

void PR_Table::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!x || !y || !columnsValid()) return;
    const int32_t cx = m_table->column_index(m_xColumn, -1);
    const int32_t cy = m_table->column_index(m_yColumn, -1);
    const int32_t ck = m_table->column_index("Killed", -1);
    const int64_t n = m_table->row_count();
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t r = static_cast<uint64_t>(i);
        if (ck >= 0 && m_table->getInt32(r, ck) != 0) continue;
        // Scaled here as in the base render, so that the bounds match the drawn positions.
        x->update(m_table->getDouble(r, cx) * m_xScale);
        y->update(m_table->getDouble(r, cy));
    }
}

void PR_Table::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!colour || !columnsValid() || !m_colorByColumn || !m_table->column_exists(m_colorColumn)) return;
    const int32_t cc = m_table->column_index(m_colorColumn, -1);
    // Colouring by "Killed" itself keeps the killed rows; skipping them would leave just the zeros
    // in the colour range.
    const int32_t ck = m_colorColumn == "Killed" ? -1 : m_table->column_index("Killed", -1);
    const int64_t n = m_table->row_count();
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t r = static_cast<uint64_t>(i);
        if (ck >= 0 && m_table->getInt32(r, ck) != 0) continue;
        colour->update(m_table->getDouble(r, cc));
    }
}

void PR_Table::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                              std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!painter || !viewport || !colours || !columnsValid()) return;

    // An odd size leaves h pixels on either side of the centre: 8 becomes 9 with h 4, spanning X -
    // 4 to X + 4. The corrected size is stored back in the member.
    if (m_symbolSize < 4) m_symbolSize = 3;
    if (m_symbolSize > 25) m_symbolSize = 25;
    if (m_symbolSize % 2 == 0) ++m_symbolSize;
    const int size = m_symbolSize;
    const int h = size / 2;

    const bool byColumn = m_colorByColumn && m_table->column_exists(m_colorColumn);
    const int32_t cx = m_table->column_index(m_xColumn, -1);
    const int32_t cy = m_table->column_index(m_yColumn, -1);
    const int32_t cc = byColumn ? m_table->column_index(m_colorColumn, -1) : -1;
    const int32_t ck = m_table->column_index("Killed", -1);

    const int64_t n = rowsCovered();
    bool* drawn = m_drawn->m_data;
    int32_t* sxArr = m_screenX->m_data;
    int32_t* syArr = m_screenY->m_data;
    // The whole arrays are reset, beyond n too, so nothing from an earlier render survives for
    // nearestRow.
    std::fill(drawn, drawn + m_drawn->length, false);
    std::fill(sxArr, sxArr + m_screenX->length, kNoPixel);

    const double sx = viewport->m_sx * m_xScale, ox = viewport->m_ox;
    const double sy = viewport->m_sy, oy = viewport->m_oy;
    const int W = viewport->m_width, H = viewport->m_height;

    int64_t count = 0;
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t r = static_cast<uint64_t>(i);
        const int X = screenPixel(m_table->getDouble(r, cx) * sx + ox);
        const int Y = screenPixel(m_table->getDouble(r, cy) * sy + oy);
        // Positions are stored before the view and killed tests, so rows failing them have a
        // position but no drawn flag.
        sxArr[i] = X;
        syArr[i] = Y;
        // The symbol's centre decides: one centred just outside the view is skipped even if its
        // arm would reach in.
        if (X < 0 || X > W || Y < 0 || Y > H) continue;
        if (ck >= 0 && m_table->getInt32(r, ck) != 0) continue;
        drawn[i] = true;
        ++count;
    }

    int64_t step = 1;
    // count holds live rows in view, so zooming in thins less. The division truncates: with the
    // default limit, 2500000 rows give step 2 and 1900000 give 1, which makes the limit
    // approximate. Rows stepped over keep their drawn flag, so nearestRow can still find them.
    if (m_thinOut && m_maxPoints > 0 && count > m_maxPoints) step = count / m_maxPoints;
    if (step < 1) step = 1;

    const bool lines = m_symbol == 1 || m_symbol == 2;
    if (lines) {
        const QPen pen = solidPen(m_color, 1);
        painter->setPen(pen);
    }
    const QBrush single(m_color);
    for (int64_t i = 0; i < n; i += step) {
        if (!drawn[i]) continue;
        const int X = sxArr[i], Y = syArr[i];
        const uint64_t r = static_cast<uint64_t>(i);
        if (lines) {
            if (byColumn) {
                // The colour array can refuse a value by clearing draw; the flag then goes too, so
                // nearestRow passes over a row that was not painted.
                bool draw = true;
                painter->setPen(colours->pen(m_table->getDouble(r, cc), &draw));
                drawn[i] = draw;
                if (!draw) continue;
            }
            if (m_symbol == 1) {
                painter->drawLine(X - h, Y, X + h, Y);
                painter->drawLine(X, Y - h, X, Y + h);
            } else {
                painter->drawLine(X - h, Y - h, X + h, Y + h);
                painter->drawLine(X + h, Y - h, X - h, Y + h);
            }
        } else {
            if (byColumn) {
                bool draw = true;
                const QBrush& b = colours->brush(m_table->getDouble(r, cc), &draw);
                drawn[i] = draw;
                if (!draw) continue;
                painter->fillRect(X - h, Y - h, size, size, b);
            } else {
                painter->fillRect(X - h, Y - h, size, size, single);
            }
        }
    }
}

void PR_Table::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                 std::shared_ptr<Painter_ColorArray>, int)
{
    if (!m_showMoves || !painter || !viewport || !m_table) return;
    const QPen pen = solidPen(QColor(0, 0, 0), 2);
    painter->setPen(pen);
    const int32_t ce = m_table->column_grown("Easting", kTypeDouble);
    const int32_t cn = m_table->column_grown("Northing", kTypeDouble);
    const int32_t cei = m_table->column_grown("Easting_Initial", kTypeDouble);
    const int32_t cni = m_table->column_grown("Northing_Initial", kTypeDouble);
    const int32_t ck = m_table->column_grown("Killed", kTypeInt64);
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const int64_t n = m_table->row_count();
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t r = static_cast<uint64_t>(i);
        if (m_table->getInt64(r, ck) != 0) continue;
        const double e = m_table->getDouble(r, ce), nn = m_table->getDouble(r, cn);
        const double e0 = m_table->getDouble(r, cei), n0 = m_table->getDouble(r, cni);
        // A row counts as moved once either coordinate differs by more than 0.5 world units: 0.4
        // east and 0.5 north draws nothing, 0.6 east alone draws a line.
        if (std::fabs(e - e0) <= 0.5 && std::fabs(nn - n0) <= 0.5) continue;
        painter->drawLine(QPointF(screenClamp(e * sx + ox), screenClamp(nn * sy + oy)),
                          QPointF(screenClamp(e0 * sx + ox), screenClamp(n0 * sy + oy)));
    }
}

}  // namespace Tarnwick
