#pragma once

#include "data/Shared/rootpath.h"
#include "qt/AANS/tomoanalysispanel.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QWidget;
class QLineEdit;
class QRadioButton;
class QTextBrowser;
class QWizard;

namespace Tarnwick {

class JobOptions;
class AANS_Model;
class Model_Base;
class ComboStringList;
class Array_Double_1D;
class DataStore;
class Grid3D;
class GridLayoutWidget;
class ModelGrid;
class ParameterConnector_List;
class MoveoutTrendData;
class Polygon;
class Model_DT;
class Program_Merge;
class WidgetDialog;

// The items of the import dialogs' "Modify which depths" combo, and which
// sides of the modification depth item `index` writes.
QStringList depthModeItems();
void depthModeFlags(int index, bool& above, bool& below);
// A dialog's initial number: six significant digits.
QString sixDigits(double value);

// The delay-time blend's fractions (weathering layer, then refractors 1 to
// 5) padded to `size` entries, each added entry equal to the last given, so
// that every refractor of a delay-time model (up to nine) has one.
inline constexpr size_t kBlendFractionCount = 10;
std::vector<double> blendFractions_padded(std::vector<double> fractions, size_t size);


// Whether an export wrote its output: the file's identity (every export
// puts a new file at its name) and size before the export, compared
// afterwards.
struct ExportOutputCheck {
    // `path`: the file the user chose.
    explicit ExportOutputCheck(const RootPath& path);
    // The file exists and is new or changed.
    bool written() const;
    RootPath m_path;
    std::string m_identity;
    int64_t m_size = 0;
};
// "Cannot export" / "No output file selected" for an empty path (false).
bool exportPathGiven(QWidget* parent, const std::string& path);
// "Cannot export" / "Export failed: " + path when nothing was written (false).
bool exportSucceeded(QWidget* parent, const ExportOutputCheck& check);
// The three numbers of the grid SEG-Y exports, remembered in the per-user
// defaults' "TomoExportOptions" ("leMaxZ", "leMinZ", "leSpacing"; 5800, 3000
// and 10 when absent), shared by every merge and both model kinds.
void exportOptions_load(QLineEdit* maxZ, QLineEdit* minZ, QLineEdit* spacing);
void exportOptions_save(QWidget* window, double maxZ, double minZ, double spacing);

// The grid SEG-Y export of a model panel after its dialog: "No output file
// selected" for an empty path; with `csvGrid` the CSV grid file read first
// (nothing happens when it cannot be); then `run(cells)` (null cells without
// `csvGrid`) under the busy cursor, with the chosen file as a path. Whether
// the file was written (told as exportSucceeded does).
bool exportSegyGrid(QWidget* panel, const std::string& path, bool csvGrid, const RootPath& csvPath,
                    const std::function<void(const std::shared_ptr<Grid3D>&, const RootPath&)>& run);

// The busy cursor on a panel while it computes.
struct PanelWaitCursor {
    explicit PanelWaitCursor(QWidget* w);
    ~PanelWaitCursor();
    QWidget* m_widget;
};

// One edit dialog of a model panel: the optional `top` group (the new-model
// options) over a grid of rows (unless `withGrid` is false: the caller adds
// its own controls to `m_box`); the dialog and its controls live until this
// ends.
struct PanelEditDialog {
    PanelEditDialog(QWidget* panel, QWidget* top, bool withGrid = true);
    ~PanelEditDialog();
    bool run(const QString& title);
    std::unique_ptr<WidgetDialog> m_dialog;
    QWidget* m_panel;
    BoxLayoutWidget* m_box;
    GridLayoutWidget* m_grid = nullptr;
};

// The "Delay time blend function" dialog of the model panels: "Delay time
// model" (the merge's delay-time models), the weathering fraction (0) and the
// fractions of refractors 1 to 5 (`refractorValue`), rows 0 to 6 of the grid;
// the caller may add rows from 7 on before `run`.
struct PanelBlendDialog : PanelEditDialog {
    // False, said under "Cannot generate blend" ("No delay time models
    // exist"), when the merge has no delay-time model to blend from.
    static bool modelsExist(QWidget* panel, Program_Merge& merge);
    PanelBlendDialog(QWidget* panel, Program_Merge& merge, const QString& weatheringLabel,
                     const QString& refractorValue);
    // The dialog shown; true when accepted.
    bool run();
    // The given fractions (each clamped to 0..1) padded to kBlendFractionCount.
    std::vector<double> fractions() const;
    // The chosen delay-time model; null, after telling the user over `panel`
    // why (a damaged model, say), when it cannot be opened.
    std::shared_ptr<Model_DT> model(QWidget* panel) const;
    Program_Merge& m_merge;
    ComboStringList* m_models = nullptr;
    std::vector<QLineEdit*> m_edits;
};

// The building blocks of the tomography job wizards of the model panels.
namespace TomoWizard {
// Whether what the user typed may be used; a refusal says why (to the window
// given) and gives false. The wizards run with `runCheckedWizard`.
using Check = std::function<bool(QWidget* parent)>;
// A page of the wizard holding the content and a stretch after it; the
// content gets stretch 10 when the stretch given is 0. With a check, Next
// (or Finish) stays on the page while the check refuses.
void addWizardPage(QWizard* wizard, QWidget* content, const QString& title, int stretch, Check check = {});
// The check a wizard's Finish is asked (with `runCheckedWizard`): every
// field check of its pages, then `check` (which may be empty).
Check withFieldsAccepted(QWizard& wizard, Check check);
// A browser of the paragraphs (and the bullet list) under the title, at
// the end of `panel`.
QTextBrowser* helpText(BoxLayoutWidget* panel, const QString& title, const QStringList& paragraphs,
                       const QStringList& list = {});
void emptyRow(GridLayoutWidget* grid, int row);
// A labelled line edit named after its key (its record key).
QLineEdit* field(GridLayoutWidget* grid, const char* label, const char* key, int row, const QString& text = {});
// A check box in the second column, named `name`.
QCheckBox* box(GridLayoutWidget* grid, const char* text, const char* name, int row);
// A labelled list of the model's layers, named `name`.
ComboStringList* layerList(GridLayoutWidget* grid, const char* label, const char* name, int row,
                           const QStringList& layers);

// Each group of rows below is bound to its remembered values, and `write`
// puts its keys into the job record as typed: their number fields carry the
// checks of the ranges the tomography jobs read them with, so that Next (or
// Finish) refuses a text the job would replace by a default or a bound.

// The number fields below whose keys the job declares take their ranges
// from `declared`, the declaration of the job the wizard starts.

// The checks of the pick selection the tomography jobs read ("leMinOff",
// "leMaxOff", "leDecimation" of `declared`).
void checkPickSelection(QLineEdit* minOff, QLineEdit* maxOff, QLineEdit* decimation, const JobOptions& declared);

// The pick selection of the options page: offset range, decimation, pick
// shift and iterations, from `row`, which is left past them.
struct PickRows {
    QLineEdit* leMinOff = nullptr;
    QLineEdit* leMaxOff = nullptr;
    QLineEdit* leDecimation = nullptr;
    QLineEdit* lePickShift = nullptr;
    QLineEdit* leIterations = nullptr;
    void write(DataStore& job) const;
};
PickRows pickRows(GridLayoutWidget* grid, ParameterConnector_List& bindings, int& row, const JobOptions& declared);

// The "Offset range exclusion" page.
struct ExclusionRows {
    QCheckBox* chkExcludeOffset = nullptr;
    QLineEdit* leExcludeMinOff = nullptr;
    QLineEdit* leExcludeMaxOff = nullptr;
    void write(DataStore& job) const;
};
ExclusionRows addExclusionPage(QWizard* wizard, ParameterConnector_List& bindings, const JobOptions& declared);

// The "Velocity constraints" page; with `layers`, the first layer to force
// the increase from is chosen among them.
struct ConstraintRows {
    QCheckBox* chkForceIncrease = nullptr;
    QLineEdit* leIncreaseFactor = nullptr;
    ComboStringList* increaseLayer = nullptr;
    QLineEdit* leMinVel = nullptr;
    QLineEdit* leMaxVel = nullptr;
    void write(DataStore& job) const;
};
ConstraintRows addConstraintPage(QWizard* wizard, ParameterConnector_List& bindings, const JobOptions& declared,
                                 const QStringList* layers = nullptr);

// The "Inversion constraint" page; its box can be checked only when the
// model holds a blending function.
QCheckBox* addBlendPage(QWizard* wizard, bool blendFunctionExists);

// The "Depth weighting scheme" page; the 1 / V² weighting is offered only
// with `velocitySquared`.
struct WeightingRows {
    QRadioButton* radWeightDepthSq = nullptr;
    QRadioButton* radWeightDepth = nullptr;
    QRadioButton* radWeightVelSq = nullptr;
    void write(DataStore& job) const;
};
WeightingRows addWeightingPage(QWizard* wizard, bool velocitySquared);

// The smoothing rows (rows 0 to 6 of `grid`) under the horizontal radii's
// labels and defaults.
struct SmoothingRows {
    QCheckBox* chkSmooth = nullptr;
    QLineEdit* leSmoothRadTop = nullptr;
    QLineEdit* leSmoothRadBottom = nullptr;
    QCheckBox* chkSmoothV = nullptr;
    QLineEdit* leSmoothVRad = nullptr;
    QLineEdit* leSmoothVStrength = nullptr;
    void write(DataStore& job) const;
};
SmoothingRows smoothingRows(GridLayoutWidget* grid, ParameterConnector_List& bindings, const JobOptions& declared,
                            const char* topLabel, const char* topDefault, const char* bottomLabel,
                            const char* bottomDefault);

// The velocity interpolation rows (rows 0 to 8 of `grid`).
struct InterpolationRows {
    QCheckBox* chkInterpRayMin = nullptr;
    QLineEdit* leInterpRayMin = nullptr;
    QCheckBox* chkInterpRayMax = nullptr;
    QLineEdit* leInterpRayMax = nullptr;
    QCheckBox* chkInterpLowFold = nullptr;
    QLineEdit* leInterpLowFold = nullptr;
    void write(DataStore& job) const;
};
// Each limit takes what `declared` takes for its key.
InterpolationRows interpolationRows(GridLayoutWidget* grid, ParameterConnector_List& bindings,
                                    const JobOptions& declared);
// The "Velocity interpolation options" page: those rows over the help, whose
// second paragraph is `viewingNote`.
InterpolationRows addInterpolationPage(QWizard* wizard, ParameterConnector_List& bindings,
                                       const JobOptions& declared, const QString& viewingNote);

// The "Computation method" page: thread count (bound to `declared`), then
// single machine (checked), MPI and Slurm, the last enabled only with
// `slurm`.
struct ComputationRows {
    QLineEdit* leMaxThreads = nullptr;
    QRadioButton* radCPU = nullptr;
    QRadioButton* radMPI = nullptr;
    QRadioButton* radSlurm = nullptr;
};
ComputationRows addComputationPage(QWizard* wizard, bool slurm, const JobOptions& declared);
// The thread count the page opens with for a machine of `hardwareThreads`
// (as Qt reports them; 0 when unknown): that many, at least 1, at most 30.
int defaultThreadCount(int hardwareThreads);

// Writes the job for the MPI worker of the tomography `type` ("AANS",
// "VNS"); false when the file could not be saved.
bool saveClusterJob(const std::shared_ptr<DataStore>& job, const char* type);
}  // namespace TomoWizard

// The rows the attribute edits of the model panels share: "Attribute" (the
// model's 3-D array names), the polygon box when the merge has a polygon,
// then the rows of the caller from `next`.
struct PanelAttributeRows {
    PanelAttributeRows(GridLayoutWidget* grid, const QStringList& attributes,
                       const std::shared_ptr<Program_Merge>& merge, const QString& polygonText);
    bool insideChecked() const;
    ComboStringList* attribute = nullptr;
    QCheckBox* inside = nullptr;
    std::shared_ptr<Polygon> polygon;
    int next = 1;
};

// "Top layer", its value, "Bottom layer", its value: four rows from `row`.
struct PanelLayerRows {
    PanelLayerRows(GridLayoutWidget* grid, int row, const QStringList& layers, const QString& topLabel,
                   const QString& topValue, const QString& bottomLabel, const QString& bottomValue);
    // The two values refused on OK under their labels unless numbers
    // (whole numbers for the counts) from minimum to maximum; read them
    // with acceptedNumber or acceptedCount.
    void checkNumbers(double minimum, double maximum) const;
    void checkCounts(int64_t minimum, int64_t maximum) const;
    ComboStringList* top = nullptr;
    QLineEdit* valueTop = nullptr;
    ComboStringList* bottom = nullptr;
    QLineEdit* valueBottom = nullptr;
    QString topLabel, bottomLabel;
};

// The attribute rows over the layer rows of the edits that set or smooth an
// attribute between two layers; the attributes and layers are the model's.
struct PanelAttributeLayerRows {
    PanelAttributeLayerRows(GridLayoutWidget* grid, const QStringList& attributes, const QStringList& layerNames,
                            const std::shared_ptr<Program_Merge>& merge, const QString& polygonText,
                            const QString& topLabel, const QString& topValue, const QString& bottomLabel,
                            const QString& bottomValue);
    template <class Model>
    PanelAttributeLayerRows(GridLayoutWidget* grid, Model& model, const std::shared_ptr<Program_Merge>& merge,
                            const QString& polygonText, const QString& topLabel, const QString& topValue,
                            const QString& bottomLabel, const QString& bottomValue)
        : PanelAttributeLayerRows(grid, Tools_Qt::toStringList(model.threeD_names()),
                                  Tools_Qt::toStringList(model.layer_names()), merge, polygonText, topLabel,
                                  topValue, bottomLabel, bottomValue)
    {
    }
    std::string attributeName() const;
    PanelAttributeRows rows;
    PanelLayerRows layers;
};

// The merge's moveout trend (loaded when not yet), inverted down to `depth`
// with `nodes` nodes under a busy cursor on `panel`; null after "Cannot
// import velocity" when there is no trend or it gives no velocity profile.
std::shared_ptr<MoveoutTrendData> moveoutTrend_inverted(QWidget* panel, Program_Merge& merge, double depth,
                                                        int nodes);

// The point file `path` of an ASCII import, each row handed to `row` (which
// answers whether it added a point), the first two lines and then the counts
// of lines and of points echoed under `prefix`. The count of points.
int64_t importPoints_read(const std::string& path, const char* prefix,
                          const std::function<bool(const std::vector<std::string_view>& fields)>& row);

// The inverted moveout trend under the covered nodes of `grid`: for each one
// at which the trend gives a curve, `column(i, j, at)`, where `at(depth)` is
// the curve `depth` (ft/m) below the surface (its first sample at or above
// the surface, its last one past its end, linear between).
void moveoutTrend_columns(ModelGrid& grid, MoveoutTrendData& trend,
                          const std::function<void(int32_t i, int32_t j, const std::function<double(double)>& at)>& column);

// The row of menu buttons through which the user works on one AANS model:
// "Analysis" (the tomography update job), "Constraint", "Export", "Import",
// "Modifications", then the "Model Database" and "Statics" buttons. The
// map window appends its own controls to the row.
class AANS_AnalysisWidget : public TomoAnalysisPanel {
    Q_OBJECT
public:
    AANS_AnalysisWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<AANS_Model>& model);
    ~AANS_AnalysisWidget() override;

    // The model an edit or import writes into, read from the most recent
    // group while its dialog still exists: the panel's own model when
    // "Create new model" is not ticked; otherwise a copy saved under the new
    // name in the merge's "AANS" folder and opened from there. A refused
    // name ("Model name not valid", "Model already exists", the current
    // model's own name too) is said under "Cannot create new model" before
    // any folder is made, and gives null: the caller stops.
    std::shared_ptr<AANS_Model> modelForUpdate();

    // The readers of ASCII point files and SEG-Y volumes into the 3-D array
    // `name` ("Velocity" writes "Slowness" as 1000 / max(100, v), any other
    // array takes the values unchanged) at the covered nodes; with
    // `offerNewModel` the dialog offers the new-model group.
    void importAscii3D(const QString& name, bool offerNewModel);
    void importSegy3D(const QString& name, bool offerNewModel);
    // The exports: SEG-Y at the merge's "Shot" or "Station" rows, SEG-Y and
    // CSV on the model grid or on a grid read from a CSV file.
    void exportSegyAtLocations(const QString& kind);
    void exportSegy(bool csvGrid);
    void exportAscii(bool csvGrid);

    std::shared_ptr<AANS_Model> m_model;

public Q_SLOTS:
    void refreshAANS();

    // The tomography update wizard and the synthetic-pick job.
    void menu_Analysis_Default();
    void menu_Analysis_SynPicks();

    void menu_Import_Vel_ASCII();
    void menu_Import_Vel_Segy();
    void menu_Import_Vel_Uphole();
    void menu_Import_Vel_SWI();
    void menu_Import_Vel_DT();
    void menu_Import_Vel_Moveout();

    void menu_Modify_SetWaterColumn();
    void menu_Modify_SetLayers();
    void menu_Modify_SetLayerVelocity();
    void menu_Modify_SmoothH();
    void menu_Modify_SmoothV();
    void menu_Modify_PolygonEdit();

    void menu_Export_Shot_Segy();
    void menu_Export_Station_Segy();
    void menu_Export_ASCII_CSV();
    void menu_Export_ASCII();
    void menu_Export_Segy_CSV();
    void menu_Export_Segy();

    void menu_Blend_ImportAscii();
    void menu_Blend_ImportSegy();
    void menu_Blend_Constant();
    void menu_Blend_Simple();
    void menu_Blend_DelayTime();

protected:
    Model_Base* panelModel() const override;
    void waterColumnSave() override;
};

}  // namespace Tarnwick
