/*
 * Builds the merge manager window's option dialogs and hands what the user enters to the merge or
 * to a batch job. The polygon and project grid forms call the merge directly and show the text it
 * returns when it refuses. The profile, surface-wave and noise forms instead put the fields into a
 * DataStore record and launch a separate job with it. Each form runs in the same order:
 * preconditions, widgets, checks attached to the fields, modal dialog, and then the fields are
 * read only when the dialog was accepted. No state is kept between two calls.
 */
#include "qt/MergeManager/mergeforms.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/processinggridimportwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace MergeForms {

namespace {

// Notices of engine operations as critical message boxes; progress is not
// shown (the grid reader reports none).
class CriticalNotice : public ProgressNotice {
public:
    // The parent is only the owner for the message boxes and is not owned here, so the widget must
    // outlive this notice.
    explicit CriticalNotice(QWidget* parent) : m_parent(parent) {}
    void progress_open(const std::string&, const std::string&, int64_t, int64_t) override {}
    void progress_step(int64_t) override {}
    void progress_close() override {}
    void notice(const std::string& title, const std::string& text) override
    {
        // Calls the free function defined further down in this namespace, so its declaration has
        // to come from the header.
        critical(m_parent, QString::fromStdString(title), QString::fromStdString(text));
    }

private:
    QWidget* m_parent;
};

QString text(QLineEdit* edit) { return edit->text(); }

// Stores the field's text exactly as typed, not a parsed number, so the job does its own reading
// of it. That is why number fields get their range check in the dialog, before this runs.
void setText(DataStore& record, const char* key, QLineEdit* edit) { record.value_set(key, text(edit).toStdString()); }

// Only a collection name that can be one folder name is accepted.
bool collectionNameOk(QWidget* parent, const std::string& name)
{
    // The returned text is the reason for refusing, and an empty one means the name can be used.
    const QString why = Tools_Qt::nameRefusal(QStringLiteral("Collection name ") + QString::fromStdString(name), name);
    if (why.isEmpty()) return true;
    critical(parent, "Cannot generate profiles", why);
    return false;
}

// The collection's folder, which the job fills; one that cannot be made is
// told and starts no job.
bool collectionFolderMade(QWidget* parent, Program_Merge& merge, const std::string& name)
{
    // The name becomes a path component here, so collectionNameOk has to pass first; both callers
    // ensure this by the order of their || test.
    const RootPath folder = merge.path_ProfileCollections().child(name);
    // dir_create is an argument, so the folder is attempted before saveLanded runs; saveLanded
    // gets the outcome and its result decides whether the caller goes on to launch.
    return saveLanded(parent, "Profile collection not saved", "profile collection", folder,
                      VelmoraFileSystem::instance().dir_create(folder));
}

// Starts every job record of these forms with the merge's name, its project path and the job class
// to run. The merge is dereferenced unchecked, so callers test it for null first. The keys here
// and in the forms are plain strings shared with the job: renaming one on this side alone leaves
// the job without its value.
std::shared_ptr<DataStore> mergeRecord(const std::shared_ptr<Program_Merge>& merge, const char* className)
{
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", merge->mergeName());
    record->value_set("VelmoraPath", merge->projectPath());
    record->value_set("ClassName", className);
    return record;
}

// The column choice and the edited tables of the three polygon forms.
struct PolygonForm {
    // Each new form allocates its own grid. Copying a PolygonForm copies the pointers, so both
    // copies refer to the same widgets.
    GridLayoutWidget* grid = new GridLayoutWidget(3, 3);
    ComboStringList* column = nullptr;
};

// Fills the column choice from the names the merge's two tables offer for editing. The choice
// takes row 0, so the callers place their own fields from row 1 down.
PolygonForm polygonForm(const std::shared_ptr<Program_Merge>& merge)
{
    PolygonForm form;
    QStringList names;
    for (const auto& name : Table::editable_column_names(merge->shot_table(), merge->station_table()))
        names << QString::fromStdString(name);
    form.column = form.grid->addLabeledComboStringListFrom("Select column", 0, names);
    return form;
}

// Asks the merge whether its polygon can be used and shows the reason if not. The polygon forms
// call this before creating any widget, so the user is not asked for values that could not be
// applied.
bool polygonUsable(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    const std::string why = merge->polygon_refusal();
    if (why.empty()) return true;
    critical(parent, "Cannot update", QString::fromStdString(why));
    return false;
}

// The polygon edits report by text: an empty one means there is nothing to tell, any other is
// shown as the reason.
void refusal(QWidget* parent, const std::string& text)
{
    if (!text.empty()) critical(parent, "Cannot update", QString::fromStdString(text));
}

void printGrid(const char* label, const ModelGrid& grid)
{
    std::cout << label << " nodeSpacingH " << grid.nodeSpacingH() << " nodeCountX " << grid.nodeCountX()
              << " nodeCountY " << grid.nodeCountY() << " angle " << grid.angle() << std::endl;
}

// Asks for the bin size (and, `withAngle`, the inline angle) and defines
// the project grid with them; without the angle it is fitted to the
// survey. A refusal is shown.
void defineGrid(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool withAngle)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    // Arguments are label, default text and grid row; the returned field is kept so that it can be
    // checked and read later.
    QLineEdit* bin = grid->addLabeledLineEdit("Bin size", "220", 0);
    // A null angle field doubles as the mode flag below: it selects the fit to the survey, the
    // matching log label and no angle check.
    QLineEdit* angle =
        withAngle ? grid->addLabeledLineEdit("Inline angle (counterclockwise from east)", "0", 1) : nullptr;
    // The checks must be attached before exec, because acceptedNumber further down relies on the
    // text having passed them.
    checkNumberOnAccept(bin, QStringLiteral("Bin size"), 10.0, 1000.0);
    if (angle) checkNumberOnAccept(angle, QStringLiteral("Inline angle (counterclockwise from east)"), -360.0, 360.0);
    WidgetDialog dialog(parent, "Define project grid", grid, true);
    dialog.exec();
    // The exec result is not used; m_accepted tells an accepted dialog from a closed or cancelled
    // one, which leaves the grid as it was.
    if (!dialog.m_accepted) return;
    const double b = acceptedNumber(bin);
    const double degrees = angle ? acceptedNumber(angle) : 0.0;
    // The user types degrees but the merge takes radians: 90 becomes 90 * 3.1415926 / 180 =
    // 1.5707963.
    const std::string refused = angle ? merge->grid_define_with_angle(b, degrees * 3.1415926 / 180.0)
                                      : merge->grid_define_autofit(b);
    if (!refused.empty()) {
        critical(parent, "Define project grid", QString::fromStdString(refused));
        return;
    }
    // The grid is fetched from the merge again after the definition, so the log shows the values
    // in force and not the ones typed. This is reached only without a refusal.
    printGrid(angle ? " TabbedWindow::database_ImportGridBinAngle " : " TabbedWindow::database_ImportGridAutofit ",
              *merge->model_grid());
}

// Both profile forms call this after a successful launch. The job is then still at work, so the
// text speaks of a start and not of a result.
void profilesStarted(QWidget* parent)
{
    AskUser::instance().message(parent, "Profile creation started",
                                "The display will open automatically when the profiles are created");
}

}  // namespace

// The one way this code shows an error. Going through AskUser instead of a message box directly
// keeps all the questions and messages of these forms in one place.
void critical(QWidget* parent, const QString& title, const QString& text)
{
    AskUser::instance().critical(parent, title, text);
}

// ============================================================================
// Polygon edits
// ============================================================================

void polygon_set_value(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool outside,
                       const QString& title)
{
    // The null test comes first because polygonUsable dereferences the merge.
    if (!merge || !polygonUsable(parent, merge)) return;
    PolygonForm form = polygonForm(merge);
    QLineEdit* value = form.grid->addLabeledLineEdit("Value", "0", 1);
    QCheckBox* shots = form.grid->addCheckBox("Modify shot table", 2, 1);
    QCheckBox* stations = form.grid->addCheckBox("Modify station table", 3, 1);
    // The check needs finite bounds, so the range is simply very wide; its main use is to keep
    // text that is not a number from reaching acceptedNumber.
    checkNumberOnAccept(value, QStringLiteral("Value"), -1e20, 1e20);
    WidgetDialog dialog(parent, title, form.grid, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double v = acceptedNumber(value);
    // The last flag is `outside`, while the interpolate and smooth edits take `inside`. The same
    // bool therefore selects opposite sides of the polygon, which matters when a call is copied
    // from one form to another.
    refusal(parent, merge->polygon_column_set_value(form.column->currentText().toStdString(), v, shots->isChecked(),
                                                    stations->isChecked(), outside));
}

// Two pairs of boxes act independently: the first pair picks the tables that are changed, the
// second the tables whose values feed the interpolation. A table can be a source without being
// modified, and the other way round.
void polygon_interpolate(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool inside,
                         const QString& title)
{
    if (!merge || !polygonUsable(parent, merge)) return;
    PolygonForm form = polygonForm(merge);
    QCheckBox* shots = form.grid->addCheckBox("Modify shot table", 1, 1);
    QCheckBox* stations = form.grid->addCheckBox("Modify station table", 2, 1);
    QCheckBox* useShots = form.grid->addCheckBox("Use shot table to interpolate", 3, 1);
    QCheckBox* useStations = form.grid->addCheckBox("Use station table to interpolate", 4, 1);
    WidgetDialog dialog(parent, title, form.grid, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The booleans go by position: modify shots, modify stations, use shots, use stations, inside.
    // Swapping two of them still compiles, so keep them in step with the boxes above.
    refusal(parent, merge->polygon_column_interpolate(form.column->currentText().toStdString(), shots->isChecked(),
                                                      stations->isChecked(), useShots->isChecked(),
                                                      useStations->isChecked(), inside));
}

// Same layout as the interpolation form with a radius added in row 1, which moves the four boxes
// down to rows 2 to 5. The radius is in the project's length unit and is passed on without
// conversion.
void polygon_smooth(QWidget* parent, const std::shared_ptr<Program_Merge>& merge, bool inside, const QString& title)
{
    if (!merge || !polygonUsable(parent, merge)) return;
    PolygonForm form = polygonForm(merge);
    QLineEdit* radius = form.grid->addLabeledLineEdit("Smooth radius (ft/m)", "100", 1);
    QCheckBox* shots = form.grid->addCheckBox("Modify shot table", 2, 1);
    QCheckBox* stations = form.grid->addCheckBox("Modify station table", 3, 1);
    QCheckBox* useShots = form.grid->addCheckBox("Use shot table to smooth", 4, 1);
    QCheckBox* useStations = form.grid->addCheckBox("Use station table to smooth", 5, 1);
    // The lower bound equals the default text, so the radius can only be raised from what the form
    // first shows.
    checkNumberOnAccept(radius, QStringLiteral("Smooth radius (ft/m)"), 100.0, 1000000.0);
    WidgetDialog dialog(parent, title, form.grid, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double r = acceptedNumber(radius);
    refusal(parent, merge->polygon_column_smooth(form.column->currentText().toStdString(), r, shots->isChecked(),
                                                 stations->isChecked(), useShots->isChecked(),
                                                 useStations->isChecked(), inside));
}

// ============================================================================
// Project grid
// ============================================================================

void grid_import_csv(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    // The loop leaves row at 5 after its five label lines, which puts the file selector directly
    // below them. Adding a line moves the selector along.
    int row = 0;
    for (const char* line : {"CSV file must have three lines", "Inline and crossline bin sizes must be the same",
                             "Line 1: (Inline_1, Crossline_1, CdpX, CdpY)",
                             "Line 2: (Inline_2, Crossline_1, CdpX, CdpY)",
                             "Line 3: (Inline_1, Crossline_2, CdpX, CdpY)"})
        grid->addLabel(line, row++, 0);
    auto* file = new FileSelectorWidget_Grid(grid, row, "CSV grid file name", true);
    file->setParent(grid);
    WidgetDialog dialog(parent, "Import project grid file", grid, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The user's choice: here its text becomes a path.
    const RootPath path = VelmoraAppData::root_path_of(file->text().toStdString());
    // Tested here so that a missing file gets its own short message and the reader is never
    // started on it.
    if (!VelmoraFileSystem::instance().file_exists(path)) {
        critical(parent, "Cannot import grid", "File does not exist");
        return;
    }
    // A rejected file keeps the grid as it was; its messages come from the
    // reader.
    merge->grid_import_csv(path, std::make_shared<CriticalNotice>(parent));
}

void grid_bin_angle(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    defineGrid(parent, merge, true);
}

void grid_autofit(QWidget* parent, const std::shared_ptr<Program_Merge>& merge) { defineGrid(parent, merge, false); }

// ============================================================================
// Profile collections
// ============================================================================

namespace {

// The profiles' time axis as the profile job takes it.
void checkProfileTimes(QLineEdit* time0, QLineEdit* maxTime, QLineEdit* digi)
{
    // Each field is checked on its own against its range in milliseconds. Both profile forms share
    // these ranges, so a change here applies to both.
    checkNumberOnAccept(time0, "Start time (ms)", 0.0, 2000.0);
    checkNumberOnAccept(maxTime, "End time (ms)", 0.0, 20000.0);
    checkNumberOnAccept(digi, "Sample interval (ms)", 1.0, 8.0);
}

}  // namespace

// Profile lines are laid out on the merge's own project grid, with the spacings given as
// distances. The grid's total dimensions are shown only to help choose them.
void profiles_new(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    const auto modelGrid = merge->model_grid();
    const double spacing = modelGrid->nodeSpacingH();
    const auto dimension = [spacing](int32_t nodes) {
        // The product is a double and the cast drops its fraction: 101 nodes at 27.5 give 2777.5,
        // shown as 2777.
        return QString::fromStdString(int_to_text_grouped(static_cast<int64_t>(nodes * spacing)));
    };
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* name = grid->addLabeledLineEdit("Name of the new collection", "Default", 0);
    grid->addLabelPair("Total inline dimension (ft/m)", dimension(modelGrid->nodeCountX()), 1);
    grid->addLabelPair("Total crossline dimension (ft/m)", dimension(modelGrid->nodeCountY()), 2);
    QLineEdit* spacingX = grid->addLabeledLineEdit("Inline line spacing (ft/m)", "5000", 3);
    QLineEdit* spacingY = grid->addLabeledLineEdit("Crossline line spacing (ft/m)", "5000", 4);
    QLineEdit* time0 = grid->addLabeledLineEdit("Start time (ms)", "0", 5);
    QLineEdit* maxTime = grid->addLabeledLineEdit("End time (ms)", "2000", 6);
    QLineEdit* digi = grid->addLabeledLineEdit("Sample interval (ms)", "4", 7);
    checkCountOnAccept(spacingX, "Inline line spacing (ft/m)", 200, 30000);
    checkCountOnAccept(spacingY, "Crossline line spacing (ft/m)", 200, 30000);
    checkProfileTimes(time0, maxTime, digi);
    WidgetDialog dialog(parent, "Generate new profiles", grid, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string collection = name->text().toStdString();
    // The || stops at the first failure, so no folder is attempted for a refused name. Both tests
    // run after the dialog has closed, and a failure ends the form with nothing launched.
    if (!collectionNameOk(parent, collection) || !collectionFolderMade(parent, *merge, collection)) return;
    // The import form launches the same job class. What differs is the record: spacings as
    // distances here, line gaps and a grid file name there.
    auto record = mergeRecord(merge, "GenerateProfileUsingGrid");
    record->value_set("GridFileName", "");
    setText(*record, "leSpacingX", spacingX);
    setText(*record, "leSpacingY", spacingY);
    setText(*record, "leTime0", time0);
    setText(*record, "leMaxTime", maxTime);
    setText(*record, "leDigi", digi);
    record->value_set("ProfileCollectionName", collection);
    // The started message is shown only after a successful launch; a failed one ends the form
    // here.
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    profilesStarted(parent);
}

// Takes the grid from an imported processing grid file instead of the merge's project grid. The
// lines are chosen by inline and crossline gaps, which are counts and not distances in ft/m.
void profiles_new_import_grid(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* import = new ProcessingGridImportWidget("Processing grid");
    panel->addWidget(import, 0);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* name = grid->addLabeledLineEdit("Name of the new collection", "Default", 0);
    QLineEdit* inlineGap = grid->addLabeledLineEdit("Inline gap", "10", 1);
    QLineEdit* crosslineGap = grid->addLabeledLineEdit("Crossline gap", "10", 2);
    QLineEdit* time0 = grid->addLabeledLineEdit("Start time (ms)", "0", 3);
    QLineEdit* maxTime = grid->addLabeledLineEdit("End time (ms)", "2000", 4);
    QLineEdit* digi = grid->addLabeledLineEdit("Sample interval (ms)", "4", 5);
    checkCountOnAccept(inlineGap, "Inline gap", 1, 30000);
    checkCountOnAccept(crosslineGap, "Crossline gap", 1, 30000);
    checkProfileTimes(time0, maxTime, digi);
    panel->addStretch(10);
    std::cout << "profiles_new_import_grid x" << std::endl;
    WidgetDialog dialog(parent, "Generate new profiles", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // An accepted dialog does not mean that a grid was read, so the import widget's grid is tested
    // before the name, the folder and the job.
    if (!import->m_grid) {
        critical(parent, "Cannot generate profiles", "Processing grid not valid");
        return;
    }
    const std::string collection = name->text().toStdString();
    if (!collectionNameOk(parent, collection) || !collectionFolderMade(parent, *merge, collection)) return;
    auto record = mergeRecord(merge, "GenerateProfileUsingGrid");
    // The job gets the file's name, not the grid held by the widget, so the file must still be
    // there when the job reads it.
    record->value_set("GridFileName", import->m_leFile->text().toStdString());
    setText(*record, "leInlineGap", inlineGap);
    setText(*record, "leCrosslineGap", crosslineGap);
    setText(*record, "leTime0", time0);
    setText(*record, "leMaxTime", maxTime);
    setText(*record, "leDigi", digi);
    record->value_set("ProfileCollectionName", collection);
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    profilesStarted(parent);
}

// Only asks for a name and returns it: no folder is made and no job started here. An empty result
// means there is nothing to create, whether the user gave no usable name or the name was refused
// with a message.
std::string profiles_new_empty(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return std::string();
    bool ok = false;
    const std::string name =
        AskUser::instance().text(parent, "New profile collection", "Name of the new collection", QString(), &ok)
            .toStdString();
    // Ends silently, since a cancelled question also lands here and needs no error.
    if (name.size() < 2) return std::string();
    if (!collectionNameOk(parent, name)) return std::string();
    std::cout << "TabbedWindow::profiles_new_empty" << merge->path_ProfileCollections().text() << std::endl;
    return name;
}

// ============================================================================
// Surface-wave models and trace QC
// ============================================================================

namespace {

// The model's name becomes its folder; the offset as the extraction job
// takes it.
void checkSwiModel(QLineEdit* name, QLineEdit* maxOffset, bool feet)
{
    // Checked as the dialog is accepted, unlike the collection names, which are tested after their
    // dialog has closed.
    checkPathNameOnAccept(name, "SWI model name");
    checkNumberOnAccept(maxOffset, feet ? "Maximum offset (ft)" : "Maximum offset (m)", 0.0, 30000.0);
}

}  // namespace

// Starts the extraction job with Method "Shot". The job works on shot gathers, so a merge in
// another order is turned away before the form opens.
void swi_new_model(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    if (merge->gather_order() != "Shot") {
        critical(parent, "Cannot create SWI model", "This requires shot ordered data");
        return;
    }
    // The unit picks labels and default texts only. A typed number is never converted, so it
    // reaches the job in the project's own unit: the default offset is 3000 in feet and 1000 in
    // metres.
    const bool feet = merge->isFeet();
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* name = grid->addLabeledLineEdit("SWI model name", "", 0);
    QLineEdit* maxOffset =
        grid->addLabeledLineEdit(feet ? "Maximum offset (ft)" : "Maximum offset (m)", feet ? "3000" : "1000", 1);
    QLineEdit* lineOffset = grid->addLabeledLineEdit(
        feet ? "Max shot / line offset (ft)" : "Max shot / line offset (m)", feet ? "300" : "100", 2);
    QLineEdit* lineFold = grid->addLabeledLineEdit("Minimum traces per line", "7", 3);
    checkSwiModel(name, maxOffset, feet);
    panel->addStretch(10);
    WidgetDialog dialog(parent, "Run batch job", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = mergeRecord(merge, "SWI_ModelCreation");
    setText(*record, "le_name", name);
    setText(*record, "le_max_off", maxOffset);
    // Not offered in the form: the bin size follows the project's unit, and the maximum fold below
    // is the same for both units.
    record->value_set("le_bin_size", feet ? "1000" : "100");
    setText(*record, "le_max_shot_offset", lineOffset);
    setText(*record, "le_min_line_fold", lineFold);
    record->value_set("le_max_fold", "1000");
    record->value_set("Method", "Shot");
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    AskUser::instance().message(parent, "Batch job running", "Running batch job to extract traces");
}

// Uses the same job class as the shot form but with Method "CMP" and its own set of keys, and sets
// no condition on the gather order.
void swi_new_model_cmp(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    const bool feet = merge->isFeet();
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* name = grid->addLabeledLineEdit("SWI model name", "", 0);
    QLineEdit* maxOffset =
        grid->addLabeledLineEdit(feet ? "Maximum offset (ft)" : "Maximum offset (m)", feet ? "3000" : "1000", 1);
    QLineEdit* spacing =
        grid->addLabeledLineEdit(feet ? "CMP spacing (ft)" : "CMP spacing (m)", feet ? "2000" : "1000", 2);
    QLineEdit* radius = grid->addLabeledLineEdit(feet ? "CMP radius (ft)" : "CMP radius (m)", feet ? "200" : "60", 3);
    QLineEdit* fold = grid->addLabeledLineEdit("Minimum fold", "50", 4);
    checkSwiModel(name, maxOffset, feet);
    checkNumberOnAccept(spacing, feet ? "CMP spacing (ft)" : "CMP spacing (m)", 10.0, 30000.0);
    checkNumberOnAccept(radius, feet ? "CMP radius (ft)" : "CMP radius (m)", 1.0, 30000.0);
    QCheckBox* twoD = grid->addCheckBox("2D survey", 5, 1);
    // The box is stored as it stands and the polygon is not looked at here, so ticking it without
    // a polygon raises no message in this form.
    QCheckBox* polygon = grid->addCheckBox("Limit to polygon, if defined", 6, 1);
    panel->addStretch(10);
    WidgetDialog dialog(parent, "Run batch job", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = mergeRecord(merge, "SWI_ModelCreation");
    setText(*record, "le_name", name);
    setText(*record, "le_max_off", maxOffset);
    setText(*record, "le_cmp_spacing", spacing);
    setText(*record, "le_cmp_radius", radius);
    setText(*record, "le_min_fold", fold);
    // Boxes are stored with value_set_bool, not as field text like the numbers, so the job should
    // read them as booleans.
    record->value_set_bool("chk_2d", twoD->isChecked());
    record->value_set_bool("chk_polygon", polygon->isChecked());
    record->value_set("Method", "CMP");
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    AskUser::instance().message(parent, "Batch job running", "Running batch job to extract traces");
}

// Launches the noise analysis. Killed traces, shots and stations each have their own box, so one
// kind can be included in the analysis without the others.
void qc_compute_amplitudes(QWidget* parent, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* window = grid->addLabeledLineEdit("Noise analysis window (ms)", "200.0", 0);
    // Any number: a window of none measures no noise.
    checkNumberOnAccept(window, "Noise analysis window (ms)");
    QCheckBox* traces = grid->addCheckBox("Include killed traces in analysis", 1, 1);
    QCheckBox* shots = grid->addCheckBox("Include killed shots in analysis", 2, 1);
    QCheckBox* stations = grid->addCheckBox("Include killed stations in analysis", 3, 1);
    WidgetDialog dialog(parent, "Noise analysis options", grid, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = mergeRecord(merge, "Flow_QC");
    setText(*record, "le_window", window);
    record->value_set_bool("chk_traces", traces->isChecked());
    record->value_set_bool("chk_shots", shots->isChecked());
    record->value_set_bool("chk_stations", stations->isChecked());
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    AskUser::instance().message(parent, "QC Job running", "QC analysis running is a separate executable");
}

}  // namespace MergeForms

}  // namespace Tarnwick
