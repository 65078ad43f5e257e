// The phase-velocity plane and the layered inversion panel against their
// yardsticks: the layer builder's overlay curves (compute_range over 4 .. 20
// Hz, modes 0 .. 2, 100 .. 6000 m/s in steps of 2, three layers) against the
// peer figure of 3.2 ms per 100-frequency fundamental curve measured for this
// project (goal: at most 10 times per frequency, under 100 ms a reload);
// 10,000 picks of the picks overlay into an 800 x 600 image against 10,000
// plain drawEllipse calls (goal: at most 1.3 times); and the panel's whole
// interactive inversion against SWI_Inversion_New::run alone on the same 20
// picks and 3 layers (goal: at most 2 % more).
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/SWI/swi_inversionwidget.h"
#include "qt/SWI/swi_renderables.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

using namespace Tarnwick;

namespace {

// Both overlay benchmarks draw this many picks from manyPicks(), so their ratio is also the ratio
// per pick.
constexpr int kPicks = 10000;
// The peer's time of one fundamental-mode curve of 100 frequencies.
constexpr double kPeerSecondsPer100 = 3.2e-3;
// 4, 4.5, ... 20 Hz.
constexpr int kRangeFrequencies = 33;

// Benchmark functions receive nothing but the State, so main hands them the model and the panel
// through these globals. g_panel does not own the widget; main's unique_ptr does.
std::shared_ptr<SWI_Model> g_model;
SWI_InversionWidget* g_panel = nullptr;

// Swaps std::cout's buffer for a string while f runs, so console output neither clutters the
// report nor costs terminal time. Output through printf is not caught. The old buffer goes back
// before sink leaves scope.
template <typename F>
void quiet(F&& f)
{
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    f();
    std::cout.rdbuf(old);
}

// 3 layers of 5, 10 and 15 m over a half space.
std::shared_ptr<swi_forward_computation_wrapper> threeLayers()
{
    auto w = std::make_shared<swi_forward_computation_wrapper>(3);
    // Four velocities for three thicknesses: the last one, 700 m/s, belongs to the half space,
    // which has no thickness. That is why the second loop runs one further than the first.
    const double th[] = {5.0, 10.0, 15.0}, vs[] = {200.0, 300.0, 450.0, 700.0};
    for (int i = 0; i < 3; ++i) w->thickness->set(i, th[i]);
    for (int i = 0; i < 4; ++i) {
        w->vs->set(i, vs[i]);
        w->vp->set(i, 2.0 * vs[i]);
        w->density->set(i, 2000.0);
    }
    return w;
}

void BM_LayerBuilderCurves(benchmark::State& state)
{
    const auto w = threeLayers();
    for (auto _ : state) {
        // From 4 to 20 Hz in steps of 0.5 makes 16 / 0.5 + 1 = 33 frequencies. kRangeFrequencies
        // has to follow any change here, because main scales the peer's time by it.
        w->compute_range(2, 4.0, 20.0, 0.5, 100.0, 6000.0, 2.0);
        benchmark::DoNotOptimize(w->curves.size());
    }
}

// The peer figure's own task: one fundamental-mode curve of 100 frequencies
// (0.2 .. 20 Hz) on the same model and velocity scan.
void BM_FundamentalCurve100(benchmark::State& state)
{
    const auto w = threeLayers();
    for (auto _ : state) {
        w->compute_range(0, 0.2, 20.0, 0.2, 100.0, 6000.0, 2.0);
        benchmark::DoNotOptimize(w->curves.size());
    }
}

std::shared_ptr<SWI_PickList> manyPicks()
{
    auto list = std::make_shared<SWI_PickList>();
    // Fixed arithmetic instead of random numbers gives both overlay benchmarks identical picks.
    // The integer division i * 3 / kPicks splits them into modes: 0 up to i = 3333, 1 up to 6666,
    // then 2. Frequencies stay within 0.5 .. 39.49 Hz and velocities within 100 .. 899.9 m/s; i =
    // 1 gives 0.87 Hz and 105.3 m/s.
    for (int i = 0; i < kPicks; ++i)
        list->picks.push_back(std::make_shared<SWI_Pick>(i * 3 / kPicks, 0.5 + (i * 37 % 3900) * 0.01,
                                                         100.0 + (i * 53 % 8000) * 0.1));
    return list;
}

std::shared_ptr<Viewport2D> planeView()
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    // Frequency runs along x and velocity along y. The ranges enclose all picks from manyPicks(),
    // and the size equals that of the images drawn into.
    v->setBaseX(0, 40);
    v->setBaseY(0, 1000);
    v->setSize(800, 600);
    v->computeTransform();
    return v;
}

void BM_PicksOverlay(benchmark::State& state)
{
    SWI_Picks_PR r;
    r.m_pickList = manyPicks();
    const auto v = planeView();
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        // The painter lives for one pass, so it has finished with the image before the next fill.
        // Fill and painter set-up are timed here and in BM_PlainEllipses alike, which keeps them
        // from favouring either side.
        QPainter p(&image);
        r.pri_RenderOverlay(&p, v, nullptr, 1000);
    }
}

void BM_PlainEllipses(benchmark::State& state)
{
    const auto picks = manyPicks();
    const auto v = planeView();
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        // Pen and brush are set once for all picks, so the yardstick is close to the bare cost of
        // the drawEllipse calls.
        p.setPen(solidPen(QColor(0, 0, 255), 1));
        p.setBrush(QColor(0, 0, 255));
        // Maps a pick to pixels with the view's scale and offset. Taking 3 off centres the 7-pixel
        // box on it: a pick at pixel 100 gets a box over 97 .. 103.
        for (const auto& pick : picks->picks)
            p.drawEllipse(int(v->m_sx * pick->frequency + v->m_ox) - 3, int(v->m_sy * pick->velocity + v->m_oy) - 3,
                          7, 7);
    }
}

// 20 picks of the three-layer model's fundamental mode from 7 to 20 Hz.
std::shared_ptr<SWI_PickList> curvePicks()
{
    const auto w = threeLayers();
    auto list = std::make_shared<SWI_PickList>();
    for (int i = 0; i < 20; ++i) {
        // Nineteen equal steps span the 13 Hz, so i = 0 gives 7 Hz and i = 19 gives 20 Hz.
        const double f = 7.0 + i * 13.0 / 19.0;
        w->find_modes(0, f, 100.0, 2000.0, 1.0);
        // A frequency without a root adds no pick, so the list can come out shorter than 20.
        if (!w->roots.empty()) list->add_pick(0, f, w->roots[0]);
    }
    return list;
}

void BM_PanelInversion(benchmark::State& state)
{
    // Swaps the picks in the shared model, which is the one the panel was constructed with. This
    // happens before the loop and is not timed.
    g_model->m_active_picklist = curvePicks();
    for (auto _ : state) quiet([] { g_panel->inversion(); });
}

void BM_InversionRunAlone(benchmark::State& state)
{
    const auto picks = curvePicks();
    SWI_Inversion_New inv;
    for (auto _ : state) {
        // Refilling the list lets every pass start from the same picks; the copying is small
        // beside the inversion.
        inv.picks->picks.clear();
        for (const auto& p : picks->picks) inv.picks->add_pick(p->mode, p->frequency, p->velocity);
        quiet([&] {
            // The three layers must match the count chosen in the panel's combo box in main.
            // Density is filled after initial_model, so run starts from a uniform 2000 whatever
            // the initial model held.
            inv.setup(3, 0.3);
            inv.initial_model(40.0);
            inv.density->fill(2000.0);
            inv.run();
        });
        benchmark::DoNotOptimize(inv.error_rms);
    }
}

BENCHMARK(BM_LayerBuilderCurves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FundamentalCurve100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicksOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEllipses)->Unit(benchmark::kMillisecond);
// A fixed iteration count becomes part of the benchmark's name, as "/iterations:3". The ratio
// table in main looks results up by that full name, so the two must change together.
BENCHMARK(BM_PanelInversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InversionRunAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    // The final 0 keeps a value that the environment already holds.
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    BenchDataRoot root;
    QApplication app(argc, argv);
    root.open();
    std::unique_ptr<SWI_InversionWidget> panel;
    quiet([&] {
        const std::string folder = Test::SwiFixture::write_model("BP1");
        g_model = std::make_shared<SWI_Model>("BP1", VelmoraAppData::root_path_of(folder));
        g_model->select_nearest_supergather(100.0, 100.0, false);
        auto computer = std::make_shared<SWI_DispersionCurveComputer>();
        // Marks the computer as done without running it; the panel is given no computed curves
        // here.
        computer->computed = true;
        panel = std::make_unique<SWI_InversionWidget>(Test::SwiFixture::merge(), g_model, computer);
        // Entries count from 0, so this is the third one. It has to stand for three layers, or the
        // comparison with inv.setup(3, 0.3) no longer holds.
        panel->m_combo_layer_count->setCurrentIndex(2);
    });
    g_panel = panel.get();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"10,000 picks overlay vs 10,000 plain drawEllipse", "BM_PicksOverlay", "BM_PlainEllipses"},
        {"panel inversion vs SWI_Inversion_New::run alone", "BM_PanelInversion/iterations:3",
         "BM_InversionRunAlone/iterations:3"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        const double s = reporter.seconds("BM_LayerBuilderCurves");
        // The peer's time scaled to our frequency count: 3.2 ms * 33 / 100 = 1.056 ms. It covers
        // one fundamental curve, whereas the measured reload computes modes 0 to 2.
        const double peer = kPeerSecondsPer100 * kRangeFrequencies / 100.0;
        if (s > 0)
            std::printf("BM_LayerBuilderCurves: %.1f ms a reload, %.2f x the peer's %.2f ms for %d frequencies of "
                        "one fundamental curve (3.2 ms per 100)\n",
                        s * 1e3, s / peer, peer * 1e3, kRangeFrequencies);
        const double f = reporter.seconds("BM_FundamentalCurve100");
        if (f > 0)
            std::printf("BM_FundamentalCurve100: %.2f ms, %.2f x the peer's 3.2 ms\n", f * 1e3,
                        f / kPeerSecondsPer100);
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    // The panel goes first, while the application and the model still exist. g_model is a global
    // and would otherwise outlive main's data root; the merges are closed after their users are
    // gone.
    g_panel = nullptr;
    panel.reset();
    g_model.reset();
    closeOpenMerges();
    return code;
}
