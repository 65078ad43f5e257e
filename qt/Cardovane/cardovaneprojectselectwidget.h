#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class Cardovane_Project;
class ColorLabel;
class ComboStringList;
class FileSelectorWidget_Grid;
class Program_Merge;
class TomoVNS;

// The selector of one project of the sibling product (Cardovane) and one of
// its versions below the sibling's home folder (the BrellinHome folder): a
// folder row, "Project", "Version" and "Units" lists, an optional "Input VNS"
// list (the project's TomoVNS models) and, with both flags, an "Output VNS
// name" field, a "Force geometry scan" box and three status rows. The lists
// follow the folder tree: a change of home refills the projects, a change of
// project the versions (and VNS models), and a change of version checks that
// the version holds both CSV geometry files.
//
// The last home folder is kept in the per-user defaults record (child record
// "Cardovane", key "BrellinHome"), saved when the user chooses another home;
// opening the selector and leaving it writes nothing.
//
// `m_valid` is cleared at the start of every refresh and set only when the
// current version passed its check; `selection_modified` is sent at the end
// of each refresh of project or version, after `m_valid` has its final value.
class CardovaneProjectSelectWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    CardovaneProjectSelectWidget(bool withInputVns, bool withOutputVns);
    ~CardovaneProjectSelectWidget() override;

    // The chosen project and version, opened anew (home, project, version,
    // "Force geometry scan", true, true); null while the selection is not
    // valid.
    std::shared_ptr<Cardovane_Project> project_get();
    // The current Input VNS text; empty without that row.
    std::string inputVNS_get() const;

    // Reads the chosen project's VNS model "TomoVNS/<Input VNS>" (its
    // History.txt and Model.slowness, every record checked before anything
    // is made) and writes it as the new VNS model `name` of the merge, with
    // the sibling's grid, node depths, Slowness, Weight and Count, NodeZ
    // below the merge's own elevation surface and the sibling's history
    // followed by a marker. Null after a "Cannot start VNS import" message
    // (selection not valid, a model name that is not a single folder name,
    // the model folder missing, or the file refused); nothing is created in
    // the merge then. Null too after a "Model not saved" message, when the
    // model could not be written.
    std::shared_ptr<TomoVNS> import_tomo(const std::shared_ptr<Program_Merge>& merge, const std::string& name);

    GridLayoutWidget* m_grid = nullptr;
    FileSelectorWidget_Grid* m_fileBrellinHome = nullptr;
    ComboStringList* m_cmbProject = nullptr;
    ComboStringList* m_cmbVersion = nullptr;
    ComboStringList* m_cmbUnits = nullptr;
    QCheckBox* m_chkForceScan = nullptr;
    ComboStringList* m_cmbInputVNS = nullptr;
    QLineEdit* m_leOutputVNS = nullptr;
    ColorLabel* m_lblStatus = nullptr;
    ColorLabel* m_lblSeismic = nullptr;
    ColorLabel* m_lblTraceCount = nullptr;
    bool m_loading = true;
    bool m_valid = false;
    // The home the user chose; the defaults remember its text as chosen.
    RootPath m_homePath;
    // Name nothing until a home, project or version is chosen.
    RootPath m_projectsPath;
    RootPath m_projectPath;
    RootPath m_versionsPath;
    RootPath m_versionPath;

Q_SIGNALS:
    void selection_modified();

public Q_SLOTS:
    void handle_brellinhome();
    void handle_project();
    void handle_version();

private:
    // Status "No project selected", seismic and trace count blank, all red.
    void showNoSelection();
};

}  // namespace Tarnwick
