#include "qt/Stack/verticalprofilewidget_v2.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

VerticalProfileWidget_V2::VerticalProfileWidget_V2(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("VerticalProfileWidget_V2"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Vertical profile"));
}

}  // namespace Tarnwick
