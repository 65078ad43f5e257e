// The AANS windows: the map window's reload of 2,000,000 stations against a
// plain loop mapping them to pixels, one local velocity profile on a
// 400 x 400 x 100 model against a bilinear loop over the four columns, the
// new-model form's preview of 10^6 live rows against a min/max pass over the
// rotated points, and the window's construction (reported only).

#include "bench/mergefixture.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/AANS/aans_modelwidget.h"
#include "qt/AANS/aans_newmodelwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"

#include <QApplication>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Nothing in the benchmarks assigns this: main hands it to runOffscreenWithRatios, and mergeWith
// reads it when windows() first runs.
std::string g_root;

// A merge of the given tables with one AANS model "M" on the grid.
std::shared_ptr<Program_Merge> mergeWith(const char* name, const std::shared_ptr<Table>& shots,
                                         const std::shared_ptr<Table>& stations,
                                         const std::shared_ptr<ModelGrid>& grid, int32_t nz)
{
    auto merge = benchReopenedMerge(name, g_root, shots, stations);
    benchAddAansModel(merge, grid, nz, 10.0, 0.5f, 0.25f);
    return merge;
}

struct Windows {
    std::shared_ptr<Program_Merge> big;  // 2,000,000 stations
    std::shared_ptr<Program_Merge> deep;  // a 400 x 400 x 100 model
    std::shared_ptr<Program_Merge> live;  // 10^6 live rows
    std::unique_ptr<AANS_ModelWidget> map;
    std::unique_ptr<AANS_ModelWidget> profile;
    std::unique_ptr<AANS_NewModelWidget> form;
};

// Built on the first call and kept in a static, so whichever benchmark runs first pays for all
// three merges and windows. Callers fetch it ahead of their timed loop to keep that cost out of
// the figures. Widgets are created here, so the QApplication must already exist.
Windows& windows()
{
    static Windows w = [] {
        Windows x;
        // The grids span the same square as their tables: 100 cells of 1000 make 100000 here, 400
        // of 100 make 40000 for the deep model and 10 of 10000 make 100000 for the live rows.
        x.big = mergeWith("Big", benchScatteredTable("Shot", 1000, 3u, 100000.0), benchScatteredTable("Station", 2000000, 5u, 100000.0),
                          benchCoveredGrid(100, 100, 1000.0), 10);
        x.deep = mergeWith("Deep", benchScatteredTable("Shot", 100, 7u, 40000.0), benchScatteredTable("Station", 400, 9u, 40000.0),
                           benchCoveredGrid(400, 400, 100.0), 100);
        x.live = mergeWith("Live", benchScatteredTable("Shot", 500000, 11u, 100000.0), benchScatteredTable("Station", 500000, 13u, 100000.0),
                           benchCoveredGrid(10, 10, 10000.0), 10);
        QuietStdout quiet;
        x.map = std::make_unique<AANS_ModelWidget>(x.big, "M");
        // Both choices are made once here, so the timed reload() starts from the same settings on
        // every pass.
        x.map->m_radGeometry->setChecked(true);
        x.map->m_comboColumn->selectText("Elevation");
        x.profile = std::make_unique<AANS_ModelWidget>(x.deep, "M");
        x.form = std::make_unique<AANS_NewModelWidget>(x.live);
        return x;
    }();
    return w;
}

void BM_MapReload_2MStations(benchmark::State& state)
{
    Windows& w = windows();
    QuietStdout quiet;
    for (auto _ : state) w.map->reload();
}
// UseRealTime measures wall time, which also counts work done on other threads, and appends
// "/real_time" to the name; main has to spell the name with that suffix.
BENCHMARK(BM_MapReload_2MStations)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each station's pixel under the map's fitted view, kept in two arrays.
void BM_MapReload_PlainPixelLoop(benchmark::State& state)
{
    Windows& w = windows();
    const std::shared_ptr<Table> t = w.map->model()->table_station();
    const int32_t ce = t->column_index(Hdr::Easting, -1), cn = t->column_index(Hdr::Northing, -1);
    const auto rows = static_cast<size_t>(t->row_count());
    std::vector<int32_t> px(rows), py(rows);
    for (auto _ : state) {
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (size_t r = 0; r < rows; ++r) {
            const double x = t->getDouble(r, ce), y = t->getDouble(r, cn);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        // The 1e-9 keeps the division finite when all stations share one coordinate. A span of
        // 100000 gives sx of about 0.01, so a station 25050 east of x0 lands in pixel column 250.
        const double sx = 1000.0 / (x1 - x0 + 1e-9), sy = 800.0 / (y1 - y0 + 1e-9);
        for (size_t r = 0; r < rows; ++r) {
            px[r] = static_cast<int32_t>((t->getDouble(r, ce) - x0) * sx);
            // Measured down from the largest northing, since pixel rows grow downwards: the
            // northernmost station gets row 0.
            py[r] = static_cast<int32_t>((y1 - t->getDouble(r, cn)) * sy);
        }
        benchmark::DoNotOptimize(px.data());
        benchmark::DoNotOptimize(py.data());
    }
}
BENCHMARK(BM_MapReload_PlainPixelLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalProfile_400x400x100(benchmark::State& state)
{
    Windows& w = windows();
    KeyClickUIH& key = *w.profile->m_uihKey;
    key.Key = 83;
    int i = 0;
    for (auto _ : state) {
        // Cycles through 300 positions, from (1000, 2000) to (30003, 17847), inside the 40000
        // square. With cells of 100, the steps of 97 and 53 change the position within the cell
        // from click to click.
        key.WorldX = 1000.0 + 97.0 * (i % 300);
        key.WorldY = 2000.0 + 53.0 * (i % 300);
        ++i;
        w.profile->handleUIH_KeyClick(&key);
    }
    // Without this test, clicks that draw nothing would pass for very fast ones. The plain loop
    // computes 200 samples too.
    if (!w.profile->m_profilePoints || w.profile->m_profilePoints->m_x.size() != 200)
        state.SkipWithError("no profile drawn");
}
BENCHMARK(BM_LocalProfile_400x400x100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Bilinear weights of the four columns around the position, 200 samples
// linear between the column nodes, 1000 / slowness.
void BM_LocalProfile_BilinearLoop(benchmark::State& state)
{
    Windows& w = windows();
    auto slowness = w.profile->model()->threeD_Get(Hdr::Slowness);
    const int32_t nz = slowness->length3();
    std::vector<float> a(nz), b(nz), c(nz), d(nz);
    std::vector<double> out(200);
    int i = 0;
    for (auto _ : state) {
        // The same positions as the clicks, in cells of 100: i = 1 gives fx = 10.97, so ix is 10
        // and tx 0.97. ix reaches 300 at most and iy 178, so the + 1 neighbours exist in the 400 x
        // 400 model.
        const double fx = (1000.0 + 97.0 * (i % 300)) / 100.0, fy = (2000.0 + 53.0 * (i % 300)) / 100.0;
        ++i;
        const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
        const double tx = fx - ix, ty = fy - iy;
        slowness->get_trace(ix, iy, a.data());
        slowness->get_trace(ix + 1, iy, b.data());
        slowness->get_trace(ix, iy + 1, c.data());
        slowness->get_trace(ix + 1, iy + 1, d.data());
        for (int32_t k = 0; k < 200; ++k) {
            // Spreads the 200 samples over the nz nodes: with nz = 100, k = 100 gives z = 49.75,
            // hence k0 = 49 and t = 0.75. At k = 199, z is 99 and the clamp gives k0 = 98 and t =
            // 1, so v[k0 + 1] stays inside the column.
            const double z = k * (nz - 1) / 199.0;
            const auto k0 = std::min(static_cast<int32_t>(z), nz - 2);
            const double t = z - k0;
            const auto at = [&](const std::vector<float>& v) { return v[k0] + t * (v[k0 + 1] - v[k0]); };
            // The four weights sum to 1. Slowness is averaged first and inverted afterwards, which
            // differs from averaging velocities: 2 and 4 in equal parts give 1000 / 3 = 333, not
            // the 375 midway between 500 and 250.
            const double s = (1 - tx) * (1 - ty) * at(a) + tx * (1 - ty) * at(b) + (1 - tx) * ty * at(c) +
                             tx * ty * at(d);
            out[k] = 1000.0 / s;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LocalProfile_BilinearLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NewModelPreview_1MLiveRows(benchmark::State& state) { benchNewModelPreview(state, *windows().form); }
BENCHMARK(BM_NewModelPreview_1MLiveRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NewModelPreview_MinMaxPass(benchmark::State& state) { benchRotatedExtents(state, *windows().form); }
BENCHMARK(BM_NewModelPreview_MinMaxPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowConstruction(benchmark::State& state)
{
    Windows& w = windows();
    QuietStdout quiet;
    for (auto _ : state) {
        // The window is destroyed at the end of each pass, so the time covers construction and
        // destruction together.
        AANS_ModelWidget window(w.deep, "M");
        benchmark::DoNotOptimize(window.m_tabs);
    }
}
BENCHMARK(BM_WindowConstruction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The final 0 leaves alone a value that the caller has already put in the environment.
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    return runOffscreenWithRatios<QApplication>(
        argc, argv, g_root,
        {{"map reload, 2,000,000 stations, vs a plain loop mapping them to pixels (goal <= 3)",
          "BM_MapReload_2MStations/real_time", "BM_MapReload_PlainPixelLoop/real_time"},
         {"one local profile on 400 x 400 x 100 vs a bilinear loop over the columns (goal <= 5, < 1 ms)",
          "BM_LocalProfile_400x400x100/real_time", "BM_LocalProfile_BilinearLoop/real_time"},
         {"new-model preview of 10^6 live rows vs a min/max pass over the rotated points (goal <= 2)",
          "BM_NewModelPreview_1MLiveRows/real_time", "BM_NewModelPreview_MinMaxPass/real_time"}},
        [] { return true; },
        [] {
            Windows& w = windows();
            // Left to the static, the widgets would be destroyed after main returns, but Qt needs
            // the application object to outlive them. The windows go before the merges they were
            // built on.
            w.map.reset();
            w.profile.reset();
            w.form.reset();
            w.big.reset();
            w.deep.reset();
            w.live.reset();
        });
}
