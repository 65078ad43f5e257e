#include "qt/Graphics/widgets.h"

#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/resources.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QIcon>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

Painter_Widget::Painter_Widget(QWidget* parent, std::shared_ptr<Viewport2D> viewport,
                               std::shared_ptr<Painter_ColorArray> colors)
    : QWidget(parent), m_image(std::make_shared<Painter_ImageWrapper>(viewport, colors)),
      m_viewport2D(std::move(viewport)), m_framePen(QColor(0, 0, 0), 1, Qt::SolidLine),
      m_watermark(QStringLiteral("Marlowind")), m_watermarkFont(QStringLiteral("Helvetica"), 16),
      m_watermarkPen(QColor(180, 180, 180, 255), 2, Qt::SolidLine), m_uid(std::make_shared<UID>()),
      m_colorArray(std::move(colors))
{
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

Painter_Widget::~Painter_Widget() = default;

void Painter_Widget::addRenderable(std::shared_ptr<PRInterface> renderable, int layer)
{
    if (!renderable) return;
    m_image->addBase(std::move(renderable), layer);
    m_image->m_needsRepaint = true;
}

void Painter_Widget::addOverlay(std::shared_ptr<PRInterface> renderable, int layer)
{
    if (!renderable) return;
    m_image->addOverlay(std::move(renderable), layer);
}

void Painter_Widget::clearRenderables()
{
    m_image->m_baseList.clear();
    m_image->m_needsRepaint = true;
}

void Painter_Widget::clearOverlays()
{
    m_image->m_overlayList.clear();
}

void Painter_Widget::addUIH(std::shared_ptr<UIH> handler)
{
    if (!handler) return;
    handler->setData(m_uid);
    m_uihs.push_back(std::move(handler));
}

void Painter_Widget::clearUIHs()
{
    m_uihs.clear();
}

void Painter_Widget::mooz()
{
    for (const auto& handler : m_uihs)
        if (handler) handler->reset();
    if (!m_viewport2D) return;
    m_viewport2D->m_valid = false;
    m_image->m_needsRepaint = true;
    m_image->computeWorldBounds();
    const std::shared_ptr<Bounds> x = m_viewport2D->boundsX();
    const std::shared_ptr<Bounds> y = m_viewport2D->boundsY();
    if (!x || !y || !x->valid || !y->valid) {
        // Nothing to frame (no renderable, or none with a value): the view
        // is repainted all the same, empty, so that nothing drawn before
        // stays on screen.
        if (m_trace) std::cout << "Painter_Widget::mooz() invalid bounds" << std::endl;
        update();
        return;
    }
    x->expand(3);
    y->expand(2);
    m_viewport2D->setBaseX(x->min, x->max);
    m_viewport2D->setBaseY(y->min, y->max);
    m_viewport2D->setSize(std::max(width(), 5), std::max(height(), 5));
    m_viewport2D->computeTransform();
    update();
}

void Painter_Widget::dispatchEvent(int kind, QEvent* enterOrLeave, QSinglePointEvent* wheel, QKeyEvent* key,
                                   QMouseEvent* mouse)
{
    if (!m_viewport2D || !m_uid || !m_viewport2D->transformValid()) return;
    QEvent* event = nullptr;
    switch (kind) {
    case UID::KeyPressed:
    case UID::KeyReleased:
        event = key;
        break;
    case UID::Wheel:
        event = wheel;
        break;
    case UID::Enter:
    case UID::Leave:
        event = enterOrLeave;
        break;
    default:
        event = mouse;
        break;
    }
    m_uid->setEvent(kind, event, m_viewport2D.get());
    int repaint = 0;
    for (size_t i = 0; i < m_uihs.size(); ++i) {
        const std::shared_ptr<UIH> handler = m_uihs[i];
        if (!handler) continue;
        handler->setData(m_uid);
        if (handler->update()) ++repaint;
    }
    if (repaint > 0) update();
}

void Painter_Widget::mousePressEvent(QMouseEvent* event)
{
    dispatchEvent(UID::MousePressed, nullptr, nullptr, nullptr, event);
}

void Painter_Widget::mouseReleaseEvent(QMouseEvent* event)
{
    dispatchEvent(UID::MouseReleased, nullptr, nullptr, nullptr, event);
}

void Painter_Widget::mouseDoubleClickEvent(QMouseEvent* event)
{
    dispatchEvent(UID::DoubleClicked, nullptr, nullptr, nullptr, event);
}

void Painter_Widget::mouseMoveEvent(QMouseEvent* event)
{
    dispatchEvent(UID::MouseMoved, nullptr, nullptr, nullptr, event);
}

void Painter_Widget::wheelEvent(QWheelEvent* event)
{
    dispatchEvent(UID::Wheel, nullptr, event, nullptr, nullptr);
}

void Painter_Widget::keyPressEvent(QKeyEvent* event)
{
    dispatchEvent(UID::KeyPressed, nullptr, nullptr, event, nullptr);
}

void Painter_Widget::keyReleaseEvent(QKeyEvent* event)
{
    dispatchEvent(UID::KeyReleased, nullptr, nullptr, event, nullptr);
}

void Painter_Widget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_mouseInside = true;
    QTimer::singleShot(1400, this, SLOT(handleSingleShot()));
    setFocus(Qt::OtherFocusReason);
    dispatchEvent(UID::Enter, event, nullptr, nullptr, nullptr);
}

void Painter_Widget::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    dispatchEvent(UID::Leave, event, nullptr, nullptr, nullptr);
}

void Painter_Widget::handleSingleShot()
{
    if (m_mouseInside) setFocus(Qt::OtherFocusReason);
}

void Painter_Widget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_image->m_debug = m_trace;
    m_trace = false;
    painter.drawImage(0, 0, m_image->image());
    m_image->paintOverlays(&painter);
    if (m_drawFrame) {
        painter.setPen(m_framePen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
    const std::vector<std::shared_ptr<UIH>> handlers = m_uihs;
    for (const auto& handler : handlers)
        if (handler) handler->paint(&painter, m_viewport2D, m_colorArray);
    if (!m_watermark.isEmpty()) {
        painter.setFont(m_watermarkFont);
        painter.setPen(m_watermarkPen);
        const int w = QFontMetrics(m_watermarkFont).size(Qt::TextSingleLine, m_watermark).width();
        painter.drawText(width() - w - 2, height() - 2, m_watermark);
    }
    painter.end();
    if (m_histogramBox) {
        m_histogramBox->setColorArray(m_colorArray);
        m_histogramBox->update();
    }
    Q_EMIT justPainted(this);
}

void Painter_Widget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_viewport2D || !m_sizesViewport) return;
    m_viewport2D->setSize(std::max(width(), 5), std::max(height(), 5));
    m_viewport2D->m_valid = false;
    m_viewport2D->computeTransform();
    update();
}

// ============================================================================
// Axis painters
// ============================================================================

namespace {

QPen axisPen() { return solidPen(QColor(0, 0, 0), 1); }

QFont courier(bool bold)
{
    QFont font(QStringLiteral("Courier"), 10);
    font.setBold(bold);
    return font;
}

// The first tick two steps below `lo`, or not a number when no ticks can be
// made of the range.
double firstTick(double lo, double t)
{
    if (!std::isfinite(lo) || !(t > 0) || !std::isfinite(t)) return std::nan("");
    return (std::trunc(lo / t) - 2) * t;
}

// Ticks per paint are bounded: a step from the tick rule gives at most about
// a hundred, so this only guards against rounding in huge ranges.
constexpr int kMaxTicksDrawn = 10000;

QString tickText(double v, double range, bool degrees)
{
    return degrees ? QString::fromStdString(degrees_to_dms_text(v)) : Tools_Qt::numberText(v, range);
}

}  // namespace

HorizontalAxisPHI::HorizontalAxisPHI() : m_pen(axisPen()), m_font(courier(true)) {}

void HorizontalAxisPHI::phi_paint(int layer, QPainter* painter, std::shared_ptr<Viewport2D> viewport, int width,
                                  int height)
{
    if (layer != 0 || !painter || !viewport || !viewport->transformValid()) return;
    m_drawnLabels.clear();
    painter->setFont(m_font);
    painter->setPen(m_pen);
    const QFontMetrics metrics = painter->fontMetrics();
    const double x0 = viewport->viewXMin();
    const double x1 = viewport->viewXMax();
    const double range = x1 - x0;
    const double t = Tools_Qt::axisMajorTick(20, range);
    bool guarded = false;
    int guardLo = 0, guardHi = 0;
    if (x0 <= m_cursorValue && m_cursorValue <= x1) {
        const QString text = Tools_Qt::numberText(m_cursorValue, range);
        const int w = metrics.size(Qt::TextSingleLine, text).width();
        const int x = viewport->worldToScreenX(m_cursorValue) - w / 2;
        painter->drawText(x, height - 8, text);
        m_drawnLabels.emplace_back(x, text);
        guarded = true;
        guardLo = x - 10;
        guardHi = x + w + 20;
    }
    const double first = firstTick(x0, t);
    int previousRight = -99999;
    for (int i = 0; i < kMaxTicksDrawn && first == first; ++i) {
        const double v = first + i * t;
        if (v > x1) break;
        const int p = viewport->worldToScreenX(v);
        painter->drawLine(p, height - 8, p, height);
        const QString text = tickText(v, range, m_degrees);
        const int w = metrics.size(Qt::TextSingleLine, text).width();
        // A tick outside the strip has no label (a part of it would read
        // as another number); those of the ends stay whole inside it.
        if (p < 0 || p > width) continue;
        const int x = std::clamp(p - w / 2, 0, std::max(0, width - w));
        if (x > previousRight + 10) {
            const bool hidden = guarded && ((x >= guardLo && x <= guardHi) || (x + w >= guardLo && x + w <= guardHi));
            if (!hidden) {
                painter->drawText(x, height - 8, text);
                m_drawnLabels.emplace_back(x, text);
            }
            previousRight = x + w;
        }
    }
}

VerticalAxisPVI::VerticalAxisPVI() : m_pen(axisPen()), m_font(courier(true)) {}

void VerticalAxisPVI::pvi_paint(int layer, QPainter* painter, std::shared_ptr<Viewport2D> viewport, int width,
                                int height)
{
    if (layer != 0 || !painter || !viewport || !viewport->transformValid()) return;
    m_drawnLabels.clear();
    painter->setFont(m_font);
    painter->setPen(m_pen);
    const QFontMetrics metrics = painter->fontMetrics();
    const double a = viewport->yAtTop();
    const double b = viewport->yAtBottom();
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double t = Tools_Qt::axisMajorTick(8, hi - lo);
    auto drawRotated = [&](int p, int w, const QString& text) {
        painter->translate(width - 8, p + w / 2);
        painter->rotate(-90);
        painter->drawText(0, 0, text);
        painter->rotate(90);
        painter->translate(-(width - 8), -(p + w / 2));
        m_drawnLabels.emplace_back(p, text);
    };
    auto overlaps = [](int a0, int a1, int b0, int b1) { return a0 <= b1 && b0 <= a1; };
    bool guarded = false;
    int guardLo = 0, guardHi = 0;
    if (viewport->viewYMin() <= m_cursorValue && m_cursorValue <= viewport->viewYMax()) {
        const QString text = Tools_Qt::numberText(m_cursorValue, hi - lo);
        const int w = metrics.size(Qt::TextSingleLine, text).width();
        const int p = viewport->worldToScreenY(m_cursorValue);
        drawRotated(p, w, text);
        guarded = true;
        guardLo = p - w / 2 - 3;
        guardHi = p + w / 2 + 3;
    }
    bool anyDrawn = false;
    int lastLo = 0, lastHi = 0;
    const double first = firstTick(lo, t);
    for (int i = 0; i < kMaxTicksDrawn && first == first; ++i) {
        const double v = first + i * t;
        if (v > hi) break;
        const int p = viewport->worldToScreenY(v);
        painter->drawLine(width, p, width - 8, p);
        const QString text = tickText(v, hi - lo, m_degrees);
        const int w = metrics.size(Qt::TextSingleLine, text).width();
        // A tick outside the strip has no label (a part of it would read
        // as another number); those of the ends stay whole inside it.
        if (p < 0 || p > height) continue;
        const int c = std::clamp(p, w / 2, std::max(w / 2, height - w / 2));
        const int s0 = c - w / 2;
        const int s1 = c + w / 2;
        if (guarded && overlaps(s0, s1, guardLo, guardHi)) continue;
        if (anyDrawn && overlaps(s0, s1, lastLo, lastHi)) continue;
        drawRotated(c, w, text);
        anyDrawn = true;
        lastLo = s0 - 6;
        lastHi = s1 + 6;
    }
}

// ============================================================================
// Axis strips
// ============================================================================

Painter_HorizontalWidget::Painter_HorizontalWidget(QWidget* parent, std::shared_ptr<Viewport2D> viewport)
    : QWidget(parent), m_viewport2D(std::move(viewport)), m_axisPen(axisPen()), m_axisFont(courier(true)),
      m_titlePen(axisPen()), m_titleFont(courier(true)), m_rightTextPen(QColor(255, 0, 0))
{
    setFocusPolicy(Qt::ClickFocus);
}

void Painter_HorizontalWidget::addRenderable(std::shared_ptr<Painter_HorizontalWidgetInterface> painter)
{
    if (!painter) return;
    m_painters.push_back(std::move(painter));
    m_dragColor = QColor(200, 200, 255);
}

void Painter_HorizontalWidget::paintEvent(QPaintEvent*)
{
    if (!m_viewport2D) return;
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(211, 211, 255));
    gradient.setColorAt(1, QColor(255, 255, 255));
    painter.fillRect(rect(), gradient);
    if (m_dragging) {
        const int a = std::min(m_dragStart, m_dragCurrent);
        const int b = std::max(m_dragStart, m_dragCurrent);
        painter.fillRect(QRect(a, 0, b - a, height()), m_dragColor);
    }
    if (!m_title.isEmpty()) {
        painter.setFont(m_titleFont);
        painter.setPen(m_titlePen);
        const QSize s = painter.fontMetrics().size(Qt::TextSingleLine, m_title);
        painter.drawText(width() / 2 - s.width() / 2, s.height() - 1, m_title);
    }
    if (!m_rightText.isEmpty()) {
        painter.setFont(m_titleFont);
        painter.setPen(m_rightTextPen);
        const QSize s = painter.fontMetrics().size(Qt::TextSingleLine, m_rightText);
        painter.drawText(width() - s.width() - 6, 14, m_rightText);
    }
    painter.setFont(m_axisFont);
    painter.setPen(m_axisPen);
    const bool degrees = m_title == QLatin1String("Longitude");
    if (!m_viewport2D->transformValid()) return;
    int layers = 0;
    for (const auto& p : m_painters) layers = std::max(layers, p->phi_maxLayer());
    for (int layer = 0; layer <= layers; ++layer) {
        for (const auto& p : m_painters) {
            p->m_degrees = degrees;
            p->phi_paint(layer, &painter, m_viewport2D, width(), height());
        }
    }
}

void Painter_HorizontalWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_dragZoom) return;
    m_dragging = true;
    m_dragStart = m_dragCurrent = static_cast<int>(event->position().x());
    update();
}

void Painter_HorizontalWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragZoom || !m_dragging || event->buttons() == Qt::NoButton) return;
    m_dragCurrent = static_cast<int>(event->position().x());
    update();
}

void Painter_HorizontalWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragZoom || !m_dragging) return;
    m_dragging = false;
    const int x = static_cast<int>(event->position().x());
    update();
    if (std::abs(x - m_dragStart) < 5) {
        Q_EMIT unzoom();
        return;
    }
    const double left = m_viewport2D ? m_viewport2D->screenToWorldX(std::min(x, m_dragStart)) : -9999;
    const double right = m_viewport2D ? m_viewport2D->screenToWorldX(std::max(x, m_dragStart)) : -9999;
    Q_EMIT zoom(left, right);
}

void Painter_HorizontalWidget::wheelEvent(QWheelEvent* event)
{
    if (!m_dragZoom || !m_viewport2D) return;
    const double x0 = m_viewport2D->viewXMin();
    const double x1 = m_viewport2D->viewXMax();
    const double d = 0.05 * (x1 - x0);
    if (event->angleDelta().y() > 0)
        Q_EMIT zoom(x0 + d, x1 + d);
    else
        Q_EMIT zoom(x0 - d, x1 - d);
}

void Painter_HorizontalWidget::leaveEvent(QEvent*)
{
    m_dragging = false;
    update();
}

Painter_VerticalWidget::Painter_VerticalWidget(QWidget* parent, std::shared_ptr<Viewport2D> viewport)
    : QWidget(parent), m_viewport2D(std::move(viewport)), m_axisPen(axisPen()), m_axisFont(courier(false)),
      m_title(QStringLiteral("Vertical axis")), m_titlePen(axisPen()), m_titleFont(courier(true))
{
    setFocusPolicy(Qt::ClickFocus);
}

void Painter_VerticalWidget::addRenderable(std::shared_ptr<Painter_VerticalWidgetInterface> painter)
{
    if (painter) m_painters.push_back(std::move(painter));
}

void Painter_VerticalWidget::paintEvent(QPaintEvent*)
{
    if (!m_viewport2D) return;
    QPainter painter(this);
    painter.setFont(m_axisFont);
    painter.setPen(m_axisPen);
    if (m_solidBackground) {
        painter.fillRect(rect(), m_background);
    } else {
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(211, 211, 255));
        gradient.setColorAt(1, QColor(255, 255, 255));
        painter.fillRect(rect(), gradient);
    }
    if (m_dragging) {
        const int a = std::min(m_dragStart, m_dragCurrent);
        const int b = std::max(m_dragStart, m_dragCurrent);
        painter.fillRect(QRect(0, a, width(), b - a), m_dragColor);
    }
    const bool degrees = m_title == QLatin1String("Latitude");
    if (m_viewport2D->transformValid()) {
        int layers = 0;
        for (const auto& p : m_painters) layers = std::max(layers, p->pvi_maxLayer());
        for (int layer = 0; layer <= layers; ++layer) {
            for (const auto& p : m_painters) {
                p->m_degrees = degrees;
                p->pvi_paint(layer, &painter, m_viewport2D, width(), height());
            }
        }
    }
    if (!m_title.isEmpty()) {
        painter.setFont(m_titleFont);
        painter.setPen(m_titlePen);
        const int w = painter.fontMetrics().size(Qt::TextSingleLine, m_title).width();
        painter.save();
        painter.translate(12, height() / 2 + w / 2);
        painter.rotate(-90);
        painter.drawText(0, 0, m_title);
        painter.restore();
    }
}

void Painter_VerticalWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_viewport2D) {
        std::cout << "Painter_VerticalWidget::mousePressEvent m_viewport2D.get() == nullptr" << std::endl;
        return;
    }
    m_dragging = true;
    m_dragStart = m_dragCurrent = static_cast<int>(event->position().y());
    update();
}

void Painter_VerticalWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_viewport2D) {
        std::cout << "Painter_VerticalWidget::mouseMoveEvent m_viewport2D.get() == nullptr" << std::endl;
        return;
    }
    if (!m_dragging || event->buttons() == Qt::NoButton) return;
    m_dragCurrent = static_cast<int>(event->position().y());
    update();
}

void Painter_VerticalWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_viewport2D) {
        std::cout << "Painter_VerticalWidget::mouseReleaseEvent m_viewport2D.get() == nullptr" << std::endl;
        return;
    }
    if (!m_viewport2D->transformValid()) {
        std::cout << "Painter_VerticalWidget::mouseReleaseEvent m_viewport2D transformValid false" << std::endl;
        return;
    }
    if (!m_dragging) return;
    m_dragging = false;
    const int y = static_cast<int>(event->position().y());
    update();
    if (std::abs(y - m_dragStart) < 5) {
        Q_EMIT unzoom();
        return;
    }
    Q_EMIT zoom(m_viewport2D->screenToWorldY(std::min(y, m_dragStart)),
                m_viewport2D->screenToWorldY(std::max(y, m_dragStart)));
}

void Painter_VerticalWidget::wheelEvent(QWheelEvent* event)
{
    if (!m_viewport2D) return;
    const double top = m_viewport2D->yAtTop();
    const double bottom = m_viewport2D->yAtBottom();
    const double d = 0.05 * (top - bottom);
    if (event->angleDelta().y() > 0)
        Q_EMIT zoom(top + d, bottom + d);
    else
        Q_EMIT zoom(top - d, bottom - d);
}

void Painter_VerticalWidget::leaveEvent(QEvent*)
{
    m_dragging = false;
    update();
}

// ============================================================================
// Scroll bars
// ============================================================================

ScrollBar_Horizontal::ScrollBar_Horizontal(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    setTracking(true);
    connect(this, SIGNAL(valueChanged(int)), this, SLOT(handle_value_changed(int)));
}

void ScrollBar_Horizontal::syncToViewport(const std::shared_ptr<Viewport2D>& viewport)
{
    m_updating = true;
    setEnabled(false);
    if (!viewport || !viewport->transformValid() || !viewport->boundsX()) return;
    const double d0 = viewport->boundsX()->min;
    const double d1 = viewport->boundsX()->max;
    double v0 = viewport->viewXMin();
    double v1 = viewport->viewXMax();
    setRange(0, 10000);
    setPageStep(10000);
    setValue(0);
    m_dataMin = d0;
    m_dataMax = d1;
    m_viewMin = v0;
    m_viewMax = v1;
    const double width = v1 - v0;
    // Also stops for ranges that are not numbers.
    if (!(width < d1 - d0)) return;
    if (v0 < d0) {
        v0 = d0;
        v1 = d0 + width;
    }
    if (v1 > d1) {
        v0 = d1 - width;
        v1 = d1;
    }
    m_viewMin = v0;
    m_viewMax = v1;
    const double page = width * 10000.0 / (d1 - d0);
    if (page > 9999.5) return;
    m_step = (d1 - d0 - width) / 10000.0;
    m_offset = d0;
    setRange(0, 10000);
    setPageStep(static_cast<int>(page));
    setValue(static_cast<int>(std::clamp((v0 - d0) / m_step, 0.0, 10000.0)));
    setEnabled(true);
    m_updating = false;
}

void ScrollBar_Horizontal::handle_value_changed(int value)
{
    if (!isEnabled() || m_updating) return;
    const double x = value * m_step + m_offset;
    Q_EMIT view_changed(x, x + (m_viewMax - m_viewMin));
}

ScrollBar_Vertical::ScrollBar_Vertical(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

// ============================================================================
// Screen capture
// ============================================================================

namespace {

std::function<QDate()>& captureClock()
{
    static std::function<QDate()> clock;
    return clock;
}

// The picture as PNG bytes, encoded here for the file layer to write; null
// when it cannot be encoded.
std::shared_ptr<Buffer> pngOf(const QPixmap& pixmap)
{
    QByteArray png;
    QBuffer device(&png);
    if (!device.open(QIODevice::WriteOnly) || !pixmap.save(&device, "PNG")) return nullptr;
    return std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(png.constData()),
                                    static_cast<uint64_t>(png.size()));
}

}  // namespace

ScreenCapper::ScreenCapper(QWidget* target) : m_target(target) {}

void ScreenCapper::setClock(std::function<QDate()> today)
{
    captureClock() = std::move(today);
}

void ScreenCapper::capture()
{
    if (!m_target) return;
    m_pixmap = m_target->grab(QRect(QPoint(0, 0), QSize(-1, -1)));
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setPixmap(m_pixmap, QClipboard::Clipboard);
}

void ScreenCapper::screenshot_justclip()
{
    capture();
    tryToSave();
}

void ScreenCapper::screenshot()
{
    capture();
    const QString name = Tools_Path::getSaveFileName(m_target, QStringLiteral("Save file name"), QStringLiteral("png"));
    if (name.size() > 3) saveChosen(VelmoraAppData::root_path_of(name.toStdString()));
    tryToSave();
}

void ScreenCapper::saveChosen(const RootPath& file)
{
    // Written aside and put at the chosen name whole: a link, folder, FIFO or
    // device standing there is refused and told (never written through, nor
    // waited on for a reader), and so is a picture that could not be
    // written.
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    PendingFile out(file);
    if (!out.refusal().empty()) files.refusal_note(file, out.refusal());
    const std::shared_ptr<Buffer> bytes = out.ok() ? pngOf(m_pixmap) : nullptr;
    saveLanded(m_target, QStringLiteral("Screen capture not saved"), QStringLiteral("screen capture"), file,
               bytes && files.buffer_save_file(out.path(), bytes, false) && out.commit());
}

void ScreenCapper::tryToSave()
{
    std::cout << "ScreenCapper::tryToSave() OutputDirectory " << OutputDirectory.text() << std::endl;
    std::cout << "ScreenCapper::tryToSave() ImageName " << ImageName.toStdString() << std::endl;
    // The pictures folder of a merge is made by the first picture saved into
    // it (a folder of a data root whose parent is there); any other folder
    // is never made here. Each picture's name is grown from it, checked.
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    const RootPath& folder = OutputDirectory;
    if (!folder.valid() || folder.text().size() < 3 || ImageName.size() < 2) return;
    if (!files.dir_exists(folder)) {
        const RootPath parent = folder.parent();
        if (files.data_root_of(folder).empty() || !files.dir_exists(parent) || !files.dir_create(folder)) return;
    }
    QString stem = ImageName;
    if (m_dateStamp) {
        const QDate today = captureClock() ? captureClock()() : QDate::currentDate();
        stem += QLatin1Char('_') + today.toString(QStringLiteral("yy_MM_dd"));
    }
    std::cout << "ScreenCapper::tryToSave() root " << folder.text() << "/" << stem.toStdString() << std::endl;
    int n = 1;
    const auto version = [&] { return folder.child(stem.toStdString() + "_V" + std::to_string(n) + ".png"); };
    RootPath file = version();
    while (files.file_exists(file)) {
        ++n;
        file = version();
    }
    // A name the rule refuses was reported on its way.
    if (!file.valid()) return;
    std::cout << "ScreenCapper::tryToSave() fileName " << file.text() << std::endl;
    // Encoded here and written by the file layer, whole or not at all.
    const std::shared_ptr<Buffer> bytes = pngOf(m_pixmap);
    saveLanded(m_target, QStringLiteral("Screen capture not saved"), QStringLiteral("screen capture"), file,
               bytes && files.buffer_save_file(file, bytes, false));
}

// ============================================================================
// Composite plot
// ============================================================================

Messenger& Messenger::instance()
{
    static Messenger messenger;
    return messenger;
}

Painter_CompositeWidget_HeaderWidget::Painter_CompositeWidget_HeaderWidget(QWidget* parent) : QWidget(parent) {}

Painter_CompositeWidget::Painter_CompositeWidget(QWidget* parent, bool colourBarBottom, bool colourBarRight, int id,
                                                 int labelFontDelta)
    : QWidget(parent), m_linkId(reinterpret_cast<int64_t>(this))
{
    resources_init();
    m_screenCapper = std::make_shared<ScreenCapper>(this);
    m_topLabel = new ColorLabel(QString(), this);
    m_topLabel->hide();
    m_vScrollBar = new ScrollBar_Vertical(this);
    m_vScrollBar->hide();
    m_hScrollBar = new ScrollBar_Horizontal(this);
    m_hScrollBar->hide();
    connect(m_hScrollBar, SIGNAL(view_changed(double,double)), this, SLOT(handle_horz_scroll(double,double)));

    m_lockBox = new QCheckBox(QStringLiteral("Lock"), this);
    connect(m_lockBox, SIGNAL(clicked(bool)), this, SLOT(handleLockAxes(bool)));
    m_clipButton = new QToolButton(this);
    m_clipButton->setIcon(QIcon(QStringLiteral(":Images/Camera.png")));
    m_clipButton->setToolTip(QStringLiteral("Screen capture - just copy to clipboard"));
    connect(m_clipButton, SIGNAL(pressed()), m_screenCapper.get(), SLOT(screenshot_justclip()));
    m_saveButton = new QToolButton(this);
    m_saveButton->setIcon(QIcon(QStringLiteral(":Images/66.png")));
    m_saveButton->setToolTip(QStringLiteral("Screen capture - save to disk and copy to clipboard"));
    connect(m_saveButton, SIGNAL(pressed()), m_screenCapper.get(), SLOT(screenshot()));
    Tools_Qt::adjustFontSize(m_lockBox, -1, false);
    m_id = id;

    m_cursorTrack = std::make_shared<PR_CursorTrack>();
    m_textBox = std::make_shared<PR_TextBox>();
    m_viewport2D = std::make_shared<Viewport2D>();

    m_zoomRect = std::make_shared<ZoomRectUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_wheel = std::make_shared<WheelViewportUIH>();
    connect(m_wheel.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleWheel(UIH*)));
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_zoomRect.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleZoomer(UIH*)));

    m_colorArray = std::make_shared<Painter_ColorArray>(10);
    if (colourBarBottom || colourBarRight) {
        m_colorBar = new Painter_ColorArray_Widget(this);
        m_colorBar->hide();
        if (colourBarBottom)
            m_colorBarBottom = true;
        else
            m_colorBarRight = true;
        m_colorArray = m_colorBar->m_colorArray;
        connect(m_colorBar, SIGNAL(colorsModified(Painter_ColorArray_Widget*)), this,
                SLOT(handleColorScaleModified(Painter_ColorArray_Widget*)));
    }

    m_vAxis = new Painter_VerticalWidget(this, m_viewport2D);
    m_pvi = std::make_shared<VerticalAxisPVI>();
    m_vAxis->addRenderable(m_pvi);
    connect(m_vAxis, SIGNAL(zoom(double,double)), this, SLOT(handleVertAxisZoom(double,double)));
    connect(m_vAxis, SIGNAL(unzoom()), this, SLOT(handleVertAxisUnzoom()));
    m_hAxis = new Painter_HorizontalWidget(this, m_viewport2D);
    m_phi = std::make_shared<HorizontalAxisPHI>();
    m_hAxis->addRenderable(m_phi);
    m_vAxis->m_title.clear();
    m_hAxis->m_title.clear();

    m_plot = new Painter_Widget(this, m_viewport2D, m_colorArray);
    connect(m_plot, SIGNAL(justPainted(Painter_Widget*)), this, SLOT(handleWidgetJustPainted(Painter_Widget*)));
    resetUIHs();

    setScaleMethod_0();
    connect(&Messenger::instance(), SIGNAL(ipc_mouseMove_XY(double,double)), this,
            SLOT(ipc_mouseMove_XY(double,double)));
    m_plot->addOverlay(m_cursorTrack, 0);
    m_plot->addOverlay(m_textBox, 0);
    Tools_Qt::adjustFontSize(m_topLabel, labelFontDelta, false);
}

Painter_CompositeWidget::~Painter_CompositeWidget() = default;

void Painter_CompositeWidget::addRenderable(std::shared_ptr<PRInterface> renderable, int layer)
{
    m_plot->addRenderable(std::move(renderable), layer);
}

void Painter_CompositeWidget::addOverlay(std::shared_ptr<PRInterface> renderable, int layer)
{
    m_plot->addOverlay(std::move(renderable), layer);
}

void Painter_CompositeWidget::addUIH(std::shared_ptr<UIH> handler)
{
    m_plot->addUIH(std::move(handler));
}

void Painter_CompositeWidget::clearRenderables()
{
    m_plot->clearOverlays();
    m_plot->addOverlay(m_textBox, 0);
    if (m_showCursor) m_plot->addOverlay(m_cursorTrack, 0);
}

void Painter_CompositeWidget::resetUIHs()
{
    m_plot->clearUIHs();
    m_plot->addUIH(m_zoomRect);
    m_plot->addUIH(m_mouseMove);
    m_plot->addUIH(m_wheel);
}

void Painter_CompositeWidget::clearPlot()
{
    m_plot->clearRenderables();
    clearRenderables();
    resetUIHs();
}

void Painter_CompositeWidget::repaintPlot()
{
    m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

std::shared_ptr<ScreenCapper> Painter_CompositeWidget::screenCapper()
{
    if (!m_screenCapper) m_screenCapper = std::make_shared<ScreenCapper>(this);
    return m_screenCapper;
}

void Painter_CompositeWidget::setScaleMethod_0()
{
    m_scaleMethod = 0;
    m_viewport2D->setScaleMethod(0);
}

void Painter_CompositeWidget::setScaleMethod_1()
{
    m_scaleMethod = 1;
    m_viewport2D->setScaleMethod(1);
}

void Painter_CompositeWidget::setScaleMethod_2()
{
    m_scaleMethod = 2;
    m_viewport2D->setScaleMethod(2);
}

void Painter_CompositeWidget::setZoomLocksAxes(bool locks)
{
    m_zoomLocksAxes = locks;
    m_viewport2D->m_valid = false;
    m_viewport2D->unlockX();
    m_viewport2D->unlockY();
}

void Painter_CompositeWidget::addHeaderWidget(Painter_CompositeWidget_HeaderWidget* widget)
{
    if (!widget) return;
    widget->m_viewport2D = m_viewport2D;
    widget->setParent(this);
    m_headerWidgets.push_back(widget);
}

void Painter_CompositeWidget::addFooterWidget(Painter_CompositeWidget_HeaderWidget* widget)
{
    if (!widget) return;
    widget->m_viewport2D = m_viewport2D;
    widget->setParent(this);
    m_footerWidgets.push_back(widget);
}

void Painter_CompositeWidget::placeWidgets()
{
    const int fh = CourierHeightTable::instance().height(12);
    int h = std::max(2 * fh, 40);
    int w = std::max(h + 10, 50);
    if (m_skinnyAxes) {
        h -= 12;
        w -= 12;
    }
    if (!m_showAxes) h = w = 0;
    const int label = m_showTopLabel ? m_topLabel->sizeHint().height() : 0;
    const int sv = m_showVScrollBar ? m_vScrollBar->sizeHint().width() : 0;
    const int sh = m_showHScrollBar ? m_hScrollBar->sizeHint().height() : 0;
    int cr = 0, cb = 0;
    if (m_showColorBar && m_colorBar) {
        if (m_colorBarRight) cr = std::max(3 * fh, 70);
        if (m_colorBarBottom) cb = std::max(3 * fh, 60);
    }
    int hh = 0, ff = 0;
    for (auto* header : m_headerWidgets)
        if (header->isVisibleTo(this)) hh += std::max(fh, header->m_preferredHeight) + 2;
    for (auto* footer : m_footerWidgets)
        if (footer->isVisibleTo(this)) ff += std::max(fh, footer->m_preferredHeight) + 2;

    m_topLabel->setVisible(m_showTopLabel);
    m_vScrollBar->setVisible(m_showVScrollBar);
    m_hScrollBar->setVisible(m_showHScrollBar);
    if (m_colorBar) m_colorBar->hide();

    const int pw = width() - w - sv - cr;
    const int ph = height() - h - hh - ff - sh - cb - label;
    if (pw < 10 || ph < 10) return;
    const int top = h + hh + label;

    if (m_showVScrollBar) m_vScrollBar->setGeometry(w + pw, top, sv, ph);
    m_clipButton->setGeometry(0, 0, 24, 24);
    m_saveButton->setGeometry(24, 0, 24, 24);
    m_clipButton->setVisible(m_showAxes);
    m_saveButton->setVisible(m_showAxes);
    m_lockBox->setGeometry(0, h / 2, w, h / 2);
    m_lockBox->setVisible(m_showLockBox && m_showAxes);
    m_vAxis->setVisible(m_showAxes);
    if (m_showTopLabel) m_topLabel->setGeometry(w, 0, pw, label);
    m_hAxis->setVisible(m_showAxes);
    m_hAxis->setGeometry(w, label, pw, h);

    int y = label + h;
    for (auto* header : m_headerWidgets) {
        header->m_leftInset = w;
        if (!header->isVisibleTo(this)) continue;
        header->setGeometry(0, y, width() - cr, header->m_preferredHeight);
        y += header->m_preferredHeight;
    }
    m_plot->setGeometry(w, y, pw, ph);
    m_vAxis->setGeometry(0, y, w, ph);
    if (m_colorBar && cr > 0) {
        m_colorBar->setGeometry(width() - cr, y, cr, ph);
        m_colorBar->show();
    }
    y += ph;
    if (m_showHScrollBar) {
        m_hScrollBar->setGeometry(w, y, pw, sh);
        y += sh;
    }
    for (auto* footer : m_footerWidgets) {
        footer->m_leftInset = w;
        footer->setGeometry(0, y, width() - cr, footer->m_preferredHeight);
        y += footer->m_preferredHeight;
    }
    if (m_colorBar && cb > 0) {
        m_colorBar->setGeometry(w, y, pw, height() - y);
        m_colorBar->show();
    }
    Q_EMIT widgetsPositioned(top, ph);
}

void Painter_CompositeWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeWidgets();
}

void Painter_CompositeWidget::refresh()
{
    m_viewport2D->setSize(std::max(m_plot->width(), 5), std::max(m_plot->height(), 5));
    m_viewport2D->computeTransform();
    m_plot->update();
}

void Painter_CompositeWidget::mooz()
{
    m_plot->mooz();
}

void Painter_CompositeWidget::unzoom(bool emitSignal)
{
    m_plot->mooz();
    if (emitSignal) Q_EMIT unzoomed(m_linkId);
}

void Painter_CompositeWidget::setZoom(bool emitSignal, double x1, double x2, double y1, double y2)
{
    if (m_zoomLocksAxes) {
        m_viewport2D->lockX(x1, std::max(x2, x1 + 1e-4));
        m_viewport2D->lockY(std::min(y1, y2), std::max(y1, y2));
    }
    m_viewport2D->setBaseX(x1, x2);
    m_viewport2D->setBaseY(y1, y2);
    refresh();
    if (emitSignal && m_scaleMethod == 0) Q_EMIT zoomed(m_linkId, x1, x2, y1, y2);
}

void Painter_CompositeWidget::repaintStrips()
{
    m_vAxis->update();
    m_hAxis->update();
}

void Painter_CompositeWidget::moveTrackCursor(double x, double y)
{
    m_cursorTrack->m_cursorX = x;
    m_cursorTrack->m_cursorY = y;
    m_pvi->m_cursorValue = y;
    m_vAxis->update();
    m_phi->m_cursorValue = x;
    m_hAxis->update();
    m_textBox->m_x = x;
    m_textBox->m_y = y;
    m_plot->update();
}

void Painter_CompositeWidget::setVerticalAxisTitle(const QString& title)
{
    m_vAxis->m_title = title;
    m_vAxis->update();
}

void Painter_CompositeWidget::setHorizontalAxisTitle(const QString& title)
{
    m_hAxis->m_title = title;
    m_hAxis->update();
}

void Painter_CompositeWidget::setColorBarTitle(const QString& title)
{
    if (!m_colorBar) return;
    m_colorBar->m_title = title;
    m_colorBar->update();
}

void Painter_CompositeWidget::handle_horz_scroll(double view_min, double view_max)
{
    if (!m_showHScrollBar) return;
    m_viewport2D->setBaseX(view_min, view_max);
    refresh();
}

void Painter_CompositeWidget::ipc_mouseMove_XY(double x, double y)
{
    if (m_scaleMethod != 0) return;
    m_textBox->m_x = x;
    m_textBox->m_y = y;
    Q_EMIT update_text_box(x, y);
    m_cursorTrack->m_cursorX = x;
    m_cursorTrack->m_cursorY = y;
    m_pvi->m_cursorValue = y;
    m_phi->m_cursorValue = x;
    repaintStrips();
    m_plot->update();
}

void Painter_CompositeWidget::handleLockAxes(bool)
{
    m_viewport2D->m_valid = false;
    if (!m_lockBox->isChecked()) {
        m_viewport2D->unlockX();
        m_viewport2D->unlockY();
        m_plot->mooz();
        return;
    }
    const double x0 = m_viewport2D->viewXMin();
    const double x1 = m_viewport2D->viewXMax();
    const double y0 = m_viewport2D->viewYMin();
    const double y1 = m_viewport2D->viewYMax();
    m_viewport2D->lockX(x0, std::max(x1, x0 + 1e-4));
    m_viewport2D->lockY(std::min(y0, y1), std::max(y0, y1));
    refresh();
}

void Painter_CompositeWidget::handleZoomer(UIH*)
{
    if (!m_zoomRect) return;
    const double x1 = std::min(m_zoomRect->m_startWorldX, m_zoomRect->m_endWorldX);
    const double x2 = std::max(m_zoomRect->m_startWorldX, m_zoomRect->m_endWorldX);
    const double y1 = std::min(m_zoomRect->m_startWorldY, m_zoomRect->m_endWorldY);
    const double y2 = std::max(m_zoomRect->m_startWorldY, m_zoomRect->m_endWorldY);
    const bool small = m_zoomRect->smallMotion();
    if (m_requestZoom) {
        if (small)
            Q_EMIT zoom_request_unzoom();
        else
            Q_EMIT zoom_request_zoom(x1, x2, y1, y2);
        return;
    }
    m_viewport2D->unzoom();
    if (small) {
        if (m_zoomLocksAxes) {
            m_viewport2D->unlockX();
            m_viewport2D->unlockY();
            m_viewport2D->m_valid = false;
        }
        m_plot->mooz();
        Q_EMIT unzoomed(m_linkId);
        return;
    }
    setZoom(true, x1, x2, y1, y2);
}

void Painter_CompositeWidget::handleMouseMove(UIH*)
{
    if (m_scaleMethod != 0 || !m_mouseMove) return;
    const double x = m_mouseMove->WorldX;
    const double y = m_mouseMove->WorldY;
    m_cursorTrack->m_cursorX = x;
    m_cursorTrack->m_cursorY = y;
    m_textBox->m_x = x;
    m_textBox->m_y = y;
    m_pvi->m_cursorValue = y;
    m_vAxis->update();
    m_phi->m_cursorValue = x;
    m_hAxis->update();
    if (m_shareCursor) Q_EMIT Messenger::instance().ipc_mouseMove_XY(x, y);
    m_plot->update();
}

void Painter_CompositeWidget::handleWheel(UIH*)
{
    if (!m_wheelPans || !m_wheel || !m_viewport2D->transformValid()) return;
    const double x0 = m_viewport2D->viewXMin();
    const double x1 = m_viewport2D->viewXMax();
    const double d = 0.07 * std::max(x1 - x0, 0.1);
    if (m_wheel->Delta < 0)
        m_viewport2D->setBaseX(x0 - d, x1 - d);
    else
        m_viewport2D->setBaseX(x0 + d, x1 + d);
    refresh();
}

void Painter_CompositeWidget::handleColorScaleModified(Painter_ColorArray_Widget*)
{
    m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

void Painter_CompositeWidget::handleWidgetJustPainted(Painter_Widget*)
{
    if (m_colorBar) m_colorBar->update();
    repaintStrips();
    for (auto* header : m_headerWidgets) header->update();
    for (auto* footer : m_footerWidgets) footer->update();
    if (m_showHScrollBar) m_hScrollBar->syncToViewport(m_viewport2D);
    Q_EMIT justPainted(this);
}

void Painter_CompositeWidget::handleVertAxisZoom(double top, double bottom)
{
    m_viewport2D->unzoom();
    m_viewport2D->lockY(std::min(top, bottom), std::max(top, bottom));
    refresh();
}

void Painter_CompositeWidget::handleVertAxisUnzoom()
{
    m_viewport2D->unzoom();
    m_viewport2D->unlockY();
    m_viewport2D->m_yLockMin = 0.0;
    m_viewport2D->m_yLockMax = 100.0;
    m_plot->mooz();
}

void Painter_CompositeWidget::handleOptionsButton(bool)
{
    Q_EMIT optionsClicked(m_id);
}

void Painter_CompositeWidget::iam_zoom(bool isAppSender, int64_t widgetPointer, double x1, double x2, double y1,
                                       double y2)
{
    if (m_scaleMethod != 0) return;
    if (isAppSender && widgetPointer == m_linkId) return;
    if (m_followLinkedZoom) setZoom(false, x1, x2, y1, y2);
}

void Painter_CompositeWidget::iam_unzoom(bool isAppSender, int64_t widgetPointer)
{
    if (m_scaleMethod != 0) return;
    if (isAppSender && widgetPointer == m_linkId) return;
    m_plot->mooz();
}

void Painter_CompositeWidget::setTrackCursorXY(double x, double y)
{
    m_textBox->m_x = m_cursorTrack->m_cursorX;
    m_textBox->m_y = m_cursorTrack->m_cursorY;
    if (m_shareCursor) moveTrackCursor(x, y);
}

void Painter_CompositeWidget::handleMouseMoved_XY(qlonglong widgetPointer, double x, double y)
{
    if (m_scaleMethod != 0) return;
    m_textBox->m_x = m_cursorTrack->m_cursorX;
    m_textBox->m_y = m_cursorTrack->m_cursorY;
    if (m_shareCursor || widgetPointer == m_linkId) moveTrackCursor(x, y);
}

void Painter_CompositeWidget::handleZoomed(qlonglong widgetPointer, double x1, double x2, double y1, double y2)
{
    if (m_scaleMethod != 0) return;
    if (m_followLinkedZoom && widgetPointer != m_linkId) setZoom(false, x1, x2, y1, y2);
}

void Painter_CompositeWidget::handleUnzoomed(qlonglong widgetPointer)
{
    if (m_scaleMethod != 0) return;
    if (m_followLinkedZoom && widgetPointer != m_linkId) m_plot->mooz();
}

}  // namespace Tarnwick
