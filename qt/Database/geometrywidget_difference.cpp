#include "qt/Database/geometrywidget_difference.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

GeometryWidget_Difference::GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge) : m_merge(merge)
{
    setObjectName(QStringLiteral("GeometryWidget_Difference"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Column difference"));
}

}  // namespace Tarnwick
