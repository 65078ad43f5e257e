#include "qt/DelayTime/dtpickqcwidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

DTPickQCWidget::DTPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model)
    : m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DTPickQCWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Pick QC"));
}

}  // namespace Tarnwick
