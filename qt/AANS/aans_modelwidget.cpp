#include "qt/AANS/aans_modelwidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

AANS_ModelWidget::AANS_ModelWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : QWidget(nullptr), m_merge(merge), m_modelName(modelName)
{
    setObjectName(QStringLiteral("AANS_ModelWidget"));
    if (merge && !modelName.empty()) m_model = merge->aans_get(modelName, false);
    Tools_Qt::placeholder_fill(this, QStringLiteral("AANS model ") + QString::fromStdString(modelName));
}

}  // namespace Tarnwick
