#pragma once

// A geometry merge of hand-placed shots and stations in a data root of its
// own, delay-time, VNS and AANS models written into it by their owners, and
// helpers to look at what the profile windows drew.

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct Point {
    double x, y, z;
};

inline std::shared_ptr<Table> geometryTable(const std::string& kind, const std::vector<Point>& points, int32_t firstID)
{
    auto t = std::make_shared<Table>(kind, static_cast<int64_t>(points.size()));
    const int32_t id = t->column_add(kind + "ID", ColumnType::Int32);
    const int32_t line = t->column_add("LineNumber", ColumnType::Int32);
    const int32_t point = t->column_add("PointNumber", ColumnType::Int32);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    const int32_t z = t->column_add("Elevation", ColumnType::Double);
    for (size_t r = 0; r < points.size(); ++r) {
        t->putInt32(r, id, firstID + static_cast<int32_t>(r));
        t->putInt32(r, line, 1);
        t->putInt32(r, point, 100 + static_cast<int32_t>(r));
        t->putDouble(r, e, points[r].x);
        t->putDouble(r, n, points[r].y);
        t->putDouble(r, z, points[r].z);
    }
    t->prepMapID();
    return t;
}

class ProfileMerge {
public:
    ProfileMerge(const std::vector<Point>& shots, const std::vector<Point>& stations)
        : m_root(m_dir.path().toStdString()), m_folder(m_root + "/Merges/P")
    {
        testing::internal::CaptureStdout();
        Program_Merge("P", VelmoraAppData::data_root(m_root), geometryTable("Shot", shots, 1000), geometryTable("Station", stations, 2000));
        m_merge = std::make_shared<Program_Merge>("P", VelmoraAppData::data_root(m_root), false, -9999);
        testing::internal::GetCapturedStdout();
    }

    // A delay-time model whose columns hold, row by row, the values given
    // (the last value repeats for the remaining rows), saved in its folder.
    void delayTime(const std::string& name, const std::map<std::string, std::vector<double>>& shotColumns,
                   const std::map<std::string, std::vector<double>>& stationColumns)
    {
        const std::string folder = m_folder + "/DelayTime/" + name;
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
        testing::internal::CaptureStdout();
        Model_DT model(VelmoraAppData::root_path_of(folder), name, m_merge->shot_table(), m_merge->station_table(), m_merge->model_grid());
        const auto put = [](const std::shared_ptr<Table>& t, const std::string& column,
                            const std::vector<double>& values) {
            const int32_t c = t->column_add(column, ColumnType::Double);
            for (int64_t r = 0; r < t->row_count(); ++r)
                t->putDouble(static_cast<uint64_t>(r), c,
                             values.empty() ? 0.0 : values[std::min<size_t>(static_cast<size_t>(r), values.size() - 1)]);
        };
        for (const auto& entry : shotColumns) put(model.table_shot(), entry.first, entry.second);
        for (const auto& entry : stationColumns) put(model.table_station(), entry.first, entry.second);
        for (const auto& entry : shotColumns) VELMORA_SETUP(model.geom_saveColumn(entry.first));
        VELMORA_SETUP(model.save());
        testing::internal::GetCapturedStdout();
    }

    // A model grid of nx x ny nodes `spacing` apart from (0, 0), every node
    // covered: each node holds a column in the models made on it.
    static std::shared_ptr<ModelGrid> coveredGrid(double spacing, int32_t nx, int32_t ny)
    {
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0.0, 0.0, spacing, 0.0, nx, ny);
        grid->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
        return grid;
    }

    // A VNS model on the grid with one node `depths[k]` below the top of
    // every column (the surface, or the water bottom when marine) and the
    // slowness of node k, saved in its folder.
    void vns(const std::string& name, const std::shared_ptr<ModelGrid>& grid, bool marine,
             const std::vector<float>& depths, const std::function<float(int32_t)>& slowness)
    {
        auto list = std::make_shared<Array_Float_1D>(depths.size());
        for (size_t k = 0; k < depths.size(); ++k) list->m_data[k] = depths[k];
        testing::internal::CaptureStdout();
        TomoVNS model(marine, m_merge->path_vns(name), name, m_merge->shot_table(), m_merge->station_table(),
                      grid, list, "", false, RootPath());
        fillColumns(*model.threeD_Get(Hdr::Slowness), grid, slowness);
        VELMORA_SETUP(model.threeD_save(Hdr::Slowness));
        testing::internal::GetCapturedStdout();
    }

    // An AANS model on the grid, depth node k at elevation maximumZ - k
    // spacingZ with the slowness of node k, saved in its folder.
    void aans(const std::string& name, const std::shared_ptr<ModelGrid>& grid, int32_t nodeCountZ, double maximumZ,
              double spacingZ, const std::function<float(int32_t)>& slowness)
    {
        testing::internal::CaptureStdout();
        AANS_Model model(m_merge, name, m_merge->shot_table(), m_merge->station_table(), grid, nodeCountZ, maximumZ,
                         spacingZ, false, RootPath());
        fillColumns(*model.threeD_Get(Hdr::Slowness), grid, slowness);
        VELMORA_SETUP(model.threeD_save());
        testing::internal::GetCapturedStdout();
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_folder;
    std::shared_ptr<Program_Merge> m_merge;

private:
    static void fillColumns(Partial3D_Float& array, const std::shared_ptr<ModelGrid>& grid,
                            const std::function<float(int32_t)>& value)
    {
        for (int32_t i = 0; i < grid->nodeCountX(); ++i)
            for (int32_t j = 0; j < grid->nodeCountY(); ++j)
                if (float* column = array.trace_if_present(i, j))
                    for (int32_t k = 0; k < array.length3(); ++k) column[k] = value(k);
    }
};

}  // namespace Tarnwick::Test
