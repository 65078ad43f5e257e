#pragma once

#include "data/ProgramLogic/program_connection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Cardovane_Project;
class DXDY_Sort;

// The connection of a merge over a refraction project of the sibling product
// Cardovane, read and written in place: gathers come from the project's
// compressed seismic, columns and picks go straight into its trace table
// (the row of a trace is its Counter), and DX/DY sorts live in the
// project's side folder under "DX_DY_Sorts". Everything written here
// changes the sibling project itself.
//
// Names cross between the products through `Cardovane_ColumnMap`: every name
// handed to the project is translated to the sibling's, every name reported
// is translated back.
//
// A connection without "BrellinHome", "Project" or "Version", or one whose
// project cannot be opened, is reported and leaves the dataset unloaded:
// every operation then gives a neutral result and writes nothing.
//
// Every operation that reaches the project holds `m_mutex` (the project has
// no lock of its own); `name`, `storage`, `path`, `trace_count` and
// `has_coverage` read fields or probe a file only.
class Dataset_Cardovane : public Dataset_Base {
public:
    Dataset_Cardovane(const std::shared_ptr<Table>& mergeShotTable, const std::shared_ptr<Table>& mergeStationTable,
                      const std::shared_ptr<DataStore>& connection);
    ~Dataset_Cardovane() override;

    std::string name() override;
    std::string storage() override;
    RootPath path() override;
    [[nodiscard]] bool data_store_save() override;
    int64_t trace_count() override;
    bool trace_column_exists(const std::string& name) override;
    std::vector<std::string> pick_column_names() override;
    std::vector<std::string> trace_column_names() override;
    [[nodiscard]] bool merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks) override;
    [[nodiscard]] bool trace_column_update(const std::shared_ptr<Table>& table, const std::string& column) override;
    // Writes 1 (0 when `kill` is false) into "Killed" of the rows of this
    // connection, as an int or a float as the column is typed.
    void trace_kill(const std::vector<std::pair<int64_t, int64_t>>& traces, bool kill) override;
    // The value in every row, as an int or a float as the column is typed.
    // False when the project could not be written; a column the project
    // does not have is nothing to write (true), here and for the copy.
    [[nodiscard]] bool trace_column_fill(const std::string& name, int32_t value) override;
    // The source cut to a whole number (towards zero) into the target, each
    // read and written as its column is typed.
    [[nodiscard]] bool trace_column_copy(const std::string& source, const std::string& target) override;
    void traces_by_counter_range() override;
    void trace_table_set_flag() override;
    bool trace_table_is_array() override { return false; }
    // A project has the columns it has: nothing to add.
    [[nodiscard]] bool trace_column_add() override { return true; }
    [[nodiscard]] bool picks_copy_plan(const CopyAdd& add) override;
    bool has_station_gathers() override;
    bool has_shot_gathers() override;
    std::shared_ptr<CrudeRayCoverage> coverage() override;
    bool has_coverage() override;
    void gather_cache_clear() override {}
    void threaded_load() override;
    std::vector<std::string> dxdy_check_map() override;
    std::shared_ptr<Gather> dxdy_gather(double x, double y, const std::string& sortName) override;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string& sortName) override;
    // Writes the sort into "DX_DY_Sorts/binsize_%d____offset_%d" of the side
    // folder. An open sort of that name is dropped first: it would serve its
    // old lookup over the new files. The new sort is opened on first use.
    [[nodiscard]] bool dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort,
                                   const std::string& sortName) override;
    std::shared_ptr<Gather> gather(int64_t childID, bool toParent, const std::string& kind) override;
    void gather_by_counters(const std::shared_ptr<Gather>& gather) override;
    void gather_append_prep(const std::string&) override {}
    [[nodiscard]] bool gather_append_finish(const std::string&) override { return true; }
    [[nodiscard]] bool gather_append(int32_t, const std::string&, const std::shared_ptr<Buffer>&) override { return true; }
    void pickImport_XY_picks(const std::function<void(int64_t, float, bool)>&) override {}

    // The side folder's "DX_DY_Sorts"; empty when no project is open.
    RootPath dxdy_sorts_folder();
    // True when the sort is open or its folder could be opened now. Only
    // names of the form the sorts are written under, or that
    // `dxdy_check_map` lists, are joined into a path; others are refused
    // with a report.
    bool dxdy_sort_open(const std::string& sortName);
    // The picks into the project, flushed; false when the flush failed.
    [[nodiscard]] bool write_picks(const std::shared_ptr<StreamBatchPickData_File>& picks);

    // Null until a successful `threaded_load`.
    std::shared_ptr<Cardovane_Project> m_project;
    // DX/DY sorts opened so far, by folder name.
    std::map<std::string, std::shared_ptr<DXDY_Sort>> m_dxdy_sorts;

    static constexpr int32_t kDefaultConnectionID = 1000;
};

}  // namespace Tarnwick
