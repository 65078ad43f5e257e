// The tomography update wizard of the AANS analysis panel and the
// synthetic-pick job start.

#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/Job/TomoAANS/aans_job_cpu.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/parameterconnector.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Shell/shelltools.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

#include <algorithm>
#include <utility>

namespace Tarnwick {

namespace TomoWizard {

// The stretch decides who gets the spare height. With 0 the content is added with factor 10 and
// fills the page; with any other value, such as 10, the content gets factor 0 and the trailing
// spacer pushes it to the top. The check moves into the page, and the wizard owns the page, with
// the content in it, once addPage has run.
void addWizardPage(QWizard* wizard, QWidget* content, const QString& title, int stretch, Check check)
{
    QWizardPage* page = checkedWizardPage(std::move(check));
    page->setTitle(title);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(content, stretch == 0 ? 10 : 0);
    layout->addStretch(stretch);
    wizard->addPage(page);
}

// Builds one check for the whole wizard out of the checks registered on its fields and an optional
// extra one. The fields are asked first, so a refused field ends the test before the extra check
// is called. An empty extra check counts as accepted. The wizard is captured by reference, so the
// returned check must not outlive it.
Check withFieldsAccepted(QWizard& wizard, Check check)
{
    return [&wizard, check = std::move(check)](QWidget* parent) {
        return fieldsAccepted(&wizard) && (!check || check(parent));
    };
}

// The HTML is assembled first and handed over in one piece, because html_end() yields the finished
// text. An empty list is left out altogether, so callers with paragraphs alone pass none. The
// browser takes factor 10 in the panel, which lets it absorb the height the controls above it
// leave.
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

// A grid row without any widget would collapse, so a label holding one blank keeps a line's height
// as a separator. The row given must not be used by another widget in column 0.
void emptyRow(GridLayoutWidget* grid, int row) { grid->addLabel(QStringLiteral(" "), row, 0); }

// The key doubles as the object name, so a field can be found by the same string that its setting
// uses. Nothing is bound or checked here; boundField and optionField add those on top.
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

namespace {

// A labelled line edit bound to its key's remembered value.
QLineEdit* boundField(GridLayoutWidget* grid, ParameterConnector_List& bindings, const char* label, const char* key,
                      int row, const char* initial)
{
    // The edit is made without its text, since the initial value goes to the binding and not to
    // the widget. The binding holds the bare pointer, so the list must not be loaded or saved
    // after the wizard's widgets are gone.
    QLineEdit* edit = field(grid, label, key, row);
    bindings.addLineEdit(edit, key, initial);
    return edit;
}

// The checkbox twin of boundField: one key names the widget and its remembered value, and the
// initial state is handed to the binding.
QCheckBox* boundBox(GridLayoutWidget* grid, ParameterConnector_List& bindings, const char* text, const char* key,
                    int row, bool initial)
{
    QCheckBox* check = box(grid, text, key, row);
    bindings.addCheckBox(check, key, initial);
    return check;
}

// The same, refused on Next unless the job's declaration of `key` takes it,
// said under its label.
QLineEdit* optionField(GridLayoutWidget* grid, ParameterConnector_List& bindings, const char* label, const char* key,
                       int row, const char* initial, const JobOptions& declared)
{
    // One key serves three purposes here: object name, remembered setting and lookup in the job's
    // declared options. Changing it in one place alone would detach the field from its saved value
    // or from its limits.
    QLineEdit* edit = boundField(grid, bindings, label, key, row, initial);
    checkOptionOnAccept(edit, QString::fromLatin1(label), declared, key);
    return edit;
}

// The checks of `edit` are asked only while `box` is ticked.
void askWhileTicked(QLineEdit* edit, QCheckBox* box)
{
    // The box is read at the moment the check is asked, so ticking or clearing it later takes
    // effect without registering anything again. The lambda keeps a bare pointer, which holds
    // because box and edit sit in the same wizard.
    askChecksWhile(edit, [box] { return box->isChecked(); });
}

// Stores the text as typed, with no conversion to a number, so "2000" reaches the job as those
// four characters. Range and format therefore depend on the checks registered on the edit.
void writeText(DataStore& job, const char* key, const QLineEdit* edit)
{
    job.value_set(key, edit->text().toStdString());
}

}  // namespace

// Lays out three pairs of box and limit on rows 0 to 7, with blank rows between them and one
// after. The returned struct holds bare pointers to widgets that belong to the grid, so it may be
// used only while the wizard exists; menu_Analysis_Default reads it before its local wizard goes
// out of scope.
InterpolationRows interpolationRows(GridLayoutWidget* grid, ParameterConnector_List& bindings,
                                    const JobOptions& declared)
{
    InterpolationRows r;
    r.chkInterpRayMin =
        boundBox(grid, bindings, "Interpolate using RayPath_MinOffset", "chkInterpRayMin", 0, true);
    r.leInterpRayMin =
        optionField(grid, bindings, "Maximum allowed RayPath_MinOffset", "leInterpRayMin", 1, "2000", declared);
    emptyRow(grid, 2);
    r.chkInterpRayMax =
        boundBox(grid, bindings, "Interpolate using RayPath_MaxOffset", "chkInterpRayMax", 3, false);
    r.leInterpRayMax =
        optionField(grid, bindings, "Minimum allowed RayPath_MaxOffset", "leInterpRayMax", 4, "20000", declared);
    emptyRow(grid, 5);
    r.chkInterpLowFold = boundBox(grid, bindings, "Interpolate low-fold areas", "chkInterpLowFold", 6, false);
    r.leInterpLowFold = optionField(grid, bindings, "Minimum allowed fold", "leInterpLowFold", 7, "10", declared);
    emptyRow(grid, 8);
    // The job reads each value only with its box ticked.
    askWhileTicked(r.leInterpRayMin, r.chkInterpRayMin);
    // Tying each limit to its own box lets the user move on with an unusable number in a field
    // whose option is off.
    askWhileTicked(r.leInterpRayMax, r.chkInterpRayMax);
    askWhileTicked(r.leInterpLowFold, r.chkInterpLowFold);
    return r;
}

// All six keys are written whatever the boxes say. A limit whose box is clear has not been
// checked, so a reader of the job must look at the flag before it uses the number.
void InterpolationRows::write(DataStore& job) const
{
    job.value_set_bool("chkInterpLowFold", chkInterpLowFold->isChecked());
    job.value_set("leInterpLowFold", leInterpLowFold->text().toStdString());
    job.value_set_bool("chkInterpRayMin", chkInterpRayMin->isChecked());
    job.value_set("leInterpRayMin", leInterpRayMin->text().toStdString());
    job.value_set_bool("chkInterpRayMax", chkInterpRayMax->isChecked());
    job.value_set("leInterpRayMax", leInterpRayMax->text().toStdString());
}

// The grid is filled before the help text is added, which puts the controls above the explanation.
// viewingNote becomes the second paragraph, so each caller can say where the ray path arrays are
// to be seen. The rows stay valid after the return because the page belongs to the wizard.
InterpolationRows addInterpolationPage(QWizard* wizard, ParameterConnector_List& bindings,
                                       const JobOptions& declared, const QString& viewingNote)
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    const InterpolationRows rows = interpolationRows(page->addGridLayoutWidget(0, 3, 3), bindings, declared);
    helpText(page, QStringLiteral("Interpolation method"),
             {QStringLiteral("Interpolating the velocity field may significantly increase final quality. ") +
                  QStringLiteral("The interpolation is applied at the end of each iteration"),
              viewingNote});
    addWizardPage(wizard, page, QStringLiteral("Velocity interpolation options"), 10);
    return rows;
}

// The position of an entry in this list is what later counts: ConstraintRows::write turns the
// current index into a layer number. The strings must therefore be passed in layer order, without
// entries left out.
ComboStringList* layerList(GridLayoutWidget* grid, const char* label, const char* name, int row,
                           const QStringList& layers)
{
    ComboStringList* list = grid->addLabeledComboStringListFrom(QString::fromLatin1(label), row, layers);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}


// Takes edits that already exist, so the same three checks can be put on fields made in another
// way than by pickRows. The labels given here are the ones used to name a refused field and should
// match those on the page.
void checkPickSelection(QLineEdit* minOff, QLineEdit* maxOff, QLineEdit* decimation, const JobOptions& declared)
{
    checkOptionOnAccept(minOff, QStringLiteral("Minimum offset"), declared, "leMinOff");
    checkOptionOnAccept(maxOff, QStringLiteral("Maximum offset"), declared, "leMaxOff");
    checkOptionOnAccept(decimation, QStringLiteral("Pick decimation"), declared, "leDecimation");
}

// The caller's row counter is advanced by one for each of the five fields. Starting at 1, as
// menu_Analysis_Default does, the fields take rows 1 to 5 and the counter comes back as 6, the
// next free row.
PickRows pickRows(GridLayoutWidget* grid, ParameterConnector_List& bindings, int& row, const JobOptions& declared)
{
    PickRows r;
    // The first three fields are bound without a check, because checkPickSelection registers
    // theirs below. Using optionField for them as well would register each check twice.
    r.leMinOff = boundField(grid, bindings, "Minimum offset", "leMinOff", row++, "200");
    r.leMaxOff = boundField(grid, bindings, "Maximum offset", "leMaxOff", row++, "10000");
    r.leDecimation = boundField(grid, bindings, "Pick decimation", "leDecimation", row++, "2");
    checkPickSelection(r.leMinOff, r.leMaxOff, r.leDecimation, declared);
    r.lePickShift = optionField(grid, bindings, "Pick shift (ms)", "lePickShift", row++, "0", declared);
    r.leIterations = optionField(grid, bindings, "Number of iterations", "leIterations", row++, "15", declared);
    return r;
}

// Writes under the same keys that pickRows gave the fields, so the declared limits that were
// checked belong to the very values the job receives.
void PickRows::write(DataStore& job) const
{
    writeText(job, "leMinOff", leMinOff);
    writeText(job, "leMaxOff", leMaxOff);
    writeText(job, "leDecimation", leDecimation);
    writeText(job, "lePickShift", lePickShift);
    writeText(job, "leIterations", leIterations);
}

// Builds the box and its two limits and adds the page to the wizard. The stretch of 0 gives the
// page's spare height to the content, and within it to the help text.
ExclusionRows addExclusionPage(QWizard* wizard, ParameterConnector_List& bindings, const JobOptions& declared)
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = page->addGridLayoutWidget(0, 3, 3);
    ExclusionRows r;
    r.chkExcludeOffset = boundBox(grid, bindings, "Exclude picks inside offset range", "chkExcludeOffset", 0, false);
    r.leExcludeMinOff =
        optionField(grid, bindings, "Exclusion minimum offset", "leExcludeMinOff", 1, "4000", declared);
    r.leExcludeMaxOff =
        optionField(grid, bindings, "Exclusion maximum offset", "leExcludeMaxOff", 2, "7000", declared);
    // The job excludes picks by them only with the box ticked.
    askWhileTicked(r.leExcludeMinOff, r.chkExcludeOffset);
    // Both limits follow the one box, so with it clear neither is asked, and the defaults 4000 and
    // 7000 or any other text may stay in place.
    askWhileTicked(r.leExcludeMaxOff, r.chkExcludeOffset);
    page->addSpacing(20);
    helpText(page, QString(),
             {QStringLiteral("This rarely used option allows the inversion to ignore picks inside a given offset "
                             "range"),
              QStringLiteral("It could be used, for example, to skip offset regions where shingling is "
                             "particularly bad")});
    addWizardPage(wizard, page, QStringLiteral("Offset range exclusion"), 0);
    return r;
}

// The limits go into the job even with the box clear; the flag written first tells whether they
// apply.
void ExclusionRows::write(DataStore& job) const
{
    job.value_set_bool("chkExcludeOffset", chkExcludeOffset->isChecked());
    writeText(job, "leExcludeMinOff", leExcludeMinOff);
    writeText(job, "leExcludeMaxOff", leExcludeMaxOff);
}

// The layer list is optional: with a null pointer the combo box is not made and the rows below
// move up. Without it the blank is on row 2 and the velocity limits on 3 and 4; with it they are
// on 3, 4 and 5. That is why the rows are counted and not fixed.
ConstraintRows addConstraintPage(QWizard* wizard, ParameterConnector_List& bindings, const JobOptions& declared,
                                 const QStringList* layers)
{
    auto* grid = new GridLayoutWidget(3, 3);
    ConstraintRows r;
    int row = 0;
    r.chkForceIncrease =
        boundBox(grid, bindings, "Force velocity to increase with depth", "chkForceIncrease", row++, true);
    r.leIncreaseFactor =
        optionField(grid, bindings, "Layer to layer increase ratio", "leIncreaseFactor", row++, "1.00", declared);
    if (layers)
        r.increaseLayer = layerList(grid, "First layer to force increase", "comboIncreaseLayer", row++, *layers);
    emptyRow(grid, row++);
    r.leMinVel = optionField(grid, bindings, "Minimum allowed velocity", "leMinVel", row++, "800", declared);
    r.leMaxVel = optionField(grid, bindings, "Maximum allowed velocity", "leMaxVel", row++, "20000", declared);
    addWizardPage(wizard, grid, QStringLiteral("Velocity constraints"), 10);
    return r;
}

// The combo's index counts from 0 and the job's layers from 1, so the third entry, index 2, is
// written as 3. An empty combo reports -1, which is raised to 0 and written as layer 1. Without a
// combo the layer key is left out of the job.
void ConstraintRows::write(DataStore& job) const
{
    // The job's key is "ForceIncrease", while the remembered setting and the widget are called
    // "chkForceIncrease". The two names are not interchangeable.
    job.value_set_bool("ForceIncrease", chkForceIncrease->isChecked());
    writeText(job, "leIncreaseFactor", leIncreaseFactor);
    // The job counts layers from 1.
    if (increaseLayer) job.value_set_int("comboIncreaseLayer", std::max(increaseLayer->currentIndex(), 0) + 1);
    writeText(job, "leMinVel", leMinVel);
    writeText(job, "leMaxVel", leMaxVel);
}

// The caller says whether the model has a blending function. Without one the box is disabled, and
// since it starts clear it stays clear, so the job is told not to blend.
QCheckBox* addBlendPage(QWizard* wizard, bool blendFunctionExists)
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QCheckBox* chkBlend = page->addCheckBox(QStringLiteral("Apply constraining blending function"), 0);
    chkBlend->setObjectName(QStringLiteral("UseBlendFunction"));
    chkBlend->setEnabled(blendFunctionExists);
    page->addSpacing(10);
    // By the formula in this text, B(X) = 1 pins a node to the input and B(X) = 0 leaves it to the
    // inversion. With B(X) = 0.25, an input of 2000 and an inversion result of 2400, the output is
    // 500 + 1800 = 2300, and the next loop starts from that.
    helpText(page, QStringLiteral("Constraining tomographic inversions"),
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
    addWizardPage(wizard, page, QStringLiteral("Inversion constraint"), 0);
    return chkBlend;
}

// The fourth button exists only if the caller asks for it; otherwise its pointer stays unset and
// write() leaves out its key. The buttons exclude one another, so with the first one ticked here
// there is a choice from the start. None of this is bound, so the page opens the same way each
// time.
WeightingRows addWeightingPage(QWizard* wizard, bool velocitySquared)
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = page->addGridLayoutWidget(0, 3, 3);
    WeightingRows r;
    r.radWeightDepthSq =
        grid->addRadioButton(QStringLiteral("Weight using (NodeDepth * NodeDepth) - varies along path"), 0, 1);
    r.radWeightDepthSq->setChecked(true);
    r.radWeightDepth = grid->addRadioButton(QStringLiteral("Weight using NodeDepth - varies along path"), 1, 1);
    // No pointer is kept to the trace offset button, because the job has no key for it here: it is
    // what remains when none of the others is chosen.
    grid->addRadioButton(QStringLiteral("Weight using trace offset"), 2, 1);
    if (velocitySquared)
        r.radWeightVelSq =
            grid->addRadioButton(QStringLiteral("Weight using 1 / (NodeVelocity * NodeVelocity)"), 3, 1);
    helpText(page, QStringLiteral("Raypath weighting method"),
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
    addWizardPage(wizard, page, QStringLiteral("Depth weighting scheme"), 10);
    return r;
}

// Trace offset is written by implication. With that button ticked the flags written are all false,
// and a reader of the job must take this as a choice and not as a missing setting.
void WeightingRows::write(DataStore& job) const
{
    job.value_set_bool("radWeightDepth", radWeightDepth->isChecked());
    job.value_set_bool("radWeightDepthSq", radWeightDepthSq->isChecked());
    if (radWeightVelSq) job.value_set_bool("radWeightVelSq", radWeightVelSq->isChecked());
}

// The two radius labels and defaults come from the caller, since what the top and bottom radius
// refer to may differ between wizards. The keys are fixed, so wizards that share one settings
// store also share the remembered values.
SmoothingRows smoothingRows(GridLayoutWidget* grid, ParameterConnector_List& bindings, const JobOptions& declared,
                            const char* topLabel, const char* topDefault, const char* bottomLabel,
                            const char* bottomDefault)
{
    SmoothingRows r;
    r.chkSmooth = boundBox(grid, bindings, "Smooth horizontally after each iteration", "chkSmooth", 0, true);
    r.leSmoothRadTop = optionField(grid, bindings, topLabel, "leSmoothRadTop", 1, topDefault, declared);
    r.leSmoothRadBottom = optionField(grid, bindings, bottomLabel, "leSmoothRadBottom", 2, bottomDefault, declared);
    emptyRow(grid, 3);
    r.chkSmoothV = boundBox(grid, bindings, "Smooth vertically after each iteration", "chkSmoothV", 4, false);
    r.leSmoothVRad =
        optionField(grid, bindings, "Vertical smoothing radius (nodes)", "leSmoothVRad", 5, "1", declared);
    r.leSmoothVStrength = optionField(grid, bindings, "Vertical smoothing strength (e.g. 0.2 weak, 2.0 strong)",
                                      "leSmoothVStrength", 6, "0.1", declared);
    // The jobs smooth vertically with them only with the box ticked.
    askWhileTicked(r.leSmoothVRad, r.chkSmoothV);
    // Radius and strength both hang on the vertical box; the two horizontal radii above are
    // checked regardless of theirs.
    askWhileTicked(r.leSmoothVStrength, r.chkSmoothV);
    return r;
}

// Values are written whether or not their box is ticked, with chkSmooth and chkSmoothV telling the
// job which of them count.
void SmoothingRows::write(DataStore& job) const
{
    job.value_set_bool("chkSmooth", chkSmooth->isChecked());
    writeText(job, "leSmoothRadTop", leSmoothRadTop);
    writeText(job, "leSmoothRadBottom", leSmoothRadBottom);
    job.value_set_bool("chkSmoothV", chkSmoothV->isChecked());
    writeText(job, "leSmoothVRad", leSmoothVRad);
    writeText(job, "leSmoothVStrength", leSmoothVStrength);
}

// The hardware count is raised to at least 0 before the cast to unsigned. Without that, a count of
// -1 would become 4294967295 and look like a huge machine. The value 30 is handed to
// worker_thread_count as the upper limit.
int defaultThreadCount(int hardwareThreads)
{
    constexpr unsigned kMostThreads = 30;
    return static_cast<int>(worker_thread_count(kMostThreads, static_cast<unsigned>(std::max(hardwareThreads, 0))));
}

ComputationRows addComputationPage(QWizard* wizard, bool slurm, const JobOptions& declared)
{
    auto* grid = new GridLayoutWidget(3, 3);
    ComputationRows r;
    // The machine's threads, but at least what the job takes: on a smaller
    // machine the page opens with the job's least count, not one its
    // launcher would refuse.
    int64_t threads = defaultThreadCount(QThread::idealThreadCount());
    // The declared minimum wins over a smaller machine count: with 2 threads found and a minimum
    // of 4, the field would open with 4. If the job declares no such option, the machine's count
    // stands.
    if (const JobOption* option = declared.find("leMaxThreads"))
        threads = std::max(threads, static_cast<int64_t>(option->minimum));
    // This field is not put in the bindings, so its text is worked out afresh for the machine at
    // hand and not taken from an earlier run.
    r.leMaxThreads =
        field(grid, "Maximum threads (if running on single machine)", "leMaxThreads", 0, QString::number(threads));
    checkOptionOnAccept(r.leMaxThreads, QStringLiteral("Maximum threads (if running on single machine)"), declared,
                        "leMaxThreads");
    emptyRow(grid, 1);
    r.radCPU = grid->addRadioButton(QStringLiteral("Run on single machine - CPU, max threads"), 2, 0);
    r.radCPU->setChecked(true);
    r.radMPI = grid->addRadioButton(QStringLiteral("Distributed via MPI - standard approach"), 3, 0);
    r.radSlurm = grid->addRadioButton(QStringLiteral("Distributed via MPI - Slurm"), 4, 0);
    // A false flag keeps the Slurm button visible but not selectable, so radSlurm can be read
    // without a null test.
    r.radSlurm->setEnabled(slurm);
    addWizardPage(wizard, grid, QStringLiteral("Computation method"), 10);
    return r;
}

// Adds three keys to the caller's own job object and then saves it, so the caller sees them too.
// For the type "AANS" the process name becomes "ProcessMPI_AANS". The keys must be set before the
// save, as later changes would not be in the record; the result of the save is handed back.
bool saveClusterJob(const std::shared_ptr<DataStore>& job, const char* type)
{
    job->value_set("TomoType", type);
    job->value_set("ProcessMPI", std::string("ProcessMPI_") + type);
    job->value_set("JobCreationDate", timestamp_string());
    return VelmoraFileSystem::instance().dataStore_save(ShellTools::mpi_record_path(), job);
}

}  // namespace TomoWizard

using TomoWizard::addWizardPage;
using TomoWizard::box;
using TomoWizard::emptyRow;
using TomoWizard::field;
using TomoWizard::helpText;

// Runs in three stages: build all pages, show the wizard, then turn the answers into a job and
// hand it on. Nothing is stored or started until the wizard is accepted. The wizard is a local
// object that owns the pages, so every widget pointer collected here is good until the function
// returns.
void AANS_AnalysisWidget::menu_Analysis_Default()
{
    if (!m_merge || !m_model) return;
    QWizard wizard;
    wizard.setWindowTitle(QStringLiteral("Batch job: Launch model update"));
    // The remembered answers live in a subtree of the merge's own data store. Changing them alters
    // the store in memory, and the later modelGrid_save call is what is relied on to keep them.
    std::shared_ptr<DataStore> remembered = m_merge->dataStore()->tree_get("TOMO_JOB");
    auto bindings = std::make_shared<ParameterConnector_List>();

    // 1. Options.
    auto* options = new GridLayoutWidget(3, 3);
    QLineEdit* leName = field(options, "New model name", "leName", 0);
    // The proposed name comes from the open model, so "Base" gives "Base_update". It is not bound,
    // because a name remembered from another model would be misleading here.
    leName->setText(QString::fromStdString(m_model->modelName() + "_update"));
    int row = 1;
    const JobOptions& declared = AANS_Job_Base::declaredOptions();
    checkOptionOnAccept(leName, QStringLiteral("New model name"), declared, "leName");
    const TomoWizard::PickRows picks = TomoWizard::pickRows(options, *bindings, row, declared);
    // Row 6 is the value the counter has after pickRows. From here the rows are fixed numbers, so
    // a field added to pickRows means moving these down as well.
    QLineEdit* leShallowMaxOffset = field(options, "Direct arrival max offset", "le_shallow_max_offset", 6);
    bindings->addLineEdit(leShallowMaxOffset, "le_shallow_max_offset", "2000");
    checkOptionOnAccept(leShallowMaxOffset, QStringLiteral("Direct arrival max offset"), declared,
                        "le_shallow_max_offset");
    QCheckBox* chkShallowModel = box(options, "Try to mitigate effects due to shallow models", "chkShallowModel", 7);
    QCheckBox* chkInnerZoom = box(options, "Inner offset enhancement", "chkInnerZoom", 8);
    QCheckBox* chkExperiment = box(options, "Velocity gradient update method for deep layers", "chkExperiment", 9);
    bindings->addCheckBox(chkExperiment, "chkExperiment", true);
    ComboStringList* pickVersion = options->addLabeledComboStringList(QStringLiteral("Pick version"), 10);
    pickVersion->setObjectName(QStringLiteral("PickVersion"));
    // The list is filled with the last used version as the wanted choice, or "Pick_User" if none
    // was remembered. It is handled by hand because the bindings here take just line edits and
    // checkboxes.
    pickVersionList_fill(pickVersion, m_merge.get(), QString::fromStdString(remembered->value_get("PickVersion", "Pick_User")));
    pickVersion->setEnabled(true);
    // The job writes the model under this name: it must be one folder name.
    const TomoWizard::Check nameCheck = [leName](QWidget* parent) {
        // The name is read when the check runs, not when it is made, so the text tested is what
        // the user has typed by then.
        return Tools_Qt::pathNameAccepted(parent, QStringLiteral("New model name"), leName->text());
    };
    addWizardPage(&wizard, options, QStringLiteral("Options"), 10, nameCheck);

    // 2. Project polygon usage.
    const bool polygonValid = m_merge->polygon_valid();
    auto* polygonPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    if (!polygonValid) {
        QLabel* note = polygonPage->addColorLabel(QString(), 0, Qt::AlignCenter);
        label_setText_red(note, QStringLiteral("NOTE - the project polygon is not defined!"));
        Tools_Qt::adjustFontSize(note, 3, false);
    }
    QRadioButton* radNoPolygon = polygonPage->addRadioButton(QStringLiteral("Do not use project polygon"), 0);
    // One of the three is ticked from the start, so the page can be passed without a choice.
    radNoPolygon->setChecked(true);
    QRadioButton* radOutside =
        polygonPage->addRadioButton(QStringLiteral("After each iteration extrapolate outside the polygon"), 0);
    QRadioButton* radInside =
        polygonPage->addRadioButton(QStringLiteral("After each iteration interpolate inside the polygon"), 0);
    // Without a polygon both uses of it are disabled, which leaves "Do not use project polygon" as
    // the one possible answer and both polygon flags false in the job.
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
    const TomoWizard::ExclusionRows exclusion = TomoWizard::addExclusionPage(&wizard, *bindings, declared);

    // 4. Velocity constraints.
    const TomoWizard::ConstraintRows constraints = TomoWizard::addConstraintPage(&wizard, *bindings, declared);

    // 5. Velocity smoothing.
    auto* smoothingGrid = new GridLayoutWidget(3, 3);
    const TomoWizard::SmoothingRows smoothing = TomoWizard::smoothingRows(
        smoothingGrid, *bindings, declared, "Horizontal smoothing radius, top layer (nodes)", "1",
        "Horizontal smoothing radius, bottom layer (nodes)", "1");
    addWizardPage(&wizard, smoothingGrid, QStringLiteral("Velocity smoothing"), 10);

    // 6. Inversion constraint.
    QCheckBox* chkBlend = TomoWizard::addBlendPage(&wizard, m_model->threeD_exists("BlendFunction"));

    // 7. Depth weighting scheme.
    const TomoWizard::WeightingRows weighting = TomoWizard::addWeightingPage(&wizard, true);

    // 8. Velocity interpolation options.
    const TomoWizard::InterpolationRows interp = TomoWizard::addInterpolationPage(
        &wizard, *bindings, declared,
        QStringLiteral("RayPath_MinOffset and RayPath_MaxOffset may be viewed using the \"2D array\" option ") +
            QStringLiteral(" in the Map display window"));

    // 9. Computation method.
    const TomoWizard::ComputationRows computation = TomoWizard::addComputationPage(&wizard, true, declared);

    // Loading must wait until all pages exist, because the page builders add to the bindings as
    // they go; a field bound after this line would miss its remembered value.
    bindings->load(remembered);
    // The name check is given here as well as to the first page, together with the field checks of
    // the whole wizard. Cancelling leaves at this point, with the remembered settings untouched.
    if (!runCheckedWizard(wizard, TomoWizard::withFieldsAccepted(wizard, nameCheck))) return;

    // The answers are copied into the subtree first and the merge is saved after that. In the
    // opposite order the saved file would lack the new values. The job below is filled from the
    // widgets and does not depend on how this save went.
    bindings->save(remembered);
    remembered->value_set("PickVersion", pickVersion->currentText().toStdString());
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());

    // The job gets a store of its own, apart from the remembered settings, because the keys
    // differ: the pick version is remembered as "PickVersion" but passed to the job as
    // "Pick_Name".
    auto job = std::make_shared<DataStore>();
    auto text = [&](const char* key, QLineEdit* edit) { job->value_set(key, edit->text().toStdString()); };
    auto flag = [&](const char* key, bool on) { job->value_set_bool(key, on); };
    job->value_set("JustComputeError", "0");
    text("leMaxThreads", computation.leMaxThreads);
    text("leName", leName);
    picks.write(*job);
    exclusion.write(*job);
    flag("chkExperiment", chkExperiment->isChecked());
    job->value_set("Pick_Name", pickVersion->currentText().toStdString());
    // The choice of no polygon has no key of its own; it is expressed by these two flags both
    // being false.
    flag("rad_outside_polygon", radOutside->isChecked());
    flag("rad_inside_polygon", radInside->isChecked());
    job->value_set("chkEdgeStabilization", "0");
    weighting.write(*job);
    text("le_shallow_max_offset", leShallowMaxOffset);
    smoothing.write(*job);
    // Inner offset enhancement is passed on only together with the forced velocity increase from
    // the constraints page. With the first box ticked and the second clear the job gets false,
    // although the user did tick the option.
    flag("chkInnerZoom", chkInnerZoom->isChecked() && constraints.chkForceIncrease->isChecked());
    flag("chkShallowModel", chkShallowModel->isChecked());
    flag("UseBlendFunction", chkBlend->isChecked());
    constraints.write(*job);
    interp.write(*job);
    // These three entries tell the job which project and model to open, since it receives names
    // and a path and no live objects.
    job->value_set("Merge_Name", m_merge->mergeName());
    job->value_set("VelmoraPath", m_merge->projectPath());
    job->value_set("ModelName_AANS", m_model->modelName());

    // The local run ends here. "ClassName" is set in this branch alone, while the cluster branch
    // describes the job through saveClusterJob.
    if (computation.radCPU->isChecked()) {
        job->value_set("ClassName", "AANS_Job_CPU");
        Tools_Qt::launchSingleCPU(job);
        return;
    }
    TomoWizard::saveClusterJob(job, "AANS");
    // With plain MPI chosen the saved record is the end of the work here and no process is
    // started. Slurm goes on to ask for its own options.
    if (!computation.radSlurm->isChecked()) return;
    // Merge and model name go into the Slurm name, so a merge "M1" with model "Base" gives
    // "M1_AANS_Base".
    auto* slurm = new SlurmJobPrepWidget(m_merge->mergeName() + "_AANS_" + m_model->modelName());
    WidgetDialog dialog(nullptr, QStringLiteral("Slurm options"), slurm);
    // The dialog blocks until it is closed, so m_accepted holds the answer on the next line. The
    // dialog object must stay in scope until prep_slurm has run, because the widget was handed to
    // it.
    dialog.exec();
    if (dialog.m_accepted) slurm->prep_slurm();
}

// Needs no wizard, as the job takes just the identity of merge and model. "ClassName" is what sets
// this job apart from the model update, which is launched through the same call.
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
