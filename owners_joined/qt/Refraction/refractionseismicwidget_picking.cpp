// The picking window's work on its gather plot and tool row: hot keys,
// poly-line picking, kills, flips and moves through the merge, moving to
// another gather by ID, search or a selection made elsewhere, and
// broadcasting the selection. Picks and geometry are never changed here
// directly: the merge writes them and its signals bring every window of the
// merge, this one included, up to date.
#include "qt/Refraction/refractionseismicwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/DelayTime/delaytimegeometrywidget.h"
#include "qt/DelayTime/modelfreegeometrywidget.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/staticprojectfunctions.h"
#include "qt/Refraction/draggerwidget.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Test/frequencywidget.h"

#include <QCheckBox>
#include <QLineEdit>

#include <iostream>

namespace Tarnwick {

namespace {

// Small enough for the int that IDs are cast to before moveToID.
constexpr int kIdMaximum = 100000000;
constexpr int kSearchLimit = 1000000000;

}  // namespace

void RefractionSeismicWidget::checkTypedFields()
{
    checkCountOnAccept(m_idEdit, isShotPicker() ? QStringLiteral("Shot ID") : QStringLiteral("Station ID"), 1000,
                       kIdMaximum);
    // The grouping panel's count carries its own check, asked while the
    // grouping uses it.
}

// Also serves as the null test for the map: callers use m_mapWidget directly after a true result.
// A combo box with nothing selected has index -1 and gives false.
bool RefractionSeismicWidget::firstMouseAction() const
{
    return m_mapWidget && m_mapWidget->m_mouseCombo && m_mapWidget->m_mouseCombo->currentIndex() == 0;
}

// Used for moving and broadcasting, where the value is only looked at. Killing goes through
// acceptedCount instead, which is asked for only once the field has been accepted.
int64_t RefractionSeismicWidget::readID() const { return previewCount(m_idEdit, 1000); }

std::string RefractionSeismicWidget::pickVersion() const
{
    return m_pickVersionCombo->currentText().toStdString();
}

void RefractionSeismicWidget::savePicks(bool save)
{
    if (!m_merge || !m_gather || !save) return;
    // The save goes through m_pickSave, the same object that saveUnsavedEdits uses to retry.
    m_pickSave.save(this, *m_merge, m_gather, pickVersion(), true);
}

QString RefractionSeismicWidget::saveUnsavedEdits()
{
    // Retried before the text is read, so the text describes what is still unsaved after this
    // attempt.
    if (m_merge) m_pickSave.retry(this, *m_merge);
    return m_pickSave.unsavedText();
}

void RefractionSeismicWidget::setFrequencyPointer(double x, double y)
{
    // While the pointer follows the mouse, a key press must not set it as well.
    if (m_frequencyWidget->m_chkTrackMouse->isChecked()) return;
    m_frequencyWidget->setPointer(x, y);
}

// ---- plot handlers --------------------------------------------------------------------------

void RefractionSeismicWidget::handleKeyClick(UIH* /*sender*/)
{
    if (!m_merge || !m_gather) return;
    using namespace Hdr::Action;
    const KeyClickUIH& key = *m_keyClickUIH;
    // Fills m_cursor for the trace under the pointer, so it has to run before the copy below is
    // taken.
    m_gather->cursorInfo(key.WorldX);
    const Gather::Cursor cursor = m_gather->m_cursor;
    const QString action = m_hotKeyWidget->keyName(key.Key);
    // Escape selects the trace under the pointer whatever name the hot key table gives it; off the
    // traces it is handled like any other key.
    const bool selection = key.Key == Qt::Key_Escape && cursor.m_traceIndex >= 0;

    if (action == ToggleDGFOnOff) {
        {
            // Keeps the check box from sending its own signals while it is switched, so listeners
            // hear of the change through the one changed signal sent below.
            const QSignalBlocker blocker(m_dafWidget->m_chkOn);
            m_dafWidget->m_chkOn->setChecked(!m_dafWidget->m_chkOn->isChecked());
        }
        Q_EMIT m_dafWidget->changed();
        return;
    }
    // The frequency action does not return here and goes on through the tests below, while a
    // selection ends in the next block.
    if (selection || action == TraceFrequencyAnalysis) setFrequencyPointer(key.WorldX, key.WorldY);
    if (selection) {
        m_gather->m_currentTrace = static_cast<int32_t>(cursor.m_traceIndex);
        m_wiggles->m_selectedShotID = cursor.m_shotID;
        m_wiggles->m_selectedStationID = cursor.m_stationID;
        m_selectedShotID = cursor.m_shotID;
        m_selectedStationID = cursor.m_stationID;
        if (firstMouseAction() || m_mapWidget->cmpMode())
            m_merge->broadcastSelectedTrace(cursor.m_shotID, cursor.m_stationID);
        // The strips above and below the gather hold their own copies of the selected IDs and
        // would keep the old highlight without this.
        for (auto* strips : {&m_headerPlots, &m_footerPlots})
            for (GatherPlot_HeaderWidget* s : *strips) {
                s->m_highlightShotID = m_selectedShotID;
                s->m_highlightStationID = m_selectedStationID;
            }
        repaintGather();
        return;
    }

    const bool first = firstMouseAction();
    if (action == ToggleSelectedProcess) {
        m_streamEditor->toggle_selected();
        return;
    }
    if (action == TogglePicksVisible) {
        m_picksVisible = !m_picksVisible;
        // Showing the picks builds the entries anew from the display panel, so settings changed
        // while they were hidden take effect; hiding just empties the list.
        if (m_picksVisible)
            m_pickDisplayWidget->applyToWiggles(Hdr::Trace, m_wiggles, true, m_streamEditor->sharedPickNames());
        else
            m_wiggles->m_pickEntries.clear();
        repaintGather();
        return;
    }
    if (action == HorizontalScrollShiftLeft || action == HorizontalScrollShiftRight) {
        if (action == HorizontalScrollShiftLeft)
            m_plot->m_viewport2D->scrollLeft(25.0);
        else
            m_plot->m_viewport2D->scrollRight(25.0);
        m_plot->refresh();
        return;
    }
    if (action == MoveToPredictedLocationModelFree) {
        m_geometry_model_free_widget->moveToPredictedLocation();
        return;
    }
    if (action == MoveToPredictedLocationDelayTime) {
        m_geometry_dt_widget->moveToPredictedLocation();
        return;
    }
    // Acts on the whole gather, so the pointer need not be on a trace.
    if (action == UnkillTracesOnThisGather) {
        m_merge->gather_unkill_traces(m_gather);
        return;
    }
    // A single trace is identified by its connection ID and counter together. If the pointer is
    // not on a trace that has both, the key falls through to the tests below.
    if (action == KillTrace && cursor.m_traceIndex >= 0 && cursor.m_connectionID >= 0 && cursor.m_counter >= 0) {
        m_merge->traces_kill({{cursor.m_connectionID, cursor.m_counter}}, true);
        return;
    }
    // Kills and flips act on the other side of the trace.
    const int64_t other = isShotPicker() ? cursor.m_stationID : cursor.m_shotID;
    // In a shot picker this kills the station under the pointer, otherwise the shot. A negative ID
    // means there is none, and the key falls through.
    if (action == KillShotStation && first && other >= 0) {
        const bool saved =
            isShotPicker() ? m_merge->geometry_kill_station(other, true) : m_merge->geometry_kill_shot(other, true);
        mergeSaveLanded(this, *m_merge, "Kill not saved", "kill", saved);
        return;
    }
    if (action == FlipPolarity && first && other >= 0) {
        const bool saved = isShotPicker() ? m_merge->geometry_flip_station_polarity(other)
                                          : m_merge->geometry_flip_shot_polarity(other);
        mergeSaveLanded(this, *m_merge, "Polarity not saved", "polarity", saved);
        return;
    }
    if (m_groupWidget->handleKeyCommand(action)) return;
    // Picks are saved and redrawn only if the key made one.
    if (m_hotKeyWidget->pick_single(m_gather, m_keyClickUIH, Hdr::Trace, pickVersion())) {
        savePicks(true);
        repaintGather();
    }
}

void RefractionSeismicWidget::polyLine(const std::shared_ptr<PolyLineUIH>& line)
{
    // Picking is still set while the line is being drawn; only a finished line is used.
    if (!m_merge || !m_gather || line->Picking) return;
    if (m_hotKeyWidget->pick_poly(m_gather, line, Hdr::Trace, pickVersion())) {
        savePicks(true);
        repaintGather();
        line->reset();
        return;
    }
    // No pick came of the line, so both lines are dropped, whichever of them was finished.
    m_polyLineLeftUIH->reset();
    m_polyLineKeyUIH->reset();
    repaintGather();
}

void RefractionSeismicWidget::handlePolyLine_Left(UIH* /*sender*/) { polyLine(m_polyLineLeftUIH); }

void RefractionSeismicWidget::handlePolyLine_Key(UIH* /*sender*/) { polyLine(m_polyLineKeyUIH); }

void RefractionSeismicWidget::handleMouseClick(UIH* /*sender*/) {}

void RefractionSeismicWidget::handleMouseMove(UIH* /*sender*/)
{
    if (!m_merge || !m_gather) return;
    const MouseMoveUIH& move = *m_mouseMoveUIH;
    // Comes before the trace test, so the frequency pointer follows the mouse beyond the traces
    // too.
    if (m_frequencyWidget->m_chkTrackMouse->isChecked()) {
        m_frequencyWidget->setPointer(move.WorldX, move.WorldY);
    }
    m_gather->cursorInfoStack(move.WorldX);
    const Gather::StackCursor& c = m_gather->m_stackCursor;
    if (!firstMouseAction() || c.m_traceIndex < 0) return;
    // The traces of a shot gather differ by station, so the station's position is sent; in a
    // station gather it is the shot's.
    if (isShotPicker())
        Q_EMIT Messenger::instance().ipc_mouseMove_XY(c.m_stationEasting, c.m_stationNorthing);
    else
        Q_EMIT Messenger::instance().ipc_mouseMove_XY(c.m_shotEasting, c.m_shotNorthing);
}

void RefractionSeismicWidget::handleJustPainted(Painter_CompositeWidget* /*sender*/)
{
    // The map is repainted after each paint of the gather plot, so it keeps up with what is shown
    // here.
    if (m_mapWidget && m_mapWidget->m_plot) m_mapWidget->m_plot->m_plot->update();
}

// ---- moving to a gather ---------------------------------------------------------------------

void RefractionSeismicWidget::handleNewID()
{
    if (!m_merge) return;
    const int64_t id = readID();
    if (!firstMouseAction()) return;
    // Switched on before the move, so that it is already in force when moveToID runs.
    m_mapWidget->setLoadGatherOnClick(true, true);
    m_mapWidget->moveToID(static_cast<int>(id));
}

void RefractionSeismicWidget::handleReloadButton()
{
    if (!m_merge) return;
    // The tables are marked as changed before the move, so that the reload does not rest on their
    // earlier state.
    m_merge->trace_tables_mark_changed();
    handleNewID();
}

void RefractionSeismicWidget::handleNavChanged(int64_t id)
{
    // Changes that arrive while the window is still being built are ignored.
    if (!m_merge || m_constructing) return;
    if (firstMouseAction()) m_mapWidget->moveToID(static_cast<int>(id));
}

void RefractionSeismicWidget::grouping_next_gather_request()
{
    if (m_merge) m_navWidget->moveToNextRow();
}

void RefractionSeismicWidget::grouping_prior_gather_request()
{
    if (m_merge) m_navWidget->moveToPriorRow();
}

void RefractionSeismicWidget::handleKillSelected()
{
    // The ID killed is the one typed, or it is refused on the box.
    if (!m_merge || !fieldsAccepted(m_idEdit)) return;
    const int64_t id = acceptedCount(m_idEdit);
    // Stays true when the gather kind is neither shot nor station, as no save was tried.
    bool saved = true;
    if (m_navWidget->gatherKind() == "Shot")
        saved = m_merge->geometry_kill_shot(id, true);
    else if (m_navWidget->gatherKind() == "Station")
        saved = m_merge->geometry_kill_station(id, true);
    mergeSaveLanded(this, *m_merge, "Kill not saved", "kill", saved);
    // Moves on by one: after ID 1001 the box shows 1002 and that gather is requested, so pressing
    // again works through consecutive IDs.
    m_idEdit->setText(QString::number(id + 1));
    handleNewID();
}

void RefractionSeismicWidget::handleBroadcastSelect()
{
    if (!m_merge) return;
    const int64_t id = readID();
    if (!firstMouseAction()) return;
    // The merge name goes with the ID so that windows on another merge can ignore the signal, as
    // ipc_selectShot does.
    if (isShotPicker())
        Q_EMIT m_merge->ipc_selectShot(m_merge->mergeName(), id);
    else
        Q_EMIT m_merge->ipc_selectStation(m_merge->mergeName(), id);
}

void RefractionSeismicWidget::ipc_selectShot(std::string merge, int64_t id)
{
    std::cout << "RefractionSeismicWidget::ipc_selectShot() 1 " << merge <<  << id << std::endl;
    // Only a shot picker on the same merge, with the first mouse action chosen, follows the
    // selection.
    if (!m_merge || !firstMouseAction() || !isShotPicker() || merge != m_merge->mergeName()) return;
    std::cout << "RefractionSeismicWidget::ipc_selectShot() 2 " << merge <<  << id << std::endl;
    m_idEdit->setText(QString::number(id));
    handleNewID();
}

void RefractionSeismicWidget::ipc_selectStation(std::string merge, int64_t id)
{
    std::cout << "RefractionSeismicWidget::ipc_selectStation() " << merge <<  << id << std::endl;
    // The counterpart of the test in ipc_selectShot: here shot pickers are the ones that do not
    // follow.
    if (!m_merge || !firstMouseAction() || isShotPicker() || merge != m_merge->mergeName()) return;
    m_idEdit->setText(QString::number(id));
    std::cout << "RefractionSeismicWidget::ipc_selectStation() " << merge <<  << m_idEdit->text().toStdString()
              << std::endl;
    handleNewID();
}

void RefractionSeismicWidget::ipc_selectTrace(std::string merge, int64_t shot, int64_t station)
{
    if (!m_merge || merge != m_merge->mergeName()) return;
    // A trace has both a shot and a station, so both kinds of window take part. The selection is
    // stored even if the mouse action then keeps this window from moving.
    m_selectedShotID = shot;
    m_selectedStationID = station;
    m_wiggles->m_selectedShotID = m_merge->m_selectedShot;
    m_wiggles->m_selectedStationID = m_merge->m_selectedStation;
    if (!firstMouseAction()) return;
    m_idEdit->setText(QString::number(isShotPicker() ? shot : station));
    handleNewID();
}

void RefractionSeismicWidget::searchShot()
{
    if (!m_merge) return;
    const int line = Tools_Qt::readIntClamped(m_shotLineEdit, 0, -kSearchLimit, kSearchLimit);
    const int point = Tools_Qt::readIntClamped(m_shotPointEdit, 0, -kSearchLimit, kSearchLimit);
    // All three are cleared before the search, so a merge without a shot table leaves an empty
    // result and not the previous one. Entry i of the combo box belongs to m_searchIDs[i], and
    // searchSelectShot relies on that order.
    m_shotResultCombo->clear();
    m_searchIDs.clear();
    m_searchLabels.clear();
    if (std::shared_ptr<const Table> shots = m_merge->shot_table())
        shots->search_line_point(line, point, m_searchIDs, m_searchLabels);
    for (const std::string& label : m_searchLabels) m_shotResultCombo->addItem(QString::fromStdString(label));
}

void RefractionSeismicWidget::searchSelectShot()
{
    if (!m_merge || m_searchIDs.empty()) return;
    const int index = m_shotResultCombo->currentIndex();
    // An empty combo box reports index -1, and the upper test protects the lookup if list and box
    // differ in length.
    if (index < 0 || index >= static_cast<int>(m_searchIDs.size())) return;
    m_idEdit->setText(QString::number(m_searchIDs[size_t(index)]));
    handleNewID();
}

void RefractionSeismicWidget::searchStation() {}

// ---- geometry, pick versions and panels -----------------------------------------------------

void RefractionSeismicWidget::open_dragger_dialog()
{
    // A gather of two traces or fewer is not offered for dragging.
    if (!m_merge || !m_inputGather || m_inputGather->traceCount() <= 2) return;
    auto* dragger = new DraggerWidget(m_merge, m_inputGather, m_order);
    WidgetDialog dialog(this, QStringLiteral("Drag to new location"), dragger, 1100, 800);
    dialog.exec();
    // The move is applied only if the dialog was accepted, and while the dialog holding the
    // dragger is still in scope.
    if (dialog.m_accepted) dragger->applyMove();
}

void RefractionSeismicWidget::handleReloadPickVersions()
{
    if (!m_merge || m_initialising) return;
    // Noted before the list is filled: only the first fill selects the user pick version, so later
    // reloads do not force it on a user who chose another.
    const bool wasEmpty = m_pickVersionCombo->count() == 0;
    m_pickVersionCombo->setStrings(Tools_Qt::toStringList(m_merge->pick_column_names()));
    if (wasEmpty) m_pickVersionCombo->selectText(QString::fromLatin1(Hdr::Pick_User));
}

void RefractionSeismicWidget::pick_kill()
{
    if (m_merge) StaticProjectFunctions::picks_kill(m_merge, this);
}

void RefractionSeismicWidget::pick_plane_modified() { prepare_navigation_widget(); }

void RefractionSeismicWidget::prepare_navigation_widget()
{
    // Setting the kind it already has is done for the effect of the call, which prepares the
    // navigation again after the picks or tables have changed.
    if (m_merge) m_navWidget->setGatherKind(m_navWidget->gatherKind());
}

void RefractionSeismicWidget::corvistra_defaults_pickers()
{
    // Changed defaults are treated like an edit of the stream, through the editor's own change
    // handler.
    if (m_merge) m_streamEditor->handleChanged();
}

void RefractionSeismicWidget::corvistra_defaults_all() {}

}  // namespace Tarnwick
