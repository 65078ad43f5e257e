#pragma once

// AANS model folders for the tests: a 6 x 5 model grid (spacing 10, angle 0,
// origin (1000, 2000)) covered everywhere but at the last column (i = 5) and
// at node (0, 4), with 11 depth nodes from elevation 100 at spacing 10. The
// folder is written by the model base (with the description keys given) and
// opened as an AANS model.
#include "data/AANS/aans_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Refraction/testmodel.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

template <typename F>
auto quietly(F&& f)
{
    testing::internal::CaptureStdout();
    auto out = f();
    testing::internal::GetCapturedStdout();
    return out;
}

// What a call prints on standard output.
template <typename F>
std::string printed(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

inline bool aansCovered(int32_t i, int32_t j) { return i < 5 && !(i == 0 && j == 4); }

// One row per table at (1020, 2020), elevation 50.
inline std::shared_ptr<Table> aansTable(const std::string& name, int64_t id)
{
    auto t = std::make_shared<Table>(name, 1);
    t->putInt64(0, t->column_add(name + "ID", ColumnType::Int64), id);
    t->putDouble(0, t->column_add(Hdr::Easting, ColumnType::Double), 1020.0);
    t->putDouble(0, t->column_add(Hdr::Northing, ColumnType::Double), 2020.0);
    t->putDouble(0, t->column_add(Hdr::Elevation, ColumnType::Double), 50.0);
    t->putInt32(0, t->column_add(Hdr::Killed, ColumnType::Int32), 0);
    return t;
}

inline std::shared_ptr<ModelGrid> aansGrid()
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(1000.0, 2000.0, 10.0, 0.0, 6, 5);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) cover->set(i, j, aansCovered(i, j));
    return grid;
}

struct AansFolder {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    static Keys axis() { return {{"m_nodeCountZ", "11"}, {"m_maximumZ", "100"}, {"m_nodeSpacingZ", "10"}}; }

    QTemporaryDir dir;
    std::string folder;
    std::shared_ptr<Table> shots = aansTable("Shot", 1);
    std::shared_ptr<Table> stations = aansTable("Station", 2);

    // `surface` is written into the "Elevation" grid of every node.
    explicit AansFolder(const Keys& keys = axis(), float surface = 50.0f,
                        const std::shared_ptr<ModelGrid>& grid = aansGrid())
    {
        folder = dir.filePath("Model").toStdString();
        QDir().mkpath(QString::fromStdString(folder));
        testing::internal::CaptureStdout();
        {
            TestModel model(VelmoraAppData::root_path_of(folder), "M", shots, stations, grid);
            for (const auto& [k, v] : keys) model.dataStore()->value_set(k, v);
            model.grid_get(Hdr::Elevation)->fill(surface);
            VELMORA_SETUP(model.save());
        }
        testing::internal::GetCapturedStdout();
        // The array file of a model of no arrays: every AANS model has one.
        auto none = std::make_shared<Buffer>(4);
        none->putInt32(0);
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
            VelmoraAppData::root_path_of(folder + "/threed.data"), none, true));
    }

    std::shared_ptr<AANS_Model> open()
    {
        return quietly([&] { return std::make_shared<AANS_Model>(VelmoraAppData::root_path_of(folder), shots, stations); });
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
};

// The trace at (i, j) of the named array as a vector (empty when absent).
inline std::vector<float> traceOf(AANS_Model& model, const std::string& name, int32_t i, int32_t j)
{
    auto a = model.threeD_Get(name);
    std::vector<float> out(static_cast<size_t>(a->length3()));
    if (!a->get_trace(i, j, out.data())) return {};
    return out;
}

// Every present trace of the named array set to `column`.
inline void setEverywhere(AANS_Model& model, const std::string& name, const std::vector<float>& column)
{
    auto a = model.threeD_Get(name);
    for (int32_t i = 0; i < a->length1(); ++i)
        for (int32_t j = 0; j < a->length2(); ++j)
            if (a->has_trace(i, j)) a->set_trace(i, j, column.data());
}

}  // namespace Tarnwick::Test
