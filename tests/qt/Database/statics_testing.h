#pragma once

// A merge of one shot and one station (unless told otherwise) with a
// one-refractor delay-time model "dt": all points at "Elevation" 100 with "Depth" 0, "Velocity_0" 600,
// "Velocity_1" 2500, "DelayTime_1" 20, and the refractor at 90 under the
// shot and 80 under the station.

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// One location (1000..5000) whose refractor 1 is in use for all offsets from
// 5, at velocity 2500 with delay time 20.
inline std::shared_ptr<Branch> oneRefractorBranch()
{
    auto branch = std::make_shared<Branch>();
    auto location = std::make_shared<BranchLocation>(1000, 5000);
    location->m_flags->set(1, true);
    location->m_minOffset->set(1, 5.0f);
    location->m_maxOffset->set(1, 100000.0f);
    location->m_velocity->set(1, 2500.0f);
    location->m_delayTime->set(1, 20.0f);
    branch->m_list.push_back(location);
    return branch;
}

struct StaticsMerge {
    SmallMerge merge;
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::shared_ptr<Model_DT> model;
    std::string folder;

    explicit StaticsMerge(bool withRefractor = true, int32_t shots = 1, int32_t stations = 1)
        : merge(shots, stations)
    {
        for (const auto& [c, v] : std::vector<std::pair<const char*, double>>{{"Elevation", 100.0}, {"Depth", 0.0}})
            VELMORA_SETUP(merge->column_derive(c, [v = v](Table& t, const std::string& n) { t.column_set_double(n, v); }));
        folder = merge->path_delayTime("dt").text();
        QDir().mkpath(QString::fromStdString(folder));
        grid->setup(900, 4900, 100, 0, 5, 5);
        model = std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), "dt", merge->shot_table(), merge->station_table(), grid);
        if (!withRefractor) return;
        model->branch_set(oneRefractorBranch());
        for (const auto& [name, value] : std::vector<std::pair<std::string, double>>{
                 {"Velocity_0", 600}, {"Velocity_1", 2500}, {"DelayTime_1", 20}})
            setColumn(name, value);
        model->table_shot()->column_set_double("Elevation_1", 90);
        model->table_station()->column_set_double("Elevation_1", 80);
        VELMORA_SETUP(model->geom_saveColumn("Elevation_1"));
    }
    void setColumn(const std::string& name, double value)
    {
        for (const auto& t : {model->table_shot(), model->table_station()}) t->column_set_double(name, value);
        VELMORA_SETUP(model->geom_saveColumn(name));
    }
    static double cell(const std::shared_ptr<const Table>& t, const std::string& name)
    {
        const int32_t c = t->column_index(name, -1);
        return c < 0 ? -1e99 : t->getDouble(0, c);
    }
};

}  // namespace Tarnwick::Test
