#include "qt/Graphics/stackedarraywidget.h"

#include "data/Shared/array_velmora.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace Tarnwick {

StackedArrayWidget::StackedArrayWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::ClickFocus);
}

void StackedArrayWidget::addArray(const std::string& name, const std::shared_ptr<Array_Float_1D>& array)
{
    if (!array || array->length == 0 || name.empty()) return;
    for (const auto& [key, stored] : m_arrays)
        if (key != name && stored->length != array->length) return;
    m_arrays[name] = array;
    m_sampleCount = static_cast<int>(array->length);
}

void StackedArrayWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_mouseX = static_cast<int>(event->position().x());
    update();
}

void StackedArrayWidget::resizeEvent(QResizeEvent*) { update(); }

void StackedArrayWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, width(), height());
}

void StackedArrayWidget::paint(QPainter& p, int w, int h)
{
    p.fillRect(0, 0, w, h, QColor(200, 200, 200));
    const int n = m_sampleCount;
    if (m_arrays.empty() || n <= 1) return;
    const double d = static_cast<double>(w - 120) / (n - 1);
    if (d < 0.01) return;
    const int s = h / static_cast<int>(m_arrays.size());
    if (s - 30 <= 9) return;
    const QFontMetrics metrics(p.font());
    std::vector<QLineF> segments;
    segments.reserve(static_cast<size_t>(n));
    int t = 0;
    for (const auto& [name, array] : m_arrays) {
        const int b = t + s;
        p.fillRect(100, t + 10, w - 120, s - 30, QColor(233, 233, 233));
        p.setPen(QPen(Qt::black, 0));
        p.drawText(w / 2, b - 20 + metrics.height(), QString::fromStdString(name));
        array->update_min_max();
        const double mn = array->min(), mx = array->max();
        const double margin = std::max(1e-6, mx - mn) * 0.01;
        const double lo = mn - margin, hi = mx + margin;
        const QString loText = QString::number(lo, 'g', 6), hiText = QString::number(hi, 'g', 6);
        p.drawText(90 - metrics.horizontalAdvance(loText), b - 15, loText);
        p.drawText(90 - metrics.horizontalAdvance(hiText), t + 15, hiText);
        const double m = (t - b + 30) / (hi - lo);
        const double l = t + 10 - hi * m;
        if (lo < 0 && hi > 0) {
            p.setPen(QPen(QColor(255, 0, 0), 0));
            p.drawLine(QLineF(100, l, w - 20, l));
            p.setPen(QPen(Qt::black, 0));
        }
        // One call for the whole curve: the painter's cost per call is far
        // above its cost per segment.
        const float* v = array->m_data;
        segments.clear();
        for (int i = 1; i < n; ++i)
            segments.emplace_back(static_cast<int>((i - 1) * d + 100), v[i - 1] * m + l,
                                  static_cast<int>(i * d + 100), v[i] * m + l);
        p.drawLines(segments.data(), static_cast<int>(segments.size()));
        t = b;
    }
    p.setPen(QPen(QColor(0, 0, 255), 0));
    p.drawLine(m_mouseX, 0, m_mouseX, h);
}

}  // namespace Tarnwick
