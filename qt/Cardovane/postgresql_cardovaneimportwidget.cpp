#include "qt/Cardovane/postgresql_cardovaneimportwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QThread>
#include <QWidget>

namespace Tarnwick {

Postgresql_CardovaneImportWidget::Postgresql_CardovaneImportWidget(const std::string& home,
                                                                   const std::string& datasetMethod)
    : QSplitter(Qt::Vertical), m_brellin_home(home), m_dataset_method(datasetMethod),
      m_projects_path(home + "/RefractionProjects")
{
    setObjectName("Postgresql_CardovaneImportWidget");
    setStyleSheet("QSplitter::handle{background: teal;}");
    setMinimumWidth(900);
    auto* page = new QWidget;
    Tools_Qt::placeholder_fill(page, "Cardovane project import");
    addWidget(page);
}

std::shared_ptr<DataStore> Postgresql_CardovaneImportWidget::job_record(size_t row) const
{
    auto record = std::make_shared<DataStore>();
    const bool seismic = m_dataset_method == "DatasetMethod_Seismic";
    record->value_set("seismic", seismic ? "1" : "0");
    record->value_set("Project", row < m_projects.size() ? m_projects[row] : std::string());
    record->value_set("BrellinHome", m_brellin_home);
    record->value_set("VelmoraPath", VelmoraAppData::instance().velmoraPath());
    record->value_set("ClassName", seismic ? "CardovaneDirectImport_Seismic" : "CardovaneDirectImport_Picks");
    return record;
}

void Postgresql_CardovaneImportWidget::launch_import()
{
    for (size_t row = 0; row < m_import_list.size(); ++row) {
        if (!m_import_list[row] || !m_import_list[row]->isChecked()) continue;
        Tools_Qt::launchSingleCPU(job_record(row));
        QThread::msleep(500);
    }
}

}  // namespace Tarnwick
