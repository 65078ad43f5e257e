#pragma once

#include "data/Shared/rootpath.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class Gather;
class StreamItem_UI;
class StreamItem_UI_List;
class StreamItemSequence;
class StreamSharedData;

// The edit-time form of one processing stream: the ordered item editors of a
// stream editor. It converts between the editors in memory, the item-UI list
// that ".stream" files hold, and the processing-stream record from which the
// executable `StreamItemSequence` is built (in this process, or in a job that
// finds it under "Stream" of its parameters). It has no widgets.
//
// Item-UI list (stream files; little-endian):
//   int32 7888809, int32 1000, int32 count (every editor, on or off), then
//   per editor its class name (string record) and its options (DataStore
//   record). The on/off and lock flags are not stored: a list read back has
//   every editor switched on and locked.
// Processing-stream record (`StreamItemSequence`'s format):
//   int32 3343366, int32 1000, int32 count of the switched-on editors, then
//   per such editor its processing item's class name and its options.
class StreamItemSequence_UI : public QObject {
    Q_OBJECT
public:
    StreamItemSequence_UI();
    ~StreamItemSequence_UI() override;

    int count() const { return static_cast<int>(m_items.size()); }
    // Appends a non-null editor and connects its `parametersModified`.
    void append(const std::shared_ptr<StreamItem_UI>& item);
    // The editor at `index`; outside the list "bad count" is reported and a
    // throw-away AGC editor, belonging to no list, is returned (never null).
    std::shared_ptr<StreamItem_UI> itemAt(int index);
    // Removes the editor at `index` (later ones move up). Outside the list:
    // "bad index", nothing changes.
    void removeAt(int index);
    // Swap the editors at index - 1 and index (0 < index < count), or at
    // index and index + 1 (0 <= index < count - 1); otherwise "bad index"
    // and nothing changes.
    void moveUp(int index);
    void moveDown(int index);
    // Whether every editor's panel holds what its fields take, asked in order
    // with the refusal said on its field (`StreamItem_UI::panelAccepted`):
    // asked before work with the stream starts.
    bool panelsAccepted();
    // Every editor's panel into its options (`StreamItem_UI::applyToItem`),
    // in order.
    void applyAll();
    // Every editor reloads its header choices (`refreshFromGather`), in order.
    void refreshAllHeaders();
    // The pick columns of the editors whose items wrote picks (on or off), in
    // stream order: what the last run through the stream produced.
    std::vector<std::string> pickColumnsWritten() const;

    // Runs the gather through the switched-on editors in order (each applies
    // its panel first) and returns the result, never null: a null gather, or
    // one without traces or headers, gives a new empty gather. Every editor,
    // switched on or not, keeps a copy of the headers as they reached it;
    // each item's messages say that it ran (its class name) or "Flow item
    // switched off". Callers pass a deep copy of the gather they show.
    std::shared_ptr<Gather> processGather(std::shared_ptr<Gather> gather);

    // The processing-stream record at the buffer's cursor, then the cursor
    // set to 0; a null buffer writes nothing. The options are written as the
    // editors last applied them.
    void serialize_STL(const std::shared_ptr<Buffer>& buffer) const;
    // The same in a new buffer of 1000 bytes: the form batch jobs receive.
    std::shared_ptr<Buffer> serialize_STL() const;
    // The executable stream of the switched-on editors over the shared data
    // (a new one when null): new items with copies of the options, so later
    // edits do not reach it. Editors whose items the engine does not build
    // are left out.
    std::shared_ptr<StreamItemSequence> buildSequence(std::shared_ptr<StreamSharedData> sharedData) const;

    // The item-UI list at the buffer's cursor; a null buffer writes nothing.
    void writeItemList(const std::shared_ptr<Buffer>& buffer) const;
    // The item-UI list in a buffer of 1000 bytes (grown as needed), saved
    // whole through the guarded file layer: the file holds zeros after the
    // last entry. False when the save failed.
    [[nodiscard]] bool saveToFile(const RootPath& path) const;
    // Empties the list, then reads the editors of the item-UI list at the
    // buffer's cursor through the registry. A wrong magic ("BAD MAGIC") or
    // version ("BAD VERSION") leaves the list empty; a damaged entry is
    // reported once and ends the reading (the editors before it stay); class
    // names the registry does not hold are skipped without a message.
    void readItemList(const std::shared_ptr<Buffer>& buffer, const std::shared_ptr<StreamItem_UI_List>& registry);
    // Reads the file as above when it exists and is longer than 10 bytes;
    // otherwise the list stays as it was. True when the file was read.
    bool openFile(const RootPath& path, const std::shared_ptr<StreamItem_UI_List>& registry);
    // Why the file cannot be opened as a stream file, for a user: "<path>
    // could not be read", "<path> is not a stream file" (missing, too short
    // or of another kind), "<path> is a stream file of another version";
    // empty when its list starts as `readItemList` reads it.
    static std::string refusal(const RootPath& path);

    static constexpr int32_t kListMagic = 7888809;
    static constexpr int32_t kListVersion = 1000;
    // The least an entry takes: a class name record (8 bytes and a name) and
    // an options record.
    static constexpr uint64_t kMinEntryBytes = 32;

    std::vector<std::shared_ptr<StreamItem_UI>> m_items;

Q_SIGNALS:
    void sequenceModified();

public Q_SLOTS:
    void handleParametersModified();
};

}  // namespace Tarnwick
