#pragma once

#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class DataStore;

// The selection panel of the Cardovane projects under one home folder
// ("<home>/RefractionProjects"), one row per project with a check box, for
// the picks ("DatasetMethod_KRV") or seismic ("DatasetMethod_Seismic")
// import. This build lists no project yet; `launch_import` starts one
// import job per checked row.
class Postgresql_CardovaneImportWidget : public QSplitter {
    Q_OBJECT
public:
    Postgresql_CardovaneImportWidget(const std::string& home, const std::string& datasetMethod);

    // One job per checked row: "seismic" "0" (picks) or "1" (seismic), the
    // row's project, the home folder and the data root, `ClassName`
    // "CardovaneDirectImport_Picks" or "CardovaneDirectImport_Seismic";
    // 500 ms after each start. Nothing when no row is checked.
    void launch_import();
    // The record of one row's job.
    std::shared_ptr<DataStore> job_record(size_t row) const;

    std::string m_brellin_home;
    std::string m_dataset_method;
    std::string m_projects_path;
    // Per row, in listing order.
    std::vector<std::string> m_projects;
    std::vector<QCheckBox*> m_import_list;
};

}  // namespace Tarnwick
