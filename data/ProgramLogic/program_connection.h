#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Buffer;
class CrudeRayCoverage;
class DataStore;
class DeltaX_DeltaY_Sort_Manager;
class DeltaX_DeltaY_Sort_Map;
class Gather;
class Map_Cascade_3;
class StreamBatchPickData_File;
class Table;

// ============================================================================
// Connection ID mapping
// ============================================================================

// The mapping between one dataset's own shot (or station) IDs, the child IDs,
// and the IDs of the merge's table of the same kind, the parent IDs. Points
// are matched by (LineNumber + line shift, PointNumber, PointIndex).
//
// Built in one of two modes: lookup-only (a dataset of an opened merge: child
// points without a parent point stay unmapped) or merge-building (a child
// point without a match becomes a new parent row with the next parent ID, and
// matched points whose coordinates differ by more than 10 units are listed in
// the "Conflicts" table). Merge-building changes the parent table, so the
// tables of one merge are built one after the other.
//
// Stored record: int32 magic 9299534, int32 version 1000, the name (string
// record), int64 next parent ID, int64 line shift, int16 lookup-only flag,
// then the child-to-row, parent-to-child and child-to-parent maps as int-map
// records (int32 7230011, int32 1000, int32 count, count (key, value) pairs).
//
// The gather and table conversions lock `m_mutex` (the gather's own mutex
// inside it); lookups and the record do not. The maps do not change after
// building or reading.
class Program_Connection_Table {
public:
    // An empty table, to be filled by `deserialize`.
    Program_Connection_Table();
    Program_Connection_Table(bool lookupOnly, const std::shared_ptr<Table>& parent,
                             const std::shared_ptr<Table>& child);
    Program_Connection_Table(bool lookupOnly, const std::shared_ptr<Table>& parent,
                             const std::shared_ptr<Table>& child, int32_t lineShift);
    // A look-up (as with `lookupOnly`) over a parent that only is read, a
    // merge's table: no point is added to it.
    Program_Connection_Table(const std::shared_ptr<const Table>& parent, const std::shared_ptr<Table>& child,
                             int32_t lineShift = 0);

    // ---- ID lookups (no lock) ------------------------------------------------
    bool parentExists(int32_t parentID) const { return m_parentToChild.count(parentID) != 0; }
    bool childExists(int32_t childID) const { return m_childToParent.count(childID) != 0; }
    // -9999 after a "Bad parent ID" report when the ID is not mapped.
    int32_t convertID_ParentToChild(int32_t parentID) const;
    int32_t childToParent(int32_t childID) const;
    // The dataset's own (child) IDs that the table maps, ascending.
    std::vector<int32_t> ids() const;

    // ---- conversions (lock) ---------------------------------------------------
    // Rewrites the gather's ("Trace", name + "ID") headers through the map
    // and copies them to (name, name + "ID"). A missing header or IDs the map
    // lacks are reported; the other traces are converted all the same.
    void convertGatherIDs_ChildToParent(const std::shared_ptr<Gather>& gather);
    void convertGatherIDs_ParentToChild(const std::shared_ptr<Gather>& gather);
    // Rewrites the table's ID column from child to parent IDs. An ID the map
    // lacks cannot be given a merge ID: after at most 10 detail lines, a
    // summary line and one report, false, and the table (partly converted)
    // is not to be used. False also for a null table or one without the ID
    // column (nothing changed).
    [[nodiscard]] bool convertID_ChildToParent(const std::shared_ptr<Table>& table);

    // Verifies the maps against both tables; reports ("program_connection")
    // the first failing row only. True when every child row is sound.
    bool checkStuff(const std::shared_ptr<Table>& child, const std::shared_ptr<const Table>& parent);

    // ---- record ----------------------------------------------------------------
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // Reads the record at the buffer's cursor. A wrong magic ("bad magic") or
    // version ("bad version"), or a record that is not whole and sound ("bad
    // record": an int-map record of another magic or version, a count or
    // length beyond the bytes left, a line shift outside int32), is reported
    // once and leaves the table as it was. True when the record was read.
    bool deserialize(const std::shared_ptr<Buffer>& buffer);

    static constexpr int32_t kMagic = 9299534;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kNoID = -9999;
    // Coordinates of one point in two datasets may differ by this much.
    static constexpr double kConflictDistance = 10.0;

    std::recursive_mutex m_mutex;
    bool m_lookupOnly = true;
    int64_t m_nextParentID = 1000;
    std::string m_name;
    int32_t m_lineShift = 0;
    std::shared_ptr<Map_Cascade_3> m_pointLookup;
    std::map<int32_t, int32_t> m_childToRow;
    std::map<int32_t, int32_t> m_parentToChild;
    std::map<int32_t, int32_t> m_childToParent;
    std::shared_ptr<Table> m_conflicts;

private:
    void build(bool lookupOnly, const std::shared_ptr<Table>& parent, const std::shared_ptr<Table>& child);
    void parent_lookup_prep(const std::shared_ptr<const Table>& parent);
    void match_by_line_point(const std::shared_ptr<const Table>& parent, const std::shared_ptr<Table>& child);
    // match_by_line_point under the parent's lock; a null table is reported.
    void lookup(const std::shared_ptr<const Table>& parent, const std::shared_ptr<Table>& child);
    void build_by_line_point(const std::shared_ptr<Table>& parent, const std::shared_ptr<Table>& child);
    void convertGather(const std::shared_ptr<Gather>& gather, const std::map<int32_t, int32_t>& map);
};

// ============================================================================
// Dataset interface
// ============================================================================

// A shot or station of an XY pick import: its merge ID, its child ID and
// its position.
struct xyPoint {
    int64_t id = 0;
    int32_t child = 0;
    double x = 0.0;
    double y = 0.0;
};

// One shot of an XY pick import: its position key, its child shot ID and the
// picks by child station ID (values under 0.5 stored as -9999 by the importer).
struct xyconn {
    int32_t m_keyX = 0;
    int32_t m_keyY = 0;
    int32_t m_shotID = 0;
    std::map<int32_t, float> m_picks;
};

// The data source of one connection of a merge: a folder of binary trace
// tables and gathers, an SQLite file or a Cardovane project. It speaks in
// its own shot and station IDs (child IDs); callers name shots and stations
// by merge IDs (parent IDs), which `ShotConn` and `StationConn` translate.
//
// The merge runs some operations on all its datasets at once: it writes the
// operation's parameters into the members below, runs the matching operation
// on one thread per dataset, joins, and reads the results back.
//
// Every dataset owns `m_mutex`; the trace-table operations of the kinds and
// `gather_thread` lock it, the getters of name, storage, path and trace count
// do not.
class Dataset_Base {
public:
    Dataset_Base(const std::shared_ptr<Table>& mergeShotTable, const std::shared_ptr<Table>& mergeStationTable,
                 const std::shared_ptr<DataStore>& connection);
    virtual ~Dataset_Base();
    Dataset_Base(const Dataset_Base&) = delete;
    Dataset_Base& operator=(const Dataset_Base&) = delete;

    // ---- the interface of the kinds, in this order -------------------------------
    virtual void clear_temporary() {}
    virtual std::string name() = 0;
    virtual std::string storage() = 0;
    virtual RootPath path() = 0;
    // Writes the dataset's information record; true when it was written
    // (nothing to write is true).
    [[nodiscard]] virtual bool data_store_save() = 0;
    virtual int64_t trace_count() = 0;
    virtual bool trace_column_exists(const std::string& name) = 0;
    virtual std::vector<std::string> pick_column_names() = 0;
    virtual std::vector<std::string> trace_column_names() = 0;
    // Writes the picks into the dataset's trace table; false when they did
    // not land (a refused or missing pick column, a failed write). None to
    // write is true.
    [[nodiscard]] virtual bool merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks) = 0;
    // Why the dataset takes no pick write at all now (it is damaged so that
    // a write cannot land), or empty.
    virtual std::string picks_refusal() { return std::string(); }
    // Whether the named trace column takes writes now (asked before a write
    // that must land in every dataset or in none). Kinds whose trace table
    // is one database answer true and let the write tell.
    virtual bool trace_column_writable(const std::string& name)
    {
        static_cast<void>(name);
        return true;
    }
    // Writes the column of the table's rows of this connection into the
    // dataset's trace table (by "Counter"); false when it did not land.
    [[nodiscard]] virtual bool trace_column_update(const std::shared_ptr<Table>& table, const std::string& column) = 0;
    virtual void trace_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool kill) = 0;
    // The value into the named column of every row of the dataset's trace
    // table; false when it did not land (the dataset reports what it can).
    // Nothing to write (no trace table; for a binary or Cardovane dataset a
    // column it does not have) is true.
    [[nodiscard]] virtual bool trace_column_fill(const std::string& name, int32_t value) = 0;
    // The source column into the target column of every row; false when it
    // did not land, as for `trace_column_fill`.
    [[nodiscard]] virtual bool trace_column_copy(const std::string& source, const std::string& target) = 0;
    // Reads `TraceTable_StartIndex` .. `TraceTable_EndIndex` into `m_traceTable`.
    virtual void traces_by_counter_range() = 0;
    virtual void trace_table_set_flag() = 0;
    virtual bool trace_table_is_array() = 0;
    // Adds the float column `m_traceColumnName` (-9999 in every row where the
    // dataset fills it); false when it did not land, as for
    // `trace_column_fill`.
    [[nodiscard]] virtual bool trace_column_add() = 0;
    // The rows a copy of `m_copySource` into `m_copyTarget` under the two
    // conditions changes, each given to `add` as (Counter, value) in Counter
    // order; nothing is written (the merge writes them through its pick
    // journal). False when the dataset could not be read.
    using CopyAdd = std::function<void(int64_t counter, float value)>;
    [[nodiscard]] virtual bool picks_copy_plan(const CopyAdd& add) = 0;
    virtual bool has_station_gathers() = 0;
    virtual bool has_shot_gathers() = 0;
    virtual std::shared_ptr<CrudeRayCoverage> coverage() = 0;
    virtual bool has_coverage() = 0;
    virtual void gather_cache_clear() = 0;
    virtual void lookup_shot_load() {}
    virtual void lookup_station_load() {}
    virtual void lookup_random_shot_load() {}
    virtual void lookup_random_station_load() {}
    virtual void threaded_load() = 0;
    virtual std::vector<std::string> dxdy_check_map() = 0;
    virtual std::shared_ptr<Gather> dxdy_gather(double x, double y, const std::string& sortName) = 0;
    virtual std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string& sortName) = 0;
    // Stores the finished sort as `sortName`; true when it landed whole, and
    // for a kind of dataset that keeps no DX/DY sorts. False (after a report)
    // for a failed or missing sort, which replaces nothing, and when the
    // sort could not be stored.
    [[nodiscard]] virtual bool dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort,
                                           const std::string& sortName) = 0;
    // The gather of a child ID, every trace with ("Trace", "ConnectionID");
    // with `toParent` its "ShotID" and "StationID" headers in merge IDs.
    virtual std::shared_ptr<Gather> gather(int64_t childID, bool toParent, const std::string& kind) = 0;
    virtual void gather_by_counters(const std::shared_ptr<Gather>& gather) = 0;
    virtual void gather_append_prep(const std::string& kind) = 0;
    // False when the plane's files could not be written. An append that
    // fails ends the series and leaves the plane without gathers.
    [[nodiscard]] virtual bool gather_append_finish(const std::string& kind) = 0;
    [[nodiscard]] virtual bool gather_append(int32_t id, const std::string& kind,
                                             const std::shared_ptr<Buffer>& gather) = 0;
    // The XY pick import's pick of every trace of the trace table, by
    // Counter, in the import's column (`PickImport_XY_PickName`): handed to
    // `add` with whether the import gave it (a trace it matched no line of
    // gets the no-pick value -9999), which writes them (see
    // `Program_Merge::picks_write_everywhere`). Nothing for a kind that
    // keeps no such picks.
    virtual void pickImport_XY_picks(const std::function<void(int64_t counter, float pick, bool given)>& add) = 0;

    // ---- shared by every kind ----------------------------------------------------
    // The connection record, an empty one made and kept when none is held.
    std::shared_ptr<DataStore> connection_data_store();
    // Where a dataset recorded at `recorded` (split into its path
    // `components`, "." and ".." dropped) lies now, when it is gone from
    // there or lies outside every data root (the root the record was made
    // in, copied with its merges while it still stands): at the same place
    // relative to the merge's own root `mergeRoot`, the deepest first, else
    // as "<storage>/<name>" below a known data root. `exists` tells whether a
    // place holds it (a folder, a database file). The recorded path when
    // nothing is found or the components are too few to search. `recorded`
    // is the record's path as its reader took it; `components` are those of
    // its text.
    // The path's components, "." and ".." dropped: they say nothing about
    // where a moved dataset lives, and never become part of a searched path.
    static std::vector<std::string> path_components(const std::string& path);
    static RootPath place_now(const RootPath& recorded, const std::vector<std::string>& components,
                              const std::string& mergeRoot, const std::function<bool(const RootPath&)>& exists);
    // The place of the last `k` of the `components` below the data root
    // `root`, one checked name at a time; names nothing when `root` is
    // empty, `k` exceeds the components, or a component is no name a
    // stored path may hold (a record is searched, not trusted: such a
    // component is not reported).
    static RootPath place_below(const std::string& root, const std::vector<std::string>& components, size_t k);
    int32_t connection_id() const { return m_connection_id; }
    // Writes the connection record to `m_connectionFile` when that file
    // exists and a record is held (the connection editor, after each change).
    // False when the file could not be written (nothing to write is true).
    [[nodiscard]] bool connection_save();
    // A DX/DY cell gather of this dataset as the merge sees it: its
    // "ConnectionID", merge shot and station IDs, and the trace-table headers
    // by Counter. Nothing for an empty gather.
    void dxdy_cell_to_merge(const std::shared_ptr<Gather>& gather);
    // The shot or station gather of a merge ID; an empty gather (never null)
    // when the connection table does not know the ID, and also when the
    // dataset holds no connection tables (its load failed). Does not lock.
    std::shared_ptr<Gather> gather_using_parent_id(int32_t parentID, bool toParent, const std::string& kind);
    // The body of the merge's parallel gather: `m_gatherResult` from
    // `m_gatherParentID` and `m_gatherKind`, `m_gatherChildID` -999 when
    // nothing was read. Locks.
    void gather_thread();
    // The connection's time shift ("ApplyTimeShift", "TimeShift" in ms) and
    // phase rotation ("ApplyPhaseRotation", "PhaseRotation" in radians) of
    // the gather's traces of this connection; a value of 0.01 or less in
    // size changes nothing. Locks the gather only while it resolves headers.
    void apply_time_shift(const std::shared_ptr<Gather>& gather);
    // Fills the XY pick import maps from the merge tables. Does not lock.
    void pickImport_XY_prepMaps(double binSize, const std::shared_ptr<const Table>& shotTable,
                                const std::shared_ptr<const Table>& stationTable);
    // The child ID of the one shot (`shots`) or station of the connection
    // that lies within half a bin of (x, y) in both coordinates, whichever
    // bin key either falls on: -1 when none does; -2 when two do (a line
    // there could be either's), `shared` then naming two of them and their
    // spacing ("merge stations 1000 and 1001, 9.9 m apart").
    int32_t pickImport_XY_find(bool shots, double x, double y, std::string& shared) const;

    // ---- state -----------------------------------------------------------------------
    int32_t m_connection_id = -9999;
    RootPath m_connectionFile;
    std::shared_ptr<DataStore> m_information;
    std::shared_ptr<DataStore> m_connection;
    std::shared_ptr<const Table> m_mergeShotTable;
    std::shared_ptr<const Table> m_mergeStationTable;
    std::recursive_mutex m_mutex;
    bool m_picksOnly = false;
    bool m_verbose = false;
    std::string m_sortOrder = "error";
    float m_sampleInterval = 4.0f;
    bool m_loaded = false;
    // What the load found damaged of the data it stores (trace data shorter
    // than its gather lookup says, a lookup that cannot be read), in words;
    // empty while whole.
    std::string m_damage;
    // Why the load refused to open the dataset's folder where it stands (a
    // folder reached through a link that leads out of the data root, a
    // damaged trace table), in words; empty otherwise.
    std::string m_refusal;
    int64_t m_traceCount = 0;
    int64_t m_lineShiftShot = 0;
    int64_t m_lineShiftStation = 0;
    std::shared_ptr<Program_Connection_Table> ShotConn;
    std::shared_ptr<Program_Connection_Table> StationConn;

    // ---- parameters and results of the merge's parallel operations ---------------------
    // traces_by_counter_range
    bool m_traceAllColumns = true;
    std::vector<std::string> m_traceColumns;
    int64_t TraceTable_StartIndex = 0;
    int64_t TraceTable_EndIndex = -1;
    int32_t m_traceDecimation = 1;
    std::shared_ptr<Table> m_traceTable;
    // trace_column_add
    std::string m_traceColumnName;
    // picks_copy_plan
    bool m_copyOnlySourcePositive = false;
    bool m_copyOnlyTargetNegative = false;
    std::string m_copySource;
    std::string m_copyTarget;
    // coverage
    bool m_coverageFlag = false;
    double m_coverageCellSize = 50.0;
    std::shared_ptr<CrudeRayCoverage> m_coverage;
    // dxdy_gather
    std::string m_dxdySortName;
    double m_dxdyX = 0.0;
    double m_dxdyY = 0.0;
    std::shared_ptr<Gather> m_dxdyGather;
    // gather by parent ID (gather_thread)
    int32_t m_gatherParentID = 0;
    std::string m_gatherKind;
    bool m_gatherHeaderColumns = false;
    bool m_gatherAllColumns = false;
    std::vector<std::string> m_gatherColumns;
    int32_t m_gatherChildID = -999;
    std::shared_ptr<Gather> m_gatherResult;

    // ---- XY pick import ------------------------------------------------------------------
    double m_pickImportBinSize = 1.0;
    std::string PickImport_XY_PickName;
    // The connection's shots (stations) by the bin key of their position.
    std::map<std::pair<int32_t, int32_t>, std::vector<xyPoint>> PickImport_XY_ShotMap;
    std::map<std::pair<int32_t, int32_t>, std::vector<xyPoint>> PickImport_XY_StationMap;
    std::map<int32_t, std::shared_ptr<xyconn>> m_pickImportShots;

    static constexpr int32_t kGatherRunning = -999;
    // Shifts and rotations this small are no shift or rotation.
    static constexpr double kSmallest = 0.01;
};

}  // namespace Tarnwick
