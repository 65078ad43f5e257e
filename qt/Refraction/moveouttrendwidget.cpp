#include "qt/Refraction/moveouttrendwidget.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

MoveoutTrendWidget::MoveoutTrendWidget(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
    : QWidget(parent), m_merge(merge)
{
    setObjectName(QStringLiteral("MoveoutTrendWidget"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Moveout trend"));
}

}  // namespace Tarnwick
