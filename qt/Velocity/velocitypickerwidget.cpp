#include "qt/Velocity/velocitypickerwidget.h"

#include "qt/Shared/tools_qt.h"

#include <algorithm>

namespace Tarnwick {

VelocityPickerWidget::VelocityPickerWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& versionName,
                                           int panelCount)
    : QWidget(nullptr), m_merge(merge), m_versionName(versionName), m_panelCount(std::clamp(panelCount, 2, 10))
{
    setObjectName(QStringLiteral("VelocityPickerWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Velocity picker"));
}

}  // namespace Tarnwick
