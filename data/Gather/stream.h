#pragma once

#include "data/Shared/dataroot.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Model;
class Buffer;
class DataStore;
class Gather;
class Line;
class MathTools;
class Model_DT;
class MoveoutTrend_Azimuth;
class MoveoutTrendData;
class Picker;
class Polygon;
class StreamBatchPickData_File;
class Table;
class TomoVNS;

// ============================================================================
// Batch picks
// ============================================================================

// The modified picks a batch run collects for one pick column, by dataset
// connection (header (Trace, ConnectionID)) and trace Counter, until they are
// handed to the merge or the project that writes them.
class StreamBatchPickData {
public:
    explicit StreamBatchPickData(const std::string& name) : m_name(name) {}
    static std::shared_ptr<StreamBatchPickData> create(const std::string& name)
    {
        return std::make_shared<StreamBatchPickData>(name);
    }

    // Into the connection's entry (made, named like the record, when new).
    void add(int64_t connectionID, int64_t counter, float pick);
    const std::string& name() const { return m_name; }
    bool empty() const { return m_entries.empty(); }
    // The picks held over all connections.
    size_t count() const;
    // Forgets every entry.
    void clear() { m_entries.clear(); }

    std::string m_name;
    std::map<int64_t, std::shared_ptr<StreamBatchPickData_File>> m_entries;
};

// ============================================================================
// What a stream uses of the merge and of a sibling project
// ============================================================================

// The open merge as the stream sees it: the pick polygon and the writer of
// collected picks. The merge implements it.
class StreamMergeAccess {
public:
    virtual ~StreamMergeAccess() = default;
    // The merge polygon (loaded on first use).
    virtual std::shared_ptr<Polygon> polygon() = 0;
    // True when the merge polygon has at least 3 points.
    virtual bool polygon_valid() = 0;
    // Hands every connection of the merge its entry of the record for writing
    // into its trace table, then empties the record's entries. A null record
    // does nothing (true). False when a connection could not store its picks
    // (a refused pick column name, a failed write): `picks_failure_text`
    // says what did not land.
    [[nodiscard]] virtual bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>& picks) = 0;
    // What the last `trace_modifications_apply` that failed could not store,
    // and why, in words for a user; empty while none failed.
    virtual std::string picks_failure_text() { return {}; }
    // The merge's name and the data root it lies in; items that read the
    // merge's folders join them (`VelmoraAppData::merge_path_get`). Empty
    // (a root that names nothing) when unknown: such items then find no
    // folder. `projectPath` is the root's text, for messages and records.
    virtual std::string mergeName() const { return {}; }
    virtual DataRoot dataRoot() const { return {}; }
    std::string projectPath() const { return dataRoot().text(); }
    // The picking event the merge's pickers propose ("PickEvent" of its
    // description record); "Peak" when the merge names none.
    virtual std::string pickEvent() const { return "Peak"; }
    // The pick columns of the merge's datasets; empty when unknown.
    virtual std::vector<std::string> pickColumnNames() { return {}; }
    // The merge's model of that name and kind and the model's own shot and
    // station tables (geometry columns left to the merge); null when the
    // merge has none.
    virtual std::shared_ptr<Model_DT> delayTime_get(const std::string& name, bool reload)
    {
        (void)name;
        (void)reload;
        return {};
    }
    virtual std::shared_ptr<Table> delayTime_shot_table(const std::string& name)
    {
        (void)name;
        return {};
    }
    virtual std::shared_ptr<Table> delayTime_station_table(const std::string& name)
    {
        (void)name;
        return {};
    }
    virtual std::shared_ptr<AANS_Model> aans_get(const std::string& name, bool reload)
    {
        (void)name;
        (void)reload;
        return {};
    }
    virtual std::shared_ptr<Table> aans_shot_table(const std::string& name)
    {
        (void)name;
        return {};
    }
    virtual std::shared_ptr<Table> aans_station_table(const std::string& name)
    {
        (void)name;
        return {};
    }
    virtual std::shared_ptr<TomoVNS> vns_get(const std::string& name, bool reload)
    {
        (void)name;
        (void)reload;
        return {};
    }
    virtual std::shared_ptr<Table> vns_shot_table(const std::string& name)
    {
        (void)name;
        return {};
    }
    virtual std::shared_ptr<Table> vns_station_table(const std::string& name)
    {
        (void)name;
        return {};
    }
    // The merge's moveout trend and azimuthal trend (null when it has none),
    // and their reload from the merge folder.
    virtual std::shared_ptr<MoveoutTrendData> moveoutTrend() { return {}; }
    virtual std::shared_ptr<MoveoutTrend_Azimuth> moveoutTrendAzimuth() { return {}; }
    virtual void moveoutTrend_load() {}
    // The traces of the other shots (stations) of the merge lying within
    // `radius` of the gather's shot (station); null for a gather of neither.
    virtual std::shared_ptr<Gather> gather_neighbours(const std::shared_ptr<Gather>& gather, double radius)
    {
        (void)gather;
        (void)radius;
        return {};
    }
};

// A sibling refraction project that gathers come from in its own flow.
class StreamProjectAccess {
public:
    virtual ~StreamProjectAccess() = default;
    // Writes the picks of the record's entry for connection 1 into the
    // project's trace table; the record is not emptied.
    virtual void batch_picks_write(const std::shared_ptr<StreamBatchPickData>& picks) = 0;
    // The project's moveout trend; null when it has none.
    virtual std::shared_ptr<MoveoutTrendData> moveoutTrend() { return {}; }
    // The project's pick columns under this system's names; empty when
    // unknown.
    virtual std::vector<std::string> pickColumnNames() { return {}; }
};

// ============================================================================
// Context shared by the items of one sequence
// ============================================================================

// Filled by the window or flow worker that owns the stream, read by its
// items. One per sequence: batch flows give every worker its own.
class StreamSharedData {
public:
    StreamSharedData() = default;

    // Makes `merge` the stream's merge, letting go of the one held before.
    void setMerge(const std::shared_ptr<StreamMergeAccess>& merge) { m_merge = merge; }
    // The pick columns the stream offers its editors: the merge's, else the
    // project's, else the seven standard names (Pick_User, Pick_Back1 to 3,
    // Pick_Threshhold, Pick_NN, Pick_Time).
    std::vector<std::string> pickNames() const;

    // Set by the DX/DY flow to the guide line of the gathers being processed.
    bool m_projectionLineValid = false;
    std::shared_ptr<Line> m_projectionLine;
    // The merge the gathers come from (may be empty).
    std::shared_ptr<StreamMergeAccess> m_merge;
    // The sibling project of the project flow (may be empty).
    std::shared_ptr<StreamProjectAccess> m_project;
    // A trend given directly, for items that find none in the merge or project.
    std::shared_ptr<MoveoutTrendData> m_moveoutTrend;
    // Every pick column a picking item has written since this was made.
    std::map<std::string, bool> m_writtenPickColumns;
    // The worker of a parallel flow that owns the stream (0 for the first
    // and in serial use).
    int32_t m_threadIndex = 0;
};

// ============================================================================
// Stream items
// ============================================================================

// One processing step of a stream. Items read their options afresh at every
// `process` from their options record; a clone shares the record. An item
// serves one thread at a time and takes no locks.
class StreamItem {
public:
    StreamItem(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options,
               const std::string& className, const std::string& category, const std::string& description);
    virtual ~StreamItem();
    StreamItem(const StreamItem&) = delete;
    StreamItem& operator=(const StreamItem&) = delete;

    // The models the moveout items hold; empty for every other item.
    virtual std::shared_ptr<Model_DT> dtModel();
    virtual std::shared_ptr<AANS_Model> aansModel();
    virtual std::shared_ptr<TomoVNS> vnsModel();
    // A new item of the same class with the same context and options record.
    virtual std::shared_ptr<StreamItem> clone() = 0;
    // The "Trace" columns the item reads.
    virtual std::vector<std::string> requiredColumns();
    virtual bool needsSerialRun();
    // True for an item that stores the gathers it is given outside the merge
    // (a file written): a flow with such an item stores something though it
    // stores no pick.
    virtual bool storesGathers();
    virtual void reset();
    // Applies the item; returns the gather for the next item (usually the
    // same one, changed in place). An empty pointer gives a new, empty gather.
    virtual std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) = 0;
    // Appends display lines describing the parameters; nothing by default.
    virtual void parameterSummary(std::vector<std::string>& lines);
    // Picking items append their pick column and description.
    virtual void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions);
    virtual void print_junk();

    // Decides for every trace whether picking items may pick it, from the
    // merge polygon and the options "PickerShotPolygonRequirement" and
    // "PickerStationPolygonRequirement" (0 unused, 1 inside, 2 outside).
    void setPolyPickOK(const std::shared_ptr<Gather>& gather);
    // Copies the gather's traces flagged "PickModified" into m_batchPicks by
    // (ConnectionID, Counter); connection 1 when the gather has no
    // ConnectionID, nothing without Counter.
    void collectPicks(const std::shared_ptr<Gather>& gather, const std::string& column);
    // Hands m_batchPicks to the target merge and to the merge of the context,
    // then empties it (picks with neither target are dropped). False when a
    // merge could not store them (its `picks_failure_text` says why).
    [[nodiscard]] bool flushPicksToMerge(const std::shared_ptr<StreamMergeAccess>& merge);
    // Hands m_batchPicks to the project of the context, then empties it.
    void flushPicksToProject();
    // Adds the microseconds since the last mark to m_sectionTimes[label].
    void addTiming(const std::string& label);
    // Said by `process` when the item could not do its step on the gather
    // it was given (a refused statement) and hands it on as it came: the
    // sequence counts the gather as refused by this item and keeps the
    // first reason. Cleared by the sequence before each gather.
    void refuseGather(const std::string& reason);

    // ---- the frame the items share ----------------------------------------------
    // The options record, made empty when the item has none. Reads through
    // the DataStore getters store a missing key with its default (numbers in
    // the C locale) and limit a number to its range for use only.
    DataStore& options();
    // What every item returns for an empty gather pointer.
    static std::shared_ptr<Gather> emptyGather();
    // A pick-writing item at the start of `process`: sets the wrote-picks
    // flag and names its output column.
    void beginPickWriting(const std::string& column);
    // ... and at its end: in a parallel flow the gather's flagged picks of
    // the column go to the batch collector; the column enters the context's
    // map of written pick columns.
    void finishPickWriting(const std::shared_ptr<Gather>& gather, const std::string& column);
    // The `picksWritten` of the pick-writing items: the value of their
    // output-column key ("Pick", "Pick_To" or "Pick_Name"; "Error" when
    // unset) and the description, when the item has an options record.
    void picksWrittenFrom(const std::string& key, std::vector<std::string>& columns,
                          std::vector<std::string>& descriptions);
    // Summary lines "<label>: <text>" and "<label>: <value as %f>".
    static void summaryText(std::vector<std::string>& lines, const std::string& label, const std::string& text);
    static void summaryNumber(std::vector<std::string>& lines, const std::string& label, double value);

    const std::string& className() const { return m_className; }
    const std::string& category() const { return m_category; }
    const std::string& description() const { return m_description; }
    const std::string& pickName() const { return m_pickName; }
    bool picksWrittenFlag() const { return m_picksWritten; }
    int64_t lastRunMicros() const { return m_lastRunMicros; }
    std::map<std::string, bool>& writtenPickColumns();

    std::shared_ptr<DataStore> m_options;
    std::shared_ptr<StreamSharedData> m_shared;
    std::shared_ptr<MathTools> m_mathTools;
    std::shared_ptr<Picker> m_picker;
    std::string m_category;
    std::string m_className;
    std::string m_description;
    bool m_batchRun = false;
    std::string m_pickName = "NotUsed";
    bool m_picksWritten = false;
    bool m_usesGpu = false;
    std::vector<std::string> m_requiredColumns;
    std::shared_ptr<StreamBatchPickData> m_batchPicks;
    std::chrono::steady_clock::time_point m_sectionClock;
    std::map<std::string, int64_t> m_sectionTimes;
    int64_t m_lastRunMicros = 0;
    int64_t m_totalRunMicros = 0;
    // Set by `refuseGather` for the gather being processed.
    bool m_gatherRefused = false;
    std::string m_gatherRefusal;
    // What happened to the item in the last run through a stream editor: its
    // class name when it ran, or that it was switched off.
    std::vector<std::string> m_messages;
};

// ============================================================================
// Sequence
// ============================================================================

// How one step of a sequence fared over the gathers of a run: the gathers
// with traces it was given and those it refused (`StreamItem::refuseGather`),
// with the first refusal's reason.
struct StreamStepCount {
    std::string className;
    int64_t given = 0;
    int64_t refused = 0;
    std::string reason;
};

// Adds the counts of `from` (another worker's copy of the same stream) into
// `into`, step by step; `into` grows to the longer of the two.
void stream_step_counts_add(std::vector<StreamStepCount>& into, const std::vector<StreamStepCount>& from);
// For every step that refused gathers, "step <n> (<class>) refused on
// <refused> of <given> gathers: <reason>", joined by "; "; empty when no
// step refused any. `everyGather` is set when some step refused every
// gather it was given: that step did none of its work.
std::string stream_refusals_text(const std::vector<StreamStepCount>& counts, bool& everyGather);

// The ordered items of a processing stream, built from a stream record:
//   int32 3343366, int32 1000, int32 count, then per item its class name as
//   a string record and its options as a DataStore record.
// Windows and jobs write the record with `writeRecord`. A sequence serves
// one thread at a time; the flushes hold its mutex.
class StreamItemSequence {
public:
    // Reads a stream record at the buffer's cursor. An empty buffer pointer
    // gives an empty sequence. A wrong magic or version is reported and gives
    // an empty sequence. An item whose class the factory does not know is
    // skipped with one line on standard output. A record that ends inside an
    // item is reported once; the items before it stay and record_ok() is
    // false.
    StreamItemSequence(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<Buffer>& buffer);

    // Runs the items over the gather in order, timing each and counting,
    // per item, the gathers with traces it was given and refused.
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather);
    // Those counts since the sequence was made (or last cleared), one entry
    // per item in item order.
    std::vector<StreamStepCount> stepCounts() const;
    void clearStepCounts() { m_counts.clear(); }
    // The columns the items read, each once, in order of first appearance.
    std::vector<std::string> requiredColumns();
    bool hasItems() const;
    // Resets the items in order; true at the first item that uses a GPU (the
    // items after it are not reset).
    bool reset();
    // Every item's picks to the merge; false when any did not land.
    [[nodiscard]] bool flushPicksToMerge(const std::shared_ptr<StreamMergeAccess>& merge);
    void flushPicksToProject();
    // Every item's `StreamItem::picksWritten`, in item order: the pick
    // columns the stream writes and the describing texts beside them.
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions);
    // The class names of the record's items that the factory did not know
    // and the reader skipped, in record order.
    const std::vector<std::string>& skippedClassNames() const { return m_skipped; }

    const std::vector<std::shared_ptr<StreamItem>>& items() const { return m_items; }
    // Appends an item its owner made itself (an editor panel, a test).
    void appendItem(const std::shared_ptr<StreamItem>& item)
    {
        if (item) m_items.push_back(item);
    }
    void setBatchRun(bool on) { m_batchRun = on; }
    bool batchRun() const { return m_batchRun; }
    // False when the record was damaged (wrong magic or version, or cut
    // short inside an item).
    bool record_ok() const { return m_recordOk; }

    // Reads one (class name, options record) entry of a stream record or a
    // stream file at the buffer's cursor, checked against the bytes left.
    // False with what is wrong in `problem` for a damaged entry; nothing is
    // reported here.
    static bool readEntry(Buffer& b, std::string& className, std::shared_ptr<DataStore>& options,
                          std::string& problem);
    // Writes a stream record of the given (class name, options) items at the
    // buffer's cursor, then sets the cursor to 0.
    static void writeRecord(const std::shared_ptr<Buffer>& buffer,
                            const std::vector<std::pair<std::string, std::shared_ptr<DataStore>>>& items);
    // The item of that class name (exact, case-sensitive) with the context
    // and options; null for a name the factory does not know.
    static std::shared_ptr<StreamItem> makeItem(const std::string& className,
                                                const std::shared_ptr<StreamSharedData>& shared,
                                                const std::shared_ptr<DataStore>& options);
    // The class names the factory makes, in table order, then the added ones.
    static std::vector<std::string> factoryNames();
    // The factory's one extension point: libraries above the engine (the
    // networks of velmora_torch, or in the program the stand-ins that open
    // its network module) add their item classes through one explicit
    // registration call at start-up. A name already known is left as it is.
    using ItemMaker = std::shared_ptr<StreamItem> (*)(const std::shared_ptr<StreamSharedData>&,
                                                      const std::shared_ptr<DataStore>&);
    static void addFactoryEntry(const std::string& className, ItemMaker maker);

    static constexpr int32_t kMagic = 3343366;
    static constexpr int32_t kVersion = 1000;

private:
    void read(Buffer& buffer);

    std::recursive_mutex m_mutex;
    std::shared_ptr<StreamSharedData> m_shared;
    std::vector<std::shared_ptr<StreamItem>> m_items;
    std::vector<std::string> m_skipped;
    std::vector<StreamStepCount> m_counts;
    bool m_batchRun = false;
    bool m_recordOk = true;
};

}  // namespace Tarnwick
