/*
 * Builds the panels of six stream items that repair, remove, average, check, set or compute picks.
 * Each panel is made once, on first request, from the stored options, and `applyToItem` writes the
 * controls back under the same keys. Panels with number fields ask `panelAccepted` before anything
 * is written, so refused input leaves the store as it was. On a refresh from the gather, four of
 * the editors refill their pick names from the stream, and the averaging editor also rebuilds its
 * list of input versions around the current selection.
 */
#include "qt/Stream/streamitem_ui_pickedit.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream.h"
#include "data/Gather/stream_pickerqc.h"
#include "data/Gather/stream_pickvalue.h"
#include "data/Job/tracetablemodification.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// A choice index of the offset and polygon rows, limited to the three
// choices each offers.
int storedChoice(DataStore& o, const std::string& key) { return o.value_get_int_clamped(key, 0, 0, 2); }

// An offset limit as the trace selection reads it: a number limited to
// 0..100000, 0 when the text holds none. A stored text that the selection
// reads unchanged is shown as typed; any other the value the selection uses.
QString storedOffset(DataStore& o, const std::string& key, const char* defaultText)
{
    const std::string stored = o.value_get(key, defaultText);
    const char* end = nullptr;
    // `end` shows how far the number reaches. It stays at the start when there is no number, and
    // stops before any trailing characters, so both cases fail the `whole` test below.
    const double parsed = strtod_c(stored.c_str(), &end);
    const double used = o.value_get_double_clamped(key, 0.0, 0.0, 100000.0);
    const bool whole = end != stored.c_str() && *end == '\0';
    // A stored "250.50" equals the value used and keeps its typed form. A stored "-5" is limited
    // to 0 and a stored "150000" to 100000, so the limited number is shown instead.
    if (whole && parsed == used) return QString::fromStdString(stored);
    // Twelve significant digits keep a value such as 12345.675, which the usual six would round to
    // 12345.7.
    return QString::number(used, 'g', 12);
}

}  // namespace

// Pairs each editor with its item. The names do not always correspond:
// `StreamItem_UI_PickerKillOutlier` belongs to `Stream_KillOutlier`.
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_OutlierFix, Stream_OutlierFix)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_PickerQC, Stream_PickerQC)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_PickerSetValue, Stream_PickerSetValue)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_PickerKillOutlier, Stream_KillOutlier)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_V0_Plus_KZ, Stream_V0_Plus_KZ)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_PickAverage, Stream_PickAverage)

void StreamItem_UI_PickerQC::handleEdit() { Q_EMIT parametersModified(); }

// ---- outlier repair ------------------------------------------------------------------------

QWidget* StreamItem_UI_OutlierFix::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    addRedNote(panel, "Moveout required");
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The event is saved as its text, not as an index, so these words are part of the stored
    // format.
    m_comboEvent = addEventCombo(grid, "Pick event", 0, this, {"Peak", "Trough"});
    m_comboPick = addPickCombo(grid, "Pick name", 1, this, "Pick", "Pick_Threshhold");
    m_leOutlierDT = addEdit(grid, "Pick time change(ms)", 2, this, "m_leOutlierDT", "15", SLOT(handleHeaders()));
    m_leOutlierLoops = addEdit(grid, "Loop count", 3, this, "m_leOutlierLoops", "1", SLOT(handleHeaders()));
    m_chkKillOutliers = addCheck(grid, "Kill outliers", 4, this, "m_chkKillOutliers", SLOT(handleHeaders()));
    m_leOutlierKillDT =
        addEdit(grid, "Outlier kill radius(ms)", 5, this, "m_leOutlierKillDT", "200", SLOT(handleHeaders()));
    checkNumberOnAccept(m_leOutlierDT, QStringLiteral("Pick time change(ms)"), 5, 200);
    checkCountOnAccept(m_leOutlierLoops, QStringLiteral("Loop count"), 1, 10);
    checkNumberOnAccept(m_leOutlierKillDT, QStringLiteral("Outlier kill radius(ms)"), 5, 9900);
    // The radius is checked only while the box is ticked. A typed "3", below the lower end of 5,
    // blocks applying when killing is on; when it is off the text is accepted and stored as typed.
    askChecksWhile(m_leOutlierKillDT, [box = m_chkKillOutliers] { return box->isChecked(); });
    panel->addStretch(10);
    // Set only when every control exists. The combos are connected as they are added, and
    // `applyToItem` returns early as long as this is null.
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_OutlierFix::applyToItem()
{
    // Both tests come before the first write, so the six options are stored together or not at
    // all.
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    o.value_set("PickEvent", m_comboEvent->currentText().toStdString());
    o.value_set("Pick", m_comboPick->currentText().toStdString());
    setText(o, "m_leOutlierDT", m_leOutlierDT);
    setText(o, "m_leOutlierLoops", m_leOutlierLoops);
    o.value_set_bool("m_chkKillOutliers", m_chkKillOutliers->isChecked());
    setText(o, "m_leOutlierKillDT", m_leOutlierKillDT);
}

void StreamItem_UI_OutlierFix::refreshFromGather()
{
    // Only the list of names follows the stream. The typed fields keep what the user has entered,
    // even if it has not been applied.
    if (m_editor) m_comboPick->setStrings(pickNames(this));
}

// ---- outlier kill --------------------------------------------------------------------------

QWidget* StreamItem_UI_PickerKillOutlier::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_comboPick = addPickCombo(grid, "Pick name", 0, this, "Pick", "Pick_NearestTime");
    // Two sets of limits apply: the slider is built for -200..200, while the stored shift is held
    // to -1000..1000 before it is handed over. A stored 1500 reaches the slider as 1000. The
    // radius below works likewise, with 0..200 and 0..10000.
    m_sliderShift = addSlider(panel, this, "Shift (ms)", 0, -200, 200,
                              o.value_get_double_clamped("Shift", 0, -1000, 1000));
    m_sliderRadius = addSlider(panel, this, "Kill radius (ms)", 50, 0, 200,
                               o.value_get_double_clamped("Radius", 50, 0, 10000));
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_PickerKillOutlier::applyToItem()
{
    // This panel has no typed numbers to check, so an existing panel is enough for saving.
    if (!m_editor) return;
    DataStore& o = *m_options;
    o.value_set("Pick", m_comboPick->currentText().toStdString());
    o.value_set_double("Shift", m_sliderShift->value());
    o.value_set_double("Radius", m_sliderRadius->value());
}

void StreamItem_UI_PickerKillOutlier::refreshFromGather()
{
    if (m_editor) m_comboPick->setStrings(pickNames(this));
}

// ---- pick averaging ------------------------------------------------------------------------

QWidget* StreamItem_UI_PickAverage::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 4, 4);
    // The last argument keeps this combo from applying at once, and the deviation field is given
    // no slot. Together with the list they are applied by the button, so several versions can be
    // chosen before the item sees any of them.
    m_comboPick = addPickCombo(grid, "Output pick name", 0, this, "Pick", "Pick_Back3", false);
    m_leMaxStdDev = addEdit(grid, "Max standard deviation (ms)", 1, this, "m_leMaxStdDev", "20", nullptr);
    checkNumberOnAccept(m_leMaxStdDev, QStringLiteral("Max standard deviation (ms)"), 3, 1000);
    panel->addSpacing(30);
    panel->addLabel("Select input pick versions", 0, Qt::AlignCenter);
    m_listWidget = new QListWidget;
    m_listWidget->setSelectionMode(QAbstractItemView::MultiSelection);
    m_listWidget->setFixedHeight(150);
    panel->addWidget(m_listWidget, 1);
    // The list widget must exist before this call, which fills it and marks the stored versions.
    fillList(m_options->stringList_get("m_listWidget"));
    panel->addPushButton("Apply options", 0, this, SLOT(handleEditor()));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// Rebuilds the list in two passes: first the stream's names, then the chosen names missing from
// them. If the stream offers A and B while B and C are chosen, the list becomes A, B, C with B and
// C selected and a tooltip on C.
void StreamItem_UI_PickAverage::fillList(const std::vector<std::string>& chosen)
{
    const std::set<std::string> wanted(chosen.begin(), chosen.end());
    // Clearing deletes the items and the selection with them, so a caller that wants to keep the
    // selection must collect it first.
    m_listWidget->clear();
    std::set<std::string> listed;
    for (const QString& name : pickNames(this)) {
        // Giving the list as parent adds the item to it and makes the list its owner. This has to
        // come before `setSelected`, which has no effect on an item that is in no list.
        auto* item = new QListWidgetItem(name, m_listWidget);
        item->setSelected(wanted.count(name.toStdString()) != 0);
        listed.insert(name.toStdString());
    }
    // A chosen version that the stream does not offer now (its column is
    // absent from this merge or survey for the moment) stays listed and
    // chosen, so that applying writes it back instead of dropping it.
    for (const std::string& name : chosen) {
        // The insertion fails for a name the stream has already supplied and for one repeated in
        // `chosen`, so neither is listed twice.
        if (!listed.insert(name).second) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_listWidget);
        item->setToolTip(QStringLiteral("Not among the stream's pick names"));
        item->setSelected(true);
    }
}

// Needs the list widget, so it may be called only once the panel is built; both callers test
// `m_editor` first.
std::vector<std::string> StreamItem_UI_PickAverage::selectedVersions() const
{
    std::vector<std::string> selected;
    for (const QListWidgetItem* item : m_listWidget->selectedItems()) selected.push_back(item->text().toStdString());
    return selected;
}

void StreamItem_UI_PickAverage::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    o.value_set("Pick", m_comboPick->currentText().toStdString());
    setText(o, "m_leMaxStdDev", m_leMaxStdDev);
    // The stored order first, so that an unchanged selection is written back
    // as it was loaded; then the versions chosen since, as the list reports them.
    const std::vector<std::string> selected = selectedVersions();
    // With C, A, B stored and A, C, D selected, the first loop keeps C and A in their stored order
    // and drops B, and the second appends D. The second search in each step removes duplicates.
    std::vector<std::string> versions;
    for (const std::string& name : o.stringList_get("m_listWidget"))
        if (std::find(selected.begin(), selected.end(), name) != selected.end() &&
            std::find(versions.begin(), versions.end(), name) == versions.end())
            versions.push_back(name);
    for (const std::string& name : selected)
        if (std::find(versions.begin(), versions.end(), name) == versions.end()) versions.push_back(name);
    o.stringList_set("m_listWidget", versions);
}

void StreamItem_UI_PickAverage::refreshFromGather()
{
    if (!m_editor) return;
    m_comboPick->setStrings(pickNames(this));
    // The selection is copied into a vector before `fillList` clears the widget, so choices not
    // yet applied survive the refresh.
    fillList(selectedVersions());
}

// ---- STA/LTA check -------------------------------------------------------------------------

QWidget* StreamItem_UI_PickerQC::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutGroupBox* box = panel->addGridLayoutGroupBox("STA/LTA", 0, 3, 3);
    m_comboName = addPickCombo(box, "Pick version", 0, this, "m_comboName", "Pick_User");
    // The fields and the check box report to `handleEdit`, which only emits `parametersModified`,
    // whereas the pick combo above goes to `handleEditor`.
    m_leWindowSTA = addEdit(box, "Short window (ms)", 1, this, "m_leWindowSTA", "50", SLOT(handleEdit()));
    m_leWindowLTA = addEdit(box, "Long window (ms)", 2, this, "m_leWindowLTA", "200", SLOT(handleEdit()));
    m_leHeaderName = addEdit(box, "Output header name", 3, this, "m_leHeaderName", "STA_LTA", SLOT(handleEdit()));
    checkNumberOnAccept(m_leWindowSTA, QStringLiteral("Short window (ms)"), 10, 500);
    checkNumberOnAccept(m_leWindowLTA, QStringLiteral("Long window (ms)"), 20, 5000);
    // Ties the two windows together beyond their own ranges. With a short window of 50 the long
    // one must be at least 60, although 20 would pass its own check. The single-field checks come
    // first because this one uses the number in the short field.
    checkAtLeastAbove(m_leWindowLTA, QStringLiteral("Long window (ms)"), m_leWindowSTA, 10,
                      QStringLiteral("the short window plus 10 ms"));
    m_chkKill = addCheck(box, "Kill picks", 4, this, "m_chkKill", SLOT(handleEdit()));
    m_sliderCutoff = addSlider(panel, this, "STA/LTA cutoff", 2, 0.5, 4, m_options->value_get_double("m_sliderCutoff", 2));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_PickerQC::applyToItem()
{
    // The long window field is null until `editorWidget` has run, so this covers the case without
    // a panel as well as refused input.
    if (!m_leWindowLTA || !panelAccepted()) return;
    DataStore& o = *m_options;
    setText(o, "m_leWindowSTA", m_leWindowSTA);
    setText(o, "m_leWindowLTA", m_leWindowLTA);
    setText(o, "m_leHeaderName", m_leHeaderName);
    o.value_set("m_comboName", m_comboName->currentText().toStdString());
    o.value_set_bool("m_chkKill", m_chkKill->isChecked());
    o.value_set_double("m_sliderCutoff", m_sliderCutoff->value());
}

void StreamItem_UI_PickerQC::refreshFromGather()
{
    if (m_leWindowLTA) m_comboName->setStrings(pickNames(this));
}

// ---- set pick value ------------------------------------------------------------------------

QWidget* StreamItem_UI_PickerSetValue::editorWidget()
{
    if (m_editor) return m_editor;
    DataStore& o = *m_options;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 4, 4);
    m_leValue = addEdit(grid, "Value", 0, this, "Value", "-9999", SLOT(handleChange()));
    checkNumberOnAccept(m_leValue, QStringLiteral("Value"), -9999, 99999);

    // The stream's gather iterator reads the offsets as the trace table job
    // does.
    m_offsets = new OffsetRangeWidget_Grid(*grid, 1, TraceTableModification::declaredOptions());
    // The grid becomes the parent and deletes the helper along with itself. The same holds for the
    // polygon rows below.
    m_offsets->setParent(grid);
    m_offsets->m_comboMethod->setCurrentIndex(storedChoice(o, "Offset_Method"));
    m_offsets->m_leMinOffset->setText(storedOffset(o, "MinOffset", "0"));
    m_offsets->m_leMaxOffset->setText(storedOffset(o, "MaxOffset", "20000"));

    // The polygon rows start from the row value held by the offset rows, so the offset rows must
    // be built first.
    m_polygons = new PolygonActionWidget_Grid(*grid, m_offsets->m_row);
    m_polygons->setParent(grid);
    m_polygons->m_comboShot->setCurrentIndex(storedChoice(o, "Polygon_ShotMethod"));
    m_polygons->m_comboStation->setCurrentIndex(storedChoice(o, "Polygon_StationMethod"));
    m_polygons->m_comboCdp->setCurrentIndex(storedChoice(o, "Polygon_CdpMethod"));

    // Connected once the stored choices show, so that showing them announces nothing.
    connect(m_offsets, SIGNAL(changed()), this, SLOT(handleChange()));
    connect(m_polygons, SIGNAL(changed()), this, SLOT(handleChange()));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_PickerSetValue::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    // The two row groups write their own options to the store; only the value field is saved here
    // directly.
    m_polygons->save(m_options);
    m_offsets->save(m_options);
    setText(*m_options, "Value", m_leValue);
}

void StreamItem_UI_PickerSetValue::refreshFromGather() {}

// ---- V0 + kZ -------------------------------------------------------------------------------

QWidget* StreamItem_UI_V0_Plus_KZ::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    addRedNote(panel, "Output pick generated by V0 + k Z velocity field");
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_comboPick = addPickCombo(grid, "Pick name", 0, this, "Pick", "Pick_Threshhold");
    m_le_ztop = addEdit(grid, "Elevation at which V is V0", 1, this, "m_le_ztop", "300", SLOT(handleHeaders()));
    m_le_v0 = addEdit(grid, "V0", 2, this, "m_le_v0", "1000", SLOT(handleHeaders()));
    m_le_k = addEdit(grid, "k ", 3, this, "m_le_k", "1", SLOT(handleHeaders()));
    // The lower ends keep both V0 and k above zero, while the elevation may be negative, down to
    // -20000.
    checkNumberOnAccept(m_le_ztop, QStringLiteral("Elevation at which V is V0"), -20000, 20000);
    checkNumberOnAccept(m_le_v0, QStringLiteral("V0"), 100, 20000);
    checkNumberOnAccept(m_le_k, QStringLiteral("k"), 0.01, 10);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_V0_Plus_KZ::applyToItem()
{
    // A refused number also holds back the pick name, so a new output name is never stored with
    // the old velocity values.
    if (!m_editor || !panelAccepted()) return;
    DataStore& o = *m_options;
    setText(o, "m_le_ztop", m_le_ztop);
    setText(o, "m_le_v0", m_le_v0);
    setText(o, "m_le_k", m_le_k);
    o.value_set("Pick", m_comboPick->currentText().toStdString());
}

void StreamItem_UI_V0_Plus_KZ::refreshFromGather() {}

}  // namespace Tarnwick
