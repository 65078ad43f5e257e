#pragma once

#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class DiskTable_Base;
class OpenedKind;
class StoredKind;

// The common base of the binary dataset kinds: their trace headers live in a
// disk trace table ("DiskTable", a column-per-file table, or the older
// fixed-width "TraceTable") inside the dataset folder. This class finds the
// folder when it has moved, reads its "information" record and serves every
// trace-table operation of `Dataset_Base` by forwarding to the trace table
// under the dataset's mutex, adding the connection ID where the table needs
// it. A dataset whose load failed holds no trace table: the forwarders then
// do nothing and answer false, 0 or an empty list.
class Dataset_DiskTraceTable_Base : public Dataset_Base {
public:
    Dataset_DiskTraceTable_Base(const std::shared_ptr<Table>& mergeShotTable,
                                const std::shared_ptr<Table>& mergeStationTable,
                                const std::shared_ptr<DataStore>& connection);
    ~Dataset_DiskTraceTable_Base() override;

    std::string name() override { return m_name; }
    std::string storage() override { return m_storage; }
    RootPath path() override { return m_folder; }
    [[nodiscard]] bool data_store_save() override;
    int64_t trace_count() override;
    bool trace_column_exists(const std::string& name) override;
    std::vector<std::string> pick_column_names() override;
    std::vector<std::string> trace_column_names() override;
    [[nodiscard]] bool merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks) override;
    bool trace_column_writable(const std::string& name) override;
    [[nodiscard]] bool trace_column_update(const std::shared_ptr<Table>& table, const std::string& column) override;
    void trace_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool kill) override;
    [[nodiscard]] bool trace_column_fill(const std::string& name, int32_t value) override;
    [[nodiscard]] bool trace_column_copy(const std::string& source, const std::string& target) override;
    void traces_by_counter_range() override;
    void trace_table_set_flag() override;
    bool trace_table_is_array() override;
    [[nodiscard]] bool trace_column_add() override;
    [[nodiscard]] bool picks_copy_plan(const CopyAdd& add) override;
    void lookup_shot_load() override;
    void lookup_station_load() override;
    void lookup_random_shot_load() override;
    void lookup_random_station_load() override;
    void gather_by_counters(const std::shared_ptr<Gather>& gather) override;
    void pickImport_XY_picks(const std::function<void(int64_t counter, float pick, bool given)>& add) override;

    // First step of the kinds' loads: connection ID, "Path" and
    // "MergeVelmoraPath" from the connection record; a folder that has moved,
    // or that lies outside every known data root (a root copied while the
    // original stands), is looked for under the merge's data root at the
    // same place relative to a root (the longest trailing part of the path
    // that is found there), and then under every data root of the list
    // (storage and name components; the last root holding it wins); the
    // information record is read. The record's "Path" is not
    // changed. True when the folder exists and lies within a known data root
    // (`VelmoraAppData::pathList_holds`); a folder elsewhere is refused with
    // a report and leaves the path empty, and a missing one is reported with
    // `missingReport` when given. Does not lock.
    bool threaded_load_common(const char* missingReport = nullptr);
    // The rest of the kinds' common load once the folder exists: connection
    // tables (from "ShotConn"/"StationConn" or built from "shot.bin" and
    // "station.bin"), the trace table, its "Killed" column, the trace count,
    // the coverage; then the merge tables are dropped and the dataset is
    // loaded. False (and reported) when the connection tables cannot be made.
    bool threaded_load_tables(bool loadRandomLookups, const char* who);

    // What is damaged of the dataset's geometry files ("shot.bin",
    // "station.bin", and "shot.csv", "station.csv" where kept), as their
    // opening (`geometry_kind`) found it: a record that is missing or not
    // whole, a text form that is cut or holds other rows than its record;
    // in words naming each file; empty when whole.
    static std::string geometry_files_damage(const OpenedKind& opened);
    // The dataset's geometry files, declared as a stored kind.
    static const StoredKind& geometry_kind();
    // The dataset's record ("information") and its coverage
    // ("coverage.buffer"), declared as a stored kind: neither required, each
    // a whole record where kept. A damaged one refuses the dataset at its
    // load (`m_refusal` names the file).
    static const StoredKind& record_kind();

    std::shared_ptr<DiskTable_Base> m_trace_table;
    // What the load found damaged of the stored trace table and geometry
    // files; part of `m_damage` for as long as the dataset is open.
    std::string m_load_damage;
    std::vector<std::string> m_path_components;
    int32_t m_path_component_count = 0;
    std::string m_merge_velmoradata_path;
    std::string m_name;
    std::string m_storage;
    std::string m_path;
    // The dataset's folder, made once of `m_path` where the load placed it.
    RootPath m_folder;

    static constexpr int32_t kDefaultConnectionID = 1000;
    static constexpr double kDefaultCoverageCell = 25.0;
    static constexpr int64_t kXYProgressRows = 10000000;
    // The pick of a trace that has none.
    static constexpr float kNoPick = -9999.0f;
};

}  // namespace Tarnwick
