#include "qt/DelayTime/delaytimewidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

DelayTimeWidget::DelayTimeWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : QWidget(nullptr), m_merge(merge), m_modelName(modelName)
{
    setObjectName(QStringLiteral("DelayTimeWidget"));
    if (merge && !modelName.empty()) m_model = merge->delayTime_get(modelName, false);
    Tools_Qt::placeholder_fill(this, QStringLiteral("Delay time model ") + QString::fromStdString(modelName));
}

}  // namespace Tarnwick
