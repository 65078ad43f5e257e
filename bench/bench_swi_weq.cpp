// The wave-equation display's steps against their yardsticks: "Propagate
// waves" (621 x 83 nodes) against `Elastic2D::run` alone on the same model
// (goal: at most 2 % more), and the vertical smoothing, 2 passes on 1,000 x
// 300 cells, against three passes over the array's bytes at the one-thread
// triad speed measured for this project (9.4 GB/s; goal at least 30 %).
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Elastic/elastic2d.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_waveequation.h"
#include "data/Shared/array_velmora.h"
#include "qt/SWI/swi_elastic2dwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

using namespace Tarnwick;

namespace {

constexpr double kTriadBytesPerSecond = 9.4e9;
SWI_Elastic2DWidget* g_weq = nullptr;
std::shared_ptr<Elastic2D> g_smooth;

template <typename F>
void quiet(F&& f)
{
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    f();
    std::cout.rdbuf(old);
}

void BM_StepAll(benchmark::State& state)
{
    for (auto _ : state) quiet([] { g_weq->step_all(); });
}

void BM_ElasticRun(benchmark::State& state)
{
    const auto model = g_weq->m_weq->model;
    for (auto _ : state) {
        model->resetWavefield();
        model->step(2.0 + 1.2 / model->f);
    }
}

void BM_SmoothVertical(benchmark::State& state)
{
    for (auto _ : state) g_smooth->smoothVertical("e2d_vs", 2);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    BenchDataRoot root;
    QApplication app(argc, argv);
    root.open();
    std::unique_ptr<SWI_Elastic2DWidget> weq;
    std::shared_ptr<SWI_Model> model;
    quiet([&] {
        const std::string folder = Test::SwiFixture::write_model("BW1", "Meters", 24);
        model = std::make_shared<SWI_Model>("BW1", folder);
        weq = std::make_unique<SWI_Elastic2DWidget>(Test::SwiFixture::merge(), model, nullptr);
        // The metric picks dialog's model: 1000 x 105 m, buffer 60, 2 m nodes.
        auto e2d = std::make_shared<Elastic2D>(1000.0, 105.0, 60.0, 2.0, 10.0, 8.0, 1320.0, 2.0, 0.004, 0.3, 1.0);
        e2d->fillArray("e2d_vs", 400.0);
        e2d->fillArray("e2d_rho", 2000.0);
        e2d->updateInverseDensity();
        e2d->applyPoissonRatio(0.3);
        weq->m_weq->model = e2d;
        weq->reload_combo();
        weq->m_gather_list->selectText("e2d_vz");
        // 1,000 x 300 cells for the smoothing.
        g_smooth = std::make_shared<Elastic2D>(999.0, 299.0, 0.0, 1.0, 0.3);
    });
    std::printf("propagation model %d x %d nodes; smoothing array %d x %d\n", weq->m_weq->model->nx,
                weq->m_weq->model->nz, g_smooth->nx, g_smooth->nz);
    g_weq = weq.get();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"Propagate waves (621 x 83) vs Elastic2D propagation alone", "BM_StepAll/iterations:1",
         "BM_ElasticRun/iterations:1"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        const double s = reporter.seconds("BM_SmoothVertical");
        if (s > 0) {
            const double bytes = 3.0 * double(g_smooth->nx) * double(g_smooth->nz) * sizeof(double);
            const double floor = bytes / kTriadBytesPerSecond;
            std::printf("smoothVertical 2 passes: %.2f ms, %.0f %% of three array passes at 9.4 GB/s\n", s * 1e3,
                        100.0 * floor / s);
        }
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    g_weq = nullptr;
    weq.reset();
    g_smooth.reset();
    return code;
}

BENCHMARK(BM_StepAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ElasticRun)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SmoothVertical)->Unit(benchmark::kMillisecond);
