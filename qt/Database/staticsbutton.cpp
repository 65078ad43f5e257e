#include "qt/Database/staticsbutton.h"

#include <QMenu>

namespace Tarnwick {

StaticsButton::StaticsButton(const std::shared_ptr<Program_Merge>& merge)
    : QPushButton(QStringLiteral("Statics")), m_merge(merge)
{
    setObjectName(QStringLiteral("StaticsButton"));
    setAutoDefault(false);
    setDefault(false);
    setMenu(new QMenu(QString(), this));
}

StaticsButton::~StaticsButton() = default;

}  // namespace Tarnwick
