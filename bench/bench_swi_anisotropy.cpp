// The anisotropy display and the wave-equation display's gather reload
// against their yardsticks: the anisotropy study of 500 locations (48-trace
// gathers, 18 azimuths) on the display's 30 worker threads against one task
// of the same share on one thread (efficiency on 16 cores, goal at least 60
// %); one direction fit plus one magnitude fit on 100 x 100 cells, in
// multiply-adds per second against the one-core FP64 FMA peak measured for
// this project (84 G/s; goal at least 5 %); and a 200-trace gather reload
// (copy, scaling to the peak, redraw) against a plain copy of its samples
// (goal at least 30 %).
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/SWI/swi_waveequation.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_elastic2dwidget.h"
#include "qt/SWI/swi_mdi_anisotropywidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kLocations = 500;
constexpr int kCells = 100;
constexpr double kPeakMaddsPerSecond = 84e9;

// One model per task, indexed by task number. The first one also serves both widgets.
std::vector<std::shared_ptr<SWI_Model>> g_models;
// Benchmark functions receive only their state, so main hands them the widgets through these
// pointers. It keeps the ownership and clears them before it deletes the widgets.
SWI_MDI_AnisotropyWidget* g_anisotropy = nullptr;
SWI_Elastic2DWidget* g_weq = nullptr;
// Multiply-adds of one run of both fits, set by prepare_fits and read by the rate counter and the
// final report.
double g_fitMadds = 0.0;

// Sends std::cout into a string while f runs. The old buffer goes back before sink is destroyed,
// so the stream never points at a dead buffer.
template <typename F>
void quiet(F&& f)
{
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    f();
    std::cout.rdbuf(old);
}

// Task t of the 30: its share of the 500 studies, taken from the fixture's
// nine locations on a model of its own, so that no two tasks write one pick.
AnisotropyTask task_of(int t)
{
    AnisotropyTask task;
    task.index = t + 1;  // no progress lines
    task.model = g_models[size_t(t)];
    // Deals the studies out in turn, so tasks 0 to 19 get 17 and tasks 20 to 29 get 16, together
    // 500. Task 0 takes j = 0, 30, 60, 90 and so visits locations 1, 4, 7 and 1 again.
    for (int j = t; j < kLocations; j += SWI_MDI_AnisotropyWidget::kTasks) task.ids.push_back(1 + j % 9);
    // The 18 azimuths run from 0 to 170 degrees, in radians.
    for (int k = 0; k < 18; ++k) task.azimuths.push_back(k * 10 * 3.1416 / 180);
    task.min_frequency = 8;
    task.max_frequency = 12;
    task.min_velocity = 200;
    task.max_velocity = 1000;
    task.min_wavelength = 5;
    task.max_wavelength = 2000;
    task.min_offset = 0;
    task.max_offset = 1000;
    return task;
}

void BM_AnisotropyStudy(benchmark::State& state)
{
    for (auto _ : state) {
        // The vector is filled before the first thread starts and outlives the joins, so tasks
        // neither move nor vanish while threads run.
        std::vector<AnisotropyTask> tasks;
        for (int t = 0; t < SWI_MDI_AnisotropyWidget::kTasks; ++t) tasks.push_back(task_of(t));
        std::vector<std::thread> threads;
        for (auto& task : tasks) threads.push_back(g_anisotropy->m_start_task(task));
        for (auto& thread : threads) thread.join();
    }
}

// Runs task 0, one of the larger shares, on the calling thread. Its time is the single-thread unit
// in the efficiency that main prints.
void BM_AnisotropyOneTask(benchmark::State& state)
{
    for (auto _ : state) {
        AnisotropyTask task = task_of(0);
        g_anisotropy->m_worker(task);
    }
}

void BM_AnisotropyFits(benchmark::State& state)
{
    for (auto _ : state) {
        quiet([] {
            g_anisotropy->compute_az();
            g_anisotropy->compute_mag();
        });
    }
    // kIsRate divides the total over all iterations by the elapsed time, which gives multiply-adds
    // per second.
    state.counters["madds_per_s"] = benchmark::Counter(g_fitMadds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GatherReload200(benchmark::State& state)
{
    // The image is allocated once, so the loop times the reload and the drawing. Each painter ends
    // with its iteration, before the next one opens on the same image.
    QImage image(900, 700, QImage::Format_RGB32);
    for (auto _ : state) {
        g_weq->reload_gather();
        QPainter painter(&image);
        g_weq->m_gather_plot->render(&painter);
    }
}

// The reload without the redraw, to tell the two apart.
void BM_GatherReload200NoDraw(benchmark::State& state)
{
    for (auto _ : state) g_weq->reload_gather();
}

void BM_PlainCopy200(benchmark::State& state)
{
    const auto g = g_weq->m_weq->model->gather("e2d_vz");
    // The buffer relies on m_samplesPerTrace matching the real trace lengths, since the copy
    // advances by each trace's own length. main sets both to 1000.
    std::vector<float> out(size_t(g->traceCount()) * size_t(g->m_samplesPerTrace));
    for (auto _ : state) {
        size_t at = 0;
        for (int t = 0; t < g->traceCount(); ++t) {
            const auto s = g->getTrace(t, false)->getSamples();
            std::memcpy(out.data() + at, s->m_data, s->length * sizeof(float));
            at += s->length;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// A 100 x 100 grid of curves 400 + 20 cos(2 (theta - 30 deg)) with noise.
void prepare_fits(SWI_MDI_AnisotropyWidget& w)
{
    w.m_nx = w.m_ny = kCells;
    w.m_azimuths.clear();
    for (int k = 0; k < 18; ++k) w.m_azimuths.push_back(k * 10 * 3.1416 / 180);
    w.m_azimuth_count = 18;
    w.m_azimuth_grids.clear();
    for (int k = 0; k < 18; ++k) {
        // The curve peaks at 420 for the azimuth of 30 degrees (k = 3) and falls to 380 at 120
        // degrees. The noise is a whole number from 0 to 4 computed from the indices, so every run
        // fits the same data.
        auto g = std::make_shared<Array_Float_2D>(kCells, kCells);
        for (int i = 0; i < kCells; ++i)
            for (int j = 0; j < kCells; ++j)
                g->m_data[i][j] = float(400 + 20 * std::cos(2 * (w.m_azimuths[size_t(k)] - 0.5236)) + ((i * 7 + j * 13 + k) % 5));
        w.m_azimuth_grids.push_back(g);
    }
    // The fits get fixed starting grids here: mean 400, magnitude 12 and direction 0 in every
    // cell.
    w.m_mean = std::make_shared<Array_Float_2D>(kCells, kCells);
    w.m_mean->fill(400.0f);
    w.m_magnitude = std::make_shared<Array_Float_2D>(kCells, kCells);
    w.m_magnitude->fill(12.0f);
    w.m_direction = std::make_shared<Array_Float_2D>(kCells, kCells);
    w.m_direction->fill(0.0f);
    // Neighbours inside the grid, times azimuths, times candidates: 37
    // directions and 40 magnitudes.
    double neighbours = 0;
    // Counts the cells of a 15 x 15 window clipped at the grid's edge: 225 inside, 64 in a corner.
    // Summed over the grid this is 1444 * 1444 = 2,085,136.
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j)
            neighbours += double(std::min(kCells - 1, i + 7) - std::max(0, i - 7) + 1) *
                          double(std::min(kCells - 1, j + 7) - std::max(0, j - 7) + 1);
    // Comes to about 2.89e9. The window of 7 cells and the candidate counts 37 and 40 are written
    // out here, so they have to follow any change in the fits.
    g_fitMadds = neighbours * 18 * (37 + 40);
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the QApplication, which chooses its platform when it is constructed.
    offscreenQt();
    // The last argument 0 keeps a value that is already set in the environment.
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    BenchDataRoot root;
    QApplication app(argc, argv);
    root.open();
    // Declared after app, so the widgets would be destroyed before it on any way out of main.
    std::unique_ptr<SWI_MDI_AnisotropyWidget> anisotropy;
    std::unique_ptr<SWI_Elastic2DWidget> weq;
    quiet([&] {
        const std::string folder = Test::SwiFixture::write_model("BA1", "Meters", 48);
        for (int t = 0; t < SWI_MDI_AnisotropyWidget::kTasks; ++t) {
            auto model = std::make_shared<SWI_Model>("BA1", VelmoraAppData::root_path_of(folder));
            // The ids 1 to 9 are those that task_of hands out. The pick of 400 at 10 Hz has a
            // wavelength of 40 and so lies within the task's limits for frequency, velocity and
            // wavelength.
            for (int64_t id = 1; id <= 9; ++id) {
                auto picks = std::make_shared<SWI_PickList>();
                picks->id = id;
                picks->add_pick(0, 10.0, 400.0);
                model->MapShotPicks[id] = picks;
            }
            g_models.push_back(model);
        }
        anisotropy = std::make_unique<SWI_MDI_AnisotropyWidget>(Test::SwiFixture::merge(), g_models[0], nullptr);
        prepare_fits(*anisotropy);
        weq = std::make_unique<SWI_Elastic2DWidget>(Test::SwiFixture::merge(), g_models[0], nullptr);
        auto model = std::make_shared<Elastic2D>(40.0, 10.0, 5.0, 1.0, 2.0, 30.0, 1000.0, 0.5, 0.004, 0.25, 1.0);
        const auto g = model->gather("e2d_vz");
        const int32_t h = g->headerIndex("Trace", "Offset");
        while (g->traceCount() < 200) g->newTrace();
        // Gives each trace an offset, 2 to 400 over 200 traces, and 1000 samples of a sine that
        // shifts by one sample per trace.
        for (int t = 0; t < g->traceCount(); ++t) {
            const auto trace = g->getTrace(t, false);
            trace->setHeader(h, 2.0 * (t + 1));
            std::vector<float> samples(1000);
            for (int k = 0; k < 1000; ++k) samples[size_t(k)] = std::sin(0.05f * float(k + t));
            trace->setSamples(1000, samples.data(), true);
            trace->prepareSamples();
        }
        g->m_samplesPerTrace = 1000;
        // The model is replaced first, then the list is rebuilt from it, and only then can the
        // gather be selected by name. BM_PlainCopy200 reads the same gather.
        weq->m_weq->model = model;
        weq->reload_combo();
        weq->m_gather_list->selectText("e2d_vz");
        weq->resize(1500, 900);
    });
    g_anisotropy = anisotropy.get();
    g_weq = weq.get();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"anisotropy study, 30 threads vs one task of the same share", "BM_AnisotropyStudy/iterations:1",
         "BM_AnisotropyOneTask/iterations:1"},
        {"200-trace gather reload (copy, peak scaling, redraw) vs a plain copy", "BM_GatherReload200",
         "BM_PlainCopy200"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        const double all = reporter.seconds("BM_AnisotropyStudy/iterations:1");
        const double one = reporter.seconds("BM_AnisotropyOneTask/iterations:1");
        // Sets the work of 30 tasks in single-thread seconds against 16 cores times the elapsed
        // time. If one task takes 1 s and the study 2.5 s, the efficiency is 30 / 40 = 75 %.
        if (all > 0 && one > 0)
            std::printf("anisotropy study: efficiency on 16 cores %.0f %% (30 x %.3f s of one task over 16 x %.3f s)\n",
                        100.0 * 30.0 * one / (16.0 * all), one, all);
        const double fits = reporter.seconds("BM_AnisotropyFits");
        // With 2.89e9 multiply-adds, a time of 0.5 s would give 5.78 G/s, or 6.9 % of the peak.
        if (fits > 0)
            std::printf("fits 100 x 100: %.2f G multiply-adds/s, %.1f %% of the 84 G/s one-core FMA peak\n",
                        g_fitMadds / fits * 1e-9, 100.0 * g_fitMadds / fits / kPeakMaddsPerSecond);
        const double reload = reporter.seconds("BM_GatherReload200");
        const double copy = reporter.seconds("BM_PlainCopy200");
        // The copy's time over the reload's: 0.1 ms against 0.25 ms would print 40 %.
        if (reload > 0 && copy > 0) std::printf("gather reload: %.1f %% of a plain copy's speed\n", 100.0 * copy / reload);
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    // The teardown runs while the QApplication still exists, as widgets need it. Pointers are
    // cleared first, then the widgets go, and the models they were built on are released after
    // them.
    g_anisotropy = nullptr;
    g_weq = nullptr;
    weq.reset();
    anisotropy.reset();
    g_models.clear();
    closeOpenMerges();
    return code;
}

// These registrations are initialized before main runs, so their place below it makes no
// difference. The fixed iteration count puts /iterations:1 into the first two names, as main
// spells them.
BENCHMARK(BM_AnisotropyStudy)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AnisotropyOneTask)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AnisotropyFits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherReload200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherReload200NoDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy200)->Unit(benchmark::kMicrosecond);
