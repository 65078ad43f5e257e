#include "qt/AANS/aans_profilewidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

AANS_ProfileWidget::AANS_ProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : QWidget(nullptr), m_merge(merge), m_modelName(modelName)
{
    setObjectName(QStringLiteral("AANS_ProfileWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("AANS profile"));
}

AANS_ProfileWidget::~AANS_ProfileWidget() = default;

void AANS_ProfileWidget::reloadCombo() {}

void AANS_ProfileWidget::reload() {}

}  // namespace Tarnwick
