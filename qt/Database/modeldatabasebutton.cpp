#include "qt/Database/modeldatabasebutton.h"

#include <QMenu>

namespace Tarnwick {

ModelDatabaseButton::ModelDatabaseButton(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_Base>& model, int mode)
    : QPushButton(QStringLiteral("Model Database")), m_merge(merge), m_model(model), m_mode(mode)
{
    setObjectName(QStringLiteral("ModelDatabaseButton"));
    setDefault(false);
    setAutoDefault(false);
    m_menu = new QMenu(QString(), this);
    m_menu->addAction(QStringLiteral("Import: Residual statics from solution directory"), this,
                      &ModelDatabaseButton::import_residual_statics);
    setMenu(m_menu);
}

ModelDatabaseButton::~ModelDatabaseButton() = default;

void ModelDatabaseButton::openSQLEditor() {}

void ModelDatabaseButton::asciiImport() {}

void ModelDatabaseButton::importShotUsingCoordsCSV() {}

void ModelDatabaseButton::importStationUsingCoordsCSV() {}

void ModelDatabaseButton::importShot2DPointNumberCSV() {}

void ModelDatabaseButton::importStation2DPointNumberCSV() {}

void ModelDatabaseButton::importProjectCoords() {}

void ModelDatabaseButton::importModelCoords() {}

void ModelDatabaseButton::diffModelCoords() {}

void ModelDatabaseButton::columnAddition() {}

void ModelDatabaseButton::computeOutlier() {}

void ModelDatabaseButton::computeSmoothAndHighFrequency() {}

}  // namespace Tarnwick
