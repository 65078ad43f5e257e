// The Analysis menu of the delay-time analysis panel: the standard analysis
// sequences and the two partial updates, each started as a batch job with
// its options, and the attribute modification form.

#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/delaytimejob_grid.h"
#include "data/Job/joboptions.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/table.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/DelayTime/delaytimeattmodwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "qt/DelayTime/delaytimeanalysiswidgets_analysis";

// The pick count below which the jobs leave a shot or station out.
const QString kMinFold = QStringLiteral("Minimum # valid picks per shot/station");

// Rows of a form that goes on in titled groups (the ungridded sequence) or
// in one grid with left-aligned headings (the gridded one).
class FormRows {
public:
    // In one-grid mode the grid exists from the start. In group mode m_grid stays null until the
    // first heading creates a box, so a heading has to come before the first field.
    FormRows(BoxLayoutWidget* panel, bool groups) : m_panel(panel), m_groups(groups)
    {
        if (!m_groups) m_grid = m_panel->addGridLayoutWidget(0, 3, 3);
    }
    // In group mode a heading opens a new box and the row count restarts at 0. In one-grid mode
    // the rows run on: with m_row at 5, the spacer takes row 5, the heading row 6, and the next
    // field goes to row 7. The first heading gets no spacer because m_row is still 0.
    void heading(const QString& text, bool blank = true)
    {
        if (m_groups) {
            auto* box = m_panel->addGridLayoutGroupBox(text, 0, 3, 3);
            m_grid = box;
            m_row = 0;
            return;
        }
        if (blank && m_row > 0) m_grid->addLabel(QStringLiteral(" "), m_row++, 1);
        m_grid->addLabel(text, m_row++, 1);
    }
    // A number the job needs: OK refuses an empty text, one that is not a
    // number, or one outside the range the job takes it in.
    QLineEdit* edit(const QString& label, const QString& text,
                    double minimum = -std::numeric_limits<double>::max(),
                    double maximum = std::numeric_limits<double>::max())
    {
        QLineEdit* e = m_grid->addLabeledLineEdit(label, text, m_row++);
        checkNumberOnAccept(e, label, minimum, maximum);
        return e;
    }
    // A field whose value goes into the job's record under `key`: it shows
    // what `saved` holds (when given), else the form's `preset`, and takes
    // what the job declares.
    QLineEdit* option(const QString& label, const QString& preset, const JobOptions& options, const char* key,
                      DataStore* saved = nullptr)
    {
        QLineEdit* e = m_grid->addLabeledLineEdit(label, optionText(options, key, saved, preset), m_row++);
        checkOptionOnAccept(e, label, options, key);
        return e;
    }
    QCheckBox* check(const QString& text, bool on)
    {
        QCheckBox* box = m_grid->addCheckBox(text, m_row++, 1);
        box->setChecked(on);
        return box;
    }
    QComboBox* combo(const QString& label, const QStringList& items, int index)
    {
        // Without a label the combo box goes into column 1, the column the check boxes and notes
        // use.
        QComboBox* c = label.isEmpty() ? m_grid->addComboBox(m_row++, 1) : m_grid->addLabeledComboBox(label, m_row++);
        c->addItems(items);
        // A stored index may not fit the list, so it is clamped: with two items, 5 selects item 1
        // and -1 selects item 0.
        c->setCurrentIndex(std::max(0, std::min(static_cast<int>(items.size()) - 1, index)));
        return c;
    }
    ComboStringList* picks(const QStringList& names)
    {
        ComboStringList* c = m_grid->addLabeledComboStringList(QStringLiteral("Pick version"), m_row++);
        c->setStrings(names);
        return c;
    }
    void note(const QString& text)
    {
        ColorLabel* l = m_grid->addColorLabel(QString(), m_row++, 1);
        label_setText_blue(l, text);
    }
    // These two let a caller put several widgets in one row and advance the counter itself. In
    // group mode the grid changes with each heading, so it has to be fetched after the heading it
    // belongs to.
    GridLayoutHelpers* grid() { return m_grid; }
    int& row() { return m_row; }

private:
    BoxLayoutWidget* m_panel;
    bool m_groups;
    GridLayoutHelpers* m_grid = nullptr;
    int m_row = 0;
};

QString text(QLineEdit* e) { return e->text(); }

// The merge's pick columns; "Pick_User" when it lists none.
QStringList pickNames(Program_Merge& merge)
{
    QStringList names = Tools_Qt::toStringList(merge.pick_column_names());
    if (names.isEmpty()) names << QStringLiteral("Pick_User");
    return names;
}

}  // namespace

// Menu slots carry no arguments, so these four just fix the flag of the two shared methods.
void DelayTimeAnalysisWidgets::menu_Analysis_Default_NoGrid() { analysisSequence(false); }

void DelayTimeAnalysisWidgets::menu_Analysis_Default_Grid() { analysisSequence(true); }

void DelayTimeAnalysisWidgets::menu_Analysis_JustDT() { analysisUpdate(false); }

void DelayTimeAnalysisWidgets::menu_Analysis_JustV() { analysisUpdate(true); }

// Runs in three stages: build the form from the stored options, show it modally, then store the
// answers and launch the job. Cancel returns before the answers are stored. After OK, the branch
// set and the water velocity must both be saved, or the method ends without a launch.
void DelayTimeAnalysisWidgets::analysisSequence(bool gridded)
{
    if (!m_merge) {
        VELMORA_REPORT("bad project");
        return;
    }
    if (!m_model) {
        VELMORA_REPORT("bad m_dt");
        return;
    }
    // This record is part of the model's own description and serves both variants, so a value
    // stored by the gridded run is offered again by the ungridded one. It is also the record the
    // job is launched with.
    const std::shared_ptr<DataStore> options = m_model->dataStore()->tree_get("GriddedAnalysisOptions");
    DataStore& o = *options;
    // The fields take what the job that runs declares.
    const JobOptions& declared =
        gridded ? DelayTimeJob_Grid::declaredOptions() : DelayTimeJob_BigData::declaredOptions();

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    FormRows rows(panel, !gridded);
    rows.heading(QStringLiteral("Options"));
    QLineEdit* minFold = rows.option(kMinFold, QStringLiteral("5"), declared, "leMinFold", &o);
    // The index itself is stored under combo_smooth_method, so the order of the two items is part
    // of the saved data: 0 is the percent, 1 the absolute radius. Reordering them would change the
    // meaning of existing records.
    QComboBox* smoothMethod =
        rows.combo(QString(),
                   {QStringLiteral("Define the smoothing radius as a percent of branch offset"),
                    QStringLiteral("Define the smoothing radius as an absolute number")},
                   o.value_get_int("combo_smooth_method", 0));
    QLineEdit* smoothPercent = rows.option(QStringLiteral("Velocity smoothing radius (percent of max branch offset)"),
                                           QStringLiteral("100"), declared, "leSmoothPercent", &o);
    QLineEdit* smoothRadius =
        rows.option(QStringLiteral("Velocity smoothing radius (feet/meters)"), QStringLiteral("5000"), declared,
                    "leSmoothRadius", &o);
    // No saved record is passed, so the field opens at 1 each time, although the typed value is
    // still written to the record for the job.
    QLineEdit* decimation =
        rows.option(QStringLiteral("Decimate picks (\"1\" means no decimation"), QStringLiteral("1"), declared,
                    "leDecimation");
    // The clamp shapes just the proposed value, not what may be typed. A merge velocity of 0 is
    // offered as 1300 and one of 6000 as 5500, while the field itself accepts 800 to 6900.
    const double water = std::min(std::max(m_merge->water_velocity(), 1300.0), 5500.0);
    // Stored into the model and the merge as typed.
    QLineEdit* waterVelocity =
        rows.edit(QStringLiteral("Water velocity"), QString::number(water, 'g', 6), 800.0, 6900.0);
    feedsNoOption(waterVelocity, QStringLiteral("the model's and the merge's water velocity, saved before the job "
                                                "starts; the job reads the model's"));
    // Stays null in the ungridded form; the code that stores it below tests the same flag before
    // reading it.
    QLineEdit* raypathFold =
        gridded ? rows.option(QStringLiteral("Raypath fold cutoff (percent of average)"), QStringLiteral("25"),
                              declared, "leRaypathFold", &o)
                : nullptr;
    ComboStringList* pick = rows.picks(pickNames(*m_merge));
    // The name stored by the last run, or an empty one, goes through the merge, which decides what
    // to preselect. The list has to be filled before this selection.
    pick->selectText(QString::fromStdString(
        m_merge->pick_version_default(o.value_exists("Pick_Name") ? o.value_get("Pick_Name", "") : std::string())));
    // These three exist just in the ungridded form. They are read further down in the branch for
    // that form, so the two conditions must stay in step.
    QCheckBox* memory = nullptr;
    QCheckBox* smoothDT = nullptr;
    QLineEdit* smoothDTRadius = nullptr;
    if (!gridded) {
        memory = rows.check(QStringLiteral("Try to keep picks in memory"), o.value_get_bool("chk_memory", true));
        rows.note(QStringLiteral("Use delay time smoothing on noisy data / mitigate edge effects"));
        // Starts unchecked whatever the last run stored, so smoothing has to be chosen anew for
        // each run.
        smoothDT = rows.check(QStringLiteral("Smooth delay time field"), false);
        smoothDTRadius =
            rows.option(QStringLiteral("Delay time smoothing radius (ft/m)"), QStringLiteral("300"), declared,
                        "leSmoothDtRadius");
    }
    rows.heading(QStringLiteral("Branch location options"));
    QCheckBox* ignoreFar = rows.check(QStringLiteral("Do not use if they are too far from nearest shot/station"),
                                      o.value_get_bool("chkIgnoreFarBranch", false));
    // Read by the job only while the branches are left out by distance.
    QLineEdit* branchDistance =
        rows.option(QStringLiteral("Distance"), QStringLiteral("2000"), declared, "leBranchDist", &o);
    askChecksWhile(branchDistance, [ignoreFar] { return ignoreFar->isChecked(); });
    QCheckBox* anisotropy = nullptr;
    QLineEdit* maxAnisotropy = nullptr;
    if (gridded) {
        rows.heading(QStringLiteral("Anisotropy options"));
        anisotropy = rows.check(QStringLiteral("Compute and use anisotropy terms"), false);
        maxAnisotropy = rows.option(QStringLiteral("Maximum anisotropy (percent)"), QStringLiteral("4"), declared,
                                    "leMaxAnis", &o);
    }
    rows.heading(gridded ? QStringLiteral("Taper zone mitigation (requires polygon)")
                         : QStringLiteral("Taper zone mitigation (requires project polygon)"));
    QCheckBox* taper = rows.check(gridded ? QStringLiteral("Extrapolate velocity field outside polygon")
                                          : QStringLiteral("Extrapolate velocity field outside polygon after each iteration"),
                                  false);
    rows.heading(QStringLiteral("Velocity dynamic range compression"));
    // The starting choice depends on the variant, 2 for gridded and 1 for ungridded, and is not
    // restored from the record. The index is what gets stored as comboCompression, so the item
    // order must not change between the variants.
    QComboBox* compression = rows.combo(
        QStringLiteral("Compression method"),
        {QStringLiteral("Do not apply compression"), QStringLiteral("Linear compression"),
         gridded ? QStringLiteral("Nonlinear compression (RECOMMENDED)") : QStringLiteral("Nonlinear compression")},
        gridded ? 2 : 1);
    QLineEdit* linear =
        rows.option(QStringLiteral("Linear compression factor (if applied)"), QStringLiteral("1.5"), declared,
                    "leLinearCompression", &o);
    // The gridded job takes no nonlinear factor below 1.
    QLineEdit* nonlinear = rows.option(QStringLiteral("Nonlinear compression factor (if applied)"),
                                       QStringLiteral("1.0"), declared, "leNonlinearCompression", &o);
    // The gridded form has no such box; the null pointer is later stored as false.
    QCheckBox* compressAfter = gridded ? nullptr : rows.check(QStringLiteral("Compress after gradient update"), false);

    // Velocity range limits, one row per refractor in use.
    if (gridded) {
        // The gridded form builds this title by hand to get a blue label, yet keeps using the
        // shared row counter so that the limit rows follow directly below it.
        rows.grid()->addLabel(QStringLiteral(" "), rows.row()++, 1);
        ColorLabel* l = rows.grid()->addColorLabel(QString(), rows.row()++, 1);
        label_setText_blue(l, QStringLiteral("Velocity range limits"));
    } else {
        rows.heading(QStringLiteral("Velocity range limits"));
    }
    // Limits from an earlier run are read back from the record's buffer; without one, a fresh
    // object supplies the starting values shown in the rows.
    auto limits = std::make_shared<DelayTime_VelocityLimits>();
    if (o.buffer_exists("DTVL")) limits = std::make_shared<DelayTime_VelocityLimits>(o.buffer_get("DTVL"));
    // With no branch set n is 0: no limit rows appear and the storing loop does nothing, but the
    // limits buffer is still written.
    const int32_t n = m_model->branch() ? m_model->branch()->refractor_count() : 0;
    struct LimitRow {
        QCheckBox* apply;
        QLineEdit* minimum;
        QLineEdit* maximum;
    };
    std::vector<LimitRow> limitRows;
    // Refractors count from 1, both for entry_get and in the labels, while limitRows counts from
    // 0. Refractor k is therefore found at index k - 1 when the answers are stored.
    for (int32_t k = 1; k <= n; ++k) {
        const std::shared_ptr<DelayTime_VelocityLimits_Entry> e = limits->entry_get(k);
        // The counter is advanced once for the four widgets that share this row in columns 0 to 3.
        const int r = rows.row()++;
        GridLayoutHelpers* g = rows.grid();
        g->addLabel(QStringLiteral("Refractor %1").arg(k), r, 0);
        // Seventeen significant digits are enough for a double to survive the trip through text,
        // so a limit the user does not touch is read back as exactly the same value.
        LimitRow row{g->addCheckBox(QStringLiteral("Apply limits"), r, 1),
                     g->addLineEdit(QString::number(e->Minimum, 'g', 17), r, 2),
                     g->addLineEdit(QString::number(e->Maximum, 'g', 17), r, 3)};
        row.apply->setChecked(e->Apply);
        // Limits applied are two numbers, the maximum not below the minimum.
        const QString minimumLabel = QStringLiteral("Refractor %1 minimum velocity").arg(k);
        const QString maximumLabel = QStringLiteral("Refractor %1 maximum velocity").arg(k);
        checkNumberOnAccept(row.minimum, minimumLabel);
        checkNumberOnAccept(row.maximum, maximumLabel);
        QLineEdit* low = row.minimum;
        // The comparison reads the minimum when it is needed, not now, so it follows later typing.
        // The pointer is captured by value because row is local to this pass of the loop and would
        // be gone by then.
        checkAtLeastOnAccept(row.maximum, maximumLabel, [low] { return acceptedNumber(low); },
                             QStringLiteral("the minimum velocity"));
        QCheckBox* apply = row.apply;
        const auto applied = [apply] { return apply->isChecked(); };
        // An unticked refractor may hold text that is no number, or a maximum below its minimum,
        // without blocking OK.
        askChecksWhile(row.minimum, applied);
        askChecksWhile(row.maximum, applied);
        for (QLineEdit* limit : {row.minimum, row.maximum})
            feedsNoOption(limit, QStringLiteral("the refractor's velocity limits, in the record's limits buffer"));
        limitRows.push_back(row);
    }
    if (!limitRows.empty()) {
        // The name and check box columns keep their natural width, and the two number columns
        // share the remaining space equally. Without limit rows there is nothing to stretch.
        QGridLayout* layout = rows.grid()->m_layout;
        layout->setColumnStretch(0, 0);
        layout->setColumnStretch(1, 0);
        layout->setColumnStretch(2, 10);
        layout->setColumnStretch(3, 10);
    }
    panel->addStretch(10);

    // The field pointers are read long after exec returns, so the dialog has to stay in scope
    // until the options have been stored.
    WidgetDialog dialog(this, QStringLiteral("Delay time analysis"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    // Shared by both variants because they call it at different moments. It copies the rows into
    // the entries and then replaces the whole buffer in the record, including the flags of
    // refractors whose limits are not applied.
    const auto storeLimits = [&] {
        for (int32_t k = 1; k <= n; ++k) {
            const std::shared_ptr<DelayTime_VelocityLimits_Entry> e = limits->entry_get(k);
            const LimitRow& row = limitRows[static_cast<size_t>(k - 1)];
            e->Apply = row.apply->isChecked();
            // Limits not applied keep what they were where the text does
            // not read; applied ones passed their checks.
            constexpr double kAny = std::numeric_limits<double>::max();
            e->Minimum = e->Apply ? acceptedNumber(row.minimum) : previewNumber(row.minimum, e->Minimum, -kAny, kAny);
            e->Maximum = e->Apply ? acceptedNumber(row.maximum) : previewNumber(row.maximum, e->Maximum, -kAny, kAny);
        }
        // Exactly the bytes written, cursor at 0.
        auto written = std::make_shared<Buffer>(400);
        limits->serialize(written);
        o.buffer_set("DTVL", std::make_shared<Buffer>(written->data(), written->position()));
    };
    // False, told, when the model's description could not be saved.
    const auto storeWater = [&] {
        const double v = acceptedNumber(waterVelocity);
        m_model->dataStore()->value_set_double("WaterVelocity", v);
        if (!modelSaveLanded(this, *m_model, m_model->description_save())) return false;
        m_merge->dataStore()->value_set_double("WaterVelocity", v);
        // The job reads the model's description; a failed merge save is told.
        mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
        return true;
    };
    // A job must not run on an older branch set, nor water velocity, than
    // the window shows.
    if (gridded) {
        // The gridded variant puts the limits in the record first, so the description saved inside
        // storeWater already holds them. The ungridded one stores them afterwards, and they reach
        // the saved description with the last save of this method. In both, a failed branch save
        // skips storeWater through the short circuit.
        storeLimits();
        if (!branch_saved(m_model->branch_save()) || !storeWater()) return;
    } else {
        if (!branch_saved(m_model->branch_save()) || !storeWater()) return;
        storeLimits();
    }
    // The typed text is stored, not a parsed number, under the same keys the fields were created
    // with. That is how the checks made at OK apply to what the job receives, and how the next
    // dialog can show the text again.
    o.value_set("leDecimation", text(decimation).toStdString());
    if (gridded) o.value_set("leRaypathFold", text(raypathFold).toStdString());
    o.value_set("leLinearCompression", text(linear).toStdString());
    o.value_set("leNonlinearCompression", text(nonlinear).toStdString());
    o.value_set_int("comboCompression", compression->currentIndex());
    // A box that is not part of the current form counts as off, so a true value from an earlier
    // run of the other variant cannot linger under this key.
    o.value_set_bool("chkCompressAfterGrad", compressAfter && compressAfter->isChecked());
    o.value_set_bool("chkUseGrids", gridded);
    o.value_set_bool("chkUseAnis", anisotropy && anisotropy->isChecked());
    // Keys that belong to the other variant are left untouched. An ungridded run keeps the
    // leMaxAnis of the last gridded run, which the gridded form then shows again.
    if (gridded) {
        o.value_set("leMaxAnis", text(maxAnisotropy).toStdString());
    } else {
        o.value_set_bool("chk_memory", memory->isChecked());
        o.value_set_bool("chk_new_lse", false);
        o.value_set_bool("chk_smooth_dt", smoothDT->isChecked());
        o.value_set("leSmoothDtRadius", text(smoothDTRadius).toStdString());
    }
    o.value_set_bool("chkTaperZoneMitigation", taper->isChecked());
    o.value_set_bool("chkIgnoreFarBranch", ignoreFar->isChecked());
    o.value_set("leBranchDist", text(branchDistance).toStdString());
    o.value_set("Pick_Name", pick->currentText().toStdString());
    o.value_set("leMinFold", text(minFold).toStdString());
    o.value_set_int("combo_smooth_method", smoothMethod->currentIndex());
    o.value_set("leSmoothPercent", text(smoothPercent).toStdString());
    o.value_set("leSmoothRadius", text(smoothRadius).toStdString());
    // The job gets names and a project path instead of pointers to the open objects, so it depends
    // on what has been saved before this point.
    o.value_set("Merge_Name", m_merge->mergeName());
    o.value_set("VelmoraPath", m_merge->projectPath());
    o.value_set("ModelName_DelayTime", m_model->modelName());
    o.value_set("DTA_Analysis", "DTA_Analysis_Sequence");
    // Must name the class whose declaredOptions() checked the fields above; otherwise the values
    // would have been held to the limits of a different job.
    o.value_set("ClassName", gridded ? "DelayTimeJob_Grid" : "DelayTimeJob_BigData");
    Tools_Qt::launchSingleCPU(options);
    // The options as launched stay in the description for the next dialog.
    modelSaveLanded(this, *m_model, m_model->description_save());
}

// Unlike the full sequence, this builds a new record for each launch and saves none of it in the
// model, so the form opens with 5 picks and the merge's default pick version each time.
void DelayTimeAnalysisWidgets::analysisUpdate(bool velocity)
{
    if (!m_merge || !m_model) return;
    // Both updates are launched as DelayTimeJob_BigData, the class the sequence uses without
    // grids, so a gridded model is turned away before a form is shown.
    if (m_model->useGrid()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot perform operation"),
                                     QStringLiteral("This option not available for gridded velocity analysis"));
        return;
    }
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* minFold = grid->addLabeledLineEdit(kMinFold, QStringLiteral("5"), 0);
    checkOptionOnAccept(minFold, kMinFold, DelayTimeJob_BigData::declaredOptions(), "leMinFold");
    // The velocity update smooths no refractor surface: the form asks only
    // what the job reads.
    ComboStringList* pick = grid->addLabeledComboStringList(QStringLiteral("Pick version"), 1);
    pick->setStrings(pickNames(*m_merge));
    pick->selectText(QString::fromStdString(m_merge->pick_version_default()));
    auto* form = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    form->addWidget(grid, 0);
    form->addStretch(10);
    WidgetDialog dialog(this, QStringLiteral("Delay time analysis"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The job is told the model by name alone, so the branch set shown in the window has to be
    // stored first. A failed save ends the action without a launch.
    if (!branch_saved(m_model->branch_save())) return;
    auto record = std::make_shared<DataStore>();
    record->value_set("leMinFold", minFold->text().toStdString());
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    record->value_set("ModelName_DelayTime", m_model->modelName());
    record->value_set("Pick_Name", pick->currentText().toStdString());
    // This value is the one difference between the two updates; the form and the rest of the
    // record are the same.
    record->value_set("DTA_Analysis", velocity ? "DTA_Analysis_JustV" : "DTA_Analysis_JustDT");
    record->value_set("ClassName", "DelayTimeJob_BigData");
    Tools_Qt::launchSingleCPU(record);
}

void DelayTimeAnalysisWidgets::menu_Analysis_Modify()
{
    // The menu button is disabled without refractors, but the slot can also be called directly, so
    // it repeats the condition.
    if (!m_model || !m_model->branch() || m_model->branch()->refractor_count() < 1) return;
    auto* form = new DelayTimeAttModWidget(m_merge, m_model);
    WidgetDialog dialog(this, QStringLiteral("Modify attribute"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The reload is sent whether or not the operation succeeded. A false result becomes
    // failureTold, which keeps the reload from reporting the same failure a second time.
    reloadAfter(!form->performOperation());
}

}  // namespace Tarnwick

namespace Tarnwick {

// ---- synthetic GLI ------------------------------------------------------------------------

void DelayTimeAnalysisWidgets::menu_Analysis_SynGLI()
{
    // Just the merge is needed: the layer values come from the form, so the action works from the
    // typed numbers and not from the open model.
    if (!m_merge) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* box = panel->addGridLayoutGroupBox(QStringLiteral("Options"), 0);
    // The preset texts repeat the defaults of SynGLIOptions (3000, 7000, -300, 45 and 2), so a
    // change to one needs the same change to the other.
    QLineEdit* v0 = box->addLabeledLineEdit(QStringLiteral("Weathering velocity"), QStringLiteral("3000"), 0);
    QLineEdit* v1 = box->addLabeledLineEdit(QStringLiteral("Refractor #1 velocity"), QStringLiteral("7000"), 1);
    QLineEdit* z1 = box->addLabeledLineEdit(QStringLiteral("Refractor #1 elevation"), QStringLiteral("-300"), 2);
    QLineEdit* phi = box->addLabeledLineEdit(QStringLiteral("Refractor #1 fast direction"), QStringLiteral("45"), 3);
    QLineEdit* a = box->addLabeledLineEdit(QStringLiteral("Refractor #1 anisotropy percent"), QStringLiteral("2"), 4);
    WidgetDialog dialog(this, QStringLiteral("Synthetic GLI file"), panel);
    checkNumberOnAccept(v0, QStringLiteral("Weathering velocity"), 500.0, 10000.0);
    checkNumberOnAccept(v1, QStringLiteral("Refractor #1 velocity"), 500.0, 15000.0);
    checkNumberOnAccept(z1, QStringLiteral("Refractor #1 elevation"), -10000.0, 20000.0);
    checkNumberOnAccept(phi, QStringLiteral("Refractor #1 fast direction"), 0.0, 180.0);
    checkNumberOnAccept(a, QStringLiteral("Refractor #1 anisotropy percent"), 0.0, 10.0);
    dialog.exec();
    if (!dialog.m_accepted) return;
    SynGLIOptions options;
    options.v0 = acceptedNumber(v0);
    options.v1 = acceptedNumber(v1);
    options.z1 = acceptedNumber(z1);
    options.fastDirection = acceptedNumber(phi);
    options.anisotropy = acceptedNumber(a);
    // The name is fixed within the merge folder, so a second run replaces the file of the first.
    const RootPath path = m_merge->m_mergeFolder.child("synthetic.gli");
    userSaveLanded(this, path, synGLI_write(m_merge, path, options));
}

// Makes one pass over the order table, gathers the traces of each live row, lets synGLI_append
// turn them into text and collects that text in memory. The disk is touched once, at the end, so
// the early returns leave an existing file as it was.
bool DelayTimeAnalysisWidgets::synGLI_write(const std::shared_ptr<Program_Merge>& merge, const RootPath& path,
                                            const SynGLIOptions& o)
{
    if (!merge || !path.valid()) return false;
    const std::shared_ptr<const Table> table = merge->order_table();
    if (!table) return false;
    // The gather order names the near end and the other kind becomes the far end. With "Station"
    // the ids come from StationID and the trace lines describe shots; any other order makes
    // stations the far end.
    const std::string order = merge->gather_order();
    const std::string other = order == "Station" ? "Shot" : "Station";
    const int32_t cID = table->column_grown(order + "ID", ColumnType::Int32);
    const int32_t cX = table->column_grown("Easting", ColumnType::Int32);
    const int32_t cY = table->column_grown("Northing", ColumnType::Int32);
    const int32_t cZ = table->column_grown("Elevation", ColumnType::Int32);
    const int32_t cKilled = table->column_grown("Killed", ColumnType::Int32);
    auto math = std::make_shared<DelayTimeMath>();
    auto gather = std::make_shared<Gather>();
    // The whole file, then put at its name in one save.
    auto file = std::make_shared<Buffer>(0);
    std::vector<std::string> headerNames;
    std::string text;
    const int64_t rows = table->row_count();
    for (int64_t row = 0; row < rows; ++row) {
        const auto r = static_cast<uint64_t>(row);
        if (table->getInt32(r, cKilled) != 0) continue;
        const int32_t id = table->getInt32(r, cID);
        // One gather object serves all rows, so it is emptied first; otherwise traces of the
        // previous row could be carried into this one.
        gather->clearTraces();
        merge->gather(gather, id, order, false, headerNames, false);
        // The pair is computed when either header is missing, and has to be in place before
        // synGLI_append predicts the times. A gather without traces skips this but still yields
        // its shot line.
        if (gather->traceCount() > 0 &&
            (!gather->headerExists("Trace", "Offset") || !gather->headerExists("Trace", "Azimuth")))
            Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
        // The string is reused from row to row, so it must be cleared or earlier shots would be
        // written again.
        text.clear();
        synGLI_append(text, id, table->getDouble(r, cX), table->getDouble(r, cY), table->getDouble(r, cZ), gather,
                      other, o, math);
        file->putBytes(text.data(), text.size());
    }
    return VelmoraFileSystem::instance().buffer_save_file(path, file, true);
}

namespace {

// Numbers of the file in the C locale, whatever LC_NUMERIC of the process
// says, for the lines printed while the scope lives (this thread only).
class CNumbers {
public:
    // newlocale answers null on failure. In that case the thread's locale is not switched, ok() is
    // false and the destructor has nothing to undo.
    CNumbers() : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        // uselocale returns the locale that was active in this thread, which the destructor needs
        // in order to put it back.
        if (m_c) m_saved = uselocale(m_c);
    }
    ~CNumbers()
    {
        if (!m_c) return;
        // The order matters: a locale object must not be freed while the thread is still using it.
        uselocale(m_saved);
        freelocale(m_c);
    }
    // A copy would restore and free the same locale object twice.
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;
    bool ok() const { return m_c != static_cast<locale_t>(nullptr); }

private:
    locale_t m_c;
    locale_t m_saved = static_cast<locale_t>(nullptr);
};

// The separate declaration carries the attribute, which lets the compiler check the arguments from
// the third on against the format in the second.
void appendLine(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendLine(std::string& text, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the line would need, not what fitted, so the count is capped at
    // 255, the room left beside the terminating zero. The lines printed here need fewer than 100
    // characters. A negative result means a formatting error and adds nothing.
    if (n > 0) text.append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
}

}  // namespace

// Appends to text without clearing it, so the caller decides where a shot begins. The leading line
// says "shot" for station gathers too; id and the coordinates are then those of the station, and
// the trace lines carry the shots.
void DelayTimeAnalysisWidgets::synGLI_append(std::string& text, int32_t id, double x, double y, double z,
                                             const std::shared_ptr<Gather>& gather, const std::string& other,
                                             const SynGLIOptions& o, const std::shared_ptr<DelayTimeMath>& math)
{
    // Held for the whole function, so one locale switch covers the shot line and all its trace
    // lines. The destructor restores the thread's locale on the early return as well.
    const CNumbers numbers;
    if (!numbers.ok()) {
        // Without a C locale object the slower per-line form keeps the
        // numbers right.
        text += format_c("shot %d %g %g %g 0 0\n", id, x, y, z);
    } else {
        appendLine(text, "shot %d %g %g %g 0 0\n", id, x, y, z);
    }
    // A null gather leaves a shot line without traces.
    if (!gather) return;
    // Must run before the header lookups below, because the times it puts under "Predicted" are
    // what the trace lines print. The refractor elevation goes in between the two velocities,
    // unlike the field order of SynGLIOptions.
    Model_DT::synGLI(math, gather, "Predicted", o.v0, o.z1, o.v1, o.fastDirection, o.anisotropy);
    // The header positions are looked up once per gather and reused for its traces. With other
    // equal to "Station", this finds StationID and the station's own coordinates.
    const int32_t tID = GatherDictionary::findIndex(gather, other, other + "ID", 6);
    const int32_t tX = GatherDictionary::findIndex(gather, other, "Easting", 6);
    const int32_t tY = GatherDictionary::findIndex(gather, other, "Northing", 6);
    const int32_t tZ = GatherDictionary::findIndex(gather, other, "Elevation", 6);
    const int32_t tT = GatherDictionary::findIndex(gather, "Trace", "Predicted", 6);
    const int32_t count = gather->traceCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        // A missing trace is left out, so the file may hold fewer trace lines than traceCount
        // gives.
        if (!trace) continue;
        const int32_t tid = trace->getHeaderInt(tID);
        const double tx = trace->getHeader(tX), ty = trace->getHeader(tY), tz = trace->getHeader(tZ);
        const double tt = trace->getHeader(tT);
        // Chooses the same way of printing as the shot line did, so all numbers of one shot are
        // written under the same rule.
        if (numbers.ok())
            appendLine(text, "trace %d %g %g %g %g \n", tid, tx, ty, tz, tt);
        else
            text += format_c("trace %d %g %g %g %g \n", tid, tx, ty, tz, tt);
    }
}

}  // namespace Tarnwick
