#include "qt/VNS/vnspickqcwidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

VNSPickQCWidget::VNSPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model)
    : QWidget(nullptr), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("VNSPickQCWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("VNS pick QC"));
}

VNSPickQCWidget::~VNSPickQCWidget() = default;

void VNSPickQCWidget::reload_current_object() {}

}  // namespace Tarnwick
