/*
 * Builds a form that changes one column of a delay-time model, chosen by attribute and branch, and
 * carries the change out. The constructor fills the lists and registers the number checks; each
 * change of a list then runs updateWidgets, which enables only the fields the chosen operation
 * reads. performOperation takes the accepted values, notes them in the history, lets the model do
 * the work and saves the column. The texts of the operation list act as keys throughout, so a text
 * has to be the same wherever it is compared. After an elevation change the refractors are also
 * kept apart.
 */
#include "qt/DelayTime/delaytimeattmodwidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>

namespace Tarnwick {

namespace {

// The order matters: attributeColumn turns the position into a column key, and performOperation
// tests the positions 0, 1 and 2 directly.
const QStringList kAttributes = {QStringLiteral("Velocity"), QStringLiteral("DelayTime"),
                                 QStringLiteral("Elevation")};
const QString kCutInside = QStringLiteral("Cut inside polygon, interpolate");
const QString kCutOutside = QStringLiteral("Cut outside polygon, extrapolate");

}  // namespace

DelayTimeAttModWidget::DelayTimeAttModWidget(const std::shared_ptr<Program_Merge>& merge,
                                             const std::shared_ptr<Model_DT>& model)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DelayTimeAttModWidget"));
    // Done as soon as the form opens and again before each operation, so nothing interpolated
    // earlier is reused.
    if (m_model && m_model->m_sparse) m_model->m_sparse->clear_sparse_interp();
    std::shared_ptr<Polygon> polygon = m_merge ? m_merge->polygon() : nullptr;
    // Fewer than three points enclose no area, so m_polygon stays null then. That one test decides
    // whether the polygon operations are offered and whether m_comboPolygon exists.
    if (polygon && polygon->pointCount() >= 3) m_polygon = polygon;

    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    // The slot is connected by its name as text, so renaming updateWidgets would go unnoticed by
    // the compiler here.
    const char* update = SLOT(updateWidgets());
    m_comboAttribute = grid->addLabeledComboStringList(QStringLiteral("Attribute"), 0, this, update);
    m_comboAttribute->setStrings(kAttributes);
    m_comboBranch = grid->addLabeledComboStringList(QStringLiteral("Branch"), 1, this, update);
    QStringList branches;
    // Without a model or a branch the list stays empty, which performOperation takes as nothing to
    // do.
    const int32_t n = m_model && m_model->branch() ? m_model->branch()->refractor_count() : 0;
    for (int32_t r = 1; r <= n; ++r) branches << QStringLiteral("Branch %1").arg(r);
    m_comboBranch->setStrings(branches);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    grid->addColorLabel(QStringLiteral(), 2, 1, left);
    grid->addColorLabel(QStringLiteral("Select operation"), 3, 1, left);
    m_comboOperation = grid->addLabeledComboStringList(QStringLiteral("Operation"), 4, this, update);
    QStringList operations = {QStringLiteral("Smooth"), QStringLiteral("Clip - fixed range"),
                              QStringLiteral("Clip - percent variation from mean"),
                              QStringLiteral("Set to a constant value")};
    if (m_polygon) operations << kCutInside << kCutOutside;
    m_comboOperation->setStrings(operations);
    grid->addColorLabel(QStringLiteral(), 5, 1, left);
    grid->addColorLabel(QStringLiteral("Operation options"), 6, 1, left);
    m_leConstant = grid->addLabeledLineEdit(QStringLiteral("Constant value"), QStringLiteral("0"), 7);
    m_leSmooth = grid->addLabeledLineEdit(QStringLiteral("Smoothing radius (ft/m)"), QStringLiteral("1000"), 8);
    m_leClipMin = grid->addLabeledLineEdit(QStringLiteral("Clip - minimum value"), QStringLiteral("0"), 9);
    m_leClipMax = grid->addLabeledLineEdit(QStringLiteral("Clip - maximum value"), QStringLiteral("100"), 10);
    m_leClipPercent = grid->addLabeledLineEdit(QStringLiteral("Clip - percent range"), QStringLiteral("10"), 11);
    grid->addColorLabel(QStringLiteral(), 12, 1, left);
    grid->addColorLabel(QStringLiteral("Additional Polygon and column constraint"), 13, 1, left);
    // The rows from here on depend on the polygon: with one, its list takes row 14 and the
    // constraint starts at row 15, otherwise the constraint starts at row 14.
    int row = 14;
    if (m_polygon) {
        m_comboPolygon = grid->addLabeledComboStringList(QStringLiteral("Polygon"), row++, this, update);
        m_comboPolygon->setStrings({QStringLiteral("Do not use polygon"), QStringLiteral("Modify inside the polygon"),
                                    QStringLiteral("Modify outside the polygon")});
    }
    m_comboConstraint = grid->addLabeledComboStringList(QStringLiteral("Constraint operation"), row, this, update);
    m_comboConstraint->setStrings({QStringLiteral("Do not apply constraint"), QStringLiteral("Modify within range"),
                                   QStringLiteral("Modify outside range")});
    m_comboConstraintColumn =
        grid->addLabeledComboStringList(QStringLiteral("Constraint column"), row + 1, this, update);
    if (m_model) m_comboConstraintColumn->setStrings(Tools_Qt::toStringList(m_model->geometry_column_names()));
    m_leConstraintMin = grid->addLabeledLineEdit(QStringLiteral("Constraint minimum"), QStringLiteral("1"), row + 2);
    m_leConstraintMax =
        grid->addLabeledLineEdit(QStringLiteral("Constraint maximum"), QStringLiteral("1000"), row + 3);
    addStretch(10);
    // Comes after the last field is created, because the checks use the edits and lists through
    // their pointers.
    checkFields();
    // Filling the lists can already call updateWidgets, when later fields do not exist yet. The
    // flag holds those calls back until now, and the call below then sets the first state.
    m_ready = true;
    updateWidgets();
}

void DelayTimeAttModWidget::checkFields()
{
    // Each number is refused on OK, named, with its range, only where the
    // operation chosen (and the constraint, when one applies) reads it.
    const auto operationIs = [this](const QString& operation) {
        // The operation text is copied into the returned function, which is kept and called long
        // after checkFields has ended.
        return [this, operation] { return m_comboOperation->currentText() == operation; };
    };
    // Registers the range first and then the condition under which it applies, so a leftover value
    // in a field that is not in use does not block OK.
    const auto check = [](QLineEdit* edit, const QString& field, double minimum, double maximum,
                          const std::function<bool()>& asked) {
        checkNumberOnAccept(edit, field, minimum, maximum);
        askChecksWhile(edit, asked);
    };
    check(m_leConstant, QStringLiteral("Constant value"), -999999.0, 9999999.0,
          operationIs(QStringLiteral("Set to a constant value")));
    check(m_leSmooth, QStringLiteral("Smoothing radius (ft/m)"), 2.0, 1000000.0, operationIs(QStringLiteral("Smooth")));
    check(m_leClipMin, QStringLiteral("Clip - minimum value"), -1e10, 1e20,
          operationIs(QStringLiteral("Clip - fixed range")));
    check(m_leClipMax, QStringLiteral("Clip - maximum value"), -1e10, 1e20,
          operationIs(QStringLiteral("Clip - fixed range")));
    check(m_leClipPercent, QStringLiteral("Clip - percent range"), 0.0, 100.0,
          operationIs(QStringLiteral("Clip - percent variation from mean")));
    // The polygon operations apply no constraint.
    const auto constrained = [this] {
        // Must name the same cases as updateWidgets, so that a constraint field is checked only
        // where the user can edit it.
        const QString operation = m_comboOperation->currentText();
        return operation != kCutInside && operation != kCutOutside && m_comboConstraint->currentIndex() > 0;
    };
    check(m_leConstraintMin, QStringLiteral("Constraint minimum"), -1e20, 1e20, constrained);
    check(m_leConstraintMax, QStringLiteral("Constraint maximum"), -1e20, 1e20, constrained);
}

// A list without a selection gives -1, which counts as the first attribute. The branch list starts
// at 0 while refractors start at 1, hence the added 1: "Branch 2" has index 1 and asks for layer
// 2. An empty branch list would give layer 0, so callers rule that out first.
std::string DelayTimeAttModWidget::attributeColumn() const
{
    const int32_t attribute = std::max(0, m_comboAttribute->currentIndex());
    const int32_t keys[] = {DT_Strings::kVelocity, DT_Strings::kDelayTime, DT_Strings::kElevation};
    return DT_Strings::instance().name(keys[std::min(attribute, 2)], m_comboBranch->currentIndex() + 1);
}

void DelayTimeAttModWidget::updateWidgets()
{
    // Setting a list below calls this method again through its signal; m_busy ends that inner call
    // at once.
    if (!m_ready || m_busy) return;
    m_busy = true;
    const QString operation = m_comboOperation->currentText();
    const bool polygonOperation = operation == kCutInside || operation == kCutOutside;
    if (m_comboPolygon) {
        // The polygon operations use the polygon in their own way, so the extra polygon choice and
        // the constraint are put back to "do not use" and locked.
        if (polygonOperation) {
            m_comboPolygon->setCurrentIndex(0);
            m_comboConstraint->setCurrentIndex(0);
        }
        m_comboPolygon->setEnabled(!polygonOperation);
        m_comboConstraint->setEnabled(!polygonOperation);
    }
    // Read after the reset above, so the range fields are disabled in the same pass.
    const bool constrained = m_comboConstraint->currentIndex() > 0;
    m_comboConstraintColumn->setEnabled(constrained);
    m_leConstraintMin->setEnabled(constrained);
    m_leConstraintMax->setEnabled(constrained);
    m_leConstant->setEnabled(operation == QStringLiteral("Set to a constant value"));
    m_leSmooth->setEnabled(operation == QStringLiteral("Smooth"));
    m_leClipMin->setEnabled(operation == QStringLiteral("Clip - fixed range"));
    m_leClipMax->setEnabled(operation == QStringLiteral("Clip - fixed range"));
    m_leClipPercent->setEnabled(operation == QStringLiteral("Clip - percent variation from mean"));
    m_busy = false;
}

// Returns false when a file could not be written, which the user has then been told. A form with
// nothing to work on returns true and leaves the model unchanged.
bool DelayTimeAttModWidget::performOperation()
{
    if (!m_model || m_comboBranch->count() == 0) return true;
    // Its dialog's OK asked already; a caller without one is refused here.
    if (!fieldsAccepted(this)) return true;
    Model_DT& model = *m_model;
    if (model.m_sparse) model.m_sparse->clear_sparse_interp();
    setCursor(Qt::WaitCursor);
    const std::string column = attributeColumn();
    // Opens a new dated group in the history. The lines that follow are only collected, and
    // history_save writes them once the column itself was stored.
    model.history_add("Modify attribute " + column, true, true, false);
    const auto note = [&model](const std::string& line) { model.history_add(line, false, false, false); };

    const QString operation = m_comboOperation->currentText();
    const bool polygonOperation = operation == kCutInside || operation == kCutOutside;
    // The mode is the position in the polygon list: 0 for everywhere, 1 for inside, 2 for outside.
    // Without a polygon there is no list, and the mode is 0.
    const int32_t polygonMode = polygonOperation || !m_comboPolygon ? 0 : m_comboPolygon->currentIndex();
    if (polygonMode == 1) note("Modify inside polygon");
    if (polygonMode == 2) note("Modify outside polygon");
    const std::string constraint = m_comboConstraintColumn->currentText().toStdString();
    const int32_t constraintMode = std::max(0, m_comboConstraint->currentIndex());
    // Without a constraint the range is not read.
    const double low = constraintMode > 0 ? acceptedNumber(m_leConstraintMin) : 0.0;
    const double high = constraintMode > 0 ? acceptedNumber(m_leConstraintMax) : 0.0;
    if (constraintMode == 1)
        note(format_c("Constraint: %s between %f and %f", constraint.c_str(), low, high));
    if (constraintMode == 2)
        note(format_c("Constraint: %s outside %f and %f", constraint.c_str(), low, high));

    // The first file that cannot be written ends the saves, told once.
    bool saved = true;
    if (operation == kCutInside && m_polygon) {
        note("Interpolate inside polygon");
        // The grid is first built from the values outside the polygon, and then the points inside
        // it, mode 1, are filled from that grid. The order cannot be changed, as the second step
        // reads what the first one made.
        model.grid_CreateFromTables_use_outside_polygon(column, m_polygon);
        saved = model.grid_CreateFromPointsInPolygon(column, 0.0f, true, m_polygon, 1, constraint, 0, 0.0, 0.0);
    } else if (operation == kCutOutside && m_polygon) {
        note("Extrapolate outside polygon");
        // The opposite case: the grid comes first again, and mode 2 then replaces the points
        // outside the polygon.
        model.grid_CreateFromPoints(column, m_polygon);
        saved = model.grid_CreateFromPointsInPolygon(column, 0.0f, true, m_polygon, 2, constraint, 0, 0.0, 0.0);
    } else if (operation == QStringLiteral("Set to a constant value")) {
        const double v = acceptedNumber(m_leConstant);
        note(format_c("Set to constant %f", v));
        saved = model.geom_setSelected(column, m_polygon, polygonMode, constraint, constraintMode, low, high, v);
    } else if (operation == QStringLiteral("Smooth")) {
        const double r = acceptedNumber(m_leSmooth);
        note(format_c("Smoothing radius %f", r));
        saved = model.grid_smoothApply(column, m_polygon, polygonMode, r);
    } else if (operation == QStringLiteral("Clip - percent variation from mean")) {
        const double g = acceptedNumber(m_leClipPercent);
        note(format_c("Clip range, %f percent variation from mean", g));
        saved =
            model.geom_clipPercentSelected(column, m_polygon, polygonMode, constraint, constraintMode, low, high, g);
    } else if (operation == QStringLiteral("Clip - fixed range")) {
        const double lo = acceptedNumber(m_leClipMin);
        const double hi = acceptedNumber(m_leClipMax);
        note(format_c("Clip values outside range %f to %f", lo, hi));
        saved = model.geom_clipSelected(column, m_polygon, polygonMode, constraint, constraintMode, low, high, lo, hi);
    }
    // The history is saved last, so the file does not tell of a change whose column could not be
    // written.
    saved = saved && model.geom_saveColumn(column) && model.history_save();

    const int32_t attribute = m_comboAttribute->currentIndex();
    // Position 2 is the elevation. Moving one refractor can bring it too close to its neighbours
    // or across them, which does not arise for velocities and delay times.
    if (saved && attribute == 2) {
        // Every refractor at least 10 below the one above it, the surface
        // being layer 0, in both tables.
        const int32_t count = model.branch() ? model.branch()->refractor_count() : 0;
        // A local object that needs only the refractor count and a bound table. Each table is
        // bound and separated in turn, and one that cannot be bound is skipped.
        DelayTimeMath math;
        math.m_refractorCount = count;
        for (const auto& table : {model.table_shot(), model.table_station()})
            if (math.table_bind(table, "Datum_Final", "Datum_Intermediate")) math.elevations_separate(10.0f);
        // All elevations are saved again, not only the chosen one, because the separation may have
        // moved others. If refractor 1 is set to 100 while refractor 2 lies at 95, the gap of 5 is
        // below the required 10.
        for (int32_t r = 1; r <= count && saved; ++r)
            saved = model.geom_saveColumn(DT_Strings::instance().name(DT_Strings::kElevation, r));
    }
    // Restored before any message or question can open.
    setCursor(Qt::ArrowCursor);
    if (!modelSaveLanded(this, model, saved)) return false;
    // A changed velocity calls for new delay times and a changed delay time for new velocities, so
    // the advice names the other analysis. The question about the weathering velocity follows only
    // for the elevation of the first refractor, the base of the weathering layer.
    if (attribute == 0) {
        AskUser::instance().message(this, QStringLiteral("Analysis recomendation"),
                                    QStringLiteral("Suggestion - run delay time analysis"));
    } else if (attribute == 1) {
        AskUser::instance().message(this, QStringLiteral("Analysis recomendation"),
                                    QStringLiteral("Suggestion - run velocity analysis"));
    } else if (m_comboBranch->currentIndex() == 0 &&
               AskUser::instance().question(
                   this, QStringLiteral("Modify weathering velocity"),
                   QStringLiteral("First refractor elevation has been modified \n Recompute weathering velocity?"))) {
        // This is a second save with its own report, since the elevation change itself has already
        // been stored.
        const bool stored = model.model_computeWeatheringVelocity() && model.computeElevations();
        return userSaveLanded(this, model.saveFailure(), stored);
    }
    return true;
}

}  // namespace Tarnwick
