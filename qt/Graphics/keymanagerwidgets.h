#pragma once

// The hot-key panels of the gather and picking windows.
//
// PickerHotKeyWidget: the picking panel beside a first-break picking window's
// gather plot. It chooses a named version of key bindings (kept in
// "picker_controls.ds" of the home folder, shared by the user's processes),
// the event picks snap to (the merge's "PickEvent"), whether hidden traces
// are picked, what a line drawn with the left button does and which action
// each letter key triggers. It carries the pick operations the windows call
// with their displayed gather: by key (pick_single), by click (pick_click)
// and by drawn line (pick_poly). Each of them leaves the trace flag
// "PickModified" set on exactly the traces whose pick it changed.
//
// A change of bindings is saved at once and announced through
// `Messenger::ipc_pickControlsChanged`, on which every panel of the process
// reloads its own version. GUI thread only.

#include "qt/Shared/boxlayoutwidget.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class ComboStringList;
class DataStore;
class Gather;
class KeyClickUIH;
class MouseClickUIH;
class Picker;
class PolyLineUIH;
class Program_Merge;

class PickerHotKeyWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    // The merge may be null: the pick event is then neither shown nor stored.
    explicit PickerHotKeyWidget(const std::shared_ptr<Program_Merge>& merge);
    ~PickerHotKeyWidget() override;

    // The action bound to a Qt key code: the fixed keys (Space and Right:
    // "Move to next group", Left: "Move to prior group", Up: "Move to next
    // gather", Down: "Move to prior gather"), the combo text of a letter A..Z,
    // else an empty text.
    QString keyName(int key) const;

    // The key's picking action at the handler's world position (x a display
    // position, y a display time) on the pick column (table, column). False
    // without a gather or handler, on a gather shown with a time-window shift
    // ("Trace", "TimeWindow_TimeShift") and when a picking action changed no
    // trace; true for every other action, which the window carries out.
    bool pick_single(const std::shared_ptr<Gather>& gather, const std::shared_ptr<KeyClickUIH>& key,
                     const std::string& table, const std::string& column);
    // The common preparation only; true when both exist.
    bool pick_click(const std::shared_ptr<Gather>& gather, const std::shared_ptr<MouseClickUIH>& click,
                    const std::string& table, const std::string& column);
    // What the finished line does (the "Left button" action for a left-click
    // handler): adds picks along it with or without snapping, kills the picks
    // under it, or kills its traces through the merge (false then: the merge
    // reports the kill). True when some pick changed.
    bool pick_poly(const std::shared_ptr<Gather>& gather, const std::shared_ptr<PolyLineUIH>& line,
                   const std::string& table, const std::string& column);
    // The five key slots of the handler from the letters bound to the line
    // actions (-9999 where none is bound; the last letter of an action wins).
    void setPolyLineKeys(const std::shared_ptr<PolyLineUIH>& line);

    // The key actions in combo order, the empty entry first.
    static QStringList keyActions();
    // The "Left button" actions in combo order.
    static QStringList leftButtonActions();
    // The bindings of a version record that holds no value.
    static void writeDefaultBindings(DataStore& record);
    // "A" .. "Z": the key names of the letter codes 65 .. 90.
    static std::string letterKey(int index);

    std::shared_ptr<Program_Merge> m_merge;
    // The bindings of the selected version.
    std::shared_ptr<DataStore> m_controls;
    std::shared_ptr<Picker> m_picker;
    std::string m_pickTable;
    std::string m_pickColumn;

    ComboStringList* m_combo_version = nullptr;
    ComboStringList* m_combo_event = nullptr;
    QCheckBox* m_chk_pickHidden = nullptr;
    ComboStringList* m_combo_leftButton = nullptr;
    // Index i belongs to the letter of key code 65 + i.
    std::vector<ComboStringList*> m_keyCombos;

Q_SIGNALS:
    void hotKeysChanged();

public Q_SLOTS:
    void save();
    void handle_pick_event();
    void handle_version();
    void new_version();
    void reload_version();
    void load_options();
    void save_options();
    void handleKeyCombo();
    void handleEventCombo();
    void handleLeftMouseCombo();
    void handleRightMouseCombo();
    void ipc_pickControlsChanged();

private:
    // The selected version, "Default" when none is.
    std::string versionName() const;
    // Stores the pick column and the hidden-trace switch; with `clearFlags`
    // clears "PickModified" on every trace of the gather.
    void prepare(const std::shared_ptr<Gather>& gather, const std::string& table, const std::string& column,
                 bool clearFlags = true);
    int snapMode() const;
    // The combo's entry whose text equals `text` ignoring case; the empty
    // entry (index 0) when none does. Silent.
    static void showAction(ComboStringList* combo, const QString& text);
};

}  // namespace Tarnwick
