/*
 * Builds the option panels of five first-break picking steps and copies the settings between their
 * controls and the option store `m_options`. An editor creates its panel on the first
 * `editorWidget` call, filling it from the store, and hands back that same panel afterwards. A
 * change in a control leads to `applyToItem`, which writes the values back under the keys the
 * panel was loaded from. `refreshFromGather` renews the pick-name lists, because the names on
 * offer can change with a run. Until the panel exists the control pointers are null, so applying
 * and refreshing both return without touching the store.
 */
#include "qt/Stream/streamitem_ui_picker.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream.h"
#include "data/Gather/stream_amponset.h"
#include "data/Gather/stream_pickertap.h"
#include "data/Shared/datastore.h"
#include "qt/Refraction/polygonpickerlimitwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// These must match the keys the polygon widget itself stores. With a different spelling here,
// `addPolygon` would put its defaults under names that nothing else uses.
constexpr const char* kShotPolygon = "PickerShotPolygonRequirement";
constexpr const char* kStationPolygon = "PickerStationPolygonRequirement";

// Shared by all five editors. It takes the base class because it needs only the option store and
// the `handleEditor` slot, and it returns the widget so that the caller can later call `save` on
// it.
PolygonPickerLimitWidget* addPolygon(BoxLayoutWidget* panel, StreamItem_UI* editor)
{
    // Reading stores the keys' defaults, so a built panel leaves them present.
    editor->m_options->value_get_int(kShotPolygon, 0);
    editor->m_options->value_get_int(kStationPolygon, 0);
    // Created after the two reads above, so both requirement keys are already present when the
    // widget is given the store.
    auto* polygon = new PolygonPickerLimitWidget(editor->m_options);
    panel->addWidget(polygon, 0);
    // The string form of connect is resolved at run time. Renaming `changed` or `handleEditor`
    // would still compile, but polygon changes would then no longer reach the editor.
    QObject::connect(polygon, SIGNAL(changed()), editor, SLOT(handleEditor()));
    return polygon;
}

}  // namespace

VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_PickerTAP, Stream_PickerTAP)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_AmpOnset, Stream_AmpOnset)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_EnergyOnset, Stream_EnergyOnset)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_PickerTimeZero, Stream_PickerTimeZero)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_SnapToEvent, Stream_SnapToEvent)

// ---- threshold auto picker -----------------------------------------------------------------

QWidget* StreamItem_UI_PickerTAP::editorWidget()
{
    // The panel is built once. A second build would replace the member pointers with new controls
    // and lose edits that had not been applied yet.
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    auto* panel = makePanel();
    addRedNote(panel, "Suggestion - consider using options on Outlier edit page");
    // The starting value is 50 when nothing is stored, and a stored value outside 1 to 99 is moved
    // to the nearer end: 0.2 opens as 1. The key is spelled "Threshhold" here and in
    // `applyToItem`; changing one alone would make the panel forget the setting.
    m_sliderThreshold = addSlider(panel, this, "Threshhold (percent)", 50, 1, 99.9,
                                  o.value_get_double_clamped("Threshhold", 50, 1, 99));
    m_polygon = addPolygon(panel, this);
    auto* tabs = new QTabWidget;
    panel->addWidget(tabs, 10);

    BoxLayoutWidget* options = makePanel();
    GridLayoutWidget* grid = options->addGridLayoutWidget(0, 4, 4);
    m_comboEvent = addEventCombo(grid, "Pick event", 0, this, {"Peak", "Trough"});
    m_comboPick = addPickCombo(grid, "Pick name", 1, this, "Pick", "Pick_Threshhold");
    GroupBoxLayoutWidget* noisy = options->addGroupBoxLayoutWidget(0, "Reject picks on noisy traces", new QVBoxLayout);
    // Controls on these tabs use `handleHeaders`, which only announces the change, whereas the
    // polygon panel above goes through `handleEditor`.
    m_chkSTALTA = addCheck(noisy, "Reject picks using STA/LTA criteria", this, "m_chkSTALTA", SLOT(handleHeaders()));
    GridLayoutWidget* windows = noisy->addGridLayoutWidget(0, 4, 4);
    m_leShortWindow = addEdit(windows, "Short term window (ms)", 0, this, "m_leShortWindow", "40", SLOT(handleHeaders()));
    m_leLongWindow = addEdit(windows, "Long term window (ms)", 1, this, "m_leLongWindow", "100", SLOT(handleHeaders()));
    m_sliderCutoff = addSlider(noisy, this, "STA/LTA cutoff", 2, 1, 6,
                               o.value_get_double_clamped("m_sliderCutoff", 2, 1, 8));
    options->addStretch(10);
    tabs->addTab(options, "Options");

    BoxLayoutWidget* moveout = makePanel();
    GroupBoxLayoutWidget* fan = moveout->addGroupBoxLayoutWidget(0, "Reject picks using velocity fan", new QVBoxLayout);
    fan->addColorLabel("This option is useful if no moveout is applied", 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The velocity limits below are separate settings with their own keys, so the check box turns
    // the fan on or off without altering them.
    m_chkVelFan = addCheck(fan, "Reject picks using velocity fan", this, "m_chkVelFan", SLOT(handleHeaders()));
    GridLayoutWidget* velocities = fan->addGridLayoutWidget(0, 4, 4);
    m_leFanMinVel = addEdit(velocities, "Minimum velocity", 0, this, "m_leFanMinVel", "1000", SLOT(handleHeaders()));
    m_leFanMaxVel = addEdit(velocities, "Maximum velocity", 1, this, "m_leFanMaxVel", "22000", SLOT(handleHeaders()));
    moveout->addStretch(10);
    tabs->addTab(moveout, "Moveout limitations");

    BoxLayoutWidget* outliers = makePanel();
    addRedNote(outliers, "These options require one of the moveout trend options");
    outliers->addSpacing(20);
    // Repair and kill are independent: nothing here links the two check boxes, so both may be
    // ticked. Each has its own time limit, starting at 40 ms for repair, with one loop, and at 200
    // ms for kill.
    m_chkOutliers = addCheck(outliers, "Attempt to repair outlying picks", this, "m_chkOutliers", SLOT(handleHeaders()));
    GridLayoutWidget* repair = outliers->addGridLayoutWidget(0, 4, 4);
    m_leOutlierDT = addEdit(repair, "Pick time change(ms)", 0, this, "m_leOutlierDT", "40", SLOT(handleHeaders()));
    m_leOutlierLoops = addEdit(repair, "Loop count", 1, this, "m_leOutlierLoops", "1", SLOT(handleHeaders()));
    outliers->addSpacing(20);
    m_chkKillOutliers = addCheck(outliers, "Kill outlying picks", this, "m_chkKillOutliers", SLOT(handleHeaders()));
    GridLayoutWidget* kill = outliers->addGridLayoutWidget(0, 4, 4);
    m_leOutlierKillDT =
        addEdit(kill, "Outlier kill radius(ms)", 0, this, "m_leOutlierKillDT", "200", SLOT(handleHeaders()));
    outliers->addStretch(10);
    tabs->addTab(outliers, "Outlier edits");

    panel->addStretch(10);
    // Assigned last, once every control exists. An apply or refresh arriving during the build
    // still finds `m_editor` null and returns, instead of using a control that has not been
    // created.
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_PickerTAP::applyToItem()
{
    // `m_editor` stands for all the controls: if it is set, none of the pointers used below is
    // null. Without a panel the stored options stay as they are.
    if (!m_editor) return;
    DataStore& o = *m_options;
    // The visible text is what gets stored, so rewording a list entry such as "Peak" also changes
    // the value written to the options.
    o.value_set("PickEvent", m_comboEvent->currentText().toStdString());
    o.value_set("Pick", m_comboPick->currentText().toStdString());
    o.value_set_double("Threshhold", m_sliderThreshold->value());
    m_polygon->save(m_options);
    o.value_set_double("m_sliderCutoff", m_sliderCutoff->value());
    // The windows, velocities and outlier limits are written whether or not their check box is
    // ticked. Switching an option off and on again therefore brings back the numbers the user had
    // entered.
    o.value_set_bool("m_chkSTALTA", m_chkSTALTA->isChecked());
    setText(o, "m_leShortWindow", m_leShortWindow);
    setText(o, "m_leLongWindow", m_leLongWindow);
    o.value_set_bool("m_chkVelFan", m_chkVelFan->isChecked());
    setText(o, "m_leFanMinVel", m_leFanMinVel);
    setText(o, "m_leFanMaxVel", m_leFanMaxVel);
    o.value_set_bool("m_chkOutliers", m_chkOutliers->isChecked());
    setText(o, "m_leOutlierDT", m_leOutlierDT);
    setText(o, "m_leOutlierLoops", m_leOutlierLoops);
    o.value_set_bool("m_chkKillOutliers", m_chkKillOutliers->isChecked());
    setText(o, "m_leOutlierKillDT", m_leOutlierKillDT);
}

void StreamItem_UI_PickerTAP::refreshFromGather()
{
    // Only the pick names come from the stream. The event list is fixed when the panel is built
    // and needs no refill.
    if (m_editor) refillPicks(this, {m_comboPick});
}

// ---- amplitude onset -----------------------------------------------------------------------

QWidget* StreamItem_UI_AmpOnset::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 4, 4);
    m_comboPick = addPickCombo(grid, "Pick name", 0, this, "Pick", "Pick_AmplitudeOnset");
    // The slider keeps its value under "m_lePercent", not under its member name, and `applyToItem`
    // writes the same key. The energy onset editor uses that key name too, but for an edit box
    // that starts at 30 instead of 50.
    m_sliderPercent = addSlider(panel, this, "Amplitde percent", 50, 1, 100, o.value_get_double("m_lePercent", 50));
    panel->addSpacing(30);
    m_polygon = addPolygon(panel, this);
    panel->addSpacing(30);
    panel->addLabel("Requires moveout:", 0, Qt::AlignCenter);
    // Uses the same key names and the same 200 ms starting radius as the kill option of the
    // threshold picker, but has no repair counterpart.
    m_chkKillOutliers = addCheck(panel, "Kill outlying picks", this, "m_chkKillOutliers", SLOT(handleHeaders()));
    GridLayoutWidget* kill = panel->addGridLayoutWidget(0, 4, 4);
    m_leOutlierKillDT =
        addEdit(kill, "Outlier kill radius(ms)", 0, this, "m_leOutlierKillDT", "200", SLOT(handleHeaders()));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_AmpOnset::applyToItem()
{
    if (!m_editor) return;
    DataStore& o = *m_options;
    o.value_set("Pick", m_comboPick->currentText().toStdString());
    m_polygon->save(m_options);
    o.value_set_double("m_lePercent", m_sliderPercent->value());
    o.value_set_bool("m_chkKillOutliers", m_chkKillOutliers->isChecked());
    setText(o, "m_leOutlierKillDT", m_leOutlierKillDT);
}

void StreamItem_UI_AmpOnset::refreshFromGather()
{
    if (m_editor) refillPicks(this, {m_comboPick});
}

// ---- energy onset --------------------------------------------------------------------------

QWidget* StreamItem_UI_EnergyOnset::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 4, 4);
    // Source and output both start as "Pick_User", so until the user chooses otherwise the step
    // reads and writes the same pick name.
    m_comboFrom = addPickCombo(grid, "Source pick name", 0, this, "Pick_From", "Pick_User");
    m_comboTo = addPickCombo(grid, "Output pick name", 1, this, "Pick_To", "Pick_User");
    m_leWindowMin = addEdit(grid, "Window min (ms)", 2, this, "m_leWindowMin", "-100", SLOT(handleEditor()));
    m_leWindowMax = addEdit(grid, "Window max (ms)", 3, this, "m_leWindowMax", "100", SLOT(handleEditor()));
    m_lePercent = addEdit(grid, "Percent maximum", 4, this, "m_lePercent", "30", SLOT(handleEditor()));
    // Registers the permitted range of each number, which `applyToItem` relies on through
    // `panelAccepted`. Window limits may be negative, as the default window of -100 to 100 ms
    // reaches to both sides of zero; the percentage must lie within 1 to 99.
    checkNumberOnAccept(m_leWindowMin, QStringLiteral("Window min (ms)"), -200000, 200000);
    checkNumberOnAccept(m_leWindowMax, QStringLiteral("Window max (ms)"), -200000, 200000);
    checkNumberOnAccept(m_lePercent, QStringLiteral("Percent maximum"), 1, 99);
    m_chkUseHilbert = addCheck(panel, "Use Hilbert transform - slower", this, "m_chkUseHilbert", SLOT(handleEditor()));
    m_polygon = addPolygon(panel, this);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_EnergyOnset::applyToItem()
{
    // The acceptance test comes before the first write, so a refused panel changes nothing at all.
    // With 150 entered as the percentage, for example, even a newly chosen pick name is held back,
    // and the options never end up half updated.
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    o.value_set("Pick_From", m_comboFrom->currentText().toStdString());
    o.value_set("Pick_To", m_comboTo->currentText().toStdString());
    // These three are stored as numbers taken from the accepted entries, unlike the edit boxes of
    // the other editors here, which go through `setText`.
    o.value_set_double("m_leWindowMin", acceptedNumber(m_leWindowMin));
    o.value_set_double("m_leWindowMax", acceptedNumber(m_leWindowMax));
    o.value_set_double("m_lePercent", acceptedNumber(m_lePercent));
    o.value_set_bool("m_chkUseHilbert", m_chkUseHilbert->isChecked());
    m_polygon->save(m_options);
}

void StreamItem_UI_EnergyOnset::refreshFromGather()
{
    // Both lists are refilled together, since source and output choose from the same stream pick
    // names.
    if (m_editor) refillPicks(this, {m_comboFrom, m_comboTo});
}

// ---- nearest time --------------------------------------------------------------------------

QWidget* StreamItem_UI_PickerTimeZero::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The third choice is "None" here but "NoSnap" in the snap editor. Both are stored as text
    // under "PickEvent", so the two spellings are not interchangeable.
    m_comboEvent = addEventCombo(grid, "Pick event", 0, this, {"Peak", "Trough", "None"});
    m_comboPick = addPickCombo(grid, "Pick name", 1, this, "Pick", "Pick_NearestTime");
    m_sliderShift = addSlider(panel, this, "Shift (ms)", 0, -200, 200,
                              o.value_get_double_clamped("Shift", 0, -1000, 1000));
    panel->addSpacing(20);
    m_chkApplyLimit = addCheck(panel, "Only make new pick if the pick changes MORE than following value", this,
                               "m_chk_apply_limit", SLOT(handleEditor()));
    GridLayoutWidget* limit = panel->addGridLayoutWidget(0, 3, 3);
    m_leLimit = addEdit(limit, "Minimum change value (ms)", 2, this, "m_le_limit", "30", SLOT(handleEditor()));
    m_polygon = addPolygon(panel, this);
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_PickerTimeZero::applyToItem()
{
    if (!m_editor) return;
    DataStore& o = *m_options;
    // The limit is kept even while its check box is off. Its keys, "m_le_limit" and
    // "m_chk_apply_limit", are spelled differently from the members, so renaming a member must not
    // carry over to them.
    setText(o, "m_le_limit", m_leLimit);
    o.value_set_bool("m_chk_apply_limit", m_chkApplyLimit->isChecked());
    o.value_set("PickEvent", m_comboEvent->currentText().toStdString());
    o.value_set("Pick", m_comboPick->currentText().toStdString());
    o.value_set_double("Shift", m_sliderShift->value());
    m_polygon->save(m_options);
}

void StreamItem_UI_PickerTimeZero::refreshFromGather()
{
    if (m_editor) refillPicks(this, {m_comboPick});
}

// ---- snap to event -------------------------------------------------------------------------

QWidget* StreamItem_UI_SnapToEvent::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 4, 4);
    m_comboFrom = addPickCombo(grid, "Source pick name", 0, this, "Pick_From", "Pick_User");
    m_comboTo = addPickCombo(grid, "Output pick name", 1, this, "Pick_To", "Pick_User");
    // "NoSnap" is offered next to the two event types and is stored like them as plain text, so
    // code reading "PickEvent" has to expect three values.
    m_comboEvent = addEventCombo(grid, "Event", 2, this, {"Peak", "Trough", "NoSnap"});
    m_sliderShift = addSlider(panel, this, "Pick shift, ms", 0, -50, 50, o.value_get_double("Shift", 0));
    m_polygon = addPolygon(panel, this);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_SnapToEvent::applyToItem()
{
    if (!m_editor) return;
    DataStore& o = *m_options;
    o.value_set("Pick_From", m_comboFrom->currentText().toStdString());
    o.value_set("Pick_To", m_comboTo->currentText().toStdString());
    o.value_set("PickEvent", m_comboEvent->currentText().toStdString());
    o.value_set_double("Shift", m_sliderShift->value());
}

// The polygon choices reach the record here, after each processed gather.
void StreamItem_UI_SnapToEvent::refreshFromGather()
{
    // This guard protects the polygon pointer as well as the two lists, because `save` below is
    // called through `m_polygon`, which is null until the panel is built.
    if (!m_editor) return;
    refillPicks(this, {m_comboFrom, m_comboTo});
    m_polygon->save(m_options);
}

}  // namespace Tarnwick
