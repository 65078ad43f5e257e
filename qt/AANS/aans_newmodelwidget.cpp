#include "qt/AANS/aans_newmodelwidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>

namespace Tarnwick {

AANS_NewModelWidget::AANS_NewModelWidget(const std::shared_ptr<Program_Merge>& merge) : GridLayoutWidget(3, 3), m_merge(merge)
{
    setObjectName(QStringLiteral("AANS_NewModelWidget"));
    m_leName = addLabeledLineEdit(QStringLiteral("New model name"), QString(), 0);
    m_leNodeCount = addLabeledLineEdit(QStringLiteral("Depth node count"), QStringLiteral("20"), 1);
    m_leMaximumZ = addLabeledLineEdit(QStringLiteral("Maximum elevation"), QStringLiteral("100"), 2);
    m_leSpacing = addLabeledLineEdit(QStringLiteral("Depth node spacing"), QStringLiteral("10"), 3);
}

std::string AANS_NewModelWidget::modelName() const { return m_leName->text().trimmed().toStdString(); }

bool AANS_NewModelWidget::createNewModel()
{
    const std::string name = modelName();
    if (!m_merge || !path_name_valid(name)) return false;
    // A model of that name is never written over.
    if (m_merge->aans_exists(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create new model"),
                                     QStringLiteral("Model already exists"));
        return false;
    }
    const int nodes = Tools_Qt::readIntClamped(m_leNodeCount, 20, 2, 500);
    const double maximumZ = Tools_Qt::readDoubleClamped(m_leMaximumZ, 100.0, -20000.0, 20000.0);
    const double spacing = Tools_Qt::readDoubleClamped(m_leSpacing, 10.0, 0.1, 10000.0);
    auto model = std::make_shared<AANS_Model>(m_merge, name, m_merge->shot_table(), m_merge->station_table(),
                                              m_merge->model_grid(), nodes, maximumZ, spacing, false, "");
    return VelmoraFileSystem::instance().file_exists(model->path_description());
}

}  // namespace Tarnwick
