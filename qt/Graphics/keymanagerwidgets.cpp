#include "qt/Graphics/keymanagerwidgets.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QVBoxLayout>

#include <iostream>
#include <utility>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Graphics/keymanagerwidgets";

constexpr const char* kDefaultVersion = "Default";
constexpr int kLetterCount = 26;
constexpr int kFirstLetter = 65;  // Qt::Key_A
// The finish codes of a line handler that takes keys.
constexpr int kFinishAdd = 1000;
constexpr int kFinishKill = 1001;
constexpr int kNoKey = -9999;

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- names -----------------------------------------------------------------------------

QStringList PickerHotKeyWidget::keyActions()
{
    using namespace Hdr::Action;
    return {QString(),
            AddPicksToTheRight,
            AddPicksToTheLeft,
            AddPicksBothDirections,
            AddSinglePick,
            AddSinglePickNoSnap,
            AddPicksNearestTime0,
            AddPicksNearestCursorTime,
            HorizontalScrollShiftLeft,
            HorizontalScrollShiftRight,
            ToggleSelectedProcess,
            TogglePicksVisible,
            ToggleDGFOnOff,
            OpenDraggerDialog,
            TraceFrequencyAnalysis,
            FlipPolarity,
            MoveToPredictedLocationDelayTime,
            MoveToPredictedLocationModelFree,
            UnkillTracesOnThisGather,
            KillTrace,
            KillShotStation,
            KillPicksToTheRight,
            KillPicksToTheLeft,
            KillPicksBothDirections,
            KillSinglePick,
            PolyLineAddOrStart,
            PolyLineFinishAddPicksSnapToEvent,
            PolyLineFinishAddPicksNoSnap,
            PolyLineFinishKillingPicks,
            PolyLineFinishKillingTraces,
            MoveToNextGroup,
            MoveToPriorGroup,
            MoveToNextGather,
            MoveToPriorGather,
            DXDYIncreaseDX,
            DXDYDecreaseDX,
            DXDYIncreaseDY,
            DXDYDecreaseDY};
}

QStringList PickerHotKeyWidget::leftButtonActions()
{
    using namespace Hdr::Action;
    return {MultilineAddPicksSnapToEvent, MultilineAddPicksNoSnap, MultipleLineSegmentKillPicks,
            MultipleLineSegmentKillTraces};
}

void PickerHotKeyWidget::writeDefaultBindings(DataStore& record)
{
    using namespace Hdr::Action;
    const std::pair<const char*, const char*> bindings[] = {
        {"A", AddPicksToTheRight},
        {"B", KillPicksToTheLeft},
        {"D", AddPicksToTheLeft},
        {"G", ToggleDGFOnOff},
        {"M", AddSinglePick},
        {"N", AddPicksBothDirections},
        {"P", FlipPolarity},
        {"Q", MoveToPredictedLocationDelayTime},
        {"W", KillSinglePick},
        {"Z", AddPicksNearestTime0},
        {Hdr::Mouse::LeftButton, MultilineAddPicksSnapToEvent},
    };
    for (const auto& [key, action] : bindings) record.value_set(key, action);
}

std::string PickerHotKeyWidget::letterKey(int index) { return std::string(1, static_cast<char>('A' + index)); }

// ---- construction --------------------------------------------------------------------------

PickerHotKeyWidget::PickerHotKeyWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0),
      m_merge(merge),
      m_controls(std::make_shared<DataStore>()),
      m_picker(std::make_shared<Picker>()),
      m_pickTable(Hdr::Trace),
      m_pickColumn(Hdr::Pick_User)
{
    m_picker->setPickColumn(m_pickTable, m_pickColumn);
    m_picker->m_allTraces = false;

    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 0, 0);
    row->addLabel(QStringLiteral("Version"), 0, Qt::AlignCenter);
    m_combo_version = row->addComboStringList(10, this, SLOT(handle_version()));
    row->addPushButton(QStringLiteral("New"), 0, this, SLOT(new_version()));
    row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(reload_version()));

    GridLayoutGroupBox* options = addGridLayoutGroupBox(QStringLiteral("Pick options"), 0, 3, 3);
    QStringList events;
    for (const auto& name : Picker::snapModeNames()) events << qs(name);
    m_combo_event = options->addLabeledComboStringListItems(QStringLiteral("Pick event"), 0, events, this,
                                                            SLOT(handleEventCombo()));
    m_chk_pickHidden = options->addCheckBox(QStringLiteral("Pick hidden traces"), 1, 1);
    m_chk_pickHidden->setChecked(true);
    m_combo_leftButton = options->addLabeledComboStringListItems(QStringLiteral("Left button"), 2,
                                                                 leftButtonActions(), this,
                                                                 SLOT(handleLeftMouseCombo()));

    GridLayoutWidget* keys = addGridLayoutWidget(0, 0, 0);
    const QStringList actions = keyActions();
    for (int i = 0; i < kLetterCount; ++i) {
        keys->addLabel(qs(letterKey(i)), i, 0);
        m_keyCombos.push_back(keys->addComboStringList(i, 1, this, SLOT(handleKeyCombo())));
        m_keyCombos.back()->setStrings(actions);
    }
    keys->m_layout->setColumnStretch(0, 0);
    keys->m_layout->setColumnStretch(1, 5);
    addStretch(10);

    Tools_Qt::adjustFontSize(this, -1, true);

    if (m_merge) {
        handle_pick_event();
        connect(m_merge.get(), SIGNAL(signal_pick_event()), this, SLOT(handle_pick_event()));
    }
    reload_version();
    load_options();
    connect(&Messenger::instance(), SIGNAL(ipc_pickControlsChanged()), this, SLOT(ipc_pickControlsChanged()));
}

PickerHotKeyWidget::~PickerHotKeyWidget() = default;

// ---- bindings ------------------------------------------------------------------------------------

std::string PickerHotKeyWidget::versionName() const
{
    const std::string name = m_combo_version ? m_combo_version->currentText().toStdString() : std::string();
    return name.empty() ? std::string(kDefaultVersion) : name;
}

void PickerHotKeyWidget::showAction(ComboStringList* combo, const QString& text)
{
    const int found = text.isEmpty() ? -1 : combo->findText(text, Qt::MatchFixedString);
    combo->m_reloading = true;
    combo->setCurrentIndex(found >= 0 ? found : 0);
    combo->m_reloading = false;
}

void PickerHotKeyWidget::load_options()
{
    const std::string version = versionName();
    m_controls = VelmoraAppData::instance().pickerControls_get(version);
    if (!m_controls) {
        VELMORA_REPORT("tree.get() == nullptr");
        m_controls = std::make_shared<DataStore>();
    }
    if (m_controls->value_keys().empty()) {
        writeDefaultBindings(*m_controls);
        VelmoraAppData::instance().pickerControls_set(version, m_controls);
    }
    const QString left = qs(m_controls->value_get(Hdr::Mouse::LeftButton, Hdr::Action::MultilineAddPicksSnapToEvent));
    showAction(m_combo_leftButton, left);
    for (int i = 0; i < kLetterCount; ++i)
        showAction(m_keyCombos[static_cast<size_t>(i)], qs(m_controls->value_get(letterKey(i), std::string())));
}

void PickerHotKeyWidget::save()
{
    VelmoraAppData::instance().pickerControls_set(versionName(), m_controls);
    Q_EMIT hotKeysChanged();
    Q_EMIT Messenger::instance().ipc_pickControlsChanged();
}

void PickerHotKeyWidget::handle_version() { load_options(); }

void PickerHotKeyWidget::new_version()
{
    bool ok = false;
    const QString name = AskUser::instance().text(this, QStringLiteral("New picker control version"),
                                                  QStringLiteral("Version name"), QString(), &ok);
    if (!ok || name.isEmpty()) return;
    VelmoraAppData::instance().pickerControls_set(name.toStdString(), m_controls->clone());
    reload_version();
    m_combo_version->selectText(name);
    load_options();
}

void PickerHotKeyWidget::reload_version()
{
    QStringList names;
    for (const auto& name : VelmoraAppData::instance().pickerControls_versions()) names << qs(name);
    m_combo_version->setStrings(names);
    load_options();
}

void PickerHotKeyWidget::save_options() {}

void PickerHotKeyWidget::handleKeyCombo()
{
    auto* combo = qobject_cast<ComboStringList*>(sender());
    if (!combo) {
        qDebug() << "pSender = 0";
        return;
    }
    for (int i = 0; i < kLetterCount; ++i) {
        if (m_keyCombos[static_cast<size_t>(i)] != combo) continue;
        m_controls->value_set(letterKey(i), combo->currentText().toStdString());
        save();
        return;
    }
}

void PickerHotKeyWidget::handleLeftMouseCombo()
{
    m_controls->value_set(Hdr::Mouse::LeftButton, m_combo_leftButton->currentText().toStdString());
    save();
}

void PickerHotKeyWidget::handleRightMouseCombo() {}

void PickerHotKeyWidget::ipc_pickControlsChanged() { load_options(); }

// ---- pick event ------------------------------------------------------------------------------------

void PickerHotKeyWidget::handleEventCombo()
{
    if (!m_merge) return;
    const auto info = m_merge->dataStore();
    if (!info) return;
    info->value_set(Hdr::PickEvent, m_combo_event->currentText().toStdString());
    m_merge->modelGrid_save();
    Q_EMIT m_merge->signal_pick_event();
}

void PickerHotKeyWidget::handle_pick_event()
{
    if (!m_merge) return;
    const auto info = m_merge->dataStore();
    if (!info) return;
    // A name the combo does not offer leaves it as it is.
    m_combo_event->selectText(qs(info->value_get(Hdr::PickEvent, Hdr::Peak)));
}

int PickerHotKeyWidget::snapMode() const
{
    return Picker::snapModeFromName(m_combo_event->currentText().toStdString());
}

// ---- keys ----------------------------------------------------------------------------------------------

QString PickerHotKeyWidget::keyName(int key) const
{
    switch (key) {
        case Qt::Key_Space:
        case Qt::Key_Right: return QString::fromLatin1(Hdr::Action::MoveToNextGroup);
        case Qt::Key_Left: return QString::fromLatin1(Hdr::Action::MoveToPriorGroup);
        case Qt::Key_Up: return QString::fromLatin1(Hdr::Action::MoveToNextGather);
        case Qt::Key_Down: return QString::fromLatin1(Hdr::Action::MoveToPriorGather);
        default: break;
    }
    if (key >= kFirstLetter && key < kFirstLetter + kLetterCount)
        return m_keyCombos[static_cast<size_t>(key - kFirstLetter)]->currentText();
    return QString();
}

void PickerHotKeyWidget::setPolyLineKeys(const std::shared_ptr<PolyLineUIH>& line)
{
    if (!line) return;
    line->Key_Add = kNoKey;
    line->Key_EndPick_Snap = kNoKey;
    line->Key_EndPick_NoSnap = kNoKey;
    line->Key_EndPick_Alt1 = kNoKey;
    line->Key_EndPick_Alt2 = kNoKey;
    using namespace Hdr::Action;
    for (int i = 0; i < kLetterCount; ++i) {
        const std::string action = m_controls->value_get(letterKey(i), std::string());
        const int code = kFirstLetter + i;
        if (action == PolyLineAddOrStart) line->Key_Add = code;
        else if (action == PolyLineFinishAddPicksSnapToEvent) line->Key_EndPick_Snap = code;
        else if (action == PolyLineFinishAddPicksNoSnap) line->Key_EndPick_NoSnap = code;
        else if (action == PolyLineFinishKillingPicks) line->Key_EndPick_Alt1 = code;
        else if (action == PolyLineFinishKillingTraces) line->Key_EndPick_Alt2 = code;
    }
}

// ---- pick operations -----------------------------------------------------------------------------------

void PickerHotKeyWidget::prepare(const std::shared_ptr<Gather>& gather, const std::string& table,
                                 const std::string& column, bool clearFlags)
{
    m_pickTable = table;
    m_pickColumn = column;
    m_picker->setPickColumn(table, column);
    m_picker->m_allTraces = m_chk_pickHidden->isChecked();
    if (gather && clearFlags) gather->setFlag(Hdr::PickModified, false);
}

bool PickerHotKeyWidget::pick_single(const std::shared_ptr<Gather>& gather, const std::shared_ptr<KeyClickUIH>& key,
                                     const std::string& table, const std::string& column)
{
    prepare(gather, table, column);
    if (!gather || !key) return false;
    if (gather->headerExists(Hdr::Trace, Hdr::TimeWindow_TimeShift)) return false;

    const double x = key->WorldX;
    const double t = key->WorldY;
    const int snap = snapMode();
    const std::string action = keyName(key->Key).toStdString();
    Picker& p = *m_picker;
    using namespace Hdr::Action;
    int32_t count = 0;
    if (action == AddPicksNearestCursorTime) count = p.snapAllPicks(gather, t, snap) ? 1 : 0;
    else if (action == AddPicksNearestTime0) count = p.snapAllPicks(gather, 0.0, snap) ? 1 : 0;
    else if (action == AddSinglePick) count = p.snapNearestTrace(gather, x, t, snap) ? 1 : 0;
    else if (action == AddSinglePickNoSnap) count = p.snapNearestTrace(gather, x, t, Picker::kNoSnap) ? 1 : 0;
    else if (action == AddPicksToTheRight) count = p.trackPicksRight(gather, x, t, snap);
    else if (action == AddPicksToTheLeft) count = p.trackPicksLeft(gather, x, t, snap);
    else if (action == AddPicksBothDirections)
        count = p.trackPicksRight(gather, x, t, snap) + p.trackPicksLeft(gather, x, t, snap);
    else if (action == KillSinglePick) count = p.setPickNearestTrace(gather, x, Picker::kNoPick) ? 1 : 0;
    else if (action == KillPicksToTheRight) count = p.setPicksRight(gather, x, Picker::kNoPick);
    else if (action == KillPicksToTheLeft) count = p.setPicksLeft(gather, x, Picker::kNoPick);
    else if (action == KillPicksBothDirections)
        count = p.setPicksLeft(gather, x, Picker::kNoPick) + p.setPicksRight(gather, x, Picker::kNoPick);
    else
        return true;  // an action of the window, or a key without one
    return count > 0;
}

bool PickerHotKeyWidget::pick_click(const std::shared_ptr<Gather>& gather, const std::shared_ptr<MouseClickUIH>& click,
                                    const std::string& table, const std::string& column)
{
    prepare(gather, table, column);
    return gather && click;
}

bool PickerHotKeyWidget::pick_poly(const std::shared_ptr<Gather>& gather, const std::shared_ptr<PolyLineUIH>& line,
                                   const std::string& table, const std::string& column)
{
    // The flags are cleared in the pass over the traces where the line
    // writes picks, else at once.
    prepare(gather, table, column, false);
    const auto clearFlags = [&gather] {
        if (gather) gather->setFlag(Hdr::PickModified, false);
    };
    if (!gather || !line) {
        clearFlags();
        return false;
    }
    if (!gather->headerExists(table, column)) {
        clearFlags();
        std::cout << "PickerHotKeyWidget::pick_poly bad 2 " << std::endl;
        return false;
    }

    bool add = false;
    bool clear = false;
    bool killTraces = false;
    bool snap = true;
    if (line->KeyPicking) {
        add = line->EventCode == kFinishAdd;
        clear = line->EventCode == kFinishKill;
        snap = line->Snap;
    }
    if (line->MousePicking && line->Button == static_cast<int>(Qt::LeftButton)) {
        using namespace Hdr::Action;
        const std::string left = m_combo_leftButton->currentText().toStdString();
        clear = left == MultipleLineSegmentKillPicks;
        killTraces = left == MultipleLineSegmentKillTraces;
        if (left == MultilineAddPicksSnapToEvent || left == MultilineAddPicksNoSnap) add = true;
        if (left == MultilineAddPicksNoSnap) snap = false;
    } else {
        killTraces = clear;
    }

    const int32_t n = gather->traceCount();
    if (killTraces) {
        clearFlags();
        const int32_t counter = gather->headerIndex(Hdr::Trace, Hdr::Counter);
        const int32_t connection = gather->headerIndex(Hdr::Trace, Hdr::ConnectionID);
        if (counter < 0 || connection < 0) return false;
        std::vector<std::pair<int64_t, int64_t>> traces;
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *gather->m_traceList[static_cast<size_t>(i)];
            bool inside = false;
            line->valueAt(t.m_displayPosition, inside);
            if (inside) traces.emplace_back(t.getHeaderInt64(connection), t.getHeaderInt64(counter));
        }
        if (!traces.empty() && m_merge) m_merge->traces_kill(traces, true);
        return false;
    }

    static const std::string modifiedKey(Hdr::PickModified);
    const int32_t slot = gather->headerIndex(table, column);
    const int mode = snapMode();
    int32_t changed = 0;
    const auto& traces = gather->m_traceList;
    for (size_t i = 0; i < traces.size(); ++i) {
        const auto& trace = traces[i];
        if (!trace) continue;
        Trace& t = *trace;
        bool& modified = t.m_flags[modifiedKey];
        modified = false;
        if (static_cast<int32_t>(i) >= n || !(clear || add)) continue;  // spares are only cleared
        bool inside = false;
        const double time = line->valueAt(t.m_displayPosition, inside);
        if (!inside) continue;
        if (clear) t.setHeader(slot, Picker::kNoPick);
        if (add && snap)
            m_picker->snapPick(trace, mode, time, slot);
        else if (add)
            t.setHeader(slot, time - t.m_timeShift);
        modified = true;
        ++changed;
    }
    return changed > 0;
}

}  // namespace Tarnwick
