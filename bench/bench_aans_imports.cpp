// The AANS panel's moveout trend import (200 trend locations) and polygon
// edit on a 400 x 400 x 100 model, each through its menu slot with the
// dialog accepted at once and the open model written in place. Report
// only: the time per run and per node.

#include "bench/mergefixture.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include <memory>
#include <string>

using namespace Tarnwick;

namespace {

std::string g_root;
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
                loc->pick_add(x, x < 300.0 ? x / 0.6 : 500.0 + (x - 300.0) / 2.0, 0.0);
            }
            trend.m_list.push_back(loc);
        }
        auto buffer = std::make_shared<Buffer>(1000000);
        trend.serialize(buffer);
        VelmoraFileSystem::instance().buffer_save_file(g_root + "/Merges/Deep/MoveoutTrend", buffer, true);
        auto polygon = std::make_shared<Polygon>();
        polygon->addPoint(10000.0, 10000.0);
        polygon->addPoint(30000.0, 10000.0);
        polygon->addPoint(30000.0, 30000.0);
        polygon->addPoint(10000.0, 30000.0);
        merge->polygon_set(polygon);
        merge->moveoutTrend_load();
        model = merge->aans_get("M", false);
        panel = std::make_unique<AANS_AnalysisWidget>(merge, model);
    }
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<AANS_Model> model;
    std::unique_ptr<AANS_AnalysisWidget> panel;
};

Setup& setup()
{
    static Setup s;
    return s;
}

// Accepts the next option dialog with "Create new model" unticked.
void acceptNextDialog()
{
    auto* timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        for (QCheckBox* c : d->findChildren<QCheckBox*>())
            if (c->text() == "Create new model") c->setChecked(false);
        d->handleAccept();
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

void BM_MoveoutImport(benchmark::State& state)
{
    Setup& s = setup();
    QuietStdout quiet;
    for (auto _ : state) {
        acceptNextDialog();
        s.panel->menu_Import_Vel_Moveout();
    }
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

}  // namespace

int main(int argc, char** argv)
{
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    return runOffscreenWithRatios<QApplication>(argc, argv, g_root, {}, [] { return true; }, [] {
        setup().panel.reset();
        setup().model.reset();
        setup().merge.reset();
    });
}
