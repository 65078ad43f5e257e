#include "qt/Stack/profilemanagerwidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

ProfileManagerWidget::ProfileManagerWidget(const std::shared_ptr<Program_Merge>& merge,
                                           const std::string& collectionName)
    : QWidget(nullptr), m_merge(merge), m_collectionName(collectionName)
{
    setObjectName(QStringLiteral("ProfileManagerWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Profile collection"));
}

}  // namespace Tarnwick
