#include "qt/Refraction/moveouttrendwidget_picks.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

MoveoutTrendWidget_Picks::MoveoutTrendWidget_Picks(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
    : QWidget(parent), m_merge(merge)
{
    setObjectName(QStringLiteral("MoveoutTrendWidget_Picks"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Moveout trend"));
}

}  // namespace Tarnwick
