// The tomography update wizard of the VNS analysis panel, the error
// computation and the HTI test job starts.

#include "qt/VNS/vnsanalysiswidget.h"

#include "data/Job/TomoVNS/tomovnsjob_cpu.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/Residual/residualwidgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/parameterconnector.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

#include <iostream>

namespace Tarnwick {

using TomoWizard::addWizardPage;
using TomoWizard::box;
using TomoWizard::emptyRow;
using TomoWizard::field;
using TomoWizard::helpText;
using TomoWizard::layerList;

namespace {
VNSAnalysisWidget::SetupOutcome s_lastSetupOutcome = VNSAnalysisWidget::SetupOutcome::Cancelled;
}  // namespace

bool VNSAnalysisWidget::menu_Analysis_Default(bool fromCardovane, bool jointInversion, bool gaussSeidel,
                                              const std::shared_ptr<Program_Merge>& merge,
                                              const std::shared_ptr<TomoVNS>& model,
                                              const std::shared_ptr<DataStore>& extra, const std::string& extraKey)
{
    s_lastSetupOutcome = SetupOutcome::Cancelled;
    if (!merge || !model) return false;
    QWizard wizard;
    wizard.setWindowTitle(QStringLiteral("Model update"));
    std::shared_ptr<DataStore> remembered = merge->dataStore()->tree_get("TOMO_JOB");
    std::shared_ptr<DataStore> residual = remembered->tree_get("residual_options");
    const QStringList layers = Tools_Qt::toStringList(model->layer_names());
    if (jointInversion && !ResidualWidgets::show_joint_dialog(residual, true)) return false;
    auto bindings = std::make_shared<ParameterConnector_List>();

    // Options.
    auto* options = new GridLayoutWidget(3, 3);
    int row = 0;
    QLineEdit* leName = nullptr;
    if (!fromCardovane)
        leName = field(options, "New model name", "leName", row++,
                       QString::fromStdString(model->modelName() + "_update"));
    const JobOptions& declared = TomoJob_Base::declaredOptions();
    if (leName) checkOptionOnAccept(leName, QStringLiteral("New model name"), declared, "leName");
    const TomoWizard::PickRows picks = TomoWizard::pickRows(options, *bindings, row, declared);
    options->addLabel(QStringLiteral(), row++, 1);
    QCheckBox* chkVTI = box(options, "Apply constant VTI", "chk_apply_constant_vti", row++);
    bindings->addCheckBox(chkVTI, "chk_apply_constant_vti", false);
    QLineEdit* leVTIDelta = field(options, "Constant VTI - delta", "le_constant_vti_delta", row++);
    bindings->addLineEdit(leVTIDelta, "le_constant_vti_delta", "0.0");
    QLineEdit* leVTIEps = field(options, "Constant VTI - epsilon", "le_constant_vti_eps", row++);
    bindings->addLineEdit(leVTIEps, "le_constant_vti_eps", "0.1");
    // The job applies them only with the box ticked.
    checkOptionOnAccept(leVTIDelta, QStringLiteral("Constant VTI - delta"), declared, "le_constant_vti_delta");
    checkOptionOnAccept(leVTIEps, QStringLiteral("Constant VTI - epsilon"), declared, "le_constant_vti_eps");
    for (QLineEdit* edit : {leVTIDelta, leVTIEps}) askChecksWhile(edit, [chkVTI] { return chkVTI->isChecked(); });
    options->addLabel(QStringLiteral(), row++, 1);
    QCheckBox* chkShallowModel = box(options, "Try to mitigate effects due to shallow models", "chkShallowModel", row++);
    bindings->addCheckBox(chkShallowModel, "chkShallowModel", false);
    QCheckBox* chkExperiment = box(options, "Velocity gradient update method for deep layers", "chkExperiment", row++);
    bindings->addCheckBox(chkExperiment, "chkExperiment", true);
    // The job writes the model under this name: it must be one folder name
    // and not a model of the merge yet.
    TomoWizard::Check nameCheck;
    if (leName)
        nameCheck = [merge, leName](QWidget* parent) {
            return newModelNameAccepted(parent, merge, true, leName->text().toStdString());
        };
    addWizardPage(&wizard, options, QStringLiteral("Options"), 10, nameCheck);

    // Gauss-Seidel loop.
    QLineEdit* leOuterLoops = nullptr;
    QLineEdit* leInnerIterations = nullptr;
    if (gaussSeidel) {
        auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        GridLayoutWidget* grid = page->addGridLayoutWidget(0, 3, 3);
        leOuterLoops = field(grid, "Number of outer loops", "le_gauss_num_outer_loops", 0);
        bindings->addLineEdit(leOuterLoops, "le_gauss_num_outer_loops", "6");
        checkOptionOnAccept(leOuterLoops, QStringLiteral("Number of outer loops"), declared,
                            "le_gauss_num_outer_loops");
        grid->addLabel(QString(), 1, 1);
        grid->addColorLabel(QStringLiteral("NOTE - the first loop always does at least 12 iterations"), 2, 1,
                            Qt::AlignLeft | Qt::AlignVCenter);
        leInnerIterations = field(grid, "Internal interation count", "le_gauss_num_iterations", 3);
        bindings->addLineEdit(leInnerIterations, "le_gauss_num_iterations", "4");
        checkOptionOnAccept(leInnerIterations, QStringLiteral("Internal interation count"), declared,
                            "le_gauss_num_iterations");
        page->addSpacing(20);
        helpText(page, QString(), {QStringLiteral("Need lots of text here...")});
        addWizardPage(&wizard, page, QStringLiteral("Gauss-Seidel velocity/residual inversion loop"), 10);
    }

    // Travel time pick options.
    auto* pickPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QLabel* note = pickPage->addColorLabel(QString(), 0, Qt::AlignCenter);
    label_setText_red(note, QStringLiteral("NOTE - Be sure to select the correct pick version!!!"));
    Tools_Qt::adjustFontSize(note, 2, false);
    GridLayoutWidget* pickGrid = pickPage->addGridLayoutWidget(0, 3, 3);
    ComboStringList* pickVersion = pickGrid->addLabeledComboStringList(QStringLiteral("First break pick version"), 0);
    pickVersion->setObjectName(QStringLiteral("PickVersion"));
    pickVersionList_fill(pickVersion, merge.get(), QString::fromStdString(remembered->value_get("PickVersion", "Pick_User")));
    pickVersion->setEnabled(true);
    pickPage->addSpacing(30);
    QCheckBox* chkSavePicks = pickPage->addCheckBox(QStringLiteral("Save predicted travel times in \"Pick_TomoVNS\), 0);
    chkSavePicks->setObjectName(QStringLiteral("chk_save_pick_tomovns"));
    bindings->addCheckBox(chkSavePicks, "chk_save_pick_tomovns", false);
    pickPage->addSpacing(30);
    helpText(pickPage, QString(),
             {QStringLiteral("The inversion may be done using either first break picks, such as Pick_User,   or probability pick distributions generated by Corvistra")});
    addWizardPage(&wizard, pickPage, QStringLiteral("Travel time pick options"), 10);

    // Taper zone.
    const bool polygonValid = merge->polygon_valid();
    auto* taperPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* taper = taperPage->addGridLayoutWidget(0, 3, 3);
    QCheckBox* chkTaper = box(taper, "Apply taper zone mitigation - uses project polygon", "chk_taper_mitigation", 0);
    bindings->addCheckBox(chkTaper, "chk_taper_mitigation", false);
    ComboStringList* taperTop = layerList(taper, "Top layer to apply taper", "combo_taper_top", 1, layers);
    ComboStringList* taperBottom = layerList(taper, "Bottom layer to apply taper", "combo_taper_bottom", 2, layers);
    if (taperBottom->count() > 1) taperBottom->setCurrentIndex(taperBottom->count() - 1);
    if (!polygonValid) {
        chkTaper->setText(QStringLiteral("Polygon not defined, mitigation not available"));
        for (QWidget* w : std::initializer_list<QWidget*>{chkTaper, taperTop, taperBottom}) w->setEnabled(false);
    }
    taperPage->addSpacing(20);
    helpText(taperPage, QString(),
             {QStringLiteral("If selected, after each iteration the solution inside the polygon  is extrapolated into the model  outside of the polygon.")});
    addWizardPage(&wizard, taperPage, QStringLiteral("Taper zone mitgation options"), 10);

    // Offset range exclusion.
    const TomoWizard::ExclusionRows exclusion = TomoWizard::addExclusionPage(&wizard, *bindings, declared);

    // Velocity constraints.
    const TomoWizard::ConstraintRows constraints = TomoWizard::addConstraintPage(&wizard, *bindings, declared, &layers);

    // Inversion constraint.
    QCheckBox* chkBlend = nullptr;
    if (!fromCardovane) chkBlend = TomoWizard::addBlendPage(&wizard, model->threeD_exists("BlendFunction"));

    // Depth weighting scheme.
    const TomoWizard::WeightingRows weighting = TomoWizard::addWeightingPage(&wizard, false);

    // Additional velocity constraints (smoothing).
    auto* smoothingGrid = new GridLayoutWidget(3, 3);
    const TomoWizard::SmoothingRows smoothing =
        TomoWizard::smoothingRows(smoothingGrid, *bindings, declared, "Horizontal smoothing radius at surface (nodes)",
                                  "0", "Horizontal smoothing radius at bottom (nodes)", "2");
    emptyRow(smoothingGrid, 7);
    addWizardPage(&wizard, smoothingGrid, QStringLiteral("Additional velocity constraints"), 10);

    // Velocity interpolation options.
    const TomoWizard::InterpolationRows interp = TomoWizard::addInterpolationPage(
        &wizard, *bindings, declared,
        QStringLiteral("RayPath_MinOffset and RayPath_MaxOffset may be viewed using the \"2D array\" option") +
            QStringLiteral(" in the Map display window"));

    // Computation method; Slurm is not offered here.
    const TomoWizard::ComputationRows computation = TomoWizard::addComputationPage(&wizard, false, declared);

    bindings->load(remembered);
    if (!polygonValid) chkTaper->setChecked(false);
    if (!runCheckedWizard(wizard, TomoWizard::withFieldsAccepted(wizard, nameCheck))) return false;
    const std::string newName = leName ? leName->text().toStdString() : std::string("Output");

    bindings->save(remembered);
    remembered->value_set("PickVersion", pickVersion->currentText().toStdString());
    mergeSaveLanded(&wizard, *merge, "Merge settings not saved", "merge settings", merge->modelGrid_save());
    std::cout << "VNSAnalysisWidget::menu_Analysis_Default() accepted" << std::endl;

    auto job = std::make_shared<DataStore>();
    auto text = [&](const char* key, QLineEdit* edit) { job->value_set(key, edit->text().toStdString()); };
    auto flag = [&](const char* key, bool on) { job->value_set_bool(key, on); };
    job->value_set("chk_near_apply", "0");
    flag("GaussSeidel", gaussSeidel);
    if (gaussSeidel) {
        text("le_gauss_num_iterations", leInnerIterations);
        text("le_gauss_num_outer_loops", leOuterLoops);
    }
    flag("chk_save_pick_tomovns", chkSavePicks->isChecked());
    flag("chkShallowModel", chkShallowModel->isChecked());
    flag("joint_inversion", jointInversion);
    job->tree_set("residual_options", residual);
    job->value_set("chkEdgeStabilization", "0");
    job->value_set("JustComputeError", "0");
    flag("chk_taper_mitigation", chkTaper->isChecked());
    job->value_set_int("combo_taper_top", std::max(taperTop->currentIndex(), 0));
    job->value_set_int("combo_taper_bottom", std::max(taperBottom->currentIndex(), 0));
    job->value_set("TestHTI", "0");
    text("leMaxThreads", computation.leMaxThreads);
    job->value_set("leName", newName);
    picks.write(*job);
    flag("chk_apply_constant_vti", chkVTI->isChecked());
    text("le_constant_vti_delta", leVTIDelta);
    text("le_constant_vti_eps", leVTIEps);
    flag("chkExperiment", chkExperiment->isChecked());
    exclusion.write(*job);
    job->value_set("Pick_Name", pickVersion->currentText().toStdString());
    weighting.write(*job);
    smoothing.write(*job);
    if (chkBlend) flag("UseBlendFunction", chkBlend->isChecked());
    constraints.write(*job);
    interp.write(*job);
    job->value_set("Merge_Name", merge->mergeName());
    job->value_set("VelmoraPath", merge->projectPath());
    job->value_set("ModelName_VNS", model->modelName());
    flag("is_cardovane", fromCardovane);
    if (extra && !extraKey.empty()) job->tree_set(extraKey, extra);

    if (computation.radCPU->isChecked()) {
        job->value_set("ClassName", "TomoVNSJob_CPU");
        if (Tools_Qt::launchSingleCPU(job)) s_lastSetupOutcome = SetupOutcome::StartedLocally;
        return true;
    }
    if (TomoWizard::saveClusterJob(job, "VNS"))
        s_lastSetupOutcome = SetupOutcome::ClusterFilesWritten;
    return false;
}

VNSAnalysisWidget::SetupOutcome VNSAnalysisWidget::lastSetupOutcome() { return s_lastSetupOutcome; }

void VNSAnalysisWidget::menu_Analysis_ComputeError()
{
    if (!m_merge || !m_model) return;
    QWizard wizard;
    wizard.setWindowTitle(QStringLiteral("Batch job: Compute errors and residuals"));
    auto* options = new GridLayoutWidget(3, 3);
    QLineEdit* leMinOff = field(options, "Minimum offset", "leMinOff", 0, QStringLiteral("0"));
    QLineEdit* leMaxOff = field(options, "Maximum offset", "leMaxOff", 1, QStringLiteral("8000"));
    QLineEdit* leDecimation = field(options, "Pick decimation", "leDecimation", 2, QStringLiteral("6"));
    TomoWizard::checkPickSelection(leMinOff, leMaxOff, leDecimation, TomoJob_Base::declaredOptions());
    addWizardPage(&wizard, options, QStringLiteral("Options"), 10);
    auto* method = new GridLayoutWidget(3, 3);
    QRadioButton* radVNS = method->addRadioButton(QStringLiteral("Use standard VNS approach"), 0, 0);
    QRadioButton* radEikonal = method->addRadioButton(QStringLiteral("Use Eikonal solver"), 1, 0);
    radEikonal->setChecked(true);
    addWizardPage(&wizard, method, QStringLiteral("Travel time computation method"), 10);
    auto* computation = new GridLayoutWidget(3, 3);
    QRadioButton* radCPU =
        computation->addRadioButton(QStringLiteral("Run on single machine - CPU, max threads"), 0, 0);
    radCPU->setChecked(true);
    computation->addRadioButton(QStringLiteral("Run on single machine - GPU"), 1, 0)->setEnabled(false);
    computation->addRadioButton(QStringLiteral("Distributed via MPI - CPU, max threads"), 2, 0)->setEnabled(false);
    computation->addRadioButton(QStringLiteral("Distributed via MPI - GPU"), 3, 0)->setEnabled(false);
    addWizardPage(&wizard, computation, QStringLiteral("Computation method"), 10);
    if (!runCheckedWizard(wizard, TomoWizard::withFieldsAccepted(wizard, {}))) return;

    auto job = std::make_shared<DataStore>();
    job->value_set("JustComputeError", "1");
    job->value_set("leMinOff", leMinOff->text().toStdString());
    job->value_set("leMaxOff", leMaxOff->text().toStdString());
    job->value_set("leDecimation", leDecimation->text().toStdString());
    job->value_set_bool("radCompVNS", radVNS->isChecked());
    job->value_set_bool("radCompEikonal", radEikonal->isChecked());
    job->value_set("Merge_Name", m_merge->mergeName());
    job->value_set("VelmoraPath", m_merge->projectPath());
    job->value_set("ModelName_VNS", m_model->modelName());
    if (radCPU->isChecked()) job->value_set("ClassName", "TomoVNSJob_CPU");
    Tools_Qt::launchSingleCPU(job);
}

void VNSAnalysisWidget::menu_Analysis_TestHTI()
{
    if (!m_merge || !m_model) return;
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* leName =
        field(grid, "New model name", "leName", 0, QString::fromStdString(m_model->modelName() + "_HTITEST"));
    QLineEdit* leMinOff = field(grid, "Minimum offset", "leMinOff", 1, QStringLiteral("0"));
    QLineEdit* leMaxOff = field(grid, "Maximum offset", "leMaxOff", 2, QStringLiteral("8000"));
    QLineEdit* leDecimation = field(grid, "Pick decimation", "leDecimation", 3, QStringLiteral("6"));
    checkOptionOnAccept(leName, QStringLiteral("New model name"), TomoJob_Base::declaredOptions(), "leName");
    TomoWizard::checkPickSelection(leMinOff, leMaxOff, leDecimation, TomoJob_Base::declaredOptions());
    // The job writes a model under this name; a refused one is mended in the dialog.
    const std::shared_ptr<Program_Merge> merge = m_merge;
    new DialogAcceptCheck(leName, [merge, leName](QWidget* parent) {
        return newModelNameAccepted(parent, merge, true, leName->text().toStdString());
    });
    WidgetDialog dialog(nullptr, QStringLiteral("Compute HTI"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string name = leName->text().toStdString();
    if (!newModelNameAccepted(this, m_merge, true, name)) return;
    auto job = std::make_shared<DataStore>();
    job->value_set("JustComputeError", "0");
    job->value_set("UseHTI", "0");
    job->value_set("TestHTI", "1");
    job->value_set("leName", name);
    job->value_set("leMinOff", leMinOff->text().toStdString());
    job->value_set("leMaxOff", leMaxOff->text().toStdString());
    job->value_set("leDecimation", leDecimation->text().toStdString());
    job->value_set("leIterations", "1");
    job->value_set("Merge_Name", m_merge->mergeName());
    job->value_set("VelmoraPath", m_merge->projectPath());
    job->value_set("ModelName_VNS", m_model->modelName());
    job->value_set("ClassName", "TomoVNSJob_CPU");
    Tools_Qt::launchSingleCPU(job);
}

}  // namespace Tarnwick
