#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <string>

class QMenu;
class QPushButton;

namespace Tarnwick {

class Bounds;
class Branch;
class ColorLabel;
class DelayTimeMath;
class Gather;
class Model_DT;
class ModelDatabaseButton;
class Program_Merge;
class StaticsButton;

// The control strip of a delay-time model window: the "Branch", "Analysis"
// and "Model" menus with every action that changes the model, the shared
// "Model Database" and "Statics" buttons and the branch and VTI status.
// Every action that changes the model ends with `reloadAll` (or
// `branchChanged` when the branch set was replaced). GUI thread only.
class DelayTimeAnalysisWidgets : public BoxLayoutWidget {
    Q_OBJECT
public:
    DelayTimeAnalysisWidgets(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);
    ~DelayTimeAnalysisWidgets() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<DelayTimeMath> m_math;
    // The refractor velocity range of the velocity check, invalid until then.
    std::shared_ptr<Bounds> m_velocityRange;
    QPushButton* m_buttonBranch = nullptr;
    QPushButton* m_buttonAnalysis = nullptr;
    QPushButton* m_buttonModel = nullptr;
    QMenu* m_menuBranch = nullptr;
    QMenu* m_menuAnalysis = nullptr;
    QMenu* m_menuModel = nullptr;
    ModelDatabaseButton* m_databaseButton = nullptr;
    StaticsButton* m_staticsButton = nullptr;
    ColorLabel* m_status = nullptr;
    ColorLabel* m_vtiStatus = nullptr;

    // Emits reloadAll; `failureTold`: after a save of the model that failed
    // and was told, which the reload's own saves of the model are not to
    // tell again (reloadFollowsToldFailure while the signal is delivered).
    void reloadAfter(bool failureTold);
    bool reloadFollowsToldFailure() const { return m_reloadAfterToldFailure; }
    // While the reload after a statics computation is delivered: what the
    // computation stored (StaticsButton::savedByComputation), for the
    // reload's own failure to name; empty otherwise.
    QString reloadFollowsSaved() const;

    // Makes `branch` the model's set and stores it, with its grids, history
    // and description; a failure is told to `parent`. True when stored.
    bool branch_store(const std::shared_ptr<Branch>& branch, QWidget* parent);

Q_SIGNALS:
    void branchChanged();
    void reloadAll();

public Q_SLOTS:
    void show_suggestions() {}
    void refreshModelDT();
    void reloadAllData();
    void handleDatabase();
    void vti_update_status();

    // ---- branch set (delaytimeanalysiswidgets_branch.cpp) ----
    // The answer of a branch save; when it failed, one message to `parent`
    // (this panel when null) naming the file the model could not write and
    // why (`modelSaveLanded`).
    bool branch_saved(bool saved, QWidget* parent = nullptr);
    // The branch set the user drew, stored on OK; a store that fails is told
    // and the dialog stays open with the drawing, to be stored again or
    // cancelled.
    void branch_openDialog();
    void branch_updateStatus();
    void branch_exportCSV();
    void branch_importCSV();
    void branch_importCardovane();
    void branch_CopyShotStation();

    // ---- analysis jobs and attribute edits (delaytimeanalysiswidgets_analysis.cpp) ----
    void menu_Analysis_Default_NoGrid();
    void menu_Analysis_Default_Grid();
    void menu_Analysis_JustDT();
    void menu_Analysis_JustV();
    void menu_Analysis_Modify();
    void menu_Analysis_SynGLI();

    // ---- model modifications ----
    void menu_Model_SetVTI();
    void menu_Model_AssignV0();
    void menu_Model_AssignPercentV1();
    void menu_Model_AssignConstantZ1();
    void menu_Model_AssignZ1();
    void menu_Model_Hybrid();
    void menu_Model_LinearDepthScale();
    void menu_Model_CompressZ1();
    void menu_Model_ShiftZ1();
    void menu_Model_RecomputeV0();
    void menu_Model_ComputeVerticalProfiles();
    void menu_Statics_ExportAll();

public:
    // The options of "Synthetic GLI model, flat refractors": velocities in
    // length units per second, the refractor elevation, its fast direction
    // (degrees) and anisotropy (percent).
    struct SynGLIOptions {
        double v0 = 3000.0;
        double v1 = 7000.0;
        double z1 = -300.0;
        double fastDirection = 45.0;
        double anisotropy = 2.0;
    };
    // Writes the synthetic first-break times of every live row of the
    // merge's order table, with the traces of its gather in ascending
    // offset, to `path`, which is replaced whole. False when the file cannot
    // be saved.
    [[nodiscard]] static bool synGLI_write(const std::shared_ptr<Program_Merge>& merge, const RootPath& path,
                                           const SynGLIOptions& options);
    // One shot of the file: its line, then the synthetic times of its
    // gather (sorted by offset) as trace lines, `other` naming the far end.
    static void synGLI_append(std::string& text, int32_t id, double x, double y, double z,
                              const std::shared_ptr<Gather>& gather, const std::string& other,
                              const SynGLIOptions& options, const std::shared_ptr<DelayTimeMath>& math);

private:
    bool m_reloadAfterToldFailure = false;
    // A branch file read into a new set (starting from the model's weighting
    // and scalar) becomes the model's branch set; a file that gives no
    // location defining refractor 1 is refused with one message naming it,
    // and then nothing of the model changes. False when refused.
    bool branch_importFile(const QString& name, bool cardovane, const std::string& historyLine);
    // The standard sequence, with or without gridded velocities.
    void analysisSequence(bool gridded);
    // The delay-time or the velocity update.
    void analysisUpdate(bool velocity);

    // The shared steps of the Model-menu actions
    // (delaytimeanalysiswidgets_model.cpp). The checks show their own
    // message and answer false when the action must end.
    bool model_checkVelocityRange();
    bool model_checkSolution(bool cursor);
    bool model_hasRefractorElevation();
    void model_resetInterpolator();
    // Velocity_0 and every refractor's Elevation_n; false at the first that
    // could not be stored (saveFailure names it).
    [[nodiscard]] bool model_saveLayerColumns();
    // Tells a failed save once (`saved` false), then the sparse update and
    // the reload.
    void model_finish(bool saved);
};

}  // namespace Tarnwick
