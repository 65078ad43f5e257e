/*
 * Shows by how much a shot or station seems to be misplaced according to delay times, and lets the
 * user move it there or back. The owner hands in a gather and a delay-time model; recomputeError
 * passes both, with the chosen pick column, to the analysis object, whose results fill the labels,
 * the two edits and the spider plot. The move slots read that same object, so they act on the last
 * computation, and canMove refuses them when it was not valid. A predicted move stores delay times
 * in the model before the merge is told the new coordinates.
 */
#include "qt/DelayTime/delaytimegeometrywidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytimegeometryanalysis.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/utilities.h"
#include "qt/Graphics/spider_widget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Six significant digits, so 1234567 shows as 1.23457e+06. The edits are filled with this text and
// read back by a move, which therefore applies the rounded value.
QString numberText(double value) { return QString::number(value, 'g', 6); }

// An unreadable edit reads as 0.
double editValue(const QLineEdit* edit)
{
    bool ok = false;
    const double v = edit->text().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

}  // namespace

DelayTimeGeometryWidget::DelayTimeGeometryWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_analysis(std::make_shared<DelayTimeGeometryAnalysis>())
{
    setObjectName("DelayTimeGeometryWidget");
    GridLayoutGroupBox* box = addGridLayoutGroupBox(QStringLiteral("Geometry correction"), 0, 3, 3);
    m_header = box->addLabeledValue(QStringLiteral(), QString(), 0);
    m_pickVersion = box->addLabeledComboStringList(QStringLiteral("Pick version"), 1, this, SLOT(handlePickVersion()));
    pickVersionList_fill(m_pickVersion, m_merge.get());
    m_currentEast = box->addLabeledValue(QStringLiteral("Current easting change "), QString(), 2);
    m_currentNorth = box->addLabeledValue(QStringLiteral("Current northing change "), QString(), 3);
    m_currentDelay = box->addLabeledValue(QStringLiteral("Current delay time "), QString(), 4);
    m_predictedEast = box->addLabeledLineEdit(QStringLiteral("Predicted easting change"), QString(), 5);
    m_predictedNorth = box->addLabeledLineEdit(QStringLiteral("Predicted northing change"), QString(), 6);
    m_predictedDelay = box->addLabeledValue(QStringLiteral("Predicted delay time "), QString(), 7);
    m_buttonMove = box->addPushButton(QStringLiteral("Move to predicted location"), 8, 1, this,
                                      SLOT(moveToPredictedLocation()));
    m_buttonMoveBack = box->addPushButton(QStringLiteral("Move back to original location"), 9, 1, this,
                                          SLOT(moveToOriginalLocation()));
    m_values = {m_header, m_currentEast, m_currentNorth, m_currentDelay, m_predictedDelay};

    addSpacing(30);
    addLabel(QStringLiteral("Distance error predicted by individual traces"), 0, Qt::AlignCenter);
    m_spider = new Spider_Widget();
    m_spider->setMinimumHeight(300);
    addWidget(m_spider, 10);

    Tools_Qt::adjustFontSize(this, -1, true);
    // There is no result yet, so the edits and buttons stay off until recomputeError gets a valid
    // one.
    setControlsEnabled(false);
}

DelayTimeGeometryWidget::~DelayTimeGeometryWidget() = default;

void DelayTimeGeometryWidget::setGather(const std::shared_ptr<Gather>& gather, bool recompute)
{
    // A null gather clears the stored one. With recompute false the display and m_analysis still
    // describe the earlier gather until recomputeError runs.
    m_gather = gather ? gather->copy() : nullptr;
    if (recompute) recomputeError();
}

void DelayTimeGeometryWidget::setModel(const std::shared_ptr<Model_DT>& model)
{
    m_model = model;
    m_analysis->m_model = model;
}

void DelayTimeGeometryWidget::setControlsEnabled(bool on)
{
    m_predictedEast->setEnabled(on);
    m_predictedNorth->setEnabled(on);
    m_buttonMove->setEnabled(on);
    m_buttonMoveBack->setEnabled(on);
}

// Clears the display before computing, so a failed analysis leaves no old numbers beside its red
// message, and the move controls stay off.
void DelayTimeGeometryWidget::recomputeError()
{
    m_spider->clear();
    m_spider->update();
    setControlsEnabled(false);
    for (ColorLabel* label : m_values) label->setText(QString());
    m_predictedEast->clear();
    m_predictedNorth->clear();
    // canMove goes by this flag, so it is reset first: a success of the preceding run must not be
    // taken for this one's.
    m_analysis->m_valid = false;

    DelayTimeGeometryAnalysis& a = *m_analysis;
    a.m_pickColumn = DelayTimeGeometryWidget::pickName(m_pickVersion);
    a.m_gather = m_gather;
    a.compute();
    a.m_model = m_model;
    a.compute();
    if (!a.m_valid) {
        label_setText_red(m_header, QString::fromStdString(a.m_message));
        return;
    }
    label_setText_blue(m_currentEast, numberText(a.m_currentChange[0]));
    label_setText_blue(m_currentNorth, numberText(a.m_currentChange[1]));
    label_setText_blue(m_currentDelay, numberText(a.m_pointDelayTimes[1]));
    label_setText_blue(m_header, QString::fromStdString(format_c("%s ID %lld", a.m_kind.c_str(),
                                                                 static_cast<long long>(a.m_id))));
    m_predictedEast->setText(numberText(a.m_predictedChange[0]));
    m_predictedNorth->setText(numberText(a.m_predictedChange[1]));
    // Key 1 is the first refractor; moveToPredictedLocation looks up the same container by
    // refractor numbers counted from 1.
    label_setText_black(m_predictedDelay, numberText(a.m_estimatedDelayTimes[1]));
    setControlsEnabled(true);
    for (const auto& e : a.m_traceErrors) m_spider->addItem(e->m_errorX, e->m_errorY, Qt::black, 1);
    m_spider->update();
}

bool DelayTimeGeometryWidget::canMove() const
{
    // The model is required because a predicted move writes delay times to it; the move back
    // shares the test.
    return m_model && m_gather && m_merge && m_analysis->m_valid;
}

void DelayTimeGeometryWidget::movePoint(double easting, double northing)
{
    const DelayTimeGeometryAnalysis& a = *m_analysis;
    bool saved = true;
    // A kind other than Shot or Station moves nothing, and saved keeps its initial true.
    if (a.m_kind == "Shot") saved = m_merge->notify_shot_moved(a.m_id, easting, northing, true);
    else if (a.m_kind == "Station") saved = m_merge->notify_station_moved(a.m_id, easting, northing, true);
    mergeSaveLanded(this, *m_merge, "Move not saved", "move", saved);
}

void DelayTimeGeometryWidget::moveToPredictedLocation()
{
    if (!canMove()) return;
    const DelayTimeGeometryAnalysis& a = *m_analysis;
    // The edits hold changes, not coordinates: with m_currentX at 5000 and an edit of -12.5 the
    // new easting is 4987.5. What the user typed counts, not the analysis's own prediction.
    const double easting = a.m_currentX + editValue(m_predictedEast);
    const double northing = a.m_currentY + editValue(m_predictedNorth);
    // Without a branch the loop below does not run and just the position is moved.
    const int32_t n = m_model->branch() ? m_model->branch()->refractor_count() : 0;
    const DT_Strings& names = DT_Strings::instance();
    // A delay time that cannot be stored ends the move, told once.
    for (int32_t r = 1; r <= std::min(n, DT_Strings::kMaxNumber); ++r) {
        // A refractor without an estimate is skipped; nothing is written for it.
        const auto found = a.m_estimatedDelayTimes.find(r);
        if (found == a.m_estimatedDelayTimes.end()) continue;
        // Refractors are stored in ascending order and the point moves after the last one, so a
        // failure at refractor 3 comes after 1 and 2 were stored and leaves the point where it
        // was.
        if (!userSaveLanded(this, m_model->saveFailure(),
                            m_model->geom_setValueByID(a.m_id, a.m_kind, names.name(DT_Strings::kDelayTime, r),
                                                       found->second)))
            return;
    }
    // The analysis is recomputed by the owner after the merge's moved
    // signal; the values read above are taken before that.
    movePoint(easting, northing);
}

// Ignores the edits and writes no delay times; just the coordinates go back.
void DelayTimeGeometryWidget::moveToOriginalLocation()
{
    if (!canMove()) return;
    movePoint(m_analysis->m_initialX, m_analysis->m_initialY);
}

// ModelFreeGeometryWidget calls this too, so both widgets fall back to Pick_User when the list is
// null or shows no text.
std::string DelayTimeGeometryWidget::pickName(const ComboStringList* list)
{
    const QString text = list ? list->currentText() : QString();
    return text.isEmpty() ? std::string("Pick_User") : text.toStdString();
}

void DelayTimeGeometryWidget::handlePickVersion() { recomputeError(); }

}  // namespace Tarnwick
