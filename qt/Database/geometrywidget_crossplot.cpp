#include "qt/Database/geometrywidget_crossplot.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

GeometryWidget_Crossplot::GeometryWidget_Crossplot(const std::shared_ptr<Program_Merge>& merge) : m_merge(merge)
{
    setObjectName(QStringLiteral("GeometryWidget_Crossplot"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Crossplots"));
}

}  // namespace Tarnwick
