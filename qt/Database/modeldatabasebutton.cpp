#include "qt/Database/modeldatabasebutton.h"

#include <QMenu>

namespace Tarnwick {

ModelDatabaseButton::ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_Base>& model, int kind)
    : QPushButton(QStringLiteral("Model Database")), m_merge(merge), m_model(model), m_kind(kind)
{
    setObjectName(QStringLiteral("ModelDatabaseButton"));
    setDefault(false);
    setAutoDefault(false);
    m_menu = new QMenu(QString(), this);
    setMenu(m_menu);
}

}  // namespace Tarnwick
