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
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <initializer_list>
#include <iostream>
#include <mutex>
#include <utility>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Graphics/keymanagerwidgets";

constexpr const char* kDefaultVersion = "Default";
constexpr int kLetterCount = LetterKeys::kCount;
constexpr int kFirstLetter = LetterKeys::kFirstCode;
// Rows of a two-column letter grid.
constexpr int kRowsPerColumn = 13;
// The finish codes of a line handler that takes keys.
constexpr int kFinishAdd = 1000;
constexpr int kFinishKill = 1001;
constexpr int kNoKey = -9999;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The empty entry (no action) and then the actions.
QStringList withEmptyEntry(std::initializer_list<const char*> actions)
{
    QStringList list{QString()};
    for (const char* action : actions) list << QString::fromLatin1(action);
    return list;
}

// The stored text, empty when absent; unlike `value_get` it adds no key.
QString storedText(DataStore& record, const std::string& key)
{
    return record.value_exists(key) ? qs(record.value_get(key, std::string())) : QString();
}

// The combo box a slot was called from; null, with a debug note, when the
// sender is none.
ComboStringList* senderCombo(QObject* from)
{
    auto* combo = qobject_cast<ComboStringList*>(from);
    if (!combo) qDebug() << "pSender = 0";
    return combo;
}

}  // namespace

// ---- letter keys ---------------------------------------------------------------------

std::string LetterKeys::name(int index) { return std::string(1, static_cast<char>('A' + index)); }

std::vector<ComboStringList*> LetterKeys::place(QGridLayout* grid, int columns, const QStringList& actions)
{
    std::vector<ComboStringList*> combos;
    combos.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        const int row = columns == 2 ? i % kRowsPerColumn : i;
        const int column = columns == 2 ? 2 * (i / kRowsPerColumn) : 0;
        grid->addWidget(new QLabel(qs(name(i))), row, column, Qt::AlignLeft | Qt::AlignVCenter);
        auto* combo = new ComboStringList(actions);
        grid->addWidget(combo, row, column + 1);
        combos.push_back(combo);
    }
    return combos;
}

void LetterKeys::show(ComboStringList* combo, const QString& text, Qt::MatchFlags match)
{
    const int found = text.isEmpty() ? -1 : combo->findText(text, match);
    combo->m_reloading = true;
    combo->setCurrentIndex(found >= 0 ? found : 0);
    combo->m_reloading = false;
}

void LetterKeys::showAll(const std::vector<ComboStringList*>& combos, DataStore& record)
{
    for (size_t i = 0; i < combos.size(); ++i)
        show(combos[i], storedText(record, name(static_cast<int>(i))));
}

int LetterKeys::indexOf(const std::vector<ComboStringList*>& combos, const QObject* combo)
{
    for (size_t i = 0; i < combos.size(); ++i)
        if (combos[i] == combo) return static_cast<int>(i);
    return -1;
}

QString LetterKeys::text(const std::vector<ComboStringList*>& combos, int key)
{
    const int index = key - kFirstCode;
    if (index < 0 || index >= static_cast<int>(combos.size())) return QString();
    return combos[static_cast<size_t>(index)]->currentText();
}

std::shared_ptr<DataStore> LetterKeys::bindingsRecord(const std::string& key, const Bindings& defaults,
                                                      const char* nullReport)
{
    VelmoraAppData& app = VelmoraAppData::instance();
    std::lock_guard<std::recursive_mutex> lock(app.mutex());
    std::shared_ptr<DataStore> record = app.defaults_get()->tree_get(key);
    if (!record) {
        VELMORA_REPORT(nullReport);
        record = std::make_shared<DataStore>();
    }
    if (record->value_keys().empty())
        for (const auto& [name, action] : defaults) record->value_set(name, action);
    return record;
}

void LetterKeys::store(DataStore& record, const std::string& key, const QString& text)
{
    std::lock_guard<std::recursive_mutex> lock(VelmoraAppData::instance().mutex());
    record.value_set(key, text.toStdString());
}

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
    m_keyCombos = LetterKeys::place(keys->m_layout, 1, keyActions());
    for (ComboStringList* combo : m_keyCombos)
        connect(combo, SIGNAL(currentChanged()), this, SLOT(handleKeyCombo()));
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
        // The default bindings are written again at the next load while
        // they are not stored.
        static_cast<void>(VelmoraAppData::instance().pickerControls_set(version, m_controls));
    }
    const QString left = qs(m_controls->value_get(Hdr::Mouse::LeftButton, Hdr::Action::MultilineAddPicksSnapToEvent));
    // Stored actions match ignoring case here.
    LetterKeys::show(m_combo_leftButton, left, Qt::MatchFixedString);
    for (int i = 0; i < kLetterCount; ++i) {
        const QString action = qs(m_controls->value_get(LetterKeys::name(i), std::string()));
        LetterKeys::show(m_keyCombos[static_cast<size_t>(i)], action, Qt::MatchFixedString);
    }
}

void PickerHotKeyWidget::save()
{
    VelmoraAppData& app = VelmoraAppData::instance();
    saveLanded(this, QStringLiteral("Hot keys not saved"), QStringLiteral("picker controls"),
               app.pickerControls_path(), app.pickerControls_set(versionName(), m_controls));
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
    VelmoraAppData& app = VelmoraAppData::instance();
    if (!saveLanded(this, QStringLiteral("Hot keys not saved"), QStringLiteral("picker controls"),
                    app.pickerControls_path(), app.pickerControls_set(name.toStdString(), m_controls->clone())))
        return;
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
    auto* combo = senderCombo(sender());
    if (!combo) return;
    const int i = LetterKeys::indexOf(m_keyCombos, combo);
    if (i < 0) return;
    m_controls->value_set(LetterKeys::name(i), combo->currentText().toStdString());
    save();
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
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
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
    return LetterKeys::text(m_keyCombos, key);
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
        const std::string action = m_controls->value_get(LetterKeys::name(i), std::string());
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
        // Written through the key each time: the picker may add flags of
        // its own meanwhile.
        t.m_flags[modifiedKey] = false;
        if (static_cast<int32_t>(i) >= n || !(clear || add)) continue;  // spares are only cleared
        bool inside = false;
        const double time = line->valueAt(t.m_displayPosition, inside);
        if (!inside) continue;
        if (clear) t.setHeader(slot, Picker::kNoPick);
        if (add && snap)
            m_picker->snapPick(trace, mode, time, slot);
        else if (add)
            t.setHeader(slot, time - t.m_timeShift);
        t.m_flags[modifiedKey] = true;
        ++changed;
    }
    return changed > 0;
}

// ---- semblance keys and mouse buttons ---------------------------------------------------------------

QStringList SemblanceHotKeyWidget::keyActions()
{
    using namespace Hdr::Action;
    return withEmptyEntry({AddPick, AddPickSnapToPeak, DeletePick, ToggleInterpolatedFunction, ToggleMapMoveFunction,
                           SelectAnalysisTime, AutoPickOptimalVAndEta, AddPickSnapToHorizonPeak,
                           ToggleGatherMouseTracking});
}

QStringList SemblanceHotKeyWidget::mouseActions()
{
    using namespace Hdr::Action;
    return withEmptyEntry({AddPick, AddPickSnapToPeak, DeletePick});
}

QStringList SemblanceHotKeyWidget::mouseButtons()
{
    using namespace Hdr::Mouse;
    QStringList names = withEmptyEntry({LeftClick, RightClick, MiddleClick, LeftClickShift, RightClickShift,
                                        MiddleClickShift});
    names.removeFirst();
    return names;
}

const LetterKeys::Bindings& SemblanceHotKeyWidget::defaultKeyBindings()
{
    using namespace Hdr::Action;
    static const LetterKeys::Bindings bindings = {
        {"A", AddPick},
        {"D", DeletePick},
        {"M", ToggleMapMoveFunction},
        {"N", ToggleInterpolatedFunction},
        {"P", AutoPickOptimalVAndEta},
        {"Q", AddPickSnapToPeak},
        {"W", ToggleGatherMouseTracking},
    };
    return bindings;
}

const LetterKeys::Bindings& SemblanceHotKeyWidget::defaultMouseBindings()
{
    using namespace Hdr::Action;
    static const LetterKeys::Bindings bindings = {
        {Hdr::Mouse::LeftClick, AddPick},
        {Hdr::Mouse::RightClick, DeletePick},
        {Hdr::Mouse::MiddleClick, DeletePick},
    };
    return bindings;
}

SemblanceHotKeyWidget::SemblanceHotKeyWidget()
    : m_tree(LetterKeys::bindingsRecord("SemblanceHotKeys", defaultKeyBindings(), "m_tree.get() == nullptr")),
      m_treeMouse(LetterKeys::bindingsRecord("SemblanceMouseAction", defaultMouseBindings(),
                                             "m_treeMouse.get() == nullptr"))
{
    auto* keys = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* keyGrid = keys->addGridLayoutWidget(0, 0, 0);
    m_keyCombos = LetterKeys::place(keyGrid->m_layout, 2, keyActions());
    LetterKeys::showAll(m_keyCombos, *m_tree);
    for (ComboStringList* combo : m_keyCombos)
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboChanged(int)));
    const int keyStretches[] = {0, 5, 1, 5};
    for (int c = 0; c < 4; ++c) keyGrid->m_layout->setColumnStretch(c, keyStretches[c]);
    keys->addStretch(10);
    addTab(keys, QStringLiteral("Keys"));

    auto* mouse = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* mouseGrid = mouse->addGridLayoutWidget(0, 0, 0);
    const QStringList buttons = mouseButtons();
    const QStringList actions = mouseActions();
    for (int i = 0; i < buttons.size(); ++i) {
        mouseGrid->addLabel(buttons[i], i, 0);
        ComboStringList* combo = mouseGrid->addComboStringList(i, 1);
        combo->setStrings(actions);
        LetterKeys::show(combo, storedText(*m_treeMouse, buttons[i].toStdString()));
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboMouseChanged(int)));
        m_mouseCombos.push_back(combo);
        mouseGrid->addLabel(QStringLiteral(" "), i, 2);
    }
    mouseGrid->m_layout->setColumnStretch(0, 0);
    mouseGrid->m_layout->setColumnStretch(1, 5);
    mouse->addStretch(10);
    addTab(mouse, QStringLiteral("Mouse"));

    Tools_Qt::adjustFontSize(this, -1, true);
}

SemblanceHotKeyWidget::~SemblanceHotKeyWidget() = default;

QString SemblanceHotKeyWidget::keyName(int key) const { return LetterKeys::text(m_keyCombos, key); }

void SemblanceHotKeyWidget::handleComboChanged(int)
{
    auto* combo = senderCombo(sender());
    if (!combo) return;
    const int i = LetterKeys::indexOf(m_keyCombos, combo);
    if (i >= 0) LetterKeys::store(*m_tree, LetterKeys::name(i), combo->currentText());
    saveDefaults(this);
    Q_EMIT hotKeysChanged();
}

void SemblanceHotKeyWidget::handleComboMouseChanged(int)
{
    auto* combo = senderCombo(sender());
    if (!combo) return;
    const int i = LetterKeys::indexOf(m_mouseCombos, combo);
    if (i < 0) return;
    LetterKeys::store(*m_treeMouse, mouseButtons()[i].toStdString(), combo->currentText());
    saveDefaults(this);
}

// ---- group-box panels ---------------------------------------------------------------------------------

HotKeyGroupBox::HotKeyGroupBox(const QString& title, const std::string& recordKey,
                               const LetterKeys::Bindings& defaults, bool saveOnChange)
    : QGroupBox(title),
      m_tree(LetterKeys::bindingsRecord(recordKey, defaults, "m_tree.get() == nullptr")),
      m_saveOnChange(saveOnChange)
{
}

HotKeyGroupBox::~HotKeyGroupBox() = default;

void HotKeyGroupBox::placeKeys(QGridLayout* grid, int columns, const QStringList& actions)
{
    m_keyCombos = LetterKeys::place(grid, columns, actions);
    LetterKeys::showAll(m_keyCombos, *m_tree);
    for (ComboStringList* combo : m_keyCombos)
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboChanged(int)));
}

void HotKeyGroupBox::placeOneColumn(const QStringList& actions)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    placeKeys(grid, 1, actions);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 5);
    Tools_Qt::adjustFontSize(this, -1, true);
}

void HotKeyGroupBox::handleComboChanged(int)
{
    auto* combo = senderCombo(sender());
    if (!combo) return;
    const int i = LetterKeys::indexOf(m_keyCombos, combo);
    if (i >= 0) LetterKeys::store(*m_tree, LetterKeys::name(i), combo->currentText());
    Q_EMIT hotKeysChanged();
    if (m_saveOnChange) saveDefaults(this);
}

QStringList BasemapHotKeyWidget::keyActions()
{
    using namespace Hdr::Action;
    return withEmptyEntry({DeletePicksAtLocation, DeleteLocation, SelectLocation, AddNewLocation, ToggleAxesOnOff,
                           ToggleLocationsOnOff, ToggleInnerMuteOnOff, ToggleOuterMuteOnOff});
}

QStringList BasemapHotKeyWidget::leftMouseActions()
{
    return {QString::fromLatin1(Hdr::Action::SelectLocation), QString::fromLatin1(Hdr::Action::DefinePolygon)};
}

const LetterKeys::Bindings& BasemapHotKeyWidget::defaultBindings()
{
    using namespace Hdr::Action;
    static const LetterKeys::Bindings bindings = {
        {"A", AddNewLocation},
        {"D", DeletePicksAtLocation},
        {"L", DeleteLocation},
        {"S", SelectLocation},
    };
    return bindings;
}

BasemapHotKeyWidget::BasemapHotKeyWidget()
    : HotKeyGroupBox(QStringLiteral("Basemap user options"), "BasemapHotKeys", defaultBindings(), false)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(3, 3, 3, 3);
    box->setSpacing(3);

    auto* row = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    row->addLabel(QStringLiteral("Select left mouse button action"));
    m_combo_leftMouse = row->addComboStringList(10);
    m_combo_leftMouse->setStrings(leftMouseActions());
    connect(m_combo_leftMouse, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboChanged(int)));
    box->addWidget(row);

    auto* keys = new GridLayoutWidget(2, 2);
    placeKeys(keys->m_layout, 2, keyActions());
    const int stretches[] = {1, 5, 1, 5};
    for (int c = 0; c < 4; ++c) keys->m_layout->setColumnStretch(c, stretches[c]);
    box->addWidget(keys);
    box->addStretch(10);

    Tools_Qt::adjustFontSize(this, -1, true);
}

BasemapHotKeyWidget::~BasemapHotKeyWidget() = default;

QStringList HorizonHotKeyWidget::keyActions()
{
    using namespace Hdr::Action;
    return withEmptyEntry({KillPicksLeft, KillPicksRight, ControlPointKill, ControlPointAddSnap,
                           ControlPointAddNoSnap, SeedPickSmallRadius, SeedPickMediumRadius, SeedPickLargeRadius,
                           KillPicksSmallRadius, KillPicksMediumRadius, KillPicksLargeRadius});
}

const LetterKeys::Bindings& HorizonHotKeyWidget::defaultBindings()
{
    using namespace Hdr::Action;
    static const LetterKeys::Bindings bindings = {
        {"A", SeedPickLargeRadius},   {"K", ControlPointKill},      {"S", SeedPickSmallRadius},
        {"U", ControlPointAddSnap},   {"V", ControlPointAddNoSnap}, {"W", KillPicksRight},
        {"Z", KillPicksSmallRadius},
    };
    return bindings;
}

HorizonHotKeyWidget::HorizonHotKeyWidget()
    : HotKeyGroupBox(QStringLiteral("Horizon hot keys"), "HorizonHotKeys", defaultBindings(), true)
{
    placeOneColumn(keyActions());
}

HorizonHotKeyWidget::~HorizonHotKeyWidget() = default;

QStringList HorizonPainterHotKeyWidget::keyActions()
{
    using namespace Hdr::Action;
    return withEmptyEntry({LeftMouseAddPickMode, LeftMouseKillPickMode, LeftMouseInterpolatePickMode, AddPicks,
                           KillPicks, InterpolatePicks, SelectInlineCrossline, ToggleMouseTracking});
}

const LetterKeys::Bindings& HorizonPainterHotKeyWidget::defaultBindings()
{
    using namespace Hdr::Action;
    static const LetterKeys::Bindings bindings = {
        {"A", LeftMouseAddPickMode},
        {"E", InterpolatePicks},
        {"I", LeftMouseInterpolatePickMode},
        {"K", LeftMouseKillPickMode},
        {"Q", AddPicks},
        {"S", SelectInlineCrossline},
        {"T", ToggleMouseTracking},
        {"W", KillPicks},
    };
    return bindings;
}

HorizonPainterHotKeyWidget::HorizonPainterHotKeyWidget()
    : HotKeyGroupBox(QStringLiteral("Horizon painter hot keys"), "HorizonPainterHotKeys", defaultBindings(), false)
{
    placeOneColumn(keyActions());
}

HorizonPainterHotKeyWidget::~HorizonPainterHotKeyWidget() = default;

}  // namespace Tarnwick
