// The Model menu of the delay-time analysis panel: the VTI options and the
// shortcuts that assign or reshape the weathering velocity and the first
// refractor surface without a solve job, the vertical profiles, and the
// export of every statics of the merge.

#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "qt/DelayTime/delaytimevtiwidget.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarnwick {

namespace {

// Column names of layer 0, the weathering layer, and layer 1, the first refractor. They are
// literals here, while the names for a layer number come from DT_Strings, so the two spellings
// have to agree.
const char* const kV0 = "Velocity_0";
const char* const kV1 = "Velocity_1";
const char* const kT1 = "DelayTime_1";
const char* const kZ1 = "Elevation_1";

// Prints six decimals, so 300 becomes "300.000000". The text is also used to prefill an edit
// field, so it has to remain a plain number that can be read back.
QString numberText(double value) { return QString::fromStdString(format_c("%f", value)); }

// A history group: the first line dated after a blank line, the last one
// writing the file; false when that failed.
[[nodiscard]] bool historyGroup(Model_DT& model, const std::vector<std::string>& lines)
{
    // Only the last call asks for the file to be written, so its result is the one that counts and
    // earlier ones may be overwritten. Three lines give the flags (true, true, false), (false,
    // false, false) and (false, false, true). An empty list writes nothing and returns true.
    bool saved = true;
    for (size_t i = 0; i < lines.size(); ++i)
        saved = model.history_add(lines[i], i == 0, i == 0, i + 1 == lines.size());
    return saved;
}

// Without a branch the count is zero, so loops over refractors 1 to n do nothing and callers need
// no null check of their own.
int32_t refractorCount(const Model_DT& model) { return model.branch() ? model.branch()->refractor_count() : 0; }

// "a", or "a to b" for a range; six significant digits.
QString rangeText(const Bounds& range)
{
    // The two ends are compared as rounded text, not as numbers: 1234.561 and 1234.562 both read
    // "1234.56" and show as one value instead of a range from a number to itself.
    const QString low = QString::number(range.min, 'g', 6), high = QString::number(range.max, 'g', 6);
    return low == high ? low : low + QStringLiteral(" to ") + high;
}

// After the weathering-velocity shortcut: where `asked` lies outside the
// fractions of the refractor velocity that the recomputation keeps, the
// stored weathering velocity is the limit, not what was asked. The text
// that says so (what was stored, and why), empty when every shot and
// station holds what was asked.
QString heldV0Text(Model_DT& model, double asked)
{
    // The limits are taken from DelayTimeMath and not repeated here, so the message keeps quoting
    // the fractions that the class defines when they are changed.
    const double lower = DelayTimeMath::kEditLowerFraction, upper = DelayTimeMath::kEditUpperFraction;
    int64_t rows = 0, held = 0;
    // Both ranges are filled only from rows that are held at a limit, so the message describes
    // those rows and not the whole model.
    Bounds stored, refractor;
    for (const auto& table : {model.table_shot(), model.table_station()}) {
        if (!table) continue;
        // An index of -1 marks a missing column. Such a table is left out entirely, and its rows
        // do not enter the total that the message quotes.
        const int32_t v0 = table->column_index(kV0, -1), v1 = table->column_index(kV1, -1);
        if (v0 < 0 || v1 < 0) continue;
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double velocity = table->getDouble(row, v1);
            ++rows;
            // The negated comparisons decide what happens to a velocity that is not a number: both
            // comparisons are false, so the row is counted in the total but not as held. As an
            // illustration, with fractions of 0.2 and 0.8 a refractor velocity of 5000 allows 1000
            // to 4000; 4500 would count as held, while exactly 4000 would not.
            if (!(asked > upper * velocity) && !(asked < lower * velocity)) continue;
            ++held;
            stored.update(table->getDouble(row, v0));
            refractor.update(velocity);
        }
    }
    // An empty string tells the caller to show no message at all.
    if (held == 0 || !stored.valid) return QString();
    // The percent sign after %3 and %4 is literal text. All seven values go into a single arg
    // call, which replaces the markers in one pass, so their order must follow the marker numbers.
    return QStringLiteral("Weathering velocity stored: %1 (asked: %2).\nThe weathering velocity is kept between %3% and %4% of the refractor velocity (here %5): at %6 of %7 shots and stations the value asked lies outside that band, and the nearer limit was stored.")
        .arg(rangeText(stored), QString::number(asked, 'g', 6), QString::number(lower * 100.0),
             QString::number(upper * 100.0), rangeText(refractor), QString::number(held), QString::number(rows));
}

// Both rows of the minimum and maximum of the refractor velocity range.
void addVelocityPairs(GridLayoutWidget* grid, const Bounds& range, int& row)
{
    // The row counter is passed by reference and advanced by two, so the caller's next field lands
    // below the pair: starting from 0, the first edit field goes to row 2.
    grid->addLabelPair(QStringLiteral("Minimum refractor velocity"), numberText(range.min), row++);
    grid->addLabelPair(QStringLiteral("Maximum refractor velocity"), numberText(range.max), row++);
}

// The dialog owns the form: its fields are read while it lives.
bool accepted(WidgetDialog& dialog)
{
    // The call blocks until the dialog is closed. The answer is taken from m_accepted and not from
    // the result of exec, and callers read the fields only after this returned true.
    dialog.exec();
    return dialog.m_accepted;
}

// The help text above the fields of the two surface-based actions.
QTextBrowser* helpBrowser(const QStringList& paragraphs)
{
    // The page is built up paragraph by paragraph, and html_end hands back the finished text. The
    // browser is created without a parent, so the caller has to place it in its form.
    HtmlPage page;
    page.html_begin(QString());
    for (const QString& p : paragraphs) page.html_paragraph(p);
    auto* browser = new QTextBrowser();
    browser->setMinimumHeight(120);
    browser->setHtml(page.html_end());
    return browser;
}

QString constraintParagraph()
{
    return QStringLiteral("The weathering velocity will obey the user-defined percentage contraints. ") +
           QStringLiteral("If the weathering velocity exceeds the constraints the refractor elevation ") +
           QStringLiteral("will be adjusted accordingly.");
}

QString recomputeParagraph(const QString& start)
{
    // The start has to end with "the " including the space, because the fixed ending is glued on
    // directly to complete the sentence.
    return start + QStringLiteral("new refractor elevation and the delay time solution");
}

}  // namespace

// ---- shared steps ----------------------------------------------------------------

bool DelayTimeAnalysisWidgets::model_checkVelocityRange()
{
    *m_velocityRange = *m_model->geom_columnRange(kV1);
    // The range stays in m_velocityRange after the check, and the dialogs show it as their minimum
    // and maximum. An invalid range stops the action before a dialog opens. Callers test m_model
    // first, since it is used here without a check.
    if (m_velocityRange->valid) return true;
    AskUser::instance().critical(this, QStringLiteral("Cannot assign V0"), QStringLiteral("Invalid refractor velocity"));
    return false;
}

// Requires a refractor velocity and a delay time that can be used at the shots and stations before
// a shortcut computes from them. The cursor flag tells whether the caller has already set the wait
// cursor, which must then be put back before a message appears.
bool DelayTimeAnalysisWidgets::model_checkSolution(bool cursor)
{
    // Starts as true so that a false result from the fill can be told apart: stored still true
    // means the data could not be used, stored false means a file could not be written. The delay
    // time is not tried when the velocity has failed.
    bool stored = true;
    if (m_model->grid_fillOutsideRange(kV1, 100.0f, 25000.0f, &stored) &&
        m_model->grid_fillOutsideRange(kT1, 1.0f, 2000.0f, &stored))
        return true;
    if (cursor) setCursor(Qt::ArrowCursor);
    // A failed write gets the save message with the model's own reason. Falling through to the
    // text below would blame the velocity for a disk problem.
    if (!stored) return userSaveLanded(this, m_model->saveFailure(), false);
    AskUser::instance().critical(this, QStringLiteral("Cannot assign V0"), QStringLiteral("Invalid refractor velocity"));
    return false;
}

// Called before an action reshapes a surface, so that the sparse interpolator does not carry its
// earlier state into the new computation. A model without an interpolator is accepted.
void DelayTimeAnalysisWidgets::model_resetInterpolator()
{
    if (m_model->m_sparse) m_model->m_sparse->clear_sparse_interp();
}

// Writes the weathering velocity and the elevation of every refractor, not just the first,
// stopping at the first failure. The layer loop starts at 1, so no column is saved for the surface
// itself. The false result also keeps the callers from adding to the history.
bool DelayTimeAnalysisWidgets::model_saveLayerColumns()
{
    const DT_Strings& names = DT_Strings::instance();
    if (!m_model->geom_saveColumn(kV0)) return false;
    for (int32_t k = 1; k <= refractorCount(*m_model); ++k)
        if (!m_model->geom_saveColumn(names.name(DT_Strings::kElevation, k))) return false;
    return true;
}

// Common ending of the actions that change the model, to be called on failure as well as on
// success. The save result is told first, then the sparse data are brought up to date, and the
// reload comes last so that it follows both. Note that reloadAfter receives the inverse of saved.
void DelayTimeAnalysisWidgets::model_finish(bool saved)
{
    modelSaveLanded(this, *m_model, saved);
    m_model->geom_sparseUpdate();
    reloadAfter(!saved);
}

// Guard for actions that start from an existing first refractor surface, such as compressing or
// shifting it. It tests for the column only, not for the values in it, and m_model must have been
// checked before.
bool DelayTimeAnalysisWidgets::model_hasRefractorElevation()
{
    if (m_model->geom_hasColumn(kZ1)) return true;
    AskUser::instance().critical(this, QStringLiteral("Cannot perform operation"),
                                 QStringLiteral("Refractor elevation not yet computed"));
    return false;
}

// ---- VTI ---------------------------------------------------------------------------

void DelayTimeAnalysisWidgets::menu_Model_SetVTI()
{
    // The menu can be used before a model is loaded; the action then ends without a message.
    if (!m_model) return;
    auto* grid = new GridLayoutWidget(3, 3);
    int row = 0;
    // The VTI widget puts its fields into the grid and is declared before the dialog, so it
    // outlives it and its values can still be read further down.
    DelayTimeVTIWidget vti(m_model, grid, &row);
    WidgetDialog dialog(this, QStringLiteral("Set VTI options"), grid);
    if (!accepted(dialog)) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // The accepted options are applied first and then loaded back, so the test of vtiInUse below
    // sees the new state and not the one from before the dialog.
    modelSaveLanded(this, *m_model, vti.applyToModel());
    m_model->vti_load();
    if (!m_model->vtiInUse()) {
        m_model->history_add("VTI not used", true, true, false);
    } else {
        m_model->history_add("VTI in use", true, true, false);
        const DT_Strings& names = DT_Strings::instance();
        // Starts at 0 because the weathering layer has its own pair of values, unlike the
        // elevation loops, which start at 1. With two refractors this gives three lines: the
        // weathering layer, refractor 1 and refractor 2.
        for (int32_t k = 0; k <= refractorCount(*m_model); ++k) {
            // The values are read with limits of 0 and 0.5, so the history shows the limited
            // number and not necessarily the text that was typed.
            const double e = vti.m_vti->value_get_double_clamped(names.name(DT_Strings::kEpsilon, k), 0.0, 0.0, 0.5);
            const double d = vti.m_vti->value_get_double_clamped(names.name(DT_Strings::kDelta, k), 0.0, 0.0, 0.5);
            m_model->history_add(k == 0 ? format_c("Weathering layer: Epsilon = %f  Delta = %f", e, d)
                                        : format_c("Refractor %d: Epsilon = %f  Delta = %f", k, e, d),
                                 false, false, false);
        }
    }
    vti_update_status();
}

void DelayTimeAnalysisWidgets::vti_update_status()
{
    // The label is cleared first, so it ends up empty when there is no model or VTI has been
    // switched off.
    label_setText_red(m_vtiStatus, QString());
    if (m_model && m_model->vtiInUse()) label_setText_red(m_vtiStatus, QStringLiteral("VTI in use"));
}

// ---- weathering velocity -------------------------------------------------------------

void DelayTimeAnalysisWidgets::menu_Model_AssignV0()
{
    if (!m_model || !model_checkVelocityRange()) return;
    // Without a merge the units count as metric. The flag only selects the suggested numbers, 1000
    // and 300 against 3000 and 1000; the accepted ranges below are the same for both.
    const bool metric = !m_merge || !m_merge->isFeet();
    auto* grid = new GridLayoutWidget(3, 3);
    int row = 0;
    addVelocityPairs(grid, *m_velocityRange, row);
    QLineEdit* velocity = grid->addLabeledLineEdit(QStringLiteral("Weathering velocity"),
                                                   metric ? QStringLiteral("1000") : QStringLiteral("3000"), row++);
    QLineEdit* radius = grid->addLabeledLineEdit(QStringLiteral("Refractor surface smoothing radius"),
                                                 metric ? QStringLiteral("300") : QStringLiteral("1000"), row++);
    checkNumberOnAccept(velocity, QStringLiteral("Weathering velocity"), 100.0, 20000.0);
    checkNumberOnAccept(radius, QStringLiteral("Refractor surface smoothing radius"), 100.0, 20000.0);
    WidgetDialog dialog(this, QStringLiteral("Set weathering velocity"), grid);
    if (!accepted(dialog)) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    model_resetInterpolator();
    setCursor(Qt::WaitCursor);
    // Checked only after the dialog was accepted, because the check may fill values in the model,
    // and a cancelled dialog should leave it as it was. The check restores the cursor itself when
    // it fails.
    if (!model_checkSolution(true)) return;
    const double v0 = acceptedNumber(velocity);
    const double r = acceptedNumber(radius);
    // The first file that cannot be written ends the saves; the history tells
    // of the edit only once it landed.
    const bool saved = DelayTimeMath::setV0_Shortcut(m_math, m_model, v0, r) && model_saveLayerColumns() &&
                       historyGroup(*m_model, {"Model generation:", format_c(" - V0 =  %f", v0),
                                               format_c(" - Smooth radius =  %f", r)});
    // The cursor is restored before model_finish, which may open a message about the save.
    setCursor(Qt::ArrowCursor);
    model_finish(saved);
    if (!saved) return;
    // Read back from the tables after the save, so the text reports what is really stored. A
    // failed save returns above, as the stored values would then explain nothing.
    const QString held = heldV0Text(*m_model, v0);
    if (!held.isEmpty()) AskUser::instance().message(this, QStringLiteral("Set weathering velocity"), held);
}

void DelayTimeAnalysisWidgets::menu_Model_AssignPercentV1()
{
    if (!m_model || !model_checkVelocityRange()) return;
    setCursor(Qt::ArrowCursor);
    auto* grid = new GridLayoutWidget(3, 3);
    int row = 0;
    addVelocityPairs(grid, *m_velocityRange, row);
    QLineEdit* percent =
        grid->addLabeledLineEdit(QStringLiteral("Percent of refractor velocity"), QStringLiteral("50.0"), row++);
    QLineEdit* radius =
        grid->addLabeledLineEdit(QStringLiteral("Refractor surface smoothing radius"), QStringLiteral("1000"), row++);
    checkNumberOnAccept(percent, QStringLiteral("Percent of refractor velocity"), 10.0, 90.0);
    checkNumberOnAccept(radius, QStringLiteral("Refractor surface smoothing radius"), 100.0, 20000.0);
    WidgetDialog dialog(this, QStringLiteral("Set weathering velocity"), grid);
    if (!accepted(dialog)) return;
    model_resetInterpolator();
    setCursor(Qt::WaitCursor);
    if (!model_checkSolution(true)) return;
    // Handed on as a percent, so 50 stays 50, unlike the limits of the surface actions below,
    // which are turned into fractions first.
    const double p = acceptedNumber(percent);
    const double r = acceptedNumber(radius);
    const bool saved = DelayTimeMath::setV1_Percent(m_math, m_model, p, r) && model_saveLayerColumns() &&
                       historyGroup(*m_model, {"Model generation:", format_c(" - V0 = Percent of V1, percent = %f", p),
                                               format_c(" - Smooth radius =  %f", r)});
    setCursor(Qt::ArrowCursor);
    model_finish(saved);
}

// ---- refractor surface from the surface elevation ------------------------------------

void DelayTimeAnalysisWidgets::menu_Model_AssignConstantZ1()
{
    // No wait cursor is set at this point, so the check is told not to restore one.
    if (!m_model || !model_checkSolution(false)) return;
    const std::shared_ptr<Bounds> surface = m_model->geom_columnRange("Elevation");
    if (!surface->valid) return;
    // The lowest surface point fixes both the suggestion and the accepted range, which keeps a
    // constant refractor below the ground everywhere. With a minimum of 1500 the field starts at
    // 1300 and accepts -8500 to 1480.
    const double m = surface->min;
    auto* form = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    form->addWidget(helpBrowser({recomputeParagraph(QStringLiteral(
                                     "The program will recompute the weathering velocity based on the ")),
                                 constraintParagraph()}),
                    10);
    auto* grid = new GridLayoutWidget(3, 3);
    int row = 0;
    grid->addLabelPair(QStringLiteral("Minimum surface elevation"), numberText(surface->min), row++);
    grid->addLabelPair(QStringLiteral("Maximum surface elevation"), numberText(surface->max), row++);
    QLineEdit* elevation = grid->addLabeledLineEdit(QStringLiteral("Refractor elevation"), numberText(m - 200.0), row++);
    QLineEdit* lower = grid->addLabeledLineEdit(
        QStringLiteral("Weathering velocity - minimum percent of refractor velocity"), QStringLiteral("20.0"), row++);
    QLineEdit* upper = grid->addLabeledLineEdit(
        QStringLiteral("Weathering velocity - maximum percent of refractor velocity"), QStringLiteral("80.0"), row++);
    form->addWidget(grid, 0);
    // At least 20 below the lowest surface point, at most 10000.
    checkNumberOnAccept(elevation, QStringLiteral("Refractor elevation"), m - 10000.0, m - 20.0);
    checkNumberOnAccept(lower, QStringLiteral("Weathering velocity - minimum percent of refractor velocity"), 10.0, 95.0);
    checkNumberOnAccept(upper, QStringLiteral("Weathering velocity - maximum percent of refractor velocity"), 10.0, 95.0);
    WidgetDialog dialog(this, QStringLiteral("Set refractor surface elevation to a constant"), form);
    if (!accepted(dialog)) return;
    model_resetInterpolator();
    const double z = acceptedNumber(elevation);
    const double lo = acceptedNumber(lower);
    const double hi = acceptedNumber(upper);
    const bool saved =
        DelayTimeMath::setZ1_Constant(m_math, m_model, z, lo * 0.01, hi * 0.01) && model_saveLayerColumns() &&
        historyGroup(*m_model, {format_c("Model created - set refactor elevation to constant %f", z)});
    setCursor(Qt::ArrowCursor);
    model_finish(saved);
}

void DelayTimeAnalysisWidgets::menu_Model_AssignZ1()
{
    if (!m_model || !model_checkSolution(false)) return;
    auto* form = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    form->addWidget(
        helpBrowser({QStringLiteral("The refractor elevation is computed by first smoothing the surface elevation, then ") +
                         QStringLiteral("moving the resultant surface down by the average depth option."),
                     recomputeParagraph(QStringLiteral("The program will then recompute the weathering velocity based on the ")),
                     constraintParagraph()}),
        10);
    auto* grid = new GridLayoutWidget(3, 3);
    int row = 0;
    QLineEdit* depth = grid->addLabeledLineEdit(QStringLiteral("Refractor average depth"), QStringLiteral("2000"), row++);
    QLineEdit* radius =
        grid->addLabeledLineEdit(QStringLiteral("Refractor surface smoothing radius"), QStringLiteral("1000"), row++);
    QLineEdit* lower = grid->addLabeledLineEdit(
        QStringLiteral("Weathering velocity - minimum percent of refractor velocity"), QStringLiteral("20.0"), row++);
    QLineEdit* upper = grid->addLabeledLineEdit(
        QStringLiteral("Weathering velocity - maximum percent of refractor velocity"), QStringLiteral("80.0"), row++);
    form->addWidget(grid, 0);
    checkNumberOnAccept(depth, QStringLiteral("Refractor average depth"), 100.0, 20000.0);
    checkNumberOnAccept(radius, QStringLiteral("Refractor surface smoothing radius"), 100.0, 20000.0);
    checkNumberOnAccept(lower, QStringLiteral("Weathering velocity - minimum percent of refractor velocity"), 10.0, 95.0);
    checkNumberOnAccept(upper, QStringLiteral("Weathering velocity - maximum percent of refractor velocity"), 10.0, 95.0);
    WidgetDialog dialog(this, QStringLiteral("Set refractor surface depth"), form);
    if (!accepted(dialog)) return;
    model_resetInterpolator();
    setCursor(Qt::WaitCursor);
    // The fields belong to the dialog's form, so they are copied into plain numbers here and used
    // from then on for both the computation and the history.
    const double d = acceptedNumber(depth);
    const double r = acceptedNumber(radius);
    const double lo = acceptedNumber(lower);
    const double hi = acceptedNumber(upper);
    const bool saved = DelayTimeMath::setZ1(m_math, m_model, d, r, lo * 0.01, hi * 0.01) && model_saveLayerColumns() &&
                       historyGroup(*m_model, {"Model generation - shift surface elevation down:",
                                               format_c(" - Depth =  %f", d), format_c(" - Smooth radius =  %f", r)});
    setCursor(Qt::ArrowCursor);
    model_finish(saved);
}

void DelayTimeAnalysisWidgets::menu_Model_Hybrid()
{
    if (!m_model || !model_checkVelocityRange()) return;
    auto* grid = new GridLayoutWidget(3, 3);
    int row = 0;
    addVelocityPairs(grid, *m_velocityRange, row);
    QLineEdit* velocity = grid->addLabeledLineEdit(QStringLiteral("Weathering velocity"), QStringLiteral("3000"), row++);
    QLineEdit* depth = grid->addLabeledLineEdit(QStringLiteral("Refractor depth"), QStringLiteral("1000"), row++);
    QLineEdit* radius =
        grid->addLabeledLineEdit(QStringLiteral("Refractor surface smoothing radius"), QStringLiteral("1000"), row++);
    QLineEdit* percent = grid->addLabeledLineEdit(QStringLiteral("Percent from V0"), QStringLiteral("50"), row++);
    checkNumberOnAccept(velocity, QStringLiteral("Weathering velocity"), 100.0, 20000.0);
    checkNumberOnAccept(radius, QStringLiteral("Refractor surface smoothing radius"), 100.0, 20000.0);
    checkNumberOnAccept(depth, QStringLiteral("Refractor depth"), 100.0, 20000.0);
    checkNumberOnAccept(percent, QStringLiteral("Percent from V0"), 1.0, 99.0);
    WidgetDialog dialog(this, QStringLiteral("Hybrid elevation approach"), grid);
    if (!accepted(dialog)) return;
    setCursor(Qt::WaitCursor);
    if (!model_checkSolution(true)) return;
    model_resetInterpolator();
    // Four numbers of the same type go to model_hybrid in the order velocity, depth, percent,
    // radius, which is not the order they are read in. A swapped pair would still compile.
    const double v0 = acceptedNumber(velocity);
    const double r = acceptedNumber(radius);
    const double d = acceptedNumber(depth);
    const double w = acceptedNumber(percent);
    const bool saved =
        DelayTimeMath::model_hybrid(m_math, m_model, v0, d, w, r) && model_saveLayerColumns() &&
        historyGroup(*m_model, {"Hybrid model generation:", format_c(" - V0 =  %f", v0),
                                format_c(" - Smooth radius =  %f", r), format_c(" - Refractor depth =  %f", d),
                                format_c(" - Percent V0 =  %f", w)});
    setCursor(Qt::ArrowCursor);
    model_finish(saved);
    // The VTI label is refreshed as well, so that it matches the model after the hybrid
    // computation.
    vti_update_status();
}

// ---- reshaping the first refractor -------------------------------------------------------

void DelayTimeAnalysisWidgets::menu_Model_LinearDepthScale()
{
    if (!m_model) return;
    // Shared exit for every reason the model cannot be scaled; it returns nothing, which allows
    // the short form "return invalid()" in this method.
    const auto invalid = [this] {
        AskUser::instance().critical(this, QStringLiteral("Cannot perform operation"),
                                     QStringLiteral("Invalid refractor model"));
    };
    // Both tables are checked: a table without one of the columns would be
    // read cell by cell below.
    for (const char* column : {kV1, kZ1, kV0})
        if (!m_model->geom_hasColumn(column)) return invalid();
    model_resetInterpolator();
    const std::vector<std::shared_ptr<Table>> tables = {m_model->table_shot(), m_model->table_station()};
    // One range over shots and stations together, so both tables get the same scale and stay
    // consistent with each other where they meet.
    Bounds current;
    for (const auto& t : tables) {
        const int32_t surface = t->column_index("Elevation", -1);
        const int32_t z1 = t->column_index(kZ1, -1);
        if (surface < 0) return invalid();
        for (int64_t r = 0; r < t->row_count(); ++r)
            current.update(t->getDouble(static_cast<uint64_t>(r), surface) - t->getDouble(static_cast<uint64_t>(r), z1));
    }
    // Equal depths give no scale: the mapping would divide by zero and
    // overwrite every refractor elevation with a value that is not a number.
    if (!current.valid || !(current.max - current.min >= 1e-6)) return invalid();

    auto* grid = new GridLayoutWidget(3, 3);
    // The texts are rounded to six digits and serve as the suggested final depths, while the scale
    // below uses the exact range. Accepting them unchanged therefore gives a factor very close to
    // 1, not always exactly 1.
    const QString cmin = QString::number(current.min, 'g', 6);
    const QString cmax = QString::number(current.max, 'g', 6);
    grid->addLabel(QStringLiteral("Current min depth"), 0, 0);
    grid->addLabel(cmin, 0, 1);
    grid->addLabel(QStringLiteral("Final min depth"), 0, 2);
    QLineEdit* finalMin = grid->addLineEdit(cmin, 0, 3);
    grid->addLabel(QStringLiteral("Current max depth"), 1, 0);
    grid->addLabel(cmax, 1, 1);
    grid->addLabel(QStringLiteral("Final max depth"), 1, 2);
    QLineEdit* finalMax = grid->addLineEdit(cmax, 1, 3);
    checkNumberOnAccept(finalMin, QStringLiteral("Final min depth"), 100.0, 20000.0);
    checkNumberOnAccept(finalMax, QStringLiteral("Final max depth"), 100.0, 20000.0);
    WidgetDialog dialog(this, QStringLiteral("Set weathering velocity"), grid);
    if (!accepted(dialog)) return;
    const double fmin = acceptedNumber(finalMin);
    const double fmax = acceptedNumber(finalMax);
    // The straight line that takes the current minimum to fmin and the current maximum to fmax.
    // For current depths of 200 to 1000 and final depths of 300 to 700, alpha is 400 / 800 = 0.5
    // and beta is 300 - 200 * 0.5 = 200.
    const double alpha = (fmax - fmin) / (current.max - current.min);
    const double beta = fmin - current.min * alpha;
    for (const auto& t : tables) {
        const int32_t surface = t->column_index("Elevation", -1);
        const int32_t z1 = t->column_index(kZ1, -1);
        for (int64_t r = 0; r < t->row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            const double e = t->getDouble(row, surface);
            // The depth is held between 2 and 20000 before it is scaled, so a refractor at or
            // above the surface counts as 2 deep. With the numbers above, a surface of 1500 and a
            // refractor at 900 give a depth of 600, a new depth of 500 and a refractor at 1000.
            const double d = std::min(std::max(e - t->getDouble(row, z1), 2.0), 20000.0);
            t->putDouble(row, z1, e - (alpha * d + beta));
        }
    }
    // The weathering velocity goes with the depth of the first refractor, so it is recomputed
    // after the tables were rewritten, and the elevations after that. The history is written only
    // when both succeeded.
    const bool saved =
        m_model->model_computeWeatheringVelocity() && m_model->computeElevations() &&
        historyGroup(*m_model, {"Model modification, Linear refractor elevation scaling:",
                                " - New depth = Alpha * (current depth) + Beta  ", format_c(" - Alpha =  %f", alpha),
                                format_c(" - Beta =  %f", beta)});
    model_finish(saved);
}

void DelayTimeAnalysisWidgets::menu_Model_CompressZ1()
{
    if (!m_model || !model_hasRefractorElevation()) return;
    bool ok = false;
    const double c = AskUser::instance().number(this, QStringLiteral("Compression factor"),
                                                QStringLiteral("Compression factor"), 1.5, 0.1, 100.0, 3, 1.0, &ok);
    // The number means nothing when the question was cancelled, so ok is tested before anything in
    // the model is touched.
    if (!ok) return;
    model_resetInterpolator();
    setCursor(Qt::WaitCursor);
    const bool saved = DelayTimeMath::compressZ1(m_math, m_model, c) && model_saveLayerColumns() &&
                       historyGroup(*m_model, {format_c("Compressed refractor elevation dynamic range %f", c)});
    setCursor(Qt::ArrowCursor);
    model_finish(saved);
}

void DelayTimeAnalysisWidgets::menu_Model_ShiftZ1()
{
    if (!m_model || !model_hasRefractorElevation()) return;
    bool ok = false;
    // Starts at 0 and accepts -5000 to 5000, so the surface can be moved in both directions. The
    // value is in the project's own length unit and is not converted.
    const double s = AskUser::instance().number(this, QStringLiteral("Shift amount"), QStringLiteral("Shift (ft/m)"),
                                                0.0, -5000.0, 5000.0, 1, 1.0, &ok);
    if (!ok) return;
    model_resetInterpolator();
    setCursor(Qt::WaitCursor);
    const bool saved = DelayTimeMath::shiftZ1(m_math, m_model, s) && model_saveLayerColumns() &&
                       historyGroup(*m_model, {format_c("Shifted refractor elevation by %f", s)});
    setCursor(Qt::ArrowCursor);
    model_finish(saved);
}

void DelayTimeAnalysisWidgets::menu_Model_RecomputeV0()
{
    if (!m_model || !model_hasRefractorElevation()) return;
    setCursor(Qt::WaitCursor);
    // Needs no dialog, because everything it uses is already in the model. The elevations are
    // computed only if the velocity step succeeded.
    bool saved = m_model->model_computeWeatheringVelocity() && m_model->computeElevations();
    setCursor(Qt::ArrowCursor);
    model_resetInterpolator();
    // Testing saved first keeps the history silent about a recomputation that failed.
    saved = saved && historyGroup(*m_model, {"Recomputed weathering velocity "});
    model_finish(saved);
}

void DelayTimeAnalysisWidgets::menu_Model_ComputeVerticalProfiles()
{
    // The result of the computation goes straight into the save report, so a failed write is told
    // to the user.
    if (m_model) modelSaveLanded(this, *m_model, m_model->verticalProfiles_compute());
}

void DelayTimeAnalysisWidgets::menu_Statics_ExportAll()
{
    // The export works from the merge and needs no model. The history line is added afterwards,
    // and only if the export reported success and there is a model to keep it.
    if (!m_merge || !DatabaseActions::export_all_statics(m_merge, this)) return;
    if (m_model)
        userSaveLanded(this, m_model->saveFailure(),
                       m_model->history_add("Exported ALL project statics", true, true, true));
}

}  // namespace Tarnwick
