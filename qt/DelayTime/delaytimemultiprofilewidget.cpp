#include "qt/DelayTime/delaytimemultiprofilewidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

DelayTimeMultiProfileWidget::DelayTimeMultiProfileWidget(const std::shared_ptr<Program_Merge>& merge,
                                                         const std::shared_ptr<Model_DT>& model)
    : m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DelayTimeMultiProfileWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Profiles"));
}

}  // namespace Tarnwick
