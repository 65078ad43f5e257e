#include "data/Shared/fft_1d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/wide_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/fft_1d";

// ============================================================================
// The kernel: bit-reversal permutation, then the radix-2 butterflies of a
// decimation in time, two stages at a time (radix 4) where it can. The first
// two stages (spans 1 and 2, trivial twiddles) are fused and carry the
// 1/sqrt(n) scaling. Twiddles come from tables made once per size in double
// precision. Long transforms run the stages of spans below kBlock block by
// block, so those stages stay in the first-level cache.
// ============================================================================

// Vectors of 4 and 8 floats; the compiler maps them onto the widest registers
// the target has and splits them where it has narrower ones. Wider vectors
// would not leave a radix-4 butterfly its sixteen values in the sixteen
// registers of AVX2: it would spill to memory.
typedef float V4 __attribute__((vector_size(16)));
typedef float V8 __attribute__((vector_size(32)));
#ifdef VELMORA_WIDE_KERNELS
// Sixteen floats, for the 512-bit passes only (where the processor
// has AVX-512): load and store of them are inlined there, and their
// out-of-line calling convention, which the warning is about, never serves.
typedef float V16 __attribute__((vector_size(64)));
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

template <typename V>
inline V load(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof(V));
    return v;
}

template <typename V>
inline void store(float* p, V v)
{
    std::memcpy(p, &v, sizeof(V));
}

template <>
inline float load<float>(const float* p)
{
    return *p;
}

template <>
inline void store<float>(float* p, float v)
{
    *p = v;
}

template <typename V>
constexpr int lanes()
{
    return static_cast<int>(sizeof(V) / sizeof(float));
}

// The twiddle tables of one direction.
struct Twiddles {
    const float* c;
    const float* s;
    const float* c3;
    const float* s3;
    // Plan::radix4, direction +1's sines.
    const float* radix4;
};

// Twiddles and permutation of one transform length.
struct Plan {
    int n = 0;
    // scale_for(n), made once: its square root costs as much as a short
    // transform's first pass.
    float scale = 1.0f;
    // Pairs (i, j), i < j, of the bit-reversal permutation.
    std::vector<uint32_t> swaps;
    // Index h + m (h a power of two below n, m < h): cos(pi m / h), sin(pi m / h)
    // and -sin(pi m / h), so that direction -1 reads the conjugates.
    std::vector<float> cosines;
    std::vector<float> sines;
    std::vector<float> negativeSines;
    // Index 2h + m (m < h, 4h <= n): the cubes of the twiddles at 2h + m above,
    // cos(3 pi m / 2h), sin and -sin, for the radix-4 passes.
    std::vector<float> cubeCosines;
    std::vector<float> cubeSines;
    std::vector<float> negativeCubeSines;
    // The bit reversal: index i's source rev(i).
    std::vector<uint32_t> reversal;
    // For n >= 64: pairs (m, rev(m)), m <= rev(m), of the middle index bits
    // of the tiled permutation.
    std::vector<uint32_t> tilePairs;
    // The twiddles of the contiguous radix-4 passes in the order they are
    // read: for each span h (h >= 4, 4h <= n) from radix4Offset(h) on, for
    // m = 0, L, 2L, ... (L = 8 lanes, 4 for h = 4) six runs of L values,
    // the cosines and sines at h + m, at 2h + m and the cubes' at 2h + m.
    // The sines are those of direction +1; direction -1 negates them as it
    // reads them. One stream of whole cache lines per pass instead of six
    // tables whose rows for one m lie n floats apart (and so often fall on
    // the same cache sets as each other and as the data).
    std::vector<float> radix4Store;
    const float* radix4 = nullptr;  // radix4Store's first cell on a 64-byte boundary

    static size_t radix4Offset(int h) { return 6 * static_cast<size_t>(h - 4); }

    const float* sin_table(int direction) const { return direction == -1 ? negativeSines.data() : sines.data(); }
    Twiddles twiddles(int direction) const
    {
        return {cosines.data(), sin_table(direction), cubeCosines.data(),
                direction == -1 ? negativeCubeSines.data() : cubeSines.data(), radix4};
    }
};

// Reverses the low `bits` bits of i.
uint32_t reverse_bits(uint32_t i, int bits)
{
    uint32_t r = 0;
    for (int b = 0; b < bits; ++b, i >>= 1) r = (r << 1) | (i & 1u);
    return r;
}

float scale_for(int n)
{
    return static_cast<float>(std::sqrt(1.0 / static_cast<double>(n)));
}

std::unique_ptr<Plan> build_plan(int n)
{
    auto plan = std::make_unique<Plan>();
    plan->n = n;
    plan->scale = scale_for(n);
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    plan->swaps.reserve(static_cast<size_t>(n) / 2);
    // A bit-reversed counter, advanced by the reversed increment.
    for (uint32_t i = 0, j = 0; i < static_cast<uint32_t>(n); ++i) {
        if (j > i) {
            plan->swaps.push_back(i);
            plan->swaps.push_back(j);
        }
        uint32_t m = static_cast<uint32_t>(n) >> 1;
        while (m >= 1 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    plan->reversal.resize(static_cast<size_t>(n));
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) plan->reversal[i] = reverse_bits(i, bits);
    if (bits >= 6) {
        const int midBits = bits - 6;
        for (uint32_t m = 0; m < (1u << midBits); ++m) {
            const uint32_t r = reverse_bits(m, midBits);
            if (r >= m) {
                plan->tilePairs.push_back(m);
                plan->tilePairs.push_back(r);
            }
        }
    }
    plan->cosines.assign(static_cast<size_t>(std::max(n, 2)), 0.0f);
    plan->sines.assign(plan->cosines.size(), 0.0f);
    plan->negativeSines.assign(plan->cosines.size(), 0.0f);
    // The largest span in double precision; the smaller spans take every
    // second, fourth, ... of its values (exp(i pi m / h) = exp(i pi m H/h / H)).
    const double pi = 3.14159265358979323846;
    const int top = n / 2;
    for (int m = 0; m < top; ++m) {
        const double angle = pi * m / top;
        plan->cosines[top + m] = static_cast<float>(std::cos(angle));
        plan->sines[top + m] = static_cast<float>(std::sin(angle));
    }
    for (int h = top / 2; h >= 1; h /= 2)
        for (int m = 0; m < h; ++m) {
            plan->cosines[h + m] = plan->cosines[top + m * (top / h)];
            plan->sines[h + m] = plan->sines[top + m * (top / h)];
        }
    for (size_t k = 0; k < plan->sines.size(); ++k) plan->negativeSines[k] = -plan->sines[k];
    plan->cubeCosines.assign(plan->cosines.size(), 0.0f);
    plan->cubeSines.assign(plan->cosines.size(), 0.0f);
    plan->negativeCubeSines.assign(plan->cosines.size(), 0.0f);
    for (int h = 1; 4 * h <= n; h *= 2)
        for (int m = 0; m < h; ++m) {
            const double angle = 3.0 * pi * m / (2.0 * h);
            plan->cubeCosines[2 * h + m] = static_cast<float>(std::cos(angle));
            plan->cubeSines[2 * h + m] = static_cast<float>(std::sin(angle));
            plan->negativeCubeSines[2 * h + m] = -plan->cubeSines[2 * h + m];
        }
    if (n >= 16) {
        const size_t size = Plan::radix4Offset(n / 2);
        plan->radix4Store.assign(size + 16, 0.0f);
        float* out = plan->radix4Store.data();
        out += (16 - (reinterpret_cast<uintptr_t>(out) / sizeof(float)) % 16) % 16;
        plan->radix4 = out;
        for (int h = 4; 4 * h <= n; h *= 2) {
            const int lanes = h >= 8 ? 8 : 4;
            float* w = out + Plan::radix4Offset(h);
            for (int m = 0; m < h; m += lanes)
                for (int l = 0; l < lanes; ++l, ++w) {
                    w[0] = plan->cosines[h + m + l];
                    w[lanes] = plan->sines[h + m + l];
                    w[2 * lanes] = plan->cosines[2 * h + m + l];
                    w[3 * lanes] = plan->sines[2 * h + m + l];
                    w[4 * lanes] = plan->cubeCosines[2 * h + m + l];
                    w[5 * lanes] = plan->cubeSines[2 * h + m + l];
                    if (l == lanes - 1) w += 5 * lanes;
                }
        }
    }
    return plan;
}

// Plans of lengths up to 2^kMaxCachedBits are made once and kept for the life
// of the process (never freed, so a thread still transforming while another
// ends the process finds them intact); longer ones are made per call.
constexpr int kMaxCachedBits = 20;
std::mutex g_planMutex;
std::atomic<const Plan*> g_plans[kMaxCachedBits + 1];

const Plan* cached_plan(int bits)
{
    const Plan* p = g_plans[bits].load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard<std::mutex> lock(g_planMutex);
    p = g_plans[bits].load(std::memory_order_relaxed);
    if (!p) {
        p = build_plan(1 << bits).release();
        g_plans[bits].store(p, std::memory_order_release);
    }
    return p;
}

int log2_exact(int n)
{
    if (n < 1 || (n & (n - 1)) != 0) return -1;
    return __builtin_ctz(static_cast<unsigned>(n));
}

// ---- contiguous kernel -------------------------------------------------------

void bit_reverse(const Plan& plan, float* re, float* im)
{
    const uint32_t* s = plan.swaps.data();
    const size_t count = plan.swaps.size();
    for (size_t k = 0; k < count; k += 2) {
        const uint32_t i = s[k];
        const uint32_t j = s[k + 1];
        std::swap(re[i], re[j]);
        std::swap(im[i], im[j]);
    }
}

// Spans 1 and 2 over groups of four, with the scaling: the first stages
// of short transforms. dir is +1 or -1.
void first_stages(float* re, float* im, int len, float dir, float c)
{
    for (int b = 0; b < len; b += 4) {
        const float a0r = re[b] + re[b + 1], a0i = im[b] + im[b + 1];
        const float a1r = re[b] - re[b + 1], a1i = im[b] - im[b + 1];
        const float a2r = re[b + 2] + re[b + 3], a2i = im[b + 2] + im[b + 3];
        const float a3r = re[b + 2] - re[b + 3], a3i = im[b + 2] - im[b + 3];
        // (i dir) * a3
        const float tr = -dir * a3i, ti = dir * a3r;
        re[b] = c * (a0r + a2r);
        im[b] = c * (a0i + a2i);
        re[b + 2] = c * (a0r - a2r);
        im[b + 2] = c * (a0i - a2i);
        re[b + 1] = c * (a1r + tr);
        im[b + 1] = c * (a1i + ti);
        re[b + 3] = c * (a1r - tr);
        im[b + 3] = c * (a1i - ti);
    }
}

// ---- permutation fused with the first three stages (n >= 64) ------------------
// Write an index as h (3 bits) | m (bits - 6) | l (3 bits). The bit reversal
// maps the 8 x 8 tile of a given m onto the tile of rev(m), element (h, l)
// to (rev(l), rev(h)); and the spans 1, 2 and 4 after it combine, lane by
// lane, the eight rows h of the source tile (a stride of n/8) into an
// 8-point transform. So each tile is loaded as eight row vectors, transformed
// down the rows, transposed and stored as the rows rev(l) of its target tile.

// Lanes picked from two vectors by constant lane numbers (0-7 the first, 8-15
// the second), in the one form GCC (from 12) and clang both know; both compile
// it to unpack and permute instructions.
inline V8 lo2(V8 a, V8 b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13); }
inline V8 hi2(V8 a, V8 b) { return __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15); }
inline V8 lo4(V8 a, V8 b) { return __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13); }
inline V8 hi4(V8 a, V8 b) { return __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15); }
inline V8 lo8(V8 a, V8 b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11); }
inline V8 hi8(V8 a, V8 b) { return __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15); }

__attribute__((always_inline)) inline void transpose8(V8* r)
{
    const V8 t0 = lo2(r[0], r[1]), t1 = hi2(r[0], r[1]);
    const V8 t2 = lo2(r[2], r[3]), t3 = hi2(r[2], r[3]);
    const V8 t4 = lo2(r[4], r[5]), t5 = hi2(r[4], r[5]);
    const V8 t6 = lo2(r[6], r[7]), t7 = hi2(r[6], r[7]);
    const V8 u0 = lo4(t0, t2), u1 = hi4(t0, t2);
    const V8 u2 = lo4(t1, t3), u3 = hi4(t1, t3);
    const V8 u4 = lo4(t4, t6), u5 = hi4(t4, t6);
    const V8 u6 = lo4(t5, t7), u7 = hi4(t5, t7);
    r[0] = lo8(u0, u4);
    r[4] = hi8(u0, u4);
    r[1] = lo8(u1, u5);
    r[5] = hi8(u1, u5);
    r[2] = lo8(u2, u6);
    r[6] = hi8(u2, u6);
    r[3] = lo8(u3, u7);
    r[7] = hi8(u3, u7);
}

// 8-point transforms down the lanes: y_k = c sum_t x_t exp(i dir 2 pi t k / 8).
// Always inlined, like the tile loads and stores below: called out of line,
// their sixteen vectors would go through memory. Their loops are unrolled for
// the same reason (GCC at -O2 keeps an array indexed in a loop in memory).
__attribute__((always_inline)) inline void dft8(V8* xr, V8* xi, float dir, float c)
{
    const float s = 0.70710678118654752f;
    V8 ar[4], ai[4], br[4], bi[4];
#pragma GCC unroll 4
    for (int t = 0; t < 4; ++t) {
        ar[t] = xr[t] + xr[t + 4];
        ai[t] = xi[t] + xi[t + 4];
        br[t] = xr[t] - xr[t + 4];
        bi[t] = xi[t] - xi[t + 4];
    }
    {  // b_t *= w^t, w = exp(i dir pi / 4)
        const V8 r1 = br[1], i1 = bi[1];
        br[1] = s * (r1 - dir * i1);
        bi[1] = s * (i1 + dir * r1);
        const V8 r2 = br[2], i2 = bi[2];
        br[2] = -dir * i2;
        bi[2] = dir * r2;
        const V8 r3 = br[3], i3 = bi[3];
        br[3] = s * (-r3 - dir * i3);
        bi[3] = s * (dir * r3 - i3);
    }
    // 4-point transforms of a (even outputs) and b (odd outputs).
    auto dft4 = [dir, c](const V8* pr, const V8* pi, V8* yr, V8* yi, int first) {
        const V8 c0r = pr[0] + pr[2], c0i = pi[0] + pi[2];
        const V8 c1r = pr[1] + pr[3], c1i = pi[1] + pi[3];
        const V8 d0r = pr[0] - pr[2], d0i = pi[0] - pi[2];
        const V8 er = pr[1] - pr[3], ei = pi[1] - pi[3];
        const V8 d1r = -dir * ei, d1i = dir * er;
        yr[first] = c * (c0r + c1r);
        yi[first] = c * (c0i + c1i);
        yr[first + 2] = c * (d0r + d1r);
        yi[first + 2] = c * (d0i + d1i);
        yr[first + 4] = c * (c0r - c1r);
        yi[first + 4] = c * (c0i - c1i);
        yr[first + 6] = c * (d0r - d1r);
        yi[first + 6] = c * (d0i - d1i);
    };
    dft4(ar, ai, xr, xi, 0);
    dft4(br, bi, xr, xi, 1);
}

constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where the first pass reads its input: eighth h of the values (n/8 each)
// from re(h) and im(h) on. The caller's arrays, or eighths placed apart.
struct Strided {
    const float* r;
    const float* i;
    int stride;
    const float* re(int h) const { return r + h * stride; }
    const float* im(int h) const { return i + h * stride; }
};

struct Eighths {
    const float* const* r;
    const float* const* i;
    const float* re(int h) const { return r[h]; }
    const float* im(int h) const { return i[h]; }
};

// Loads, transforms and transposes the tile of m.
template <typename Source>
__attribute__((always_inline)) inline void tile_load(const Source& src, int m, V8* yr, V8* yi, float dir, float c)
{
#pragma GCC unroll 8
    for (int h = 0; h < 8; ++h) {
        yr[h] = load<V8>(src.re(h) + 8 * m);
        yi[h] = load<V8>(src.im(h) + 8 * m);
    }
    dft8(yr, yi, dir, c);
    transpose8(yr);
    transpose8(yi);
}

__attribute__((always_inline)) inline void tile_load(const float* re, const float* im, int stride, int m, V8* yr,
                                                     V8* yi, float dir, float c)
{
    tile_load(Strided{re, im, stride}, m, yr, yi, dir, c);
}

__attribute__((always_inline)) inline void tile_store(float* re, float* im, int stride, int m, const V8* yr,
                                                      const V8* yi)
{
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
        store(re + kRev3[l] * stride + 8 * m, yr[l]);
        store(im + kRev3[l] * stride + 8 * m, yi[l]);
    }
}

// The same tile, loaded from a real trace whose samples pair up into the
// complex values z[j] = x[2j] + i x[2j + 1] of the transform.
__attribute__((always_inline)) inline void tile_load_pairs(const float* x, int stride, int m, V8* yr, V8* yi, float dir,
                                                           float c)
{
#pragma GCC unroll 8
    for (int h = 0; h < 8; ++h) {
        const float* p = x + 2 * (h * stride + 8 * m);
        const V8 a = load<V8>(p), b = load<V8>(p + 8);
        yr[h] = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        yi[h] = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
    }
    dft8(yr, yi, dir, c);
    transpose8(yr);
    transpose8(yi);
}

// The permutation and first stages from the paired samples of x (n complex
// values, 2n floats, not overlapping re and im) into re and im.
void permute_first_stages_from_pairs(const Plan& plan, const float* x, float* re, float* im, float dir, float c)
{
    const int stride = plan.n / 8;
    const uint32_t* p = plan.tilePairs.data();
    for (size_t k = 0; k < plan.tilePairs.size(); k += 2) {
        const int a = static_cast<int>(p[k]), b = static_cast<int>(p[k + 1]);
        V8 yr[8], yi[8];
        tile_load_pairs(x, stride, a, yr, yi, dir, c);
        tile_store(re, im, stride, b, yr, yi);
        if (a == b) continue;
        tile_load_pairs(x, stride, b, yr, yi, dir, c);
        tile_store(re, im, stride, a, yr, yi);
    }
}

void permute_first_stages(const Plan& plan, float* re, float* im, float dir, float c)
{
    const int stride = plan.n / 8;
    const uint32_t* p = plan.tilePairs.data();
    for (size_t k = 0; k < plan.tilePairs.size(); k += 2) {
        const int a = static_cast<int>(p[k]), b = static_cast<int>(p[k + 1]);
        V8 ar[8], ai[8];
        tile_load(re, im, stride, a, ar, ai, dir, c);
        if (a == b) {
            tile_store(re, im, stride, a, ar, ai);
            continue;
        }
        V8 br[8], bi[8];
        tile_load(re, im, stride, b, br, bi, dir, c);
        tile_store(re, im, stride, b, ar, ai);
        tile_store(re, im, stride, a, br, bi);
    }
}

// One radix-2 stage of span h over [0, len), from re and im into outRe and
// outIm (the same arrays, or ones not overlapping them).
template <typename V>
void radix2_stage(const float* re, const float* im, float* outRe, float* outIm, int len, int h, const float* wc,
                  const float* ws)
{
    constexpr int L = lanes<V>();
    for (int b = 0; b < len; b += 2 * h)
        for (int m = 0; m < h; m += L) {
            const float* r0 = re + b + m;
            const float* i0 = im + b + m;
            const V wr = load<V>(wc + h + m), wi = load<V>(ws + h + m);
            const V ar = load<V>(r0), ai = load<V>(i0), br = load<V>(r0 + h), bi = load<V>(i0 + h);
            const V tr = wr * br - wi * bi;
            const V ti = wr * bi + wi * br;
            float* o = outRe + b + m;
            float* p = outIm + b + m;
            store(o, ar + tr);
            store(p, ai + ti);
            store(o + h, ar - tr);
            store(p + h, ai - ti);
        }
}

// The twiddles of run k (0 ... 5: cosines and sines at h + m, at 2h + m and
// the cubes' at 2h + m) of the L positions from m of a radix-4 pass whose
// table tw (see Plan::radix4Store) holds runs of `TableLanes` values.
template <typename V, int TableLanes>
__attribute__((always_inline)) inline V twiddle_run(const float* tw, int m, int k)
{
    constexpr int L = lanes<V>();
    if constexpr (L <= TableLanes) {
        return load<V>(tw + 6 * m + k * L);
    } else {
        // Sixteen lanes: the runs of eight of the two groups of eight
        // positions, joined in registers (joined in memory, the vector's load
        // would wait for the two stores to retire).
        static_assert(L == 16 && TableLanes == 8, "two runs of eight");
        const V8 low = load<V8>(tw + 6 * m + k * 8);
        const V8 high = load<V8>(tw + 6 * (m + 8) + k * 8);
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
}

// Stages of spans h and 2h in one pass over [0, len). With w = exp(i dir pi
// m / 2h) the four values at m, m + h, m + 2h, m + 3h take the twiddles 1,
// w^2, w and w^3 (bit-reversed order), then a 4-point transform.
// From re and im into outRe and outIm as in radix2_stage. Negate: direction
// -1, whose sines are the negated ones of the table (negation is exact, and
// the compiler folds it into the products' signs).
template <typename V, bool Negate>
__attribute__((always_inline)) inline void radix4_stage(const float* re, const float* im, float* outRe,
                                                        float* outIm, int len, int h, const Twiddles& t, float dir)
{
    constexpr int L = lanes<V>();
    constexpr int TableLanes = L < 8 ? L : 8;
    const float* tw = t.radix4 + Plan::radix4Offset(h);
    for (int b = 0; b < len; b += 4 * h)
        for (int m = 0; m < h; m += L) {
            const float* r0 = re + b + m;
            const float* i0 = im + b + m;
            const V s1 = twiddle_run<V, TableLanes>(tw, m, 1);
            const V s2 = twiddle_run<V, TableLanes>(tw, m, 3);
            const V s3 = twiddle_run<V, TableLanes>(tw, m, 5);
            const V w1r = twiddle_run<V, TableLanes>(tw, m, 0), w1i = Negate ? -s1 : s1;
            const V w2r = twiddle_run<V, TableLanes>(tw, m, 2), w2i = Negate ? -s2 : s2;
            const V w3r = twiddle_run<V, TableLanes>(tw, m, 4), w3i = Negate ? -s3 : s3;
            const V x0r = load<V>(r0), x0i = load<V>(i0);
            const V x1r = load<V>(r0 + h), x1i = load<V>(i0 + h);
            const V x2r = load<V>(r0 + 2 * h), x2i = load<V>(i0 + 2 * h);
            const V x3r = load<V>(r0 + 3 * h), x3i = load<V>(i0 + 3 * h);
            const V t1r = w1r * x1r - w1i * x1i, t1i = w1r * x1i + w1i * x1r;
            const V t2r = w2r * x2r - w2i * x2i, t2i = w2r * x2i + w2i * x2r;
            const V t3r = w3r * x3r - w3i * x3i, t3i = w3r * x3i + w3i * x3r;
            const V a0r = x0r + t1r, a0i = x0i + t1i, a1r = x0r - t1r, a1i = x0i - t1i;
            const V ur = t2r + t3r, ui = t2i + t3i;
            const V vr = t2r - t3r, vi = t2i - t3i;
            // (i dir) v
            const V qr = -dir * vi, qi = dir * vr;
            float* o = outRe + b + m;
            float* p = outIm + b + m;
            store(o, a0r + ur);
            store(p, a0i + ui);
            store(o + 2 * h, a0r - ur);
            store(p + 2 * h, a0i - ui);
            store(o + h, a1r + qr);
            store(p + h, a1i + qi);
            store(o + 3 * h, a1r - qr);
            store(p + 3 * h, a1i - qi);
        }
}

#ifdef VELMORA_WIDE_KERNELS
// radix4_stage for spans h >= 16 in vectors of sixteen floats, where the
// processor has AVX-512: every lane takes the same operations.
[[VELMORA_WIDE]] void radix4_stage_wide(const float* re, const float* im, float* outRe, float* outIm, int len, int h,
                                        const Twiddles& t, float dir)
{
    if (dir < 0) radix4_stage<V16, true>(re, im, outRe, outIm, len, h, t, dir);
    else radix4_stage<V16, false>(re, im, outRe, outIm, len, h, t, dir);
}
#endif

void radix2_any(const float* re, const float* im, float* outRe, float* outIm, int len, int h, const float* wc,
                const float* ws)
{
    if (h >= 8) radix2_stage<V8>(re, im, outRe, outIm, len, h, wc, ws);
    else radix2_stage<V4>(re, im, outRe, outIm, len, h, wc, ws);
}

void radix4_any(const float* re, const float* im, float* outRe, float* outIm, int len, int h, const Twiddles& t,
                float dir)
{
#ifdef VELMORA_WIDE_KERNELS
    if (h >= 16 && wide_array_kernels()) {
        radix4_stage_wide(re, im, outRe, outIm, len, h, t, dir);
        return;
    }
#endif
    if (dir < 0) {
        if (h >= 8) radix4_stage<V8, true>(re, im, outRe, outIm, len, h, t, dir);
        else radix4_stage<V4, true>(re, im, outRe, outIm, len, h, t, dir);
    } else {
        if (h >= 8) radix4_stage<V8, false>(re, im, outRe, outIm, len, h, t, dir);
        else radix4_stage<V4, false>(re, im, outRe, outIm, len, h, t, dir);
    }
}

// Stages of spans hFirst, 2 hFirst, ... below hEnd over [0, len); an odd
// count starts with one radix-2 stage. hFirst >= 4. With outRe and outIm
// (not overlapping re and im) the last pass writes its results there
// instead of back into re and im.
void later_stages(float* re, float* im, int len, int hFirst, int hEnd, const Twiddles& t, float dir,
                  float* outRe = nullptr, float* outIm = nullptr)
{
    int count = 0;
    for (int h = hFirst; h < hEnd; h *= 2) ++count;
    int h = hFirst;
    if (count % 2) {
        const bool last = outRe && count == 1;
        radix2_any(re, im, last ? outRe : re, last ? outIm : im, len, h, t.c, t.s);
        h *= 2;
    }
    for (; h < hEnd; h *= 4) {
        const bool last = outRe && 4 * h >= hEnd;
        radix4_any(re, im, last ? outRe : re, last ? outIm : im, len, h, t, dir);
    }
}

constexpr int kBlock = 4096;
constexpr int kSubBlock = 1024;

// later_stages(re, im, len, 8, len) with len <= kBlock, the stages of spans
// below kSubBlock run sub-block by sub-block first (8 KB of values, which stay
// in the first-level cache with their twiddles), where that pairs the same
// stages into the same radix-4 passes: when log2(len / kSubBlock) is even.
// The last pass writes into outRe and outIm as in later_stages.
// hFirst 16 skips the radix-2 stage of span 8 where there is one (done by the
// caller).
void block_stages(float* re, float* im, int len, const Twiddles& t, float dir, float* outRe = nullptr,
                  float* outIm = nullptr, int hFirst = 8)
{
    int outer = 0;
    for (int s = kSubBlock; s < len; s *= 2) ++outer;
    if (outer == 0 || outer % 2) {
        later_stages(re, im, len, hFirst, len, t, dir, outRe, outIm);
        return;
    }
    for (int b = 0; b < len; b += kSubBlock) later_stages(re + b, im + b, kSubBlock, hFirst, kSubBlock, t, dir);
    later_stages(re, im, len, kSubBlock, len, t, dir, outRe, outIm);
}

// The permutation and first stages from re and im into the separate arrays
// outRe and outIm, tile by tile in the order of the sources, so that the two
// tiles sharing the cache lines of a row are loaded one after the other.
template <typename Source>
__attribute__((always_inline)) inline void permute_first_stages_into(const Plan& plan, const Source& src,
                                                                     float* outRe, float* outIm, float dir, float c)
{
    const int stride = plan.n / 8;
    const int midBits = log2_exact(plan.n) - 6;
    for (int m = 0; m < (1 << midBits); ++m) {
        V8 yr[8], yi[8];
        tile_load(src, m, yr, yi, dir, c);
        tile_store(outRe, outIm, stride, static_cast<int>(reverse_bits(static_cast<uint32_t>(m), midBits)), yr, yi);
    }
}

// The same, followed by the radix-2 stage of span 8 while the values are in
// registers, for n >= 256: the targets of tiles m and m + (number of tiles)/2
// are neighbours, the two halves of every span-8 butterfly, and their rows are
// whole cache lines. wc and ws are the twiddle tables of radix2_stage.
template <typename Source>
__attribute__((always_inline)) inline void permute_first_stages_span8_into(const Plan& plan, const Source& src,
                                                                           float* outRe, float* outIm, float dir,
                                                                           float c, const float* wc, const float* ws)
{
    const int stride = plan.n / 8;
    const int midBits = log2_exact(plan.n) - 6;
    const V8 wr = load<V8>(wc + 8), wi = load<V8>(ws + 8);
    for (int m = 0; m < (1 << (midBits - 1)); ++m) {
        V8 ar[8], ai[8], br[8], bi[8];
        tile_load(src, m, ar, ai, dir, c);
        tile_load(src, m + (1 << (midBits - 1)), br, bi, dir, c);
        const int target = static_cast<int>(reverse_bits(static_cast<uint32_t>(m), midBits));
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l) {
            // radix2_stage's butterfly
            const V8 tr = wr * br[l] - wi * bi[l];
            const V8 ti = wr * bi[l] + wi * br[l];
            float* o = outRe + kRev3[l] * stride + 8 * target;
            float* p = outIm + kRev3[l] * stride + 8 * target;
            store(o, ar[l] + tr);
            store(p, ai[l] + ti);
            store(o + 8, ar[l] - tr);
            store(p + 8, ai[l] - ti);
        }
    }
}

// Work arrays of one thread for transforms of 64 .. kBlock points: the values
// stay there from the first pass to the last, on 64-byte boundaries whatever
// the alignment of the caller's arrays. Where they lie matters: the first pass
// loads rows of the caller's arrays n/8 floats apart while it stores rows of
// the work arrays, the last pass the other way round, and a load whose address
// matches that of a store still in flight in its low 12 bits waits for it (4K
// aliasing). So the work arrays are placed about half a row distance (mod
// n/2 bytes) from both of the caller's arrays, the imaginary part 64 bytes
// past a page multiple from the real part.
struct WorkArrays {
    std::vector<float> store;
    float* page = nullptr;  // a 4 KB boundary in store
};

constexpr uintptr_t kPage = 4096;

void place_work_arrays(int n, const float* re, const float* im, float*& workRe, float*& workIm)
{
    thread_local WorkArrays w;
    if (w.page == nullptr) {
        constexpr size_t pageFloats = kPage / sizeof(float);
        w.store.assign(2 * static_cast<size_t>(kBlock) + 2 * pageFloats, 0.0f);
        float* p = w.store.data();
        p += (pageFloats - (reinterpret_cast<uintptr_t>(p) / sizeof(float)) % pageFloats) % pageFloats;
        w.page = p;
    }
    const uintptr_t period = std::min<uintptr_t>(kPage, static_cast<uintptr_t>(n) * sizeof(float) / 8);
    const uintptr_t r = reinterpret_cast<uintptr_t>(re) % kPage;
    const uintptr_t d = (reinterpret_cast<uintptr_t>(im) - reinterpret_cast<uintptr_t>(re)) % period;
    // d taken between -period/2 and period/2; the offset from re, period/2 +
    // d/2, is then at least period/4 from a multiple of the period, and so is
    // its offset from im, period/2 - d/2.
    const uintptr_t half = period / 2;
    const uintptr_t offset = d < half ? half + d / 2 : d / 2;
    const uintptr_t at = ((r + offset + 32) % kPage) & ~uintptr_t(63);
    workRe = w.page + at / sizeof(float);
    workIm = workRe + n + 64 / sizeof(float);
}

// The first pass of transform_through_work into the work arrays; with
// `span8`, followed by the radix-2 stage of span 8.
template <typename Source>
__attribute__((always_inline)) inline void first_pass_into(const Plan& plan, const Source& src, float* workRe,
                                                           float* workIm, float dir, const Twiddles& t, bool span8)
{
    if (span8) permute_first_stages_span8_into(plan, src, workRe, workIm, dir, plan.scale, t.c, t.s);
    else permute_first_stages_into(plan, src, workRe, workIm, dir, plan.scale);
}

template <typename Source>
void first_pass_narrow(const Plan& plan, const Source& src, float* workRe, float* workIm, float dir,
                       const Twiddles& t, bool span8)
{
    first_pass_into(plan, src, workRe, workIm, dir, t, span8);
}

#ifdef VELMORA_WIDE_KERNELS
// The same operations on the same eight-float vectors, compiled for
// AVX-512: its thirty-two vector registers hold the two tiles of the span-8
// pass (and a tile's sixteen values with the 8-point transform's
// temporaries), which in the sixteen of AVX2 go through memory.
template <typename Source>
[[VELMORA_WIDE]] void first_pass_wide(const Plan& plan, const Source& src, float* workRe, float* workIm, float dir,
                                      const Twiddles& t, bool span8)
{
    first_pass_into(plan, src, workRe, workIm, dir, t, span8);
}
#endif

// transform_contiguous for 64 <= n <= kBlock through the thread's work arrays;
// the first pass reads re and im (or the eighths of `src`, which it has read
// whole before the last pass writes re and im), the last writes them, the
// same operations in the same order.
template <typename Source>
void transform_through_work(const Plan& plan, int direction, const Source& src, float* re, float* im)
{
    const int n = plan.n;
    const float dir = direction == -1 ? -1.0f : 1.0f;
    const Twiddles t = plan.twiddles(direction);
    float *workRe, *workIm;
    place_work_arrays(n, re, im, workRe, workIm);
    // The stages after the first pass start with a radix-2 one of span 8 when
    // those in one block, or in one sub-block, are odd in number.
    int bits = log2_exact(n);
    if (n == kBlock) bits = log2_exact(kSubBlock);
    const bool span8 = n >= 256 && bits % 2 == 0;
#ifdef VELMORA_WIDE_KERNELS
    if (wide_array_kernels()) first_pass_wide(plan, src, workRe, workIm, dir, t, span8);
    else
#endif
        first_pass_narrow(plan, src, workRe, workIm, dir, t, span8);
    block_stages(workRe, workIm, n, t, dir, re, im, span8 ? 16 : 8);
}

void transform_through_work(const Plan& plan, int direction, float* re, float* im)
{
    transform_through_work(plan, direction, Strided{re, im, plan.n / 8}, re, im);
}

// With `pairs` (n >= 64 only) the input is not re and im but the paired
// samples of a real trace of 2n points, read by the first pass.
void transform_contiguous(const Plan& plan, int direction, float* re, float* im, const float* pairs = nullptr)
{
    const int n = plan.n;
    const float dir = direction == -1 ? -1.0f : 1.0f;
    const float c = plan.scale;
    const Twiddles t = plan.twiddles(direction);
    if (n < 64) {
        bit_reverse(plan, re, im);
        first_stages(re, im, n, dir, c);
        later_stages(re, im, n, 4, n, t, dir);
        return;
    }
    if (pairs) permute_first_stages_from_pairs(plan, pairs, re, im, dir, c);
    else permute_first_stages(plan, re, im, dir, c);
    const int block = std::min(n, kBlock);
    for (int b = 0; b < n; b += block) block_stages(re + b, im + b, block, t, dir);
    if (n > block) later_stages(re, im, n, block, n, t, dir);
}

// ---- column kernel -------------------------------------------------------------
// The same stages with rows as elements: every operation runs across the
// columns [c0, c0 + w) of the rows involved, with scalar twiddles.

// The columns in vectors of up to Max floats (16 only in the 512-bit forms
// below): every lane takes the same operations whatever the width.
template <int Max = 8, typename Op>
__attribute__((always_inline)) inline void across(int w, const Op& op)
{
    int c = 0;
#ifdef VELMORA_WIDE_KERNELS
    if constexpr (Max >= 16)
        for (; c + 16 <= w; c += 16) op.template run<V16>(c);
#endif
    for (; c + 8 <= w; c += 8) op.template run<V8>(c);
    for (; c + 4 <= w; c += 4) op.template run<V4>(c);
    for (; c < w; ++c) op.template run<float>(c);
}

struct SwapOp {
    float* a;
    float* b;
    template <typename V>
    void run(int c) const
    {
        const V x = load<V>(a + c), y = load<V>(b + c);
        store(a + c, y);
        store(b + c, x);
    }
};

struct ScaleOp {
    float* r;
    float* i;
    float s;
    template <typename V>
    void run(int c) const
    {
        store(r + c, load<V>(r + c) * s);
        store(i + c, load<V>(i + c) * s);
    }
};

// A butterfly from the rows (r0, i0) and (r1, i1) into (o0, p0) and (o1, p1),
// the same rows or rows that overlap none of them.
struct Radix2Op {
    const float *r0, *i0, *r1, *i1;
    float wr, wi;
    float *o0, *p0, *o1, *p1;
    Radix2Op(const float* r0, const float* i0, const float* r1, const float* i1, float wr, float wi, float* o0,
             float* p0, float* o1, float* p1)
        : r0(r0), i0(i0), r1(r1), i1(i1), wr(wr), wi(wi), o0(o0), p0(p0), o1(o1), p1(p1)
    {
    }
    // In place.
    Radix2Op(float* r0, float* i0, float* r1, float* i1, float wr, float wi)
        : Radix2Op(r0, i0, r1, i1, wr, wi, r0, i0, r1, i1)
    {
    }
    template <typename V>
    __attribute__((always_inline)) void run(int c) const
    {
        const V ar = load<V>(r0 + c), ai = load<V>(i0 + c), br = load<V>(r1 + c), bi = load<V>(i1 + c);
        const V tr = wr * br - wi * bi;
        const V ti = wr * bi + wi * br;
        store(o0 + c, ar + tr);
        store(p0 + c, ai + ti);
        store(o1 + c, ar - tr);
        store(p1 + c, ai - ti);
    }
};

// From the rows r[q], i[q] into outR[q], outI[q] (the same rows, or rows
// that overlap none of them).
struct Radix4Op {
    const float* r[4];
    const float* i[4];
    float* outR[4];
    float* outI[4];
    float w1r, w1i, w2r, w2i, w3r, w3i, dir, scale;
    template <typename V>
    __attribute__((always_inline)) void run(int c) const
    {
        const V x0r = load<V>(r[0] + c), x0i = load<V>(i[0] + c);
        const V x1r = load<V>(r[1] + c), x1i = load<V>(i[1] + c);
        const V x2r = load<V>(r[2] + c), x2i = load<V>(i[2] + c);
        const V x3r = load<V>(r[3] + c), x3i = load<V>(i[3] + c);
        const V t1r = w1r * x1r - w1i * x1i, t1i = w1r * x1i + w1i * x1r;
        const V t2r = w2r * x2r - w2i * x2i, t2i = w2r * x2i + w2i * x2r;
        const V t3r = w3r * x3r - w3i * x3i, t3i = w3r * x3i + w3i * x3r;
        const V a0r = x0r + t1r, a0i = x0i + t1i, a1r = x0r - t1r, a1i = x0i - t1i;
        const V ur = t2r + t3r, ui = t2i + t3i;
        const V vr = t2r - t3r, vi = t2i - t3i;
        const V qr = -dir * vi, qi = dir * vr;
        store(outR[0] + c, scale * (a0r + ur));
        store(outI[0] + c, scale * (a0i + ui));
        store(outR[2] + c, scale * (a0r - ur));
        store(outI[2] + c, scale * (a0i - ui));
        store(outR[1] + c, scale * (a1r + qr));
        store(outI[1] + c, scale * (a1i + qi));
        store(outR[3] + c, scale * (a1r - qr));
        store(outI[3] + c, scale * (a1i - qi));
    }
};

// The three twiddles of the radix-4 butterfly m of span h, for Radix4Op and
// FirstBinRadix4Op.
template <typename Op>
inline void set_twiddles(Op& op, const float* wc, const float* ws, const Twiddles& t, int h, int m)
{
    op.w1r = wc[h + m];
    op.w1i = ws[h + m];
    op.w2r = wc[2 * h + m];
    op.w2i = ws[2 * h + m];
    op.w3r = t.c3[2 * h + m];
    op.w3i = t.s3[2 * h + m];
}

// What each column kernel reads of the plan for one direction: the length,
// the sign, the inverse's scale, the cosine and sine tables and the radix-4
// twiddles.
struct ColumnPassTables {
    int n;
    float dir;
    float c;
    const float* wc;
    const float* ws;
    Twiddles t;
};

ColumnPassTables column_pass_tables(const Plan& plan, int direction)
{
    return {plan.n, direction == -1 ? -1.0f : 1.0f, plan.scale, plan.cosines.data(), plan.sin_table(direction),
            plan.twiddles(direction)};
}

void transform_column_strip(const Plan& plan, int direction, float* const* re, float* const* im, int c0, int w)
{
    const auto [n, dir, c, wc, ws, t] = column_pass_tables(plan, direction);

    const uint32_t* s = plan.swaps.data();
    for (size_t k = 0; k < plan.swaps.size(); k += 2) {
        across(w, SwapOp{re[s[k]] + c0, re[s[k + 1]] + c0});
        across(w, SwapOp{im[s[k]] + c0, im[s[k + 1]] + c0});
    }

    if (n == 2) {
        across(w, Radix2Op{re[0] + c0, im[0] + c0, re[1] + c0, im[1] + c0, 1.0f, 0.0f});
        across(w, ScaleOp{re[0] + c0, im[0] + c0, c});
        across(w, ScaleOp{re[1] + c0, im[1] + c0, c});
        return;
    }
    // Spans 1 and 2 with the scaling: the radix-4 pass of h = 1 (twiddles 1).
    int h = 1;
    for (; h * 4 <= n; h *= 4) {
        const float scale = h == 1 ? c : 1.0f;
        for (int b = 0; b < n; b += 4 * h)
            for (int m = 0; m < h; ++m) {
                Radix4Op op;
                for (int q = 0; q < 4; ++q) {
                    op.r[q] = op.outR[q] = re[b + m + q * h] + c0;
                    op.i[q] = op.outI[q] = im[b + m + q * h] + c0;
                }
                set_twiddles(op, wc, ws, t, h, m);
                op.dir = dir;
                op.scale = scale;
                across(w, op);
            }
    }
    if (h < n)  // one span left
        for (int m = 0; m < h; ++m)
            across(w, Radix2Op{re[m] + c0, im[m] + c0, re[m + h] + c0, im[m + h] + c0, wc[h + m], ws[h + m]});
}

// transform_column_strip over the columns [c0, c0 + w), w <= kTile, through
// packed work rows of kTile floats: the first pass reads the grid's rows in
// bit-reversed order (the permutation costs no pass of its own), the middle
// passes run on the work rows, and the last writes the results back into the
// grid. Every column gets the same operations in the same order, and the same
// vector widths as in transform_column_strip, as long as c0 minus the first
// column lies a multiple of 8 apart. n >= 16.
constexpr int kTile = 64;

void transform_column_tile(const Plan& plan, int direction, float* const* re, float* const* im, int c0, int w,
                           float* workRe, float* workIm)
{
    const auto [n, dir, c, wc, ws, t] = column_pass_tables(plan, direction);
    const uint32_t* rev = plan.reversal.data();
    int h = 1;
    for (; h * 4 <= n; h *= 4) {
        const bool first = h == 1;
        const bool last = 4 * h == n;
        for (int b = 0; b < n; b += 4 * h)
            for (int m = 0; m < h; ++m) {
                Radix4Op op;
                for (int q = 0; q < 4; ++q) {
                    const int row = b + m + q * h;
                    op.r[q] = first ? re[rev[row]] + c0 : workRe + kTile * row;
                    op.i[q] = first ? im[rev[row]] + c0 : workIm + kTile * row;
                    op.outR[q] = last ? re[row] + c0 : workRe + kTile * row;
                    op.outI[q] = last ? im[row] + c0 : workIm + kTile * row;
                }
                set_twiddles(op, wc, ws, t, h, m);
                op.dir = dir;
                op.scale = first ? c : 1.0f;
                if (w == kTile) {
                    for (int k = 0; k < kTile; k += 8) op.run<V8>(k);
                } else {
                    across(w, op);
                }
            }
    }
    if (h < n)  // one span left
        for (int m = 0; m < h; ++m)
            across(w, Radix2Op(workRe + kTile * m, workIm + kTile * m, workRe + kTile * (m + h), workIm + kTile * (m + h), wc[h + m],
                               ws[h + m], re[m] + c0, im[m] + c0, re[m + h] + c0, im[m + h] + c0));
}

// The radix-4 passes that transform_column_tile_split runs in phase A: half
// of them, rounded up.
constexpr int split_passes(int passes) { return (passes + 1) / 2; }

// The butterfly across the w columns of a tile, as transform_column_tile runs it.
template <int Max>
__attribute__((always_inline)) inline void run_tile(const Radix4Op& op, int w)
{
#ifdef VELMORA_WIDE_KERNELS
    if constexpr (Max >= 16) {
        if (w == kTile) {
            for (int k = 0; k < kTile; k += 16) op.run<V16>(k);
            return;
        }
    }
#endif
    if (w == kTile) {
        for (int k = 0; k < kTile; k += 8) op.run<V8>(k);
    } else {
        across<Max>(w, op);
    }
}

// transform_column_tile for n >= 64 in two phases, each of which reads its
// rows once and writes them once, so that a tile's values cross the cache
// levels twice instead of once per pass. The radix-4 passes of spans h below
// S (a power of four) combine rows within blocks of S consecutive rows, the
// later passes (and a last radix-2 one) rows of the same residue modulo S.
// Phase A runs the first passes block by block (the first reading the
// grid's rows in bit-reversed order, the middle ones in the packed block
// rows), the last of them writing row r of the transform to work row
// (r mod S) n/S + r/S; phase B then runs the later passes residue by residue
// on n/S consecutive work rows, the last writing the grid. Every butterfly is
// the one transform_column_tile runs, with the same operands, only their
// order changes.
// One radix-4 pass of span h over the rows [begin, end) of phase A of
// transform_column_tile_split: from the grid's rows in bit-reversed order
// (First) or the block rows, into the work rows (Last) or the block rows.
template <int Max, bool First, bool Last>
__attribute__((always_inline)) inline void split_pass_a(const Plan& plan, float dir, float c, const float* wc, const float* ws, const Twiddles& t,
                  float* const* re, float* const* im, int c0, int w, int begin, int end, int h, float* blockRe,
                  float* blockIm, float* workRe, float* workIm, int S, int shift, int stride)
{
    const uint32_t* rev = plan.reversal.data();
    const int group = plan.n / S;
    for (int b = begin; b < end; b += 4 * h)
        for (int m = 0; m < h; ++m) {
            Radix4Op op;
            for (int q = 0; q < 4; ++q) {
                const int row = b + m + q * h;
                const int local = stride * (row - begin);
                const int slot = stride * ((row & (S - 1)) * group + (row >> shift));
                op.r[q] = First ? re[rev[row]] + c0 : blockRe + local;
                op.i[q] = First ? im[rev[row]] + c0 : blockIm + local;
                op.outR[q] = Last ? workRe + slot : blockRe + local;
                op.outI[q] = Last ? workIm + slot : blockIm + local;
            }
            set_twiddles(op, wc, ws, t, h, m);
            op.dir = dir;
            op.scale = First ? c : 1.0f;
            run_tile<Max>(op, w);
        }
}

// One radix-4 pass of span h of phase B for the rows of residue r modulo S,
// which lie in the consecutive work rows from (groupRe, groupIm) on: into
// those, or into the grid (Last).
template <int Max, bool Last>
__attribute__((always_inline)) inline void split_pass_b(float dir, const float* wc, const float* ws, const Twiddles& t, float* const* re, float* const* im,
                  int c0, int w, int n, int r, int h, float* groupRe, float* groupIm, int S, int shift, int stride)
{
    for (int b = 0; b < n; b += 4 * h)
        for (int m = r; m < h; m += S) {
            Radix4Op op;
            for (int q = 0; q < 4; ++q) {
                const int row = b + m + q * h;
                op.r[q] = groupRe + stride * (row >> shift);
                op.i[q] = groupIm + stride * (row >> shift);
                op.outR[q] = Last ? re[row] + c0 : groupRe + stride * (row >> shift);
                op.outI[q] = Last ? im[row] + c0 : groupIm + stride * (row >> shift);
            }
            set_twiddles(op, wc, ws, t, h, m);
            op.dir = dir;
            op.scale = 1.0f;
            run_tile<Max>(op, w);
        }
}

// The tile is w columns wide, its work and block rows `stride` floats apart
// (kTile, or more for a wider last tile).
template <int Max>
__attribute__((always_inline)) inline void column_tile_split(const Plan& plan, int direction, float* const* re,
                                                             float* const* im, int c0, int w, float* workRe,
                                                             float* workIm, float* blockRe, float* blockIm, int stride)
{
    const auto [n, dir, c, wc, ws, t] = column_pass_tables(plan, direction);
    int passes = 0;
    while (4 << (2 * passes) <= n) ++passes;
    const bool radix2 = (1 << (2 * passes)) < n;
    const int lower = split_passes(passes);  // at least 2, below passes
    const int S = 1 << (2 * lower);
    const int group = n / S;
    const int shift = 2 * lower;
    for (int block = 0; block < n; block += S) {
        split_pass_a<Max, true, false>(plan, dir, c, wc, ws, t, re, im, c0, w, block, block + S, 1, blockRe, blockIm,
                                  workRe, workIm, S, shift, stride);
        int h = 4;
        for (int pass = 1; pass + 1 < lower; ++pass, h *= 4)
            split_pass_a<Max, false, false>(plan, dir, c, wc, ws, t, re, im, c0, w, block, block + S, h, blockRe, blockIm,
                                       workRe, workIm, S, shift, stride);
        split_pass_a<Max, false, true>(plan, dir, c, wc, ws, t, re, im, c0, w, block, block + S, h, blockRe, blockIm,
                                  workRe, workIm, S, shift, stride);
    }
    for (int r = 0; r < S; ++r) {
        float* groupRe = workRe + stride * r * group;
        float* groupIm = workIm + stride * r * group;
        int h = S;
        for (int pass = lower; pass < passes; ++pass, h *= 4) {
            if (pass == passes - 1 && !radix2)
                split_pass_b<Max, true>(dir, wc, ws, t, re, im, c0, w, n, r, h, groupRe, groupIm, S, shift, stride);
            else
                split_pass_b<Max, false>(dir, wc, ws, t, re, im, c0, w, n, r, h, groupRe, groupIm, S, shift, stride);
        }
        if (radix2)  // h = n/2
            for (int m = r; m < h; m += S)
                across<Max>(w, Radix2Op(groupRe + stride * (m >> shift), groupIm + stride * (m >> shift),
                                   groupRe + stride * ((m + h) >> shift), groupIm + stride * ((m + h) >> shift),
                                   wc[h + m], ws[h + m], re[m] + c0, im[m] + c0, re[m + h] + c0, im[m + h] + c0));
    }
}

void transform_column_tile_split(const Plan& plan, int direction, float* const* re, float* const* im, int c0, int w,
                                 float* workRe, float* workIm, float* blockRe, float* blockIm, int stride)
{
    column_tile_split<8>(plan, direction, re, im, c0, w, workRe, workIm, blockRe, blockIm, stride);
}

#ifdef VELMORA_WIDE_KERNELS
// The same in vectors of sixteen floats, where the processor has AVX-512.
[[VELMORA_WIDE]] void transform_column_tile_split_wide(const Plan& plan, int direction, float* const* re,
                                                       float* const* im, int c0, int w, float* workRe,
                                                       float* workIm, float* blockRe, float* blockIm, int stride)
{
    column_tile_split<16>(plan, direction, re, im, c0, w, workRe, workIm, blockRe, blockIm, stride);
}
#endif

// ---- real transforms -----------------------------------------------------------
// A real trace x of n = 2h points is transformed as the complex trace
// z[j] = x[2j] + i x[2j + 1] of h points. With Z = the scaled transform of z,
// E = (Z[k] + conj Z[h - k]) / 2, O = -i (Z[k] - conj Z[h - k]) / 2 and
// w = exp(i dir pi k / h):  X[k] = (E + w O) / sqrt 2 and
// X[h - k] = conj(E - w O) / sqrt 2. The inverse runs the same steps back.
// Both walk k up and h - k down together, eight at a time.

inline V8 reversed(V8 v) { return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
inline float reversed(float v) { return v; }

// Bins k .. k + L - 1 and h - k - L + 1 .. h - k of the forward step; with
// Mirror also their conjugates at n - k and n - (h - k) = h + k.
template <typename V, bool Mirror = false>
inline void split_bins(float* re, float* im, int h, int k, const float* wc, const float* ws, float half)
{
    constexpr int L = lanes<V>();
    const int kk = h - k - (L - 1);
    const V ar = load<V>(re + k), ai = load<V>(im + k);
    const V cr = reversed(load<V>(re + kk)), ci = reversed(load<V>(im + kk));
    const V wr = load<V>(wc + h + k), wi = load<V>(ws + h + k);
    const V er = half * (ar + cr), ei = half * (ai - ci);
    const V orr = half * (ai + ci), oi = half * (cr - ar);
    const V tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    const V xr = er + tr, xi = ei + ti;
    const V yr = er - tr, yi = ti - ei;  // bins h - k, reversed
    store(re + k, xr);
    store(im + k, xi);
    store(re + kk, reversed(yr));
    store(im + kk, reversed(yi));
    if (Mirror) {
        store(re + 2 * h - k - (L - 1), reversed(xr));
        store(im + 2 * h - k - (L - 1), -reversed(xi));
        store(re + h + k, yr);
        store(im + h + k, -yi);
    }
}

template <bool Mirror = false>
void split_real_spectrum(const Plan& plan, int direction, float* re, float* im)
{
    const int h = plan.n / 2;
    const float* wc = plan.cosines.data();
    const float* ws = plan.sin_table(direction);
    const float s = static_cast<float>(std::sqrt(0.5));
    const float half = 0.5f * s;
    const float z0r = re[0], z0i = im[0];
    re[0] = s * (z0r + z0i);
    im[0] = 0.0f;
    re[h] = s * (z0r - z0i);
    im[h] = 0.0f;
    int k = 1;
    for (; k + 7 < h - k - 7; k += 8) split_bins<V8, Mirror>(re, im, h, k, wc, ws, half);
    for (; k < h - k; ++k) split_bins<float, Mirror>(re, im, h, k, wc, ws, half);
    if (k == h - k) {  // the middle bin pairs with itself
        const float ar = re[k], ai = im[k];
        const float wr = wc[h + k], wi = ws[h + k];
        const float er = half * (ar + ar), orr = half * (ai + ai);
        re[k] = er - wi * 0.0f + wr * orr;
        im[k] = wi * orr;
        if (Mirror) {
            re[h + k] = re[k];
            im[h + k] = -im[k];
        }
    }
}

// Bins k .. k + L - 1 and h - k - L + 1 .. h - k of the inverse step.
template <typename V>
inline void merge_bins(float* re, float* im, int h, int k, const float* wc, const float* ws, float s)
{
    constexpr int L = lanes<V>();
    const int kk = h - k - (L - 1);
    const V ar = load<V>(re + k), ai = load<V>(im + k);
    const V cr = reversed(load<V>(re + kk)), ci = reversed(load<V>(im + kk));
    const V wr = load<V>(wc + h + k), wi = load<V>(ws + h + k);
    // F = X[k] + conj X[h - k], G = (X[k] - conj X[h - k]) w
    const V fr = ar + cr, fi = ai - ci;
    const V dr = ar - cr, di = ai + ci;
    const V gr = dr * wr - di * wi, gi = dr * wi + di * wr;
    // Z[k] = s (F + i G), Z[h - k] = s (conj F + i conj G)
    store(re + k, s * (fr - gi));
    store(im + k, s * (fi + gr));
    store(re + kk, reversed(s * (fr + gi)));
    store(im + kk, reversed(s * (gr - fi)));
}

void merge_real_spectrum(const Plan& plan, int direction, float* re, float* im)
{
    const int h = plan.n / 2;
    const float* wc = plan.cosines.data();
    const float* ws = plan.sin_table(direction);
    const float s = static_cast<float>(std::sqrt(0.5));
    const float x0 = re[0], xh = re[h];
    re[0] = s * (x0 + xh);
    im[0] = s * (x0 - xh);
    int k = 1;
    for (; k + 7 < h - k - 7; k += 8) merge_bins<V8>(re, im, h, k, wc, ws, s);
    for (; k < h - k; ++k) merge_bins<float>(re, im, h, k, wc, ws, s);
    if (k == h - k) {
        const float ar = re[k], ai = im[k];
        const float wr = wc[h + k], wi = ws[h + k];
        const float fr = ar + ar, di = ai + ai;
        const float gr = -di * wi, gi = di * wr;
        re[k] = s * (fr - gi);
        im[k] = s * gr;
    }
}

// Runs `work` with the plan of length n (2^bits).
template <typename Work>
void with_plan(int bits, Work work)
{
    if (bits <= kMaxCachedBits) {
        work(*cached_plan(bits));
        return;
    }
    const std::unique_ptr<Plan> plan = build_plan(1 << bits);
    work(*plan);
}

// The size rule: 4, doubled while below n (n limited to the largest size).
int32_t size_for(int64_t n)
{
    int64_t size = 4;
    while (size < n && size < FFT_1D::kMaxSize) size *= 2;
    return static_cast<int32_t>(size);
}

// The real transform of FFT_1D::transform_real for a valid length n and
// count <= n; with `mirror` re and im hold n values and bins n/2 + 1 .. n - 1
// get the conjugates of bins n/2 - 1 .. 1.
void real_forward(int direction, int n, const float* x, int64_t count, float* re, float* im, bool mirror)
{
    const int h = n / 2;
    const int bits = log2_exact(n);
    // A whole trace of at least 128 points goes straight into the first
    // pass of the half-length transform, unless it overlaps the output.
    const auto* begin = reinterpret_cast<const char*>(x);
    const auto* end = begin + static_cast<size_t>(count) * sizeof(float);
    const auto apart = [&](const float* a) {
        const auto* p = reinterpret_cast<const char*>(a);
        return end <= p || p + static_cast<size_t>(h) * sizeof(float) <= begin;
    };
    if (count == n && h >= 64 && apart(re) && apart(im)) {
        with_plan(bits - 1, [&](const Plan& plan) { transform_contiguous(plan, direction, re, im, x); });
    } else {
        const int64_t pairs = count / 2;
        int64_t j = 0;
        for (; j + 8 <= pairs; j += 8) {
            const V8 a = load<V8>(x + 2 * j), b = load<V8>(x + 2 * j + 8);
            store(re + j, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
            store(im + j, __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
        }
        for (; j < pairs; ++j) {
            re[j] = x[2 * j];
            im[j] = x[2 * j + 1];
        }
        if (count % 2) {
            re[j] = x[2 * j];
            im[j] = 0.0f;
            ++j;
        }
        std::fill(re + j, re + h, 0.0f);
        std::fill(im + j, im + h, 0.0f);
        FFT_1D::transform(direction, h, re, im);
    }
    with_plan(bits, [&](const Plan& plan) {
        if (mirror) split_real_spectrum<true>(plan, direction, re, im);
        else split_real_spectrum(plan, direction, re, im);
    });
}

}  // namespace

// ============================================================================

void FFT_1D::transform(int direction, int n, float* re, float* im)
{
    const int bits = log2_exact(n);
    if (bits < 0 || !re || !im) {
        VELMORA_REPORT("FFT_1D::transform needs a power-of-two length and two arrays");
        return;
    }
    if (n == 1) return;
    if (n == 2) {
        const float c = scale_for(2);
        const float r0 = re[0], i0 = im[0];
        re[0] = c * (r0 + re[1]);
        im[0] = c * (i0 + im[1]);
        re[1] = c * (r0 - re[1]);
        im[1] = c * (i0 - im[1]);
        return;
    }
    // Arrays that overlap each other are transformed in place as before.
    const auto r = reinterpret_cast<uintptr_t>(re), i = reinterpret_cast<uintptr_t>(im);
    const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(float);
    const bool apart = r + bytes <= i || i + bytes <= r;
    if (n >= 64 && n <= kBlock && apart) {
        transform_through_work(*cached_plan(bits), direction, re, im);
        return;
    }
    with_plan(bits, [&](const Plan& plan) { transform_contiguous(plan, direction, re, im); });
}

bool FFT_1D::transform_from_eighths(int direction, int n, const float* const* blocksRe,
                                    const float* const* blocksIm, float* re, float* im)
{
    const int bits = log2_exact(n);
    if (bits < 6 || n > kBlock) return false;
    transform_through_work(*cached_plan(bits), direction, Eighths{blocksRe, blocksIm}, re, im);
    return true;
}

void FFT_1D::transform_real(int direction, int n, const float* x, int64_t count, float* re, float* im)
{
    const int bits = log2_exact(n);
    if (bits < 2 || !re || !im || count < 0 || (count > 0 && !x)) {
        VELMORA_REPORT("FFT_1D::transform_real needs a power-of-two length of at least 4 and its arrays");
        return;
    }
    real_forward(direction, n, x, std::min<int64_t>(count, n), re, im, false);
}

void FFT_1D::transform_real_inverse(int direction, int n, float* re, float* im, float* x, int64_t count)
{
    const int bits = log2_exact(n);
    if (bits < 2 || !re || !im || count < 0 || (count > 0 && !x)) {
        VELMORA_REPORT("FFT_1D::transform_real_inverse needs a power-of-two length of at least 4 and its arrays");
        return;
    }
    const int h = n / 2;
    count = std::min<int64_t>(count, n);
    with_plan(bits, [&](const Plan& plan) { merge_real_spectrum(plan, direction, re, im); });
    transform(direction, h, re, im);
    const int64_t pairs = count / 2;
    int64_t j = 0;
    for (; j + 8 <= pairs; j += 8) {
        const V8 a = load<V8>(re + j), b = load<V8>(im + j);
        store(x + 2 * j, __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11));
        store(x + 2 * j + 8, __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15));
    }
    for (; j < pairs; ++j) {
        x[2 * j] = re[j];
        x[2 * j + 1] = im[j];
    }
    if (count % 2) x[count - 1] = re[pairs];
}

void FFT_1D::transform_columns(int direction, int n, float* const* re, float* const* im, int column, int width)
{
    const int bits = log2_exact(n);
    if (bits < 0 || !re || !im || column < 0 || width < 0) {
        VELMORA_REPORT("FFT_1D::transform_columns needs a power-of-two length and two grids");
        return;
    }
    if (n == 1 || width == 0) return;
    // The columns run in tiles of 64 through packed work rows (see
    // transform_column_tile): the rows of a grid lie a power of two apart,
    // which would map the tile's rows onto a few cache sets. The imaginary
    // rows start 64 bytes past a page multiple from the real ones.
    if (n >= 16) {
        thread_local std::vector<float> tile;
        // From 64 rows on, a last tile of at most kTile + 8 columns is not
        // split into two (the second would cost nearly as much as a whole
        // one): its rows are kTile + 8 floats apart.
        constexpr int kWideTile = kTile + 8;
        constexpr size_t kPageFloats = kPage / sizeof(float);
        const size_t rows = n >= 64 ? (kWideTile * static_cast<size_t>(n) + kPageFloats - 1) / kPageFloats * kPageFloats
                                    : kTile * static_cast<size_t>(n);
        // Blocks of transform_column_tile_split.
        const size_t block = n >= 64 ? kWideTile * (size_t(1) << (2 * split_passes(bits / 2))) : 0;
        tile.resize(2 * rows + 2 * block + 3 * 64 / sizeof(float) + 16);
        float* workRe = tile.data();
        workRe += (16 - (reinterpret_cast<uintptr_t>(workRe) / sizeof(float)) % 16) % 16;
        float* workIm = workRe + rows + 64 / sizeof(float);
        float* blockRe = workIm + rows + 64 / sizeof(float);
        float* blockIm = blockRe + block + 64 / sizeof(float);
#ifdef VELMORA_WIDE_KERNELS
        const bool wide = wide_array_kernels();
#endif
        with_plan(bits, [&](const Plan& plan) {
            for (int c = column; c < column + width;) {
                int w = std::min(kTile, column + width - c);
                if (n >= 64) {
                    if (column + width - c <= kWideTile) w = column + width - c;
                    const int stride = w > kTile ? kWideTile : kTile;
#ifdef VELMORA_WIDE_KERNELS
                    if (wide) {
                        transform_column_tile_split_wide(plan, direction, re, im, c, w, workRe, workIm, blockRe,
                                                         blockIm, stride);
                        c += w;
                        continue;
                    }
#endif
                    transform_column_tile_split(plan, direction, re, im, c, w, workRe, workIm, blockRe, blockIm,
                                                stride);
                } else {
                    transform_column_tile(plan, direction, re, im, c, w, workRe, workIm);
                }
                c += w;
            }
        });
        if (tile.size() > (size_t(4) << 20)) std::vector<float>().swap(tile);
        return;
    }
    // Short columns run in strips of 64, each copied into a packed work
    // block first.
    constexpr int kStrip = 64;
    thread_local std::vector<float> block;
    thread_local std::vector<float*> rowsRe, rowsIm;
    block.resize(2 * static_cast<size_t>(n) * kStrip);
    rowsRe.resize(static_cast<size_t>(n));
    rowsIm.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rowsRe[i] = block.data() + static_cast<size_t>(i) * kStrip;
        rowsIm[i] = block.data() + (static_cast<size_t>(n) + i) * kStrip;
    }
    with_plan(bits, [&](const Plan& plan) {
        for (int c = column; c < column + width; c += kStrip) {
            const int w = std::min(kStrip, column + width - c);
            const size_t bytes = static_cast<size_t>(w) * sizeof(float);
            for (int i = 0; i < n; ++i) {
                std::memcpy(rowsRe[i], re[i] + c, bytes);
                std::memcpy(rowsIm[i], im[i] + c, bytes);
            }
            transform_column_strip(plan, direction, rowsRe.data(), rowsIm.data(), 0, w);
            for (int i = 0; i < n; ++i) {
                std::memcpy(re[i] + c, rowsRe[i], bytes);
                std::memcpy(im[i] + c, rowsIm[i], bytes);
            }
        }
    });
    // A block of more than 16 MB is not kept for the next call.
    if (block.size() > (size_t(4) << 20)) {
        std::vector<float>().swap(block);
        std::vector<float*>().swap(rowsRe);
        std::vector<float*>().swap(rowsIm);
    }
}

namespace {

// Output 0 of Radix4Op (the butterfly of m = 0), from four rows into `out`.
struct FirstBinRadix4Op {
    const float* r[4];
    const float* i[4];
    float* outR;
    float* outI;
    float w1r, w1i, w2r, w2i, w3r, w3i, scale;
    template <typename V>
    __attribute__((always_inline)) void run(int c) const
    {
        const V x0r = load<V>(r[0] + c), x0i = load<V>(i[0] + c);
        const V x1r = load<V>(r[1] + c), x1i = load<V>(i[1] + c);
        const V x2r = load<V>(r[2] + c), x2i = load<V>(i[2] + c);
        const V x3r = load<V>(r[3] + c), x3i = load<V>(i[3] + c);
        const V t1r = w1r * x1r - w1i * x1i, t1i = w1r * x1i + w1i * x1r;
        const V t2r = w2r * x2r - w2i * x2i, t2i = w2r * x2i + w2i * x2r;
        const V t3r = w3r * x3r - w3i * x3i, t3i = w3r * x3i + w3i * x3r;
        const V a0r = x0r + t1r, a0i = x0i + t1i;
        const V ur = t2r + t3r, ui = t2i + t3i;
        store(outR + c, scale * (a0r + ur));
        store(outI + c, scale * (a0i + ui));
    }
};

// Output 0 of Radix2Op.
struct FirstBinRadix2Op {
    const float *r0, *i0, *r1, *i1;
    float* outR;
    float* outI;
    float wr, wi;
    template <typename V>
    __attribute__((always_inline)) void run(int c) const
    {
        const V ar = load<V>(r0 + c), ai = load<V>(i0 + c), br = load<V>(r1 + c), bi = load<V>(i1 + c);
        const V tr = wr * br - wi * bi;
        const V ti = wr * bi + wi * br;
        store(outR + c, ar + tr);
        store(outI + c, ai + ti);
    }
};

// The passes of transform_columns_first_bin over the packed work rows, in
// vectors of up to Max floats.
template <int Max>
__attribute__((always_inline)) inline void first_bin_passes(const Plan& plan, int direction, int n, int bits,
                                                            const float* const* re, const float* const* im,
                                                            int column, int width, float* workRe, float* workIm)
{
    const size_t w = static_cast<size_t>(width);
    const float c = plan.scale;
    const float* wc = plan.cosines.data();
    const float* ws = plan.sin_table(direction);
    const Twiddles t = plan.twiddles(direction);
    // Span 1 from the input rows in bit-reversed order, with the scaling.
    int values = n / 4;
    for (int k = 0; k < values; ++k) {
        FirstBinRadix4Op op;
        for (int q = 0; q < 4; ++q) {
            const uint32_t row = reverse_bits(static_cast<uint32_t>(4 * k + q), bits);
            op.r[q] = re[row] + column;
            op.i[q] = im[row] + column;
        }
        op.outR = workRe + k * w;
        op.outI = workIm + k * w;
        set_twiddles(op, wc, ws, t, 1, 0);
        op.scale = c;
        across<Max>(width, op);
    }
    int h = 4;
    for (; h * 4 <= n; h *= 4) {
        values /= 4;
        for (int k = 0; k < values; ++k) {
            FirstBinRadix4Op op;
            for (int q = 0; q < 4; ++q) {
                op.r[q] = workRe + (4 * k + q) * w;
                op.i[q] = workIm + (4 * k + q) * w;
            }
            op.outR = workRe + k * w;
            op.outI = workIm + k * w;
            set_twiddles(op, wc, ws, t, h, 0);
            op.scale = 1.0f;
            across<Max>(width, op);
        }
    }
    if (h < n)  // one span left: two values
        across<Max>(width, FirstBinRadix2Op{workRe, workIm, workRe + w, workIm + w, workRe, workIm, wc[h], ws[h]});
}

void first_bin_passes_narrow(const Plan& plan, int direction, int n, int bits, const float* const* re,
                             const float* const* im, int column, int width, float* workRe, float* workIm)
{
    first_bin_passes<8>(plan, direction, n, bits, re, im, column, width, workRe, workIm);
}

#ifdef VELMORA_WIDE_KERNELS
[[VELMORA_WIDE]] void first_bin_passes_wide(const Plan& plan, int direction, int n, int bits, const float* const* re,
                                            const float* const* im, int column, int width, float* workRe,
                                            float* workIm)
{
    first_bin_passes<16>(plan, direction, n, bits, re, im, column, width, workRe, workIm);
}
#endif

}  // namespace

void FFT_1D::transform_columns_first_bin(int direction, int n, const float* const* re, const float* const* im,
                                         int column, int width, float* outRe, float* outIm)
{
    const int bits = log2_exact(n);
    if (bits < 2 || !re || !im || !outRe || !outIm || column < 0 || width < 0) {
        VELMORA_REPORT("FFT_1D::transform_columns_first_bin needs a power-of-two length of at least 4");
        return;
    }
    if (width == 0) return;
    // Bin 0 is the tree of the butterflies of m = 0 of every stage: after the
    // bit reversal row r holds row rev(r), and each stage of span h leaves
    // its results at the rows that are multiples of 4h (2h for the last
    // radix-2 stage), kept here packed, one row of `width` values each.
    thread_local std::vector<float> work;
    const size_t w = static_cast<size_t>(width);
    work.resize(2 * w * static_cast<size_t>(n / 4));
    float* workRe = work.data();
    float* workIm = work.data() + w * static_cast<size_t>(n / 4);
#ifdef VELMORA_WIDE_KERNELS
    const bool wide = wide_array_kernels();
#endif
    with_plan(bits, [&](const Plan& plan) {
#ifdef VELMORA_WIDE_KERNELS
        if (wide) first_bin_passes_wide(plan, direction, n, bits, re, im, column, width, workRe, workIm);
        else first_bin_passes_narrow(plan, direction, n, bits, re, im, column, width, workRe, workIm);
#else
        first_bin_passes_narrow(plan, direction, n, bits, re, im, column, width, workRe, workIm);
#endif
        std::memcpy(outRe, workRe, w * sizeof(float));
        std::memcpy(outIm, workIm, w * sizeof(float));
    });
}

// ============================================================================

FFT_1D::FFT_1D() = default;
FFT_1D::~FFT_1D() = default;

void FFT_1D::set_size(int n)
{
    const int32_t size = size_for(n);
    if (size != m_fftSize) m_arrays.clear();
    m_fftSize = size;
}

std::shared_ptr<Array_Float_1D> FFT_1D::array(const std::string& name)
{
    auto it = m_arrays.find(name);
    if (it != m_arrays.end() && it->second && it->second->length == static_cast<uint64_t>(m_fftSize))
        return it->second;
    auto a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_fftSize));
    m_arrays[name] = a;
    return a;
}

bool FFT_1D::forward(const float* re, const float* im, uint64_t length)
{
    if (length > static_cast<uint64_t>(kMaxSize)) {
        VELMORA_REPORT("(inputReal->length() > 1073741824)");
        return false;
    }
    const int64_t len = static_cast<int64_t>(length);
    if (m_fftSize < len || m_fftSize / 2 >= len) set_size(static_cast<int>(len));
    const auto real = array("Real");
    const auto imag = array("Imag");
    // A caller may hand in the object's own arrays.
    if (real->m_data != re) copy_bytes(real->m_data, re, length * sizeof(float));
    std::fill(real->m_data + length, real->m_data + m_fftSize, 0.0f);
    if (im && imag->m_data != im) copy_bytes(imag->m_data, im, length * sizeof(float));
    std::fill(imag->m_data + (im ? length : 0), imag->m_data + m_fftSize, 0.0f);
    real->minmax_stale = true;
    imag->minmax_stale = true;
    transform(m_direction, m_fftSize, real->m_data, imag->m_data);
    m_mostRecentLength = static_cast<int32_t>(len);
    return true;
}

bool FFT_1D::forward_real(const float* x, uint64_t length)
{
    if (length > static_cast<uint64_t>(kMaxSize)) {
        VELMORA_REPORT("(inputReal->length() > 1073741824)");
        return false;
    }
    const int64_t len = static_cast<int64_t>(length);
    if (m_fftSize < len || m_fftSize / 2 >= len) set_size(static_cast<int>(len));
    const auto real = array("Real");
    const auto imag = array("Imag");
    float* re = real->m_data;
    float* im = imag->m_data;
    // The input may be the object's own "Real" array: the half-length
    // transform reads it before writing (copied first where they overlap).
    const float* source = x;
    thread_local std::vector<float> copy;
    if (x == re || x == im) {
        copy.assign(x, x + length);
        source = copy.data();
    }
    // The other half of a real trace's spectrum: the complex conjugates.
    real_forward(m_direction, m_fftSize, source, len, re, im, true);
    real->minmax_stale = true;
    imag->minmax_stale = true;
    m_mostRecentLength = static_cast<int32_t>(len);
    return true;
}

bool FFT_1D::compute(const std::shared_ptr<Array_Float_1D>& input, int direction)
{
    m_mostRecentLength = -1;
    m_magPhaseValid = false;
    m_direction = direction == -1 ? -1 : 1;
    if (!input) {
        VELMORA_REPORT("Input arrays null");
        return false;
    }
    if (input->length <= 2) {
        VELMORA_REPORT("(inputReal->length() <= 2)");
        return false;
    }
    return forward_real(input->m_data, input->length);
}

bool FFT_1D::compute_complex(const std::shared_ptr<Array_Float_1D>& inputReal,
                             const std::shared_ptr<Array_Float_1D>& inputImag, int direction)
{
    m_mostRecentLength = -1;
    m_magPhaseValid = false;
    m_direction = direction == -1 ? -1 : 1;
    if (!inputReal || !inputImag) {
        VELMORA_REPORT("Input arrays null");
        return false;
    }
    if (inputReal->length != inputImag->length) {
        VELMORA_REPORT("inputReal->length() != inputImag->length()");
        return false;
    }
    if (inputReal->length <= 2) {
        VELMORA_REPORT("(inputReal->length() <= 2)");
        return false;
    }
    return forward(inputReal->m_data, inputImag->m_data, inputReal->length);
}

bool FFT_1D::run_inverse()
{
    if (m_mostRecentLength < 2) {
        VELMORA_REPORT("m_mostRecentLength < 2");
        return false;
    }
    const auto real = array("Real");
    const auto imag = array("Imag");
    transform(m_direction == -1 ? 1 : -1, m_fftSize, real->m_data, imag->m_data);
    real->minmax_stale = true;
    imag->minmax_stale = true;
    return true;
}

bool FFT_1D::inverse(const std::shared_ptr<Array_Float_1D>& output)
{
    if (!output) {
        VELMORA_REPORT("Input arrays null");
        return false;
    }
    if (!run_inverse()) return false;
    const float* real = array("Real")->m_data;
    const uint64_t count = std::min(static_cast<uint64_t>(m_mostRecentLength), output->length);
    if (output->m_data != real) copy_bytes(output->m_data, real, count * sizeof(float));
    std::fill(output->m_data + count, output->m_data + output->length, 0.0f);
    output->minmax_stale = true;
    return true;
}

bool FFT_1D::inverse_in_place()
{
    return run_inverse();
}

bool FFT_1D::compute_magnitude_phase_power()
{
    m_magPhaseValid = false;
    if (m_mostRecentLength < 2) return false;
    const float* re = array("Real")->m_data;
    const float* im = array("Imag")->m_data;
    const auto magnitude = array("Magnitude");
    const auto phase = array("Phase");
    const auto power = array("Power");
    for (int32_t i = 0; i < m_fftSize; ++i) {
        phase->m_data[i] = std::atan2(im[i], re[i]);
        power->m_data[i] = im[i] * im[i] + re[i] * re[i];
        magnitude->m_data[i] = std::sqrt(power->m_data[i]);
    }
    magnitude->minmax_stale = phase->minmax_stale = power->minmax_stale = true;
    m_magPhaseValid = true;
    return true;
}

std::shared_ptr<Array_Float_1D> FFT_1D::magnitude()
{
    if (!m_magPhaseValid) compute_magnitude_phase_power();
    if (!m_magPhaseValid) {
        VELMORA_REPORT("could not compute magphase");
        return nullptr;
    }
    return array("Magnitude");
}

int FFT_1D::peak_bin()
{
    // Without a spectrum there is no peak to find (the magnitudes would be
    // those of an earlier trace).
    if (!compute_magnitude_phase_power()) return 0;
    const float* magnitude = array("Magnitude")->m_data;
    int best = 0;
    float bestValue = 0.0f;
    for (int i = 0; i < m_fftSize / 2; ++i)
        if (magnitude[i] > bestValue) {
            bestValue = magnitude[i];
            best = i;
        }
    return best;
}

void FFT_1D::envelope(const std::shared_ptr<Array_Float_1D>& trace)
{
    if (!trace) {
        VELMORA_REPORT("Input arrays null");
        return;
    }
    float* x = trace->m_data;
    const uint64_t n = trace->length;
    for (uint64_t k = 0; k < std::min<uint64_t>(3, n); ++k) x[k] = 0.0f;
    for (uint64_t k = n > 3 ? n - 3 : 0; k < n; ++k) x[k] = 0.0f;
    if (!compute(trace, 1)) return;
    float* re = array("Real")->m_data;
    float* im = array("Imag")->m_data;
    const int32_t half = m_fftSize / 2;
    for (int32_t i = 1; i < half; ++i) {
        re[i] *= 2.0f;
        im[i] *= 2.0f;
    }
    std::fill(re + half + 1, re + m_fftSize, 0.0f);
    std::fill(im + half + 1, im + m_fftSize, 0.0f);
    inverse_in_place();
    for (uint64_t k = 0; k < n; ++k) x[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    trace->minmax_stale = true;
}

namespace {
// Bins from ... to - 1 turned by the angle of cosine c and sine s, with the
// products fused as the compiler fuses them in the plain loop where the
// processor has fused multiply-adds; eight bins at a time there.
void rotate_bins(float* re, float* im, int32_t from, int32_t to, float c, float s)
{
    int32_t i = from;
#if defined(__AVX2__) && defined(__FMA__)
    const __m256 vc = _mm256_set1_ps(c);
    const __m256 vs = _mm256_set1_ps(s);
    for (; i + 8 <= to; i += 8) {
        const __m256 r = _mm256_loadu_ps(re + i);
        const __m256 q = _mm256_loadu_ps(im + i);
        _mm256_storeu_ps(re + i, _mm256_fmadd_ps(r, vc, _mm256_mul_ps(q, vs)));
        _mm256_storeu_ps(im + i, _mm256_fmsub_ps(q, vc, _mm256_mul_ps(r, vs)));
    }
    for (; i < to; ++i) {
        const float r = re[i], q = im[i];
        re[i] = std::fma(r, c, q * s);
        im[i] = std::fma(q, c, -(r * s));
    }
#else
    for (; i < to; ++i) {
        const float r = re[i], q = im[i];
        re[i] = r * c + q * s;
        im[i] = q * c - r * s;
    }
#endif
}
}  // namespace

void FFT_1D::rotate_phase(float angle, const std::shared_ptr<Array_Float_1D>& trace)
{
    if (!trace) {
        VELMORA_REPORT("input.get() == nullptr");
        return;
    }
    if (trace->length < 4) return;
    if (trace->length > static_cast<uint64_t>(kMaxSize)) {
        VELMORA_REPORT("(inputReal->length() > 1073741824)");
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The rotation keeps the spectrum of a real trace conjugate-symmetric,
    // so bins 0 .. N/2 of the real transforms carry it (bins 0 and N/2 stay).
    const int64_t len = static_cast<int64_t>(trace->length);
    m_magPhaseValid = false;
    m_direction = 1;
    if (m_fftSize < len || m_fftSize / 2 >= len) set_size(static_cast<int>(len));
    const auto real = array("Real");
    const auto imag = array("Imag");
    float* re = real->m_data;
    float* im = imag->m_data;
    transform_real(1, m_fftSize, trace->m_data, len, re, im);
    const int32_t half = m_fftSize / 2;
    rotate_bins(re, im, 1, half, c, s);
    transform_real_inverse(-1, m_fftSize, re, im, trace->m_data, len);
    real->minmax_stale = true;
    imag->minmax_stale = true;
    trace->minmax_stale = true;
    m_mostRecentLength = static_cast<int32_t>(len);
}

void FFT_1D::keep_bin(int k)
{
    float* re = array("Real")->m_data;
    float* im = array("Imag")->m_data;
    for (int32_t i = 0; i < m_fftSize; ++i)
        if (i != k) {
            re[i] = 0.0f;
            im[i] = 0.0f;
        }
}

void FFT_1D::make_cepstra()
{
    if (!m_cepstrumComplex) m_cepstrumComplex = std::make_shared<FFT_1D>();
    if (!m_cepstrumMagnitude) m_cepstrumMagnitude = std::make_shared<FFT_1D>();
    if (!m_cepstrumPower) m_cepstrumPower = std::make_shared<FFT_1D>();
}

bool FFT_1D::cepstral_compute(const std::shared_ptr<Array_Float_1D>& input)
{
    make_cepstra();
    if (!compute(input, 1)) {
        std::cout << "FFT_1D::cepstral_compute forward fail" << std::endl;
        return false;
    }
    if (!compute_magnitude_phase_power()) {
        std::cout << "FFT_1D::cepstral_compute compute_magnitude_phase_power fail" << std::endl;
        return false;
    }
    std::cout << "FFT_1D::cepstral_compute compute_magnitude_phase_power OK" << std::endl;
    const float* magnitude = array("Magnitude")->m_data;
    const float* phase = array("Phase")->m_data;
    const float* power = array("Power")->m_data;
    const auto logReal = array("Log_Real");
    const auto logImag = array("Log_Imag");
    const auto logPower = array("Log_Power");
    const float floorLog = std::log(1e-12f);
    for (int32_t i = 0; i < m_fftSize; ++i) {
        if (magnitude[i] < 1e-12f) {
            logReal->m_data[i] = floorLog;
            logImag->m_data[i] = 0.0f;
        } else {
            logReal->m_data[i] = std::log(magnitude[i]);
            logImag->m_data[i] = phase[i];
        }
        logPower->m_data[i] = std::log(std::max(power[i], 1e-20f));
    }
    logReal->minmax_stale = logImag->minmax_stale = logPower->minmax_stale = true;
    m_cepstrumComplex->compute_complex(logReal, logImag, -1);
    m_cepstrumMagnitude->compute(logReal, -1);
    m_cepstrumPower->compute(logPower, -1);
    m_cepstrumComplex->compute_magnitude_phase_power();
    m_cepstrumMagnitude->compute_magnitude_phase_power();
    m_cepstrumPower->compute_magnitude_phase_power();
    if (m_cepstrumComplex->m_fftSize != m_fftSize || m_cepstrumMagnitude->m_fftSize != m_fftSize ||
        m_cepstrumPower->m_fftSize != m_fftSize)
        VELMORA_REPORT("bad");
    return true;
}

bool FFT_1D::cepstral_backward(const std::shared_ptr<Array_Float_1D>& cepstrumReal,
                               const std::shared_ptr<Array_Float_1D>& cepstrumImag)
{
    make_cepstra();
    if (!compute_complex(cepstrumReal, cepstrumImag, 1)) {
        std::cout << "FFT_1D::cepstral_backward fail" << std::endl;
        return false;
    }
    const float* re = array("Real")->m_data;
    const float* im = array("Imag")->m_data;
    const auto expReal = array("Exp_Real");
    const auto expImag = array("Exp_Imag");
    const auto expPower = array("Exp_Power");
    for (int32_t i = 0; i < m_fftSize; ++i) {
        const float a = std::exp(re[i]);
        expReal->m_data[i] = a * std::cos(im[i]);
        expImag->m_data[i] = a * std::sin(im[i]);
        expPower->m_data[i] = expImag->m_data[i] * expImag->m_data[i] + expReal->m_data[i] * expReal->m_data[i];
    }
    expReal->minmax_stale = expImag->minmax_stale = expPower->minmax_stale = true;
    m_cepstrumComplex->compute_complex(expReal, expImag, -1);
    m_cepstrumComplex->compute_magnitude_phase_power();
    return true;
}

}  // namespace Tarnwick
