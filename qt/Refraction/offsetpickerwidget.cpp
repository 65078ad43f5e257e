/*
 * Fills the window with placeholder content and adds a composite plot below it; the cast needs
 * `placeholder_fill` to have given the widget a QVBoxLayout first, so the order matters.
 */
#include "qt/Refraction/offsetpickerwidget.h"

#include "qt/Graphics/widgets.h"
#include "qt/Shared/tools_qt.h"

#include <QVBoxLayout>

namespace Tarnwick {

OffsetPickerWidget::OffsetPickerWidget(const std::shared_ptr<Program_Merge>& merge, int number, int mode)
    : QWidget(nullptr), m_merge(merge), m_number(number), m_mode(mode)
{
    setObjectName(QStringLiteral("OffsetPickerWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Offset picker"));
    m_plot = new Painter_CompositeWidget(this, false, false, 0, 0);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_plot, 10);
}

}  // namespace Tarnwick
