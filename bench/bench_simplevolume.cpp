// A simple volume's averaged spectrum over 25 traces for transform lengths
// 64 ... 4096, side by side with FFTW's real transforms of the same windows
// (the traces decoded beforehand); and horizon tracking on 500 x 500 cells
// of 200 samples with a seed radius of 100 cells, side by side with the same
// tracking written plainly over float arrays. Prints the ratios after the
// runs; before them, how far the two trackers agree.
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d_base.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Runs f with std::cout in a failed state, in which output is discarded, and makes the stream
// usable again afterwards.
template <typename F>
void quietly(F&& f)
{
    std::cout.setstate(std::ios::badbit);
    f();
    std::cout.clear();
}

// An n x n grid whose line numbers start at 1, with cells 25 apart both ways. Array index i
// therefore belongs to line i + 1, which is why set_trace and the pick calls add 1 while get_trace
// does not.
std::shared_ptr<Grid3D> lattice(int32_t n)
{
    auto grid = std::make_shared<Grid3D>();
    for (int32_t il = 1; il <= n; ++il)
        for (int32_t xl = 1; xl <= n; ++xl) grid->add_cell(il, xl, 0, 0, 1000.0 + 25.0 * il, 5000.0 + 25.0 * xl, 0, 0);
    // Called once all cells are in.
    quietly([&] { grid->fold_from_segy(); });
    grid->array_bool(Hdr::Valid, false)->fill(false);
    return grid;
}

// Takes the time in ms and the frequency in Hz; the 1000 turns ms into seconds. The peak is 1 at t
// = 0, and at 25 Hz the first zero lies about 9 ms to either side.
float ricker(double t, double frequency)
{
    const double a = M_PI * frequency * t / 1000.0;
    return static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
}

// ---- spectrum -------------------------------------------------------------------------

constexpr int32_t kSpectrumSamples = 5000;  // 1 ms
// Five cells each way, so a radius of 2 around cell (3, 3) takes in all 25 traces.
constexpr int32_t kSpectrumSide = 5;

std::shared_ptr<SimpleVolume> spectrumVolume()
{
    // Built on the first call and shared by both spectrum benchmarks, so they read the same
    // traces.
    static const std::shared_ptr<SimpleVolume> v = [] {
        auto s = std::make_shared<SimpleVolume>(lattice(kSpectrumSide), 0.0, kSpectrumSamples, 1.0);
        for (int32_t i = 0; i < kSpectrumSide; ++i)
            for (int32_t j = 0; j < kSpectrumSide; ++j) {
                auto t = std::make_shared<Array_Float_1D>(kSpectrumSamples);
                // At 1 ms per sample the two sines lie near 16 and 59 Hz. Their phases change with
                // i and j, so the traces differ, and the small sawtooth repeats every 7 samples.
                for (int32_t k = 0; k < kSpectrumSamples; ++k)
                    t->m_data[k] = float(std::sin(0.1 * k + i) + 0.5 * std::sin(0.37 * k + j) + 0.01 * (k % 7));
                s->set_trace(1 + i, 1 + j, t, Hdr::Data);
            }
        s->m_currentVolume = s->volume(Hdr::Data);
        return s;
    }();
    return v;
}

void BM_Spectrum(benchmark::State& state)
{
    // Fetched before the loop, so that building the volume is not timed.
    const auto v = spectrumVolume();
    const auto n = static_cast<float>(state.range(0));
    for (auto _ : state) {
        v->spectrum(3, 3, 2, 2500.0f, n);
        benchmark::DoNotOptimize(v->m_spectrumDb->m_data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpectrumSide * kSpectrumSide);
}

// Holds the transform's buffers and its plan for one length, so the timed loop only copies a
// window in and executes.
struct FftwSpectrum {
    explicit FftwSpectrum(int n) : n(n)
    {
        in = fftwf_alloc_real(size_t(n));
        out = fftwf_alloc_complex(size_t(n / 2 + 1));
        // FFTW_MEASURE writes over the input while it plans, so the windows are copied in only
        // after the constructor has finished.
        plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    }
    ~FftwSpectrum()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    int n;
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
};

void BM_SpectrumFFTW(benchmark::State& state)
{
    const auto v = spectrumVolume();
    const int n = int(state.range(0));
    std::vector<std::vector<float>> traces;
    for (int32_t i = 0; i < kSpectrumSide; ++i)
        for (int32_t j = 0; j < kSpectrumSide; ++j) {
            std::vector<float> t(kSpectrumSamples);
            // Read back from the volume and not computed again, so the reference sees the samples
            // exactly as the volume returns them.
            v->m_currentVolume->get_trace(i, j, t.data());
            traces.push_back(t);
        }
    FftwSpectrum f(n);
    const auto size = static_cast<size_t>(n);
    std::vector<float> sum(size), spectrum(size), db(size);
    // Centres the window on sample 2500 and keeps it inside the trace. N = 64 starts at 2468 and N
    // = 4096 at 452, so neither limit takes effect for the lengths used here.
    const int start = std::max(0, std::min(2500 - n / 2, kSpectrumSamples - n - 1));
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const auto& t : traces) {
            std::copy_n(t.data() + start, n, f.in);
            fftwf_execute(f.plan);
            for (int k = 0; k <= n / 2; ++k) {
                const float m = std::hypot(f.out[k][0], f.out[k][1]);
                sum[size_t(k)] += m;
                // A real transform delivers only bins 0 to n / 2; the upper half mirrors them. For
                // n = 64, bin 1 also goes to 63, while 0 and 32 have no partner and are counted
                // once.
                if (k > 0 && k < n / 2) sum[size_t(n - k)] += m;
            }
        }
        const float largest = *std::max_element(sum.begin(), sum.end());
        for (int k = 0; k < n; ++k) {
            // The strongest bin becomes 1, or 0 dB. The floor of 1e-6 holds the weakest at -120 dB
            // and keeps log10 away from zero.
            spectrum[size_t(k)] = std::max(1e-6f, sum[size_t(k)] / largest);
            db[size_t(k)] = 20.0f * std::log10(spectrum[size_t(k)]);
        }
        benchmark::DoNotOptimize(db.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpectrumSide * kSpectrumSide);
}

// Gives the lengths 64, 256, 1024 and 4096. The loop in main steps through the same four to build
// the names for the ratios.
BENCHMARK(BM_Spectrum)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumFFTW)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond);

// ---- horizon tracking -------------------------------------------------------------------

constexpr int32_t kSide = 500;
// 200 samples at 4 ms end at 796 ms. With the seed at 250 and a radius of 100, the tracked square
// covers indices 150 to 350 each way, 40,401 cells.
constexpr int32_t kSamples = 200;
constexpr double kDt = 4.0;
constexpr int32_t kRadius = 100;
constexpr int32_t kSeed = 250;  // grid index of the seed, both ways

double eventTime(int32_t i, int32_t j) { return 360.0 + 60.0 * std::sin(i / 40.0) + 40.0 * std::cos(j / 50.0); }

struct Tracking {
    std::shared_ptr<SimpleVolume> volume;
    std::vector<float> samples;  // the decoded traces, cell-major
};

const Tracking& tracking()
{
    static const Tracking t = [] {
        Tracking out;
        out.volume = std::make_shared<SimpleVolume>(lattice(kSide), 0.0, kSamples, kDt);
        // One array is filled again for every cell, which relies on set_trace having taken the
        // values by the time it returns.
        auto trace = std::make_shared<Array_Float_1D>(kSamples);
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j) {
                const double c = eventTime(i, j);
                // The event to follow, and a weaker one 180 ms below it. At its deepest the second
                // lies at 640 ms, still inside the trace.
                for (int32_t k = 0; k < kSamples; ++k)
                    trace->m_data[k] = 1000.0f * ricker(k * kDt - c, 25.0) + 400.0f * ricker(k * kDt - c - 180.0, 30.0);
                out.volume->set_trace(1 + i, 1 + j, trace, Hdr::Data);
            }
        out.volume->m_currentVolume = out.volume->volume(Hdr::Data);
        // 500 x 500 x 200 values, or 200 MB as floats, laid out as PlainTracker::trace expects
        // them: cell (i, j) starts at (i * 500 + j) * 200.
        out.samples.resize(size_t(kSide) * kSide * kSamples);
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j)
                out.volume->m_currentVolume->get_trace(i, j, out.samples.data() + (size_t(i) * kSide + j) * kSamples);
        return out;
    }();
    return t;
}

// Erases pick 1 before seeding it again, so that each run starts from an empty horizon, as
// PlainTracker::run does by refilling its map. The limits 0.5 and 8.0 appear again as literals in
// PlainTracker::track and must stay equal to them.
void trackWithVolume()
{
    const auto& v = tracking().volume;
    quietly([&] {
        v->pick_erase_polygon(1, nullptr);
        v->pick_point(1 + kSeed, 1 + kSeed, float(eventTime(kSeed, kSeed)), kRadius, 0, 0.5, 8.0, 40.0, 1, nullptr);
    });
}

void BM_Track(benchmark::State& state)
{
    // Builds the volume ahead of the loop; otherwise the first run would include it.
    tracking();
    for (auto _ : state) trackWithVolume();
}

// The same tracking written plainly: flat arrays, the correlation and the
// peak search as loops.
class PlainTracker {
public:
    // Keeps a reference to the samples, not a copy, so the vector must outlive the tracker. The
    // map starts at -999999, and any value not above zero counts as unpicked.
    explicit PlainTracker(const std::vector<float>& samples)
        : m_samples(samples), m_value(size_t(kSide) * kSide, -999999.0f)
    {
    }

    void run()
    {
        std::fill(m_value.begin(), m_value.end(), -999999.0f);
        const float* seed = trace(kSeed, kSeed);
        // The seed is moved to the nearest peak first. Its event time of about 369.4 ms is 92.3
        // samples, so the search starts from sample 92 and the refined peak is stored in ms.
        m_value[cell(kSeed, kSeed)] = float(nearestPeak(seed, int(eventTime(kSeed, kSeed) / kDt + 0.5)) * kDt);
        const int32_t lo = std::max(0, kSeed - kRadius), hi = std::min(kSide - 1, kSeed + kRadius);
        // A cell can only be picked once a neighbour has been, so picks spread outwards from the
        // seed in the direction of the sweep. Sweeping both ways along both axes reaches all
        // sides, and three passes give a cell up to twelve chances.
        for (int pass = 0; pass < 3; ++pass) {
            const auto inlines = [&](int32_t c) {
                for (int32_t i = lo; i <= hi; ++i) track(i, c);
                for (int32_t i = hi; i >= lo; --i) track(i, c);
            };
            for (int32_t c = lo; c <= hi; ++c) inlines(c);
            for (int32_t c = hi; c >= lo; --c) inlines(c);
        }
    }

    int64_t picked() const
    {
        return std::count_if(m_value.begin(), m_value.end(), [](float v) { return v > 0.0f; });
    }
    float value(int32_t i, int32_t j) const { return m_value[cell(i, j)]; }

private:
    static size_t cell(int32_t i, int32_t j) { return size_t(i) * kSide + size_t(j); }
    const float* trace(int32_t i, int32_t j) const { return m_samples.data() + cell(i, j) * kSamples; }

    // Returns a fractional sample index. Without any positive peak it returns -9999, which lies
    // far from every prediction, so the tolerance test in track rejects it.
    static double nearestPeak(const float* s, double x)
    {
        double best = -9999.0, distance = 1e30;
        for (int k = 1; k + 1 < kSamples; ++k) {
            // One neighbour may equal the sample but not both. This accepts the edge of a flat top
            // and also keeps the denominator below from being zero.
            if (!(s[k] > 0.0f) || !((s[k] >= s[k - 1] && s[k] > s[k + 1]) || (s[k] > s[k - 1] && s[k] >= s[k + 1])))
                continue;
            // The vertex of the parabola through three samples. For 2, 5, 4 it gives -0.5 * 2 / (6
            // - 10) = 0.25, a quarter of a sample towards the larger neighbour.
            const double d = -0.5 * (s[k + 1] - s[k - 1]) / (s[k + 1] + s[k - 1] - 2.0 * s[k]);
            if (std::fabs(k + d - x) < distance) {
                distance = std::fabs(k + d - x);
                best = k + d;
            }
        }
        return best;
    }

    // Normalised correlation of two windows over lags -12 .. 12; the
    // positive local maximum nearest lag 0 (value, refined lag).
    static bool correlate(const float* a, const float* b, int n, float& value, float& lag)
    {
        constexpr int L = 12;
        float c[2 * L + 1] = {};
        float ma = 0, mb = 0;
        for (int k = 0; k < n; ++k) {
            ma += a[k];
            mb += b[k];
        }
        ma /= n;
        mb /= n;
        for (int k = -L; k <= L; ++k) {
            float sab = 0, saa = 0, sbb = 0;
            // Limits l so that l and l + k both stay inside the window. With n = 39, lag 5 uses l
            // = 0 to 33 and lag -5 uses 5 to 38.
            for (int l = std::max(0, -k); l < std::min(n, n - k); ++l) {
                const float x = a[l] - ma, y = b[l + k] - mb;
                sab += x * y;
                saa += x * x;
                sbb += y * y;
            }
            // Scaled by the energy of the overlapping part at this lag. A part without energy
            // gives 0 and not a division by zero.
            c[k + L] = saa > 0 && sbb > 0 ? sab / (std::sqrt(saa) * std::sqrt(sbb)) : 0.0f;
        }
        bool found = false;
        int nearest = 10000;
        // Stops one short of the outermost lags, because the peak test reads a neighbour on each
        // side.
        for (int m = -(L - 1); m <= L - 1; ++m) {
            const float p = c[m - 1 + L], cc = c[m + L], nx = c[m + 1 + L];
            if (!(cc > 0) || !((cc > p && cc >= nx) || (cc >= p && cc > nx))) continue;
            const float d = 0.5f * (p - nx) / (p + nx - 2.0f * cc);
            // A later peak must be strictly nearer to lag 0, so of two at equal distance the
            // negative lag stays. With no peak found, value and lag are left as the caller set
            // them.
            if (!(std::fabs(d) < 1.0f) || std::abs(m) >= std::abs(nearest)) continue;
            nearest = m;
            lag = float(m) + d;
            value = cc;
            found = true;
        }
        return found;
    }

    void track(int32_t i, int32_t j)
    {
        // A picked cell is never changed again, so the later sweeps only fill gaps.
        if (m_value[cell(i, j)] > 0.0f) return;
        if (std::abs(i - kSeed) > kRadius || std::abs(j - kSeed) > kRadius) return;
        // The 13-sample window sits in the middle third of a 39-sample array with zeros on both
        // sides. It can thus be shifted by the full 12 lags without reading beyond the arrays.
        constexpr int d = 13, half = 6;
        float target[3 * d], neighbour[3 * d];
        double sum = 0.0, weight = 1e-20;
        bool any = false;
        const float* own = trace(i, j);
        for (int32_t k = i - 2; k <= i + 2; ++k)
            for (int32_t l = j - 2; l <= j + 2; ++l) {
                if ((k == i && l == j) || k < 0 || l < 0 || k >= kSide || l >= kSide) continue;
                const float v = m_value[cell(k, l)];
                if (!(v > 0.0f)) continue;
                any = true;
                // Keeps the centre between samples 6 and 193, so the window never leaves the
                // 200-sample trace.
                const int centre = std::max(half, std::min(int(v / kDt + 0.5), kSamples - half - 1));
                const int first = centre - half;
                std::fill(target, target + 3 * d, 0.0f);
                std::fill(neighbour, neighbour + 3 * d, 0.0f);
                // Both traces are cut at the neighbour's time, so the lag found is how far the
                // event has moved between the two cells.
                std::copy_n(own + first, d, target + d);
                std::copy_n(trace(k, l) + first, d, neighbour + d);
                float e = -9999.0f, lag = 0.0f;
                if (correlate(target, neighbour, 3 * d, e, lag) && e > 0.5f && std::fabs(lag * kDt) < 8.0) {
                    // The lag only decides whether the neighbour counts. What is averaged is the
                    // neighbour's own time, weighted by the correlation.
                    sum += v * e;
                    weight += e;
                }
            }
        // Each accepted neighbour adds more than 0.5 to the weight, so a single one is enough to
        // pass and a weight below 0.1 means there was none.
        if (!any || weight < 0.1) return;
        const double p = sum / weight;
        // The average only says where to look; the value stored is the refined peak of the cell's
        // own trace, and only if it lies within 8 ms of that average.
        const double t = nearestPeak(own, int(p / kDt + 0.5)) * kDt;
        if (std::fabs(t - p) < 8.0) m_value[cell(i, j)] = float(t);
    }

    const std::vector<float>& m_samples;
    std::vector<float> m_value;
};

void BM_TrackPlain(benchmark::State& state)
{
    PlainTracker plain(tracking().samples);
    for (auto _ : state) {
        plain.run();
        benchmark::DoNotOptimize(plain.picked());
    }
}

BENCHMARK(BM_Track)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_TrackPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The two trackers pick the same cells at the same times.
bool trackersAgree()
{
    trackWithVolume();
    PlainTracker plain(tracking().samples);
    plain.run();
    const auto& grid = *tracking().volume->m_grid;
    const auto& value = *grid.m_mapArrayFloat2D.at(SimpleVolume::pick_name_value(1));
    int64_t picked = 0, same = 0;
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j) {
            const float a = value.m_data[i][j];
            if (!(a > 0.0f)) continue;
            ++picked;
            // Times within 0.01 ms count as equal, since the two sides reach them by different
            // arithmetic.
            if (std::fabs(a - plain.value(i, j)) < 0.01f) ++same;
        }
    std::printf("tracking: %lld cells picked, %lld by the plain tracker, %lld at the same time\n",
                static_cast<long long>(picked), static_cast<long long>(plain.picked()), static_cast<long long>(same));
    // Equal counts, together with a match at every cell the volume picked, leave no room for extra
    // picks by the plain tracker. The first test fails a run in which nothing was picked at all.
    return picked > 0 && picked == plain.picked() && same == picked;
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    std::vector<Ratio> ratios;
    // These texts must match the registered names exactly. The spectrum runs set neither
    // iterations nor repetitions and so end in the length alone, while the tracking runs carry the
    // suffix below.
    for (int n = 64; n <= 4096; n *= 4)
        ratios.push_back({"spectrum of 25 traces vs FFTW, N = " + std::to_string(n), "BM_Spectrum/" + std::to_string(n),
                          "BM_SpectrumFFTW/" + std::to_string(n)});
    const std::string runs = "/iterations:1/repeats:5";
    ratios.push_back({"horizon tracking 500 x 500, radius 100 vs plain loops", "BM_Track" + runs,
                      "BM_TrackPlain" + runs});
    RatioSteps steps;
    steps.beforeRuns = [] { return trackersAgree(); };
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
