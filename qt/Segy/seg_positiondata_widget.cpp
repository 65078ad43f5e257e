/*
 * Names the widget and passes it with a title to the shared placeholder helper; the merge is just
 * stored.
 */
#include "qt/Segy/seg_positiondata_widget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

Seg_PositionData_Widget::Seg_PositionData_Widget(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("Seg_PositionData_Widget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("SEG P1 viewer"));
}

}  // namespace Tarnwick
