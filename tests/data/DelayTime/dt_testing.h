#pragma once

// A small merge with a delay-time model in a temporary folder, for the tests
// of the model's computations: shots and stations on a line across a 11 x 11
// model grid of spacing 100, and a branch set of one location whose windows
// are given per refractor.
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

struct Window {
    float minOffset;
    float maxOffset;
};

inline std::shared_ptr<Branch> branchWithWindows(const std::vector<Window>& windows)
{
    auto b = std::make_shared<Branch>();
    auto l = std::make_shared<BranchLocation>(500, 500);
    for (size_t k = 0; k < windows.size(); ++k) {
        const auto n = static_cast<int64_t>(k + 1);
        l->m_flags->set(n, true);
        l->m_minOffset->set(static_cast<uint64_t>(n), windows[k].minOffset);
        l->m_maxOffset->set(static_cast<uint64_t>(n), windows[k].maxOffset);
        l->m_velocity->set(static_cast<uint64_t>(n), 2000.0f * static_cast<float>(n));
        l->m_delayTime->set(static_cast<uint64_t>(n), 10.0f * static_cast<float>(n));
    }
    b->m_list.push_back(l);
    return b;
}

// A table of the named kind ("Shot", "Station") with rows at the positions.
inline std::shared_ptr<Table> pointTable(const std::string& kind, const std::vector<std::pair<double, double>>& at,
                                         int64_t firstID)
{
    auto t = std::make_shared<Table>(kind, static_cast<int64_t>(at.size()));
    const int32_t id = t->column_add(kind + "ID", ColumnType::Int64);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    const int32_t z = t->column_add("Elevation", ColumnType::Double);
    const int32_t k = t->column_add("Killed", ColumnType::Int32);
    for (size_t r = 0; r < at.size(); ++r) {
        t->putInt64(r, id, firstID + static_cast<int64_t>(r));
        t->putDouble(r, e, at[r].first);
        t->putDouble(r, n, at[r].second);
        t->putDouble(r, z, 100.0);
        t->putInt32(r, k, 0);
    }
    return t;
}

struct DtMerge {
    QTemporaryDir dir;
    std::string folder;
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;

    // Four shots and four stations along y = 500 unless others are given.
    explicit DtMerge(std::vector<std::pair<double, double>> shotAt = {{100, 500}, {300, 500}, {500, 500}, {700, 500}},
                     std::vector<std::pair<double, double>> stationAt = {{200, 500}, {400, 500}, {600, 500}, {800, 500}})
    {
        folder = dir.path().toStdString() + "/DelayTime/dt";
        QDir().mkpath(QString::fromStdString(folder));
        grid->setup(0, 0, 100, 0, 11, 11);
        shots = pointTable("Shot", shotAt, 10);
        stations = pointTable("Station", stationAt, 100);
    }

    // A new model (saved) with a branch set of the windows.
    std::shared_ptr<Model_DT> create(const std::vector<Window>& windows)
    {
        auto m = std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), "dt", shots, stations, grid);
        if (!windows.empty()) m->branch_set(branchWithWindows(windows));
        return m;
    }
    std::shared_ptr<Model_DT> open() { return std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), shots, stations); }
};

// The column set to the value in every row of both model tables.
inline void setColumn(Model_DT& m, const std::string& name, double value)
{
    for (const auto& t : {m.table_shot(), m.table_station()}) t->column_set_double(name, value);
}

inline double cell(const std::shared_ptr<const Table>& t, const std::string& name, int64_t row)
{
    return t->getDouble(static_cast<uint64_t>(row), t->column_index(name, -1));
}

// A delay-time model "dt" saved in the existing `folder` over the merge's
// shots, stations and model grid: one refractor solved at 10 ms below every
// shot and station at 2000 m/s, its branch one location at (x, y) with the
// window 5 .. 100000 m.
inline void saveOneRefractorModel(const RootPath& folder, Program_Merge& merge, double x, double y)
{
    Model_DT model(folder, "dt", merge.shot_table(), merge.station_table(), merge.model_grid());
    auto branch = std::make_shared<Branch>();
    auto l = std::make_shared<BranchLocation>(x, y);
    l->m_flags->set(1, true);
    l->m_minOffset->set(1, 5.0f);
    l->m_maxOffset->set(1, 100000.0f);
    l->m_velocity->set(1, 2000.0f);
    l->m_delayTime->set(1, 10.0f);
    branch->m_list.push_back(l);
    model.branch_set(branch);
    for (const auto& t : {model.table_shot(), model.table_station()}) {
        t->column_set_double("DelayTime_1", 10.0);
        t->column_set_double("Velocity_1", 2000.0);
    }
    VELMORA_SETUP(model.geom_saveColumn("DelayTime_1"));
    VELMORA_SETUP(model.geom_saveColumn("Velocity_1"));
    VELMORA_SETUP(model.save());
}

}  // namespace Tarnwick::Test
