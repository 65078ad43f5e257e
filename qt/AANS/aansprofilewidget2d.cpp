#include "qt/AANS/aansprofilewidget2d.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

AANSProfileWidget2D::AANSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<AANS_Model>& model, const std::string& modelName,
                                         const std::string& tableName)
    : QWidget(nullptr), m_merge(merge), m_model(model), m_modelName(modelName), m_tableName(tableName)
{
    setObjectName(QStringLiteral("AANSProfileWidget2D"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("AANS ") + QString::fromStdString(tableName) +
                                         QStringLiteral(" profile"));
}

AANSProfileWidget2D::~AANSProfileWidget2D() = default;

}  // namespace Tarnwick
