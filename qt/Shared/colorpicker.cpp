/*
 * Paints a swatch in the stored colour; a mouse press asks AskUser for another one, and a valid
 * answer is stored before the repaint is requested and the signal sent.
 */
#include "qt/Shared/colorpicker.h"

#include "qt/Shared/askuser.h"

#include <QMouseEvent>
#include <QPainter>

#include <iostream>

namespace Tarnwick {

ColorPicker::ColorPicker(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setMinimumHeight(12);
    setMinimumWidth(42);
}

void ColorPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(0, 0, width(), height(), m_color);
}

void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (event) event->accept();
    std::cout << "ColorPicker::mousePressEvent, call QColorDialog::getColor...." << std::endl;
    const QColor chosen = AskUser::instance().color(nullptr, QColor(Qt::white), QStringLiteral("Select color"));
    // Cancelling gives Qt's invalid colour, which would be saved as black.
    if (chosen.isValid()) m_color = chosen;
    // Only schedules the repaint: directly connected receivers run first, and already read the new
    // colour.
    update();
    Q_EMIT colorChanged();
}

}  // namespace Tarnwick
