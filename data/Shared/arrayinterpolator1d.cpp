#include "data/Shared/arrayinterpolator1d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/wide_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <type_traits>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/arrayinterpolator1d";

// Fixed line numbers under which log readers know these reports.
constexpr uint32_t kLineNullValues = 93;
constexpr uint32_t kLineShortValues = 99;
constexpr uint32_t kLineNullArray = 153;
constexpr uint32_t kLineNoStorage = 164;
constexpr uint32_t kLineShortArray = 170;
constexpr uint32_t kLineIsInf = 249;
constexpr uint32_t kLineIsNan = 250;
constexpr uint32_t kLineNotPrepared = 654;

constexpr float kMinStep = 5e-6f;
// A position at most this many steps before the first sample or past the
// last one is taken as on that sample, so that the rounding of a position
// computed onto an end sample does not lose it. The fractional index t of a
// position lies on the samples for -kEdge <= t < pastLastIndex(count).
constexpr float kEdge = 1e-3f;

// Slope and curvature take positions up to this index as the first sample.
constexpr float kFirst = 1e-5f;

float pastLastIndex(int32_t count)
{
    // At least the float after the last sample's index: past some 32,000
    // samples that index plus kEdge rounds back to the index itself.
    const float last = static_cast<float>(count - 1);
    return std::max(last + kEdge, std::nextafter(last, std::numeric_limits<float>::infinity()));
}

void report(const char* message, uint32_t line)
{
    ErrorReporter::instance().report(message, line, kSource);
}

std::shared_ptr<AI_Extrema> extremum(float position, float value, float slope)
{
    return std::make_shared<AI_Extrema>(position, value, slope);
}

// cubicCoefficients' middle loop for a cell from its four samples (a is
// `here`), and valueAt's expression at fraction x, in their order: for one
// cell, or for a vector of cells lane by lane. Always inlined: the 512-bit
// passes take them on sixteen floats, whose out-of-line calling convention
// (which the warning, given for the rest of the file, is about) never serves.
#ifdef VELMORA_WIDE_KERNELS
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
template <typename V>
__attribute__((always_inline)) inline void cellCoefficients(V before, V here, V after, V later, V& b, V& c, V& d)
{
    c = (after + before) / 2.0f - here;
    d = (later - before + 3.0f * (here - after)) * 0.16666667f;
    b = (after - before) / 2.0f - d;
}

template <typename V>
__attribute__((always_inline)) inline V cubicAt(V a, V b, V c, V d, V x)
{
    return a + b * x + c * x * x + d * x * x * x;
}

// The values of CubicArrayInterpolator1D::valueAt at `positions` into `out`,
// in blocks. The cells and fractions of a block
// come first, without branches so that the loop vectorises; a position
// outside the samples gets cell -1 and gives 0; the runs of such positions at
// the block's ends are set without reading coefficients. Where the cells in
// between are consecutive (a shift or a resampling at the sample step) the
// coefficients are read in a row; otherwise they are gathered. Either way every sample
// takes the operations of `valueAt` in its order. The output, the positions
// and the coefficient arrays do not overlap.
void cubicValues(float* __restrict out, const float* __restrict positions, uint64_t n, const float* __restrict a,
                 const float* __restrict b, const float* __restrict c, const float* __restrict d, int32_t cellCount,
                 float start, float invStep, float pastLast)
{
    constexpr uint64_t kBlock = 512;
    alignas(64) int32_t cells[kBlock];
    alignas(64) float fractions[kBlock];
    constexpr float kLargest = std::numeric_limits<float>::max();
    for (uint64_t base = 0; base < n; base += kBlock) {
        const auto m = static_cast<int32_t>(std::min(kBlock, n - base));
        float* __restrict o = out + base;
        int32_t* __restrict k = cells;
        float* __restrict f = fractions;
        const float* __restrict at = positions + base;
        for (int32_t i = 0; i < m; ++i) {
            const float t = (at[i] - start) * invStep;
            const bool inside = (t >= -kEdge) & (t < pastLast);
            const int32_t cell = static_cast<int32_t>(inside ? t : 0.0f);
            f[i] = t - static_cast<float>(cell);
            k[i] = cell | -static_cast<int32_t>(!inside);
        }
        // Positions outside the samples before the first and after the last
        // one inside give 0 without reading coefficients.
        int32_t lo = 0;
        while (lo < m && k[lo] < 0) o[lo++] = 0.0f;
        if (lo == m) continue;
        int32_t hi = m;
        while (k[hi - 1] < 0) o[--hi] = 0.0f;
        int32_t gaps = 0;
        for (int32_t i = lo + 1; i < hi; ++i) gaps |= (k[i] - k[i - 1]) ^ 1;
        if (gaps == 0) {
            const int32_t first = k[lo];
            const float* __restrict ra = a + first;
            const float* __restrict rb = b + first;
            const float* __restrict rc = c + first;
            const float* __restrict rd = d + first;
            const float* __restrict fl = f + lo;
            float* __restrict ol = o + lo;
            for (int32_t i = 0; i < hi - lo; ++i) {
                const float x = fl[i];
                const float v = cubicAt(ra[i], rb[i], rc[i], rd[i], x);
                ol[i] = (std::fabs(v) <= kLargest) ? v : 0.0f;
            }
        } else {
            int32_t i = lo;
#if defined(__AVX2__)
            // Eight positions whose cells lie within 16 of the first one (a
            // resampling to a step up to twice the sample step, or finer)
            // take their coefficients from two rows of 8 picked lane by lane
            // instead of gathered; the values are the same.
            for (; i + 8 <= hi; i += 8) {
                const int32_t first = k[i];
                if (first < 0 || first + 16 > cellCount) break;
                const __m256i cell = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + i));
                const __m256i lane = _mm256_sub_epi32(cell, _mm256_set1_epi32(first));
                // Every lane at most 15 as an unsigned number, which rules
                // out a cell of -1 too.
                const __m256i within = _mm256_cmpeq_epi32(_mm256_min_epu32(lane, _mm256_set1_epi32(15)), lane);
                if (_mm256_movemask_epi8(within) != -1) break;
                const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(7)));
                auto pick = [&](const float* row) {
                    const __m256 low8 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(row + first), lane);
                    const __m256 high8 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(row + first + 8), lane);
                    return _mm256_blendv_ps(low8, high8, upper);
                };
                // Cells within 8 of the first (a step up to the sample step)
                // need one row.
                auto pickOne = [&](const float* row) {
                    return _mm256_permutevar8x32_ps(_mm256_loadu_ps(row + first), lane);
                };
                __m256 ra, rb, rc, rd;
                if (_mm256_testz_ps(upper, upper)) {
                    ra = pickOne(a);
                    rb = pickOne(b);
                    rc = pickOne(c);
                    rd = pickOne(d);
                } else {
                    ra = pick(a);
                    rb = pick(b);
                    rc = pick(c);
                    rd = pick(d);
                }
                const __m256 x = _mm256_loadu_ps(f + i);
                // The expression of the loops above, in the same order.
                const __m256 v = cubicAt(ra, rb, rc, rd, x);
                const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
                const __m256 finite = _mm256_cmp_ps(magnitude, _mm256_set1_ps(kLargest), _CMP_LE_OQ);
                _mm256_storeu_ps(o + i, _mm256_and_ps(v, finite));
            }
#else
            (void)cellCount;
#endif
            for (; i < hi; ++i) {
                const bool inside = k[i] >= 0;
                const int32_t cell = inside ? k[i] : 0;
                const float x = f[i];
                const float v = cubicAt(a[cell], b[cell], c[cell], d[cell], x);
                o[i] = (inside & (std::fabs(v) <= kLargest)) ? v : 0.0f;
            }
        }
    }
}

// cubicValues for positions that all lie on the samples (-kEdge <= t <
// pastLastIndex for every fractional index t), as CubicArrayInterpolator1D::resample
// finds them: eight at a time, the cells and fractions are formed in
// registers and, where the eight cells lie within 16 of the first, the
// coefficients are picked from rows; other positions go one by one. Every
// sample takes the operations of `valueAt` in its order. The coefficient
// arrays hold at least 16 cells past the last one a position falls in (their
// values unused), so that a row read from any such cell stays inside them; a
// last block of fewer than eight positions is taken as the eight that end
// the run, whose values are written again the same.
void insideValues(float* __restrict out, const float* __restrict positions, uint64_t n, const float* __restrict a,
                  const float* __restrict b, const float* __restrict c, const float* __restrict d, float start,
                  float invStep)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    auto one = [&](uint64_t i) {
        const float t = (positions[i] - start) * invStep;
        const auto cell = static_cast<int32_t>(t);
        const float x = t - static_cast<float>(cell);
        const float v = cubicAt(a[cell], b[cell], c[cell], d[cell], x);
        out[i] = (std::fabs(v) <= kLargest) ? v : 0.0f;
    };
    uint64_t i = 0;
#if defined(__AVX2__)
    const __m256 from = _mm256_set1_ps(start);
    const __m256 scale = _mm256_set1_ps(invStep);
    for (uint64_t next = 0; next < n && n >= 8; next += 8) {
        i = std::min(next, n - 8);
        const __m256 t = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(positions + i), from), scale);
        const __m256i cell = _mm256_cvttps_epi32(t);
        const int32_t first = _mm256_cvtsi256_si32(cell);
        const __m256i lane = _mm256_sub_epi32(cell, _mm256_set1_epi32(first));
        // Every lane at most 15 as an unsigned number.
        const __m256i within = _mm256_cmpeq_epi32(_mm256_min_epu32(lane, _mm256_set1_epi32(15)), lane);
        if (_mm256_movemask_epi8(within) != -1) {
            for (uint64_t k = i; k < i + 8; ++k) one(k);
            continue;
        }
        const __m256 x = _mm256_sub_ps(t, _mm256_cvtepi32_ps(cell));
        const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(7)));
        __m256 ra, rb, rc, rd;
        if (_mm256_testz_ps(upper, upper)) {
            ra = _mm256_permutevar8x32_ps(_mm256_loadu_ps(a + first), lane);
            rb = _mm256_permutevar8x32_ps(_mm256_loadu_ps(b + first), lane);
            rc = _mm256_permutevar8x32_ps(_mm256_loadu_ps(c + first), lane);
            rd = _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + first), lane);
        } else {
            auto pick = [&](const float* row) {
                const __m256 low8 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(row + first), lane);
                const __m256 high8 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(row + first + 8), lane);
                return _mm256_blendv_ps(low8, high8, upper);
            };
            ra = pick(a);
            rb = pick(b);
            rc = pick(c);
            rd = pick(d);
        }
        // The expression of `one`, in the same order.
        const __m256 v = cubicAt(ra, rb, rc, rd, x);
        const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
        const __m256 finite = _mm256_cmp_ps(magnitude, _mm256_set1_ps(kLargest), _CMP_LE_OQ);
        _mm256_storeu_ps(out + i, _mm256_and_ps(v, finite));
    }
    if (n >= 8) return;
#endif
    for (; i < n; ++i) one(i);
}

// The value at fraction x of the cubic cell whose sample is *v (a cell of
// cubicCoefficients' middle loop, v[-1] .. v[2] its samples, cleaned as
// take() cleans them), with the operations of that loop and of `valueAt` in
// their order; 0 where that value is not finite.
inline float interiorValue(const float* __restrict v, float x)
{
    constexpr float kLargest = std::numeric_limits<float>::max();
    const auto clean = [](float y) { return std::isfinite(y) ? y : 0.0f; };
    const float before = clean(v[-1]);
    const float here = clean(v[0]);
    const float after = clean(v[1]);
    const float later = clean(v[2]);
    float b, c, d;
    cellCoefficients(before, here, after, later, b, c, d);
    const float value = cubicAt(here, b, c, d, x);
    return (std::fabs(value) <= kLargest) ? value : 0.0f;
}

// interiorValue at each of n positions whose cells all lie in the middle of
// the samples (1 .. count - 3), the cell and fraction taken as valueAt
// takes them: what insideValues gives there, with no coefficient rows made.
void interiorValues(float* __restrict out, const float* __restrict positions, uint64_t n,
                    const float* __restrict samples, float start, float invStep)
{
    for (uint64_t j = 0; j < n; ++j) {
        // t is rounded before the fraction is taken.
        const float t = (positions[j] - start) * invStep;
        const auto cell = static_cast<int32_t>(t);
        out[j] = interiorValue(samples + cell, t - static_cast<float>(cell));
    }
}

#if defined(__AVX2__)
// Eight cells at a time: the values that are not finite become 0 (take()'s
// cleaning of the samples, and interiorValue's of its result).
inline __m256 finiteOrZero8(__m256 x)
{
    const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
    return _mm256_and_ps(x, _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), x), largest, _CMP_LE_OQ));
}

// interiorValue of eight cells from their four samples and fractions:
// cubicCoefficients' middle loop, then valueAt, in their order.
inline __m256 cubicValues8(__m256 before, __m256 here, __m256 after, __m256 later, __m256 x)
{
    __m256 b, c, d;
    cellCoefficients(before, here, after, later, b, c, d);
    return finiteOrZero8(cubicAt(here, b, c, d, x));
}
#endif

// n zeros from out: the runs of positions outside the samples, a few
// kilobytes at most, which a plain loop of stores fills faster than memset's
// string stores.
void zeros(float* __restrict out, uint64_t n)
{
    uint64_t i = 0;
#if defined(__AVX2__)
    const __m256 zero = _mm256_setzero_ps();
    for (; i + 32 <= n; i += 32) {
        _mm256_storeu_ps(out + i, zero);
        _mm256_storeu_ps(out + i + 8, zero);
        _mm256_storeu_ps(out + i + 16, zero);
        _mm256_storeu_ps(out + i + 24, zero);
    }
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, zero);
    // The last few as the eight that end the run.
    if (i < n && n >= 8) {
        _mm256_storeu_ps(out + n - 8, zero);
        return;
    }
#endif
    for (; i < n; ++i) out[i] = 0.0f;
}

// Whether the n samples from v are all finite (then take()'s cleaning
// leaves them as they are): x - x is 0 for those and not a number for the
// others, which a sum keeps.
bool allFinite(const float* __restrict v, int64_t n)
{
    int64_t i = 0;
    float rest = 0.0f;
#if defined(__AVX2__)
    __m256 sum0 = _mm256_setzero_ps();
    __m256 sum1 = _mm256_setzero_ps();
    for (; i + 16 <= n; i += 16) {
        const __m256 p = _mm256_loadu_ps(v + i);
        const __m256 q = _mm256_loadu_ps(v + i + 8);
        sum0 = _mm256_add_ps(sum0, _mm256_sub_ps(p, p));
        sum1 = _mm256_add_ps(sum1, _mm256_sub_ps(q, q));
    }
    if (i + 8 <= n) {
        const __m256 p = _mm256_loadu_ps(v + i);
        sum0 = _mm256_add_ps(sum0, _mm256_sub_ps(p, p));
        i += 8;
    }
    // The last few as part of the eight that end the samples.
    if (i < n && n >= 8) {
        const __m256 q = _mm256_loadu_ps(v + n - 8);
        sum1 = _mm256_add_ps(sum1, _mm256_sub_ps(q, q));
        i = n;
    }
    const __m256 sum = _mm256_add_ps(sum0, sum1);
    if (_mm256_movemask_ps(_mm256_cmp_ps(sum, sum, _CMP_UNORD_Q)) != 0) return false;
#endif
    for (; i < n; ++i) rest += v[i] - v[i];
    return rest == rest;
}

// interiorValues for positions two cells apart (k0, k0 + 2, ...; a
// resampling to twice the sample step), eight at a time: the four samples of
// the eight cells come from four rows of sixteen split into their even and
// odd cells (no sample is read that the cells do not use), and every
// position takes the same operations in the same order.
// With kFixed every position's fraction is `fixed` (exact positions on the
// samples' grid), which is then not taken again.
template <bool kClean, bool kFixed>
void strideTwoValues(float* __restrict out, const float* __restrict positions, uint64_t n,
                     const float* __restrict samples, int32_t k0, float start, float invStep, float fixed)
{
#if defined(__AVX2__)
    if (n >= 8) {
        // Finite samples stay as they are.
        const auto clean = [](__m256 x) { return kClean ? finiteOrZero8(x) : x; };
        const __m256 from = _mm256_set1_ps(start);
        const __m256 scale = _mm256_set1_ps(invStep);
        // Cells 0, 2, ... 14 of two rows of eight, and cells 1, 3, ... 15.
        const auto even = [](__m256 p, __m256 q) {
            const __m256 e = _mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0));
            return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(e), _MM_SHUFFLE(3, 1, 2, 0)));
        };
        const auto odd = [](__m256 p, __m256 q) {
            const __m256 o = _mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1));
            return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(o), _MM_SHUFFLE(3, 1, 2, 0)));
        };
        for (uint64_t next = 0; next < n; next += 8) {
            const uint64_t j = std::min(next, n - 8);
            const int32_t first = k0 + 2 * static_cast<int32_t>(j);
            const float* row = samples + first - 1;
            const __m256 low0 = _mm256_loadu_ps(row);
            const __m256 low1 = _mm256_loadu_ps(row + 8);
            const __m256 high0 = _mm256_loadu_ps(row + 2);
            const __m256 high1 = _mm256_loadu_ps(row + 10);
            const __m256 before = clean(even(low0, low1));
            const __m256 here = clean(odd(low0, low1));
            const __m256 after = clean(even(high0, high1));
            const __m256 later = clean(odd(high0, high1));
            // The cells from t, as valueAt takes them (first + 2 lane, as
            // twoCellsApart found): t is rounded before the fractions are
            // taken.
            __m256 x = _mm256_set1_ps(fixed);
            if (!kFixed) {
                const __m256 t = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(positions + j), from), scale);
                x = t - _mm256_cvtepi32_ps(_mm256_cvttps_epi32(t));
            }
            _mm256_storeu_ps(out + j, cubicValues8(before, here, after, later, x));
        }
        return;
    }
#endif
    (void)k0;
    (void)fixed;
    interiorValues(out, positions, n, samples, start, invStep);
}

#ifdef VELMORA_WIDE_KERNELS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// finiteOrZero8 and cubicValues8 on sixteen cells.
[[VELMORA_WIDE, gnu::always_inline]] inline __m512 finiteOrZero16(__m512 x)
{
    return _mm512_maskz_mov_ps(
        _mm512_cmp_ps_mask(_mm512_abs_ps(x), _mm512_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ), x);
}

[[VELMORA_WIDE, gnu::always_inline]] inline __m512 cubicValues16(__m512 before, __m512 here, __m512 after,
                                                                __m512 later, __m512 x)
{
    __m512 b, c, d;
    cellCoefficients(before, here, after, later, b, c, d);
    return finiteOrZero16(cubicAt(here, b, c, d, x));
}

// The even (odd) cells of the 32 from p and q.
[[VELMORA_WIDE, gnu::always_inline]] inline __m512 evenCells(__m512 p, __m512 q)
{
    return _mm512_permutex2var_ps(
        p, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), q);
}

[[VELMORA_WIDE, gnu::always_inline]] inline __m512 oddCells(__m512 p, __m512 q)
{
    return _mm512_permutex2var_ps(
        p, _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), q);
}

// strideTwoValues, sixteen positions a step (n >= 16).
template <bool kClean, bool kFixed>
[[VELMORA_WIDE]] void strideTwoValuesWide(float* __restrict out, const float* __restrict positions, uint64_t n,
                                          const float* __restrict samples, int32_t k0, float start, float invStep,
                                          float fixed)
{
    const __m512 from = _mm512_set1_ps(start);
    const __m512 scale = _mm512_set1_ps(invStep);
    for (uint64_t next = 0; next < n; next += 16) {
        const uint64_t j = std::min(next, n - 16);
        const float* row = samples + k0 + 2 * static_cast<int32_t>(j) - 1;
        const __m512 low0 = _mm512_loadu_ps(row);
        const __m512 low1 = _mm512_loadu_ps(row + 16);
        const __m512 high0 = _mm512_loadu_ps(row + 2);
        const __m512 high1 = _mm512_loadu_ps(row + 18);
        __m512 before = evenCells(low0, low1);
        __m512 here = oddCells(low0, low1);
        __m512 after = evenCells(high0, high1);
        __m512 later = oddCells(high0, high1);
        if (kClean) {
            before = finiteOrZero16(before);
            here = finiteOrZero16(here);
            after = finiteOrZero16(after);
            later = finiteOrZero16(later);
        }
        __m512 x = _mm512_set1_ps(fixed);
        if (!kFixed) {
            const __m512 t = _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(positions + j), from), scale);
            x = t - _mm512_cvtepi32_ps(_mm512_cvttps_epi32(t));
        }
        _mm512_storeu_ps(out + j, cubicValues16(before, here, after, later, x));
    }
}

#pragma GCC diagnostic pop
#endif

// strideTwoValues, without cleaning the samples where they are all finite
// and without taking the fractions where they are all `fixed` (fixed set);
// sixteen positions a step where the processor has AVX-512.
void strideTwoValues(float* __restrict out, const float* __restrict positions, uint64_t n,
                     const float* __restrict samples, int32_t k0, float start, float invStep, bool isFixed,
                     float fixed)
{
    // The samples of the cells k0 - 1 .. k0 + 2 (n - 1) + 2.
    const bool finite = allFinite(samples + k0 - 1, 2 * static_cast<int64_t>(n) + 2);
#ifdef VELMORA_WIDE_KERNELS
    if (n >= 16 && wide_array_kernels()) {
        if (finite && isFixed) strideTwoValuesWide<false, true>(out, positions, n, samples, k0, start, invStep, fixed);
        else if (finite) strideTwoValuesWide<false, false>(out, positions, n, samples, k0, start, invStep, fixed);
        else if (isFixed) strideTwoValuesWide<true, true>(out, positions, n, samples, k0, start, invStep, fixed);
        else strideTwoValuesWide<true, false>(out, positions, n, samples, k0, start, invStep, fixed);
        return;
    }
#endif
    if (finite && isFixed)
        strideTwoValues<false, true>(out, positions, n, samples, k0, start, invStep, fixed);
    else if (finite)
        strideTwoValues<false, false>(out, positions, n, samples, k0, start, invStep, fixed);
    else if (isFixed)
        strideTwoValues<true, true>(out, positions, n, samples, k0, start, invStep, fixed);
    else
        strideTwoValues<true, false>(out, positions, n, samples, k0, start, invStep, fixed);
}

// The bits of the fraction of position p within its cell, taken as valueAt
// takes it: t is rounded before the fraction is taken.
uint32_t fractionBits(float p, float start, float invStep)
{
    const float t = (p - start) * invStep;
    const float f = t - static_cast<float>(static_cast<int32_t>(t));
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Whether the fractions of all n positions, taken as valueAt takes them,
// are the same; if so sets `fraction` to it.
bool oneFraction(const float* __restrict positions, uint64_t n, float start, float invStep, float& fraction)
{
    if (n == 0) return false;
    const uint32_t first = fractionBits(positions[0], start, invStep);
    uint32_t misses = 0;
    for (uint64_t i = 1; i < n; ++i) misses |= fractionBits(positions[i], start, invStep) ^ first;
    std::memcpy(&fraction, &first, sizeof fraction);
    return misses == 0;
}

// interiorValues eight positions at a time with the samples of their cells
// gathered: for positions more than two cells apart, where rows of
// coefficients for every cell would make more cells than are read.
void gatheredValues(float* __restrict out, const float* __restrict positions, uint64_t n,
                    const float* __restrict samples, float start, float invStep)
{
#if defined(__AVX2__)
    if (n >= 8) {
        const __m256 from = _mm256_set1_ps(start);
        const __m256 scale = _mm256_set1_ps(invStep);
        for (uint64_t next = 0; next < n; next += 8) {
            const uint64_t j = std::min(next, n - 8);
            // The cells from t, as valueAt takes them: t is rounded before
            // the fractions are taken.
            const __m256 t = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(positions + j), from), scale);
            const __m256i cell = _mm256_cvttps_epi32(t);
            const __m256 x = t - _mm256_cvtepi32_ps(cell);
            const auto at = [&](int32_t k) {
                return finiteOrZero8(_mm256_i32gather_ps(samples, _mm256_add_epi32(cell, _mm256_set1_epi32(k)), 4));
            };
            const __m256 before = at(-1);
            const __m256 here = at(0);
            const __m256 after = at(1);
            const __m256 later = at(2);
            _mm256_storeu_ps(out + j, cubicValues8(before, here, after, later, x));
        }
        return;
    }
#endif
    interiorValues(out, positions, n, samples, start, invStep);
}

// The value at fraction x of a cell (0 .. count - 2) of the count samples,
// cleaned as take() cleans them: cubicCoefficients for that cell (the first
// and the last ones linear), then valueAt, with their operations in their
// order.
inline float cellValue(const float* __restrict samples, int32_t count, int32_t cell, float x)
{
    if (cell >= 1 && cell <= count - 3) return interiorValue(samples + cell, x);
    constexpr float kLargest = std::numeric_limits<float>::max();
    const auto clean = [](float y) { return std::isfinite(y) ? y : 0.0f; };
    const float a = clean(samples[cell]);
    const float b = cell == 0 ? clean(samples[1]) - a : clean(samples[count - 1]) - clean(samples[count - 2]);
    const float c = 0.0f;
    const float d = 0.0f;
    const float value = cubicAt(a, b, c, d, x);
    return (std::fabs(value) <= kLargest) ? value : 0.0f;
}

// Where an inside run of positions at the sample step or at a half or a
// quarter of it (exact positions on the samples' grid) falls: `lead`
// positions (fewer than perCell) in the cells before, then `groups` groups
// of perCell positions, group g in the cell k0 + g, the j-th of each at
// fraction fractions[j], then the rest.
struct OnGrid {
    int32_t perCell = 0;
    uint64_t lead = 0;
    uint64_t groups = 0;
    int32_t k0 = 0;
    float fractions[4] = {};
};

// The samples from k - 1 on that the cells from k read, as a row: where it
// would begin before the first sample, `width` of them copied into edge,
// with 0 before the first sample and past the last.
const float* cellRow(const float* samples, int32_t count, int32_t k, float* edge, int32_t width)
{
    if (k >= 1) return samples + k - 1;
    for (int32_t e = 0; e < width; ++e) {
        const int32_t at = k - 1 + e;
        edge[e] = at >= 0 && at < count ? samples[at] : 0.0f;
    }
    return edge;
}

// The slope of the linear cell i, as cubicCoefficients makes it (samples
// that are not finite taken as 0).
float cleanSlope(const float* samples, int32_t i)
{
    const auto clean = [](float y) { return std::isfinite(y) ? y : 0.0f; };
    return clean(samples[i + 1]) - clean(samples[i]);
}

// The positions of such a run before and after its groups, one by one.
void onGridEnds(float* __restrict out, const float* __restrict positions, uint64_t n, const float* __restrict samples,
                int32_t count, float start, float invStep, const OnGrid& grid, int32_t perCell)
{
    const auto one = [&](uint64_t i) {
        const float t = (positions[i] - start) * invStep;
        const auto cell = static_cast<int32_t>(t);
        out[i] = cellValue(samples, count, cell, t - static_cast<float>(cell));
    };
    for (uint64_t i = 0; i < grid.lead; ++i) one(i);
    for (uint64_t i = grid.lead + static_cast<uint64_t>(perCell) * grid.groups; i < n; ++i) one(i);
}

// The values of such a run: eight cells at a time make their coefficients
// once, from their samples (cleaned as take() cleans them), and take valueAt
// at each of the perCell fractions; every position takes the operations of
// cubicCoefficients and valueAt in their order. The positions around the
// groups go one by one.
template <bool kClean, int kPerCell>
void onGridValues(float* __restrict out, const float* __restrict positions, uint64_t n,
                  const float* __restrict samples, int32_t count, float start, float invStep, const OnGrid& grid)
{
    onGridEnds(out, positions, n, samples, count, start, invStep, grid, kPerCell);
    const uint64_t groups = grid.groups;
    const int32_t k0 = grid.k0;
    float* __restrict o = out + grid.lead;
    uint64_t m = 0;
#if defined(__AVX2__)
    if (groups >= 8) {
        // The slopes of the linear first and last cells, as
        // cubicCoefficients makes them.
        const __m256 firstSlope = _mm256_set1_ps(cleanSlope(samples, 0));
        const __m256 lastSlope = _mm256_set1_ps(cleanSlope(samples, count - 2));
        __m256 x[kPerCell];
        for (int j = 0; j < kPerCell; ++j) x[j] = _mm256_set1_ps(grid.fractions[j]);
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i lastCubic = _mm256_set1_epi32(count - 3);
        for (uint64_t next = 0; next < groups; next += 8) {
            // The last eight cells again where fewer are left.
            m = std::min(next, groups - 8);
            const int32_t k = k0 + static_cast<int32_t>(m);
            // The samples k - 1 .. k + 10 of the eight cells; where they
            // reach past either end, 0 there (only the linear cells, whose
            // coefficients are replaced below, read those): past the last
            // by masked loads, before the first from a copy.
            alignas(32) float edge[16];
            const float* row = cellRow(samples, count, k, edge, 16);
            const bool pastLast = k >= 1 && k + 10 > count;
            // Lanes within the samples of the row from `row + offset`.
            const auto within = [&](int32_t offset) {
                const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(k - 1 + offset), lanes);
                return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), at);
            };
            // Finite samples stay as they are.
            const auto load = [&](int32_t offset) {
                const __m256 v = pastLast ? _mm256_maskload_ps(row + offset, within(offset))
                                          : _mm256_loadu_ps(row + offset);
                return kClean ? finiteOrZero8(v) : v;
            };
            const __m256 before = load(0);
            const __m256 here = load(1);
            const __m256 after = load(2);
            const __m256 later = load(3);
            // cubicCoefficients' middle loop, in its order.
            const __m256 ca = here;
            __m256 cb, cc, cd;
            cellCoefficients(before, here, after, later, cb, cc, cd);
            if (k < 1 || k + 8 > count - 2) {
                // Cell 0 and the last two cells are linear.
                const __m256i cell = _mm256_add_epi32(_mm256_set1_epi32(k), lanes);
                const __m256 last = _mm256_castsi256_ps(_mm256_cmpgt_epi32(cell, lastCubic));
                const __m256 first = _mm256_castsi256_ps(_mm256_cmpeq_epi32(cell, _mm256_setzero_si256()));
                cb = _mm256_blendv_ps(_mm256_blendv_ps(cb, lastSlope, last), firstSlope, first);
                const __m256 linear = _mm256_or_ps(last, first);
                cc = _mm256_andnot_ps(linear, cc);
                cd = _mm256_andnot_ps(linear, cd);
            }
            // valueAt's expression, in its order, at each fraction.
            __m256 v[kPerCell];
            for (int j = 0; j < kPerCell; ++j) {
                const __m256 f = x[j];
                v[j] = finiteOrZero8(cubicAt(ca, cb, cc, cd, f));
            }
            // Cell by cell, its positions.
            float* __restrict to = o + kPerCell * m;
            if (kPerCell == 1) {
                _mm256_storeu_ps(to, v[0]);
            } else if (kPerCell == 2) {
                const __m256 low = _mm256_unpacklo_ps(v[0], v[1]);
                const __m256 high = _mm256_unpackhi_ps(v[0], v[1]);
                _mm256_storeu_ps(to, _mm256_permute2f128_ps(low, high, 0x20));
                _mm256_storeu_ps(to + 8, _mm256_permute2f128_ps(low, high, 0x31));
            } else {
                const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]);
                const __m256 t1 = _mm256_unpacklo_ps(v[2], v[3]);
                const __m256 t2 = _mm256_unpackhi_ps(v[0], v[1]);
                const __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
                // Cells 0 and 4, 1 and 5, 2 and 6, 3 and 7.
                const __m256 c0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
                const __m256 c1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
                const __m256 c2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
                const __m256 c3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
                _mm256_storeu_ps(to, _mm256_permute2f128_ps(c0, c1, 0x20));
                _mm256_storeu_ps(to + 8, _mm256_permute2f128_ps(c2, c3, 0x20));
                _mm256_storeu_ps(to + 16, _mm256_permute2f128_ps(c0, c1, 0x31));
                _mm256_storeu_ps(to + 24, _mm256_permute2f128_ps(c2, c3, 0x31));
            }
        }
        return;
    }
#endif
    for (; m < groups; ++m)
        for (int j = 0; j < kPerCell; ++j)
            o[kPerCell * m + static_cast<uint64_t>(j)] =
                cellValue(samples, count, k0 + static_cast<int32_t>(m), grid.fractions[j]);
}

#ifdef VELMORA_WIDE_KERNELS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// The pairs of floats of a and b picked as doubles by index.
[[VELMORA_WIDE, gnu::always_inline]] inline __m512 pairsOf(__m512 a, __m512i index, __m512 b)
{
    return _mm512_castpd_ps(_mm512_permutex2var_pd(_mm512_castps_pd(a), index, _mm512_castps_pd(b)));
}

// onGridValues, sixteen cells a step (groups >= 16): the same loads,
// coefficients and values on twice the lanes.
template <bool kClean, int kPerCell>
[[VELMORA_WIDE]] void onGridValuesWide(float* __restrict out, const float* __restrict positions, uint64_t n,
                                       const float* __restrict samples, int32_t count, float start, float invStep,
                                       const OnGrid& grid)
{
    onGridEnds(out, positions, n, samples, count, start, invStep, grid, kPerCell);
    const uint64_t groups = grid.groups;
    const int32_t k0 = grid.k0;
    float* __restrict o = out + grid.lead;
    const __m512 firstSlope = _mm512_set1_ps(cleanSlope(samples, 0));
    const __m512 lastSlope = _mm512_set1_ps(cleanSlope(samples, count - 2));
    __m512 x[kPerCell];
    for (int j = 0; j < kPerCell; ++j) x[j] = _mm512_set1_ps(grid.fractions[j]);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i lastCubic = _mm512_set1_epi32(count - 3);
    for (uint64_t next = 0; next < groups; next += 16) {
        const uint64_t m = std::min(next, groups - 16);
        const int32_t k = k0 + static_cast<int32_t>(m);
        // The samples k - 1 .. k + 18 of the sixteen cells, 0 past either
        // end as in onGridValues.
        alignas(64) float edge[32];
        const float* row = cellRow(samples, count, k, edge, 32);
        const bool pastLast = k >= 1 && k + 18 > count;
        // Unrolled, so that the four rows stay in registers.
        __m512 v4[4];
#pragma GCC unroll 4
        for (int32_t offset = 0; offset < 4; ++offset) {
            const __mmask16 within =
                _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(count), _mm512_add_epi32(_mm512_set1_epi32(k - 1 + offset), lanes));
            const __m512 v = pastLast ? _mm512_maskz_loadu_ps(within, row + offset) : _mm512_loadu_ps(row + offset);
            v4[offset] = kClean ? finiteOrZero16(v) : v;
        }
        const __m512 before = v4[0];
        const __m512 here = v4[1];
        const __m512 after = v4[2];
        const __m512 later = v4[3];
        const __m512 ca = here;
        __m512 cb, cc, cd;
        cellCoefficients(before, here, after, later, cb, cc, cd);
        if (k < 1 || k + 16 > count - 2) {
            const __m512i cell = _mm512_add_epi32(_mm512_set1_epi32(k), lanes);
            const __mmask16 last = _mm512_cmpgt_epi32_mask(cell, lastCubic);
            const __mmask16 first = _mm512_cmpeq_epi32_mask(cell, _mm512_setzero_si512());
            cb = _mm512_mask_mov_ps(_mm512_mask_mov_ps(cb, last, lastSlope), first, firstSlope);
            const auto cubic = static_cast<__mmask16>(~(last | first));
            cc = _mm512_maskz_mov_ps(cubic, cc);
            cd = _mm512_maskz_mov_ps(cubic, cd);
        }
        __m512 v[kPerCell];
        for (int j = 0; j < kPerCell; ++j) {
            const __m512 f = x[j];
            v[j] = finiteOrZero16(cubicAt(ca, cb, cc, cd, f));
        }
        // Cell by cell, its positions.
        float* __restrict to = o + kPerCell * m;
        if constexpr (kPerCell == 1) {
            _mm512_storeu_ps(to, v[0]);
        } else {
            const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            const __m512i high = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
            const __m512 p0 = _mm512_permutex2var_ps(v[0], low, v[1]);
            const __m512 p1 = _mm512_permutex2var_ps(v[0], high, v[1]);
            if constexpr (kPerCell == 2) {
                _mm512_storeu_ps(to, p0);
                _mm512_storeu_ps(to + 16, p1);
            } else {
                // Pairs (v0, v1) of a cell beside pairs (v2, v3), as doubles.
                const __m512 q0 = _mm512_permutex2var_ps(v[2], low, v[3]);
                const __m512 q1 = _mm512_permutex2var_ps(v[2], high, v[3]);
                const __m512i lowPairs = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
                const __m512i highPairs = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
                _mm512_storeu_ps(to, pairsOf(p0, lowPairs, q0));
                _mm512_storeu_ps(to + 16, pairsOf(p0, highPairs, q0));
                _mm512_storeu_ps(to + 32, pairsOf(p1, lowPairs, q1));
                _mm512_storeu_ps(to + 48, pairsOf(p1, highPairs, q1));
            }
        }
    }
}

#pragma GCC diagnostic pop
#endif

// onGridValues, without cleaning the samples where those its cells read
// are all finite; sixteen cells a step where the processor has AVX-512.
void onGridValues(float* __restrict out, const float* __restrict positions, uint64_t n,
                  const float* __restrict samples, int32_t count, float start, float invStep, const OnGrid& grid)
{
    // The samples of the cells k0 - 1 .. k0 + groups + 1 within the samples.
    const int32_t first = std::max(grid.k0 - 1, 0);
    const int64_t last = std::min(static_cast<int64_t>(grid.k0) + static_cast<int64_t>(grid.groups) + 1,
                                  static_cast<int64_t>(count) - 1);
    const bool finite = last >= first && allFinite(samples + first, last - first + 1);
    const auto run = [&](auto perCell) {
        constexpr int kPerCell = decltype(perCell)::value;
#ifdef VELMORA_WIDE_KERNELS
        if (grid.groups >= 16 && wide_array_kernels()) {
            if (finite) onGridValuesWide<false, kPerCell>(out, positions, n, samples, count, start, invStep, grid);
            else onGridValuesWide<true, kPerCell>(out, positions, n, samples, count, start, invStep, grid);
            return;
        }
#endif
        if (finite) onGridValues<false, kPerCell>(out, positions, n, samples, count, start, invStep, grid);
        else onGridValues<true, kPerCell>(out, positions, n, samples, count, start, invStep, grid);
    };
    if (grid.perCell == 1) run(std::integral_constant<int, 1>());
    else if (grid.perCell == 2) run(std::integral_constant<int, 2>());
    else run(std::integral_constant<int, 4>());
}

// Whether the n positions of an inside run at 1 / perCell of the sample
// step (1, 2 or 4) fall on the samples' grid as onGridValues takes them; if
// so fills `grid`.
bool onGrid(const float* __restrict positions, uint64_t n, float start, float invStep, int32_t perCell,
            OnGrid& grid)
{
    const auto r = static_cast<uint64_t>(perCell);
    if (n < r || n >= (uint64_t(1) << 30)) return false;
    const auto indexOf = [&](uint64_t i) { return (positions[i] - start) * invStep; };
    const auto cellOf = [&](uint64_t i) { return static_cast<int32_t>(indexOf(i)); };
    const auto fractionOf = [&](uint64_t i) { return fractionBits(positions[i], start, invStep); };
    // The first group starts where the cell changes, unless the first
    // perCell positions share one.
    uint64_t lead = 0;
    if (cellOf(0) != cellOf(r - 1))
        while (lead + 1 < r && cellOf(lead + 1) == cellOf(lead)) ++lead;
    if (cellOf(0) != cellOf(r - 1)) ++lead;
    grid.perCell = perCell;
    grid.lead = lead;
    grid.groups = (n - lead) / r;
    grid.k0 = cellOf(lead);
    if (grid.groups == 0) return false;
    uint32_t bits[4] = {};
    for (uint64_t j = 0; j < r; ++j) {
        bits[j] = fractionOf(lead + j);
        std::memcpy(&grid.fractions[j], &bits[j], sizeof bits[j]);
    }
    uint32_t misses = 0;
    for (uint64_t g = 0; g < grid.groups; ++g) {
        const auto cell = grid.k0 + static_cast<int32_t>(g);
        for (uint64_t j = 0; j < r; ++j) {
            const uint64_t i = lead + r * g + j;
            misses |= static_cast<uint32_t>(cellOf(i) ^ cell) | (fractionOf(i) ^ bits[j]);
        }
    }
    return misses == 0;
}

// Whether every one of the n positions of an inside run falls in the cell
// k0 + 2 j, k0 being the first's cell.
bool twoCellsApart(const float* __restrict positions, uint64_t n, float start, float invStep)
{
    // Positions two cells apart within int32 cells are fewer than 2^30.
    if (n < 2 || n >= (uint64_t(1) << 30)) return false;
    const auto cellOf = [&](uint64_t i) { return static_cast<int32_t>((positions[i] - start) * invStep); };
    const int64_t k0 = cellOf(0);
    int64_t misses = 0;
    const auto m = static_cast<int64_t>(n);
    for (int64_t i = 0; i < m; ++i) misses |= static_cast<int64_t>(cellOf(static_cast<uint64_t>(i))) ^ (k0 + 2 * i);
    return misses == 0;
}

// The positions x0, x0 + dx, ... accumulated in single precision one after
// the other, as `x += dx` gives them, without the chain of dependent adds: a
// block is computed as x + k dx rounded once and kept where every position is
// the single-precision sum of the one before and dx (then each equals the
// running sum). From the first position where that fails the block runs one
// by one.
void fillPositions(float* __restrict out, uint64_t n, float x0, float dx)
{
    constexpr uint64_t kBlock = 64;
    float x = x0;
    for (uint64_t i = 0; i < n;) {
        const uint64_t m = std::min(kBlock, n - i);
        float* __restrict o = out + i;
        // The check takes the position before from the same formula, not
        // from memory just written.
        const auto mm = static_cast<int32_t>(m);
        int32_t bad = static_cast<int32_t>(std::fma(0.0f, dx, x) != x);
        o[0] = x;
        for (int32_t k = 1; k < mm; ++k) {
            const float before = std::fma(static_cast<float>(k - 1), dx, x);
            const float here = std::fma(static_cast<float>(k), dx, x);
            bad |= static_cast<int32_t>(here != before + dx);
            o[k] = here;
        }
        uint64_t good = m;
        if (bad)
            for (good = 1; good < m && o[good] == o[good - 1] + dx;) ++good;
        x = o[good - 1] + dx;
        for (uint64_t k = good; k < m; ++k) {
            o[k] = x;
            x += dx;
        }
        i += m;
    }
}

// The coefficients of the cubic cells first .. last (0 <= first <= last < n,
// n >= 4) of the samples v: cell 0 and the last two cells are linear. A cell
// reads the samples from the one before it to the second after it, so a
// range needs only those samples to be set.
void cubicCoefficients(const float* __restrict v, int32_t n, int32_t first, int32_t last, float* __restrict a,
                       float* __restrict b, float* __restrict c, float* __restrict d)
{
    if (first == 0) {
        a[0] = v[0];
        b[0] = v[1] - v[0];
        c[0] = d[0] = 0.0f;
    }
    for (int32_t i = std::max(first, n - 2); i <= last; ++i) {
        a[i] = v[i];
        b[i] = v[n - 1] - v[n - 2];
        c[i] = d[i] = 0.0f;
    }
    const int32_t end = std::min(last, n - 3);
    for (int32_t k = std::max(first, 1); k <= end; ++k) {
        a[k] = v[k];
        cellCoefficients(v[k - 1], v[k], v[k + 1], v[k + 2], b[k], c[k], d[k]);
    }
}

// The first index in [lo, hi) where `reached` holds, or hi, for a `reached`
// that once true stays true.
template <typename Reached>
uint64_t firstWhere(uint64_t lo, uint64_t hi, Reached reached)
{
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (reached(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Where the positions of a resampling fall among the samples: the run
// [from, to) of the positions inside them (all positions when they are not
// one run), the cells [low, high] those fall in (high -1 for none) and how
// their values are made. It follows from the positions (x0, dx, n), the
// sample axis and the count alone, so the last few are kept per thread for
// the next calls with the same ones: trace after trace they mostly are.
struct Layout {
    enum Kind : int32_t { kRows, kTwoCellsApart, kSparse, kOnGrid };
    uint32_t x0 = 0, dx = 0, start = 0, step = 0;
    int32_t count = 0;
    uint64_t n = 0;
    uint64_t from = 0, to = 0;
    int32_t low = 0, high = -1;
    Kind kind = kRows;
    // For kTwoCellsApart, whether all fractions are `fraction`.
    bool oneFraction = false;
    float fraction = 0.0f;
    // For kOnGrid, where the positions fall.
    OnGrid grid;
    bool valid = false;
};

constexpr int kLayouts = 4;
thread_local Layout tLayouts[kLayouts];
thread_local int tNextLayout = 0;

uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The layout of the n positions `at` (x0, x0 + dx, ...) over count samples
// from `start` at `step` (1 / step being invStep), `last` being the
// fractional index from which positions lie past the last sample.
const Layout& layoutOf(const float* at, uint64_t n, float x0, float dx, int32_t count, float start, float step,
                       float invStep, float last, bool inRun)
{
    const uint32_t kx0 = bitsOf(x0), kdx = bitsOf(dx), kstart = bitsOf(start), kstep = bitsOf(step);
    for (const Layout& l : tLayouts)
        if (l.valid && l.n == n && l.x0 == kx0 && l.dx == kdx && l.start == kstart && l.step == kstep &&
            l.count == count)
            return l;
    Layout& l = tLayouts[tNextLayout];
    tNextLayout = (tNextLayout + 1) % kLayouts;
    l = Layout();
    l.x0 = kx0;
    l.dx = kdx;
    l.start = kstart;
    l.step = kstep;
    l.count = count;
    l.n = n;
    l.to = n;
    l.low = count;
    const float first = -kEdge;
    auto indexOf = [&](uint64_t i) { return (at[i] - start) * invStep; };
    // The positions inside the samples and their cells, exactly as
    // cubicValues finds them. Finite increasing positions are the running
    // sums of a positive step, which never decrease, and neither do their
    // fractional indexes: the inside ones are one run, found by bisection.
    // Any other positions are scanned.
    if (inRun) {
        l.from = firstWhere(0, n, [&](uint64_t i) { return indexOf(i) >= first; });
        l.to = firstWhere(l.from, n, [&](uint64_t i) { return !(indexOf(i) < last); });
        if (l.from < l.to) {
            l.low = static_cast<int32_t>(indexOf(l.from));
            l.high = static_cast<int32_t>(indexOf(l.to - 1));
        }
    } else {
        for (uint64_t i = 0; i < n; ++i) {
            const float t = indexOf(i);
            if (!(t >= first && t < last)) continue;
            l.low = std::min(l.low, static_cast<int32_t>(t));
            l.high = std::max(l.high, static_cast<int32_t>(t));
        }
    }
    // Positions two or more cells apart inside the cubic cells take their
    // four samples each.
    if (inRun && l.high >= 0 && l.low >= 1 && l.high <= count - 3) {
        const uint64_t inside = l.to - l.from;
        if (twoCellsApart(at + l.from, inside, start, invStep)) {
            l.kind = Layout::kTwoCellsApart;
            l.oneFraction = oneFraction(at + l.from, inside, start, invStep, l.fraction);
        }
        else if (static_cast<uint64_t>(l.high - l.low) > 2 * inside) l.kind = Layout::kSparse;
    }
    // Positions at the sample step, or at a half or a quarter of it, fall
    // one, two or four to a cell, at the same fractions where they are
    // exact.
    const float perStep = dx * invStep;
    const int32_t perCell = perStep == 1.0f ? 1 : perStep == 0.5f ? 2 : perStep == 0.25f ? 4 : 0;
    if (inRun && l.high >= 0 && l.kind == Layout::kRows && perCell > 0 &&
        onGrid(at + l.from, l.to - l.from, start, invStep, perCell, l.grid))
        l.kind = Layout::kOnGrid;
    l.valid = true;
    return l;
}

}  // namespace

// ============================================================================
// ArrayInterpolator1D
// ============================================================================

ArrayInterpolator1D::~ArrayInterpolator1D() = default;

void ArrayInterpolator1D::begin(float start, float step)
{
    m_prepared = false;
    m_max = m_min = m_maxAbs = m_range = 0.0f;
    m_start = start;
    // A zero, negative or not-a-number step takes the smallest step.
    m_step = step >= kMinStep ? step : kMinStep;
    m_invStep = 1.0f / m_step;
}

void ArrayInterpolator1D::take(const float* samples, int32_t count)
{
    if (count != m_count) {
        m_values.assign(static_cast<size_t>(count), 0.0f);
        m_count = count;
    }
    // Branch-free, so that the copy, the clean-up and the range vectorise.
    float* out = m_values.data();
    for (int32_t i = 0; i < count; ++i) out[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    // The range in eight lanes, which vectorises; the values are finite, so
    // the lanes' result is the running one's, but for the sign of a zero:
    // the running minimum (maximum) is the first sample holding that value.
    constexpr int32_t kLanes = 8;
    float lows[kLanes];
    float highs[kLanes];
    for (int32_t j = 0; j < kLanes; ++j) lows[j] = highs[j] = out[0];
    int32_t i = 1;
    for (; i + kLanes <= count; i += kLanes)
        for (int32_t j = 0; j < kLanes; ++j) {
            const float v = out[i + j];
            lows[j] = v < lows[j] ? v : lows[j];
            highs[j] = highs[j] < v ? v : highs[j];
        }
    for (; i < count; ++i) {
        lows[0] = std::min(lows[0], out[i]);
        highs[0] = std::max(highs[0], out[i]);
    }
    float lo = lows[0];
    float hi = highs[0];
    for (int32_t j = 1; j < kLanes; ++j) {
        lo = std::min(lo, lows[j]);
        hi = std::max(hi, highs[j]);
    }
    const auto firstZero = [&] {
        for (int32_t k = 0; k < count; ++k)
            if (out[k] == 0.0f) return out[k];
        return 0.0f;
    };
    if (lo == 0.0f) lo = firstZero();
    if (hi == 0.0f) hi = firstZero();
    m_min = lo;
    m_max = hi;
    m_maxAbs = std::max(std::fabs(lo), std::fabs(hi));
    m_range = hi - lo;
    m_lastIndex = static_cast<float>(count - 1) - 0.001f;
    m_prepared = true;
    prepare();
}

void ArrayInterpolator1D::set_values(const float* samples, int32_t count, float start, float step)
{
    begin(start, step);
    if (!samples) {
        report("input == nullptr", kLineNullValues);
        return;
    }
    if (count < 4) {
        report("len < 4", kLineShortValues);
        return;
    }
    take(samples, count);
}

void ArrayInterpolator1D::set_array(const std::shared_ptr<Array_Float_1D>& array, float start, float step)
{
    begin(start, step);
    if (!array) {
        report("array.get() == nullptr", kLineNullArray);
        return;
    }
    if (!array->m_data || array->length == 0) {
        report("input == 0", kLineNoStorage);
        return;
    }
    if (array->length < 4) {
        report("len < 4", kLineShortArray);
        return;
    }
    if (array->length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        VELMORA_REPORT("len too large");
        return;
    }
    take(array->m_data, static_cast<int32_t>(array->length));
}

void ArrayInterpolator1D::fill_array(const std::shared_ptr<Array_Float_1D>& destination, float x0, float dx)
{
    if (!destination) return;
    // Every fill_values writes each of its cells.
    if (!m_prepared) {
        destination->fill(0.0f);
        return;
    }
    fill_values(destination->m_data, destination->length, x0, dx);
    destination->minmax_stale = true;
}

void ArrayInterpolator1D::fill_values(float* out, uint64_t n, float x0, float dx)
{
    float x = x0;
    for (uint64_t i = 0; i < n; ++i) {
        out[i] = value(x);
        x += dx;
    }
}

void ArrayInterpolator1D::clearExtrema()
{
    m_minima.clear();
    m_maxima.clear();
}

// ============================================================================
// LinearArrayInterpolator1D
// ============================================================================

float LinearArrayInterpolator1D::value(float x)
{
    if (!m_prepared || m_count < 4) return 0.0f;
    const float t = index_of(x);
    // Before the first sample (and for a position that is not a number).
    if (!(t >= -kEdge)) return 0.0f;
    const int32_t n = m_count;
    if (t >= static_cast<float>(n - 1)) return m_values[n - 1];
    const int32_t i = static_cast<int32_t>(t);
    if (i >= n - 2) return m_values[n - 2];
    const float f = t - static_cast<float>(i);
    const float v = (1.0f - f) * m_values[i] + f * m_values[i + 1];
    ErrorReporter& reporter = ErrorReporter::instance();
    reporter.check(!std::isinf(v), "isinf", kLineIsInf, kSource);
    reporter.check(!std::isnan(v), "isnan", kLineIsNan, kSource);
    return v;
}

void LinearArrayInterpolator1D::fill_values(float* out, uint64_t n, float x0, float dx)
{
    if (!m_prepared || m_count < 4) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    // The positions first (accumulated in single precision, as the one-by-one
    // form does), then the values, which do not depend on each other.
    fillPositions(out, n, x0, dx);
    const float* v = m_values.data();
    const int32_t count = m_count;
    const float start = m_start;
    const float invStep = m_invStep;
    const float last = static_cast<float>(count - 1);
    int64_t bad = 0;
    for (uint64_t k = 0; k < n; ++k) {
        const float t = (out[k] - start) * invStep;
        float value;
        if (!(t >= -kEdge)) {
            value = 0.0f;
        } else if (t >= last) {
            value = v[count - 1];
        } else {
            const auto i = static_cast<int32_t>(t);
            if (i >= count - 2) {
                value = v[count - 2];
            } else {
                const float f = t - static_cast<float>(i);
                value = (1.0f - f) * v[i] + f * v[i + 1];
                bad += !std::isfinite(value);
            }
        }
        out[k] = value;
    }
    if (bad == 0) return;
    ErrorReporter& reporter = ErrorReporter::instance();
    for (uint64_t k = 0; k < n; ++k) {
        reporter.check(!std::isinf(out[k]), "isinf", kLineIsInf, kSource);
        reporter.check(!std::isnan(out[k]), "isnan", kLineIsNan, kSource);
    }
}

void LinearArrayInterpolator1D::computeExtrema(bool)
{
    clearExtrema();
    if (!m_prepared || m_count < 4 || m_range < 1e-4f) return;
    const std::vector<float>& v = m_values;
    const int32_t n = m_count;
    if (v[0] < v[1]) m_minima.push_back(extremum(0.001f, v[0], 0.0f));
    else if (v[0] > v[1]) m_maxima.push_back(extremum(1e-4f, v[0], 0.0f));
    const float end = static_cast<float>(n - 1) - 0.001f;
    if (v[n - 1] < v[n - 2]) m_minima.push_back(extremum(end, v[n - 1], 0.0f));
    else if (v[n - 1] > v[n - 2]) m_maxima.push_back(extremum(end, v[n - 1], 0.0f));
    for (int32_t i = 1; i + 1 < n; ++i) {
        const float a = v[i - 1];
        const float b = v[i];
        const float c = v[i + 1];
        const bool isMax = (a <= b && b > c) || (a < b && b >= c);
        const bool isMin = (a >= b && b < c) || (a > b && b <= c);
        if (!isMax && !isMin) continue;
        const float p = (c - a) / 2.0f;
        const float q = (c + a) / 2.0f - b;
        const float w = -p / (2.0f * q);
        if (!(std::fabs(w) < 1.0f) || !std::isfinite(w)) continue;
        auto e = extremum(static_cast<float>(i) + w, b + w * p + w * w * q, 0.0f);
        (isMax ? m_maxima : m_minima).push_back(std::move(e));
    }
}

// ============================================================================
// CubicArrayInterpolator1D
// ============================================================================

CubicArrayInterpolator1D::~CubicArrayInterpolator1D()
{
    m_a.clear();
    m_b.clear();
    m_c.clear();
    m_d.clear();
    m_coefficientCount = 0;
}

void CubicArrayInterpolator1D::prepare()
{
    if (!m_prepared || m_count < 4) return;
    const int32_t n = m_count;
    if (m_coefficientCount != n) {
        m_a.assign(static_cast<size_t>(n), 0.0f);
        m_b.assign(static_cast<size_t>(n), 0.0f);
        m_c.assign(static_cast<size_t>(n), 0.0f);
        m_d.assign(static_cast<size_t>(n), 0.0f);
        m_coefficientCount = n;
    }
    cubicCoefficients(m_values.data(), n, 0, n - 1, m_a.data(), m_b.data(), m_c.data(), m_d.data());
}

float CubicArrayInterpolator1D::valueAt(float x) const
{
    if (!m_prepared || m_coefficientCount != m_count || m_count < 4) return 0.0f;
    const float t = index_of(x);
    if (!(t >= -kEdge && t < pastLastIndex(m_count))) return 0.0f;
    const int32_t i = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(i);
    const float v = cubicAt(m_a[i], m_b[i], m_c[i], m_d[i], f);
    return std::isfinite(v) ? v : 0.0f;
}

float CubicArrayInterpolator1D::value(float x)
{
    return valueAt(x);
}

const float* CubicArrayInterpolator1D::positions(uint64_t n, float x0, float dx)
{
    // Trace after trace the positions are mostly the same: they are kept for
    // the next call.
    const bool same = m_positions.size() == n && std::memcmp(&m_positionsStart, &x0, sizeof x0) == 0 &&
                      std::memcmp(&m_positionsStep, &dx, sizeof dx) == 0;
    if (!same) {
        m_positions.resize(n);
        fillPositions(m_positions.data(), n, x0, dx);
        m_positionsStart = x0;
        m_positionsStep = dx;
    }
    return m_positions.data();
}

void CubicArrayInterpolator1D::fill_values(float* out, uint64_t n, float x0, float dx)
{
    if (!m_prepared || m_coefficientCount != m_count || m_count < 4) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    // The positions first (accumulated in single precision, as the one-by-one
    // form does), then the values of `valueAt`, which do not depend on each
    // other.
    cubicValues(out, positions(n, x0, dx), n, m_a.data(), m_b.data(), m_c.data(), m_d.data(), m_coefficientCount,
                m_start, m_invStep, pastLastIndex(m_count));
}

void CubicArrayInterpolator1D::resample(const float* samples, int32_t count, float start, float step, float* out,
                                        uint64_t n, float x0, float dx)
{
    begin(start, step);
    if (!samples || count < 4 || n == 0) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    m_lastIndex = static_cast<float>(count - 1) - 0.001f;
    const float* at = positions(n, x0, dx);
    // Whether the positions inside the samples are one run.
    const bool inRun = dx > 0.0f && std::isfinite(x0) && std::isfinite(at[n - 1]);
    const Layout& layout = layoutOf(at, n, x0, dx, count, m_start, m_step, m_invStep, pastLastIndex(count), inRun);
    const uint64_t from = layout.from;
    const uint64_t to = layout.to;
    const int32_t low = layout.low;
    const int32_t high = layout.high;
    zeros(out, from);
    zeros(out + to, n - to);
    if (high < 0) {
        zeros(out + from, to - from);
        return;
    }
    // The coefficients with the 16 cells past the last that insideValues
    // may read in a row.
    const size_t cells = static_cast<size_t>(count) + 16;
    if (count != m_count || m_coefficientCount != count || m_a.size() < cells) {
        m_values.assign(static_cast<size_t>(count), 0.0f);
        m_a.assign(cells, 0.0f);
        m_b.assign(cells, 0.0f);
        m_c.assign(cells, 0.0f);
        m_d.assign(cells, 0.0f);
        m_count = m_coefficientCount = count;
    }
    // Positions two or more cells apart inside the cubic cells take their
    // four samples each; no coefficient rows are made.
    if (layout.kind == Layout::kTwoCellsApart)
        return strideTwoValues(out + from, at + from, to - from, samples, low, m_start, m_invStep,
                               layout.oneFraction, layout.fraction);
    if (layout.kind == Layout::kSparse)
        return gatheredValues(out + from, at + from, to - from, samples, m_start, m_invStep);
    if (layout.kind == Layout::kOnGrid)
        return onGridValues(out + from, at + from, to - from, samples, count, m_start, m_invStep, layout.grid);
    // The samples those cells read, cleaned as take() cleans them, and the
    // cells' coefficients.
    float* v = m_values.data();
    const int32_t end = std::min(high + 2, count - 1);
    for (int32_t i = std::max(low - 1, 0); i <= end; ++i) v[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    cubicCoefficients(v, count, low, high, m_a.data(), m_b.data(), m_c.data(), m_d.data());
    if (inRun)
        insideValues(out + from, at + from, to - from, m_a.data(), m_b.data(), m_c.data(), m_d.data(), m_start,
                     m_invStep);
    else
        cubicValues(out + from, at + from, to - from, m_a.data(), m_b.data(), m_c.data(), m_d.data(), count,
                    m_start, m_invStep, pastLastIndex(count));
}

float CubicArrayInterpolator1D::slope(float x) const
{
    if (!m_prepared || m_coefficientCount != m_count || m_count < 4) return 0.0f;
    const int32_t n = m_count;
    const float t = index_of(x);
    if (!(t > kFirst)) return m_values[1] - m_values[0];
    if (t >= m_lastIndex) return m_values[n - 1] - m_values[n - 2];
    const int32_t i = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(i);
    return m_b[i] + 2.0f * m_c[i] * f + 3.0f * m_d[i] * f * f;
}

float CubicArrayInterpolator1D::curvature(float x) const
{
    if (!m_prepared || m_coefficientCount != m_count || m_count < 4) return 0.0f;
    const float t = index_of(x);
    if (!(t > kFirst) || t >= m_lastIndex) return 0.0f;
    const int32_t i = static_cast<int32_t>(t);
    const float f = t - static_cast<float>(i);
    return 2.0f * m_c[i] + 6.0f * m_d[i] * f;
}

void CubicArrayInterpolator1D::computeExtrema(bool verbose)
{
    clearExtrema();
    if (!m_prepared || m_coefficientCount != m_count || m_count < 4) return;
    const std::vector<float>& v = m_values;
    const int32_t n = m_count;
    // Positions are sample indices; the value and slope functions take x.
    auto valueAtIndex = [this](float p) { return valueAt(index_to_x(p)); };
    auto slopeAtIndex = [this](float p) { return slope(index_to_x(p)); };
    float lastMinimum = -9999.0f;

    if (v[0] < v[1]) {
        m_minima.push_back(extremum(0.001f, v[0], slopeAtIndex(0.001f)));
        lastMinimum = 0.001f;
    } else if (v[0] > v[1]) {
        m_maxima.push_back(extremum(1e-4f, v[0], slopeAtIndex(1e-4f)));
    }
    const float end = static_cast<float>(n - 1) - 0.001f;
    if (v[n - 1] < v[n - 2]) m_minima.push_back(extremum(end, v[n - 1], slopeAtIndex(end)));
    else if (v[n - 1] > v[n - 2]) m_maxima.push_back(extremum(end, v[n - 1], slopeAtIndex(end)));

    for (int32_t i = 1; i + 1 < n; ++i) {
        const float A = 3.0f * m_d[i];
        const float B = 2.0f * m_c[i];
        const float C = m_b[i];
        const float D = B * B - 4.0f * A * C;
        const float den = 2.0f * A;
        if (verbose) {
            std::cout << "CAI::computeExtrema() "
                      << " n " << i << " m_a[n] " << m_a[i] << " m_b[n] " << m_b[i] << " m_c[n] " << m_c[i]
                      << " m_d[n] " << m_d[i] << std::endl;
            std::cout << "CAI::computeExtrema() "
                      << " n " << i << " a " << A << " b " << B << " c " << C << " denom " << den << " temp " << D
                      << std::endl;
        }
        if (std::fabs(den) > 1e-12f && D >= 0.0f) {
            const float s = std::sqrt(D);
            for (const float root : {(s - B) / den, (-B - s) / den}) {
                if (!(root >= 0.0f && root < 1.0f)) continue;
                const float p = static_cast<float>(i) + root;
                const float x = index_to_x(p);
                const float curve = curvature(x);
                if (curve < 0.0f) {
                    m_maxima.push_back(extremum(p, valueAt(x), slope(x)));
                } else if (curve > 0.0f) {
                    m_minima.push_back(extremum(p, valueAt(x), slope(x)));
                    lastMinimum = p;
                }
            }
        }
        const float a = v[i - 1];
        const float b = v[i];
        const float c = v[i + 1];
        const bool ok1 = b < a && b <= c;
        const bool ok2 = b <= a && b < c;
        const float q = (c + a - 2.0f * b) / 2.0f;
        const float p = (c - a) / 2.0f;
        if ((ok1 || ok2) && q > 0.0f) {
            const float vertex = static_cast<float>(i) - p / (2.0f * q);
            if (std::fabs(vertex - lastMinimum) > 0.5f) {
                m_minima.push_back(extremum(vertex, valueAtIndex(vertex), slopeAtIndex(vertex)));
                lastMinimum = vertex;
            }
        }
        if (verbose)
            std::cout << "CAI::computeExtrema() "
                      << " n " << i << " ok1 " << ok1 << " ok2 " << ok2 << " c " << q << " b" << p << std::endl;
    }
}

void CubicArrayInterpolator1D::computeMinima()
{
    m_minimaPositions.clear();
    clearExtrema();
    if (!m_prepared || m_coefficientCount != m_count || m_count < 4) {
        report("input not prep", kLineNotPrepared);
        return;
    }
    const std::vector<float>& v = m_values;
    const int32_t n = m_count;
    if (v[1] > v[0]) {
        m_minimaPositions.push_back(0.0f);
        m_minima.push_back(extremum(0.0f, v[0], slope(index_to_x(0.0f))));
    }
    if (v[n - 2] > v[n - 1]) {
        m_minimaPositions.push_back(m_lastIndex);
        m_minima.push_back(extremum(m_lastIndex, v[n - 1], slope(index_to_x(m_lastIndex))));
    }
    for (int32_t i = 1; i + 1 < n; ++i) {
        const float a = v[i - 1];
        const float b = v[i];
        const float c = v[i + 1];
        if (!((b < a && b <= c) || (b <= a && b < c))) continue;
        const float q = (c + a - 2.0f * b) / 2.0f;
        const float p = (c - a) / 2.0f;
        if (!(q > 0.0f)) continue;
        const float u = -p / (2.0f * q);
        m_minimaPositions.push_back(static_cast<float>(i) + u);
        m_minima.push_back(extremum(static_cast<float>(i) + u, b + p * u + q * u * u, 0.0f));
    }
}

}  // namespace Tarnwick
