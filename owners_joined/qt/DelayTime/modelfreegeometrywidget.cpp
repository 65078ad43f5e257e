/*
 * Estimates the position error of a shot or station from picks without a delay-time model, and
 * moves the point on request. recomputeError hands the gather and the chosen pick column to the
 * analysis object and shows its results; both move slots then take coordinates from that object
 * and end in movePoint, which checks them and notifies the merge. It shares the pick-name rule of
 * DelayTimeGeometryWidget, but a move stores nothing besides the position.
 */
#include "qt/DelayTime/modelfreegeometrywidget.h"

#include "data/DelayTime/geometryanalysis_nomodel.h"
#include "qt/DelayTime/delaytimegeometrywidget.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

namespace Tarnwick {

namespace {

// A predicted change goes into its edit in this form and is read back by a move, so 1234.5678 is
// applied as 1234.57.
QString numberText(double value) { return QString::number(value, 'g', 6); }

// Gives 0 for text that is not a finite number, an empty field included, so that coordinate stays
// at its current value in a move.
double editValue(const QLineEdit* edit)
{
    bool ok = false;
    const double v = edit->text().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

}  // namespace

ModelFreeGeometryWidget::ModelFreeGeometryWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_analysis(std::make_shared<GeometryAnalysis_NoModel>())
{
    setObjectName("ModelFreeGeometryWidget");
    ColorLabel* title = addColorLabel(QString(), 0, Qt::AlignCenter);
    label_setText_blue(title, QStringLiteral("Model-free geometry error analysis"));
    Tools_Qt::adjustFontSize(title, 1, false);

    auto* text = new QTextBrowser();
    text->setPlainText(QStringLiteral("WARNING! This approach is not as accurate as delay time geometry QC.  It is intended to approximately fix huge mispositions, on the order of thousands of meters. It works best with picks on a number of lines. \nA hot key may be used to move the shot"));
    addWidget(text, 0);

    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    m_header = grid->addLabeledValue(QStringLiteral(), QString(), 0);
    m_pickVersion = grid->addLabeledComboStringList(QStringLiteral("Pick version"), 1, this, SLOT(handlePickVersion()));
    pickVersionList_fill(m_pickVersion, m_merge.get());
    m_currentEast = grid->addLabeledValue(QStringLiteral("Current easting change "), QString(), 2);
    m_currentNorth = grid->addLabeledValue(QStringLiteral("Current northing change "), QString(), 3);
    m_predictedEast = grid->addLabeledLineEdit(QStringLiteral("Predicted easting change"), QString(), 4);
    m_predictedNorth = grid->addLabeledLineEdit(QStringLiteral("Predicted northing change"), QString(), 5);
    m_buttonMove = grid->addPushButton(QStringLiteral("Move to predicted location"), 6, 0, this,
                                       SLOT(moveToPredictedLocation()));
    m_buttonMoveBack = grid->addPushButton(QStringLiteral("Move back to original location"), 6, 1, this,
                                           SLOT(moveToOriginalLocation()));
    addStretch(10);
    // Off until recomputeError has a valid result to move to.
    setControlsEnabled(false);
}

ModelFreeGeometryWidget::~ModelFreeGeometryWidget() = default;

void ModelFreeGeometryWidget::setGather(const std::shared_ptr<Gather>& gather, bool recompute)
{
    // With recompute false the display and m_analysis keep the result of the earlier gather, which
    // a move would still use.
    m_gather = gather ? gather->copy() : nullptr;
    if (recompute) recomputeError();
}

void ModelFreeGeometryWidget::setControlsEnabled(bool on)
{
    m_predictedEast->setEnabled(on);
    m_predictedNorth->setEnabled(on);
    m_buttonMove->setEnabled(on);
    m_buttonMoveBack->setEnabled(on);
}

// Empties the fields and turns the controls off before computing, so that after a failure just the
// red message is left. The controls come back on as the last step, when the edits hold the new
// prediction.
void ModelFreeGeometryWidget::recomputeError()
{
    setControlsEnabled(false);
    for (ColorLabel* label : {m_header, m_currentEast, m_currentNorth}) label->setText(QString());
    m_predictedEast->clear();
    m_predictedNorth->clear();
    GeometryAnalysis_NoModel& a = *m_analysis;
    // movePoint goes by this flag; an earlier success must not be taken for this run's.
    a.m_valid = false;
    a.m_pickColumn = DelayTimeGeometryWidget::pickName(m_pickVersion);
    a.m_gather = m_gather;
    // compute takes its input from the members set above, so the pick column and the gather must
    // be in place first.
    a.compute();
    if (!a.m_valid) {
        label_setText_red(m_header, QString::fromStdString(a.m_message));
        return;
    }
    label_setText_blue(m_currentEast, numberText(a.m_currentChange[0]));
    label_setText_blue(m_currentNorth, numberText(a.m_currentChange[1]));
    label_setText_blue(m_header, QString::fromStdString(format_c("%s ID %lld", a.m_kind.c_str(),
                                                                 static_cast<long long>(a.m_id))));
    m_predictedEast->setText(numberText(a.m_predictedChange[0]));
    m_predictedNorth->setText(numberText(a.m_predictedChange[1]));
    setControlsEnabled(true);
}

void ModelFreeGeometryWidget::movePoint(double easting, double northing)
{
    // The callers form their coordinates before this test, so numbers from an analysis that is not
    // valid can arrive here and are dropped.
    if (!m_gather || !m_merge || !m_analysis->m_valid) return;
    const GeometryAnalysis_NoModel& a = *m_analysis;
    bool saved = true;
    // For a kind other than Shot or Station nobody is notified, and saved stays true.
    if (a.m_kind == "Shot") saved = m_merge->notify_shot_moved(a.m_id, easting, northing, true);
    else if (a.m_kind == "Station") saved = m_merge->notify_station_moved(a.m_id, easting, northing, true);
    mergeSaveLanded(this, *m_merge, "Move not saved", "move", saved);
}

void ModelFreeGeometryWidget::moveToPredictedLocation()
{
    // The edits are offsets from the current position: an easting of 2000 and an edit of 350 give
    // 2350.
    movePoint(m_analysis->m_currentX + editValue(m_predictedEast), m_analysis->m_currentY + editValue(m_predictedNorth));
}

// Takes the analysis's initial coordinates; what the edits hold plays no part.
void ModelFreeGeometryWidget::moveToOriginalLocation()
{
    movePoint(m_analysis->m_initialX, m_analysis->m_initialY);
}

void ModelFreeGeometryWidget::handlePickVersion() { recomputeError(); }

}  // namespace Tarnwick
