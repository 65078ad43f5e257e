/*
 * Shows the options of a statics computation and, through `do_stuff`, runs it on the one
 * delay-time or tomography model it was built with. The constructor fills the fields from the
 * merge's stored options, and `checkFields` attaches the range checks whose accepted numbers
 * `do_stuff` later reads. A run stores the options, settles both datum columns, brings elevation
 * statics up to date where needed, picks a tie target, computes the statics and saves the columns
 * and the history, in that order, since each step reads what the one before left. Saves go through
 * `landed` or `noteFailure`, which share the list of stored parts and the first failure, so one
 * message can tell what was stored and what was not.
 */
#include "qt/Database/staticscomputationwidget.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/MergeManager/databaseactions.h"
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
#include <cmath>
#include <functional>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Database/staticscomputationwidget";

// The two datum names serve both as table columns and as keys of the stored options, where the
// constant typed for that datum is kept. Changing one would lose sight of existing columns and of
// saved constants alike.
constexpr const char* kFinal = "Datum_Final";
constexpr const char* kIntermediate = "Datum_Intermediate";
constexpr const char* kElevationStatics = "Statics_Elevation";
constexpr const char* kTimeIntermediate = "Time_Intermediate";

// A column counts as present only when the shot table and the station table both hold it. A null
// table gives false, so callers may pass the tables of an absent merge or model unchecked.
bool bothHave(const std::shared_ptr<const Table>& a, const std::shared_ptr<const Table>& b, const char* column)
{
    return a && b && a->column_exists(column) && b->column_exists(column);
}

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The widget holds the shared pointers of the merge and the models, while `m_model` is a plain
// pointer into one of them and stays usable only as long as those members do. All three models may
// be null; the panel is then built without tables and `do_stuff` returns false.
StaticsComputationWidget::StaticsComputationWidget(const std::shared_ptr<Program_Merge>& merge,
                                                   const std::shared_ptr<Model_DT>& modelDT,
                                                   const std::shared_ptr<TomoVNS>& modelVNS,
                                                   const std::shared_ptr<AANS_Model>& modelAANS)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_modelAANS(modelAANS), m_modelVNS(modelVNS),
      m_modelDT(modelDT)
{
    setObjectName(QStringLiteral("StaticsComputationWidget"));
    // Later assignments win: an AANS model takes precedence over a VNS one, and that one over the
    // delay-time model. `m_model` then supplies the tables, the history and the saves.
    if (m_modelDT) m_model = m_modelDT.get();
    if (m_modelVNS) m_model = m_modelVNS.get();
    if (m_modelAANS) m_model = m_modelAANS.get();
    if (m_model) {
        m_shotTable = m_model->table_shot();
        m_stationTable = m_model->table_station();
    }
    const auto mergeShots = m_merge ? m_merge->shot_table() : nullptr;
    const auto mergeStations = m_merge ? m_merge->station_table() : nullptr;
    m_modelHasFinal = bothHave(m_shotTable, m_stationTable, kFinal);
    m_modelHasIntermediate = bothHave(m_shotTable, m_stationTable, kIntermediate);
    m_modelHasElevationStatics = bothHave(m_shotTable, m_stationTable, kElevationStatics);
    m_mergeHasFinal = bothHave(mergeShots, mergeStations, kFinal);
    m_mergeHasIntermediate = bothHave(mergeShots, mergeStations, kIntermediate);
    // Without a merge an empty store stands in, so that each option below falls back to its
    // default.
    m_options = m_merge ? m_merge->staticsOptions_load() : std::make_shared<DataStore>();

    // A. The delay-time model's ranges.
    const bool tomography = m_modelVNS || m_modelAANS;
    // The ranges are shown only for a delay-time model on its own; a tomography model given as
    // well suppresses them.
    if (m_modelDT && !tomography) {
        auto* box = addGridLayoutGroupBox(QStringLiteral("Delay time model description"), 0, 4, 4);
        // A model without a branch counts as having no refractors, which leaves just the surface
        // elevation and weathering velocity rows.
        const int32_t n = m_modelDT->branch() ? m_modelDT->branch()->refractor_count() : 0;
        const DT_Strings& names = DT_Strings::instance();
        auto rangeRow = [&](const QString& label, const std::string& column, int row) {
            box->addLabel(label, row, 0);
            box->addLabel(rangeText(column), row, 1, Qt::AlignCenter);
        };
        rangeRow(QStringLiteral("Surface elevation range  "), "Elevation", 0);
        for (int32_t i = 1; i <= n; ++i)
            rangeRow(QStringLiteral("Refractor %1 elevation range  ").arg(i), names.name(DT_Strings::kElevation, i),
                     i);
        // With n refractors the elevations fill rows 0 to n, this blank row is n + 1 and
        // velocities start at n + 2. For n = 2 that gives elevations in 0 to 2, a gap in 3, the
        // weathering velocity in 4 and refractor velocities in 5 and 6.
        box->addLabel(QStringLiteral(" "), n + 1, 1);
        rangeRow(QStringLiteral("Weathering velocity range  "), names.name(DT_Strings::kVelocity, 0), n + 2);
        for (int32_t j = 1; j <= n; ++j)
            rangeRow(QStringLiteral("Refractor %1 velocity range  ").arg(j), names.name(DT_Strings::kVelocity, j),
                     n + 2 + j);
        addSpacing(20);
    }

    // B. The options.
    auto* grid = addGridLayoutWidget(0, 3, 3);
    auto option = [this](const char* key, const char* fallback) {
        return fromStd(m_options->value_get(key, fallback));
    };
    m_leName = grid->addLabeledLineEdit(QStringLiteral("Name"), QString(), 0);
    grid->addLabel(QStringLiteral(" "), 1, 1);
    // This slot is connected while later controls do not exist yet, which is why the handlers
    // return early as long as `m_building` is set.
    m_radioVelocity = grid->addLabeledRadioBox(
        QStringLiteral("Replacement velocity options"),
        {QStringLiteral("Fixed velocity"), QStringLiteral("Compute velocity to obtain average static")}, 2, this,
        SLOT(handle_radio()));
    m_leRepVel = grid->addLabeledLineEdit(QStringLiteral("Fixed replacement velocity"),
                                          option("Statics_RepVel", "10000"), 3);
    m_leRepVelStatic = grid->addLabeledLineEdit(QStringLiteral("Desired average static"),
                                                option("Statics_RepVelStatic", "0"), 4);
    grid->addLabel(QStringLiteral(" "), 5, 1);
    // First row of the datum section: 6 for a delay-time model, 8 once the two residual rows are
    // in place. The rows below are offsets from it, so a row added above must move `r` too.
    int r = 6;
    if (tomography) {
        m_chkResidual = grid->addCheckBox(QStringLiteral("Apply residual term"), 6, 1);
        m_chkResidual->setChecked(m_options->value_get_bool("TieResid", false));
        m_leResidualScalar = grid->addLabeledLineEdit(QStringLiteral("Residual scalar"), option("ResidScalar", "1"), 7);
        r = 8;
    }
    // Only columns found in both merge tables are offered, since a datum is needed for shots and
    // stations alike.
    const QStringList mergeColumns = DatabaseActions::common_columns(mergeShots, mergeStations);

    grid->addLabel(QStringLiteral("   "), r, 1);
    grid->addLabelLeft(QStringLiteral("Intermediate datum options"), r + 1, 1);
    m_cmbIntermediate = grid->addLabeledComboBox(QStringLiteral("Intermediate datum options"), r + 2);
    // The entry for the existing datum is present only if the model or the merge has the column;
    // otherwise the reset entry comes first and is the one selected. As positions shift with this,
    // the choice is compared by its text elsewhere, not by its index.
    if (m_modelHasIntermediate || m_mergeHasIntermediate) m_cmbIntermediate->addItem(m_useIntermediate);
    m_cmbIntermediate->addItems({m_resetIntermediate, m_columnIntermediate});
    m_leIntermediate = grid->addLabeledLineEdit(QStringLiteral("Intermediate datum, constant (ft/m)"),
                                                option(kIntermediate, "1000"), r + 3);
    m_listIntermediateColumn = grid->addLabeledComboStringListFrom(QStringLiteral("Merge database column"), r + 4,
                                                                  mergeColumns);
    m_listIntermediateColumn->selectText(kIntermediate);

    grid->addLabel(QStringLiteral("   "), r + 5, 1);
    grid->addLabelLeft(QStringLiteral("Final datum options"), r + 6, 1);
    m_cmbFinal = grid->addLabeledComboBox(QStringLiteral("Final datum options"), r + 7);
    if (m_modelHasFinal || m_mergeHasFinal) m_cmbFinal->addItem(m_useFinal);
    m_cmbFinal->addItems({m_resetFinal, m_columnFinal});
    m_leFinal = grid->addLabeledLineEdit(QStringLiteral("Final datum, constant (ft/m)"), option(kFinal, "3000"), r + 8);
    m_listFinalColumn = grid->addLabeledComboStringListFrom(QStringLiteral("Merge database column"), r + 9,
                                                           mergeColumns);
    m_listFinalColumn->selectText(kFinal);

    grid->addLabel(QStringLiteral("   "), r + 10, 1);
    grid->addLabelLeft(QStringLiteral("Statics tie options"), r + 11, 1);
    m_chkCompElev = grid->addCheckBox(QStringLiteral("Compute elevation statics"), r + 12, 1);
    m_chkCompElev->setChecked(m_options->value_get_bool("compelev", true));
    m_labelTieWarning = grid->addColorLabel(QString(), r + 13, 1);
    m_cmbTie = grid->addLabeledComboBox(QStringLiteral("Statics tie options"), r + 14);
    m_cmbTie->addItems({QStringLiteral("Force statics to have average value specified below"),
                        QStringLiteral("Tie statics to elevation statics (will be computed if needed)"),
                        QStringLiteral("Tie statics to an existing statics field (selected below)"),
                        QStringLiteral("Do not tie")});
    // The stored index is clamped to the four entries, with 1 (elevation statics) as the default.
    // The order of the entries matters: `do_stuff` switches on this index and it is what gets
    // stored.
    m_cmbTie->setCurrentIndex(m_options->value_get_int_clamped("tie_options", 1, 0, 3));
    m_leTieValue = grid->addLabeledLineEdit(QStringLiteral("Average value (if selected)"),
                                            option("m_le_tie_value", "0"), r + 15);
    // Connected after the combos got their starting entries and indices, so filling them does not
    // call the handler. `applyVisibility` is called once at the end of the constructor instead.
    for (QComboBox* combo : {m_cmbIntermediate, m_cmbFinal, m_cmbTie})
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(handle_combo(int)));

    // C. The column of tie option 2, as last chosen.
    addSpacing(12);
    m_cw = new ModelGeometry_ColumnWidget(QStringLiteral("Select existing database column"), true, true, true, true);
    addWidget(m_cw, 0);
    if (m_options->value_exists("ProjectName")) m_cw->selectProject(option("ProjectName", ""));
    if (m_options->value_exists("ModelType")) {
        const int type = m_options->value_get_int("ModelType", 0);
        // A stored type outside the current entries is ignored and the combo keeps its selection.
        if (type >= 0 && type < m_cw->m_cmbModelType->count()) m_cw->m_cmbModelType->setCurrentIndex(type);
    }
    if (m_options->value_exists("ModelName")) m_cw->selectModel(option("ModelName", ""));
    if (m_options->value_exists("ColumnName")) m_cw->selectColumn(option("ColumnName", ""));

    // D.
    Tools_Qt::adjustFontSize(this, -1, true);
    // From here on the handlers act on changes; all controls that `applyVisibility` touches now
    // exist.
    m_building = false;
    applyVisibility();
    checkFields();
}

// Ties each check to the condition under which `do_stuff` reads the field, so that a hidden,
// unused number cannot block OK. A change to when a number is used there needs the same change
// here.
void StaticsComputationWidget::checkFields()
{
    // Each number the computation uses is refused on OK under its label
    // while the options chosen use it.
    const auto number = [](QLineEdit* edit, const char* label, double minimum, double maximum,
                           std::function<bool()> asked) {
        checkNumberOnAccept(edit, QString::fromLatin1(label), minimum, maximum);
        if (asked) askChecksWhile(edit, asked);
    };
    // Evaluated when the check is asked, not now, so it follows the radio choice at that moment.
    // The lambdas that use it take a copy, because this local is gone once the method returns.
    const auto computed = [this] { return m_radioVelocity->currentIndex() == 1; };
    // Has no condition, although compute mode hides the field: the first pass and the elevation
    // statics use the fixed velocity in that mode too. The lower limit of 100 also keeps the
    // divisor in `writeElevationStatics` away from zero.
    number(m_leRepVel, "Fixed replacement velocity", 100.0, 1000000.0, nullptr);
    number(m_leRepVelStatic, "Desired average static", -10000.0, 10000.0, computed);
    number(m_leTieValue, "Average value (if selected)", -10000.0, 10000.0,
           [this, computed] { return !computed() && m_cmbTie->currentIndex() == 0; });
    // The residual controls exist only for tomography models, so the pointer is tested first.
    if (m_leResidualScalar)
        number(m_leResidualScalar, "Residual scalar", -100.0, 100.0, [this] { return m_chkResidual->isChecked(); });
    // A constant datum is used when asked for, or when the merge lacks the
    // datum's column.
    const auto constantUsed = [this](QComboBox* choice, const QString& reset, const char* column) {
        // Captures by value because the result outlives this method; `column` points to a constant
        // that lives as long as the program. The condition mirrors the one in `settleDatum`, which
        // reads the constant if the merge lacks the column even when another entry is chosen.
        return [this, choice, reset, column] {
            return choice->currentText() == reset ||
                   !(m_merge && bothHave(m_merge->shot_table(), m_merge->station_table(), column));
        };
    };
    number(m_leIntermediate, "Intermediate datum, constant (ft/m)", -10000.0, 100000.0,
           constantUsed(m_cmbIntermediate, m_resetIntermediate, kIntermediate));
    number(m_leFinal, "Final datum, constant (ft/m)", -10000.0, 100000.0,
           constantUsed(m_cmbFinal, m_resetFinal, kFinal));
}

StaticsComputationWidget::~StaticsComputationWidget() = default;

QString StaticsComputationWidget::rangeText(const std::string& column) const
{
    const auto bounds = m_model ? m_model->geom_columnRange(column) : nullptr;
    // An unknown column, a missing model or an invalid range all show as n/a instead of as
    // numbers.
    if (!bounds || !bounds->valid) return QStringLiteral("n/a - n/a");
    // The cast drops the fraction towards zero: 1234.9 is shown as 1234 and -12.7 as -12.
    return QString::number(static_cast<long long>(bounds->min)) + " - " +
           QString::number(static_cast<long long>(bounds->max));
}

void StaticsComputationWidget::handle_radio()
{
    if (m_building) return;
    applyVisibility();
}

void StaticsComputationWidget::handle_combo(int)
{
    if (m_building) return;
    applyVisibility();
}

// Derives the whole state of the panel from the current choices, so it can be called after any
// change, in any order. It hides fields but does not clear them; a hidden value is still stored
// with the options.
void StaticsComputationWidget::applyVisibility()
{
    const bool compute = m_radioVelocity->currentIndex() == 1;
    m_leRepVel->setVisible(!compute);
    m_leRepVelStatic->setVisible(compute);
    m_labelTieWarning->clear();
    // Compute mode sets the velocity from the desired average static, so `do_stuff` skips the tie
    // there whatever the combo says.
    if (compute) label_setText_red(m_labelTieWarning, QStringLiteral("TIE OPTIONS NOT USED!!!"));
    // The column selector matters only for tie option 2, the existing statics field.
    m_cw->setEnabled(m_cmbTie->currentIndex() == 2);
    m_leFinal->setVisible(m_cmbFinal->currentText() == m_resetFinal);
    m_listFinalColumn->setVisible(m_cmbFinal->currentText() == m_columnFinal);
    m_leIntermediate->setVisible(m_cmbIntermediate->currentText() == m_resetIntermediate);
    m_listIntermediateColumn->setVisible(m_cmbIntermediate->currentText() == m_columnIntermediate);
}

// Returns the column the statics are to take the datum from, writing the constant into the default
// column first where one is needed. Expects a merge and a model, which `do_stuff` has checked.
// Save failures are not returned but recorded in `m_failed`, which the caller must test.
std::string StaticsComputationWidget::settleDatum(QComboBox* choice, const QString& resetText,
                                                  const QString& columnText, QLineEdit* constant,
                                                  ComboStringList* column, const std::string& defaultName,
                                                  const char* historyFormat)
{
    std::string name = defaultName;
    const auto mergeShots = m_merge->shot_table();
    const auto mergeStations = m_merge->station_table();
    const bool mergeHas = bothHave(mergeShots, mergeStations, defaultName.c_str());
    // The constant is also written when the merge has no such datum column, whatever the combo
    // says, so the merge gets one. With a merge lacking "Datum_Final" and a constant of 3000, both
    // the model and the merge get 3000.
    if (choice->currentText() == resetText || !mergeHas) {
        const double value = acceptedNumber(constant);
        for (const auto& t : {m_shotTable, m_stationTable})
            if (t) t->column_set_double(defaultName, value);
        // The merge's tables take the constant once the model stored it.
        if (landed(m_model->geom_saveColumn(defaultName), "the model's column \"" + defaultName + "\"",
                   [this] { return m_model->saveFailure(); }))
            landed(m_merge->column_derive(defaultName,
                                          [value](Table& t, const std::string& n) { t.column_set_double(n, value); }),
                   "the merge's column \"" + defaultName + "\"", [this] { return m_merge->saveFailure(); });
        m_model->history_add(format_c(historyFormat, value), false, false, false);
    }
    // With no column picked, the default name stays in use. A picked column is used even if the
    // constant was just written to the default one.
    if (choice->currentText() == columnText && !column->currentText().isEmpty())
        name = column->currentText().toStdString();
    return name;
}

// Keeps the first failure only, since later ones may merely follow from it and the message names a
// single path. If the failing save gave no valid path, the model's folder is named instead.
void StaticsComputationWidget::noteFailure(const RootPath& path)
{
    if (m_failed) return;
    m_failed = true;
    m_failedPath = path.valid() || !m_model ? path : m_model->folder();
}

// Records the outcome of one save and passes it through, so calls can be chained in conditions.
// The path comes as a function because it must be asked after the save has failed; as a plain
// argument it could be evaluated before the save ran.
bool StaticsComputationWidget::landed(bool saved, const std::string& what,
                                      const std::function<RootPath()>& failedPath)
{
    if (saved) m_landed.push_back(what);
    else noteFailure(failedPath());
    return saved;
}

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The first part gets no separator, the last one " and ", those between a comma. With a
        // single part the text is that part alone, and an empty list gives an empty string.
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

}  // namespace

// Describes the latest run only, as `do_stuff` empties the list when it starts. It can be filled
// after a failed run too, with the parts stored before the failure.
std::string StaticsComputationWidget::landedText() const { return listed(m_landed); }

// Returns true only once the statics, the intermediate times and the history are all stored.
// Refusals before the options are saved leave the stored data untouched; later ones go through
// `refuse`, and parts already saved remain stored.
bool StaticsComputationWidget::do_stuff()
{
    if (!m_merge || !m_model || !m_shotTable || !m_stationTable) return false;
    AskUser& ask = AskUser::instance();
    // Cleared per run, so a second attempt from the same panel does not report the failure or the
    // saved parts of the first.
    m_failed = false;
    m_failedPath = RootPath();
    m_landed.clear();
    // 1, 2: the options as the panel shows them.
    // The numbers as OK of the dialog checks them.
    for (QLineEdit* edit : {m_leRepVel, m_leRepVelStatic, m_leTieValue, m_leResidualScalar, m_leIntermediate, m_leFinal})
        if (!fieldsAccepted(edit)) return false;
    // A tie to a stored statics field that is no longer listed runs nothing
    // until a field is chosen.
    if (m_radioVelocity->currentIndex() != 1 && m_cmbTie->currentIndex() == 2 && m_cw->choiceMissing()) {
        ask.critical(this, QStringLiteral("Cannot compute statics"),
                     QStringLiteral("The statics field to tie to is missing: choose one that is listed."));
        return false;
    }
    // Loaded anew instead of reusing the options read by the constructor, so that settings stored
    // since then are kept, apart from the keys written below.
    m_options = m_merge->staticsOptions_load();
    // A missing choice stays stored as it was.
    if (!m_cw->choiceMissing()) {
        m_options->value_set("ProjectName", m_cw->m_listProject->chosenText().toStdString());
        m_options->value_set_int("ModelType", m_cw->m_cmbModelType->currentIndex());
        m_options->value_set("ModelName", m_cw->m_listModel->chosenText().toStdString());
        m_options->value_set("ColumnName", m_cw->m_listColumn->chosenText().toStdString());
    }
    m_options->value_set(kFinal, m_leFinal->text().toStdString());
    m_options->value_set(kIntermediate, m_leIntermediate->text().toStdString());
    m_options->value_set("Statics_RepVel", m_leRepVel->text().toStdString());
    m_options->value_set("Statics_RepVelStatic", m_leRepVelStatic->text().toStdString());
    m_options->value_set("compelev", m_chkCompElev->isChecked() ? "1" : "0");
    m_options->value_set_int("tie_options", m_cmbTie->currentIndex());
    m_options->value_set("m_le_tie_value", m_leTieValue->text().toStdString());

    // 3: a name, one that can name the column's files.
    const QString name = m_leName->text().trimmed();
    if (name.isEmpty()) {
        ask.critical(this, QStringLiteral("Cannot compute statics"), QStringLiteral("Please enter a name"));
        return false;
    }
    const std::string column = "Statics_" + name.toStdString();
    // Checks the full column name with its prefix, as that is what the files are named after.
    if (!Tools_Qt::pathNameAccepted(this, QStringLiteral("Name"), fromStd(column))) return false;

    // A failed save ends the computation with one message, which tells what
    // landed before it and what did not; the history stays as it was
    // stored.
    const std::vector<std::string> history = m_model->history();
    const std::string staticsColumn = "the statics column \"" + column + "\"";
    const std::string timeColumn = std::string("the model's column \"") + kTimeIntermediate + "\"";
    const std::string historyPart = "the model's history";
    // The single way out after a failed save: restores the history in memory, shows the message
    // and returns false for the caller to pass on. It captures locals by reference and is meant to
    // be called only within this method.
    const auto refuse = [&]() {
        m_model->history_set(history);
        QString text = saveFailureText("statics \"" + fromStd(column) + "\"", m_failedPath);
        if (!m_landed.empty())
            text += QStringLiteral("\nSaved before the failure: %1.").arg(fromStd(listed(m_landed)));
        // Parts are matched by their exact text, so the final saves must pass these same strings
        // to `landed`. If only the history save fails, the first two are found and the message
        // ends with "Not saved: the model's history."
        std::vector<std::string> missing;
        for (const std::string& part : {staticsColumn, timeColumn, historyPart})
            if (std::find(m_landed.begin(), m_landed.end(), part) == m_landed.end()) missing.push_back(part);
        text += QStringLiteral("\nNot saved: %1.").arg(fromStd(listed(missing)));
        AskUser::instance().critical(this, QStringLiteral("Statics not saved"), text);
        return false;
    };

    // 4 - 6.
    m_model->history_add("Begin statics computation: " + column, true, true, false);
    const bool tomography = m_modelVNS || m_modelAANS;
    if (tomography) {
        m_options->value_set("TieResid", m_chkResidual->isChecked() ? "1" : "0");
        m_options->value_set("ResidScalar", m_leResidualScalar->text().toStdString());
        if (m_chkResidual->isChecked())
            m_model->history_add("Apply residual term, scalar = " + m_leResidualScalar->text().toStdString(), false,
                                 false, false);
    }
    if (!landed(m_merge->staticsOptions_save(m_options), "the statics options", [this] {
            return m_merge->m_mergeFolder.child("StaticsOptions");
        }))
        return refuse();

    // 7, 8: the datums.
    m_intermediateColumn = settleDatum(m_cmbIntermediate, m_resetIntermediate, m_columnIntermediate, m_leIntermediate,
                                       m_listIntermediateColumn, kIntermediate, "Set intermediate datum = %f");
    m_finalColumn = settleDatum(m_cmbFinal, m_resetFinal, m_columnFinal, m_leFinal, m_listFinalColumn, kFinal,
                                "Set final datum = %f");
    if (m_failed) return refuse();

    // 9.
    const int tieOption = m_cmbTie->currentIndex();
    // Tie option 1 recomputes even if the column exists and the box is off, so that the target is
    // taken from statics of the current datum and velocity.
    if (!bothHave(m_shotTable, m_stationTable, kElevationStatics) || m_chkCompElev->isChecked() || tieOption == 1)
        computeElevationStatics();
    if (m_failed) return refuse();

    // 10, 11: the tie target.
    const int mode = m_radioVelocity->currentIndex();
    // The two numbers are read only in the mode that uses them, because their fields are checked
    // only then. In compute mode `tie` stays false and the average is reached through the
    // velocity.
    const double average = mode == 1 ? acceptedNumber(m_leRepVelStatic) : 0.0;
    const double tieValue = mode != 1 && tieOption == 0 ? acceptedNumber(m_leTieValue) : 0.0;
    bool tie = false;
    double target = 0.0;
    if (mode != 1) {
        switch (tieOption) {
        case 0:
            target = tieValue;
            m_model->history_add("Force statics to have average value = " + format_c("%f", target), false, false,
                                 false);
            tie = true;
            break;
        case 1: {
            const auto nShot = static_cast<double>(m_shotTable->row_count());
            const auto nStation = static_cast<double>(m_stationTable->row_count());
            // Mean over shots and stations together, weighted by row count: 100 shots averaging 10
            // and 300 stations averaging 20 give (1000 + 6000) / 400 = 17.5. The tiny term avoids
            // a division by zero when both tables are empty and is lost in rounding otherwise.
            target = (m_shotTable->column_mean(kElevationStatics, false) * nShot +
                      m_stationTable->column_mean(kElevationStatics, false) * nStation) /
                     (nShot + 1e-20 + nStation);
            m_model->history_add("Tie statics to elevation statics", false, false, false);
            tie = true;
            break;
        }
        case 2: {
            target = m_cw->columnMean(true);
            const std::string other = m_cw->m_listColumn->chosenText().toStdString();
            std::cout << "StaticsComputationWidget::do_stuff() TIE OTHER " << " m_cw->column() " << other << " avg "
                      << target << std::endl;
            m_model->history_add("Tie statics to column " + other, false, false, false);
            tie = true;
            break;
        }
        // Option 3, "Do not tie", leaves `tie` false and the target unused.
        default: break;
        }
    }

    // 12, 13.
    double velocity = acceptedNumber(m_leRepVel);
    bool computed = false;
    // The velocity of compute mode, when it can be used for the second pass.
    auto solved = [&](Model_Base& model) {
        const double v = model.geom_replacementVelocity(average);
        if (!std::isfinite(v) || !(v > 0.0)) {
            VELMORA_REPORT("StaticsComputationWidget::do_stuff the replacement velocity for an average static of " +
                           format_c("%f", average) + " cannot be computed (" + format_c("%f", v) +
                           "); the statics of the fixed velocity stay");
            return false;
        }
        velocity = v;
        computed = true;
        return true;
    };
    if (m_modelAANS) {
        const bool residual = m_chkResidual->isChecked();
        // With the residual off its scalar is not checked on OK, so 1 is passed instead of reading
        // the field.
        const double scalar = residual ? acceptedNumber(m_leResidualScalar) : 1.0;
        bool stored = Tools_AANS::computeStatics(m_modelAANS, m_finalColumn, m_intermediateColumn, column, tie,
                                                 target, residual, scalar, velocity, false);
        // A second pass with the solved velocity overwrites the same column. It is not tied, since
        // a shift to another average would undo what the velocity was solved for. `&&` skips
        // solving if the first pass was not stored.
        if (stored && mode == 1 && solved(*m_modelAANS))
            stored = Tools_AANS::computeStatics(m_modelAANS, m_finalColumn, m_intermediateColumn, column, false, 0.0,
                                                residual, scalar, velocity, false);
        if (!stored) {
            noteFailure(m_modelAANS->saveFailure());
            return refuse();
        }
    }
    if (m_modelVNS) {
        const bool residual = m_chkResidual->isChecked();
        const double scalar = residual ? acceptedNumber(m_leResidualScalar) : 1.0;
        bool stored = Tools_VNS::computeStatics(m_modelVNS, m_finalColumn, m_intermediateColumn, column, tie, target,
                                                residual, scalar, velocity, false);
        if (stored && mode == 1 && solved(*m_modelVNS))
            stored = Tools_VNS::computeStatics(m_modelVNS, m_finalColumn, m_intermediateColumn, column, false, 0.0,
                                               residual, scalar, velocity, false);
        if (!stored) {
            noteFailure(m_modelVNS->saveFailure());
            return refuse();
        }
    }
    if (m_modelDT) {
        DelayTimeMath math;
        math.m_refractorCount = m_modelDT->branch() ? m_modelDT->branch()->refractor_count() : 0;
        // This computation returns no status, unlike the tomography ones; failures surface in the
        // tie or in the saves at the end.
        math.computeStatics(m_modelDT, m_finalColumn, m_intermediateColumn, column, velocity);
        if (tie && !m_modelDT->geom_tieColumns(target, column, -999.0, 1999.0)) {
            noteFailure(m_modelDT->saveFailure());
            return refuse();
        }
        // Runs after the tie step, which compute mode skips, so the velocity is solved from untied
        // statics.
        if (mode == 1 && solved(*m_modelDT))
            math.computeStatics(m_modelDT, m_finalColumn, m_intermediateColumn, column, velocity);
    }

    // 14 - 16.
    // The statics first: the history tells of them only once they landed.
    m_model->geom_effectiveReplacementVelocity(column);
    m_model->history_add(format_c("Replacement velocity = %f", velocity), false, false, false);
    const auto modelFailure = [this] { return m_model->saveFailure(); };
    // The chain stops at the first failed save, so what follows it is not attempted and is listed
    // as not saved by `refuse`. The history goes last because it must not be stored ahead of the
    // columns it describes.
    if (!landed(m_model->geom_saveColumn(column), staticsColumn, modelFailure) ||
        !landed(m_model->geom_saveColumn(kTimeIntermediate), timeColumn, modelFailure) ||
        !landed(m_model->history_save(), historyPart, modelFailure))
        return refuse();
    // Shown only if the second pass used a solved velocity; a fallback to the fixed one brings no
    // message here.
    if (mode == 1 && computed)
        ask.message(this, QStringLiteral("Replacement velocity"),
                    QStringLiteral("Computed replacement velocity = ") + QString::number(velocity, 'g', 6));
    return true;
}

// Works in the given tables only and saves nothing; the caller stores the column. `velocity` must
// not be zero, and a null table is skipped.
void StaticsComputationWidget::writeElevationStatics(const std::shared_ptr<Table>& stations,
                                                     const std::shared_ptr<Table>& shots,
                                                     const std::string& finalColumn, double velocity)
{
    for (const auto& table : {stations, shots}) {
        if (!table) continue;
        const int32_t f = table->column_add(finalColumn, ColumnType::Double);
        const int32_t s = table->column_add(kElevationStatics, ColumnType::Double);
        const int32_t e = table->column_add("Elevation", ColumnType::Double);
        const int32_t d = table->column_add("Depth", ColumnType::Double);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            // The shot or station is placed at its elevation less its depth. A negative depth
            // counts as 0, so it cannot lift the point above the surface.
            const double surface = table->getDouble(row, e) - std::max(table->getDouble(row, d), 0.0);
            // Time from the point to the final datum, the factor 1000 turning seconds into
            // milliseconds. With datum 3000, elevation 2500, depth 20 and velocity 10000 it is
            // (3000 - 2480) * 1000 / 10000 = 52; a point above the datum gets a negative static.
            table->putDouble(row, s, (table->getDouble(row, f) - surface) * 1000.0 / velocity);
        }
    }
}

// Needs `m_finalColumn` settled beforehand. Uses the fixed velocity even in compute mode, where
// the solved one is not known yet. A failed save shows only in `m_failed`, which `do_stuff` tests
// right after the call.
void StaticsComputationWidget::computeElevationStatics()
{
    if (!m_model) return;
    const double velocity = acceptedNumber(m_leRepVel);
    m_model->history_add(format_c("Elevation statics, replacement velocity = %f", velocity), false, false, false);
    writeElevationStatics(m_stationTable, m_shotTable, m_finalColumn, velocity);
    landed(m_model->geom_saveColumn(kElevationStatics), std::string("the model's column \"") + kElevationStatics + "\"",
           [this] { return m_model->saveFailure(); });
}

}  // namespace Tarnwick
