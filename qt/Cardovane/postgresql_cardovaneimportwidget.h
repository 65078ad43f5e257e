#pragma once

#include "data/Shared/rootpath.h"

#include <QSplitter>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QString;

namespace Tarnwick {

class ComboStringList;
class DataStore;
class Polygon;

// The selection panel of the Cardovane projects under one home folder
// ("<home>/RefractionProjects"), one row per project, for the picks
// ("DatasetMethod_KRV") or seismic ("DatasetMethod_Seismic") import. A
// sub-folder is a project when its name, split at "." into trimmed
// non-empty parts, has at least two parts; the seismic import lists only
// projects whose Data folder holds a "sgy_wcf" file. Each row is checked
// against the chosen data root and the project's files (`update_row`);
// `launch_import` starts one import job per ticked row that passed, and
// none while a ticked row's bin size or maximum offset is not a number the
// job takes (said under the field; OK of the dialog refuses it the same way).
class Postgresql_CardovaneImportWidget : public QSplitter {
    Q_OBJECT
public:
    Postgresql_CardovaneImportWidget(const std::string& home, const std::string& datasetMethod);
    ~Postgresql_CardovaneImportWidget() override;

    // The record of one row's job ("seismic", "units", "cardovane_project",
    // "version", "m_maxoff_edit_list", "poly", "velmora_project", "binsize",
    // "m_brellin_home", "m_cmbVelmoraData", `ClassName`).
    std::shared_ptr<DataStore> job_record(size_t row) const;
    // Checks one row and shows the outcome in it; nothing for a row index
    // out of range or while loading.
    void update_row(int row);

    bool m_loading = true;
    std::string m_brellin_home;
    std::string m_dataset_method;
    // Below the home the user chose.
    RootPath m_projects_path;
    // Per row, in listing order.
    std::vector<std::string> m_projects;
    std::vector<std::string> m_short_names;
    std::vector<RootPath> m_versions_paths;
    std::vector<RootPath> m_trace_csv_paths;
    std::vector<std::shared_ptr<Polygon>> m_polygons;
    std::vector<std::string> m_path_list;
    ComboStringList* m_cmbVelmoraData = nullptr;

    std::vector<QCheckBox*> m_import_list;
    std::vector<QLabel*> m_status_list;
    std::vector<QLabel*> m_name_list;
    std::vector<QLineEdit*> m_velmora_name_list;
    std::vector<QLabel*> m_nameok_list;
    std::vector<QLabel*> m_tracecount_list;
    std::vector<QComboBox*> m_units_list;
    std::vector<QLineEdit*> m_binsize_edit_list;
    std::vector<QLineEdit*> m_maxoff_edit_list;
    std::vector<ComboStringList*> m_version_list;
    std::vector<QLabel*> m_csv_list;
    std::vector<QComboBox*> m_poly_list;
    std::map<int, bool> m_row_ok;

public Q_SLOTS:
    void handle_import();
    void text_edited(const QString& text);
    void handle_velmora_path();
    void update_all();
    // One job per ticked row whose last check passed, 500 ms after each
    // start. Nothing when no such row exists.
    void launch_import();
    void select_server();

private:
    void list_projects();
    QWidget* make_upper_pane();
    QWidget* make_grid_pane();
    int row_of(QObject* sender) const;
};

}  // namespace Tarnwick
