// The signal test windows: the dominant-frequency panel's analysis against
// one sine fit, the cepstrum's two passes against FFTW's forward and backward
// transforms, and the trace extrapolation's two methods against a plain loop
// of the same interpolations and sums and against FFTW's 2-D transform.

#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/tools_math.h"
#include "qt/Shared/extrapolationtestwidget.h"
#include "qt/Test/cepstrumwidget.h"
#include "qt/Test/frequencywidget.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Both this length and the 1000-sample constants in the extrapolation benchmarks describe the same
// traces, so they have to change together.
constexpr int kSamples = 1000;

std::shared_ptr<Gather> gatherOf(int traces, int samples, float interval)
{
    auto gather = std::make_shared<Gather>(nullptr, nullptr, 0.0f, interval, samples);
    const int32_t slot = gather->headerIndexAdd("Trace", "Trend_Time", 6);
    for (int t = 0; t < traces; ++t) {
        auto trace = gather->newTrace();
        std::vector<float> v(static_cast<size_t>(samples));
        for (int s = 0; s < samples; ++s) {
            // Each trace carries a pulse centred at samples / 2 + 6 * t, so with 1000 samples
            // trace 2 peaks at sample 512. The steady dip of 6 samples per trace gives the
            // extrapolation a slope to find, and the added sine keeps the rest of the trace from
            // being flat.
            const double x = (s - samples / 2 - 6.0 * t) * 0.05;
            v[static_cast<size_t>(s)] =
                static_cast<float>((1.0 - 2.0 * x * x) * std::exp(-x * x) + 0.3 * std::sin(0.21 * s + t));
        }
        trace->setSamples(samples, v.data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = interval;
        trace->m_displayed = true;
        trace->m_displayPosition = t;
        trace->setHeader(slot, 0.0);
    }
    return gather;
}

// ---- dominant frequency ----------------------------------------------------------------------

void BM_FrequencyRecompute(benchmark::State& state)
{
    FrequencyWidget w;
    w.m_leWindow->setText("400");  // 200 samples at 2 ms
    w.setGather(gatherOf(1, kSamples, 2.0f));
    // The pointer's 1000.0 corresponds to sample 500 at 2 ms, the centre of the pulse. All setup
    // precedes the loop, so only recompute is timed.
    w.setPointer(0.0, 1000.0);
    for (auto _ : state) w.recompute();
}
BENCHMARK(BM_FrequencyRecompute)->Unit(benchmark::kMillisecond);

void BM_DominantFrequencyAlone(benchmark::State& state)
{
    auto window = std::make_shared<Array_Float_1D>(200);
    const auto samples = gatherOf(1, kSamples, 2.0f)->getTrace(0, false)->getSamples();
    // Copies samples 400 to 599, the 200 samples around the pulse, to give the lone fit an input
    // of the same length as the panel's window.
    std::copy(samples->m_data + 400, samples->m_data + 600, window->m_data);
    DominantFrequency_V2 fit;
    for (auto _ : state) {
        fit.computeDominantFrequency(window);
        benchmark::DoNotOptimize(fit.Optimum_Frequency);
    }
}
BENCHMARK(BM_DominantFrequencyAlone)->Unit(benchmark::kMillisecond);

// ---- cepstrum ----------------------------------------------------------------------------------

std::shared_ptr<Array_Float_1D> traceOfLength(int n)
{
    // A sine that decays slowly: by sample 10000 the amplitude is down to e^-1, about 0.37, so
    // even the longest trace still carries signal at its end.
    auto a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) a->m_data[i] = static_cast<float>(std::sin(0.013 * i) * std::exp(-1e-4 * i));
    return a;
}

void BM_CepstrumPasses(benchmark::State& state)
{
    const auto trace = traceOfLength(static_cast<int>(state.range(0)));
    // Both transform objects live outside the loop, so whatever they keep between calls is set up
    // once and later iterations reuse it.
    FFT_1D forward;
    FFT_1D inverse;
    QuietStdout quiet;
    for (auto _ : state) {
        forward.cepstral_compute(trace);
        // The backward pass takes its input from the forward object's result, so the two calls
        // cannot be swapped.
        inverse.cepstral_backward(forward.m_cepstrumComplex->array("Real"), forward.m_cepstrumComplex->array("Imag"));
        benchmark::DoNotOptimize(inverse.m_cepstrumComplex->array("Real")->m_data[0]);
    }
}
// Each Arg becomes a suffix of the benchmark name, such as "/1024", which the ratio rows in main
// spell out.
BENCHMARK(BM_CepstrumPasses)->Arg(1024)->Arg(16384)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_CepstrumFFTW(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto* in = fftwf_alloc_complex(static_cast<size_t>(n));
    auto* out = fftwf_alloc_complex(static_cast<size_t>(n));
    const auto trace = traceOfLength(n);
    // Plans are made before any input is written, because planning with FFTW_MEASURE overwrites
    // both arrays.
    fftwf_plan forward = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan backward = fftwf_plan_dft_1d(n, out, in, FFTW_BACKWARD, FFTW_MEASURE);
    for (auto _ : state) {
        // Refilled each time because the backward transform writes into the input, and FFTW does
        // not normalise: one round trip multiplies the data by n. With n = 1024 the floats would
        // overflow after about 13 iterations. The fill is part of the measured time.
        for (int i = 0; i < n; ++i) {
            in[i][0] = trace->m_data[i];
            in[i][1] = 0.0f;
        }
        fftwf_execute(forward);
        fftwf_execute(backward);
        benchmark::DoNotOptimize(in[0][0]);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_CepstrumFFTW)->Arg(1024)->Arg(16384)->Arg(65536)->Unit(benchmark::kMicrosecond);

// ---- trace extrapolation -------------------------------------------------------------------

// S = 1000, P = 50, n = 11 on ten traces.
void configure(ExtrapolationTestWidget& w, int method)
{
    w.m_leSampleCount->setText("1000");
    w.m_lePadding->setText("50");
    w.m_leCorrTraces->setText("11");
    w.m_leMinTime->setText("0");
    w.setGather(gatherOf(10, kSamples, 4.0f));
    // Signals are blocked so that selecting the method does not run slots connected to the combo
    // box; the benchmarks start the work themselves. Index 1 goes with the local radon runs and 0
    // with the Fourier run.
    w.m_method->blockSignals(true);
    w.m_method->setCurrentIndex(method);
    w.m_method->blockSignals(false);
}

void BM_LocalRadon(benchmark::State& state)
{
    ExtrapolationTestWidget w;
    configure(w, 1);
    QuietStdout quiet;
    w.extrapolate();  // the padded list and grid of one run
    for (auto _ : state) {
        // Calls the method directly on the traces that extrapolate left behind, so the padding is
        // not repeated in the timed part.
        w.local_radon_max();
        benchmark::DoNotOptimize(w.m_traces[0]->m_data[500]);
    }
}
BENCHMARK(BM_LocalRadon)->Unit(benchmark::kMillisecond);

// The same scan and stack for every padded trace, written as one plain loop.
void BM_LocalRadonPlain(benchmark::State& state)
{
    ExtrapolationTestWidget w;
    configure(w, 1);
    {
        QuietStdout quiet;
        w.extrapolate();
    }
    // S, P and n repeat the texts set in configure and must follow them. h is the half width of
    // the dip smoothing, so up to 9 samples are averaged.
    const int S = 1000, P = 50, n = 11, h = 4;
    const int N = static_cast<int>(w.m_traces.size());
    std::vector<std::vector<float>> traces(static_cast<size_t>(N));
    for (int t = 0; t < N; ++t)
        traces[static_cast<size_t>(t)].assign(w.m_traces[static_cast<size_t>(t)]->m_data,
                                              w.m_traces[static_cast<size_t>(t)]->m_data + S);
    // Linear interpolation, clamped at both ends: x = 2.25 gives 0.75 * r[2] + 0.25 * r[3]. The
    // negated test also sends NaN to r[0], and the upper test keeps r[i + 1] inside the trace.
    const auto at = [&](const std::vector<float>& r, float x) {
        if (!(x > 0.0f)) return r[0];
        if (x >= S - 1) return r[static_cast<size_t>(S - 1)];
        const auto i = static_cast<size_t>(x);
        const float f = x - static_cast<float>(i);
        return (1.0f - f) * r[i] + f * r[i + 1];
    };
    std::vector<float> dip(static_cast<size_t>(S)), misfit(static_cast<size_t>(S)), v(static_cast<size_t>(n));
    // The range is 150 to 848. The largest shift is 11 * 150 / 11 = 150 samples, so the scan reads
    // between samples 0 and 998 and does not lean on the clamping.
    const int j0 = 3 * P, j1 = S - 3 * P - 1;
    // Rebuilds trace t from up to n neighbours on one side: direction 1 takes those after it, -1
    // those before it. The references are pointers into traces, so they see neighbours rebuilt
    // earlier.
    auto one = [&](int t, int direction) {
        std::vector<const std::vector<float>*> refs;
        for (int l = 1; l <= n && t + direction * l >= 0 && t + direction * l < N; ++l)
            refs.push_back(&traces[static_cast<size_t>(t + direction * l)]);
        const int count = static_cast<int>(refs.size());
        std::fill(dip.begin(), dip.end(), 0.0f);
        // Samples outside the scan keep dip 0 and misfit 10000, which gives them a weight near
        // 0.0001, so they barely pull on the smoothed dip at the edges.
        std::fill(misfit.begin(), misfit.end(), 10000.0f);
        for (int j = j0; j < j1; ++j) {
            double best = 1e30;
            // k is the shift in samples across n traces. With k = 22 the slope is 2 samples per
            // trace, so the third neighbour is read at j + 6.
            for (int k = -3 * P; k <= 3 * P; ++k) {
                double mean = 0.0;
                // Stores each interpolated value in v while summing, so the misfit loop below can
                // reuse it instead of interpolating again.
                for (int l = 1; l <= count; ++l) mean += v[static_cast<size_t>(l - 1)] = at(*refs[l - 1], j + l * (float(k) / n));
                mean /= count;
                double m = 0.0;
                for (int l = 0; l < count; ++l) m += std::fabs(v[static_cast<size_t>(l)] - mean);
                // The strict comparison keeps the first candidate on a tie, which is the lowest k.
                if (m < best) {
                    best = m;
                    dip[static_cast<size_t>(j)] = static_cast<float>(k);
                }
            }
            misfit[static_cast<size_t>(j)] = static_cast<float>(best);
        }
        auto& target = traces[static_cast<size_t>(t)];
        for (int i = j0; i < j1; ++i) {
            double wd = 0.0, ws = 1e-15;
            for (int m = std::max(0, i - h); m <= std::min(S - 1, i + h); ++m) {
                // Dips with a small misfit dominate: misfit 0 weighs 10000, misfit 1 about 1. The
                // added 1e-4 prevents a division by zero on a perfect match.
                const double wt = 1.0 / (misfit[static_cast<size_t>(m)] + 1e-4);
                wd += wt * dip[static_cast<size_t>(m)];
                ws += wt;
            }
            const float d = static_cast<float>(wd / ws);
            double sum = 0.0;
            for (int l = 1; l <= count; ++l) sum += at(*refs[l - 1], i + l * d / n);
            // The new sample is the mean of the neighbours along the smoothed dip. Samples outside
            // j0 to j1 keep their old values.
            target[static_cast<size_t>(i)] = static_cast<float>(sum / count);
        }
    };
    for (auto _ : state) {
        // Works outwards from the original traces, which sit at 50 to 59 of 110. Trace 49 is
        // rebuilt first and then serves as a reference for 48; counting upwards would make the
        // outer traces depend on neighbours not yet rebuilt. The second loop mirrors this on the
        // other side.
        for (int t = P - 1; t >= 0; --t) one(t, 1);
        for (int t = N - P; t < N; ++t) one(t, -1);
        benchmark::DoNotOptimize(traces[0][500]);
    }
}
BENCHMARK(BM_LocalRadonPlain)->Unit(benchmark::kMillisecond);

void BM_FourierExtrapolate(benchmark::State& state)
{
    ExtrapolationTestWidget w;
    configure(w, 0);
    QuietStdout quiet;
    w.extrapolate();
    const auto grid = std::make_shared<Array_Float_2D>(w.m_grid->length1, w.m_grid->length2);
    for (auto _ : state) {
        state.PauseTiming();
        // Reloads the grid from the padded traces before each call, one trace per row and 1000
        // samples each, with the clock stopped so that the copy is not charged to fourier.
        for (int32_t r = 0; r < grid->length1; ++r)
            std::copy(w.m_traces[static_cast<size_t>(r)]->m_data, w.m_traces[static_cast<size_t>(r)]->m_data + 1000,
                      w.m_grid->m_data[r]);
        state.ResumeTiming();
        w.fourier();
    }
}
BENCHMARK(BM_FourierExtrapolate)->Unit(benchmark::kMillisecond);

// The padded 128 x 1024 grid forward and back.
void BM_FourierFFTW(benchmark::State& state)
{
    const int rows = 128, cols = 1024;
    auto* data = fftwf_alloc_complex(static_cast<size_t>(rows * cols));
    // Both plans work in place on one array. They come before the fill because measuring
    // overwrites the data.
    fftwf_plan forward = fftwf_plan_dft_2d(rows, cols, data, data, FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan backward = fftwf_plan_dft_2d(rows, cols, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    for (auto _ : state) {
        for (int i = 0; i < rows * cols; ++i) {
            // Only the first 110 rows and 1000 columns carry values; the rest is zero padding.
            // Index 3077 is row 3, column 5. Refilling also undoes the factor of 128 * 1024 =
            // 131072 that each unnormalised round trip leaves.
            data[i][0] = (i % cols) < 1000 && (i / cols) < 110 ? std::sin(0.001f * i) : 0.0f;
            data[i][1] = 0.0f;
        }
        fftwf_execute(forward);
        fftwf_execute(backward);
        benchmark::DoNotOptimize(data[0][0]);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(data);
}
BENCHMARK(BM_FourierFFTW)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Benchmarks registered with Arg are named with their size suffix, so a new size needs both an
    // Arg on the two cepstrum registrations and a row here.
    const std::vector<Ratio> ratios = {
        {"frequency panel analysis vs one sine fit (200 samples)", "BM_FrequencyRecompute",
         "BM_DominantFrequencyAlone"},
        {"cepstrum passes, N = 1024, vs FFTW forward + backward", "BM_CepstrumPasses/1024", "BM_CepstrumFFTW/1024"},
        {"cepstrum passes, N = 16384, vs FFTW forward + backward", "BM_CepstrumPasses/16384",
         "BM_CepstrumFFTW/16384"},
        {"cepstrum passes, N = 65536, vs FFTW forward + backward", "BM_CepstrumPasses/65536",
         "BM_CepstrumFFTW/65536"},
        {"local radon S 1000 P 50 n 11 vs a plain loop", "BM_LocalRadon", "BM_LocalRadonPlain"},
        {"Fourier extrapolation 110 x 1000 vs FFTW 2-D 128 x 1024", "BM_FourierExtrapolate", "BM_FourierFFTW"},
    };
    std::string root;
    // Qt widgets need an application object before they are constructed, and several benchmarks
    // create widgets, hence the runner that takes QApplication as its type.
    return runOffscreenWithRatios<QApplication>(argc, argv, root, ratios, [] { return true; }, [] {});
}
