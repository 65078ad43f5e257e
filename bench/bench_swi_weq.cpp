// The wave-equation display's steps against their yardsticks: "Propagate
// waves" (621 x 83 nodes) against `Elastic2D::run` alone on the same model
// (goal: at most 2 % more), and the vertical smoothing, 2 passes on 1,000 x
// 300 cells, against three passes over the array's bytes at the one-thread
// triad speed measured for this project (9.4 GB/s; goal at least 30 %).
//
// "Compute dispersion curve" on a gather of 100 traces against the
// dispersion computer's `compute` alone on the same traces (goal: at most
// 10 % more), and against numpy doing the same work: the traces' spectra and
// both phase-shift stacks (f-v over 200 velocities, f-k over 400
// wavenumbers). The forward Radon slot, 200 x 200 on 100 traces of 500
// samples, against a plain loop of the same cubic interpolations (goal: at
// most 1.5 times) and against scipy.ndimage's cubic-spline interpolation of
// the same points.
#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/radon_linear.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_waveequation.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "qt/SWI/swi_elastic2dwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// ---- dispersion of a 100-trace gather --------------------------------------------------------

constexpr int kDispersionTraces = 100;
SWI_Elastic2DWidget* g_dispersion = nullptr;
std::shared_ptr<SWI_DispersionCurveComputer> g_alone;
std::string g_peerFolder;
// What the numpy script is told: the stack's frequency rows, velocities and
// wavenumbers as the display's computation uses them.
QStringList g_dispersionArgs;

void BM_ComputeDispersionCurve(benchmark::State& state)
{
    for (auto _ : state) quiet([] { g_dispersion->compute_dispersion_curve(); });
}

void BM_ComputeAlone(benchmark::State& state)
{
    const SWI_DispersionCurveComputer& used = *g_dispersion->m_weq->dispersion;
    const double fmax = g_dispersion->m_weq->frequency_max;
    for (auto _ : state)
        g_alone->compute(used.vmin, used.vmax, 1.0 / used.kmax, 1.0 / used.kmin, used.nv, 4.0, fmax, false, 0, 1.0);
}

// The traces' real FFTs, then per frequency row the phase-shift stack over
// the velocities and the unit-spectrum stack over the wavenumbers.
const char* kNumpyDispersion = R"(
import sys, time
import numpy as np
folder = sys.argv[1]
n, ns, nfft, j0, j1, nv, nk = (int(a) for a in sys.argv[2:9])
df, vmin, dv, kmin, dk = (float(a) for a in sys.argv[9:14])
x = np.fromfile(folder + '/samples', dtype=np.float32).reshape(n, ns)
off = np.fromfile(folder + '/offsets', dtype=np.float64)
t0 = time.perf_counter()
spec = np.fft.rfft(x, n=nfft, axis=1)
rows = np.arange(j0, j1 + 1)
U = spec[:, rows].T
f = rows * df
v = vmin + dv * np.arange(nv)
phase = np.exp(1j * (2 * np.pi * f[:, None, None] / v[None, :, None]) * off[None, None, :])
fv = np.abs(np.einsum('fvt,ft->fv', phase, U)) ** 2
k = 2 * np.pi * (kmin + dk * np.arange(nk))
Un = U / np.maximum(np.abs(U), 1e-30)
fk = np.abs(Un @ np.exp(1j * k[None, :] * off[:, None])) ** 2
elapsed = time.perf_counter() - t0
print(elapsed)
print(' '.join(str(int(i)) for i in np.argmax(fv, axis=1)))
)";

void BM_NumpyDispersion(benchmark::State& state) { pythonPeerLoop(state, kNumpyDispersion, g_dispersionArgs); }

// ---- the forward Radon transform of 100 x 500 samples -----------------------------------------

SWI_Elastic2DWidget* g_radon = nullptr;
std::shared_ptr<Gather> g_radonGather;
QStringList g_radonArgs;

void BM_ComputeRadon(benchmark::State& state)
{
    for (auto _ : state) quiet([] { g_radon->compute_radon(); });
}

// The same 200 x 200 x 100 cubic interpolations, averaged in a plain loop.
void BM_RadonCubicLoop(benchmark::State& state)
{
    BenchTraceInterpolators reference = benchTraceInterpolators(*g_radonGather, false);
    std::vector<CubicArrayInterpolator1D>& interpolators = reference.interpolators;
    const std::vector<double>& offsets = reference.offsets;
    std::vector<float> panel(200 * 200);
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const double v = 1500.0 + 2500.0 * i / 199.0;
            for (int j = 0; j < 200; ++j) {
                const double tau = 1000.0 * j / 199.0;
                double sum = 0.0;
                for (size_t t = 0; t < interpolators.size(); ++t)
                    sum += interpolators[t].value(float(tau + offsets[t] * 1000.0 / v));
                panel[size_t(i) * 200 + size_t(j)] = float(sum / double(interpolators.size()));
            }
        }
        benchmark::DoNotOptimize(panel[100]);
    }
}

// scipy's cubic spline (prefiltered) at the same 4 million points, one call
// per trace, averaged over the traces.
const char* kScipyRadon = R"(
import sys, time
import numpy as np
from scipy import ndimage
folder = sys.argv[1]
n, ns = int(sys.argv[2]), int(sys.argv[3])
dt = float(sys.argv[4])
x = np.fromfile(folder + '/radon_samples', dtype=np.float32).reshape(n, ns).astype(np.float64)
off = np.fromfile(folder + '/radon_offsets', dtype=np.float64)
tau = np.linspace(0.0, 1000.0, 200)
v = np.linspace(1500.0, 4000.0, 200)
t0 = time.perf_counter()
panel = np.zeros((200, 200))
for t in range(n):
    idx = (tau[None, :] + 1000.0 * off[t] / v[:, None]) / dt
    panel += ndimage.map_coordinates(x[t], [idx.ravel()], order=3, mode='constant', cval=0.0).reshape(200, 200)
panel /= n
elapsed = time.perf_counter() - t0
print(elapsed)
print(panel[100, 100])
)";

void BM_ScipyRadon(benchmark::State& state) { pythonPeerLoop(state, kScipyRadon, g_radonArgs); }

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    setenv("VELMORA_IPC_ADDRESS", "127.255.255.255", 0);
    BenchDataRoot root;
    QApplication app(argc, argv);
    root.open();
    std::unique_ptr<SWI_Elastic2DWidget> weq;
    std::shared_ptr<SWI_Model> model;
    quiet([&] {
        const std::string folder = Test::SwiFixture::write_model("BW1", "Meters", 24);
        model = std::make_shared<SWI_Model>("BW1", VelmoraAppData::root_path_of(folder));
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

    // The dispersion display: a small elastic model (the computation needs
    // one) and the 100-trace gather of the middle location as the display's
    // current gather, which "Override gather with synthetic events" analyses.
    std::unique_ptr<SWI_Elastic2DWidget> dispersion;
    std::unique_ptr<SWI_Elastic2DWidget> radon;
    std::shared_ptr<SWI_Model> wide;
    std::shared_ptr<Gather> gather;
    QTemporaryDir peerDir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    g_peerFolder = peerDir.path().toStdString();
    quiet([&] {
        const std::string folder = Test::SwiFixture::write_model("BW2", "Meters", kDispersionTraces);
        wide = std::make_shared<SWI_Model>("BW2", VelmoraAppData::root_path_of(folder));
        wide->select_nearest_supergather(100.0, 100.0, false);
        gather = wide->m_active_gather->gather;
        dispersion = std::make_unique<SWI_Elastic2DWidget>(Test::SwiFixture::merge(), wide, nullptr);
        dispersion->m_weq->model =
            std::make_shared<Elastic2D>(60.0, 30.0, 10.0, 1.0, 2.0, 30.0, 1000.0, 0.25, 0.002, 0.25, 1.0);
        dispersion->m_gather = gather->copy();
        dispersion->m_synthetic_override->setChecked(true);
        dispersion->m_min_offset->setText("0");
        dispersion->m_max_offset->setText("1000");
        dispersion->m_max_frequency->setText("30");
        dispersion->compute_dispersion_curve();
        // The computer alone, on the same traces as the display hands it.
        g_alone = std::make_shared<SWI_DispersionCurveComputer>();
        g_alone->set_gather(gather->copy());

        // The Radon slot on a display without an elastic model, so that the
        // dispersion that ends its filter step does nothing: the same traces
        // cut to 500 samples.
        g_radonGather = gather->copy();
        for (int t = 0; t < g_radonGather->traceCount(); ++t) {
            const auto trace = g_radonGather->getTrace(t, false);
            const auto samples = trace->getSamples();
            std::vector<float> first(samples->m_data, samples->m_data + 500);
            trace->setSamples(500, first.data(), true);
            trace->prepareSamples();
        }
        radon = std::make_unique<SWI_Elastic2DWidget>(Test::SwiFixture::merge(), wide, nullptr);
        radon->m_radon->set_gather(g_radonGather);
    });
    g_dispersion = dispersion.get();
    g_radon = radon.get();
    const SWI_DispersionCurveComputer& used = *dispersion->m_weq->dispersion;
    const SWI_Settings& settings = SWI_Settings::instance();
    const int32_t samples = gather->getTrace(0, false)->getSamples()->length;
    const double dt = gather->getTrace(0, false)->m_sampleInterval;
    const int32_t nfft = int32_t(std::lround(1000.0 / (settings.frequency_step * dt)));
    std::printf("dispersion: %d traces of %d samples, rows %d .. %d of %.2f Hz, %d velocities, %d wavenumbers\n",
                used.trace_count, samples, used.band_first, used.band_last, settings.frequency_step, used.nv,
                used.nk);
    {
        std::vector<float> raw;
        std::vector<double> offsets;
        std::vector<float> raw500;
        std::vector<double> offsets500;
        const int32_t h = gather->headerIndex("Trace", "Offset");
        for (int t = 0; t < gather->traceCount(); ++t) {
            const auto trace = gather->getTrace(t, false);
            const auto s = trace->getSamples();
            raw.insert(raw.end(), s->m_data, s->m_data + samples);
            offsets.push_back(trace->getHeader(h));
            const auto r = g_radonGather->getTrace(t, false);
            raw500.insert(raw500.end(), r->getSamples()->m_data, r->getSamples()->m_data + 500);
            offsets500.push_back(r->getHeader(h));
        }
        writeRaw(g_peerFolder + "/samples", raw.data(), raw.size());
        writeRaw(g_peerFolder + "/offsets", offsets.data(), offsets.size());
        writeRaw(g_peerFolder + "/radon_samples", raw500.data(), raw500.size());
        writeRaw(g_peerFolder + "/radon_offsets", offsets500.data(), offsets500.size());
    }
    const auto num = [](double v) { return QString::number(v, 'g', 17); };
    g_dispersionArgs = {QString::fromStdString(g_peerFolder), QString::number(gather->traceCount()),
                        QString::number(samples), QString::number(nfft), QString::number(used.band_first),
                        QString::number(used.band_last), QString::number(used.nv), QString::number(used.nk),
                        num(settings.frequency_step), num(used.vmin), num(used.dv), num(used.kmin), num(used.dk)};
    g_radonArgs = {QString::fromStdString(g_peerFolder), QString::number(gather->traceCount()), "500", num(dt)};
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"Propagate waves (621 x 83) vs Elastic2D propagation alone", "BM_StepAll/iterations:1",
         "BM_ElasticRun/iterations:1"},
        {"Compute dispersion curve (100 traces) vs the computer's compute alone", "BM_ComputeDispersionCurve",
         "BM_ComputeAlone"},
        {"Compute dispersion curve (100 traces) vs numpy FFT and both stacks", "BM_ComputeDispersionCurve",
         "BM_NumpyDispersion/iterations:5/manual_time"},
        {"Radon 200 x 200 of 100 x 500 vs the same cubic interpolations", "BM_ComputeRadon", "BM_RadonCubicLoop"},
        {"Radon 200 x 200 of 100 x 500 vs scipy.ndimage cubic spline", "BM_ComputeRadon",
         "BM_ScipyRadon/iterations:3/manual_time"},
    };
    RatioSteps steps;
    // The peer stacks the same rows: its f-v peaks agree with the display's.
    steps.beforeRuns = [] {
        const PythonPeerRun run = runPythonPeer(kNumpyDispersion, g_dispersionArgs);
        if (!run.ok || run.lines.isEmpty()) {
            std::printf("numpy peer: %s\n", run.error.c_str());
            return false;
        }
        const QStringList peaks = run.lines.front().split(' ', Qt::SkipEmptyParts);
        const SWI_DispersionCurveComputer& used = *g_dispersion->m_weq->dispersion;
        int agree = 0;
        for (int r = 0; r < peaks.size(); ++r) {
            // The display's image holds signed square roots: the same peaks.
            const float* row = used.image_fv->m_data[used.band_first + r];
            const int ours = int(std::max_element(row, row + used.nv) - row);
            if (std::abs(ours - peaks[r].toInt()) <= 1) ++agree;
        }
        std::printf("numpy f-v peaks within one column of ours: %d of %lld rows\n", agree, (long long)peaks.size());
        return agree * 10 >= peaks.size() * 9;
    };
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
    g_dispersion = nullptr;
    g_radon = nullptr;
    weq.reset();
    dispersion.reset();
    radon.reset();
    g_smooth.reset();
    g_alone.reset();
    g_radonGather.reset();
    closeOpenMerges();
    return code;
}

BENCHMARK(BM_StepAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ElasticRun)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SmoothVertical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeDispersionCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumpyDispersion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ComputeRadon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadonCubicLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyRadon)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
