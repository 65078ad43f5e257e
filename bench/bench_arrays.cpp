// Element access and records of the array family, side by side with a plain
// pointer loop, Eigen and memcpy. Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <Eigen/Core>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// Has to be a multiple of 8: the eight-way loops step by 8 with no remainder loop, and their last
// block starts at 99,999,992 and ends on the final element. The array takes 400 MB.
constexpr uint64_t kSumCount = 100000000;  // 10^8 floats
constexpr int32_t kGridSide = 4096;

// Made on the first call, outside the timed loops, and shared by the sum benchmarks, which must
// therefore leave it unchanged.
std::shared_ptr<Array_Float_1D> sumArray()
{
    static std::shared_ptr<Array_Float_1D> a = [] {
        auto v = std::make_shared<Array_Float_1D>(kSumCount);
        // Values run from 0 to 4 in quarters. The totals outgrow what a float holds exactly, so
        // the one-total and eight-total loops may return different sums; only their times are
        // compared.
        for (uint64_t i = 0; i < kSumCount; ++i) v->m_data[i] = static_cast<float>(i % 17) * 0.25f;
        return v;
    }();
    return a;
}

// The loops live in functions of their own that return the sum, as in the
// engines; handing the running total to DoNotOptimize inside the loop would
// pin it to a general register and distort the comparison.
[[gnu::noinline]] float sumGet(const Array_Float_1D& x)
{
    // Float additions keep their order unless the build relaxes that, so with one running total
    // each addition waits for the one before. That wait can hide the cost of the bounds test; the
    // eight-way pair is less subject to it.
    float s = 0.0f;
    for (uint64_t i = 0; i < kSumCount; ++i) s += x.get(i);
    return s;
}

[[gnu::noinline]] float sumRaw(const float* p)
{
    float s = 0.0f;
    for (uint64_t i = 0; i < kSumCount; ++i) s += p[i];
    return s;
}

// Eight running totals let the compiler use vector registers; shows whether
// the bounds test stands in the way.
[[gnu::noinline]] float sumGet8(const Array_Float_1D& x)
{
    float s[8] = {};
    for (uint64_t i = 0; i < kSumCount; i += 8)
        for (int k = 0; k < 8; ++k) s[k] += x.get(i + k);
    return s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + s[7];
}

[[gnu::noinline]] float sumRaw8(const float* p)
{
    float s[8] = {};
    for (uint64_t i = 0; i < kSumCount; i += 8)
        for (int k = 0; k < 8; ++k) s[k] += p[i + k];
    return s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + s[7];
}

void BM_SumGet(benchmark::State& state)
{
    auto a = sumArray();
    for (auto _ : state) benchmark::DoNotOptimize(sumGet(*a));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSumCount * sizeof(float)));
}

void BM_SumRawPointer(benchmark::State& state)
{
    auto a = sumArray();
    for (auto _ : state) benchmark::DoNotOptimize(sumRaw(a->m_data));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSumCount * sizeof(float)));
}

void BM_SumEigenArrayXf(benchmark::State& state)
{
    // Eigen sums a copy in its own storage, another 400 MB, filled before the timed loop.
    Eigen::ArrayXf e(static_cast<Eigen::Index>(kSumCount));
    std::memcpy(e.data(), sumArray()->m_data, kSumCount * sizeof(float));
    for (auto _ : state) benchmark::DoNotOptimize(e.sum());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSumCount * sizeof(float)));
}

void BM_SumGet8(benchmark::State& state)
{
    auto a = sumArray();
    for (auto _ : state) benchmark::DoNotOptimize(sumGet8(*a));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSumCount * sizeof(float)));
}

void BM_SumRawPointer8(benchmark::State& state)
{
    auto a = sumArray();
    for (auto _ : state) benchmark::DoNotOptimize(sumRaw8(a->m_data));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSumCount * sizeof(float)));
}

std::shared_ptr<Array_Float_2D> grid()
{
    static std::shared_ptr<Array_Float_2D> g = [] {
        auto v = std::make_shared<Array_Float_2D>(kGridSide, kGridSide);
        for (int32_t i = 0; i < kGridSide; ++i)
            for (int32_t j = 0; j < kGridSide; ++j) v->m_data[i][j] = static_cast<float>(i - j);
        return v;
    }();
    return g;
}

// The cast comes first so that the product is formed in 64 bits: 4096 x 4096 x 4 = 67,108,864
// bytes.
constexpr uint64_t kGridBytes = uint64_t(kGridSide) * kGridSide * sizeof(float);

void BM_SerializeFloat2D(benchmark::State& state)
{
    auto g = grid();
    // The extra 4096 bytes leave room for anything serialize() writes besides the cells.
    auto buffer = std::make_shared<Buffer>(kGridBytes + 4096);
    buffer->fill(1);  // touch every page before timing
    for (auto _ : state) {
        // Rewinds before each pass; otherwise the second would begin where the first ended, with
        // no room left for another grid.
        buffer->m_position = 0;
        g->serialize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGridBytes));
}

void BM_ReadFloat2D(benchmark::State& state)
{
    auto g = grid();
    auto buffer = std::make_shared<Buffer>(kGridBytes + 4096);
    g->serialize(buffer);
    for (auto _ : state) {
        buffer->m_position = 0;
        // A new array is built on each pass, so the time includes its allocation and release,
        // while the memcpy peer writes into a vector made once.
        Array_Float_2D back(buffer);
        benchmark::DoNotOptimize(back.m_data[kGridSide - 1][kGridSide - 1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGridBytes));
}

void BM_MemcpyGridBytes(benchmark::State& state)
{
    auto g = grid();
    // Filling with 1 touches the pages ahead of the timing, as the serialise benchmark does with
    // its buffer.
    std::vector<uint8_t> to(kGridBytes + 4096, 1);
    for (auto _ : state) {
        // A single copy from m_data[0] relies on the rows lying one after another in one block.
        // The offset of 12 fits within the 4096 spare bytes.
        std::memcpy(to.data() + 12, g->m_data[0], kGridBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGridBytes));
}

// 240 windows of 200 resampled samples, as the 2-D FFT filter item balances
// them: mean and deviation, energy, noise ratio over 50 samples.
constexpr int kBalanceWindows = 240;
constexpr uint64_t kBalanceSamples = 200;

const std::vector<float>& balanceWindows()
{
    static const std::vector<float> cells = [] {
        std::vector<float> v(kBalanceWindows * kBalanceSamples);
        // The fixed start value makes the windows the same on every run. The unsigned arithmetic
        // below wraps modulo 2^32, which the generator depends on.
        uint32_t noise = 12345;
        for (size_t i = 0; i < v.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            // Time restarts in each window: cell 205 is t = 5 of the second one.
            const auto t = static_cast<float>(i % kBalanceSamples);
            // The shift keeps the top 12 bits, 0 to 4095, so the noise adds between 0 and 40.95.
            // It is not centred on zero and so shifts the mean of the windows.
            v[i] = 300.0f * std::sin(0.21f * t) * std::exp(-0.012f * t) + static_cast<float>(noise >> 20) * 0.01f;
        }
        return v;
    }();
    return cells;
}

template <typename Balance>
void balanceEach(benchmark::State& state, Balance balance)
{
    const std::vector<float>& cells = balanceWindows();
    Array_Float_1D w(kBalanceSamples);
    float ratios = 0.0f;
    for (auto _ : state) {
        for (int k = 0; k < kBalanceWindows; ++k) {
            // Balancing changes w in place, so each window is copied in afresh; otherwise a later
            // pass would work on samples already balanced. The copies are timed, but the variants
            // all pay for the same ones.
            std::memcpy(w.m_data, cells.data() + k * kBalanceSamples, kBalanceSamples * sizeof(float));
            ratios += balance(w);
        }
        benchmark::DoNotOptimize(ratios);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBalanceWindows);
}

void BM_BalanceThreeSteps(benchmark::State& state)
{
    balanceEach(state, [](Array_Float_1D& w) {
        // The order matters: the energy step scales what normalize() left, and the ratio is taken
        // from that result.
        w.normalize();
        w.normalize_energy(1000.0f);
        return w.window_ratio(50);
    });
}

void BM_BalanceOneMember(benchmark::State& state)
{
    // Takes the same 1000 and 50 as the three steps, so that both do comparable work.
    balanceEach(state, [](Array_Float_1D& w) { return w.normalize_balanced(1000.0f, 50); });
}

// Argument 0: the 256-bit passes; 1: the 512-bit ones where the processor
// has them (the default).
void BM_BalanceTwoAtATime(benchmark::State& state)
{
    set_wide_array_kernels(state.range(0) != 0);
    const std::vector<float>& cells = balanceWindows();
    Array_Float_1D a(kBalanceSamples);
    Array_Float_1D b(kBalanceSamples);
    float ratios = 0.0f;
    for (auto _ : state) {
        // Pairing needs an even number of windows: 240 gives 120 calls, the last on windows 238
        // and 239. Items are still counted per window, so the rates compare with the one-at-a-time
        // versions.
        for (int k = 0; k < kBalanceWindows; k += 2) {
            std::memcpy(a.m_data, cells.data() + k * kBalanceSamples, kBalanceSamples * sizeof(float));
            std::memcpy(b.m_data, cells.data() + (k + 1) * kBalanceSamples, kBalanceSamples * sizeof(float));
            float ra = 0.0f;
            float rb = 0.0f;
            Array_Float_1D::normalize_balanced(a, b, 1000.0f, 50, true, ra, rb);
            ratios += ra + rb;
        }
        benchmark::DoNotOptimize(ratios);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBalanceWindows);
    // The setting outlives this function, so the default is put back; otherwise whatever runs
    // after argument 0 would keep the 256-bit passes.
    set_wide_array_kernels(true);
}

BENCHMARK(BM_SumGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumRawPointer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumEigenArrayXf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumGet8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumRawPointer8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeFloat2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloat2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyGridBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BalanceThreeSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BalanceOneMember)->Unit(benchmark::kMicrosecond);
// Each Arg adds its value to the name, "/0" or "/1", and main picks the variant by that suffix.
BENCHMARK(BM_BalanceTwoAtATime)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // The pairs refer to benchmarks by name, so renaming one or changing its arguments above means
    // changing the text here as well.
    return runWithRatios(argc, argv,
                         {
                             {"sum through get(i) vs raw pointer", "BM_SumGet", "BM_SumRawPointer"},
                             {"sum through get(i) vs Eigen::ArrayXf::sum", "BM_SumGet", "BM_SumEigenArrayXf"},
                             {"8-way sum, get(i) vs raw pointer", "BM_SumGet8", "BM_SumRawPointer8"},
                             {"8-way sum through get(i) vs Eigen", "BM_SumGet8", "BM_SumEigenArrayXf"},
                             {"serialise 4096x4096 grid vs memcpy", "BM_SerializeFloat2D", "BM_MemcpyGridBytes"},
                             {"read 4096x4096 grid vs memcpy", "BM_ReadFloat2D", "BM_MemcpyGridBytes"},
                             {"balancing 240 windows of 200, one member vs three steps", "BM_BalanceOneMember",
                              "BM_BalanceThreeSteps"},
                             {"balancing 240 windows of 200, two at a time vs three steps",
                              "BM_BalanceTwoAtATime/1", "BM_BalanceThreeSteps"},
                             {"the same, 512-bit passes (where present) vs 256-bit", "BM_BalanceTwoAtATime/1",
                              "BM_BalanceTwoAtATime/0"},
                         });
}
