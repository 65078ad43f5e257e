// The AANS panel's moveout trend import (200 trend locations) and polygon
// edit on a 400 x 400 x 100 model, each through its menu slot with the
// dialog accepted at once and the open model written in place, and one
// offscreen paint of a 2-D profile table section of 50,000 columns, and the
// VNS gridded-trend import of 100 layers x 10,000 bins. Report
// only: the time per run (and per node for the import).

#include "bench/mergefixture.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/AANS/aansprofilewidget2d_profile.h"
#include "qt/Graphics/pr_table_profile.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/VNS/vnsanalysiswidget.h"
#include "tests/tools/griddedbinning_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTimer>

#include <fstream>
#include <iostream>
#include <memory>
#include <vector>
#include <string>

using namespace Tarnwick;

namespace {

// Both setups build their paths from this folder. It is empty at program start and is read only
// when setup() or trendSetup() first builds something, which leaves main time to hand it to
// runOffscreenWithRatios.
std::string g_root;
// Nodes along each horizontal side; with kDepth this gives 400 x 400 x 100 = 16,000,000 nodes, the
// count behind ns_per_node.
constexpr int32_t kNodes = 400;
constexpr int32_t kDepth = 100;

// Points on a 400-column grid 100 apart, IDs from 1, all at 150.
std::shared_ptr<Table> points(const char* name, int count)
{
    return benchPlacedTable(name, count, 1, [](int64_t r) {
        BenchPlace p;
        p.easting = 100.0 * (r % 400);
        p.northing = 100.0 * (r / 400);
        p.elevation = 150.0;
        return p;
    });
}

// The state shared by the moveout, polygon and paint benchmarks. Nothing puts the model back
// between runs, so each run starts from the model the one before has left.
struct Setup {
    Setup()
    {
        QuietStdout quiet;
        merge = benchReopenedMerge("Deep", g_root, points("Shot", 400), points("Station", 1600));
        benchAddAansModel(merge, benchCoveredGrid(kNodes, kNodes, 100.0), kDepth, 10.0, 0.5f, 0.25f);
        // 200 trend locations of a 2000 m/s trend over 600 m/s at the surface.
        MoveoutTrendData trend;
        for (int l = 0; l < 200; ++l) {
            auto loc = std::make_shared<MoveoutTrendData_Location>();
            loc->m_x = 2000.0 * (l % 20) + 1000.0;
            loc->m_y = 4000.0 * (l / 20) + 2000.0;
            for (int p = 1; p <= 20; ++p) {
                const double x = 100.0 * p;
                // Times are in ms. The first 300 m run at 0.6 m/ms and the rest at 2 m/ms; both
                // branches give 500 at x = 300, so the curve has no jump. The last pick, x = 2000,
                // gets 500 + 850 = 1350.
                loc->pick_add(x, x < 300.0 ? x / 0.6 : 500.0 + (x - 300.0) / 2.0, 0.0);
            }
            trend.m_list.push_back(loc);
        }
        auto buffer = std::make_shared<Buffer>(1000000);
        trend.serialize(buffer);
        // The trend has to be on disk before moveoutTrend_load() below, which is given no trend of
        // its own.
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
            VelmoraAppData::root_path_of(g_root + "/Merges/Deep/MoveoutTrend"), buffer, true));
        auto polygon = std::make_shared<Polygon>();
        // A square of 20,000 a side. At a node spacing of 100 it spans about 200 x 200 columns, a
        // quarter of the model.
        polygon->addPoint(10000.0, 10000.0);
        polygon->addPoint(30000.0, 10000.0);
        polygon->addPoint(30000.0, 30000.0);
        polygon->addPoint(10000.0, 30000.0);
        VELMORA_SETUP(merge->polygon_set(polygon));
        merge->moveoutTrend_load();
        model = merge->aans_get("M", false);
        panel = std::make_unique<AANS_AnalysisWidget>(merge, model);
    }
    // Members are destroyed in reverse order, so the plot and the panel go before the model and
    // the merge they were given. Keep the widgets declared last.
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<AANS_Model> model;
    std::unique_ptr<AANS_AnalysisWidget> panel;
    // The profile table plot, made by its benchmark's first run.
    std::unique_ptr<Painter_CompositeWidget> plot;
};

Setup& setup()
{
    // Built on the first call, from inside a benchmark, because the panel is a widget and needs
    // the running application. The static outlives main, which is why main empties its members by
    // hand.
    static Setup s;
    return s;
}

// Accepts the next option dialog with "Create new model" unticked.
void acceptNextDialog()
{
    // The menu slot blocks while its modal dialog is open, so the answer has to be armed before
    // the slot is called. One call answers one dialog; the benchmark loops arm it anew for each
    // run.
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        // The dialog is not up yet, so leave the timer running and look again at the next tick, 1
        // ms later.
        if (!d) return;
        for (QCheckBox* c : d->findChildren<QCheckBox*>())
            if (c->text() == "Create new model") c->setChecked(false);
        d->handleAccept();
        timer->stop();
        // This runs inside the timer's own signal, so the timer may only be deleted once control
        // is back in the event loop.
        timer->deleteLater();
    });
    timer->start();
}

// The time covers the whole menu call, including the wait of a tick or more until the dialog is
// answered. Building the setup stays outside the loop.
void BM_MoveoutImport(benchmark::State& state)
{
    Setup& s = setup();
    QuietStdout quiet;
    for (auto _ : state) {
        acceptNextDialog();
        s.panel->menu_Import_Vel_Moveout();
    }
    // The flags multiply the nodes by the iterations, divide by the time and invert, which gives
    // seconds per node. Two runs of 1.6 s each give 3.2 s / 32,000,000 = 1e-7, shown as 100n.
    state.counters["ns_per_node"] = benchmark::Counter(double(kNodes) * kNodes * kDepth,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoveoutImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PolygonEdit(benchmark::State& state)
{
    Setup& s = setup();
    QuietStdout quiet;
    for (auto _ : state) {
        acceptNextDialog();
        s.panel->menu_Modify_PolygonEdit();
    }
}
BENCHMARK(BM_PolygonEdit)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One paint of a section of 50,000 columns of 100 nodes on a 1600 x 800 plot.
void BM_ProfileTablePaint(benchmark::State& state)
{
    Setup& s = setup();
    // The 5,000,000 values are built once, before the timed loop, and the plot is kept for later
    // repetitions of this benchmark.
    if (!s.plot) s.plot = [&] {
        auto entries = std::make_shared<AANSProfileWidget2D_Profile>();
        for (int c = 0; c < 50000; ++c) {
            auto e = std::make_shared<AANSProfileWidget2D_Profile_Entry>();
            e->m_row = c;
            e->m_elevation = 150.0;
            e->m_values = std::make_shared<Array_Float_1D>(kDepth);
            // Values run from 1500 to 1799 and start over every 300 steps along c + k, so
            // neighbouring cells differ in both directions.
            for (int k = 0; k < kDepth; ++k) e->m_values->m_data[k] = 1500.0f + float((c + k) % 300);
            entries->m_entries.push_back(e);
        }
        auto r = std::make_shared<PR_AANS_Table_Profile>();
        r->m_entries = entries;
        r->m_model = s.model;
        auto p = std::make_unique<Painter_CompositeWidget>(nullptr, false, true, 0, 4);
        p->addRenderable(r, 0);
        p->setScaleMethod_1();
        p->resize(1600, 800);
        p->show();
        p->mooz();
        return p;
    }();
    // grab() renders the widget into a pixmap before it returns, so each iteration is one full
    // paint. Using the width keeps the result alive.
    for (auto _ : state) benchmark::DoNotOptimize(s.plot->grab().width());
}
BENCHMARK(BM_ProfileTablePaint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- the VNS gridded-trend import ----------------------------------------------------------

struct TrendSetup {
    TrendSetup()
    {
        QuietStdout quiet;
        // This unnamed merge is gone at the end of the statement; the next line opens the merge
        // again by name, without the tables.
        Program_Merge("Trend", VelmoraAppData::data_root(g_root), points("Shot", 100), points("Station", 400));
        merge = std::make_shared<Program_Merge>("Trend", VelmoraAppData::data_root(g_root), false, -9999);
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0.0, 0.0, 100.0, 0.0, 100, 100);
        grid->array_bool(Hdr::RayPath_Coverage, true)->fill(true);
        auto depths = std::make_shared<Array_Float_1D>(100);
        for (int32_t k = 0; k < 100; ++k) depths->m_data[k] = 10.0f * k;
        {
            // The block ends the life of this model once it is stored, before vns_get() below asks
            // the merge for it by name.
            TomoVNS m(false, merge->path_VNS().child("V"), "V", merge->shot_table(), merge->station_table(), grid, depths,
                      Hdr::Elevation, false, RootPath());
            if (!m.threeD_saveAll()) std::cerr << "TrendSetup: the VNS model could not be stored" << std::endl;
        }
        std::vector<std::pair<int32_t, int32_t>> keys;
        // One key per grid node, 100 x 100 = 10,000. All of them share the single cell made below,
        // so every bin brings the same work.
        for (int32_t i = 0; i < 100; ++i)
            for (int32_t j = 0; j < 100; ++j) keys.emplace_back(i, j);
        Test::writeBinning(g_root + "/Merges/Trend/PVO_Gridded/B", "100", keys,
                           Test::binningCell({{"OffsetBin", "100"}}, {{0, 1500}, {300, 2500}, {1000, 4000}},
                                             {{1000, 500}, {2000, 800}, {3000, 1000}}));
        // Comes last, since both the stored model and the binning have to exist before the import
        // is started from this panel.
        panel = std::make_unique<VNSAnalysisWidget>(merge, merge->vns_get("V", false));
    }
    std::shared_ptr<Program_Merge> merge;
    std::unique_ptr<VNSAnalysisWidget> panel;
};

// Made by the import's first run; dropped with the other windows while the
// application and the data root still live.
std::unique_ptr<TrendSetup>& trendSetup()
{
    // Only a pointer, null until BM_TrendImport fills it, so main can reset it without building
    // anything when that benchmark was left out.
    static std::unique_ptr<TrendSetup> s;
    return s;
}

void BM_TrendImport(benchmark::State& state)
{
    if (!trendSetup()) trendSetup() = std::make_unique<TrendSetup>();
    TrendSetup& s = *trendSetup();
    QuietStdout quiet;
    for (auto _ : state) {
        acceptNextDialog();
        s.panel->menu_Import_T_VS_X();
    }
}
BENCHMARK(BM_TrendImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a value that is already set in the environment. It is set before the
    // application starts so that everything after sees it.
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    return runOffscreenWithRatios<QApplication>(argc, argv, g_root, {}, [] { return true; }, [] {
        // Widgets must go while the application still exists, so the panels and the plot are
        // dropped first, then the model, and the merge last.
        trendSetup().reset();
        setup().plot.reset();
        setup().panel.reset();
        setup().model.reset();
        setup().merge.reset();
    });
}
