/*
 * Draws vertical profiles as columns of coloured cells, with an entry's position in the list as
 * its horizontal world coordinate. renderEntries chooses the entries to draw and leaves a drawn
 * flag and pixel position in the entry objects; the water bottom and selectNearest read them back,
 * so a base render has to come first. The first class spaces its nodes evenly by the model's
 * spacing, the second takes node elevations from the entries.
 */
#include "qt/Graphics/pr_table_profile.h"

#include "data/AANS/aans_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "qt/AANS/aansprofilewidget2d_profile.h"
#include "qt/VNS/vnsprofilewidget2d_profile.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Tarnwick {

namespace {

QPen blackPen(int width)
{
    QPen pen(QColor(0, 0, 0), width);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    return pen;
}

// The node's value; 0 past the end of the entry's array.
float nodeValue(const std::shared_ptr<Array_Float_1D>& a, int64_t j)
{
    // A null array reads as 0 as well, so nodes without values get the colour of 0 on a linear
    // scale and stay blank on a log one.
    return a && j >= 0 && static_cast<uint64_t>(j) < a->length ? a->m_data[j] : 0.0f;
}

// Fills a cell with the value's colour; on a log scale only values above 1
// are painted, coloured by their logarithm. The draw flag is not consulted.
void fillCell(QPainter* painter, Painter_ColorArray& colours, bool logScale, int x, int y, int w, int h, double v)
{
    if (logScale) {
        if (!(v > 1)) return;
        v = std::log10(v);
    }
    bool draw = false;
    painter->fillRect(x, y, w, h, colours.brush(v, &draw));
}

template <typename Entries>
void colorBounds(const std::shared_ptr<Entries>& entries, bool logScale, const std::shared_ptr<Bounds>& colour)
{
    if (!entries || !colour) return;
    for (const auto& e : entries->m_entries) {
        if (!e || !e->m_values || e->m_values->length == 0) continue;
        e->m_values->minmax_stale = true;
        const double lo = e->m_values->min(), hi = e->m_values->max();
        if (logScale) {
            // Raising values below 1 to 1 keeps the logarithm defined and the range from going
            // below 0: 0.2 to 1000 gives 0 to 3.
            colour->update(std::log10(std::max(lo, 1.0)));
            colour->update(std::log10(std::max(hi, 1.0)));
        } else {
            colour->update(lo);
            colour->update(hi);
        }
    }
}

// The thinning, drawn flags and screen positions shared by both tables:
// calls cells(entry, x0, x1) for every entry drawn.
template <typename Entries, typename Cells>
void renderEntries(const std::shared_ptr<Entries>& entries, const Viewport2D& viewport, Cells cells)
{
    auto& list = entries->m_entries;
    const int64_t n = static_cast<int64_t>(list.size());
    const double sx = viewport.m_sx, ox = viewport.m_ox;
    const double v0 = viewport.viewXMin(), v1 = viewport.viewXMax();
    // Half the number of entries per pixel: 5000 entries over 1000 pixels give 2.5, cut to a step
    // of 2. Thinned entries thus stay within about half a pixel of each other and leave no gaps.
    // The 0.01 avoids dividing by a zero width, and the cap keeps the cast within int64_t.
    const int64_t s = std::max<int64_t>(
        1, static_cast<int64_t>(std::min(1e15, (v1 - v0 + 0.01) / (viewport.m_width + 0.01) * 0.5)));
    // Flags are cleared in the whole list first, as the loop below skips entries; a stale flag
    // would let nearest return one that is no longer in view.
    for (auto& e : list)
        if (e) e->m_drawn = false;
    for (int64_t g = 0; g < n; g += s) {
        auto& e = list[static_cast<size_t>(g)];
        if (!e || !(v0 <= g && g <= v1)) continue;
        e->m_drawn = true;
        // The cell is centred on the entry's index: with sx 4 and ox 0, entry 10 covers 38 to 42
        // and gets screen position 40.
        const int x0 = screenPixel((g - 0.5) * sx + ox), x1 = screenPixel((g + 0.5) * sx + ox);
        e->m_screenX = static_cast<int32_t>((static_cast<int64_t>(x0) + x1) / 2);
        cells(*e, x0, x1);
    }
}

template <typename Entries>
void waterBottom(QPainter* painter, const std::shared_ptr<Entries>& entries, const Viewport2D& viewport)
{
    painter->setPen(blackPen(2));
    const auto& list = entries->m_entries;
    const double sx = viewport.m_sx, ox = viewport.m_ox, sy = viewport.m_sy, oy = viewport.m_oy;
    for (size_t j = 1; j < list.size(); ++j) {
        const auto& a = list[j - 1];
        const auto& b = list[j];
        // One drawn end is enough, so the line continues past the view's edge and on to a
        // thinned-out neighbour.
        if (!a || !b || !(a->m_drawn || b->m_drawn)) continue;
        // Depth counts downwards from world 0: a depth of 30 is drawn at y = -30.
        painter->drawLine(screenPixel((j - 1.0) * sx + ox), screenPixel(oy - sy * a->m_waterDepth),
                          screenPixel(static_cast<double>(j) * sx + ox), screenPixel(oy - sy * b->m_waterDepth));
    }
}

template <typename Entries>
void nearest(const std::shared_ptr<Entries>& entries, int p, bool& found, int& index, double& x, double& y)
{
    // Just found is reset; the other outputs keep their earlier values when no entry qualifies, so
    // callers test found first. index receives the entry's own m_row, not its place in the list.
    found = false;
    if (!entries || entries->m_entries.size() < 2) return;
    double best = 1e30;
    for (const auto& e : entries->m_entries) {
        if (!e || !e->m_drawn) continue;
        const double d = std::fabs(static_cast<double>(p) - e->m_screenX);
        if (d < best) {
            found = true;
            index = static_cast<int>(e->m_row);
            x = e->m_easting;
            y = e->m_northing;
            best = d;
        }
    }
}

}  // namespace

// ---- AANS --------------------------------------------------------------------

PR_AANS_Table_Profile::PR_AANS_Table_Profile() = default;
PR_AANS_Table_Profile::~PR_AANS_Table_Profile() = default;

void PR_AANS_Table_Profile::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_entries || !m_model || !x || !y) return;
    x->update(0.0);
    x->update(static_cast<double>(m_entries->m_entries.size()));
    y->update(m_model->m_maximumZ);
    // The deepest node lies one spacing less than the node count below the top: top 100, 11 nodes
    // and spacing 10 give 0.
    y->update(m_model->m_maximumZ - (m_model->m_nodeCountZ - 1) * m_model->m_nodeSpacingZ);
}

void PR_AANS_Table_Profile::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    colorBounds(m_entries, m_logScale, colour);
}

void PR_AANS_Table_Profile::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                           std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_entries || !m_model || !painter || !viewport || !colours || !viewport->transformValid()) return;
    if (m_entries->m_entries.size() < 2) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const double top = m_model->m_maximumZ, dz = m_model->m_nodeSpacingZ;
    const int32_t nz = m_model->m_nodeCountZ;
    const int h = screenPixel(std::fabs(dz * sy) + 1);
    // Each entry draws the nodes it has: a short values array leaves the
    // deeper cells blank.
    renderEntries(m_entries, *viewport, [&](AANSProfileWidget2D_Profile_Entry& e, int x0, int x1) {
        const int w = std::max(1, x1 - x0 + 1);
        const int64_t count = e.m_values ? std::min<int64_t>(nz, static_cast<int64_t>(e.m_values->length)) : 0;
        for (int64_t j = 0; j < count; ++j)
            fillCell(painter, *colours, m_logScale, x0, screenPixel((top - j * dz - dz * 0.5) * sy + oy), w, h,
                     e.m_values->m_data[j]);
    });
    // Drawn in a second pass, since a neighbour's cells overlap by a pixel and would cover part of
    // a line drawn along with them.
    painter->setPen(blackPen(3));
    const auto& list = m_entries->m_entries;
    for (size_t j = 0; j < list.size(); ++j) {
        const auto& e = list[j];
        if (!e || !e->m_drawn) continue;
        const int y = screenPixel(sy * e->m_elevation + oy);
        const double g = static_cast<double>(j);
        painter->drawLine(screenPixel((g - 0.5) * sx + ox), y, screenPixel((g + 0.5) * sx + ox) + 1, y);
    }
    if (m_showWaterBottom) waterBottom(painter, m_entries, *viewport);
}

void PR_AANS_Table_Profile::selectNearest(int x)
{
    nearest(m_entries, x, m_found, m_foundIndex, m_foundX, m_foundY);
}

// ---- VNS ---------------------------------------------------------------------

PR_VNS_Table_Profile::PR_VNS_Table_Profile() = default;
PR_VNS_Table_Profile::~PR_VNS_Table_Profile() = default;

void PR_VNS_Table_Profile::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_entries || !x || !y) return;
    x->update(0.0);
    x->update(static_cast<double>(m_entries->m_entries.size()));
    for (const auto& e : m_entries->m_entries) {
        if (!e || !e->m_nodeZ || e->m_nodeZ->length == 0) continue;
        // Just the two end nodes are read, so the elevations have to run steadily up or down the
        // array; either direction works.
        y->update(e->m_nodeZ->m_data[0]);
        y->update(e->m_nodeZ->m_data[e->m_nodeZ->length - 1]);
    }
}

void PR_VNS_Table_Profile::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    colorBounds(m_entries, m_logScale, colour);
}

void PR_VNS_Table_Profile::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                          std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_entries || !painter || !viewport || !colours || !viewport->transformValid()) return;
    if (m_entries->m_entries.size() < 2) return;
    const double sy = viewport->m_sy, oy = viewport->m_oy;
    renderEntries(m_entries, *viewport, [&](VNSProfileWidget2D_Profile_Entry& e, int x0, int x1) {
        // An entry without nodes paints nothing yet keeps its drawn flag, so it can still be
        // selected.
        if (!e.m_nodeZ) return;
        const int w = x1 - x0 + 1;
        const int64_t n = static_cast<int64_t>(e.m_nodeZ->length);
        for (int64_t k = 1; k < n; ++k) {
            const double a = e.m_nodeZ->m_data[k - 1], b = e.m_nodeZ->m_data[k];
            const double p = nodeValue(e.m_values, k - 1), q = nodeValue(e.m_values, k);
            // The gap between two nodes is painted as four strips, coloured by the interpolated
            // value at their centres. Nodes at 100 and 60 with values 10 and 50 give strips
            // starting at 100, 90, 80 and 70 with values 15, 25, 35 and 45.
            const double step = (a - b) * 0.25;
            for (int m = 0; m < 4; ++m) {
                const double t = (m + 0.5) * 0.25;
                const int y = screenPixel((a - m * step) * sy + oy);
                const int h = screenPixel((a - m * step - step) * sy + oy) - y + 1;
                fillCell(painter, *colours, m_logScale, x0, y, w, h, (1 - t) * p + t * q);
            }
        }
    });
    if (m_showWaterBottom) waterBottom(painter, m_entries, *viewport);
}

void PR_VNS_Table_Profile::selectNearest(int x)
{
    // x is a pixel column; m_found stays false until a base render has flagged an entry.
    nearest(m_entries, x, m_found, m_foundIndex, m_foundX, m_foundY);
}

}  // namespace Tarnwick
