// The stack picking window's automatic pickers, bulk pick edits, pick save
// and unkill of the current gather.
#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <initializer_list>
#include <iostream>

namespace Tarnwick {

namespace {

// Whether every field a picker or a pick edit uses reads as its check
// (attached where the panels are built) wants; the first one refused says so
// on its field, and nothing is computed.
bool fieldsUsable(std::initializer_list<QLineEdit*> fields)
{
    // Checking stops at the first refused field, so a user with two bad entries is told about them
    // one at a time, in the order the caller lists them.
    for (QLineEdit* field : fields)
        if (!fieldsAccepted(field)) return false;
    return true;
}

}  // namespace

// Turns the event choice into the integer mode the store's threshold and nearest-time pickers
// take: 1 for the exact text "Trough", 0 for any other text and for a null combo. Changing the
// wording of that combo entry without changing it here would silently select mode 0.
int32_t ShotReceiverStackWidget::troughMode(const ComboStringList* events)
{
    return events && events->currentText() == QStringLiteral("Trough") ? 1 : 0;
}

// Chooses between the two grouping forms of a picker by the index of the method combo, so the
// order of its entries matters: 0 groups by a column and a sort, 1 by two sorts and a count. The
// callbacks run before this returns, which is why callers can pass lambdas that capture their
// locals by reference. Any other index shows an error, calls neither callback and returns false.
bool ShotReceiverStackWidget::runGroupPicker(
    const std::function<void(const std::string&, const std::string&)>& byColumn,
    const std::function<void(const std::string&, const std::string&, int32_t)>& byCount)
{
    switch (m_comboGroupMethod->currentIndex()) {
    case 0:
        byColumn(m_comboGroupColumn->currentText().toStdString(), m_comboGroupSort->currentText().toStdString());
        return true;
    case 1:
        byCount(m_comboCountSort1->currentText().toStdString(), m_comboCountSort2->currentText().toStdString(),
                static_cast<int32_t>(acceptedCount(m_leGroupCount)));
        return true;
    default:
        AskUser::instance().critical(this, QStringLiteral("Cannot auto pick"),
                                     QStringLiteral("Auto picking not enabled for this sort method"));
        return false;
    }
}

// Runs the common tail of a picker as a small script: each letter in steps is one action, done in
// string order, and unknown letters are skipped. The saved flag is carried through the loop, so
// 'a' must come before 'f' for the report to reflect that column save. For example, "bacdef" shows
// the picks, saves the column, reloads the combos and gather, recolours the map, restores the
// cursor and then reports.
void ShotReceiverStackWidget::finishPicker(const std::string& version, const char* steps, bool saved)
{
    const int32_t branch = branchNumber();
    for (const char* step = steps; *step; ++step) {
        switch (*step) {
        case 'a':
            // A result that already came in as false skips the column save and stays false, so an
            // earlier failure can't be hidden by a later success.
            if (saved && m_stackStore) saved = m_stackStore->columnSave(branch, version);
            break;
        case 'b':
            m_pickDisplay->setPickVisible(version, true);
            break;
        case 'c':
            reloadColumnCombos();
            loadGather();
            break;
        case 'd':
            m_comboColorScale->selectText(QString::fromStdString(version));
            reloadMapPlot();
            break;
        case 'e':
            // Qt keeps override cursors on a stack, so this must run once for each
            // setOverrideCursor made by the calling picker. A steps string without 'e' would leave
            // the wait cursor on the whole application.
            QApplication::restoreOverrideCursor();
            break;
        case 'f':
            // The finished message depends on userSaveLanded returning true for this result.
            if (userSaveLanded(this, m_stackPath, saved))
                AskUser::instance().message(this, QString(), QStringLiteral("Pick computation finished"));
            break;
        default:
            break;
        }
    }
}

void ShotReceiverStackWidget::computeThresholdPicks()
{
    if (!m_stackStore) {
        std::cout << m_kind.className << "::computeThresholdPicks() ("
                  << (m_kind.olderStore ? "m_stackManager" : "m_stackManagerV2") << ".get() == nullptr)" << std::endl;
        return;
    }
    // The fields are checked before the wait cursor is set, because this return bypasses
    // finishPicker and so the step that restores the cursor.
    if (!fieldsUsable({m_leThreshold, m_leGroupCount})) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int32_t mode = troughMode(m_comboThresholdEvent);
    const double t = acceptedNumber(m_leThreshold);
    std::cout << m_kind.className << "::computeThresholdPicks()  " << " threshold " << t << std::endl;
    const std::shared_ptr<StreamItemSequence> stream = m_streamEditor->buildSequence();
    const int32_t branch = branchNumber();
    runGroupPicker(
        [&](const std::string& column, const std::string& sort) {
            m_stackStore->thresholdPicksByColumn(branch, t, mode, column, sort, stream);
        },
        [&](const std::string& first, const std::string& second, int32_t count) {
            m_stackStore->thresholdPicksByCount(branch, t, mode, first, second, count, stream);
        });
    // The version named here has to be the column the store's threshold pickers fill, since it is
    // the one saved, made visible and chosen for the colour scale. This order saves and reports
    // before the gather and map are reloaded.
    finishPicker(Hdr::Pick_Threshhold, "abfcde");
}

void ShotReceiverStackWidget::computeNearestTimePicks()
{
    if (!m_stackStore || !fieldsUsable({m_leNearestTime, m_leGroupCount})) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int32_t mode = troughMode(m_comboNearestEvent);
    const double time = acceptedNumber(m_leNearestTime);
    const std::shared_ptr<StreamItemSequence> stream = m_streamEditor->buildSequence();
    const int32_t branch = branchNumber();
    runGroupPicker(
        [&](const std::string& column, const std::string& sort) {
            m_stackStore->nearestTimePicksByColumn(branch, time, mode, column, sort, stream);
        },
        [&](const std::string& first, const std::string& second, int32_t count) {
            m_stackStore->nearestTimePicksByCount(branch, time, mode, first, second, count, stream);
        });
    finishPicker(Hdr::Pick_NearestTime, "bacdef");
}

void ShotReceiverStackWidget::computeOnsetPicks()
{
    if (!m_stackStore || !fieldsUsable({m_leOnsetPercent, m_leGroupCount})) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The field holds a percentage while the store takes a fraction: an entry of 25 is passed on
    // as 0.25.
    const double fraction = 0.01 * acceptedNumber(m_leOnsetPercent);
    const std::shared_ptr<StreamItemSequence> stream = m_streamEditor->buildSequence();
    const int32_t branch = branchNumber();
    runGroupPicker(
        [&](const std::string& column, const std::string& sort) {
            std::cout << m_kind.className << "::computeOnsetPicks() 0 " << " fraction " << fraction << " group1 "
                      << column << " group2 " << sort << std::endl;
            m_stackStore->onsetPicksByColumn(branch, fraction, column, sort, stream);
        },
        [&](const std::string& first, const std::string& second, int32_t count) {
            m_stackStore->onsetPicksByCount(branch, fraction, first, second, count, stream);
        });
    // No trough mode is involved in onset picking, but the tail is the same as for nearest-time
    // picks, with the column saved by step 'a' before 'f' reports it.
    finishPicker(Hdr::Pick_AmplitudeOnset, "bacdef");
}

void ShotReceiverStackWidget::computeCrossCorrelationPicks()
{
    if (!m_stackStore || !fieldsUsable({m_leCorner})) return;
    const std::shared_ptr<StreamItemSequence> stream = m_streamEditor->buildSequence();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const double corner = acceptedNumber(m_leCorner);
    // This picker takes no grouping, so runGroupPicker is not used. The store call itself returns
    // the save result, which is why the steps string below has no 'a' and the result is handed to
    // finishPicker instead.
    const bool saved = m_stackStore->crossCorrelationPicks(branchNumber(), corner, stream);
    finishPicker(Hdr::Pick_CrossCorr, "bcdef", saved);
}

// Fills the Pick_Stack values of one table of the current branch from those of the other. The flag
// names the target: true reads the shot table and writes the station table, false does the
// reverse.
void ShotReceiverStackWidget::interpolateHandPicks(bool toStations)
{
    if (!m_stackStore) return;
    // Pending edits are written, and resetPicks_table is run on the tables, before the source is
    // read. The result is not tested: after a failed save m_picksModified stays set and the
    // interpolation still goes ahead.
    savePicks();
    const int32_t branch = branchNumber();
    const std::shared_ptr<ModelGrid> grid = m_merge ? m_merge->model_grid() : nullptr;
    // Without a merge or a model grid, the interpolator falls back to a spacing of 100.0.
    Interpolator2D interpolator(grid ? grid->m_nodeSpacingH : 100.0);
    const std::shared_ptr<Table> source = m_stackStore->branchTable(!toStations, branch);
    const std::shared_ptr<Table> target = m_stackStore->branchTable(toStations, branch);
    if (!source || !target) return;
    interpolator.add_table(source, "Pick_Stack");
    interpolator.interpolate_table(target, "Pick_Stack");
    // The replaced picks go to disk now: a reopen of the store (a finished
    // job, another stack chosen) would otherwise drop them.
    m_picksModified = true;
    // savePicks returns early when nothing is marked modified, so the flag set just above is what
    // makes this call write the interpolated picks.
    savePicks();
}

void ShotReceiverStackWidget::interpolatePicks_ShotUsingStation()
{
    interpolateHandPicks(false);
}

void ShotReceiverStackWidget::interpolatePicks_StationUsingShot()
{
    interpolateHandPicks(true);
}

// Common tail of the bulk edits. Callers pass the store call as the argument, so the edit has
// completed before the gather and map are reloaded. Both are reloaded even when the save failed,
// so the display follows the store; only the finished message depends on the result.
void ShotReceiverStackWidget::finishPickEdit(bool saved)
{
    loadGather();
    reloadMapPlot();
    if (userSaveLanded(this, m_stackPath, saved))
        AskUser::instance().message(this, QString(), QStringLiteral("Operation finished"));
}

void ShotReceiverStackWidget::interpolate_picks()
{
    if (!m_stackStore || !fieldsUsable({m_leStackFoldCutoff, m_leInterpolationGrid})) return;
    // The cast drops any fraction, so a value of 3.7 would be passed as a cutoff of 3.
    const auto cutoff = static_cast<int32_t>(acceptedNumber(m_leStackFoldCutoff));
    const double grid = acceptedNumber(m_leInterpolationGrid);
    finishPickEdit(m_stackStore->interpolatePicks(branchNumber(), grid, m_chkInterpolateShots->isChecked(),
                                                  m_chkInterpolateStations->isChecked(),
                                                  m_comboPickVersionInterpolate->currentText().toStdString(), cutoff));
}

void ShotReceiverStackWidget::outlierSmooth()
{
    if (!m_stackStore || !fieldsUsable({m_leOutlierRadius, m_leOutlierTime, m_leSmoothRadius, m_leMinPickCount}))
        return;
    const double outlierRadius = acceptedNumber(m_leOutlierRadius);
    const double smoothRadius = acceptedNumber(m_leSmoothRadius);
    const double outlierTime = acceptedNumber(m_leOutlierTime);
    const auto minimumCount = static_cast<int32_t>(acceptedCount(m_leMinPickCount));
    // The store takes both radii before the time, unlike the order of the fields in the check
    // above. All three are doubles, so the compiler would not notice a swap.
    finishPickEdit(m_stackStore->outlierAndSmoothPicks(branchNumber(), outlierRadius, smoothRadius, outlierTime,
                                                       m_comboPickVersionOutlier->currentText().toStdString(),
                                                       minimumCount));
}

void ShotReceiverStackWidget::pickClips()
{
    if (!m_stackStore || !fieldsUsable({m_leMinPick, m_leMaxPick})) return;
    const double minimum = acceptedNumber(m_leMinPick);
    const double maximum = acceptedNumber(m_leMaxPick);
    finishPickEdit(m_stackStore->clipPicks(branchNumber(), 100.0, true, true,
                                           m_comboPickVersionClip->currentText().toStdString(), minimum, maximum));
}

// Returns true when nothing is left to write, which includes having no store and having no
// modified picks; false means only that a save was tried and failed. Callers can therefore treat
// true as permission to go on.
bool ShotReceiverStackWidget::savePicks()
{
    if (!m_stackStore) return true;
    // Branches are numbered from 1 and the upper bound is included: with a count of 2, branches 1
    // and 2 are handled, each with its shot and its station table. This pass runs even when no
    // pick is modified.
    for (int32_t b = 1; b <= m_stackStore->branchCount(); ++b) {
        resetPicks_table(m_stackStore->branchTable(false, b));
        resetPicks_table(m_stackStore->branchTable(true, b));
    }
    if (!m_picksModified) return true;
    // A failed save leaves the picks modified: the timer tries again.
    if (!m_pickSave.run(this, m_stackPath, [this] { return m_stackStore->tablesSave(); })) return false;
    m_picksModified = false;
    return true;
}

// An empty string tells the caller that nothing remains unsaved; otherwise it gets the failure
// text kept by m_pickSave from the attempt just made.
QString ShotReceiverStackWidget::saveUnsavedEdits()
{
    return savePicks() ? QString() : m_pickSave.failureText();
}

void ShotReceiverStackWidget::unkill_current_gather()
{
    if (!m_stackStore || !m_merge) return;
    // The processed gather takes precedence, and the stack gather serves only when there is none.
    // The killed shots or stations are collected from this one gather, so kills elsewhere are left
    // alone.
    const std::shared_ptr<Gather> gather = m_processedGather ? m_processedGather : m_stackGather;
    if (!gather) return;
    bool saved = true;
    if (m_rbShots->isChecked()) saved = m_merge->geometry_kill_shots(Tools_Gather::killed_shots(gather), false);
    // Stations are attempted only if the shot step did not fail, so its failure is what gets
    // reported. With neither button checked, nothing is changed and saved keeps its initial true.
    if (saved && m_rbStations->isChecked())
        saved = m_merge->geometry_kill_stations(Tools_Gather::killed_stations(gather), false);
    mergeSaveLanded(this, *m_merge, "Kills not saved", "kills", saved);
}

}  // namespace Tarnwick
