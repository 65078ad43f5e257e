#include "data/Shared/orderedsum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace Tarnwick {

namespace {

// Four doubles (one vector register where the machine has them), their bits
// with and without sign, and the four floats they are made from.
typedef double D4 __attribute__((vector_size(32)));
typedef int64_t I4 __attribute__((vector_size(32)));
typedef uint64_t U4 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16), aligned(4)));

// Terms a block; a run's last block may be shorter. Blocks of fewer terms
// than kShortest are added term by term: the checks would cost more than they
// save.
constexpr size_t kBlock = 1024;
constexpr size_t kShortest = 32;
constexpr int64_t kSign = INT64_MIN;
// Sums beyond this size, or nonzero ones below its inverse, are added term by
// term, so that the powers of two below stay normal numbers.
constexpr double kLargest = 0x1p900;

D4 absolute(D4 x) { return (D4)((I4)x & ~kSign); }

double lanes(D4 x) { return (x[0] + x[1]) + (x[2] + x[3]); }

bool any(I4 x) { return (x[0] | x[1] | x[2] | x[3]) != 0; }

D4 splat(double x) { return D4{x, x, x, x}; }

// 2^e, for a normal power of two.
double powerOfTwo(int e)
{
    const uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// e of 2^e <= a < 2^(e + 1), for a normal positive a.
int exponentOf(double a)
{
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7FF) - 1023;
}

// Eight flags (bytes 0 or 1) as two sets of four lanes of all ones where set:
// each flag's bit shifted up to the sign.
void flags8(const bool* flags, I4& low, I4& high)
{
    uint64_t word;
    std::memcpy(&word, flags, sizeof word);
    const U4 w = {word, word, word, word};
    low = (I4)(w << U4{63, 55, 47, 39}) < 0;
    high = (I4)(w << U4{31, 23, 15, 7}) < 0;
}

// Four floats from `values` on, in double.
D4 four(const float* values)
{
#if defined(__AVX__)
    // GCC 12 splits the generic conversion in two.
    return (D4)_mm256_cvtps_pd(_mm_loadu_ps(values));
#else
    return __builtin_convertvector(*reinterpret_cast<const F4*>(values), D4);
#endif
}

// The term of cell c as the plain loop makes it, one at a time and eight at a
// time; `from(c)` is the same terms from cell c on.
struct Values {
    static constexpr bool kNeverNegative = false;
    const float* values;
    const bool* valid;
    double at(size_t c) const { return valid[c] ? static_cast<double>(values[c]) : 0.0; }
    void eight(size_t c, D4& x, D4& z) const
    {
        I4 in, in2;
        flags8(valid + c, in, in2);
        x = (D4)((I4)four(values + c) & in);
        z = (D4)((I4)four(values + c + 4) & in2);
    }
    Values from(size_t c) const { return Values{values + c, valid + c}; }
};

struct Deviations {
    static constexpr bool kNeverNegative = true;
    const float* values;
    const bool* valid;
    double centre;
    double at(size_t c) const { return valid[c] ? std::fabs(values[c] - centre) : 0.0; }
    void eight(size_t c, D4& x, D4& z) const
    {
        I4 in, in2;
        flags8(valid + c, in, in2);
        const D4 m = splat(centre);
        x = (D4)((I4)absolute(four(values + c) - m) & in);
        z = (D4)((I4)absolute(four(values + c + 4) - m) & in2);
    }
    Deviations from(size_t c) const { return Deviations{values + c, valid + c, centre}; }
};

// The block when none of the plain loop's additions rounds. With L =
// 2^(e + 1) at least the size of the sum plus every term's, every partial sum
// lies below L; where the sum and every term are whole multiples of
// 2^(e - 51), so is every partial sum, and those are doubles up to 2L: the
// plain loop's sums are exact, and so are the sums of the block's terms taken
// in any order. The lanes start at -0, so that the block's total is -0
// exactly when every term is, as in the plain loop. e is taken from the size
// of the sum and of the last block's terms (`size`, which gets this block's),
// so that one pass does; whole multiples of 2^(e - 51) up to L scale by
// 2^(51 - e) to whole numbers up to 2^52, which adding and taking away 2^52
// leaves as they are.
template <class Terms>
bool addExactly(double& sum, const Terms& t, size_t n, double& size)
{
    const double a = std::fabs(sum);
    // Not a number, infinite or too large: term by term.
    if (!(a <= kLargest)) return false;
    const double guess = std::min(std::max(a + size, 1.0 / kLargest), kLargest);
    const int e = exponentOf(guess);
    const double scale = powerOfTwo(51 - e);
    const auto off = [scale](double x) {
        const double y = std::fabs(x) * scale;
        return !((y + 0x1p52) - 0x1p52 == y);
    };
    const D4 scales = splat(scale), whole = splat(0x1p52);
    I4 offGrid = {0, 0, 0, 0};
    D4 a0 = splat(0.0), a1 = splat(0.0), s0 = splat(-0.0), s1 = splat(-0.0);
    size_t c = 0;
    for (; c + 8 <= n; c += 8) {
        D4 x, z;
        t.eight(c, x, z);
        const D4 ax = absolute(x), az = absolute(z);
        const D4 y = ax * scales, w = az * scales;
        offGrid |= ((y + whole) - whole) != y;
        offGrid |= ((w + whole) - whole) != w;
        a0 += ax;
        a1 += az;
        s0 += x;
        s1 += z;
    }
    double total = lanes(s0 + s1), terms = lanes(a0 + a1);
    bool tailOff = false;
    for (; c < n; ++c) {
        const double x = t.at(c);
        tailOff = tailOff || off(x);
        total += x;
        terms += std::fabs(x);
    }
    size = terms;
    if (tailOff || any(offGrid) || off(sum) || !(a + terms <= 2.0 * powerOfTwo(e))) return false;
    sum += total;
    return true;
}

// The block when the running sum keeps to its binade [2^m, 2^(m + 1)) in
// size, of step u = 2^(m - 52). There the plain loop's sum + x, rounded to
// the nearest step, is sum + q with q the term rounded to the nearest step,
// unless x lies halfway between two steps (the tie then goes to the even
// step of the sum). q is (2^m + |x|) - 2^m, with the sign of x. With Q the
// sum of every |q|, |sum| - Q - u >= 2^m and |sum| + Q + u < 2^(m + 1) keep
// every exact sum + x of the plain loop, and the rounded one, inside the
// binade; the q, all whole steps, then add up without rounding in any order.
template <class Terms>
bool addInBinade(double& sum, const Terms& t, size_t n, double& size)
{
    const double a = std::fabs(sum);
    if (!(a >= 1.0 / kLargest && a <= kLargest)) return false;
    const int m = exponentOf(a);
    const double low = powerOfTwo(m), step = powerOfTwo(m - 52), half = 0.5 * step;
    const D4 lows = splat(low), halves = splat(half);
    D4 q0 = splat(0.0), q1 = splat(0.0), r0 = splat(0.0), r1 = splat(0.0);
    I4 ties = {0, 0, 0, 0};
    size_t c = 0;
    for (; c + 8 <= n; c += 8) {
        D4 x, z;
        t.eight(c, x, z);
        const D4 ax = Terms::kNeverNegative ? x : absolute(x), az = Terms::kNeverNegative ? z : absolute(z);
        const D4 qx = (lows + ax) - lows, qz = (lows + az) - lows;
        ties |= absolute(ax - qx) == halves;
        ties |= absolute(az - qz) == halves;
        q0 += qx;
        q1 += qz;
        if (!Terms::kNeverNegative) {
            r0 += (D4)((I4)qx | ((I4)x & kSign));
            r1 += (D4)((I4)qz | ((I4)z & kSign));
        }
    }
    double q = lanes(q0 + q1), r = Terms::kNeverNegative ? q : lanes(r0 + r1);
    for (; c < n; ++c) {
        const double x = t.at(c);
        const double ax = std::fabs(x);
        const double qx = (low + ax) - low;
        if (std::fabs(ax - qx) == half) return false;
        q += qx;
        r += std::copysign(qx, x);
    }
    size = q;
    if (any(ties)) return false;
    // Written so that a sum that is not a number fails.
    if (!(a - q - step >= low && a + q + step < 2.0 * low)) return false;
    sum += r;
    return true;
}

// Adds the terms block by block: a whole block the way that served the last
// one, else the other way, else term by term; `size` carries the size of
// the last block's terms.
template <class Terms>
void addTerms(double& sum, bool& exactFirst, double& size, const Terms& terms, size_t n)
{
    for (size_t first = 0; first < n; first += kBlock) {
        const size_t count = std::min(kBlock, n - first);
        const Terms t = terms.from(first);
        if (count >= kShortest) {
            if (exactFirst ? addExactly(sum, t, count, size) : addInBinade(sum, t, count, size)) continue;
            if (exactFirst ? addInBinade(sum, t, count, size) : addExactly(sum, t, count, size)) {
                exactFirst = !exactFirst;
                continue;
            }
        }
        for (size_t c = 0; c < count; ++c) sum += t.at(c);
    }
}

// The flags that are set among n; a flag is one byte, 0 or 1.
int64_t setFlags(const bool* flags, size_t n)
{
    int64_t total = 0;
    size_t c = 0;
    // Eight flags a word; the bytes of up to 255 words add up without
    // carrying into each other.
    while (c + 8 <= n) {
        const size_t words = std::min<size_t>((n - c) / 8, 255);
        uint64_t bytes = 0;
        for (size_t w = 0; w < words; ++w, c += 8) {
            uint64_t x;
            std::memcpy(&x, flags + c, 8);
            bytes += x;
        }
        const uint64_t pairs = (bytes & 0x00FF00FF00FF00FFull) + ((bytes >> 8) & 0x00FF00FF00FF00FFull);
        total += static_cast<int64_t>((pairs * 0x0001000100010001ull) >> 48);
    }
    for (; c < n; ++c) total += flags[c] ? 1 : 0;
    return total;
}

}  // namespace

double OrderedSum::ones(double start, int64_t count)
{
    double sum = start;
    while (count > 0) {
        // In the binade [2^m, 2^(m + 1)) of the sum, 1 <= 2^m < 2^52, 1 is a
        // whole number of steps: the plain loop's sums are exact until the
        // next power of two, and sum + j is one of them.
        if (sum >= 1.0 && sum < 0x1p52) {
            const double high = std::ldexp(1.0, std::ilogb(sum) + 1);
            const double room = std::ceil(high - sum) - 1.0;  // the j >= 1 with sum + j < 2^(m + 1)
            if (room >= 1.0) {
                const int64_t j = std::min<int64_t>(count, static_cast<int64_t>(room));
                sum += static_cast<double>(j);
                count -= j;
                continue;
            }
        }
        sum += 1.0;
        --count;
    }
    return sum;
}

double OrderedSum::values(double start, const std::vector<Run>& runs, int64_t* validCount)
{
    double sum = start, size = 0.0;
    bool exactFirst = true;
    int64_t valid = 0;
    for (const Run& run : runs) {
        addTerms(sum, exactFirst, size, Values{run.values, run.valid}, run.n);
        if (validCount) valid += setFlags(run.valid, run.n);
    }
    if (validCount) *validCount = valid;
    return sum;
}

double OrderedSum::deviations(double start, const std::vector<Run>& runs, double centre)
{
    double sum = start, size = 0.0;
    bool exactFirst = false;
    for (const Run& run : runs) addTerms(sum, exactFirst, size, Deviations{run.values, run.valid, centre}, run.n);
    return sum;
}

}  // namespace Tarnwick
