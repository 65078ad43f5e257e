#include "qt/AANS/aans_pickqcwidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

AANS_PickQCWidget::AANS_PickQCWidget(const std::shared_ptr<Program_Merge>& merge,
                                     const std::shared_ptr<AANS_Model>& model)
    : QWidget(nullptr), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("AANS_PickQCWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("AANS pick QC"));
}

AANS_PickQCWidget::~AANS_PickQCWidget() = default;

void AANS_PickQCWidget::reload_current_object() {}

}  // namespace Tarnwick
