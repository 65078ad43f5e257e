/*
 * Draws items as spokes from the widget's centre over shaded, labelled rings, all at one scale.
 * Adding items widens the running maxima from which each paint derives that scale; neither adding
 * nor clearing requests a repaint, so the caller must do so.
 */
#include "qt/Graphics/spider_widget.h"

#include "qt/Shared/tools_qt.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

Spider_Widget::Spider_Widget(QWidget* parent) : QWidget(parent) {}

void Spider_Widget::addItem(double x, double y, QColor color, int value)
{
    // Slots past m_count are left over from before a clear and get overwritten, so the list grows
    // only when none remains.
    if (m_count >= static_cast<int>(m_items.size())) m_items.push_back(std::make_shared<SpiderWidgetItem>());
    SpiderWidgetItem& item = *m_items[static_cast<size_t>(m_count)];
    item.m_x = x;
    item.m_y = y;
    item.m_color = color;
    item.m_value = value;
    m_maxAbsX = std::max(m_maxAbsX, std::fabs(x));
    m_maxAbsY = std::max(m_maxAbsY, std::fabs(y));
    ++m_count;
}

void Spider_Widget::clear()
{
    m_count = 0;
    // The nonzero floor keeps the paint scale's divisor above zero when every item lies at the
    // origin.
    m_maxAbsX = 0.1;
    m_maxAbsY = 0.1;
}

void Spider_Widget::resizeEvent(QResizeEvent*) { update(); }

void Spider_Widget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int r = std::min(width(), height()) / 2;
    if (m_count < 1 || r <= 3) return;
    const double m = std::min(std::max(m_maxAbsX, m_maxAbsY), 10000.0);
    const double scale = (r - 2) / m;
    const double step = Tools_Qt::axisMajorTick(5, m);
    // Ends on the first multiple of step above m: with m = 12 and step = 5, rings fall at 15, 10
    // and 5.
    double f = step;
    while (f <= m) f += step;
    const int cx = width() / 2, cy = height() / 2;
    const QFontMetrics metrics(p.font());
    bool odd = true;
    // A step far below the ring's size would take no end of rings: at most
    // the few hundred a widget can show are drawn.
    for (int ring = 0; f > 0 && ring < 1000; ++ring, odd = !odd) {
        const int g = static_cast<int>(f * scale);
        const QColor shade = odd ? QColor(192, 192, 192) : QColor(222, 222, 222);
        p.setBrush(shade);
        p.setPen(shade);
        // Rings go from largest to smallest, since each filled disc covers what lies beneath it.
        p.drawEllipse(cx - g, cy - g, 2 * g, 2 * g);
        p.setPen(QPen(Qt::black, 1));
        const QString label = QString::number(f, 'g', 6);
        p.drawText(cx - metrics.horizontalAdvance(label) / 2, cy - g - 2, label);
        f -= step;
    }
    for (int i = 0; i < m_count; ++i) {
        const SpiderWidgetItem& item = *m_items[static_cast<size_t>(i)];
        // Widget rows grow downwards, so y is subtracted to point positive values up.
        p.drawLine(cx, cy, cx + static_cast<int>(scale * item.m_x), cy - static_cast<int>(scale * item.m_y));
    }
}

}  // namespace Tarnwick
