#include "qt/Database/modeldatabasebutton.h"

#include <QMenu>

namespace Tarnwick {

ModelDatabaseButton::ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_Base>& model, int mode)
    : QPushButton(QStringLiteral("Model Database")), m_merge(merge), m_model(model), m_mode(mode)
{
    setObjectName(QStringLiteral("ModelDatabaseButton"));
    setAutoDefault(false);
    setDefault(false);
    setMenu(new QMenu(QString(), this));
}

ModelDatabaseButton::~ModelDatabaseButton() = default;

}  // namespace Tarnwick
