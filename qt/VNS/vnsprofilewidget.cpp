#include "qt/VNS/vnsprofilewidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

VNSProfileWidget::VNSProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                                   const std::string& modelName)
    : QWidget(nullptr), m_merge(merge), m_model(model), m_modelName(modelName)
{
    setObjectName(QStringLiteral("VNSProfileWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("VNS profile"));
}

VNSProfileWidget::~VNSProfileWidget() = default;

void VNSProfileWidget::reloadCombo(const std::vector<std::string>& attributes) { m_attributes = attributes; }

void VNSProfileWidget::reloadCombos() {}

void VNSProfileWidget::reload() {}

}  // namespace Tarnwick
