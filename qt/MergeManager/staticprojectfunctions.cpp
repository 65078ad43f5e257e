/*
 * Runs the dialogs that add, count, copy, kill and shift the pick versions of a merge. Apart from
 * picks_add(), each builds a panel, waits for it to be accepted, and turns the choices into a
 * DataStore record: job_record() supplies the merge, and one child record holds the settings of
 * the operation. Tools_Qt::launchSingleCPU() takes the record to a batch run. Two cases change the
 * trace tables through the merge directly: picks_add(), and picks_copy() when no area, offset or
 * branch limit is chosen. Except for picks_fold(), the operations also write to the merge's
 * history.
 */
#include "qt/MergeManager/staticprojectfunctions.h"

#include "data/DelayTime/model_dt.h"
#include "data/Job/tracetablemodification.h"
#include "data/Job/tracetablemodjob.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// Stored under "ClassName" in all five job records; the operations differ by the name of their
// child record: "PickFold", "PickCopy", "PickKill", "PickKillDelayTimeError" or "PickShift".
constexpr const char* kTraceTableModification = "TraceTableModification";

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// A version list with the default selected (the first entry when the merge
// has no version of that name).
ComboStringList* versionRow(GridLayoutWidget* grid, const QString& label, int row, const QStringList& versions,
                            const QString& selected, const char* name)
{
    ComboStringList* combo = grid->addLabeledComboStringListFrom(label, row, versions);
    combo->selectText(selected);
    // The object name is the same text as the key under which the callers store the choice, for
    // example "Pick_From", so the two should be changed together.
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

void spacerRow(GridLayoutWidget* grid, int row) { grid->addLabel(QStringLiteral("  "), row, 0); }

// Runs the dialog; the panel lives as long as the dialog.
bool accepted(WidgetDialog& dialog)
{
    // Blocks until the dialog closes. Callers read the panel's widgets afterwards through plain
    // pointers, so their WidgetDialog has to stay in scope until the last value is read.
    dialog.exec();
    return dialog.m_accepted;
}

// Does nothing without a parent. Turning it off sets the arrow rather than the cursor that was
// there before, and each call with true needs one with false before the function can return.
void waitCursor(QWidget* parent, bool on)
{
    if (parent) parent->setCursor(on ? Qt::WaitCursor : Qt::ArrowCursor);
}

}  // namespace

// Gives the merge's pick columns in the merge's own order, or an empty list for a null merge.
QStringList StaticProjectFunctions::pick_versions(const std::shared_ptr<Program_Merge>& merge)
{
    QStringList list;
    if (!merge) return list;
    for (const std::string& name : merge->pick_column_names()) list << qs(name);
    return list;
}

// The merge must not be null: it is dereferenced without a test, and the callers return early for
// a null merge. Each call gives a new record, so callers can add their own keys freely.
std::shared_ptr<DataStore> StaticProjectFunctions::job_record(const std::shared_ptr<Program_Merge>& merge)
{
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", merge->mergeName());
    record->value_set("VelmoraPath", merge->projectPath());
    return record;
}

// Asks for a name, checks it, asks for confirmation and only then adds the column. The history is
// written last, after saveLanded() has accepted the result, so a cancelled or failed addition
// leaves no entry.
void StaticProjectFunctions::picks_add(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    bool ok = false;
    const QString text = AskUser::instance().text(parent, QStringLiteral("Add pick version"),
                                                  QStringLiteral("New version name"), QStringLiteral("EDIT"), &ok);
    if (!ok || text.isEmpty()) return;
    // The prefix is always added: the preset "EDIT" becomes "Pick_EDIT", and typing "Pick_A" would
    // give "Pick_Pick_A". The name check and the question below both use the full name.
    const std::string name = "Pick_" + ss(text);
    // The version becomes a column file of binary datasets and a column of
    // SQLite ones: a name that cannot be a single file name adds nothing.
    if (const QString why = Tools_Qt::nameRefusal(QStringLiteral("Pick version name ") + qs(name), name);
        !why.isEmpty()) {
        AskUser::instance().critical(parent, QStringLiteral("Add pick version"), why);
        return;
    }
    if (!AskUser::instance().question(parent, QString(),
                                      QStringLiteral("OK to add (") + qs(name) + QStringLiteral(") to the trace tables?")))
        return;
    waitCursor(parent, true);
    RootPath failed;
    // The cursor is reset right after this call and before the result is examined, so the failure
    // path does not leave the wait cursor on.
    const bool added = merge->trace_column_add(name, &failed);
    waitCursor(parent, false);
    // A version that some dataset lacks is not recorded as added.
    if (!saveLanded(parent, QStringLiteral("Pick version not added"), QStringLiteral("pick version ") + qs(name),
                    failed, added))
        return;
    merge->history_append("Added pick version", true, true, false);
    merge->history_append("Pick version: " + name, false, false, true);
}

// Collects a pick column, a name for the resulting shot and station column and an offset range,
// then leaves the counting to the batch run. Nothing is computed here, and the function returns
// without waiting for a result.
void StaticProjectFunctions::picks_fold(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* pick =
        versionRow(grid, QStringLiteral("Pick column"), 0, pick_versions(merge), QStringLiteral("Pick_User"), "Pick");
    QLineEdit* name = grid->addLabeledLineEdit(QStringLiteral("Shot/Station column name"), QStringLiteral("Fold"), 1);
    name->setObjectName(QStringLiteral("Name"));
    spacerRow(grid, 2);
    // The offset rows begin at row 3; afterwards m_row is the next free row, so what follows is
    // placed relative to it instead of at a fixed number.
    OffsetRangeWidget_Grid offsets(*grid, 3, TraceTableModification::declaredOptions());
    spacerRow(grid, offsets.m_row);
    WidgetDialog dialog(parent, QStringLiteral("Pick fold"), grid);
    if (!accepted(dialog)) return;

    auto record = job_record(merge);
    // The offset limits go on the record itself, beside the merge name, while the pick column and
    // output name go into the child.
    offsets.save(record);
    auto child = std::make_shared<DataStore>();
    child->value_set("Pick", ss(pick->currentText()));
    child->value_set("Name", ss(name->text()));
    record->tree_set("PickFold", child);
    record->value_set("ClassName", kTraceTableModification);
    std::cout << "StaticProjectFunctions::picks_fold " << std::endl;
    record->printContents("", true);
    Tools_Qt::launchSingleCPU(record);
}

// Copies one pick version into another along one of two paths: directly through the merge when the
// only restrictions are the two pick-value boxes, otherwise as a batch job. The record is filled
// and printed in both cases, but only the batch path launches it.
void StaticProjectFunctions::picks_copy(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    const QStringList versions = pick_versions(merge);
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* from =
        versionRow(grid, QStringLiteral("From this column"), 0, versions, QStringLiteral("Pick_User"), "Pick_From");
    ComboStringList* to =
        versionRow(grid, QStringLiteral("To this column"), 1, versions, QStringLiteral("Pick_Back1"), "Pick_To");
    spacerRow(grid, 2);
    QCheckBox* fromValid = grid->addCheckBox(QStringLiteral("Only copy from valid picks (> 0)"), 3);
    fromValid->setObjectName(QStringLiteral("chkOnlyFromValid"));
    QCheckBox* toInvalid = grid->addCheckBox(QStringLiteral("Only copy to invalid picks (< 0)"), 4);
    toInvalid->setObjectName(QStringLiteral("chkOnlyToInvalid"));
    spacerRow(grid, 5);
    QCheckBox* inBranch = grid->addCheckBox(QStringLiteral("Only copy picks in branch"), 6);
    inBranch->setObjectName(QStringLiteral("chkBranch"));
    QStringList models;
    for (const std::string& m : merge->delayTime_list()) models << qs(m);
    ComboStringList* model = grid->addLabeledComboStringListFrom(QStringLiteral("Delay time model"), 7, models);
    model->setObjectName(QStringLiteral("ModelName_DelayTime"));
    spacerRow(grid, 8);
    OffsetRangeWidget_Grid offsets(*grid, 9, TraceTableModification::declaredOptions());
    spacerRow(grid, offsets.m_row);
    PolygonActionWidget_Grid polygon(*grid, offsets.m_row + 1);
    WidgetDialog dialog(parent, QStringLiteral("Copy pick column"), grid);
    if (!accepted(dialog)) return;

    const std::string source = ss(from->currentText());
    const std::string target = ss(to->currentText());
    // The branch box counts only if the merge has a delay time model to name. With the box ticked
    // and an empty model list this is false, and no model name enters the record.
    const bool branch = inBranch->isChecked() && !models.isEmpty();
    auto record = job_record(merge);
    Tools_Qt::saveCheckBox(fromValid, record, "chkOnlyFromValid");
    Tools_Qt::saveCheckBox(toInvalid, record, "chkOnlyToInvalid");
    if (branch) record->value_set("ModelName_DelayTime", ss(model->currentText()));
    polygon.save(record);
    offsets.save(record);
    auto child = std::make_shared<DataStore>();
    child->value_set("Pick_From", source);
    child->value_set("Pick_To", target);
    record->tree_set("PickCopy", child);
    record->value_set("ClassName", kTraceTableModification);
    std::cout << "StaticProjectFunctions::picks_copy " << std::endl;
    record->printContents("", true);

    // Written before either path starts, so the entry records what was requested and does not show
    // that the copy finished.
    merge->history_append("Begin pick copy ", true, true, false);
    merge->history_append("From pick version: " + source, false, false, false);
    merge->history_append("To pick version: " + target, false, false, false);
    merge->history_append("Offset limits: " + ss(offsets.description()), false, false, true);
    merge->history_append("Polygon: " + ss(polygon.description()), false, false, true);

    // The direct call has no arguments for a model, polygon or offset range, so all four selectors
    // must be at index 0 and the branch limit off. Choosing a station polygon, for instance, makes
    // this false and sends the copy to batch. The valid and invalid boxes play no part, because
    // the direct call takes them as arguments. A new kind of limit must be added to this test, or
    // the direct path would ignore it.
    const bool simple = !branch && polygon.m_comboShot->currentIndex() == 0 &&
                        polygon.m_comboStation->currentIndex() == 0 && polygon.m_comboCdp->currentIndex() == 0 &&
                        offsets.m_comboMethod->currentIndex() == 0;
    if (simple) {
        waitCursor(parent, true);
        RootPath failed;
        const bool copied =
            merge->trace_column_copy_float(source, target, fromValid->isChecked(), toInvalid->isChecked(), &failed);
        waitCursor(parent, false);
        if (!saveLanded(parent, QStringLiteral("Pick copy not saved"), QStringLiteral("copied picks"), failed, copied))
            return;
        AskUser::instance().message(parent, QStringLiteral("Done"), QStringLiteral("Pick copy finished"));
        return;
    }
    // The message appears only after a launch that reported success, and it says the job is
    // running, not that the copy is done.
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    AskUser::instance().message(parent, QStringLiteral(" "), QStringLiteral("Pick copy running in batch"));
}

// Kills the picks of one version within the chosen offsets and polygons. It has no direct path:
// even without limits the work goes to batch.
void StaticProjectFunctions::picks_kill(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* pick = versionRow(grid, QStringLiteral("Kill this version"), 0, pick_versions(merge),
                                       QStringLiteral("Pick_User"), "Pick");
    OffsetRangeWidget_Grid offsets(*grid, 1, TraceTableModification::declaredOptions());
    // Starts on the first row after the offset rows, with no spacer between them, unlike the copy
    // dialog.
    PolygonActionWidget_Grid polygon(*grid, offsets.m_row);
    WidgetDialog dialog(parent, QStringLiteral("Kill picks"), grid);
    if (!accepted(dialog)) return;

    const std::string version = ss(pick->currentText());
    auto record = job_record(merge);
    polygon.save(record);
    offsets.save(record);
    auto child = std::make_shared<DataStore>();
    child->value_set("Pick", version);
    record->tree_set("PickKill", child);
    record->value_set("ClassName", kTraceTableModification);
    // A launch that fails returns before the history is touched, so here, unlike in picks_copy(),
    // an entry means that the job was started.
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;

    merge->history_append("Begin pick kill ", true, true, false);
    merge->history_append("Pick version: " + version, false, false, false);
    merge->history_append("Offset limits: " + ss(offsets.description()), false, false, true);
    merge->history_append("Polygon: " + ss(polygon.description()), false, false, true);
}

// Kills picks by their error against a delay time model. Only the model's name is passed on, so
// the batch run works from the named model and not from the object in memory.
void StaticProjectFunctions::picks_kill_dt_error(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Model_DT>& model, QWidget* parent)
{
    if (!merge || !model) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* pick = versionRow(grid, QStringLiteral("Kill this version"), 0, pick_versions(merge),
                                       QStringLiteral("Pick_User"), "Pick");
    QLineEdit* cutoff = grid->addLabeledLineEdit(QStringLiteral("Cutoff error (ms)"), QStringLiteral("20"), 1);
    cutoff->setObjectName(QStringLiteral("leError"));
    // Ties the field to the "leError" option of the batch operation, so the text is checked by
    // that operation's own rule when the dialog is accepted. The key must match the one stored in
    // the child record below.
    checkOptionOnAccept(cutoff, QStringLiteral("Cutoff error (ms)"), TraceTableModJob::operationOptions(), "leError");
    panel->addStretch(10);
    WidgetDialog dialog(parent, QStringLiteral("Kill picks with high error"), panel);
    if (!accepted(dialog)) return;

    const std::string version = ss(pick->currentText());
    const std::string error = ss(cutoff->text());
    merge->history_append("Begin pick kill using delay time model", true, true, false);
    merge->history_append("Delay time model: " + model->modelName(), false, false, false);
    merge->history_append("Pick version: " + version, false, false, false);
    merge->history_append("Error (ms): " + error, false, false, true);

    auto record = job_record(merge);
    record->value_set("ModelName_DelayTime", model->modelName());
    auto child = std::make_shared<DataStore>();
    child->value_set("Pick", version);
    // Stored as the text that was typed, so the preset is passed on as "20", in milliseconds; no
    // conversion happens here.
    child->value_set("leError", error);
    record->tree_set("PickKillDelayTimeError", child);
    record->value_set("ClassName", kTraceTableModification);
    Tools_Qt::launchSingleCPU(record);
}

// Writes a shifted copy of one pick version into another, optionally limited by a condition on one
// shot table column. By the formula in the dialog, an input pick of 250 with a shift of -10 gives
// 240. The batch run does the arithmetic.
void StaticProjectFunctions::picks_shift(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    const QStringList versions = pick_versions(merge);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* from =
        versionRow(grid, QStringLiteral("Input column"), 0, versions, QStringLiteral("Pick_User"), "Pick_From");
    ComboStringList* to =
        versionRow(grid, QStringLiteral("Output column"), 1, versions, QStringLiteral("Pick_Back1"), "Pick_To");
    QLineEdit* shift = grid->addLabeledLineEdit(QStringLiteral("Shift amount"), QStringLiteral("0"), 2);
    shift->setObjectName(QStringLiteral("le_shift"));
    panel->addLabel(QStringLiteral("Output pick = Input pick + Shift"), 0, Qt::AlignLeft | Qt::AlignVCenter);
    panel->addSpacing(30);
    GridLayoutWidget* constraint = panel->addGridLayoutWidget(0, 3, 3);
    QCheckBox* useShot = constraint->addCheckBox(QStringLiteral("Shot constraint"), 0, 0);
    useShot->setObjectName(QStringLiteral("chk_sht"));
    QStringList shotColumns;
    // Without a shot table the column selector stays empty, and the rest of the dialog still
    // works.
    if (auto shots = merge->shot_table())
        for (const std::string& c : shots->column_names()) shotColumns << qs(c);
    ComboStringList* column = constraint->addComboStringList(0, 1);
    column->setStrings(shotColumns);
    column->setObjectName(QStringLiteral("cmb_sht_col"));
    ComboStringList* oper = constraint->addComboStringList(0, 2);
    oper->setStrings({QStringLiteral("Less than"), QStringLiteral("Greater than")});
    oper->setObjectName(QStringLiteral("cmb_shot_oper"));
    QLineEdit* value = constraint->addLineEdit(QStringLiteral("0"), 0, 3);
    value->setObjectName(QStringLiteral("le_sht"));
    // The numbers as the pick operation takes them.
    checkOptionOnAccept(shift, QStringLiteral("Shift amount"), TraceTableModJob::operationOptions(), "le_shift");
    checkOptionOnAccept(value, QStringLiteral("Shot constraint"), TraceTableModJob::operationOptions(), "le_sht");
    // Limits the check on the constraint value to when its box is ticked, so a leftover text in an
    // unused field cannot block the dialog.
    askChecksWhile(value, [useShot] { return useShot->isChecked(); });
    WidgetDialog dialog(parent, QStringLiteral("Shift pick column"), panel);
    if (!accepted(dialog)) return;

    const std::string source = ss(from->currentText());
    const std::string target = ss(to->currentText());
    auto record = job_record(merge);
    auto child = std::make_shared<DataStore>();
    child->value_set("Pick_From", source);
    child->value_set("Pick_To", target);
    child->value_set("le_shift", ss(shift->text()));
    // The box state is saved in the child here, while picks_copy() saves its boxes on the outer
    // record. The column, operator and value are stored even when the box is off, so the state of
    // the box is what tells whether they apply.
    Tools_Qt::saveCheckBox(useShot, child, "chk_sht");
    child->value_set("cmb_sht_col", ss(column->currentText()));
    // Stored as a position, 0 for "Less than" and 1 for "Greater than", so reordering the
    // selector's entries would change the meaning of the stored number.
    child->value_set_int("cmb_shot_oper", oper->currentIndex());
    child->value_set("le_sht", ss(value->text()));
    record->tree_set("PickShift", child);
    record->value_set("ClassName", kTraceTableModification);

    merge->history_append("Begin pick copy ", true, true, false);
    merge->history_append("From pick version: " + source, false, false, false);
    merge->history_append("To pick version: " + target, false, false, false);
    merge->history_append("Shift: " + ss(shift->text()), false, false, true);
    Tools_Qt::launchSingleCPU(record);
}

}  // namespace Tarnwick
