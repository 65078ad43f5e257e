#include "qt/Stack/horizontalprofilewidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

HorizontalProfileWidget::HorizontalProfileWidget(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("HorizontalProfileWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Horizontal profile"));
}

}  // namespace Tarnwick
