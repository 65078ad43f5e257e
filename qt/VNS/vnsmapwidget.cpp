#include "qt/VNS/vnsmapwidget.h"

#include "data/VNS/tomovns.h"
#include "data/ProgramLogic/program_merge.h"
#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

VNSMapWidget::VNSMapWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : QWidget(nullptr), m_merge(merge), m_modelName(modelName)
{
    setObjectName(QStringLiteral("VNSMapWidget"));
    if (merge && !modelName.empty()) m_model = merge->vns_get(modelName, false);
    Tools_Qt::placeholder_fill(this, QStringLiteral("VNS model ") + QString::fromStdString(modelName));
}

}  // namespace Tarnwick
