#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

PickTimeVsOffsetWidget_Gridded::PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("PickTimeVsOffsetWidget_Gridded"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("T Vs X (Gridded)"));
}

}  // namespace Tarnwick
