/*
 * Draws guides and notes over a plot, working out their pixels anew from the viewport at every
 * render, so they follow panning and zooming. PR_AxisLines passes each visible range through
 * forEachTick, which picks the world values, and draws a line across the viewport at each. The
 * cross-hair and text box convert one world point, while the legend is laid out from the
 * viewport's right edge and its text sizes.
 */
#include "qt/Graphics/pr_axislines.h"

#include "qt/Shared/tools_qt.h"

#include "data/Shared/utilities.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// The tick values from two ticks below `lo` up to `hi`; empty for a range
// that is not finite. Bounded so that a degenerate step cannot loop long.
template <typename Draw>
void forEachTick(double lo, double hi, int maxTicks, Draw draw)
{
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    const double t = Tools_Qt::axisMajorTick(maxTicks, hi - lo);
    // Written as a negation so that not-a-number fails too, not only zero or negative steps.
    if (!(t > 0) || !std::isfinite(t)) return;
    // Starts on a multiple of the step: from 37 with step 10 this gives (3 - 2) * 10 = 10. trunc
    // rounds towards zero, so -37 gives -3; going two further back, to -50, keeps the first tick
    // below the range there too.
    const double first = (std::trunc(lo / t) - 2) * t;
    for (int i = 0; i < 10000; ++i) {
        // Multiplied out rather than summed, so rounding errors do not build up along the range.
        const double v = first + i * t;
        if (v > hi) break;
        draw(v);
    }
}

}  // namespace

PR_AxisLines::PR_AxisLines(bool horizontal, bool vertical)
    : m_horizontalLines(horizontal), m_verticalLines(vertical), m_pen(solidPen(QColor(222, 222, 222, 200), 1))
{
}

PR_AxisLines::PR_AxisLines(bool horizontal, bool vertical, float width, const QColor& colour)
    : m_horizontalLines(horizontal), m_verticalLines(vertical), m_pen(solidPen(colour, width))
{
}

// Only this constructor sets the tick limit; the others keep the class's 20.
PR_AxisLines::PR_AxisLines(bool horizontal, bool vertical, const QColor& colour, int32_t maxTicks)
    : m_horizontalLines(horizontal), m_verticalLines(vertical), m_maxTicks(maxTicks), m_pen(solidPen(colour, 1))
{
}

void PR_AxisLines::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                     std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !viewport->transformValid()) return;
    painter->setPen(m_pen);
    const int w = viewport->m_width;
    const int h = viewport->m_height;
    if (m_verticalLines) {
        // The view's ends can come in either order, but forEachTick expects the smaller one first.
        const double a = std::min(viewport->viewXMin(), viewport->viewXMax());
        const double b = std::max(viewport->viewXMin(), viewport->viewXMax());
        forEachTick(a, b, m_maxTicks, [&](double v) {
            const int x = viewport->worldToScreenX(v);
            painter->drawLine(x, 0, x, h);
        });
    }
    if (m_horizontalLines) {
        const double a = std::min(viewport->yAtTop(), viewport->yAtBottom());
        const double b = std::max(viewport->yAtTop(), viewport->yAtBottom());
        forEachTick(a, b, m_maxTicks, [&](double v) {
            const int y = viewport->worldToScreenY(v);
            painter->drawLine(0, y, w, y);
        });
    }
}

PR_CursorTrack::PR_CursorTrack() : m_pen(solidPen(QColor(88, 88, 88), 1)) {}

void PR_CursorTrack::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                       std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !viewport->transformValid()) return;
    painter->setPen(m_pen);
    if (m_vertical) {
        const int x = viewport->worldToScreenX(m_cursorX);
        painter->drawLine(x, 0, x, viewport->m_height);
    }
    if (m_horizontal) {
        const int y = viewport->worldToScreenY(m_cursorY);
        painter->drawLine(0, y, viewport->m_width, y);
    }
}

PR_TextBox::PR_TextBox()
    : m_pen(solidPen(QColor(0, 0, 0), 1)), m_font(QStringLiteral("Courier"), 9),
      m_brush(QColor(255, 255, 255, 200))
{
}

void PR_TextBox::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                   std::shared_ptr<Painter_ColorArray>, int)
{
    if (!painter || !viewport || !m_visible || m_text.isEmpty()) return;
    painter->setPen(m_pen);
    painter->setFont(m_font);
    std::vector<std::string> parts;
    string_split_nonempty(m_text.toStdString(), parts, '\n');
    std::vector<QString> lines;
    for (const std::string& part : parts) {
        // Trimming also removes a carriage return before the line feed, and turns a line of blanks
        // into an empty one, dropped next.
        const QString line = QString::fromStdString(part).trimmed();
        if (!line.isEmpty()) lines.push_back(line);
    }
    if (lines.empty()) return;
    const QFontMetrics metrics = painter->fontMetrics();
    int w = 10;
    int h = 4;
    for (const QString& line : lines) {
        const QSize s = metrics.size(Qt::TextSingleLine, line);
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    const int x = viewport->worldToScreenX(m_x);
    const int bh = h * static_cast<int>(lines.size());
    int top = viewport->worldToScreenY(m_y) - bh;
    painter->fillRect(QRect(x, top, w + 4, bh), m_brush);
    for (const QString& line : lines) {
        // Steps to the bottom of the row first, since drawText takes the baseline, placed 2 pixels
        // above it.
        top += h;
        painter->drawText(x + 2, top - 2, line);
    }
}

void PR_Legend::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                               std::shared_ptr<Painter_ColorArray>, int)
{
    // Both passes share draw(), so a change to the layout there reaches either one.
    draw(painter, viewport);
}

void PR_Legend::pri_RenderOverlay(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                  std::shared_ptr<Painter_ColorArray>, int)
{
    draw(painter, viewport);
}

void PR_Legend::draw(QPainter* painter, const std::shared_ptr<Viewport2D>& viewport)
{
    // The shortest list decides, so no index runs past an end: 3 widths, 3 colours and 2 names
    // give 2 rows.
    const size_t n = std::min({m_widths.size(), m_colors.size(), m_names.size()});
    if (!painter || !viewport || n == 0) return;
    const QFontMetrics metrics = painter->fontMetrics();
    int w = 10;
    int h = 8;
    for (size_t e = 0; e < n; ++e) {
        const QSize s = metrics.size(Qt::TextSingleLine, m_names[e]);
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    // In a viewport 800 wide with names up to 100 wide, x0 is 700: the box covers 635 to 800, the
    // line samples run from 640 to 690 and the names start at 695.
    const int x0 = viewport->m_width - w;
    painter->fillRect(QRect(x0 - 65, 0, w + 65, static_cast<int>(n) * (h + 5) + 5), Qt::white);
    for (size_t e = 0; e < n; ++e) {
        const int y = 5 + static_cast<int>(e) * (h + 5);
        painter->setPen(solidPen(m_colors[e], m_widths[e]));
        painter->drawLine(x0 - 60, y + h / 2, x0 - 10, y + h / 2);
        // Text is drawn with the current pen, so without this the name would take the row's
        // colour.
        painter->setPen(solidPen(QColor(0, 0, 0), 1));
        painter->drawText(x0 - 5, y + h - 4, m_names[e]);
    }
}

}  // namespace Tarnwick
