#include "qt/Database/staticsbutton.h"

#include <QMenu>

namespace Tarnwick {

StaticsButton::StaticsButton(const std::shared_ptr<Program_Merge>& merge)
    : QPushButton(QStringLiteral("Statics")), m_merge(merge)
{
    setObjectName(QStringLiteral("StaticsButton"));
    setDefault(false);
    setAutoDefault(false);
    m_menu = new QMenu(QString(), this);
    setMenu(m_menu);
}

StaticsButton::~StaticsButton() = default;

}  // namespace Tarnwick
