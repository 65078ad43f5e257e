/*
 * Turns dialog input into job records and launches each job through Tools_Qt::launchSingleCPU. A
 * record is created fresh by jobRecord with the merge name, project path and job class, and the
 * dialog code then adds its own values. Checks on the typed fields are registered from the job
 * class's declared options before the dialog runs, and the controls are read only after it was
 * accepted. The settings are not written back to the merge's data store, so the line edits open at
 * their coded starts each time. Stack volumes take another path, through a dialog of their own.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/Job/Stack/cmpsort.h"
#include "data/Job/exportcmptosegy.h"
#include "data/Job/exportsegy.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Gather/stream.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stack/stackvolumewidget.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// The sort and SEG-Y export starts of the merge manager window. Each control
// of a dialog is named after the record key it fills.

namespace Tarnwick {

namespace {
// Appended after the real velocity names and recognized by its position as the last item, so its
// wording can change without touching the test that reads the choice.
const char* kDoNotApplyVelocity = "Do not apply velocity field";

// Makes a new record on each call, so no value from an earlier launch can slip into the next one.
// The class name is the only part that differs between callers: "GeometrySort", "CMPSort",
// "ExportCmpToSegy" or "ExportSegy".
std::shared_ptr<DataStore> jobRecord(Program_Merge& merge, const char* className)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Merge_Name, merge.mergeName());
    record->value_set(Hdr::VelmoraPath, merge.projectPath());
    record->value_set(Hdr::ClassName, className);
    return record;
}

// Returns the widget under its own type, so a control can be created, named and kept in one
// expression without a cast. The key given here should equal the one used when the record is
// filled, since nothing links the two automatically.
template <typename W>
W* named(W* widget, const char* key)
{
    widget->setObjectName(key);
    return widget;
}

// Gives the text as typed, in UTF-8 and without trimming. File selectors are read through their
// own text() instead.
std::string text(QLineEdit* edit) { return edit->text().toStdString(); }
}  // namespace

void TabbedWindow::database_GeomSort()
{
    // The message appears only when the launch reports success. It tells that the job was started,
    // not that the sort has finished.
    if (!Tools_Qt::launchSingleCPU(jobRecord(*m_merge, "GeometrySort"), this)) return;
    AskUser::instance().message(this, " ", "Sort running in separate process");
}

void TabbedWindow::database_CMPSort()
{
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* name = named(grid->addLabeledLineEdit("Name of new sort", "EDITTHIS", 0), "lename");
    QLineEdit* minOffset = named(grid->addLabeledLineEdit("Minimum offset", "0", 1), "leminoff");
    QLineEdit* maxOffset = named(grid->addLabeledLineEdit("Maximum offset", "20000", 2), "lemaxoff");
    // The name and the offsets as the sort job takes them; the sort keeps
    // every sample of a trace, so it has no time window to ask for.
    checkOptionOnAccept(name, "Name of new sort", CMPSort::declaredOptions(), "lename");
    // The limits come from the job's own declaration, looked up by the record key, so dialog and
    // job cannot drift apart. The label is passed along with the key and repeats the one shown
    // beside the field.
    checkOptionOnAccept(minOffset, "Minimum offset", CMPSort::declaredOptions(), "leminoff");
    checkOptionOnAccept(maxOffset, "Maximum offset", CMPSort::declaredOptions(), "lemaxoff");
    WidgetDialog dialog(this, "Generate CMP sort", grid);
    // Leaving here on cancel means no record is made and no job is started.
    if (dialog.exec() != QDialog::Accepted) return;

    const std::shared_ptr<DataStore> record = jobRecord(*m_merge, "CMPSort");
    // The values are stored as text, offsets included: an untouched dialog gives "0" and "20000".
    record->value_set("lename", text(name));
    record->value_set("leminoff", text(minOffset));
    record->value_set("lemaxoff", text(maxOffset));
    Tools_Qt::launchSingleCPU(record);
}

void TabbedWindow::database_CMPSort_To_Segy()
{
    const std::vector<std::string> sorts = m_merge->cmpSort_list();
    // A sort is required, but a velocity is not: the entry added below keeps the velocity list
    // from being empty even when the merge has none.
    if (sorts.empty()) {
        AskUser::instance().critical(this, "Cannot export", "Create a CMP sort first");
        return;
    }
    QStringList velocities = Tools_Qt::toStringList(m_merge->velocity_list());
    velocities << kDoNotApplyVelocity;

    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* minOffset = named(grid->addLabeledLineEdit("Minimum offset", "3000", 0), "leMinOff");
    QLineEdit* maxOffset = named(grid->addLabeledLineEdit("Maximum offset", "12000", 1), "leMaxOff");
    ComboStringList* sort =
        named(grid->addLabeledComboStringListFrom("CMP sort", 2, Tools_Qt::toStringList(sorts)), "sort");
    FileSelectorWidget_Grid dictionary(grid, 3, "Select Segy dictionary", true);
    // The two selectors are local objects whose text is read after the dialog closes, so they have
    // to stay in this scope until the record is filled.
    dictionary.m_lePath->setObjectName("fsdict");
    FileSelectorWidget_Grid output(grid, 4, "Select Segy file", true);
    // Cleared for the output selector alone; the dictionary selector keeps its default.
    output.m_openFile = false;
    output.m_lePath->setObjectName("fsout");
    ComboStringList* velocity = named(grid->addLabeledComboStringListFrom("Velocity field", 5, velocities), "Velocity");
    // Preselects the last item, so no velocity is applied unless the user picks one.
    velocity->setCurrentIndex(velocity->count() - 1);
    grid->addLabel("Times used IFF applying stacking velocity", 6, 0);
    // Both times go into the record whichever velocity entry is chosen; the label above tells when
    // they count.
    QLineEdit* minTime = named(grid->addLabeledLineEdit("Minimum time", "900", 7), "leMinTime");
    QLineEdit* maxTime = named(grid->addLabeledLineEdit("Maximum time", "1800", 8), "leMaxTime");
    const JobOptions& declared = ExportCmpToSegy::declaredOptions();
    checkOptionOnAccept(minOffset, "Minimum offset", declared, "leMinOff");
    checkOptionOnAccept(maxOffset, "Maximum offset", declared, "leMaxOff");
    checkOptionOnAccept(minTime, "Minimum time", declared, "leMinTime");
    checkOptionOnAccept(maxTime, "Maximum time", declared, "leMaxTime");
    checkOptionOnAccept(output.m_lePath, "Select Segy file", declared, "fsout");
    auto* editor = new StreamEditorWidget();
    editor->m_sharedData->setMerge(m_merge);
    editor->openPath(m_merge->path_streamFile("cmpexportsegy"));
    panel->addWidget(editor, 10);

    WidgetDialog dialog(this, "Export CMP sort to segy", panel);
    if (dialog.exec() != QDialog::Accepted) return;

    const std::shared_ptr<DataStore> record = jobRecord(*m_merge, "ExportCmpToSegy");
    // The stream travels inside the record as a serialized buffer.
    record->buffer_set("Stream", editor->m_sequence->serialize_STL());
    // Tested by index, so a velocity that happened to carry the same text would still count as a
    // real one. With two velocities the list has three items, and index 2 means none, which is
    // stored as an empty name.
    const bool none = velocity->currentIndex() == velocity->count() - 1;
    record->value_set("Velocity", none ? std::string() : velocity->currentText().toStdString());
    record->value_set("leMinOff", text(minOffset));
    record->value_set("leMaxOff", text(maxOffset));
    record->value_set("leMinTime", text(minTime));
    record->value_set("leMaxTime", text(maxTime));
    record->value_set("fsdict", dictionary.text().toStdString());
    record->value_set("fsout", output.text().toStdString());
    record->value_set("sort", sort->currentText().toStdString());
    // The dump hides any "Password" value.
    record->printContents("TabbedWindow::database_CMPSort_To_Segy()", true);
    Tools_Qt::launchSingleCPU(record);
}

// Offers only what the merge holds: shot and station controls follow the gathers present, and the
// polygon boxes follow a valid polygon. Both tables are read for their column names before
// visibility is decided.
void TabbedWindow::database_exportSegy()
{
    const bool shotGathers = m_merge->has_shot_gathers();
    const bool stationGathers = m_merge->has_station_gathers();
    const std::shared_ptr<const Table> shots = m_merge->shot_table();
    const std::shared_ptr<const Table> stations = m_merge->station_table();

    auto* grid = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid dictionary(grid, 0, "Select Segy dictionary", true);
    dictionary.m_lePath->setObjectName("fsdict");
    FileSelectorWidget_Grid output(grid, 1, "Select Segy file", true);
    output.m_openFile = false;
    output.m_lePath->setObjectName("fsout");
    grid->addLabel("", 2, 0);
    QRadioButton* radShot = named(grid->addRadioButton("Export shot gathers", 3, 1), "rad_shot");
    QRadioButton* radStation = named(grid->addRadioButton("Export station gathers", 4, 1), "rad_station");
    grid->addLabel("", 5, 0);
    QLabel* shotLabel = grid->addLabel("Shot gather output sort column", 6, 0);
    ComboStringList* shotColumn = named(grid->addComboStringList(6, 1), "cmb_shot_col");
    shotColumn->setStrings(Tools_Qt::toStringList(shots->column_names()));
    // Prefers the field file number column where the shot table has one and otherwise falls back
    // to the shot ID.
    shotColumn->selectText(shots->column_exists(Hdr::FFID) ? Hdr::FFID : Hdr::ShotID);
    QLabel* stationLabel = grid->addLabel("Station gather output sort column", 7, 0);
    ComboStringList* stationColumn = named(grid->addComboStringList(7, 1), "cmb_station_col");
    stationColumn->setStrings(Tools_Qt::toStringList(stations->column_names()));
    stationColumn->selectText(Hdr::StationID);
    grid->addLabel("", 8, 0);
    QCheckBox* sortChannel = named(grid->addCheckBox("Sort by Trace/Channel if available", 9), "chk_sort_channel");
    sortChannel->setChecked(true);
    grid->addLabel("", 10, 0);
    QCheckBox* polyShot = named(grid->addCheckBox("Require shot inside polygon", 11), "chk_poly_shot_inside");
    QCheckBox* polyStation = named(grid->addCheckBox("Require station inside polygon", 12), "chk_poly_station_inside");
    QCheckBox* polyCmp = named(grid->addCheckBox("Require CMP inside polygon", 13), "chk_poly_cmp_inside");
    QCheckBox* convert =
        named(grid->addCheckBox("Convert feet to meters (used to create training data)", 14), "chk_convert");
    grid->addLabel("", 15, 0);
    QCheckBox* noise = named(grid->addCheckBox("Add noise, amplitude relative to max sample value", 16), "chk_noise");
    QLineEdit* noiseAmplitude = named(grid->addLabeledLineEdit("Noise amplitude", "0.5", 17), "leNoise");
    QLineEdit* noisePercent = named(grid->addLabeledLineEdit("Percent traces with noise", "10.0", 18), "leNoisePercent");
    grid->addLabel("", 19, 0);
    QCheckBox* limit = named(grid->addCheckBox("Limit number of gathers output", 20), "chk_maxgathers");
    QLineEdit* maxGathers = named(grid->addLabeledLineEdit("Maximum gathers to output", "100000", 21), "leMaxGathers");
    grid->addLabel("", 22, 0);
    QLineEdit* minOffset = named(grid->addLabeledLineEdit("Minimum offset", "0", 23), "leMinOff");
    QLineEdit* maxOffset = named(grid->addLabeledLineEdit("Maximum offset", "10000", 24), "leMaxOff");
    QLineEdit* decimation = named(grid->addLabeledLineEdit("Trace decimation", "1", 25), "leDecimation");
    QLineEdit* maxSamples =
        named(grid->addLabeledLineEdit("Maximum samples per trace", "2000", 26), "leMaxSamplesPerTrace");
    QLineEdit* fileCount = named(grid->addLabeledLineEdit("Output file count", "1", 27), "leFileCount");
    // The numbers as the export job takes them; those a box switches on are
    // read only while it is ticked.
    const JobOptions& declared = ExportSegy::declaredOptions();
    checkOptionOnAccept(maxGathers, "Maximum gathers to output", declared, "leMaxGathers");
    // The lambda holds the box pointer and asks for its state when the checks run, not now, so
    // ticking or unticking the box later is respected. With the limit unticked, an unusable gather
    // count does not hold up the dialog.
    askChecksWhile(maxGathers, [limit] { return limit->isChecked(); });
    checkOptionOnAccept(noiseAmplitude, "Noise amplitude", declared, "leNoise");
    checkOptionOnAccept(noisePercent, "Percent traces with noise", declared, "leNoisePercent");
    // The one noise box governs both fields, so each edit gets the same condition.
    for (QLineEdit* edit : {noiseAmplitude, noisePercent}) askChecksWhile(edit, [noise] { return noise->isChecked(); });
    checkOptionOnAccept(minOffset, "Minimum offset", declared, "leMinOff");
    checkOptionOnAccept(maxOffset, "Maximum offset", declared, "leMaxOff");
    checkOptionOnAccept(decimation, "Trace decimation", declared, "leDecimation");
    checkOptionOnAccept(maxSamples, "Maximum samples per trace", declared, "leMaxSamplesPerTrace");
    checkOptionOnAccept(fileCount, "Output file count", declared, "leFileCount");
    checkOptionOnAccept(output.m_lePath, "Select Segy file", declared, "fsout");

    // The list type is spelled out because the widgets have different classes, from which a bare
    // braced list could not deduce one element type. If the merge has both kinds of gathers, both
    // groups show and the shot button starts selected; with station gathers only, the station
    // button does.
    for (QWidget* w : std::initializer_list<QWidget*>{radShot, shotLabel, shotColumn}) w->setVisible(shotGathers);
    for (QWidget* w : std::initializer_list<QWidget*>{radStation, stationLabel, stationColumn})
        w->setVisible(stationGathers);
    (shotGathers ? radShot : radStation)->setChecked(true);
    const bool polygon = m_merge->polygon_valid();
    // Disabling is enough to keep these out of the export, because the values stored below need a
    // box to be both ticked and enabled.
    for (QCheckBox* box : {polyShot, polyStation, polyCmp}) box->setEnabled(polygon);

    WidgetDialog dialog(this, "Output SEGY file", grid);
    if (dialog.exec() != QDialog::Accepted) return;

    const std::shared_ptr<DataStore> record = jobRecord(*m_merge, "ExportSegy");
    // A control the merge does not offer (hidden or disabled) stores "0".
    const auto checked = [](QAbstractButton* b) { return b->isChecked() && b->isEnabled(); };
    // The helper takes the common button base class and so serves check boxes and radio buttons
    // alike. It asks isEnabled and not isVisible, because the dialog is already closed at this
    // point and its controls would all count as invisible.
    record->value_set_bool("chk_maxgathers", checked(limit));
    record->value_set("leMaxGathers", text(maxGathers));
    record->value_set_bool("chk_sort_channel", checked(sortChannel));
    // Hiding a button does not disable it, so the gather flag has to be tested as well. In a merge
    // with neither kind the station button is selected by the code above, yet both keys are stored
    // as false.
    record->value_set_bool("rad_shot", shotGathers && checked(radShot));
    record->value_set_bool("rad_station", stationGathers && checked(radStation));
    record->value_set_bool("chk_poly_shot_inside", checked(polyShot));
    record->value_set_bool("chk_poly_station_inside", checked(polyStation));
    record->value_set_bool("chk_poly_cmp_inside", checked(polyCmp));
    record->value_set_bool("chk_convert", checked(convert));
    record->value_set_bool("chk_noise", checked(noise));
    // Stored whether or not the noise box is ticked, so the text may be unchecked input when
    // "chk_noise" is false. The gather limit works in the same way with "chk_maxgathers".
    record->value_set("leNoise", text(noiseAmplitude));
    record->value_set("leNoisePercent", text(noisePercent));
    // Both sort columns are stored whichever gather type was chosen, even from a hidden list, so
    // they do not show which export was asked for; the two "rad_" keys do.
    record->value_set("cmb_shot_col", shotColumn->currentText().toStdString());
    record->value_set("cmb_station_col", stationColumn->currentText().toStdString());
    record->value_set("leMinOff", text(minOffset));
    record->value_set("leMaxOff", text(maxOffset));
    record->value_set("leMaxSamplesPerTrace", text(maxSamples));
    record->value_set("leDecimation", text(decimation));
    record->value_set("leFileCount", text(fileCount));
    record->value_set("fsdict", dictionary.text().toStdString());
    record->value_set("fsout", output.text().toStdString());
    Tools_Qt::launchSingleCPU(record);
}

// Builds no job record here: the widget's own dialog receives the merge and carries on from there.
void TabbedWindow::generate_stack_volumes() { StackVolumeWidget::execDialog(m_merge); }

}  // namespace Tarnwick
