// The surface-wave main window's own work against its yardsticks: the
// preparation of the active location plus its dispersion images (48 traces
// of 2 s, 600 velocities) against the computer's `compute` alone on the same
// gather (goal: at most 10 % more); the location squares of the basemap over
// 100,000 locations against a plain fillRect loop of the same squares (goal:
// at most 1.5 times); and the trace balancing (`Array_Float_1D::rms`) over
// 100,000 traces of 1,000 samples against a one-thread triad over the same
// number of bytes (9.4 GB/s measured for this project; goal: at least half).
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/graphics.h"
#include "qt/SWI/swi_mainwindow.h"
#include "qt/SWI/swi_renderables.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kLocations = 100000;
constexpr int kRmsTraces = 100000;
constexpr int kRmsSamples = 1000;
constexpr double kTriadFigure = 9.4e9;

SWI_MainWIndow* g_window = nullptr;

// Standard output swallowed while `f` runs (the window and the renderables
// print their progress lines).
template <typename F>
void quiet(F&& f)
{
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    f();
    std::cout.rdbuf(old);
}

void BM_PrepareAndCompute(benchmark::State& state)
{
    for (auto _ : state) {
        quiet([] {
            g_window->prepare_active_gather(false);
            g_window->compute_dispersion(false);
        });
        benchmark::DoNotOptimize(g_window->m_computer->image_fv->m_data[20][300]);
    }
}

void BM_ComputeAlone(benchmark::State& state)
{
    SWI_DispersionCurveComputer c;
    quiet([] { g_window->prepare_active_gather(false); });
    c.set_gather(g_window->m_gather->copy());
    for (auto _ : state) {
        c.compute(200.0, 6000.0, 25.0, 800.0, 600, 3.0, 24.0, false, 0, 2.0);
        benchmark::DoNotOptimize(c.image_fv->m_data[20][300]);
    }
}

// 100,000 locations on a 316 x 316 grid; every tenth fails the offsets.
std::shared_ptr<SWI_Model> manyLocations()
{
    auto m = g_window->m_model;
    m->MapShotGatherInfo.clear();
    for (int i = 0; i < kLocations; ++i) {
        auto info = std::make_shared<SWI_Shot_Gather_Info>(i);
        info->x = (i % 316) * 10.0;
        info->y = (i / 316) * 10.0;
        info->fold = 20 + i % 40;
        info->offset_ok = i % 10 != 0;
        m->MapShotGatherInfo[i] = info;
    }
    return m;
}

std::shared_ptr<Viewport2D> mapView()
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_EqualAspect);
    v->setBaseX(-10, 3170);
    v->setBaseY(-10, 3170);
    v->setSize(800, 600);
    v->computeTransform();
    return v;
}

std::shared_ptr<Painter_ColorArray> colours()
{
    auto c = std::make_shared<Painter_ColorArray>(100);
    c->m_locked = true;
    c->setRange(20, 60);
    c->setTwoColors(100, QColor(222, 222, 222), QColor(162, 162, 162));
    return c;
}

void BM_LocationSquares(benchmark::State& state)
{
    SWI_Shot_Gather_Coordinates_PR r;
    r.m_model = manyLocations();
    const auto v = mapView();
    const auto c = colours();
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        quiet([&] { r.pri_RenderBase(&p, v, c, 1000); });
    }
}

void BM_LocationSquaresFillRect(benchmark::State& state)
{
    const auto m = manyLocations();
    const auto v = mapView();
    const auto c = colours();
    const int size = SWI_Shot_Gather_Coordinates_PR::symbol_size(800, 600, kLocations);
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        for (const auto& [id, info] : m->MapShotGatherInfo) {
            if (!info->offset_ok) continue;
            p.fillRect(int(v->m_sx * info->x + v->m_ox) - size / 2, int(v->m_sy * info->y + v->m_oy) - size / 2, size,
                       size, c->brush(double(info->fold)));
        }
    }
}

std::vector<std::shared_ptr<Array_Float_1D>>& rmsTraces()
{
    static std::vector<std::shared_ptr<Array_Float_1D>> traces;
    if (traces.empty())
        for (int t = 0; t < kRmsTraces; ++t) {
            auto a = std::make_shared<Array_Float_1D>(kRmsSamples);
            for (int i = 0; i < kRmsSamples; ++i) a->m_data[i] = float((i * 7 + t) % 13) - 6.0f;
            traces.push_back(a);
        }
    return traces;
}

void BM_Rms(benchmark::State& state)
{
    auto& traces = rmsTraces();
    for (auto _ : state)
        for (const auto& a : traces) a->rms(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRmsTraces * kRmsSamples * 4);
}

// a = b + s c over float arrays of the same total bytes as the traces.
void BM_Triad(benchmark::State& state)
{
    const size_t n = size_t(kRmsTraces) * kRmsSamples / 3;
    std::vector<float> a(n, 0.0f), b(n, 1.0f), c(n, 2.0f);
    for (auto _ : state) {
        float* pa = a.data();
        const float* pb = b.data();
        const float* pc = c.data();
        for (size_t i = 0; i < n; ++i) pa[i] = pb[i] + 0.5f * pc[i];
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * 12);
}

BENCHMARK(BM_PrepareAndCompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationSquares)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationSquaresFillRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Triad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    BenchDataRoot root;
    QApplication app(argc, argv);
    root.open();
    std::unique_ptr<SWI_MainWIndow> window;
    quiet([&] {
        Test::SwiFixture::write_model("B1", "Meters", 48);
        window = std::make_unique<SWI_MainWIndow>(Test::SwiFixture::record("B1"), nullptr);
        window->m_model->select_nearest_supergather(100.0, 100.0, false);
    });
    g_window = window.get();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"preparation and images vs compute alone", "BM_PrepareAndCompute", "BM_ComputeAlone"},
        {"location squares 10^5 vs plain fillRect loop", "BM_LocationSquares", "BM_LocationSquaresFillRect"},
        {"rms 10^5 x 1000 vs one-thread triad of the same bytes", "BM_Rms", "BM_Triad"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        const double s = reporter.seconds("BM_Rms");
        // Each sample is read from memory and written back once (the passes
        // over one trace after the first find it in the cache).
        const double bytes = 4.0 * kRmsTraces * kRmsSamples;
        if (s > 0)
            std::printf("BM_Rms: %.2f GB/s of samples, %.2f GB/s read and written, %.0f %% of the project's "
                        "one-thread triad (9.4 GB/s)\n",
                        bytes / s / 1e9, 2.0 * bytes / s / 1e9, 100.0 * 2.0 * bytes / s / kTriadFigure);
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    g_window = nullptr;
    closeOpenMerges();
    return code;
}
