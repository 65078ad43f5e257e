#include "qt/Refraction/moveouttrend_azimuth_widget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

MoveoutTrend_Azimuth_Widget::MoveoutTrend_Azimuth_Widget(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("MoveoutTrend_Azimuth_Widget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Moveout trend - azimuth"));
}

}  // namespace Tarnwick
