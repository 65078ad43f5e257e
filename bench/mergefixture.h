#pragma once

// The merge fixtures of the model-window benchmarks: shot and station tables
// placed by a rule of the caller's or scattered at random, a grid covered
// everywhere by rays, a merge written on the data root and opened again, an
// AANS model "M" on it, and the new-model forms' preview with its reference.

#include "bench/benchsupport.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/tools/setup_saves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tarnwick {

struct BenchPlace {
    double easting = 0.0;
    double northing = 0.0;
    double elevation = 0.0;
};

// A merge input table of `count` live points with IDs firstID, firstID + 1,
// ... (Int64) and the place `at(row)` gives each row.
inline std::shared_ptr<Table> benchPlacedTable(const char* name, int64_t count, int64_t firstID,
                                               const std::function<BenchPlace(int64_t row)>& at)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int64);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t z = t->column_add(Hdr::Elevation, ColumnType::Double);
    const int32_t k = t->column_add(Hdr::Killed, ColumnType::Int32);
    for (int64_t r = 0; r < count; ++r) {
        const auto u = static_cast<uint64_t>(r);
        const BenchPlace p = at(r);
        t->putInt64(u, id, firstID + r);
        t->putDouble(u, e, p.easting);
        t->putDouble(u, n, p.northing);
        t->putDouble(u, z, p.elevation);
        t->putInt32(u, k, 0);
    }
    return t;
}

// `count` points with IDs from 1, scattered over an `extent` square by a
// linear congruential sequence started at `seed`, elevations 100 to 150.
inline std::shared_ptr<Table> benchScatteredTable(const char* name, int64_t count, uint32_t seed, double extent)
{
    uint32_t s = seed;
    const auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / double(1u << 24);
    };
    return benchPlacedTable(name, count, 1, [&](int64_t) {
        BenchPlace p;
        p.easting = extent * next();
        p.northing = extent * next();
        p.elevation = 100.0 + 50.0 * next();
        return p;
    });
}

// A model grid of nx x ny nodes `spacing` apart from the origin, every node
// covered by rays.
inline std::shared_ptr<ModelGrid> benchCoveredGrid(int32_t nx, int32_t ny, double spacing)
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, spacing, 0.0, nx, ny);
    grid->array_bool(Hdr::RayPath_Coverage, true)->fill(true);
    return grid;
}

// The merge `name` made on `root` from the two tables, then opened again from
// disk as the windows open it.
inline std::shared_ptr<Program_Merge> benchReopenedMerge(const std::string& name, const std::string& root,
                                                        const std::shared_ptr<Table>& shots,
                                                        const std::shared_ptr<Table>& stations)
{
    QuietStdout quiet;
    Program_Merge(name, VelmoraAppData::data_root(root), shots, stations);
    return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
}

// An AANS model "M" saved on the merge: `nodesZ` depth nodes `spacingZ`
// apart down to 200, slowness rising linearly from `slowness0` by `slownessStep`.
inline void benchAddAansModel(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<ModelGrid>& grid,
                              int32_t nodesZ, double spacingZ, float slowness0, float slownessStep)
{
    QuietStdout quiet;
    AANS_Model model(merge, "M", merge->shot_table(), merge->station_table(), grid, nodesZ, 200.0, spacingZ, false,
                     RootPath());
    model.threeD_Get(Hdr::Slowness)->fill_linear(slowness0, slownessStep);
    VELMORA_SETUP(model.threeD_save());
}

// The new-model form's preview of its live rows (reloadPlot), once an
// iteration.
template <class Form>
void benchNewModelPreview(benchmark::State& state, Form& form)
{
    QuietStdout quiet;
    for (auto _ : state) form.reloadPlot();
}

// The preview's reference: the extents of the form's live rows in the frame
// rotated by 0.3 rad (one min/max pass).
template <class Form>
void benchRotatedExtents(benchmark::State& state, const Form& form)
{
    const double c = std::cos(0.3), s = std::sin(0.3);
    for (auto _ : state) {
        double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
        for (const std::shared_ptr<Table>& t : {form.m_liveShots, form.m_liveStations}) {
            const int32_t ce = t->column_index(Hdr::Easting, -1), cn = t->column_index(Hdr::Northing, -1);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                const double x = t->getDouble(r, ce), y = t->getDouble(r, cn);
                const double u = x * c + y * s, v = y * c - x * s;
                u0 = std::min(u0, u);
                u1 = std::max(u1, u);
                v0 = std::min(v0, v);
                v1 = std::max(v1, v);
            }
        }
        benchmark::DoNotOptimize(u0 + u1 + v0 + v1);
    }
}

}  // namespace Tarnwick
