#include "qt/Refraction/picktimevsoffsetwidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

PickTimeVsOffsetWidget::PickTimeVsOffsetWidget(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("PickTimeVsOffsetWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("T Vs X"));
}

}  // namespace Tarnwick
