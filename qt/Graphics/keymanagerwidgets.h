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
//
// SemblanceHotKeyWidget, BasemapHotKeyWidget, HorizonHotKeyWidget and
// HorizonPainterHotKeyWidget only keep bindings for the windows that own them
// (velocity analysis, basemaps, horizon picking and painting): each stores the
// action text of every letter in its own child record of the per-user defaults
// record and emits `hotKeysChanged()`, on which the owner re-reads them. A
// child that holds no value gets the panel's default bindings, in memory; they
// reach "velmora_defaults.ds" with the next save of the defaults record.
// The semblance and horizon panels save that record on every change; the
// basemap and horizon painter panels leave it to whatever saves it next.

#include "qt/Shared/boxlayoutwidget.h"

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <QTabWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QGridLayout;

namespace Tarnwick {

class ComboStringList;
class DataStore;
class Gather;
class KeyClickUIH;
class MouseClickUIH;
class Picker;
class PolyLineUIH;
class Program_Merge;

// What the hot-key panels share: the letter keys "A" .. "Z" (Qt key codes
// 65 .. 90), held as one combo per letter in a vector whose index i belongs to
// code 65 + i, and their binding records.
class LetterKeys {
public:
    static constexpr int kCount = 26;
    static constexpr int kFirstCode = 65;  // Qt::Key_A
    // (key name, action text) pairs.
    using Bindings = std::vector<std::pair<const char*, const char*>>;

    // "A" .. "Z" for index 0 .. 25: the key names of the letter codes.
    static std::string name(int index);
    // A label and a combo filled with `actions` for every letter. One column:
    // letter i on row i, label in column 0, combo in column 1. Two columns:
    // row i mod 13, label in column 2 * (i div 13), combo beside it. Nothing
    // is connected.
    static std::vector<ComboStringList*> place(QGridLayout* grid, int columns, const QStringList& actions);
    // Makes the entry matching `text` current (`match` as for
    // QComboBox::findText), the empty entry (index 0) when the text is empty
    // or no entry matches. Silent.
    static void show(ComboStringList* combo, const QString& text, Qt::MatchFlags match = Qt::MatchExactly);
    // Shows the record's text of every letter, matched exactly.
    static void showAll(const std::vector<ComboStringList*>& combos, DataStore& record);
    // The letter index of the combo, -1 when it is none of them.
    static int indexOf(const std::vector<ComboStringList*>& combos, const QObject* combo);
    // The current text of the combo of a letter key code, empty for any
    // other code.
    static QString text(const std::vector<ComboStringList*>& combos, int key);
    // The defaults record's child under `key`. A null child is reported as
    // `nullReport` and replaced by an empty record; a child that holds no
    // value gets `defaults` (in memory only).
    static std::shared_ptr<DataStore> bindingsRecord(const std::string& key, const Bindings& defaults,
                                                     const char* nullReport);
    // Stores the text under the key of the record, holding the defaults lock.
    static void store(DataStore& record, const std::string& key, const QString& text);
};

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
};

// Velocity picking keys and mouse buttons of a semblance display: a tab
// widget with the tabs "Keys" (two columns of 13 letters, record
// "SemblanceHotKeys") and "Mouse" (one combo per mouse button, record
// "SemblanceMouseAction"). Every change is saved at once; a key change emits
// `hotKeysChanged()`, a mouse change nothing.
class SemblanceHotKeyWidget : public QTabWidget {
    Q_OBJECT
public:
    SemblanceHotKeyWidget();
    ~SemblanceHotKeyWidget() override;

    // The current action of a letter key (code 65 to 90), empty for any
    // other code.
    QString keyName(int key) const;

    // Each list starts with the empty entry (no action).
    static QStringList keyActions();
    static QStringList mouseActions();
    // The mouse record's keys, in the order of the mouse combos.
    static QStringList mouseButtons();
    static const LetterKeys::Bindings& defaultKeyBindings();
    static const LetterKeys::Bindings& defaultMouseBindings();

    std::shared_ptr<DataStore> m_tree;
    std::shared_ptr<DataStore> m_treeMouse;
    std::vector<ComboStringList*> m_keyCombos;
    // Index i belongs to the i-th name of `mouseButtons()`.
    std::vector<ComboStringList*> m_mouseCombos;

Q_SIGNALS:
    void hotKeysChanged();

public Q_SLOTS:
    void handleComboChanged(int index);
    void handleComboMouseChanged(int index);
};

// The part the group-box panels share: the bindings record, the letter
// combos and the slot they report to.
class HotKeyGroupBox : public QGroupBox {
    Q_OBJECT
public:
    ~HotKeyGroupBox() override;

    std::shared_ptr<DataStore> m_tree;
    std::vector<ComboStringList*> m_keyCombos;

Q_SIGNALS:
    void hotKeysChanged();

public Q_SLOTS:
    // A letter combo stores its text under its key name. Any sender then
    // emits `hotKeysChanged()`; a panel that saves on change saves the
    // defaults record after that.
    void handleComboChanged(int index);

protected:
    // The record is the defaults child `recordKey`, given `defaults` when it
    // holds no value.
    HotKeyGroupBox(const QString& title, const std::string& recordKey, const LetterKeys::Bindings& defaults,
                   bool saveOnChange);
    // The letters in the grid (see `LetterKeys::place`), each showing the
    // record's text and connected to `handleComboChanged`.
    void placeKeys(QGridLayout* grid, int columns, const QStringList& actions);
    // The whole panel: the group box's own grid with one letter per row,
    // fonts one point smaller.
    void placeOneColumn(const QStringList& actions);

private:
    bool m_saveOnChange;
};

// Basemap keys: group box "Basemap user options" with a left mouse button
// combo (not stored) and two columns of 13 letters (record "BasemapHotKeys").
// A change emits `hotKeysChanged()` and saves nothing.
class BasemapHotKeyWidget : public HotKeyGroupBox {
    Q_OBJECT
public:
    BasemapHotKeyWidget();
    ~BasemapHotKeyWidget() override;

    static QStringList keyActions();
    // "Select location" (first, selected) and "Define polygon".
    static QStringList leftMouseActions();
    static const LetterKeys::Bindings& defaultBindings();

    ComboStringList* m_combo_leftMouse = nullptr;
};

// Horizon picking keys: group box "Horizon hot keys", one column of 26
// letters (record "HorizonHotKeys"). A change emits `hotKeysChanged()` and
// saves the defaults record.
class HorizonHotKeyWidget : public HotKeyGroupBox {
    Q_OBJECT
public:
    HorizonHotKeyWidget();
    ~HorizonHotKeyWidget() override;

    static QStringList keyActions();
    static const LetterKeys::Bindings& defaultBindings();
};

// Horizon painting keys: group box "Horizon painter hot keys", one column of
// 26 letters (record "HorizonPainterHotKeys"). A change emits
// `hotKeysChanged()` and saves nothing.
class HorizonPainterHotKeyWidget : public HotKeyGroupBox {
    Q_OBJECT
public:
    HorizonPainterHotKeyWidget();
    ~HorizonPainterHotKeyWidget() override;

    static QStringList keyActions();
    static const LetterKeys::Bindings& defaultBindings();
};

}  // namespace Tarnwick
