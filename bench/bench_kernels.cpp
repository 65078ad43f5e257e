// Trace-pair correlation and cascaded maps side by side with their yardsticks
// in one run: 10^6 normalised correlations of 500-sample pairs over the lags
// -20 .. 20 (CrossCorrelation::correlate against the same correlation built on
// FFTW's real transforms of 1024 points), and 10^7 inserts and look-ups of
// (line, point, index) keys in Map_Cascade_3 against std::unordered_map keyed
// on the packed triple, and look-ups of absent (line, point) keys beside a
// long line of points. The correlations are checked against each other
// before they are timed; the ratios are printed at the end.
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/map_cascade.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

using namespace Tarnwick;

namespace {

// ---- correlations -------------------------------------------------------------------

constexpr int kSamples = 500;
// Lags run from -20 to 20, so every result array holds 2 * 20 + 1 = 41 values, with lag k at index
// k + 20.
constexpr int kLag = 20;
constexpr int kPairs = 1000000;
constexpr int kPool = 256;  // distinct pairs, cycled

struct Pair {
    std::shared_ptr<Array_Float_1D> x;
    std::shared_ptr<Array_Float_1D> y;
};

// Band-limited noise and a copy delayed by up to 15 samples with its own noise.
const std::vector<Pair>& pairs()
{
    // Built once, on the first call, and shared by the check and both correlation benchmarks, so
    // they all work on the same pairs. The fixed seed repeats them from run to run.
    static const std::vector<Pair> pool = [] {
        std::mt19937 generator(11);
        std::normal_distribution<float> value(0.0f, 1.0f);
        std::uniform_int_distribution<int> delay(-15, 15);
        std::vector<Pair> p;
        for (int t = 0; t < kPool; ++t) {
            // 20 spare samples at each end leave room for the delay: i + 20 - d runs from 5 (i =
            // 0, d = 15) to 534 (i = 499, d = -15), inside the 540 samples.
            std::vector<float> base(kSamples + 40);
            float smooth = 0.0f;
            // Each value keeps 0.6 of the one before it, which ties neighbouring samples together
            // and damps the high frequencies.
            for (auto& v : base) v = smooth = 0.6f * smooth + value(generator);
            const int d = delay(generator);
            Pair pair{std::make_shared<Array_Float_1D>(kSamples), std::make_shared<Array_Float_1D>(kSamples)};
            for (int i = 0; i < kSamples; ++i) {
                pair.x->m_data[i] = base[i + 20];
                // y[i + d] repeats x[i] apart from the noise, so the correlation should peak near
                // lag d. Delays of at most 15 keep that peak inside the 20 lags searched.
                pair.y->m_data[i] = base[i + 20 - d] + 0.3f * value(generator);
            }
            p.push_back(pair);
        }
        return p;
    }();
    return pool;
}

// The same normalised correlation through FFTW: the cross-spectrum of the
// demeaned traces gives every lag's sum of products; prefix sums of the
// squares give each overlap's energies.
class FftwCorrelation {
public:
    // Each plan is tied to the buffers named here, so correlate() must work in these same arrays.
    // Planning with FFTW_MEASURE overwrites them, which is why no data may be put in before the
    // plans exist.
    FftwCorrelation()
    {
        m_x = fftwf_alloc_real(kN);
        m_y = fftwf_alloc_real(kN);
        m_c = fftwf_alloc_real(kN);
        m_X = fftwf_alloc_complex(kN / 2 + 1);
        m_Y = fftwf_alloc_complex(kN / 2 + 1);
        m_forwardX = fftwf_plan_dft_r2c_1d(kN, m_x, m_X, FFTW_MEASURE);
        m_forwardY = fftwf_plan_dft_r2c_1d(kN, m_y, m_Y, FFTW_MEASURE);
        m_backward = fftwf_plan_dft_c2r_1d(kN, m_X, m_c, FFTW_MEASURE);
    }
    ~FftwCorrelation()
    {
        fftwf_destroy_plan(m_forwardX);
        fftwf_destroy_plan(m_forwardY);
        fftwf_destroy_plan(m_backward);
        for (float* p : {m_x, m_y, m_c}) fftwf_free(p);
        fftwf_free(m_X);
        fftwf_free(m_Y);
    }

    // Fills `r` (2 kLag + 1 lags) and returns the best lag.
    int correlate(const float* x, const float* y, float* r)
    {
        // Summed in double so that the means do not gather rounding error over 500 float samples.
        double sx = 0.0, sy = 0.0;
        for (int i = 0; i < kSamples; ++i) {
            sx += x[i];
            sy += y[i];
        }
        const float mx = static_cast<float>(sx / kSamples), my = static_cast<float>(sy / kSamples);
        float px = 0.0f, py = 0.0f;
        m_px[0] = m_py[0] = 0.0f;
        for (int i = 0; i < kSamples; ++i) {
            m_x[i] = x[i] - mx;
            m_y[i] = y[i] - my;
            // m_px[i + 1] is the energy of samples 0 to i, and m_px[0] is 0. The energy of any
            // stretch lo to hi - 1 is then m_px[hi] - m_px[lo], without another loop for each lag.
            m_px[i + 1] = px += m_x[i] * m_x[i];
            m_py[i + 1] = py += m_y[i] * m_y[i];
        }
        // The transform treats its input as periodic. Zeros after sample 500 keep the far end of
        // one trace from wrapping round onto the start of the other at the lags used.
        std::fill(m_x + kSamples, m_x + kN, 0.0f);
        std::fill(m_y + kSamples, m_y + kN, 0.0f);
        fftwf_execute(m_forwardX);
        fftwf_execute(m_forwardY);
        // The spectrum of real input is symmetric, so bins 0 to 512 are enough. FFTW does not
        // scale its transforms, hence the division by kN, done here once for the round trip. The
        // product overwrites m_X, which the next call computes afresh.
        for (int k = 0; k <= kN / 2; ++k) {
            const float a = m_X[k][0], b = m_X[k][1], c = m_Y[k][0], d = m_Y[k][1];
            m_X[k][0] = (a * c + b * d) / kN;  // conj(X) Y
            m_X[k][1] = (a * d - b * c) / kN;
        }
        fftwf_execute(m_backward);
        int best = 0;
        float largest = 0.0f;
        for (int k = -kLag; k <= kLag; ++k) {
            // lo to hi - 1 are the samples of x that have a partner in y at i + k. For k = 20 that
            // is x 0 to 479 against y 20 to 499; for k = -20 it is x 20 to 499 against y 0 to 479.
            const int lo = std::max(0, -k), hi = std::min(kSamples, kSamples - k);
            const float sxx = m_px[hi] - m_px[lo];
            const float syy = m_py[hi + k] - m_py[lo + k];
            // Negative lags sit at the end of the circular result: k = -20 is read from index
            // 1004.
            const float sxy = m_c[(k + kN) % kN];
            // An overlap without energy in either trace gives 0 instead of a division by zero.
            const float v = sxx > 0.0f && syy > 0.0f ? sxy / (std::sqrt(syy) * std::sqrt(sxx)) : 0.0f;
            r[k + kLag] = v;
            // Strictly greater, so the lowest of several equal lags wins, and lag 0 is returned
            // when no value is positive.
            if (v > largest) {
                largest = v;
                best = k;
            }
        }
        return best;
    }

private:
    // Must be at least kSamples + kLag = 520, or the wrapped part would reach the lags that are
    // read.
    static constexpr int kN = 1024;
    float* m_x;
    float* m_y;
    float* m_c;
    fftwf_complex* m_X;
    fftwf_complex* m_Y;
    fftwf_plan m_forwardX;
    fftwf_plan m_forwardY;
    fftwf_plan m_backward;
    float m_px[kSamples + 1];
    float m_py[kSamples + 1];
};

// One iteration is 10^6 correlations, cycling through the 256 pairs. The pool is fetched before
// the timed loop, so making the pairs is never measured.
void BM_Correlation_Velmora(benchmark::State& state)
{
    const auto& pool = pairs();
    CrossCorrelation cc;
    int64_t lags = 0;
    for (auto _ : state) {
        for (int t = 0; t < kPairs; ++t) {
            const Pair& p = pool[t % kPool];
            cc.correlate(p.x, p.y, kLag, true);
            // Adding up the best lags gives the loop a result that DoNotOptimize can hold on to.
            lags += cc.m_bestLag;
        }
        benchmark::DoNotOptimize(lags);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_Correlation_FFTW(benchmark::State& state)
{
    const auto& pool = pairs();
    // Created outside the timed loop: planning is slow and would otherwise swamp the transforms.
    FftwCorrelation fftw;
    std::vector<float> r(2 * kLag + 1);
    int64_t lags = 0;
    for (auto _ : state) {
        for (int t = 0; t < kPairs; ++t) {
            const Pair& p = pool[t % kPool];
            lags += fftw.correlate(p.x->m_data, p.y->m_data, r.data());
        }
        benchmark::DoNotOptimize(lags);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

// Runs each pair of the pool through both methods and compares all 41 lags and the best lag. It
// passes only if no value differs by more than 1e-4 and every best lag agrees; main installs it as
// the step before the runs.
bool checkCorrelations()
{
    FftwCorrelation fftw;
    CrossCorrelation cc;
    std::vector<float> r(2 * kLag + 1);
    double worst = 0.0;
    int lagMismatches = 0;
    for (const Pair& p : pairs()) {
        const int best = fftw.correlate(p.x->m_data, p.y->m_data, r.data());
        cc.correlate(p.x, p.y, kLag, true);
        if (best != cc.m_bestLag) ++lagMismatches;
        for (int k = 0; k <= 2 * kLag; ++k)
            worst = std::max(worst, std::fabs(static_cast<double>(r[k]) - cc.m_correlation->m_data[k]));
    }
    const bool ok = worst <= 1e-4 && lagMismatches == 0;
    std::printf("Agreement of %d correlations with FFTW: largest difference %.2e, best lags differing %d  %s\n\n",
                kPool, worst, lagMismatches, ok ? "ok" : "FAILED");
    return ok;
}

// ---- cascaded maps ----------------------------------------------------------------------

// 100 lines x 10^4 points x 10 indices = 10^7 keys.
constexpr int64_t kLines = 100;
constexpr int64_t kPoints = 10000;
constexpr int64_t kIndices = 10;
constexpr int64_t kKeys = kLines * kPoints * kIndices;

struct Key {
    int64_t line, point, index;
};

// Key i in (line, point, index) order.
inline Key keyOf(int64_t i)
{
    return {1000 + i / (kPoints * kIndices), 1 + (i / kIndices) % kPoints, 1 + i % kIndices};
}

// Look-ups visit the keys in a scrambled order (i -> i * 7919 mod 10^7), as
// random traces do, or in key order, as the traces of a sorted survey do.
inline int64_t scrambled(int64_t i) { return (i * 7919) % kKeys; }
inline int64_t inOrder(int64_t i) { return i; }

// The index takes bits 0 to 19, the point bits 20 to 39 and the line the bits from 40 up. Point
// and index must stay below 2^20, or two keys could share one packed value; the largest here are
// 10000 and 10.
inline uint64_t packed(const Key& k)
{
    return (static_cast<uint64_t>(k.line) << 40) | (static_cast<uint64_t>(k.point) << 20) |
           static_cast<uint64_t>(k.index);
}

// Inserts in key order and stores i itself as the value, as the overload for unordered_map does,
// so the look-ups in both maps add up the same numbers.
void fill(Map_Cascade_3& m)
{
    for (int64_t i = 0; i < kKeys; ++i) {
        const Key k = keyOf(i);
        m.set(k.line, k.point, k.index, i);
    }
}

void fill(std::unordered_map<uint64_t, int64_t>& m)
{
    // Makes room for all 10^7 keys at once, so no rehash happens on the way. The benchmark calls
    // this inside its timed loop, so the reservation counts as insert time.
    m.reserve(static_cast<size_t>(kKeys));
    for (int64_t i = 0; i < kKeys; ++i) m[packed(keyOf(i))] = i;
}

void BM_MapInsert_Cascade(benchmark::State& state)
{
    for (auto _ : state) {
        auto m = std::make_unique<Map_Cascade_3>();
        fill(*m);
        benchmark::DoNotOptimize(m->size());
        // Freeing 10^7 entries is kept out of the insert time. The map is held by pointer so that
        // it can be destroyed at this point, not at the end of the scope where the clock is
        // running again.
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_MapInsert_Unordered(benchmark::State& state)
{
    for (auto _ : state) {
        auto m = std::make_unique<std::unordered_map<uint64_t, int64_t>>();
        fill(*m);
        benchmark::DoNotOptimize(m->size());
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// Order is a template argument, so the compiler knows which function is called and can inline it.
// 7919 shares no factor with 10^7, so the scrambled order also visits each key exactly once and
// both orders give the same sum.
template <int64_t (*Order)(int64_t)>
void BM_MapLookup_Cascade(benchmark::State& state)
{
    auto m = std::make_unique<Map_Cascade_3>();
    fill(*m);
    int64_t sum = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kKeys; ++i) {
            // Every key is present: get alone, as a caller that knows its keys.
            const Key k = keyOf(Order(i));
            sum += m->get(k.line, k.point, k.index);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// The same keys in the same order as the cascade look-up. Here the time includes packing the
// triple, and the result of find is tested before it is used.
template <int64_t (*Order)(int64_t)>
void BM_MapLookup_Unordered(benchmark::State& state)
{
    auto m = std::make_unique<std::unordered_map<uint64_t, int64_t>>();
    fill(*m);
    int64_t sum = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kKeys; ++i) {
            const auto it = m->find(packed(keyOf(Order(i))));
            if (it != m->end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// One line of 10^5 consecutive points in a two-key map, asked for the same
// points on another line: every look-up misses, as a trace whose line number
// the table lacks does before a coarser look-up.
constexpr int64_t kLinePoints = 100000;

void BM_MapMiss_Cascade(benchmark::State& state)
{
    Map_Cascade_2 m;
    for (int64_t p = 0; p < kLinePoints; ++p) m.set(0, p, p);
    int64_t found = 0;
    for (auto _ : state) {
        for (int64_t p = 0; p < kLinePoints; ++p) found += m.contains(-9999, p) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}

void BM_MapMiss_Unordered(benchmark::State& state)
{
    std::unordered_map<uint64_t, int64_t> m;
    const auto key = [](int64_t line, int64_t p) { return (static_cast<uint64_t>(line) << 32) ^ static_cast<uint64_t>(p); };
    for (int64_t p = 0; p < kLinePoints; ++p) m[key(0, p)] = p;
    int64_t found = 0;
    for (auto _ : state) {
        for (int64_t p = 0; p < kLinePoints; ++p) found += m.count(key(-9999, p)) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLinePoints);
}

// Iterations and repetitions end up in the run names as "/iterations:1/repeats:3", and the
// templated runs add "<scrambled>" or "<inOrder>". The ratio list in main spells these names out,
// so a change here must be made there too.
BENCHMARK(BM_Correlation_Velmora)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Correlation_FFTW)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MapInsert_Cascade)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MapInsert_Unordered)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_TEMPLATE(BM_MapLookup_Cascade, scrambled)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_TEMPLATE(BM_MapLookup_Unordered, scrambled)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_TEMPLATE(BM_MapLookup_Cascade, inOrder)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_TEMPLATE(BM_MapLookup_Unordered, inOrder)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MapMiss_Cascade)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MapMiss_Unordered)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // Also builds the shared pool of pairs, through its call to pairs().
    steps.beforeRuns = checkCorrelations;
    return runWithRatios(
        argc, argv,
        {
            {"10^6 correlations, 500 samples, lag 20: correlate vs FFTW", "BM_Correlation_Velmora/iterations:1/repeats:3",
             "BM_Correlation_FFTW/iterations:1/repeats:3"},
            {"10^7 inserts: Map_Cascade_3 vs unordered_map", "BM_MapInsert_Cascade/iterations:1/repeats:3",
             "BM_MapInsert_Unordered/iterations:1/repeats:3"},
            {"10^7 look-ups, scrambled: Map_Cascade_3 vs unordered_map",
             "BM_MapLookup_Cascade<scrambled>/iterations:1/repeats:3",
             "BM_MapLookup_Unordered<scrambled>/iterations:1/repeats:3"},
            {"10^7 look-ups, key order: Map_Cascade_3 vs unordered_map",
             "BM_MapLookup_Cascade<inOrder>/iterations:1/repeats:3",
             "BM_MapLookup_Unordered<inOrder>/iterations:1/repeats:3"},
            {"10^5 absent keys beside a line of 10^5 points: Map_Cascade_2 vs unordered_map",
             "BM_MapMiss_Cascade/iterations:1/repeats:3", "BM_MapMiss_Unordered/iterations:1/repeats:3"},
        },
        kRatioTitle, steps);
}
