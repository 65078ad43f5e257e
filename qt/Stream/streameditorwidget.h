#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/retriedsave.h"

#include <QSplitter>

#include <memory>
#include <set>
#include <string>

class QMenu;
class QPushButton;

namespace Tarnwick {

class ColorLabel;
class SingleChildWidget;
class StreamEditorControlWidget;
class StreamItem_UI;
class StreamItemSequence;
class StreamItemSequence_UI;
class StreamSharedData;

// The processing-stream editor that windows embed: the tool row ("Open",
// "Save", "Save as", the "Add" menu of every item kind by category) and the
// list of the stream's steps above, the run-time line and the panel of the
// selected step below.
// The embedding window puts its merge into `m_sharedData`, opens its stream
// file with `openPath`, listens to `changed` to re-run its gather through
// `m_sequence`, and hands the stream to batch jobs (`buildSequence`, or the
// sequence's record; a host that starts work with the stream asks
// `m_sequence->panelsAccepted()` first, and a WidgetDialog holding the
// editor asks it on OK). Every change is written back to the stream file; a
// change that could not be written is told once and written with the next
// change, and the window asks before closing with it.
class StreamEditorWidget : public QSplitter, public UnsavedEdits {
    Q_OBJECT
public:
    StreamEditorWidget();
    ~StreamEditorWidget() override;

    // The stream file the editor works on from now on: its items replace the
    // list when the file exists and holds more than 10 bytes; row 0 is
    // selected. Emits nothing and leaves the shown panel as it was.
    void openPath(const RootPath& path);
    // The executable stream of the switched-on items over `m_sharedData`.
    std::shared_ptr<StreamItemSequence> buildSequence();
    // The last process time of the item whose panel is shown, in blue, or
    // nothing when none is shown.
    void showRunTime();
    // Appends a new editor of that editor class name (empty options) at the
    // end of the stream and refreshes the list; with `emitChanged` the change
    // is announced and saved as an edit is. False, and nothing added, for a
    // name the registry does not hold.
    bool addItemByClassName(const std::string& className, bool emitChanged);
    // The pick columns the last run of the stream wrote, from the shared data.
    std::set<std::string> sharedPickNames() const;
    // The stream once more after a failed save; the failure's sentence while
    // it still cannot be written.
    QString saveUnsavedEdits() override;

    std::shared_ptr<StreamSharedData> m_sharedData;
    std::shared_ptr<StreamItemSequence_UI> m_sequence;
    StreamEditorControlWidget* m_control = nullptr;
    SingleChildWidget* m_editorHolder = nullptr;
    ColorLabel* m_runTimeLabel = nullptr;
    // The "Add" button and its menu of item descriptions by category.
    QPushButton* m_addButton = nullptr;
    QMenu* m_addMenu = nullptr;
    RootPath m_path;
    // The item editor whose panel was last shown.
    std::shared_ptr<StreamItem_UI> m_current;

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    // The hot-key toggle of the list: switches every unlocked item.
    void toggle_selected();
    // Empties the stream: the rows are refreshed, row 0 selected, the panel
    // detached; the empty stream is saved, then `changed` and the sequence's
    // `sequenceModified`.
    void delete_all();
    // The Add menu's entry that sent it: a new item of that description at
    // the end of the stream, selected, announced and saved.
    void handleAdd();
    // "Select stream file": the chosen file becomes the stream's file and is
    // opened; row 0 is selected and shown. A cancelled dialog changes nothing,
    // and so does a file that is not a stream file, refused under "Cannot
    // open stream" (`StreamItemSequence_UI::refusal`).
    void open();
    // Does nothing.
    void newStream();
    // "New stream file name" (extension "Stream"): the stream is saved there
    // and every later change too.
    void saveAs();
    // Every item editor applies its panel; then `changed`, and the stream is
    // saved when it has a file.
    void applyEdits();
    // After a change in the list: shows the selected item's panel, applies
    // every item, emits `changed`, saves and shows the run time. An empty
    // stream (the last item deleted) detaches the panel, is announced and
    // saved.
    void handleChanged();
    // "Save": the stream to its file (a path longer than 2 characters); a
    // failure is one message naming the file. False when not saved.
    bool save();

private:
    // The save after each change (`RetriedSave`).
    bool saveEdit();

    RetriedSave m_editSave{QStringLiteral("stream")};
};

}  // namespace Tarnwick
