#include "qt/VNS/vnsprofilewidget2d.h"

#include "qt/Shared/tools_qt.h"

namespace Tarnwick {

VNSProfileWidget2D::VNSProfileWidget2D(const std::shared_ptr<Program_Merge>& merge,
                                       const std::shared_ptr<TomoVNS>& model, const std::string& modelName,
                                       const std::string& tableName)
    : QWidget(nullptr), m_merge(merge), m_model(model), m_modelName(modelName), m_tableName(tableName)
{
    setObjectName(QStringLiteral("VNSProfileWidget2D"));
    Tools_Qt::placeholder_fill(this, QStringLiteral("VNS ") + QString::fromStdString(tableName) +
                                         QStringLiteral(" profiles"));
}

VNSProfileWidget2D::~VNSProfileWidget2D() = default;

void VNSProfileWidget2D::reload() {}

}  // namespace Tarnwick
