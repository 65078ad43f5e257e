#include "qt/Graphics/widgets.h"

#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"

#include "data/Shared/bounds.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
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
        if (m_trace) std::cout << "Painter_Widget::mooz() invalid bounds" << std::endl;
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
    if (!m_viewport2D) return;
    m_viewport2D->setSize(std::max(width(), 5), std::max(height(), 5));
    m_viewport2D->m_valid = false;
    m_viewport2D->computeTransform();
    update();
}

}  // namespace Tarnwick
