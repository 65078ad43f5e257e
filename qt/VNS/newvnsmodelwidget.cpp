#include "qt/VNS/newvnsmodelwidget.h"

#include "data/VNS/tomovns.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>

namespace Tarnwick {

NewVNSModelWidget::NewVNSModelWidget(const std::shared_ptr<Program_Merge>& merge) : GridLayoutWidget(3, 3), m_merge(merge)
{
    setObjectName(QStringLiteral("NewVNSModelWidget"));
    m_leName = addLabeledLineEdit(QStringLiteral("New model name"), QString(), 0);
    m_leNodeCount = addLabeledLineEdit(QStringLiteral("Depth node count"), QStringLiteral("10"), 1);
    m_leSpacing = addLabeledLineEdit(QStringLiteral("Depth node spacing"), QStringLiteral("10"), 2);
}

std::string NewVNSModelWidget::modelName() const { return m_leName->text().trimmed().toStdString(); }

bool NewVNSModelWidget::createNewModel()
{
    const std::string name = modelName();
    if (!m_merge || !path_name_valid(name)) return false;
    // A model of that name is never written over.
    if (m_merge->vns_exists(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create new model"),
                                     QStringLiteral("Model already exists"));
        return false;
    }
    const int nodes = Tools_Qt::readIntClamped(m_leNodeCount, 10, 2, 500);
    const double spacing = Tools_Qt::readDoubleClamped(m_leSpacing, 10.0, 0.1, 10000.0);
    const std::string folder = m_merge->path_vns(name);
    if (folder.empty()) return false;
    VelmoraFileSystem::instance().dir_create(folder);
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nodes));
    for (int k = 0; k < nodes; ++k) depths->m_data[k] = static_cast<float>(spacing * k);
    auto model = std::make_shared<TomoVNS>(m_merge->m_marine, folder, name, m_merge->shot_table(),
                                           m_merge->station_table(), m_merge->model_grid(), depths, "", false, "");
    return VelmoraFileSystem::instance().file_exists(model->path_description());
}

}  // namespace Tarnwick
