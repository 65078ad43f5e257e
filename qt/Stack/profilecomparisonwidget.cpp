/*
 * Keeps the merge it is given and fills the widget with a placeholder under the title "Profile
 * comparison".
 */
#include "qt/Stack/profilecomparisonwidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

ProfileComparisonWidget::ProfileComparisonWidget(const std::shared_ptr<Program_Merge>& merge)
    : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("ProfileComparisonWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Profile comparison"));
}

}  // namespace Tarnwick
