// The surface-wave displays that recompute on every cursor move or drag,
// against their yardsticks: the single-frequency gather (48 traces of 1,000
// samples, transform length 1,024) against FFTW's r2c plus c2r of the same
// sizes (goal: at most 2 times, under 16 ms a message); a 3-layer update of
// the layer builder with its stiffness grids against the peer figure of 3.2
// ms per 100-frequency fundamental curve measured for this project (goal:
// under 50 ms a step); an FK reload of a 513 x 1,200 image with linear
// moveout and 2-D low-pass against an FFTW 2-D r2c/c2r pair of that size
// (goal: at most 2 times); and the 200 x 200 linear Radon transform of 48 x
// 1,000 samples against a loop of the same cubic interpolations (goal: at
// most 1.5 times).
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/radon_linear.h"
#include "data/Shared/velmora.h"
#include "qt/SWI/swi_inversiontestwidget.h"
#include "qt/SWI/swi_mdi_dc_fk_widget.h"
#include "qt/SWI/swi_mdi_gather_fv_widget.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int kTraces = 48;
// The FFTW yardstick uses this length directly; it does not set the length used by the gather
// view.
constexpr int kLength = 1024;
constexpr int kRows = 513;
constexpr int kColumns = 1200;
constexpr double kPeerSecondsPer100 = 3.2e-3;

// Benchmark functions receive only their state, so main passes the fixtures through these globals.
// The model and the computer are shared owners, while the three widget pointers own nothing and
// are valid only between their assignment in main and the reset after the runs.
std::shared_ptr<SWI_Model> g_model;
std::shared_ptr<SWI_DispersionCurveComputer> g_computer;
SWI_MDI_Gather_FV_Widget* g_gatherView = nullptr;
SWI_InversionTestWidget* g_builder = nullptr;
SWI_MDI_DC_FK_Widget* g_fk = nullptr;

// Runs f with std::cout redirected to a string that is thrown away. The old buffer is put back
// before sink goes out of scope, since the stream would otherwise point to a destroyed buffer.
// Output through printf is not caught.
template <typename F>
void quiet(F&& f)
{
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    f();
    std::cout.rdbuf(old);
}

void BM_SingleFrequencyGather(benchmark::State& state)
{
    // The call is made directly on the widget, so the time covers the handler's work without the
    // delivery of a message.
    for (auto _ : state) g_gatherView->show_frequency(10.0, 400.0);
}

void BM_FFTW_R2C_C2R_48x1024(benchmark::State& state)
{
    float* in = fftwf_alloc_real(kLength);
    fftwf_complex* out = fftwf_alloc_complex(kLength / 2 + 1);
    // FFTW_ESTIMATE plans without running trial transforms, which keeps the setup short.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(kLength, in, out, FFTW_ESTIMATE);
    fftwf_plan backward = fftwf_plan_dft_c2r_1d(kLength, out, in, FFTW_ESTIMATE);
    for (int i = 0; i < kLength; ++i) in[i] = std::sin(0.01f * i);
    for (auto _ : state)
        for (int t = 0; t < kTraces; ++t) {
            // One pair of buffers serves all 48 passes, so this is the transform work of 48 traces
            // without moving between their memory.
            fftwf_execute(forward);
            fftwf_execute(backward);
            benchmark::DoNotOptimize(in[t]);
        }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(in);
    fftwf_free(out);
}

void BM_LayerBuilderStep(benchmark::State& state)
{
    // The redirection is inside the loop, so its small cost is part of the step.
    for (auto _ : state) quiet([] { g_builder->update_all(); });
}

void BM_FkReload(benchmark::State& state)
{
    for (auto _ : state) quiet([] { g_fk->reload_plot(); });
}

void BM_FFTW_2D_Pair(benchmark::State& state)
{
    float* in = fftwf_alloc_real(size_t(kRows) * kColumns);
    // A real transform of 1,200 columns keeps 601 complex values a row, because the rest are
    // conjugates of these.
    fftwf_complex* out = fftwf_alloc_complex(size_t(kRows) * (kColumns / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_2d(kRows, kColumns, in, out, FFTW_ESTIMATE);
    fftwf_plan backward = fftwf_plan_dft_c2r_2d(kRows, kColumns, out, in, FFTW_ESTIMATE);
    for (size_t i = 0; i < size_t(kRows) * kColumns; ++i) in[i] = float(i % 17);
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(backward);
        benchmark::DoNotOptimize(in[7]);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(in);
    fftwf_free(out);
}

// Needs the supergather that main selects in the model; before that selection there is no active
// gather to take.
std::shared_ptr<Gather> radonGather() { return g_model->m_active_gather->gather; }

void BM_Radon200(benchmark::State& state)
{
    Radon_Linear radon;
    radon.set_gather(radonGather());
    for (auto _ : state) {
        // Intercept times from 0 to 1000 ms and velocities from 1500 to 4000 m/s, 200 of each.
        // BM_CubicLoop repeats the same ranges by hand, so the two have to be changed together.
        radon.forward(0.0, 1000.0, 200, 1500.0, 4000.0, 200);
        benchmark::DoNotOptimize(radon.panel()->m_data[100][100]);
    }
}

// The same 200 x 200 x 48 cubic interpolations, summed in a plain loop.
void BM_CubicLoop(benchmark::State& state)
{
    const auto g = radonGather();
    // The interpolators are prepared once before timing, so the loop measures evaluation alone.
    // The struct has to outlive the two references taken from it.
    BenchTraceInterpolators reference = benchTraceInterpolators(*g, true);
    std::vector<CubicArrayInterpolator1D>& interpolators = reference.interpolators;
    const std::vector<double>& offsets = reference.offsets;
    std::vector<float> panel(200 * 200);
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            // Dividing by 199 includes both ends: i 0 gives 1500 and i 199 gives 4000.
            const double v = 1500.0 + 2500.0 * i / 199.0;
            for (int j = 0; j < 200; ++j) {
                const double tau = 1000.0 * j / 199.0;
                float sum = 0.0f;
                // The trace is read at tau plus the linear delay in milliseconds: an offset of 300
                // m at 1500 m/s adds 200 ms. One panel takes 200 x 200 x 48 = 1,920,000
                // interpolations.
                for (size_t t = 0; t < interpolators.size(); ++t)
                    sum += interpolators[t].value(float(tau + offsets[t] * 1000.0 / v));
                // The mean over the traces, stored with one row per velocity.
                panel[size_t(i) * 200 + size_t(j)] = sum / float(interpolators.size());
            }
        }
        benchmark::DoNotOptimize(panel[100]);
    }
}

BENCHMARK(BM_SingleFrequencyGather)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTW_R2C_C2R_48x1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerBuilderStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FkReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTW_2D_Pair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Radon200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubicLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The platform has to be chosen before the QApplication is constructed, as Qt reads it there.
    offscreenQt();
    // The last argument 0 leaves a value already set in the environment untouched.
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    BenchDataRoot root;
    QApplication app(argc, argv);
    root.open();
    // Declared after the application, so the widgets are destroyed before it on any return; a
    // QWidget must not outlive its QApplication.
    std::unique_ptr<SWI_MDI_Gather_FV_Widget> gatherView;
    std::unique_ptr<SWI_InversionTestWidget> builder;
    std::unique_ptr<SWI_MDI_DC_FK_Widget> fk;
    quiet([&] {
        const std::string folder = Test::SwiFixture::write_model("BD1", "Meters", kTraces);
        g_model = std::make_shared<SWI_Model>("BD1", VelmoraAppData::root_path_of(folder));
        // Makes a supergather active, which radonGather depends on.
        g_model->select_nearest_supergather(100.0, 100.0, false);
        g_computer = std::make_shared<SWI_DispersionCurveComputer>();
        // The flag is set by hand because compute is not run here; the f-k image and its axis are
        // filled in directly below.
        g_computer->computed = true;
        gatherView = std::make_unique<SWI_MDI_Gather_FV_Widget>(Test::SwiFixture::merge(), g_model, g_computer);
        builder = std::make_unique<SWI_InversionTestWidget>(Test::SwiFixture::merge(), g_model, g_computer);
        builder->m_combo_layer_count->setCurrentIndex(2);
        // An f-k image of 513 x 1,200 for the FK plane.
        g_computer->image_fk = std::make_shared<Array_Float_2D>(kRows, kColumns);
        // A repeating pattern of the values 0 to 28: row 2, column 5 gives (14 + 15) % 29 = 0.
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kColumns; ++j) g_computer->image_fk->m_data[i][j] = float((i * 7 + j * 3) % 29);
        // The axis has to fit the image: nk equals its columns, so k runs from 0.001 to 0.001 +
        // 1199 * 0.0001 = 0.1209.
        g_computer->kmin = 0.001;
        g_computer->dk = 0.0001;
        g_computer->nk = kColumns;
        fk = std::make_unique<SWI_MDI_DC_FK_Widget>(Test::SwiFixture::merge(), g_model, g_computer);
        // The filter and the moveout are switched on so that a reload includes both steps.
        fk->m_max_frequency = 200.0;
        fk->m_apply_2d_filter = true;
        fk->m_cb_lmo->setChecked(true);
        fk->m_slope->m_value->setText("0.3");
    });
    g_gatherView = gatherView.get();
    g_builder = builder.get();
    g_fk = fk.get();
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"single-frequency gather vs FFTW r2c + c2r, 48 x 1024", "BM_SingleFrequencyGather",
         "BM_FFTW_R2C_C2R_48x1024"},
        {"FK reload 513 x 1200 (LMO, low-pass) vs FFTW 2-D r2c/c2r pair", "BM_FkReload", "BM_FFTW_2D_Pair"},
        {"Radon 200 x 200 of 48 x 1000 vs the same cubic interpolations", "BM_Radon200", "BM_CubicLoop"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& reporter) {
        // A step of 16 ms would print as 5.0 times the peer figure.
        const double s = reporter.seconds("BM_LayerBuilderStep");
        if (s > 0)
            std::printf("BM_LayerBuilderStep: %.1f ms a step (33 frequencies and the 70 x 500 stiffness grid), "
                        "%.1f x the peer's 3.2 ms per 100-frequency fundamental curve\n",
                        s * 1e3, s / kPeerSecondsPer100);
        const double g = reporter.seconds("BM_SingleFrequencyGather");
        if (g > 0) std::printf("BM_SingleFrequencyGather: %.2f ms a message\n", g * 1e3);
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    // The widgets share the model and the computer, so they go first, then the computer and the
    // model, and the merges are closed last. The globals are released here because they would
    // otherwise live on after the application object is gone.
    g_gatherView = nullptr;
    g_builder = nullptr;
    g_fk = nullptr;
    fk.reset();
    builder.reset();
    gatherView.reset();
    g_computer.reset();
    g_model.reset();
    closeOpenMerges();
    return code;
}
