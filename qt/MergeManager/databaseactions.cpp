/*
 * Runs the actions a user starts on a merge: killing and unkilling, column arithmetic, geometry
 * repair and exports. An action usually tests the merge for null and damage, collects its options
 * in a dialog, has Program_Merge do the work and reports the outcome in a message box. Edits of
 * the tables are made and saved within the call, and mergeSaveLanded or columnsStored tells a
 * failure. The binary, GLI3D and trace actions instead pack their options into a DataStore record
 * and hand it to Tools_Qt::launchSingleCPU.
 */
#include "qt/MergeManager/databaseactions.h"

#include "data/Job/Import/gli3dexport_job.h"
#include "data/Job/binarypickformatexport_job.h"
#include "data/Job/tracetablemodification.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Database/staticsexportcolumnwidget.h"
#include "qt/Refraction/polygonpickerlimitwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

void critical(QWidget* parent, const QString& title, const QString& text)
{
    AskUser::instance().critical(parent, title, text);
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    AskUser::instance().message(parent, title, text);
}

// The checks of an output column name, made on its cleaned form; false after
// the message.
// False after "Merge damaged" naming every damaged part of what the action
// reads (the shot and station tables; with `datasets`, its datasets too):
// an action over a table that was not read whole would write what it made
// of the damage, and none is done.
bool mergeWhole(const DatabaseActions::Merge& merge, QWidget* parent, bool datasets = false)
{
    // Calls through `merge` without a null test, so callers test it first. `datasets` widens the
    // check to Parts_TablesAndDatasets.
    const std::vector<std::string> damaged =
        merge->parts_damaged(datasets ? Program_Merge::Parts_TablesAndDatasets : Program_Merge::Parts_Tables);
    if (damaged.empty()) return true;
    QString text = QStringLiteral("The merge \"%1\" is damaged, and nothing was done:")
                       .arg(QString::fromStdString(name_printable(merge->mergeName())));
    for (const std::string& part : damaged) text += QStringLiteral("\n") + QString::fromStdString(part);
    AskUser::instance().critical(parent, QStringLiteral("Merge damaged"), text);
    return false;
}

// Meant for the result of clean_column_name, since the name tested here must be the one the caller
// then writes. An empty name is refused first, and each refusal is told before false is returned.
bool outputNameUsable(QWidget* parent, const QString& cleaned)
{
    if (cleaned.isEmpty()) {
        critical(parent, "Cannot perform operation", "Output column too short, cannot have special characters");
        return false;
    }
    if (!Program_Merge::id_column_name(cleaned.toStdString())) {
        critical(parent, "Cannot perform operation", "Output column is not editable");
        return false;
    }
    return true;
}

// With `editable` the user can type a column name that is not in the list, which is how a new
// output column is named; input combos stay confined to the list.
ComboStringList* columnCombo(GridLayoutWidget* grid, const QString& label, int row, const QStringList& names,
                             bool editable)
{
    ComboStringList* combo = grid->addLabeledComboStringListItems(label, row, names);
    combo->setEditable(editable);
    return combo;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// A new job record of the merge.
std::shared_ptr<DataStore> jobRecord(const DatabaseActions::Merge& merge, const char* className)
{
    auto record = std::make_shared<DataStore>();
    // Merge name, project path and class name are what the three launching actions have in common;
    // the caller adds the job's own options before the record goes to launchSingleCPU.
    record->value_set("Merge_Name", merge->mergeName());
    record->value_set("VelmoraPath", merge->projectPath());
    record->value_set("ClassName", className);
    return record;
}

// The ending shared by the in-window exports: the message, then the folder
// opened by the desktop. The path is turned into a file URL as it stands, so
// that "#" or "?" in a folder name stay part of the path.
// An export that failed (an empty folder) says so with `failure`, under
// `failedTitle`, and opens nothing.
void showExport(QWidget* parent, const QString& title, const QString& prefix, const std::string& folder,
                const QString& failedTitle, const std::string& failure)
{
    // An empty folder is the sign of failure, so `failure` is read in this case alone.
    if (folder.empty()) {
        critical(parent, failedTitle, "The export failed: " + text(failure) + "\nNothing was written.");
        return;
    }
    information(parent, title, prefix + text(folder));
    QDesktopServices::openUrl(QUrl::fromLocalFile(text(folder)));
}


QStringList pickVersions(const DatabaseActions::Merge& merge, int& userIndex)
{
    QStringList names;
    for (const std::string& name : merge->pick_column_names()) names << text(name);
    // indexOf gives -1 when the merge has no Pick_User column, and the callers then leave the
    // combo's selection alone. With Pick_A and Pick_User, in that order, `userIndex` is 1.
    userIndex = names.indexOf("Pick_User");
    return names;
}

}  // namespace

// ============================================================================
// Kills
// ============================================================================

void DatabaseActions::kill_inside_polygon(const Merge& merge, QWidget* parent, bool shots)
{
    // The null test must come first, since mergeWhole calls through `merge`. A null merge ends the
    // action silently, a damaged one after its message.
    if (!merge || !mergeWhole(merge, parent)) return;
    // The polygon is checked before any kill is made: a non-empty text is the reason it cannot be
    // used, shown to the user as it stands.
    const std::string why = merge->polygon_refusal();
    if (!why.empty()) {
        critical(parent, shots ? "Cannot kill shots" : "Cannot kill stations", QString::fromStdString(why));
        return;
    }
    const bool saved = shots ? merge->shots_inside_polygon() : merge->stations_inside_polygon();
    mergeSaveLanded(parent, *merge, "Kills not saved", "kills", saved);
}

void DatabaseActions::same_shot_locations(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    const std::string file = merge->shot_duplicates_report();
    if (!file.empty()) information(parent, "Output file", text(file));
}

void DatabaseActions::import_echos_kill_list(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    const QString file = Tools_Path::getOpenFileName(parent, "File", QString());
    std::vector<std::string> lines;
    if (!file.isEmpty())
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file.toStdString()), lines, false);
    int64_t skipped = 0;
    // The numbers form a set, so one that is listed twice in the file is handed on once and counts
    // once in the printed `m`.
    const std::set<int32_t> values = Program_Merge::echos_kill_set(lines, skipped);
    std::cout << "database_ImportEchosKillList " << " lines " << lines.size() << " m " << values.size() << std::endl;
    mergeSaveLanded(parent, *merge, "Kills not saved", "kills", merge->geometry_kill_listed_shots(values));
}

// ============================================================================
// Geometry column tools
// ============================================================================

QString DatabaseActions::clean_column_name(const QString& name)
{
    // What is left can be empty or differ from the typed text, so callers must use the returned
    // name from here on and have it checked by outputNameUsable.
    return text(string_keep_chars(name.toStdString(), "_"));
}

// Names found in both tables, in the station table's order, as the column actions work on shots
// and stations together. Stations with A, B, C and shots with C, A give A, C. A missing table
// gives an empty list.
QStringList DatabaseActions::common_columns(const std::shared_ptr<const Table>& shots,
                                            const std::shared_ptr<const Table>& stations)
{
    QStringList names;
    if (!shots || !stations) return names;
    for (int32_t c = 0; c < stations->column_count(); ++c) {
        const std::string name = stations->column_name(c);
        if (shots->column_exists(name)) names << text(name);
    }
    return names;
}

// Unlike common_columns this is the union: a column of either table is offered once, shot columns
// first. Shots with ShotID, X, Y and stations with StationID, Y, Z give X, Y, Z. A null table is
// passed over.
QStringList DatabaseActions::repair_columns(const std::shared_ptr<const Table>& shots,
                                            const std::shared_ptr<const Table>& stations)
{
    // These columns identify or number the rows; values interpolated from neighbours would be
    // meaningless there, so they are not offered for repair.
    static const QStringList keys{"ShotID", "StationID", "LineNumber", "PointNumber", "PointIndex"};
    QStringList names;
    for (const auto& table : {shots, stations}) {
        if (!table) continue;
        for (int32_t c = 0; c < table->column_count(); ++c) {
            const QString name = text(table->column_name(c));
            if (!keys.contains(name) && !names.contains(name)) names << name;
        }
    }
    return names;
}

void DatabaseActions::copy_column(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    const QStringList names = common_columns(merge->shot_table(), merge->station_table());
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* input = columnCombo(grid, "Input column", 0, names, false);
    ComboStringList* output = columnCombo(grid, "Output column (editable!)", 1, names, true);
    WidgetDialog dialog(parent, "Copy column", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The cleaned name is the one checked, written and named in a failure message, so all three
    // agree even where it differs from what was typed.
    const QString target = clean_column_name(output->currentText());
    if (!outputNameUsable(parent, target)) return;
    const bool saved = merge->geometry_column_copy(input->currentText().toStdString(), target.toStdString());
    mergeSaveLanded(parent, *merge, "Column not saved", "column " + target, saved);
}

void DatabaseActions::multiply_column(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    const QStringList names = common_columns(merge->shot_table(), merge->station_table());
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* input = columnCombo(grid, "Input column", 0, names, false);
    QLineEdit* factor = grid->addLabeledLineEdit("Factor", "1", 1);
    // A factor that is no number is refused on OK, the dialog kept open.
    checkNumberOnAccept(factor, "Factor");
    ComboStringList* output = columnCombo(grid, "Output column (editable!)", 2, names, true);
    WidgetDialog dialog(parent, "Multiple column by constant", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const QString target = clean_column_name(output->currentText());
    if (!outputNameUsable(parent, target)) return;
    // 1.0 is passed as the fallback for text that does not read as a number; as a factor it leaves
    // values as they are.
    const double f = Tools_Qt::readDouble(factor, 1.0);
    const bool saved = merge->geometry_column_multiply(input->currentText().toStdString(), target.toStdString(), f);
    mergeSaveLanded(parent, *merge, "Column not saved", "column " + target, saved);
}

void DatabaseActions::smooth_column(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    // A false answer ends the action before the dialog is built, so no options are asked for a
    // smoothing that will not run.
    if (!smoothCoverageTold(parent, merge->model_grid())) return;
    const QStringList names = common_columns(merge->shot_table(), merge->station_table());
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* input = columnCombo(grid, "Input column", 0, names, false);
    QLineEdit* smoothed = grid->addLabeledLineEdit("Output column, smoothed", "EDIT", 1);
    QLineEdit* shortWave = grid->addLabeledLineEdit("Output column, short wavelength", "EDIT", 2);
    QLineEdit* radius = grid->addLabeledLineEdit("Smooth radius (ft/m)", "1000", 3);
    QLineEdit* shift = grid->addLabeledLineEdit("Smoothed output shift", "0", 4);
    // The limits are enforced when OK is pressed, so acceptedNumber below yields a radius from 10
    // to 20000 and a shift within 100000 either way.
    checkNumberOnAccept(radius, QStringLiteral("Smooth radius (ft/m)"), 10.0, 20000.0);
    checkNumberOnAccept(shift, QStringLiteral("Smoothed output shift"), -100000.0, 100000.0);
    WidgetDialog dialog(parent, "Smooth and short wavelength computation", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const QString outSmooth = clean_column_name(smoothed->text());
    const QString outShort = clean_column_name(shortWave->text());
    // Both names must pass before anything is computed. The test stops at the first bad name, so
    // the user gets one message, not two.
    if (!outputNameUsable(parent, outSmooth) || !outputNameUsable(parent, outShort)) return;
    const double r = acceptedNumber(radius);
    const double s = acceptedNumber(shift);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = merge->geometry_smooth_and_short_wavelength(
        input->currentText().toStdString(), outSmooth.toStdString(), outShort.toStdString(), r, s);
    // Qt stacks override cursors, so this must pair with the call above; it comes before
    // mergeSaveLanded so that a failure box appears under the normal cursor.
    QApplication::restoreOverrideCursor();
    mergeSaveLanded(parent, *merge, "Columns not saved", "columns", saved);
}

void DatabaseActions::interpolate_bad(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* column =
        columnCombo(grid, "Column", 0, repair_columns(merge->shot_table(), merge->station_table()), false);
    QLineEdit* lowest = grid->addLabeledLineEdit("Min valid", "-999", 1);
    QLineEdit* highest = grid->addLabeledLineEdit("Max valid", "999", 2);
    // The preset range of -999 to 999 makes a stored 1500 a bad value and leaves 250 alone; a
    // column whose real values run higher needs a wider range first.
    checkNumberOnAccept(lowest, QStringLiteral("Min valid"), -1e10, 1e10);
    checkNumberOnAccept(highest, QStringLiteral("Max valid"), -1e10, 1e10);
    WidgetDialog dialog(parent, "Interpolate bad values", grid);
    dialog.exec();
    // The list is empty when the tables have nothing but key columns, or are missing; there is
    // then no column to work on.
    if (!dialog.m_accepted || column->currentText().isEmpty()) return;
    const double low = acceptedNumber(lowest);
    const double high = acceptedNumber(highest);
    // The outcome of the save comes back through the last argument. It starts true, so a failure
    // is told only if the call clears it.
    bool saved = true;
    merge->geometry_interpolate_bad(column->currentText().toStdString(), low, high, saved);
    mergeSaveLanded(parent, *merge, "Column not saved", "column " + column->currentText(), saved);
}

bool DatabaseActions::move_to_original(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return false;
    QMessageBox box(QMessageBox::Question, "Confirm move to original locations",
                    "This overwrite all geometry corrections. Continue?", QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default, so pressing Enter does not overwrite the corrections.
    box.setDefaultButton(QMessageBox::No);
    if (AskUser::run(box) != QMessageBox::Yes) return false;
    const bool saved = merge->geometry_reset_to_initial();
    // Sent whether or not the save landed, and before a failure is told, so listeners do not wait
    // for the message box.
    Q_EMIT merge->signal_database_modified();
    mergeSaveLanded(parent, *merge, "Positions not saved", "positions", saved);
    // True means that the user agreed and the reset was run; a save that failed also ends here,
    // after its message.
    return true;
}

namespace {

// The merge's name for the boxes, quoted.
QString mergeQuoted(Program_Merge& merge)
{
    return QStringLiteral("\"%1\"").arg(QString::fromStdString(name_printable(merge.mergeName())));
}

// False after "<title> / No merge is open" when there is no merge to act on.
bool mergeOpen(const DatabaseActions::Merge& merge, QWidget* parent, const QString& title)
{
    // The caller's own title heads the message. An invalid merge counts as none, a test that the
    // actions relying on `!merge` alone do not make.
    if (merge && merge->valid()) return true;
    AskUser::instance().message(parent, title, QStringLiteral("No merge is open: nothing was done."));
    return false;
}

// Rows of the table that a GeometryTable view counts.
template <typename Test>
int64_t countRows(const std::shared_ptr<const Table>& table, Test test)
{
    // A missing table counts 0, which unkill_all reports as nothing killed.
    if (!table) return 0;
    const GeometryTable view(table);
    int64_t n = 0;
    for (int32_t r = 0; r < view.m_rowCount; ++r)
        if (test(view, r)) ++n;
    return n;
}

// Gives "1 shot", but "0 shots" and "3 shots".
QString counted(int64_t n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

}  // namespace

void DatabaseActions::unkill_all(const Merge& merge, QWidget* parent, bool shots)
{
    const QString title = shots ? QStringLiteral("Unkill all shots") : QStringLiteral("Unkill all stations");
    if (!mergeOpen(merge, parent, title) || !mergeWhole(merge, parent)) return;
    const char* one = shots ? "shot" : "station";
    const char* many = shots ? "shots" : "stations";
    // Counted before the change, because afterwards there would be no killed rows left to count;
    // the question and the closing message both use this number.
    const int64_t killed = countRows(shots ? merge->shot_table() : merge->station_table(),
                                     [](const GeometryTable& v, int32_t r) { return v.killed(r); });
    if (killed == 0) {
        AskUser::instance().message(parent, title,
                                    QStringLiteral("No %1 of the merge %2 is killed: nothing was changed.")
                                        .arg(QString::fromLatin1(one), mergeQuoted(*merge)));
        return;
    }
    if (!AskUser::instance().question(parent, title,
                                      QStringLiteral("Unkill the %1 killed %2 of the merge %3?")
                                          .arg(killed)
                                          .arg(QString::fromLatin1(killed == 1 ? one : many), mergeQuoted(*merge))))
        return;
    const bool saved = shots ? merge->geometry_unkill_shots() : merge->geometry_unkill_stations();
    // The closing message claims success, so it must not follow a failed save.
    if (!mergeSaveLanded(parent, *merge, QStringLiteral("Kills not saved"), QStringLiteral("kills"), saved)) return;
    AskUser::instance().message(parent, title, counted(killed, one, many) + QStringLiteral(" unkilled."));
}

void DatabaseActions::reload_geometry(const Merge& merge, QWidget* parent)
{
    const QString title = QStringLiteral("Reload the Merge geometry tables");
    // mergeWhole is not asked here, so a merge with damaged tables can be reloaded too. No
    // question is put to the user either.
    if (!mergeOpen(merge, parent, title)) return;
    merge->geometry_reload();
    // Must follow the reload, so that listeners fetch the new tables and not the old ones.
    Q_EMIT merge->signal_database_modified();
    // The tables are asked for again after the reload, so the counts are those of the newly read
    // rows; a missing table is given as 0.
    const int64_t shots = merge->shot_table() ? static_cast<int64_t>(merge->shot_table()->row_count()) : 0;
    const int64_t stations = merge->station_table() ? static_cast<int64_t>(merge->station_table()->row_count()) : 0;
    AskUser::instance().message(parent, title,
                                QStringLiteral("The shot table (%1) and the station table (%2) of the merge %3 were "
                                               "read again from disk.")
                                    .arg(counted(shots, "shot", "shots"), counted(stations, "station", "stations"),
                                         mergeQuoted(*merge)));
}

void DatabaseActions::update_geometry_corrections(const Merge& merge, QWidget* parent)
{
    const QString title = QStringLiteral("Recompute geometry corrections");
    if (!mergeOpen(merge, parent, title) || !mergeWhole(merge, parent)) return;
    if (!AskUser::instance().question(parent, title,
                                      QStringLiteral("Recompute the distance and direction moved of every shot and "
                                                     "station of the merge %1 from their initial positions? The "
                                                     "stored corrections are replaced.")
                                          .arg(mergeQuoted(*merge))))
        return;
    const bool saved = merge->geometry_compute_moves();
    // Sent before the result of the save is tested, so listeners hear of the new corrections even
    // when writing them failed.
    Q_EMIT merge->signal_geometry_corrections_updated();
    if (!mergeSaveLanded(parent, *merge, QStringLiteral("Moves not saved"), QStringLiteral("moves"), saved)) return;
    // Strictly more than 1: of the distances 0.4, 1.0 and 2.5 one is counted. The tables are
    // fetched after geometry_compute_moves, so the new distances are used.
    const auto moved = [](const GeometryTable& v, int32_t r) { return v.distance_moved(r) > 1.0; };
    const int64_t shots = countRows(merge->shot_table(), moved);
    const int64_t stations = countRows(merge->station_table(), moved);
    AskUser::instance().message(parent, title,
                                QStringLiteral("Geometry corrections recomputed and saved: %1 and %2 lie more than 1 "
                                               "from their initial positions.")
                                    .arg(counted(shots, "shot", "shots"), counted(stations, "station", "stations")));
}

namespace {

// The columns of one of the merge's tables written by `fill` and stored; a
// failure is told once, naming the column file that could not be written.
bool columnsStored(QWidget* parent, Program_Merge& merge, const std::shared_ptr<const Table>& table,
                   const std::vector<std::string>& columns, const std::function<void(Table&)>& fill)
{
    const bool saved = merge.columns_write(table, columns, fill);
    // The column whose file could not be written ("<column>_column.bin").
    const QString file = QString::fromStdString(merge.saveFailure().name());
    // The first column stands in when the name of the failed file matches none of them.
    QString column = text(columns.front());
    // Matching the name together with "_column." keeps apart a name that is the start of another:
    // Northing_Fake_column.bin matches Northing_Fake, but would not match Northing.
    for (const std::string& name : columns)
        if (file.startsWith(text(name) + QStringLiteral("_column."))) column = text(name);
    return saveLanded(parent, QStringLiteral("Column not saved"), QStringLiteral("column \"%1\"").arg(column),
                      merge.saveFailure(), saved);
}

}  // namespace

void DatabaseActions::generate_fake(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    // Shots come first, and a failure there ends the action with the stations not written. A
    // missing table is passed over.
    for (const bool shots : {true, false}) {
        const auto table = shots ? merge->shot_table() : merge->station_table();
        if (table && !columnsStored(parent, *merge, table, {"Easting_Fake", "Northing_Fake"},
                           [](Table& t) { t.generate_fake(); }))
            return;
    }
}

void DatabaseActions::generate_line_numbers(const Merge& merge, bool shots, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    // The lines are numbered on a copy of the geometry and the numbers then
    // written into the merge's table, row by row (the copy keeps the rows).
    const auto table = shots ? merge->shot_table() : merge->station_table();
    if (!table) return;
    const std::shared_ptr<Table> numbered = table->geometry_subtable();
    // Nothing is written and nothing is said when the lines cannot be numbered.
    if (!GeometryTable::create_line_numbers(numbered)) return;
    // Looked up after the numbering, which may add the column. The index belongs to the copy and
    // need not equal `to`, the one in the merge's table, so the two are kept apart.
    const int32_t from = numbered->column_index(Hdr::LineNumber, -1);
    columnsStored(parent, *merge, table, {Hdr::LineNumber}, [&](Table& t) {
        const int32_t to = t.column_add(Hdr::LineNumber, ColumnType::Int64);
        for (int64_t r = 0; r < numbered->row_count(); ++r)
            t.putInt64(static_cast<uint64_t>(r), to, numbered->getInt64(static_cast<uint64_t>(r), from));
    });
}

void DatabaseActions::obfuscate(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* angle = grid->addLabeledLineEdit("Angle, degrees from east", "0", 0);
    // The angle is held to between -360 and 360 degrees. The preset 0 goes through like any other
    // value: the merge is still called and a failed save is still told.
    checkNumberOnAccept(angle, QStringLiteral("Angle, degrees from east"), -360.0, 360.0);
    WidgetDialog dialog(parent, "Rotate coordinates", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const bool saved = merge->geometry_obfuscate(acceptedNumber(angle));
    mergeSaveLanded(parent, *merge, "Positions not saved", "positions", saved);
}

// ============================================================================
// Exports
// ============================================================================

bool DatabaseActions::export_all_statics(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return false;
    // Asked before the export starts, because a merge without statics is no error and should get a
    // plain notice, not the failure box.
    if (merge->statics_column_list().empty()) {
        information(parent, "Statics not exported",
                    "The merge has no statics field: there was nothing to export, and no folder was made.");
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string failure;
    const std::string folder = merge->statics_export(&failure);
    QApplication::restoreOverrideCursor();
    showExport(parent, "Statics exported", "Statics stored in path ", folder, "Statics not exported", failure);
    return !folder.empty();
}

void DatabaseActions::export_statics_one_file(const Merge& merge, QWidget* parent, bool defaults)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    if (merge->statics_column_list().empty()) {
        information(parent, "Statics not exported",
                    "The merge has no statics field: there was nothing to export, and no folder was made.");
        return;
    }
    // The same default columns serve both tables; with `defaults` true they are used as they are
    // and no dialog appears.
    std::vector<std::string> shotColumns = StaticsExportColumnWidget::default_selection();
    std::vector<std::string> stationColumns = shotColumns;
    if (!defaults) {
        auto* splitter = new QSplitter(Qt::Horizontal);
        auto* shots = new StaticsExportColumnWidget(merge, "Shot");
        auto* stations = new StaticsExportColumnWidget(merge, "Station");
        splitter->addWidget(shots);
        splitter->addWidget(stations);
        WidgetDialog dialog(parent, "Select CSV columns", splitter);
        dialog.exec();
        // Cancelling leaves both selections unsaved and exports nothing. After OK both widgets are
        // saved before m_selection is read from them.
        if (!dialog.m_accepted) return;
        shots->save();
        stations->save();
        shotColumns = shots->m_selection;
        stationColumns = stations->m_selection;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string failure;
    const std::string folder = merge->statics_export_models(shotColumns, stationColumns, &failure);
    QApplication::restoreOverrideCursor();
    showExport(parent, "Statics exported", "Statics stored in path ", folder, "Statics not exported", failure);
}

void DatabaseActions::export_geometry_modifications(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    // Tested first, so that an export without content makes no folder.
    if (!merge->geometry_modifications_exist()) {
        information(parent, "Geometry updates not exported",
                    "No shot or station is reversed in polarity, moved by more than 1 m or killed: there was "
                    "nothing to export, and no folder was made.");
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string failure;
    const std::string folder = merge->geometry_modifications_export(&failure);
    QApplication::restoreOverrideCursor();
    showExport(parent, "Geometry updates exported", "Geometry updates stored in path ", folder,
               "Geometry updates not exported", failure);
}

void DatabaseActions::export_binary_subset(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    auto* path = new FileSelectorWidget_Grid(grid, 0, "Output path", false);
    // The selector puts its controls into the grid and is not itself placed in a layout, so it is
    // given a Qt parent, which deletes it together with the panel.
    path->setParent(panel);
    path->m_lePath->setObjectName("path");
    int userIndex = -1;
    // pickVersions sets `userIndex` while this argument is evaluated, so the test of it must come
    // after this statement.
    ComboStringList* pick = grid->addLabeledComboStringListItems("Pick version", 1, pickVersions(merge, userIndex));
    if (userIndex >= 0) pick->setCurrentIndex(userIndex);
    QCheckBox* offsets = grid->addCheckBox("Apply offset limits", 2);
    QLineEdit* minimum = grid->addLabeledLineEdit("Minimum offset", "0", 3);
    QLineEdit* maximum = grid->addLabeledLineEdit("Maximum offset", "20000", 4);
    // The offsets as the export job takes them.
    checkOptionOnAccept(minimum, "Minimum offset", BinaryPickFormatExport_Job::declaredOptions(), "leMinOff");
    checkOptionOnAccept(maximum, "Maximum offset", BinaryPickFormatExport_Job::declaredOptions(), "leMaxOff");
    checkOptionOnAccept(path->m_lePath, "Output path", BinaryPickFormatExport_Job::declaredOptions(), "path");
    QCheckBox* validOnly = grid->addCheckBox("Only export valid picks ", 5);
    auto* polygon = new PolygonPickerLimitWidget(nullptr);
    panel->addWidget(polygon, 0);
    panel->addStretch(10);
    WidgetDialog dialog(parent, "Export binary subset", panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = jobRecord(merge, "BinaryPickFormatExport_Job");
    polygon->save(record);
    // Switches are stored as the texts 1 and 0. The offsets are stored as typed along with their
    // switch, so the limits are in the record even when chkOff is 0.
    record->value_set("chk_valid", validOnly->isChecked() ? "1" : "0");
    record->value_set("chkOff", offsets->isChecked() ? "1" : "0");
    record->value_set("leMinOff", minimum->text().toStdString());
    record->value_set("leMaxOff", maximum->text().toStdString());
    record->value_set("pickName", pick->currentText().toStdString());
    record->value_set("path", path->text().toStdString());
    // From here the job does the export; this action shows no message of its own on how it ends.
    Tools_Qt::launchSingleCPU(record);
}

void DatabaseActions::export_gli(const Merge& merge, QWidget* parent)
{
    if (!merge || !mergeWhole(merge, parent)) return;
    auto* grid = new GridLayoutWidget(3, 3);
    auto* file = new FileSelectorWidget_Grid(grid, 0, "Output file name", true);
    file->m_openFile = false;
    file->setParent(grid);
    file->m_lePath->setObjectName("file");
    // The file chosen (its replacement agreed to in the file dialog) is
    // still refused where it is one of the program's own.
    checkOptionOnAccept(file->m_lePath, "Output file name", Gli3DExport_Job::declaredOptions(), "file");
    QCheckBox* polygon = grid->addCheckBox("Limit to polygon, if defined", 1);
    int userIndex = -1;
    ComboStringList* pick = grid->addLabeledComboStringListItems("Pick version", 2, pickVersions(merge, userIndex));
    if (userIndex >= 0) pick->setCurrentIndex(userIndex);
    WidgetDialog dialog(parent, "Export GLI3D pick file", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = jobRecord(merge, "Gli3DExport_Job");
    record->value_set("pickName", pick->currentText().toStdString());
    record->value_set("file", file->text().toStdString());
    record->value_set("poly", polygon->isChecked() ? "1" : "0");
    Tools_Qt::launchSingleCPU(record);
}

// ============================================================================
// Traces
// ============================================================================

void DatabaseActions::unkill_traces(const Merge& merge, QWidget* parent)
{
    // With true as the last argument the datasets are checked as well as the shot and station
    // tables, because this action reaches down to traces.
    if (!merge || !mergeWhole(merge, parent, true)) return;
    auto* grid = new GridLayoutWidget(3, 3);
    auto* offsets = new OffsetRangeWidget_Grid(*grid, 0, TraceTableModification::declaredOptions());
    offsets->setParent(grid);
    // The offset controls start at row 0 and this widget at row 3, so the offset part has rows 0
    // to 2 to itself; another row there would collide.
    auto* polygons = new PolygonActionWidget_Grid(*grid, 3);
    polygons->setParent(grid);
    WidgetDialog dialog(parent, "Unkill traces", grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = jobRecord(merge, "TraceTableModification");
    polygons->save(record);
    offsets->save(record);
    // The child record is empty: the offset and polygon choices lie in the record itself, and the
    // key tells the job which change to make.
    record->tree_set("TraceUnkill", std::make_shared<DataStore>());
    Tools_Qt::launchSingleCPU(record);
}

}  // namespace Tarnwick
