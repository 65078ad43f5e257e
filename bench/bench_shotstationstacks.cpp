// The shot/station stacks' kernels. One 1000-sample trace added into a
// quantised branch stack (dequantise-add, maximum, requantise) against a
// plain float add of the same length; the cross-correlation picks of 200
// stack rows of 251 samples against an FFTW correlation of the same rows,
// with the multiply-adds per second printed beside the FP32 FMA peak.
#include "bench/ratioreporter.h"
#include "data/Job/Stack/createstack.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Stack/shotstationstackmanager.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraceSamples = 1000;
constexpr int32_t kRows = 200;
constexpr int32_t kStackSamples = 251;

std::vector<float> wave(int32_t n, float phase)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = std::sin(0.05f * i + phase) * (1.0f + 0.001f * i);
    return v;
}

void BM_CgsAddTrace(benchmark::State& state)
{
    CGS_Stack stack(1, 0, 0, kTraceSamples);
    const std::vector<float> t = wave(kTraceSamples, 0.3f);
    for (auto _ : state) stack.add_trace(1, 0, t.data(), 1);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

[[gnu::noinline]] void plainAdd(float* sum, const float* t, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) sum[i] += t[i];
}

void BM_PlainFloatAdd(benchmark::State& state)
{
    std::vector<float> sum(kTraceSamples, 0.0f);
    const std::vector<float> t = wave(kTraceSamples, 0.3f);
    for (auto _ : state) {
        plainAdd(sum.data(), t.data(), kTraceSamples);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

std::shared_ptr<Table> ids(const char* name, int32_t n)
{
    auto t = std::make_shared<Table>(name, n);
    const int32_t c = t->column_add(t->id_column_name(), ColumnType::Int64);
    for (int32_t r = 0; r < n; ++r) t->column_at(c)->setInt64(static_cast<uint64_t>(r), r + 1);
    return t;
}

// Rows of the same wavelet, shifted by up to +-6 samples.
void fillRows(float** rows)
{
    for (int32_t r = 0; r < kRows; ++r) {
        const std::vector<float> w = wave(kStackSamples, 0.05f * static_cast<float>(r % 13 - 6));
        for (int32_t j = 0; j < kStackSamples; ++j) rows[r][j] = w[static_cast<size_t>(j)];
    }
}

// Lags scanned per row and multiply-adds per lag, summed over the lags.
int64_t multiplyAddsPerRow()
{
    int64_t m = 0;
    for (int32_t L = 5 - kStackSamples / 2; L <= kStackSamples / 2 - 5; ++L) m += kStackSamples - std::abs(L);
    return 3 * m;  // three products per overlapping sample
}

void BM_CrossCorrelationPicks(benchmark::State& state)
{
    ShotStationStackManagerV2 store(1, ids("Shot", kRows), ids("Station", 1), "", "S", 0.0f, 1000.0f, 4.0f);
    fillRows(store.shot_stacks(1)->m_data);
    std::cout.setstate(std::ios::failbit);
    for (auto _ : state) store.computeCrossCorrelationPicks(1, 100.0, nullptr);
    std::cout.clear();
    state.counters["madd/s"] = benchmark::Counter(static_cast<double>(multiplyAddsPerRow() * kRows),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CrossCorrelationFFTW(benchmark::State& state)
{
    const int32_t n = 2 * kStackSamples;
    std::vector<float> rowsStore(static_cast<size_t>(kRows * kStackSamples));
    std::vector<float*> rows(kRows);
    for (int32_t r = 0; r < kRows; ++r) rows[static_cast<size_t>(r)] = rowsStore.data() + r * kStackSamples;
    fillRows(rows.data());
    float* x = fftwf_alloc_real(static_cast<size_t>(n));
    float* c = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* X = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_complex* R = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, X, FFTW_MEASURE);
    fftwf_plan backward = fftwf_plan_dft_c2r_1d(n, X, c, FFTW_MEASURE);
    for (auto _ : state) {
        // The reference once, then one forward and one backward transform
        // per row, as a correlation of every row against it.
        std::fill(x, x + n, 0.0f);
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t j = 0; j < kStackSamples; ++j) x[j] += rows[static_cast<size_t>(r)][j];
        fftwf_execute(forward);
        for (int32_t k = 0; k <= n / 2; ++k) {
            R[k][0] = X[k][0];
            R[k][1] = -X[k][1];
        }
        for (int32_t r = 0; r < kRows; ++r) {
            std::fill(x, x + n, 0.0f);
            std::copy(rows[static_cast<size_t>(r)], rows[static_cast<size_t>(r)] + kStackSamples, x);
            fftwf_execute(forward);
            for (int32_t k = 0; k <= n / 2; ++k) {
                const float a = X[k][0], b = X[k][1];
                X[k][0] = a * R[k][0] - b * R[k][1];
                X[k][1] = a * R[k][1] + b * R[k][0];
            }
            fftwf_execute(backward);
            benchmark::DoNotOptimize(*std::max_element(c, c + n));
        }
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(x);
    fftwf_free(c);
    fftwf_free(X);
    fftwf_free(R);
}

}  // namespace

BENCHMARK(BM_CgsAddTrace)->UseRealTime();
BENCHMARK(BM_PlainFloatAdd)->UseRealTime();
BENCHMARK(BM_CrossCorrelationPicks)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossCorrelationFFTW)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& r) {
        const double s = r.seconds("BM_CrossCorrelationPicks/real_time");
        if (s > 0) {
            const double rate = static_cast<double>(multiplyAddsPerRow() * kRows) / s;
            std::cout << "cross-correlation picks: " << rate / 1e9 << " G multiply-adds/s, "
                      << 100.0 * rate / 167e9 << " % of the 167 GFLOP/s FP32 FMA peak of one core" << std::endl;
        }
    };
    return runWithRatios(argc, argv,
                         {{"quantised stack add / plain float add (1000 samples)", "BM_CgsAddTrace/real_time",
                           "BM_PlainFloatAdd/real_time"},
                          {"cross-correlation picks / FFTW correlation (200 x 251)",
                           "BM_CrossCorrelationPicks/real_time", "BM_CrossCorrelationFFTW/real_time"}},
                         kRatioTitle, steps);
}
