// The transforms and solvers of the numerical kernels side by side with
// FFTW (single precision) and Eigen in one run: 1-D complex and real
// transforms of 1024 and 4096 points, band-pass filtering of 10^5 traces,
// the 1024 x 1024 2-D transform (complex, and a real grid in and out against
// FFTW's 2-D r2c/c2r) and the Levinson recursion against a dense
// LDLT. Checks that the transforms agree with FFTW before timing and prints
// the ratios at the end. Repetitions (--benchmark_repetitions) alternate the
// cases, so that the load of a shared machine and the order of the cases
// fall on both sides alike; FFTW's plans are measured once per length.
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/fft_2d.h"
#include "data/Shared/filter.h"
#include "data/Shared/toeplitz.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = value(generator);
    return v;
}

// FFTW's arrays and plans for one length, forward and backward in place.
struct FftwPair {
    explicit FftwPair(int n) : n(n)
    {
        data = fftwf_alloc_complex(static_cast<size_t>(n));
        forward = fftwf_plan_dft_1d(n, data, data, FFTW_BACKWARD, FFTW_MEASURE);  // positive exponent
        backward = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
    }
    ~FftwPair()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(backward);
        fftwf_free(data);
    }
    int n;
    fftwf_complex* data;
    fftwf_plan forward;
    fftwf_plan backward;
};

// One FFTW plan pair per length for the whole program, measured once: a plan
// made again in every run of a case would be measured again on a machine
// whose load changes, and could differ from run to run.
FftwPair& fftwPair(int n)
{
    static std::map<int, std::unique_ptr<FftwPair>> pairs;
    auto& p = pairs[n];
    if (!p) p = std::make_unique<FftwPair>(n);
    return *p;
}

// ---- 1-D ---------------------------------------------------------------------
// Both sides transform the same values, each in the arrays its callers have:
// ours in the "Real" and "Imag" cells of an FFT_1D object, as the band-pass
// filter and the SWI trace transform use them (two heap blocks, wherever the
// allocator puts them: 16 bytes off a 32-byte boundary and a page multiple
// plus a block header apart, as a rule), FFTW in its own 32-byte aligned
// interleaved array. Ours are made afresh for each run. (A block of FFTW's
// allocator holding both parts exactly n floats apart, as here before, put
// every row of our passes on the same 4 KB page offset as its partner; and
// on the same cells as ours FFTW takes 11-16 % longer, for want of the
// alignment its vector loads expect.)

void BM_FFT1D_Velmora(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto re0 = noise(n, 1), im0 = noise(n, 2);
    FFT_1D fft;
    fft.set_size(n);
    float* re = fft.array("Real")->m_data;
    float* im = fft.array("Imag")->m_data;
    std::copy(re0.begin(), re0.end(), re);
    std::copy(im0.begin(), im0.end(), im);
    for (auto _ : state) {
        FFT_1D::transform(1, n, re, im);
        FFT_1D::transform(-1, n, re, im);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// The object's own round trip: the samples go in, forward, back out through
// the inverse into the same array; two transforms per iteration.
template <typename Transform, typename Samples>
void timeRoundTrips(benchmark::State& state, const Samples& samples)
{
    Transform fft;
    for (auto _ : state) {
        fft.compute(samples, 1);
        fft.inverse(samples);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// A real trace forward and back: our half-length transform against FFTW's
// r2c and c2r of the same length (the 1/N of FFTW's pair applied to the
// trace, n multiplications per round trip).
void BM_FFT1DReal_Velmora(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> x = noise(n, 4), re(n / 2 + 1), im(n / 2 + 1);
    for (auto _ : state) {
        FFT_1D::transform_real(1, n, x.data(), n, re.data(), im.data());
        FFT_1D::transform_real_inverse(-1, n, re.data(), im.data(), x.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// FFTW's real transform of `n` values in and out of a spectrum of
// `coefficients`, scaled back by 1/n, with the pair of plans `plan` makes.
template <typename Plan>
void fftwRealRoundTrip(benchmark::State& state, size_t n, size_t coefficients, unsigned seed, Plan plan)
{
    float* x = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(coefficients);
    const auto [forward, backward] = plan(x, spectrum);
    // Planning with FFTW_MEASURE overwrites the arrays: the values go in after.
    const auto values = noise(n, seed);
    std::copy(values.begin(), values.end(), x);
    const float scale = 1.0f / static_cast<float>(n);
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(backward);
        for (size_t i = 0; i < n; ++i) x[i] *= scale;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(spectrum);
    fftwf_free(x);
}

void BM_FFT1DReal_FFTW(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    fftwRealRoundTrip(state, static_cast<size_t>(n), static_cast<size_t>(n) / 2 + 1, 4,
                      [n](float* x, fftwf_complex* spectrum) {
                          return std::pair(fftwf_plan_dft_r2c_1d(n, x, spectrum, FFTW_MEASURE),
                                           fftwf_plan_dft_c2r_1d(n, spectrum, x, FFTW_MEASURE));
                      });
}

// Through the object: copy of a real trace in, transform, and back out.
void BM_FFT1D_VelmoraTrace(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto trace = std::make_shared<Array_Float_1D>(n);
    const auto values = noise(n, 3);
    std::memcpy(trace->m_data, values.data(), n * sizeof(float));
    timeRoundTrips<FFT_1D>(state, trace);
}

void BM_FFT1D_FFTW(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    FftwPair& fftw = fftwPair(n);
    const auto re = noise(n, 1), im = noise(n, 2);
    for (int i = 0; i < n; ++i) {
        fftw.data[i][0] = re[i];
        fftw.data[i][1] = im[i];
    }
    // FFTW does not scale: every 8 rounds bring the values back by n^-8 (a
    // normal float for these lengths), n multiplications per 16 transforms.
    const float scale = static_cast<float>(std::pow(1.0 / n, 8));
    int round = 0;
    for (auto _ : state) {
        fftwf_execute(fftw.forward);
        fftwf_execute(fftw.backward);
        if (++round % 8 == 0)
            for (int i = 0; i < n; ++i) {
                fftw.data[i][0] *= scale;
                fftw.data[i][1] *= scale;
            }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// ---- band-pass over 10^5 traces -----------------------------------------------

constexpr int kTraces = 100000;
constexpr int kSamples = 1000;
constexpr int kPool = 256;  // distinct source traces, copied before each filter

const std::vector<std::vector<float>>& sourceTraces()
{
    static const std::vector<std::vector<float>> pool = [] {
        std::vector<std::vector<float>> p;
        for (int t = 0; t < kPool; ++t) p.push_back(noise(kSamples, 100 + t));
        return p;
    }();
    return pool;
}

void BM_BandPass_Velmora(benchmark::State& state)
{
    const auto& pool = sourceTraces();
    auto filter = std::make_shared<Filter_FreqDomain>();
    filter->set_response(std::make_shared<FilterResponse_BandPass>());
    auto trace = std::make_shared<Array_Float_1D>(kSamples);
    for (auto _ : state) {
        for (int t = 0; t < kTraces; ++t) {
            std::memcpy(trace->m_data, pool[t % kPool].data(), kSamples * sizeof(float));
            filter->apply(trace, 2.0f);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}

// The same filter built on FFTW's real-to-complex transforms of 1024 points.
void BM_BandPass_FFTW(benchmark::State& state)
{
    const auto& pool = sourceTraces();
    const int n = 1024;
    float* x = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, FFTW_MEASURE);
    const fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, spectrum, x, FFTW_MEASURE);
    FilterResponse_BandPass band;
    std::vector<float> gains(n / 2 + 1);
    for (int i = 0; i <= n / 2; ++i) gains[i] = band.response(i / (2.0f * 0.001f * n)) / n;
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        for (int t = 0; t < kTraces; ++t) {
            std::memcpy(x, pool[t % kPool].data(), kSamples * sizeof(float));
            std::fill(x + kSamples, x + n, 0.0f);
            fftwf_execute(forward);
            for (int i = 0; i <= n / 2; ++i) {
                spectrum[i][0] *= gains[i];
                spectrum[i][1] *= gains[i];
            }
            fftwf_execute(backward);
            std::memcpy(out.data(), x, kSamples * sizeof(float));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(spectrum);
    fftwf_free(x);
}

// ---- 2-D 1024 x 1024 ------------------------------------------------------------

constexpr int kSide = 1024;

void BM_FFT2D_Velmora(benchmark::State& state)
{
    auto grid = std::make_shared<Array_Float_2D>(kSide, kSide);
    const auto values = noise(static_cast<size_t>(kSide) * kSide, 5);
    for (int i = 0; i < kSide; ++i) std::memcpy(grid->m_data[i], values.data() + size_t(i) * kSide, kSide * sizeof(float));
    FFT_2D fft;
    fft.compute(grid, 1);  // accepts the size and fills "Real"/"Imag"
    for (auto _ : state) {
        fft.transform(1);
        fft.transform(-1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_FFT2D_VelmoraGrid(benchmark::State& state)
{
    auto grid = std::make_shared<Array_Float_2D>(kSide, kSide);
    const auto values = noise(static_cast<size_t>(kSide) * kSide, 5);
    for (int i = 0; i < kSide; ++i) std::memcpy(grid->m_data[i], values.data() + size_t(i) * kSide, kSide * sizeof(float));
    timeRoundTrips<FFT_2D>(state, grid);
}

void BM_FFT2D_FFTW(benchmark::State& state)
{
    fftwf_complex* data = fftwf_alloc_complex(static_cast<size_t>(kSide) * kSide);
    const fftwf_plan forward = fftwf_plan_dft_2d(kSide, kSide, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    const fftwf_plan backward = fftwf_plan_dft_2d(kSide, kSide, data, data, FFTW_FORWARD, FFTW_MEASURE);
    const auto values = noise(static_cast<size_t>(kSide) * kSide, 5);
    for (size_t i = 0; i < values.size(); ++i) {
        data[i][0] = values[i];
        data[i][1] = 0.0f;
    }
    const float scale = 1.0f / (static_cast<float>(kSide) * kSide);
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(backward);
        state.PauseTiming();
        for (size_t i = 0; i < values.size(); ++i) {
            data[i][0] *= scale;
            data[i][1] *= scale;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(data);
}

// The grid's like: FFTW's 2-D real-to-complex transform and its inverse of
// the same real grid (out of place, the 1/N of the pair applied to the grid,
// N multiplications per round trip, as our grid's inverse does).
void BM_FFT2DReal_FFTW(benchmark::State& state)
{
    fftwRealRoundTrip(state, static_cast<size_t>(kSide) * kSide, static_cast<size_t>(kSide) * (kSide / 2 + 1), 5,
                      [](float* x, fftwf_complex* spectrum) {
                          return std::pair(fftwf_plan_dft_r2c_2d(kSide, kSide, x, spectrum, FFTW_MEASURE),
                                           fftwf_plan_dft_c2r_2d(kSide, kSide, spectrum, x, FFTW_MEASURE));
                      });
}

// ---- Levinson n = 200 against Eigen's LDLT ------------------------------------------

constexpr int kOrder = 200;

std::vector<double> autocorrelation()
{
    // Autocorrelation of a band-limited trace, with 1 % white noise added.
    const auto trace = noise(2000, 9);
    std::vector<double> r(kOrder, 0.0);
    for (int k = 0; k < kOrder; ++k)
        for (size_t i = 0; i + k < trace.size(); ++i) r[k] += double(trace[i]) * trace[i + k];
    r[0] *= 1.01;
    return r;
}

std::vector<double> desired()
{
    std::vector<double> g(kOrder, 0.0);
    const auto r = autocorrelation();
    for (int k = 0; k < kOrder; ++k) g[k] = k + 5 < kOrder ? r[k + 5] : 0.0;  // prediction distance 5
    return g;
}

void BM_Levinson_Velmora(benchmark::State& state)
{
    const auto rv = autocorrelation();
    const auto gv = desired();
    auto r = std::make_shared<Array_Double_1D>(kOrder), g = std::make_shared<Array_Double_1D>(kOrder),
         x = std::make_shared<Array_Double_1D>(kOrder);
    std::copy(rv.begin(), rv.end(), r->m_data);
    std::copy(gv.begin(), gv.end(), g->m_data);
    Toeplitz toeplitz;
    for (auto _ : state) {
        toeplitz.levinson_real(r, g, x, false, false);
        benchmark::DoNotOptimize(x->m_data[0]);
    }
}

void BM_Levinson_EigenLDLT(benchmark::State& state)
{
    const auto rv = autocorrelation();
    const auto gv = desired();
    Eigen::MatrixXd R(kOrder, kOrder);
    for (int i = 0; i < kOrder; ++i)
        for (int j = 0; j < kOrder; ++j) R(i, j) = rv[std::abs(i - j)];
    const Eigen::VectorXd g = Eigen::Map<const Eigen::VectorXd>(gv.data(), kOrder);
    Eigen::VectorXd x;
    for (auto _ : state) {
        Eigen::LDLT<Eigen::MatrixXd> ldlt(R);
        x = ldlt.solve(g);
        benchmark::DoNotOptimize(x.data());
    }
}

BENCHMARK(BM_FFT1D_Velmora)->Arg(1024)->Arg(4096);
BENCHMARK(BM_FFT1D_FFTW)->Arg(1024)->Arg(4096);
BENCHMARK(BM_FFT1D_VelmoraTrace)->Arg(1024)->Arg(4096);
BENCHMARK(BM_FFT1DReal_Velmora)->Arg(1024)->Arg(4096);
BENCHMARK(BM_FFT1DReal_FFTW)->Arg(1024)->Arg(4096);
BENCHMARK(BM_BandPass_Velmora)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BandPass_FFTW)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FFT2D_Velmora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_FFTW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_VelmoraGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2DReal_FFTW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Levinson_Velmora)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Levinson_EigenLDLT)->Unit(benchmark::kMicrosecond);

// ---- agreement checks, before the timings -----------------------------------------

// Largest difference from FFTW relative to the largest FFTW bin.
double agreement1D(int n)
{
    std::vector<float> re = noise(n, 21), im = noise(n, 22);
    FftwPair& fftw = fftwPair(n);
    for (int i = 0; i < n; ++i) {
        fftw.data[i][0] = re[i];
        fftw.data[i][1] = im[i];
    }
    fftwf_execute(fftw.forward);
    FFT_1D::transform(1, n, re.data(), im.data());
    const double c = 1.0 / std::sqrt(double(n));
    double worst = 0, largest = 0;
    for (int i = 0; i < n; ++i) {
        const std::complex<double> theirs(fftw.data[i][0] * c, fftw.data[i][1] * c);
        worst = std::max(worst, std::abs(theirs - std::complex<double>(re[i], im[i])));
        largest = std::max(largest, std::abs(theirs));
    }
    return worst / largest;
}

double agreement2D(int side)
{
    auto grid = std::make_shared<Array_Float_2D>(side, side);
    const auto values = noise(static_cast<size_t>(side) * side, 23);
    fftwf_complex* data = fftwf_alloc_complex(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        grid->m_data[i / side][i % side] = values[i];
        data[i][0] = values[i];
        data[i][1] = 0.0f;
    }
    const fftwf_plan plan = fftwf_plan_dft_2d(side, side, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
    fftwf_execute(plan);
    FFT_2D fft;
    fft.compute(grid, 1);
    const auto re = fft.array("Real");
    const auto im = fft.array("Imag");
    const double c = 1.0 / side;
    double worst = 0, largest = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::complex<double> theirs(data[i][0] * c, data[i][1] * c);
        const std::complex<double> ours(re->m_data[i / side][i % side], im->m_data[i / side][i % side]);
        worst = std::max(worst, std::abs(theirs - ours));
        largest = std::max(largest, std::abs(theirs));
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
    return worst / largest;
}

double agreementLevinson()
{
    const auto rv = autocorrelation();
    const auto gv = desired();
    auto r = std::make_shared<Array_Double_1D>(kOrder), g = std::make_shared<Array_Double_1D>(kOrder),
         x = std::make_shared<Array_Double_1D>(kOrder);
    std::copy(rv.begin(), rv.end(), r->m_data);
    std::copy(gv.begin(), gv.end(), g->m_data);
    Toeplitz().levinson_real(r, g, x, false, false);
    Eigen::MatrixXd R(kOrder, kOrder);
    for (int i = 0; i < kOrder; ++i)
        for (int j = 0; j < kOrder; ++j) R(i, j) = rv[std::abs(i - j)];
    const Eigen::VectorXd theirs = R.ldlt().solve(Eigen::Map<const Eigen::VectorXd>(gv.data(), kOrder));
    const Eigen::VectorXd ours = Eigen::Map<const Eigen::VectorXd>(x->m_data, kOrder);
    return (ours - theirs).norm() / theirs.norm();
}

// The transforms agree with FFTW before they are timed; the solver's
// difference from the dense solution is shown.
bool checkAgreement()
{
    bool agreed = true;
    std::printf("Agreement (largest difference / largest value; limit 1e-4)\n");
    for (int n : {1024, 4096}) {
        const double d = agreement1D(n);
        agreed = agreed && d <= 1e-4;
        std::printf("  1-D FFT, N = %-5d vs FFTW          %.2e  %s\n", n, d, d <= 1e-4 ? "ok" : "FAILED");
    }
    const double d2 = agreement2D(256);
    agreed = agreed && d2 <= 1e-4;
    std::printf("  2-D FFT, 256 x 256 vs FFTW         %.2e  %s\n", d2, d2 <= 1e-4 ? "ok" : "FAILED");
    const double dl = agreementLevinson();
    std::printf("  Levinson, n = %d vs Eigen LDLT     %.2e\n\n", kOrder, dl);
    return agreed;
}

void printRates(const RatioReporter& reporter)
{
    const auto rate = [&](const char* what, const std::string& name) {
        const double seconds = reporter.seconds(name);
        if (seconds > 0) std::printf("  %-46s %10.0f per second\n", what, kTraces / seconds);
    };
    rate("band-pass, 1000-sample traces (Velmora)", "BM_BandPass_Velmora/iterations:3");
    rate("band-pass, 1000-sample traces (FFTW)", "BM_BandPass_FFTW/iterations:3");
}

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"1-D FFT forward + inverse, N = 1024, vs FFTW", "BM_FFT1D_Velmora/1024", "BM_FFT1D_FFTW/1024"},
        {"1-D FFT forward + inverse, N = 4096, vs FFTW", "BM_FFT1D_Velmora/4096", "BM_FFT1D_FFTW/4096"},
        {"real trace forward + back, N = 1024, vs FFTW r2c/c2r", "BM_FFT1DReal_Velmora/1024",
         "BM_FFT1DReal_FFTW/1024"},
        {"real trace forward + back, N = 4096, vs FFTW r2c/c2r", "BM_FFT1DReal_Velmora/4096",
         "BM_FFT1DReal_FFTW/4096"},
        {"trace in and out, N = 1024, vs FFTW kernel", "BM_FFT1D_VelmoraTrace/1024", "BM_FFT1D_FFTW/1024"},
        {"trace in and out, N = 4096, vs FFTW kernel", "BM_FFT1D_VelmoraTrace/4096", "BM_FFT1D_FFTW/4096"},
        {"band-pass of 10^5 traces vs FFTW r2c/c2r", "BM_BandPass_Velmora/iterations:3",
         "BM_BandPass_FFTW/iterations:3"},
        {"2-D FFT 1024 x 1024 forward + inverse vs FFTW", "BM_FFT2D_Velmora", "BM_FFT2D_FFTW"},
        {"2-D grid in and out vs FFTW r2c/c2r", "BM_FFT2D_VelmoraGrid", "BM_FFT2DReal_FFTW"},
        {"Levinson n = 200 vs Eigen LDLT", "BM_Levinson_Velmora", "BM_Levinson_EigenLDLT"},
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {checkAgreement, printRates});
}
