#pragma once

#include "data/ProgramLogic/dataset_disktracetable_base.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// The connection of a merge over a binary dataset folder without seismic: the
// trace table with geometry and picks. Gathers of its own plane ("Order") are
// made of header-only traces, one per trace-table row of the ID; it has no
// DX/DY sorts and appends nothing.
class Dataset_Binary_Picks : public Dataset_DiskTraceTable_Base {
public:
    Dataset_Binary_Picks(const std::shared_ptr<Table>& mergeShotTable, const std::shared_ptr<Table>& mergeStationTable,
                         const std::shared_ptr<DataStore>& connection);
    ~Dataset_Binary_Picks() override;

    bool has_station_gathers() override { return false; }
    bool has_shot_gathers() override { return false; }
    std::shared_ptr<CrudeRayCoverage> coverage() override { return m_coverage; }
    bool has_coverage() override { return m_coverage != nullptr; }
    void gather_cache_clear() override {}
    void threaded_load() override;
    std::vector<std::string> dxdy_check_map() override { return {}; }
    std::shared_ptr<Gather> dxdy_gather(double x, double y, const std::string& sortName) override;
    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string&) override { return nullptr; }
    // Nothing to store: this kind keeps no sorts.
    [[nodiscard]] bool dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>&, const std::string&) override
    {
        return true;
    }
    std::shared_ptr<Gather> gather(int64_t childID, bool toParent, const std::string& kind) override
    {
        return gather_using_child_id(childID, toParent, kind);
    }
    void gather_append_prep(const std::string&) override {}
    [[nodiscard]] bool gather_append_finish(const std::string&) override { return true; }
    [[nodiscard]] bool gather_append(int32_t, const std::string&, const std::shared_ptr<Buffer>&) override { return true; }

    std::shared_ptr<Gather> gather_using_child_id(int64_t childID, bool toParent, const std::string& kind);
};

}  // namespace Tarnwick
