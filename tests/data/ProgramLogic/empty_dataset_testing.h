/*
 * Gives fixed, neutral answers to the calls of Dataset_Base, so that a derived dataset overrides
 * just those its test needs. Nothing is kept between calls and no order of calls is required.
 */
#pragma once

// A dataset with every part of the interface empty: nothing stored, no
// columns, no gathers. Test and benchmark datasets derive from it and fill in
// only what they exercise.

#include "data/ProgramLogic/program_connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// Calls that would write answer true although nothing is stored, so code under test takes them as
// done. A test of refused or failed writes has to override them.
class EmptyDataset : public Dataset_Base {
public:
    // Passes on the connection record alone; the other two arguments of the base are null, and
    // code that needs them cannot run on this class as it stands.
    explicit EmptyDataset(const std::shared_ptr<DataStore>& connection) : Dataset_Base(nullptr, nullptr, connection) {}

    std::string name() override { return {}; }
    std::string storage() override { return {}; }
    RootPath path() override { return {}; }
    bool data_store_save() override { return true; }
    int64_t trace_count() override { return 0; }
    bool trace_column_exists(const std::string&) override { return false; }
    std::vector<std::string> pick_column_names() override { return {}; }
    std::vector<std::string> trace_column_names() override { return {}; }
    bool merge_picks(const std::shared_ptr<StreamBatchPickData_File>&) override { return true; }
    bool trace_column_update(const std::shared_ptr<Table>&, const std::string&) override { return true; }
    void trace_kill(const std::vector<std::pair<int64_t, int64_t>>&, bool) override {}
    bool trace_column_fill(const std::string&, int32_t) override { return true; }
    bool trace_column_copy(const std::string&, const std::string&) override { return true; }
    // Leaves the base's members as they are, so a test that reads a trace table afterwards has to
    // fill it in its own override.
    void traces_by_counter_range() override {}
    void trace_table_set_flag() override {}
    bool trace_table_is_array() override { return false; }
    bool trace_column_add() override { return true; }
    bool picks_copy_plan(const CopyAdd&) override { return true; }
    bool has_station_gathers() override { return false; }
    bool has_shot_gathers() override { return false; }
    std::shared_ptr<CrudeRayCoverage> coverage() override { return nullptr; }
    bool has_coverage() override { return false; }
    void gather_cache_clear() override {}
    void threaded_load() override {}
    std::vector<std::string> dxdy_check_map() override { return {}; }
    // Null and not an empty gather, as it is for gather() below. Code that asks the result for its
    // trace count at once needs an override that returns a real one.
    std::shared_ptr<Gather> dxdy_gather(double, double, const std::string&) override { return nullptr; }
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string&) override { return nullptr; }
    bool dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>&, const std::string&) override { return true; }
    std::shared_ptr<Gather> gather(int64_t, bool, const std::string&) override { return nullptr; }
    void gather_by_counters(const std::shared_ptr<Gather>&) override {}
    void gather_append_prep(const std::string&) override {}
    bool gather_append_finish(const std::string&) override { return true; }
    bool gather_append(int32_t, const std::string&, const std::shared_ptr<Buffer>&) override { return true; }
    // The callback is not called at all, which fits a trace_count() of 0; a dataset that reports
    // traces should override both together.
    void pickImport_XY_picks(const std::function<void(int64_t, float, bool)>&) override {}
};

}  // namespace Tarnwick::Test
