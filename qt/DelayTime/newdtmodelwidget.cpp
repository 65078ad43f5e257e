#include "qt/DelayTime/newdtmodelwidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>

namespace Tarnwick {

NewDTModelWidget::NewDTModelWidget(const std::shared_ptr<Program_Merge>& merge) : GridLayoutWidget(3, 3), m_merge(merge)
{
    setObjectName(QStringLiteral("NewDTModelWidget"));
    m_leName = addLabeledLineEdit(QStringLiteral("New model name"), QString(), 0);
}

std::string NewDTModelWidget::modelName() const { return m_leName->text().trimmed().toStdString(); }

bool NewDTModelWidget::createNewModel()
{
    const std::string name = modelName();
    if (!m_merge || !path_name_valid(name)) return false;
    // A model of that name is never written over.
    if (m_merge->delayTime_exists(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create new model"),
                                     QStringLiteral("Model already exists"));
        return false;
    }
    const std::string folder = m_merge->path_delayTime(name);
    if (folder.empty()) return false;
    VelmoraFileSystem::instance().dir_create(folder);
    auto model = std::make_shared<Model_DT>(folder, name, m_merge->shot_table(), m_merge->station_table(),
                                            m_merge->model_grid());
    return VelmoraFileSystem::instance().file_exists(model->path_description());
}

}  // namespace Tarnwick
