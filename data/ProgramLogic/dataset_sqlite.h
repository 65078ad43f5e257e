#pragma once

#include "data/Gather/gatherrecycler.h"
#include "data/ProgramLogic/program_connection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class DXDY_Sort_Base;

// The connection of a merge over one SQLite database file: the trace headers
// in "Trace" (keyed by "Counter"), the dataset's geometry in "Shot" and
// "Station", the information record and the coverage under the labels
// "Information" and "Coverage" of "Buffer", prestack gather blobs by child ID
// in "ShotGather" and "StationGather", and the DX/DY sorts in "DXDY_INFO",
// "DXDY_MAPS" and one "DXDY_<sort name>" cell table per sort.
//
// No connection is kept: every access is one call of `SqliteShared`. What is
// needed often (geometry, connection tables, information, coverage) is read
// once at load; the trace table stays in the file.
//
// A dataset whose file does not exist is missing: its load reports it, and
// every write does nothing after a report, so that a missing file is never
// silently made into an empty database. A file that SQLite cannot read
// whole, or that lacks the tables and rows the dataset is made of, is
// damaged (`m_damage` says why, with SQLite's own words where it gives
// them): it is checked read-only at load, and then neither read nor
// written.
class Dataset_Sqlite : public Dataset_Base {
public:
    Dataset_Sqlite(const std::shared_ptr<Table>& mergeShotTable, const std::shared_ptr<Table>& mergeStationTable,
                   const std::shared_ptr<DataStore>& connection);
    ~Dataset_Sqlite() override;

    std::string name() override { return m_name; }
    std::string storage() override { return m_storage; }
    RootPath path() override { return m_file; }
    [[nodiscard]] bool data_store_save() override;
    int64_t trace_count() override;
    bool trace_column_exists(const std::string& name) override;
    std::vector<std::string> pick_column_names() override;
    std::vector<std::string> trace_column_names() override;
    [[nodiscard]] bool merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks) override;
    std::string picks_refusal() override { return m_damage; }
    [[nodiscard]] bool trace_column_update(const std::shared_ptr<Table>& table, const std::string& column) override;
    // All pairs of this connection in one transaction.
    void trace_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool kill) override;
    [[nodiscard]] bool trace_column_fill(const std::string& name, int32_t value) override;
    [[nodiscard]] bool trace_column_copy(const std::string& source, const std::string& target) override;
    void traces_by_counter_range() override;
    void trace_table_set_flag() override {}
    bool trace_table_is_array() override { return true; }
    [[nodiscard]] bool trace_column_add() override;
    [[nodiscard]] bool picks_copy_plan(const CopyAdd& add) override;
    bool has_station_gathers() override;
    bool has_shot_gathers() override;
    std::shared_ptr<CrudeRayCoverage> coverage() override { return m_coverage; }
    bool has_coverage() override { return true; }
    void gather_cache_clear() override;
    void threaded_load() override;
    std::vector<std::string> dxdy_check_map() override;
    std::shared_ptr<Gather> dxdy_gather(double x, double y, const std::string& sortName) override;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string& sortName) override;
    [[nodiscard]] bool dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort,
                                   const std::string& sortName) override;
    std::shared_ptr<Gather> gather(int64_t childID, bool toParent, const std::string& kind) override;
    void gather_by_counters(const std::shared_ptr<Gather>& gather) override;
    void gather_append_prep(const std::string& kind) override;
    [[nodiscard]] bool gather_append_finish(const std::string& kind) override;
    [[nodiscard]] bool gather_append(int32_t id, const std::string& kind, const std::shared_ptr<Buffer>& gather) override;
    void pickImport_XY_picks(const std::function<void(int64_t counter, float pick, bool given)>& add) override;

    // The sort in the cache, read from the file on first use; false when
    // its tables or records are missing. Locks.
    bool dxdy_sort_load(const std::string& sortName);
    // The cell (ix, iy) of an offset vector: the nearest multiple of the bin
    // size, halves away from zero.
    static int32_t dxdy_cell(double value, int32_t binSize);

    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::string m_name;
    std::string m_storage;
    std::string m_path;
    // The database file, made once of `m_path` where the load placed it.
    RootPath m_file;
    std::vector<std::string> m_path_components;
    std::map<std::string, std::shared_ptr<DXDY_Sort_Base>> m_dxdy_sorts;
    bool m_shot_append = false;
    bool m_station_append = false;

    static constexpr int32_t kDefaultConnectionID = 1000;
    static constexpr int32_t kNewColumnType = 4;  // REAL DEFAULT -999999

private:
    // True when the database file exists; else reports that `who` found the
    // dataset missing and answers false.
    // A damaged dataset is reported as such and answers false too.
    bool file_present(const char* who);
    // The database file, or a path that names nothing (reads answer empty,
    // nothing is made) while the dataset is damaged.
    const RootPath& file() const;
    // Why the file cannot be the dataset (`SqliteShared::fault` over the
    // tables the dataset reads, a Trace table of another length than its
    // information record says, the gathers that record says it has
    // missing); empty when it is whole, the information record (when the
    // file holds one) then read into `m_information`.
    std::string damage_find();
    // Ends the append series and drops the plane's table, half written.
    void append_abort(const std::string& kind);

    // The gather served last, whose trace objects the next one decoded
    // takes over once nothing else holds it (under m_mutex).
    GatherRecycler m_gatherRecycler;
};

}  // namespace Tarnwick
