// The tomography update wizard of the AANS analysis panel and the
// synthetic-pick job start.

#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/parameterconnector.h"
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

namespace Tarnwick {

namespace TomoWizard {

void addWizardPage(QWizard* wizard, QWidget* content, const QString& title, int stretch)
{
    auto* page = new QWizardPage;
    page->setTitle(title);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(content, stretch == 0 ? 10 : 0);
    layout->addStretch(stretch);
    wizard->addPage(page);
}

QTextBrowser* helpText(BoxLayoutWidget* panel, const QString& title, const QStringList& paragraphs,
                       const QStringList& list)
{
    HtmlPage page;
    page.html_begin(title);
    for (const QString& p : paragraphs) page.html_paragraph(p);
    if (!list.isEmpty()) page.html_list(list);
    auto* browser = new QTextBrowser;
    browser->setHtml(page.html_end());
    panel->addWidget(browser, 10);
    return browser;
}

void emptyRow(GridLayoutWidget* grid, int row) { grid->addLabel(QStringLiteral(" "), row, 0); }

QLineEdit* field(GridLayoutWidget* grid, const char* label, const char* key, int row, const QString& text)
{
    QLineEdit* edit = grid->addLabeledLineEdit(QString::fromLatin1(label), text, row);
    edit->setObjectName(QString::fromLatin1(key));
    return edit;
}

QCheckBox* box(GridLayoutWidget* grid, const char* text, const char* name, int row)
{
    QCheckBox* check = grid->addCheckBox(QString::fromLatin1(text), row, 1);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

InterpolationRows interpolationRows(GridLayoutWidget* grid, ParameterConnector_List& bindings)
{
    InterpolationRows r;
    r.chkInterpRayMin = box(grid, "Interpolate using RayPath_MinOffset", "chkInterpRayMin", 0);
    bindings.addCheckBox(r.chkInterpRayMin, "chkInterpRayMin", true);
    r.leInterpRayMin = field(grid, "Maximum allowed RayPath_MinOffset", "leInterpRayMin", 1);
    bindings.addLineEdit(r.leInterpRayMin, "leInterpRayMin", "2000");
    emptyRow(grid, 2);
    r.chkInterpRayMax = box(grid, "Interpolate using RayPath_MaxOffset", "chkInterpRayMax", 3);
    bindings.addCheckBox(r.chkInterpRayMax, "chkInterpRayMax", false);
    r.leInterpRayMax = field(grid, "Minimum allowed RayPath_MaxOffset", "leInterpRayMax", 4);
    bindings.addLineEdit(r.leInterpRayMax, "leInterpRayMax", "20000");
    emptyRow(grid, 5);
    r.chkInterpLowFold = box(grid, "Interpolate low-fold areas", "chkInterpLowFold", 6);
    bindings.addCheckBox(r.chkInterpLowFold, "chkInterpLowFold", false);
    r.leInterpLowFold = field(grid, "Minimum allowed fold", "leInterpLowFold", 7);
    bindings.addLineEdit(r.leInterpLowFold, "leInterpLowFold", "10");
    emptyRow(grid, 8);
    return r;
}

}  // namespace TomoWizard

using TomoWizard::addWizardPage;
using TomoWizard::box;
using TomoWizard::emptyRow;
using TomoWizard::field;
using TomoWizard::helpText;

void AANS_AnalysisWidget::menu_Analysis_Default()
{
    if (!m_merge || !m_model) return;
    QWizard wizard;
    std::shared_ptr<DataStore> remembered = m_merge->dataStore()->tree_get("TOMO_JOB");
    auto bindings = std::make_shared<ParameterConnector_List>();

    // 1. Options.
    auto* options = new GridLayoutWidget(3, 3);
    QLineEdit* leName = field(options, "New model name", "leName", 0);
    leName->setText(QString::fromStdString(m_model->modelName() + "_update"));
    QLineEdit* leMinOff = field(options, "Minimum offset", "leMinOff", 1);
    bindings->addLineEdit(leMinOff, "leMinOff", "200");
    QLineEdit* leMaxOff = field(options, "Maximum offset", "leMaxOff", 2);
    bindings->addLineEdit(leMaxOff, "leMaxOff", "10000");
    QLineEdit* leDecimation = field(options, "Pick decimation", "leDecimation", 3);
    bindings->addLineEdit(leDecimation, "leDecimation", "2");
    QLineEdit* lePickShift = field(options, "Pick shift (ms)", "lePickShift", 4);
    bindings->addLineEdit(lePickShift, "lePickShift", "0");
    QLineEdit* leIterations = field(options, "Number of iterations", "leIterations", 5);
    bindings->addLineEdit(leIterations, "leIterations", "15");
    QLineEdit* leShallowMaxOffset = field(options, "Direct arrival max offset", "le_shallow_max_offset", 6);
    bindings->addLineEdit(leShallowMaxOffset, "le_shallow_max_offset", "2000");
    QCheckBox* chkShallowModel = box(options, "Try to mitigate effects due to shallow models", "chkShallowModel", 7);
    QCheckBox* chkInnerZoom = box(options, "Inner offset enhancement", "chkInnerZoom", 8);
    QCheckBox* chkExperiment = box(options, "Velocity gradient update method for deep layers", "chkExperiment", 9);
    bindings->addCheckBox(chkExperiment, "chkExperiment", true);
    ComboStringList* pickVersion = options->addLabeledComboStringList(QStringLiteral("Pick version"), 10);
    pickVersion->setObjectName(QStringLiteral("PickVersion"));
    pickVersion->setStrings(Tools_Qt::toStringList(m_merge->pick_column_names()));
    pickVersion->selectText(QStringLiteral("Pick_User"));
    pickVersion->selectText(QString::fromStdString(remembered->value_get("PickVersion", "Pick_User")));
    pickVersion->setEnabled(true);
    addWizardPage(&wizard, options, QStringLiteral("Options"), 10);

    // 2. Project polygon usage.
    const bool polygonValid = m_merge->polygon_valid();
    auto* polygonPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    if (!polygonValid) {
        QLabel* note = polygonPage->addColorLabel(QString(), 0, Qt::AlignCenter);
        label_setText_red(note, QStringLiteral("NOTE - the project polygon is not defined!"));
        Tools_Qt::adjustFontSize(note, 3, false);
    }
    QRadioButton* radNoPolygon = polygonPage->addRadioButton(QStringLiteral("Do not use project polygon"), 0);
    radNoPolygon->setChecked(true);
    QRadioButton* radOutside =
        polygonPage->addRadioButton(QStringLiteral("After each iteration extrapolate outside the polygon"), 0);
    QRadioButton* radInside =
        polygonPage->addRadioButton(QStringLiteral("After each iteration interpolate inside the polygon"), 0);
    radOutside->setEnabled(polygonValid);
    radInside->setEnabled(polygonValid);
    polygonPage->addSpacing(20);
    helpText(polygonPage, QString(),
             {QStringLiteral("The \"extrapolate outside\" option may be used to, for example, mitigate taper zone "
                             "effects."),
              QStringLiteral("The \"interpolate inside\" option may be used to, for example, handle low data "
                             "quality regions.")});
    addWizardPage(&wizard, polygonPage, QStringLiteral("Project polygon usage"), 10);

    // 3. Offset range exclusion.
    auto* exclusionPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* exclusion = exclusionPage->addGridLayoutWidget(0, 3, 3);
    QCheckBox* chkExcludeOffset = box(exclusion, "Exclude picks inside offset range", "chkExcludeOffset", 0);
    bindings->addCheckBox(chkExcludeOffset, "chkExcludeOffset", false);
    QLineEdit* leExcludeMinOff = field(exclusion, "Exclusion minimum offset", "leExcludeMinOff", 1);
    bindings->addLineEdit(leExcludeMinOff, "leExcludeMinOff", "4000");
    QLineEdit* leExcludeMaxOff = field(exclusion, "Exclusion maximum offset", "leExcludeMaxOff", 2);
    bindings->addLineEdit(leExcludeMaxOff, "leExcludeMaxOff", "7000");
    exclusionPage->addSpacing(20);
    helpText(exclusionPage, QString(),
             {QStringLiteral("This rarely used option allows the inversion to ignore picks inside a given offset "
                             "range"),
              QStringLiteral("It could be used, for example, to skip offset regions where shingling is "
                             "particularly bad")});
    addWizardPage(&wizard, exclusionPage, QStringLiteral("Offset range exclusion"), 0);

    // 4. Velocity constraints.
    auto* constraints = new GridLayoutWidget(3, 3);
    QCheckBox* chkForceIncrease = box(constraints, "Force velocity to increase with depth", "chkForceIncrease", 0);
    bindings->addCheckBox(chkForceIncrease, "chkForceIncrease", true);
    QLineEdit* leIncreaseFactor = field(constraints, "Layer to layer increase ratio", "leIncreaseFactor", 1);
    bindings->addLineEdit(leIncreaseFactor, "leIncreaseFactor", "1.00");
    emptyRow(constraints, 2);
    QLineEdit* leMinVel = field(constraints, "Minimum allowed velocity", "leMinVel", 3);
    bindings->addLineEdit(leMinVel, "leMinVel", "800");
    QLineEdit* leMaxVel = field(constraints, "Maximum allowed velocity", "leMaxVel", 4);
    bindings->addLineEdit(leMaxVel, "leMaxVel", "20000");
    addWizardPage(&wizard, constraints, QStringLiteral("Velocity constraints"), 10);

    // 5. Velocity smoothing.
    auto* smoothing = new GridLayoutWidget(3, 3);
    QCheckBox* chkSmooth = box(smoothing, "Smooth horizontally after each iteration", "chkSmooth", 0);
    bindings->addCheckBox(chkSmooth, "chkSmooth", true);
    QLineEdit* leSmoothRadTop =
        field(smoothing, "Horizontal smoothing radius, top layer (nodes)", "leSmoothRadTop", 1);
    bindings->addLineEdit(leSmoothRadTop, "leSmoothRadTop", "1");
    QLineEdit* leSmoothRadBottom =
        field(smoothing, "Horizontal smoothing radius, bottom layer (nodes)", "leSmoothRadBottom", 2);
    bindings->addLineEdit(leSmoothRadBottom, "leSmoothRadBottom", "1");
    emptyRow(smoothing, 3);
    QCheckBox* chkSmoothV = box(smoothing, "Smooth vertically after each iteration", "chkSmoothV", 4);
    bindings->addCheckBox(chkSmoothV, "chkSmoothV", false);
    QLineEdit* leSmoothVRad = field(smoothing, "Vertical smoothing radius (nodes)", "leSmoothVRad", 5);
    bindings->addLineEdit(leSmoothVRad, "leSmoothVRad", "1");
    QLineEdit* leSmoothVStrength =
        field(smoothing, "Vertical smoothing strength (e.g. 0.2 weak, 2.0 strong)", "leSmoothVStrength", 6);
    bindings->addLineEdit(leSmoothVStrength, "leSmoothVStrength", "0.1");
    addWizardPage(&wizard, smoothing, QStringLiteral("Velocity smoothing"), 10);

    // 6. Inversion constraint.
    auto* blendPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QCheckBox* chkBlend = blendPage->addCheckBox(QStringLiteral("Apply constraining blending function"), 0);
    chkBlend->setObjectName(QStringLiteral("UseBlendFunction"));
    chkBlend->setEnabled(m_model->threeD_exists("BlendFunction"));
    blendPage->addSpacing(10);
    helpText(blendPage, QStringLiteral("Constraining tomographic inversions"),
             {QStringLiteral("Tomographic inversions may be constrained using a spatially varying blending "
                             "function.") +
              QStringLiteral(" This function must be predefined")},
             {QStringLiteral("INPUT(X) is the user-defined constraining velocity function"),
              QStringLiteral("B(X) is the user-defined blending function  (between 0 and 1)"),
              QStringLiteral("Set TOMO_INPUT(X) = INPUT(X)"),
              QStringLiteral("Inversion loop step 1: TOMO_OUTPUT(X) = Single-loop inversion of TOMO_INPUT(X)"),
              QStringLiteral("Inversion loop step 2: OUTPUT(X) = INPUT(X) * B(X) + (1 - B(X)) * TOMO_OUTPUT(X)"),
              QStringLiteral("Inversion loop step 3: Set TOMO_INPUT(X) = OUTPUT(X)"),
              QStringLiteral("Inversion loop step 4: Go back to step 1 until all loops done"),
              QStringLiteral("Inversion loop step 5: Final result = OUTPUT(X)")});
    addWizardPage(&wizard, blendPage, QStringLiteral("Inversion constraint"), 0);

    // 7. Depth weighting scheme.
    auto* weightingPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* weighting = weightingPage->addGridLayoutWidget(0, 3, 3);
    QRadioButton* radWeightDepthSq =
        weighting->addRadioButton(QStringLiteral("Weight using (NodeDepth * NodeDepth) - varies along path"), 0, 1);
    radWeightDepthSq->setChecked(true);
    QRadioButton* radWeightDepth =
        weighting->addRadioButton(QStringLiteral("Weight using NodeDepth - varies along path"), 1, 1);
    weighting->addRadioButton(QStringLiteral("Weight using trace offset"), 2, 1);
    QRadioButton* radWeightVelSq =
        weighting->addRadioButton(QStringLiteral("Weight using 1 / (NodeVelocity * NodeVelocity)"), 3, 1);
    helpText(weightingPage, QStringLiteral("Raypath weighting method"),
             {QStringLiteral("The raypath update method determines how the traveltime errors are distributed "
                             "through the model."),
              QStringLiteral("NodeDepth is the depth to the node under consideration. NodeDepth varies along the "
                             "raypath - ") +
                  QStringLiteral("it is close to zero near the shot/station, larger near the trace midpoint"),
              QStringLiteral("The (NodeDepth*NodeDepth) option is a newer approach that seems to provide better "
                             "near ") +
                  QStringLiteral(" surface resolution, and may handle velocity inversions better"),
              QStringLiteral("The trace offset method is the standard legacy approach and is provided for "
                             "backwards compatibility")});
    addWizardPage(&wizard, weightingPage, QStringLiteral("Depth weighting scheme"), 10);

    // 8. Velocity interpolation options.
    auto* interpolationPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* interpolation = interpolationPage->addGridLayoutWidget(0, 3, 3);
    const TomoWizard::InterpolationRows interp = TomoWizard::interpolationRows(interpolation, *bindings);
    helpText(interpolationPage, QStringLiteral("Interpolation method"),
             {QStringLiteral("Interpolating the velocity field may significantly increase final quality. ") +
                  QStringLiteral("The interpolation is applied at the end of each iteration"),
              QStringLiteral("RayPath_MinOffset and RayPath_MaxOffset may be viewed using the \"2D array\" "
                             "option ") +
                  QStringLiteral(" in the Map display window")});
    addWizardPage(&wizard, interpolationPage, QStringLiteral("Velocity interpolation options"), 10);

    // 9. Computation method.
    auto* computation = new GridLayoutWidget(3, 3);
    QLineEdit* leMaxThreads = field(computation, "Maximum threads (if running on single machine)", "leMaxThreads", 0);
    leMaxThreads->setText(QStringLiteral("30"));
    emptyRow(computation, 1);
    QRadioButton* radCPU =
        computation->addRadioButton(QStringLiteral("Run on single machine - CPU, max threads"), 2, 0);
    radCPU->setChecked(true);
    QRadioButton* radMPI = computation->addRadioButton(QStringLiteral("Distributed via MPI - standard approach"), 3, 0);
    QRadioButton* radSlurm = computation->addRadioButton(QStringLiteral("Distributed via MPI - Slurm"), 4, 0);
    addWizardPage(&wizard, computation, QStringLiteral("Computation method"), 10);

    bindings->load(remembered);
    if (wizard.exec() != QDialog::Accepted) return;

    // The job writes the model under this name: it must be one folder name.
    if (!Tools_Qt::pathNameAccepted(this, QStringLiteral("New model name"), leName->text())) return;

    bindings->save(remembered);
    remembered->value_set("PickVersion", pickVersion->currentText().toStdString());
    m_merge->modelGrid_save();

    auto job = std::make_shared<DataStore>();
    auto text = [&](const char* key, QLineEdit* edit) { job->value_set(key, edit->text().toStdString()); };
    auto flag = [&](const char* key, bool on) { job->value_set_bool(key, on); };
    job->value_set("JustComputeError", "0");
    job->value_set("TestHTI", "0");
    text("leMaxThreads", leMaxThreads);
    text("leName", leName);
    text("leMinOff", leMinOff);
    text("leMaxOff", leMaxOff);
    text("leDecimation", leDecimation);
    text("lePickShift", lePickShift);
    text("leIterations", leIterations);
    flag("chkExcludeOffset", chkExcludeOffset->isChecked());
    text("leExcludeMinOff", leExcludeMinOff);
    text("leExcludeMaxOff", leExcludeMaxOff);
    flag("chkExperiment", chkExperiment->isChecked());
    job->value_set("Pick_Name", pickVersion->currentText().toStdString());
    flag("rad_outside_polygon", radOutside->isChecked());
    flag("rad_inside_polygon", radInside->isChecked());
    job->value_set("chkEdgeStabilization", "0");
    flag("radWeightDepth", radWeightDepth->isChecked());
    flag("radWeightDepthSq", radWeightDepthSq->isChecked());
    flag("radWeightVelSq", radWeightVelSq->isChecked());
    text("le_shallow_max_offset", leShallowMaxOffset);
    flag("chkSmooth", chkSmooth->isChecked());
    text("leSmoothRadTop", leSmoothRadTop);
    text("leSmoothRadBottom", leSmoothRadBottom);
    flag("chkSmoothV", chkSmoothV->isChecked());
    text("leSmoothVRad", leSmoothVRad);
    text("leSmoothVStrength", leSmoothVStrength);
    flag("chkInnerZoom", chkInnerZoom->isChecked() && chkForceIncrease->isChecked());
    flag("chkShallowModel", chkShallowModel->isChecked());
    flag("UseBlendFunction", chkBlend->isChecked());
    flag("ForceIncrease", chkForceIncrease->isChecked());
    text("leIncreaseFactor", leIncreaseFactor);
    text("leMinVel", leMinVel);
    text("leMaxVel", leMaxVel);
    flag("chkInterpLowFold", interp.chkInterpLowFold->isChecked());
    text("leInterpLowFold", interp.leInterpLowFold);
    flag("chkInterpRayMin", interp.chkInterpRayMin->isChecked());
    text("leInterpRayMin", interp.leInterpRayMin);
    flag("chkInterpRayMax", interp.chkInterpRayMax->isChecked());
    text("leInterpRayMax", interp.leInterpRayMax);
    job->value_set("Merge_Name", m_merge->mergeName());
    job->value_set("VelmoraPath", m_merge->projectPath());
    job->value_set("ModelName_AANS", m_model->modelName());

    if (radCPU->isChecked()) {
        job->value_set("ClassName", "AANS_Job_CPU");
        Tools_Qt::launchSingleCPU(job);
        return;
    }
    job->value_set("TomoType", "AANS");
    job->value_set("ProcessMPI", "ProcessMPI_AANS");
    job->value_set("JobCreationDate", timestamp_string());
    VelmoraFileSystem::instance().dataStore_save(path_dovrik_mpi_data(), job);
    if (!radSlurm->isChecked()) return;
    (void)radMPI;
    auto* slurm = new SlurmJobPrepWidget(m_merge->mergeName() + "_AANS_" + m_model->modelName());
    WidgetDialog dialog(nullptr, QStringLiteral("Slurm options"), slurm);
    dialog.exec();
    if (dialog.m_accepted) slurm->prep_slurm();
}

void AANS_AnalysisWidget::menu_Analysis_SynPicks()
{
    if (!m_merge || !m_model) return;
    auto job = std::make_shared<DataStore>();
    job->value_set("Merge_Name", m_merge->mergeName());
    job->value_set("VelmoraPath", m_merge->projectPath());
    job->value_set("ModelName_AANS", m_model->modelName());
    job->value_set("ClassName", "AANS_Job_SyntheticPick");
    Tools_Qt::launchSingleCPU(job);
}

}  // namespace Tarnwick
