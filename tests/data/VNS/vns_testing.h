#pragma once

// The VNS model every VNS test starts from: a 6 x 5 model grid (spacing 50,
// angle 0, origin (1000, 2000)) covered everywhere but at the last column
// (i = 5) and at node (0, 4); a flat surface at elevation 100; nz depth nodes
// 10 apart below it; "Slowness" uniform or in two layers (slow above). With a
// folder the model is written there (a new model in its "Sparse" mode),
// without one it lives in memory.
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

template <typename F>
auto vnsQuietly(F&& f)
{
    testing::internal::CaptureStdout();
    auto out = f();
    testing::internal::GetCapturedStdout();
    return out;
}

template <typename F>
std::string vnsPrinted(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

inline bool vnsCovered(int32_t i, int32_t j) { return i < 5 && !(i == 0 && j == 4); }

inline std::shared_ptr<ModelGrid> vnsGrid()
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(1000.0, 2000.0, 50.0, 0.0, 6, 5);
    auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j) cover->set(i, j, vnsCovered(i, j));
    return grid;
}

// Rows at the four corners of the covered area, elevation 100, no water.
inline std::shared_ptr<Table> vnsTable(const std::string& name, int64_t firstId)
{
    const double xy[4][2] = {{1000, 2000}, {1200, 2000}, {1000, 2200}, {1200, 2200}};
    auto t = std::make_shared<Table>(name, 4);
    const int32_t id = t->column_add(name + "ID", ColumnType::Int64);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (int32_t r = 0; r < 4; ++r) {
        t->putInt64(r, id, firstId + r);
        t->putDouble(r, e, xy[r][0]);
        t->putDouble(r, n, xy[r][1]);
        t->putDouble(r, z, 100.0);
        t->putInt32(r, k, 0);
    }
    return t;
}

struct VnsFixture {
    int32_t nz = 5;
    bool layered = false;
    bool withFolder = false;

    QTemporaryDir dir;
    std::shared_ptr<Table> shots = vnsTable("Shot", 1);
    std::shared_ptr<Table> stations = vnsTable("Station", 11);

    std::string folder() const { return withFolder ? dir.filePath("Model").toStdString() : std::string(); }

    // Slowness of depth node k: 0.5, or 1.0 above the middle when layered.
    float slowness(int32_t k) const { return layered && k < nz / 2 ? 1.0f : 0.5f; }

    std::shared_ptr<TomoVNS> build()
    {
        auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
        for (int32_t k = 0; k < nz; ++k) depths->m_data[k] = 10.0f * k;
        auto model = vnsQuietly([&] {
            return std::make_shared<TomoVNS>(false, VelmoraAppData::root_path_of(folder()), "M", shots, stations, vnsGrid(), depths, "", false, RootPath());
        });
        auto s = model->threeD_Get(Hdr::Slowness);
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 5; ++j)
                if (float* column = s->trace_if_present(i, j))
                    for (int32_t k = 0; k < nz; ++k) column[k] = slowness(k);
        if (withFolder) vnsQuietly([&] {
                VELMORA_SETUP(model->threeD_save(Hdr::Slowness));
                return 0;
            });
        return model;
    }

    std::shared_ptr<TomoVNS> open()
    {
        return vnsQuietly([&] { return std::make_shared<TomoVNS>(VelmoraAppData::root_path_of(folder()), shots, stations); });
    }
};

// The column at (i, j) of the named array as a vector (empty when absent).
inline std::vector<float> columnOf(TomoVNS& model, const std::string& name, int32_t i, int32_t j)
{
    auto a = model.threeD_Get(name);
    const float* c = a->trace_if_present(i, j);
    if (!c) return {};
    return std::vector<float>(c, c + a->length3());
}

}  // namespace Tarnwick::Test
