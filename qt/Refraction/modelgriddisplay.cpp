#include "qt/Refraction/modelgriddisplay.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

ModelGridDisplay::ModelGridDisplay(const std::shared_ptr<Program_Merge>& merge) : QWidget(nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("ModelGridDisplay"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("Multimap"));
}

}  // namespace Tarnwick
