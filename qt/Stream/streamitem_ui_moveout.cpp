/*
 * Defines the editors for linear moveout, neighbour picks, the two moveout trends and the time
 * window. As in the other editors, the first editorWidget call builds the panel from the options
 * and keeps it in m_editor, and applyToItem writes the controls back. Editors with typed numbers
 * attach checks to their fields and store nothing unless panelAccepted agrees, so the record
 * changes as a whole or not at all. Some controls go to handleEditor, others to reload, which
 * either emits parametersModified or first loads the merge trends.
 */
#include "qt/Stream/streamitem_ui_moveout.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream.h"
#include "data/Gather/stream_moveout.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// The three location check boxes of the trend editors, each to `handleEditor`.
void addLocationBoxes(BoxLayoutWidget* panel, StreamItem_UI* editor, QCheckBox*& cdp, QCheckBox*& shot,
                      QCheckBox*& station)
{
    // All three options are read before any box exists, and the boxes are ticked after all three
    // are made. The boxes are connected from the start, so a signal from setChecked finds the
    // caller's three pointers already set through the reference parameters. An absent key counts
    // as ticked.
    DataStore& o = *editor->m_options;
    const bool useCdp = o.value_get_bool("CDP", true);
    const bool useShot = o.value_get_bool("Shot", true);
    const bool useStation = o.value_get_bool("Station", true);
    cdp = panel->addCheckBox("Use CDP to compute moveout", 0, editor, SLOT(handleEditor()));
    shot = panel->addCheckBox("Use shot location to compute moveout", 0, editor, SLOT(handleEditor()));
    station = panel->addCheckBox("Use station location to compute moveout", 0, editor, SLOT(handleEditor()));
    cdp->setChecked(useCdp);
    shot->setChecked(useShot);
    station->setChecked(useStation);
}

// The trends are loaded first, so whatever handleEditor sets off already finds the new ones.
// Without shared data or a merge object the loading is skipped, but handleEditor still runs.
void reloadMergeTrends(StreamItem_UI* editor)
{
    if (editor->m_sharedData && editor->m_sharedData->m_merge) editor->m_sharedData->m_merge->moveoutTrend_load();
    editor->handleEditor();
}

}  // namespace

// This macro pairs an editor with its item but leaves refreshFromGather to be written by hand,
// which is why the empty bodies follow. A new editor added here needs one as well.
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_LMO, Stream_LMO)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_MoveoutNeighborPicks, Stream_MoveoutNeighborPicks)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_MoveoutTrend, Stream_MoveoutTrend)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_MoveoutTrendAzimuth, Stream_MoveoutTrend_Azimuth)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_TimeWindow, Stream_TimeWindow)

void StreamItem_UI_LMO::refreshFromGather() {}
void StreamItem_UI_MoveoutNeighborPicks::refreshFromGather() {}
void StreamItem_UI_MoveoutTrend::refreshFromGather() {}
void StreamItem_UI_MoveoutTrendAzimuth::refreshFromGather() {}
void StreamItem_UI_TimeWindow::refreshFromGather() {}

// ---- LMO ------------------------------------------------------------------------------------

QWidget* StreamItem_UI_LMO::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    BoxLayoutWidget* panel = makePanel();
    // The limits 100 and 30000 appear in the read and again in the slider; change them together.
    // The velocity is set before the connection is made, so loading it does not count as a user
    // change.
    const double velocity = o.value_get_double_clamped("Velocity", 4000, 100, 30000);
    m_sliderVelocity = new SliderParameter_Double("Velocity", velocity, 100, 30000);
    m_sliderVelocity->setValue(velocity);
    panel->addWidget(m_sliderVelocity, 0);
    connect(m_sliderVelocity, &SliderParameter_Double::valueChanged, this, &StreamItem_UI_LMO::handleSlider);
    // Both flags are read before the first box is ticked, because the boxes are connected on
    // creation and may signal from setChecked.
    const bool zeroMean = o.value_get_bool("m_chkZeroMean", false);
    const bool useDistance = o.value_get_bool("m_chkUseDistance", false);
    m_chkZeroMean = panel->addCheckBox("Zero mean", 0, this, SLOT(handleEditor()));
    m_chkZeroMean->setChecked(zeroMean);
    m_chkUseDistance = panel->addCheckBox("Use Distance rather than Offset", 0, this, SLOT(handleEditor()));
    m_chkUseDistance->setChecked(useDistance);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_LMO::applyToItem()
{
    // The slider and both boxes are made before m_editor is set, so a signal during the build ends
    // here with the options unchanged.
    if (!m_editor) return;
    m_options->value_set_double("Velocity", m_sliderVelocity->value());
    m_options->value_set_bool("m_chkZeroMean", m_chkZeroMean->isChecked());
    m_options->value_set_bool("m_chkUseDistance", m_chkUseDistance->isChecked());
}

// The sender is not needed, as this panel has one slider; its moves are passed to the same handler
// the check boxes use.
void StreamItem_UI_LMO::handleSlider(QWidget*) { handleEditor(); }

// ---- neighbour picks -----------------------------------------------------------------------

QWidget* StreamItem_UI_MoveoutNeighborPicks::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    BoxLayoutWidget* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The "500" here is a placeholder until setText puts in the stored distance further down.
    // Return in this field goes to reload, while the two combo boxes call handleEditor.
    m_leDistance = grid->addLabeledLineEdit("Maximum shot/station distance", "500", 0, this, SLOT(reload()));
    m_comboPick = grid->addLabeledComboStringList("Pick version", 1);
    m_comboPick->setStrings(pickNames(this));
    // The list has to be filled before the stored choice is selected in it, and the signal is
    // connected after that, so restoring the choice does not look like a new one.
    comboChoice_load(m_comboPick, o, "Pick", "Pick_User");
    connect(m_comboPick, SIGNAL(currentChanged()), this, SLOT(handleEditor()));
    m_comboWeight = grid->addLabeledComboStringList("Distance weighting", 2);
    m_comboWeight->setStrings({"Inverse", "Inverse-square", "Inverse-fourth"});
    // The position in the list is what is stored, limited to 0..2: a stored 5 selects
    // "Inverse-fourth", -1 selects "Inverse", and an absent key gives 1, "Inverse-square".
    // Reordering the strings would change the meaning of saved records, and adding one means
    // raising the upper limit.
    m_comboWeight->setCurrentIndex(std::clamp(o.value_get_int("m_combo_weight", 1), 0, 2));
    connect(m_comboWeight, SIGNAL(currentChanged()), this, SLOT(handleEditor()));
    m_leDistance->setText(text(o, "MaxOffset", "500"));
    // No range is passed here, unlike for the number fields of the trend and time-window editors.
    checkNumberOnAccept(m_leDistance, QStringLiteral("Maximum shot/station distance"));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_MoveoutNeighborPicks::applyToItem()
{
    // The test for a panel comes first, so panelAccepted is not asked before the fields exist. If
    // it refuses, the distance, pick version and weighting all keep their stored values.
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set("MaxOffset", m_leDistance->text().toStdString());
    // A stored pick version that is gone stays stored until one is chosen.
    comboChoice_save(m_comboPick, *m_options, "Pick");
    m_options->value_set_int("m_combo_weight", m_comboWeight->currentIndex());
}

// Writes nothing into the options itself; it just tells listeners that the parameters have
// changed.
void StreamItem_UI_MoveoutNeighborPicks::reload() { Q_EMIT parametersModified(); }

// ---- trends ---------------------------------------------------------------------------------

QWidget* StreamItem_UI_MoveoutTrend::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    BoxLayoutWidget* panel = makePanel();
    addLocationBoxes(panel, this, m_chkCdp, m_chkShot, m_chkStation);
    panel->addSpacing(30);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // Key, label and check are tied by hand in this panel: the label given to the check further
    // down repeats the field's label and should be changed along with it.
    m_leBulk = grid->addLabeledLineEdit("Bulk time shift", text(o, "m_leBulk", "0"), 0, this, SLOT(handleEditor()));
    const bool windowed = o.value_get_bool("m_chkCreateWindowedGather", false);
    m_chkCreateWindowedGather = grid->addCheckBox("Create windowed gather", 1, 1, this, SLOT(handleEditor()));
    m_chkCreateWindowedGather->setChecked(windowed);
    m_leWindowT0 =
        grid->addLabeledLineEdit("Window time", text(o, "m_leWindowT0", "-300"), 2, this, SLOT(handleEditor()));
    m_leWindowNumSamp = grid->addLabeledLineEdit("Window num samples", text(o, "m_leWindowNumSamp", "200"), 3, this,
                                                 SLOT(handleEditor()));
    // The defaults shown for absent keys, 0, -300 and 200, lie inside these ranges, so an
    // untouched new panel has values that fit. The sample count uses the check for counts, the
    // other two the one for numbers.
    checkNumberOnAccept(m_leBulk, QStringLiteral("Bulk time shift"), -10000, 10000);
    checkNumberOnAccept(m_leWindowT0, QStringLiteral("Window time"), -2000, 0);
    checkCountOnAccept(m_leWindowNumSamp, QStringLiteral("Window num samples"), 40, 2000);
    // The window is read only for a windowed gather.
    const auto windowedOn = [box = m_chkCreateWindowedGather] { return box->isChecked(); };
    // The lambda holds a copy of the box pointer and reads isChecked when it is called, so the
    // answer follows the box as the user clicks it. The bulk shift has no such condition, since it
    // applies with or without a window.
    askChecksWhile(m_leWindowT0, windowedOn);
    askChecksWhile(m_leWindowNumSamp, windowedOn);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_MoveoutTrend::applyToItem()
{
    // One refused field holds back the check boxes too. Otherwise the record could pair a newly
    // ticked "Create windowed gather" with the window values from before.
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    o.value_set_bool("CDP", m_chkCdp->isChecked());
    o.value_set_bool("Shot", m_chkShot->isChecked());
    o.value_set_bool("Station", m_chkStation->isChecked());
    o.value_set_bool("m_chkCreateWindowedGather", m_chkCreateWindowedGather->isChecked());
    // The texts are stored as typed, also when the windowed gather is off, so the window values
    // come back when the box is ticked again.
    o.value_set("m_leWindowT0", m_leWindowT0->text().toStdString());
    o.value_set("m_leWindowNumSamp", m_leWindowNumSamp->text().toStdString());
    o.value_set("m_leBulk", m_leBulk->text().toStdString());
}

void StreamItem_UI_MoveoutTrend::reload() { reloadMergeTrends(this); }

QWidget* StreamItem_UI_MoveoutTrendAzimuth::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    BoxLayoutWidget* panel = makePanel();
    // Uses the same helper, and so the same keys "CDP", "Shot" and "Station", as the plain trend
    // editor; an options record from one is read the same way by the other.
    addLocationBoxes(panel, this, m_chkCdp, m_chkShot, m_chkStation);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_leBulk = grid->addLabeledLineEdit("Bulk time shift", text(o, "m_leBulk", "0"), 0, this, SLOT(handleEditor()));
    // The same limits as for the bulk shift in StreamItem_UI_MoveoutTrend; they are written out in
    // both places.
    checkNumberOnAccept(m_leBulk, QStringLiteral("Bulk time shift"), -10000, 10000);
    panel->addSpacing(30);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_MoveoutTrendAzimuth::applyToItem()
{
    // Nothing is stored before the panel exists or while panelAccepted refuses it.
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    o.value_set_bool("CDP", m_chkCdp->isChecked());
    o.value_set_bool("Shot", m_chkShot->isChecked());
    o.value_set_bool("Station", m_chkStation->isChecked());
    o.value_set("m_leBulk", m_leBulk->text().toStdString());
}

void StreamItem_UI_MoveoutTrendAzimuth::reload() { reloadMergeTrends(this); }

// ---- time window ----------------------------------------------------------------------------

QWidget* StreamItem_UI_TimeWindow::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    BoxLayoutWidget* panel = makePanel();
    // The label is made empty because its text and red colour are set together by the helper on
    // the next line.
    ColorLabel* note = panel->addColorLabel("", 0, Qt::AlignCenter);
    label_setText_red(note, "NOTE - picking disabled, other than Corvistra");
    panel->addSpacing(20);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // All three fields go to reload, so Return emits parametersModified directly instead of
    // calling handleEditor.
    m_leTime = grid->addLabeledLineEdit("Start time (ms)", text(o, "m_leTime", "-300"), 0, this, SLOT(reload()));
    m_leDigi = grid->addLabeledLineEdit("Sample interval (ms)", text(o, "m_leDigi", "4"), 1, this, SLOT(reload()));
    m_leSamples = grid->addLabeledLineEdit("Sample count", text(o, "m_leSamples", "200"), 2, this, SLOT(reload()));
    // The defaults fit these ranges: they describe 200 samples, 4 ms apart, from -300 ms, which
    // puts the last one at -300 + 199 * 4 = 496 ms.
    checkNumberOnAccept(m_leTime, QStringLiteral("Start time (ms)"), -10100, 40000);
    checkNumberOnAccept(m_leDigi, QStringLiteral("Sample interval (ms)"), 2, 12);
    checkCountOnAccept(m_leSamples, QStringLiteral("Sample count"), 10, 2000);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_TimeWindow::applyToItem()
{
    // Start, interval and count describe one window, so they are stored together or not at all; a
    // mix of old and new values would be a window nobody entered.
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set("m_leTime", m_leTime->text().toStdString());
    m_options->value_set("m_leDigi", m_leDigi->text().toStdString());
    m_options->value_set("m_leSamples", m_leSamples->text().toStdString());
}

void StreamItem_UI_TimeWindow::reload() { Q_EMIT parametersModified(); }

}  // namespace Tarnwick
