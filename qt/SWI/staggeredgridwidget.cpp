/*
 * Paints a fixed diagram of a staggered grid: index lines first, then the four symbol kinds on
 * top, then a legend above the grid. The paint event passes the widget's size to render, which
 * redraws the whole picture each time. Small helpers centre the symbols on a given point, and the
 * text helper also records what it wrote, so m_texts describes the last drawing alone.
 */
#include "qt/SWI/staggeredgridwidget.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

namespace Tarnwick {

StaggeredGridWidget::StaggeredGridWidget() : QWidget(nullptr) {}

void StaggeredGridWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    render(painter, width(), height());
}

// Labels must be drawn through this helper, or m_texts no longer matches the picture.
void StaggeredGridWidget::text(QPainter& painter, int x, int y, const QString& s)
{
    painter.drawText(x, y, s);
    m_texts.emplace_back(s, QPoint(x, y));
}

// The ellipse is given by its top left corner, hence the shift by half the size: with 20, a circle
// at (100, 100) starts at (90, 90).
void StaggeredGridWidget::circle(QPainter& painter, int x, int y, const QColor& c)
{
    painter.setPen(QPen(c));
    painter.setBrush(c);
    painter.drawEllipse(x - m_symbol / 2, y - m_symbol / 2, m_symbol, m_symbol);
}

void StaggeredGridWidget::square(QPainter& painter, int x, int y, const QColor& c)
{
    painter.setPen(QPen(c));
    painter.setBrush(c);
    painter.drawRect(x - m_symbol / 2, y - m_symbol / 2, m_symbol, m_symbol);
}

// Widget y grows downwards, so the tip of an upward triangle lies at y - h and its base at y + h.
void StaggeredGridWidget::triangle(QPainter& painter, int x, int y, bool up, const QColor& c)
{
    const int h = m_symbol / 2;
    QPolygon p;
    if (up)
        p << QPoint(x - h, y + h) << QPoint(x, y - h) << QPoint(x + h, y + h);
    else
        p << QPoint(x - h, y - h) << QPoint(x + h, y - h) << QPoint(x, y + h);
    painter.setPen(QPen(c));
    painter.setBrush(c);
    painter.drawPolygon(p);
}

void StaggeredGridWidget::render(QPainter& painter, int width, int height)
{
    m_texts.clear();
    const int s = m_spacing;
    const int half = s / 2;
    painter.fillRect(0, 0, width, height, Qt::white);
    // Two extra columns carry the grid past the right edge. At width 900 and spacing 160 this
    // gives 7 columns, the last at x 1060; rows work the same way.
    const int columns = (width - 100) / s + 2;
    const int rows = (height - 100) / s + 2;
    QPen solid(QColor(0, 0, 0));
    solid.setWidth(1);
    QPen dashed = solid;
    dashed.setDashPattern({4, 4});
    const QFontMetrics metrics(painter.font());
    for (int i = 0; i < columns; ++i) {
        const QString label = "Index " + QString::number(i);
        const int x = 100 + i * s;
        const int w = metrics.horizontalAdvance(label);
        painter.setPen(solid);
        painter.drawLine(x, height + 20, x, 80);
        text(painter, x - w / 2, 80, label);
        painter.setPen(dashed);
        // The dashed half-step line bears the same index as the solid line before it, because a
        // half node shares the integer index of its cell.
        painter.drawLine(x + half, height + 10, x + half, 80);
        painter.setPen(solid);
        text(painter, x + half - w / 2, 80, label);
    }
    for (int j = 0; j < rows; ++j) {
        const QString label = "Index " + QString::number(j);
        const int y = 100 + j * s;
        const int w = metrics.horizontalAdvance(label);
        painter.setPen(solid);
        painter.drawLine(80, y, width, y);
        text(painter, 80 - w, y + 5, label);
        painter.setPen(dashed);
        painter.drawLine(80, y + half, width, y + half);
        painter.setPen(solid);
        text(painter, 80 - w, y + half + 5, label);
    }
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // At spacing 160 the first cell puts its circle at (100, 100), the square at (180,
            // 180), the upward triangle at (100, 180) and the downward one at (180, 100).
            const int x = 100 + i * s, y = 100 + j * s;
            circle(painter, x, y, m_vx_color);
            square(painter, x + half, y + half, m_vz_color);
            triangle(painter, x, y + half, true, m_txz_color);
            triangle(painter, x + half, y, false, m_txx_color);
        }
    }
    // Legend positions accumulate the measured text widths, so they follow the font. A text starts
    // 22 pixels after its symbol's centre, and the next centre lies 22 pixels past the text's end.
    // The symbol helpers leave their own colour in the pen, hence the reset to solid before a
    // text.
    const int S = m_symbol;
    const QString t1 = "Vx,b", t2 = "Vz,b", t3 = "Txz,mu", t4 = "Txx,Tzz,lambda,lambda+2mu";
    const int w1 = metrics.horizontalAdvance(t1), w2 = metrics.horizontalAdvance(t2), w3 = metrics.horizontalAdvance(t3);
    circle(painter, 15, 22, m_vx_color);
    painter.setPen(solid);
    text(painter, S + 17, 27, t1);
    square(painter, S + w1 + 39, 22, m_vz_color);
    painter.setPen(solid);
    text(painter, 2 * S + w1 + 41, 27, t2);
    triangle(painter, 2 * S + w1 + w2 + 63, 22, true, m_txz_color);
    painter.setPen(solid);
    text(painter, 3 * S + w1 + w2 + 65, 27, t3);
    triangle(painter, 3 * S + w1 + w2 + w3 + 87, 22, false, m_txx_color);
    painter.setPen(solid);
    text(painter, 4 * S + w1 + w2 + w3 + 89, 27, t4);
}

}  // namespace Tarnwick
