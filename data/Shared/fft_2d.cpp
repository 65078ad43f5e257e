#include "data/Shared/fft_2d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"

#if defined(__AVX__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/fft_2d";

int32_t padded(int32_t n)
{
    int32_t size = 4;
    while (size < n) size *= 2;
    return size;
}

// Eight floats; the loops below pair bin k with bin n - k, so the upper
// bins are read and written in reverse.
typedef float V8 __attribute__((vector_size(32)));

inline V8 load8(const float* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store8(float* p, V8 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline V8 reversed(V8 v)
{
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

// p[0], p[-1], ..., p[-7].
inline V8 loadDown(const float* p)
{
    return reversed(load8(p - 7));
}

inline void storeDown(float* p, V8 v)
{
    store8(p - 7, reversed(v));
}

// Calls op(k) for k = 0 ... n/2 with the bins k and n - k (mod n) as
// arguments; runs of eight lower bins with their eight upper ones go as
// vectors, which give the scalar operations' results lane by lane. With
// `skip` (one flag per bin 0 ... n/2) a call whose bins are all flagged is
// left out.
template <typename Scalar, typename Vector>
void pairBins(int32_t n, Scalar scalar, Vector vector, const uint8_t* skip = nullptr)
{
    const int32_t half = n / 2;
    const auto skipped8 = [&](int32_t k) {
        uint64_t flags;
        std::memcpy(&flags, skip + k, sizeof flags);
        return flags == 0x0101010101010101ull;
    };
    if (!skip || !skip[0]) scalar(0, 0);
    int32_t k = 1;
    for (; k + 8 <= half; k += 8)
        if (!skip || !skipped8(k)) vector(k, n - k);
    for (; k <= half; ++k)
        if (!skip || !skip[k]) scalar(k, (n - k) & (n - 1));
}

// The smallest bin above n/2 that pairBins(n, ..., skip) passes to a call.
int32_t lowestUpperBin(int32_t n, const uint8_t* skip)
{
    int32_t lowest = n;
    pairBins(
        n, [&](int32_t, int32_t kk) { if (kk > n / 2) lowest = std::min(lowest, kk); },
        [&](int32_t, int32_t kk) { lowest = std::min(lowest, kk - 7); }, skip);
    return lowest;
}

// After the transform of the complex row z = a + i b of two real rows: row a's
// spectrum (Z[k] + conj Z[-k]) / 2 into (r0, i0), row b's
// -i (Z[k] - conj Z[-k]) / 2 into (r1, i1). Only bins 0 ... n/2 + 7 (every
// bin for n up to 16) are written; the others follow from them.
void separateRows(float* r0, float* i0, float* r1, float* i1, int32_t n)
{
    pairBins(
        n,
        [&](int32_t k, int32_t kk) {
            const float ar = r0[k], ai = i0[k], br = r0[kk], bi = i0[kk];
            const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
            const float orr = 0.5f * (ai + bi), oi = 0.5f * (br - ar);
            r0[kk] = er;
            i0[kk] = -ei;
            r1[kk] = orr;
            i1[kk] = -oi;
            r0[k] = er;
            i0[k] = ei;
            r1[k] = orr;
            i1[k] = oi;
        },
        [&](int32_t k, int32_t kk) {
            const V8 ar = load8(r0 + k), ai = load8(i0 + k), br = loadDown(r0 + kk), bi = loadDown(i0 + kk);
            const V8 er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
            const V8 orr = 0.5f * (ai + bi), oi = 0.5f * (br - ar);
            // Bins kk - 7 ... kk lie above n/2 + 7 here: the scalar bins
            // after the last vector are n/2 - 7 ... n/2.
            store8(r0 + k, er);
            store8(i0 + k, ei);
            store8(r1 + k, orr);
            store8(i1 + k, oi);
        });
}

// Before the inverse transform of two rows: the conjugate-symmetric parts
// H0 of (r0, i0) and H1 of (r1, i1) as the one complex row H0 + i H1 in
// (r0, i0).
void combineRows(float* r0, float* i0, const float* r1, const float* i1, int32_t n, const uint8_t* skip = nullptr)
{
    pairBins(
        n,
        [&](int32_t k, int32_t kk) {
            const float hr = 0.5f * (r0[k] + r0[kk]), hi = 0.5f * (i0[k] - i0[kk]);
            const float gr = 0.5f * (r1[k] + r1[kk]), gi = 0.5f * (i1[k] - i1[kk]);
            r0[k] = hr - gi;
            i0[k] = hi + gr;
            r0[kk] = hr + gi;
            i0[kk] = gr - hi;
        },
        [&](int32_t k, int32_t kk) {
            const V8 hr = 0.5f * (load8(r0 + k) + loadDown(r0 + kk));
            const V8 hi = 0.5f * (load8(i0 + k) - loadDown(i0 + kk));
            const V8 gr = 0.5f * (load8(r1 + k) + loadDown(r1 + kk));
            const V8 gi = 0.5f * (load8(i1 + k) - loadDown(i1 + kk));
            store8(r0 + k, hr - gi);
            store8(i0 + k, hi + gr);
            storeDown(r0 + kk, hr + gi);
            storeDown(i0 + kk, gr - hi);
        },
        skip);
}

typedef uint32_t U8 __attribute__((vector_size(32)));

// The lanes of v or-ed together, in registers.
inline uint32_t orLanes(U8 v)
{
    v |= __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
    v |= __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
    v |= __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
    return v[0];
}

// Whether v & mask has a bit set.
inline bool anyBits(U8 v, uint32_t mask = 0xffffffffu)
{
#if defined(__AVX__)
    __m256i a, m;
    const U8 masks = {mask, mask, mask, mask, mask, mask, mask, mask};
    std::memcpy(&a, &v, sizeof a);
    std::memcpy(&m, &masks, sizeof m);
    return !_mm256_testz_si256(a, m);
#else
    return (orLanes(v) & mask) != 0;
#endif
}

// Whether n floats are all finite.
bool allFinite(const float* x, int32_t n)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    U8 bad = {};
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        U8 bits;
        std::memcpy(&bits, x + k, sizeof bits);
        bad |= reinterpret_cast<U8>((bits & kExponent) == kExponent);
    }
    bool finite = true;
    for (; k < n; ++k) finite &= std::isfinite(x[k]);
    return finite && orLanes(bad) == 0;
}

// The columns 0 ... pc/2 that a real grid's transform needs, rounded up to
// whole vectors of the column pass (the extra columns are overwritten).
int32_t halfColumns(int32_t pc)
{
    return std::min(pc, pc / 2 + 8);
}

// Bins from ... pc - 1 (from > pc/2) of (tr, ti) as the conjugates of bins
// pc - from ... 1 of (sr, si), which may be the same row.
void mirrorRow(float* tr, float* ti, const float* sr, const float* si, int32_t pc, int32_t from)
{
    int32_t j = from;
    for (; j + 8 <= pc; j += 8) {
        storeDown(tr + j + 7, load8(sr + pc - j - 7));
        storeDown(ti + j + 7, -load8(si + pc - j - 7));
    }
    for (; j < pc; ++j) {
        tr[j] = sr[pc - j];
        ti[j] = -si[pc - j];
    }
}

void mirrorRow(float* tr, float* ti, const float* sr, const float* si, int32_t pc)
{
    mirrorRow(tr, ti, sr, si, pc, pc / 2 + 1);
}

// The spectrum of a real grid is conjugate-symmetric, X[i][j] = conj
// X[-i][-j]: columns pc/2 + 1 ... pc - 1 from columns pc/2 - 1 ... 1. With
// `cuts` (see FFT_2D::ellipseCuts) the band j0 ... pc - j0 of each row is
// cleared instead and only the columns after it are mirrored: row -i has the
// same band as row i, so the columns read lie left of it.
void mirrorColumns(float* const* re, float* const* im, int32_t pr, int32_t pc, const int32_t* cuts)
{
    for (int32_t i = 0; i < pr; ++i) {
        const int32_t ii = (pr - i) & (pr - 1);
        const int32_t j0 = cuts ? cuts[i] : pc / 2 + 1;
        if (j0 > pc / 2) {
            mirrorRow(re[i], im[i], re[ii], im[ii], pc);
            continue;
        }
        std::fill(re[i] + j0, re[i] + pc - j0 + 1, 0.0f);
        std::fill(im[i] + j0, im[i] + pc - j0 + 1, 0.0f);
        mirrorRow(re[i], im[i], re[ii], im[ii], pc, pc - j0 + 1);
    }
}

// Columns 1 ... pc/2 - 1 of row i of the conjugate-symmetric part (X[i][j] +
// conj X[-i][-j]) / 2 of the spectrum, whose inverse is the real part of the
// spectrum's inverse; (sr, si) is row -i, of which only the columns right of
// pc/2 are read. Columns from `limit` on, with their mirror images in row
// -i, hold +0 and are left as they are. Columns 0 and pc/2 pair their own
// rows (symmetricColumns, run on row i in the same pass while its cache
// lines are loaded).
// Returns the last of those columns whose result is not 0 (a not-a-number
// counts) in either part, 0 where there is none. Eight columns whose four
// operands are all +0 give +0, the value they hold: they are not written.
int32_t symmetricRow(float* tr, float* ti, const float* sr, const float* si, int32_t pc, int32_t limit)
{
    const int32_t end = std::min(limit, pc / 2);
    const auto bits = [](V8 v) {
        U8 u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    int32_t lastVector = 0;
    int32_t j = 1;
    for (; j + 8 <= pc / 2 && j < end; j += 8) {
        const V8 a = load8(tr + j), b = load8(ti + j), c = load8(sr + pc - j - 7), d = load8(si + pc - j - 7);
        if (!anyBits(bits(a) | bits(b) | bits(c) | bits(d))) continue;
        const V8 r = 0.5f * (a + reversed(c)), q = 0.5f * (b - reversed(d));
        store8(tr + j, r);
        store8(ti + j, q);
        if (anyBits(bits(r) | bits(q), 0x7fffffffu)) lastVector = j;
    }
    int32_t last = 0;
    for (; j < end; ++j) {
        tr[j] = 0.5f * (tr[j] + sr[pc - j]);
        ti[j] = 0.5f * (ti[j] - si[pc - j]);
        if (tr[j] != 0.0f || ti[j] != 0.0f) last = j;
    }
    if (last > 0 || lastVector == 0) return last;
    for (int32_t k = lastVector + 7; k > lastVector; --k)
        if (tr[k] != 0.0f || ti[k] != 0.0f) return k;
    return lastVector;
}

// The same for columns 0 and pc/2 of rows i and -i (i <= pr/2), which pair
// with themselves; the steps of different i touch different cells.
void symmetricColumns(float* const* re, float* const* im, int32_t pr, int32_t pc, int32_t i)
{
    const int32_t ii = (pr - i) & (pr - 1);
    for (const int32_t j : {0, pc / 2}) {
        const float hr = 0.5f * (re[i][j] + re[ii][j]);
        const float hi = 0.5f * (im[i][j] - im[ii][j]);
        re[i][j] = hr;
        im[i][j] = hi;
        re[ii][j] = hr;
        im[ii][j] = -hi;
    }
}

bool negativeZero(float x)
{
    return x == 0.0f && std::signbit(x);
}

}  // namespace

FFT_2D::FFT_2D() = default;
FFT_2D::~FFT_2D() = default;

void FFT_2D::set_size(int rows, int cols)
{
    m_valid = false;
    if (rows < 4 || cols < 4) return;
    if (rows > FFT_1D::kMaxSize || cols > FFT_1D::kMaxSize) {
        VELMORA_REPORT("grid too large");
        return;
    }
    m_rows = rows;
    m_cols = cols;
    const int32_t pr = padded(rows);
    const int32_t pc = padded(cols);
    if (pr != m_paddedRows || pc != m_paddedCols) {
        m_arrays.clear();
        m_paddedRows = pr;
        m_paddedCols = pc;
    }
    m_valid = true;
}

std::shared_ptr<Array_Float_2D> FFT_2D::array(const std::string& name)
{
    auto it = m_arrays.find(name);
    if (it != m_arrays.end() && it->second) return it->second;
    auto a = std::make_shared<Array_Float_2D>(m_paddedRows, m_paddedCols);
    m_arrays[name] = a;
    return a;
}

void FFT_2D::compute(const std::shared_ptr<Array_Float_2D>& grid, int direction)
{
    m_valid = false;
    if (!grid) return;
    set_size(grid->length1, grid->length2);
    if (!m_valid) return;
    compute(grid, direction, halfColumns(m_paddedCols), nullptr);
}

void FFT_2D::compute(const std::shared_ptr<Array_Float_2D>& grid, int direction, int32_t fullColumns,
                     const int32_t* cuts)
{
    m_direction = direction;
    const auto imag = array("Imag");
    const auto real = array("Real");
    // The rows are real: two at a time as one complex row (the second as
    // the imaginary part), the two spectra separated after the transform
    // into the rows of both. A last unpaired row has imaginary part 0; the
    // padding rows are 0 and stay 0.
    const int32_t pc = m_paddedCols;
    const size_t bytes = static_cast<size_t>(m_cols) * sizeof(float);
    const auto padded = [&](float* row, const float* from) {
        if (from) std::memcpy(row, from, bytes);
        std::fill(row + (from ? m_cols : 0), row + pc, 0.0f);
    };
    // The columns right of pc/2 follow from the others (and those from
    // halfColumns on are not written before that).
    const int32_t half = halfColumns(pc);
    // The padding rows are 0 and stay 0 (the columns they need).
    for (int32_t i = m_rows - m_rows % 2; i < m_paddedRows; ++i)
        std::fill(imag->m_data[i], imag->m_data[i] + (i < m_rows ? pc : half), 0.0f);
    for (int32_t i = m_rows; i < m_paddedRows; ++i) std::fill(real->m_data[i], real->m_data[i] + half, 0.0f);
    // From 64 to 4096 columns the transform of a pair reads the eighths of
    // the grid's rows where they lie, zeros for those after the last column
    // (from m_zeros), and only an eighth that holds the last column and
    // zeros after it is copied.
    const int32_t eighth = pc / 8;
    const bool eighths = pc >= 64 && pc <= 4096;
    if (eighths) m_zeros.assign(static_cast<size_t>(eighth), 0.0f);
    for (int32_t i = 0; i < m_rows; i += 2) {
        float* r0 = real->m_data[i];
        float* i0 = imag->m_data[i];
        if (i + 1 == m_rows) {
            padded(r0, grid->m_data[i]);
            FFT_1D::transform(direction, pc, r0, i0);
            break;
        }
        if (eighths) {
            const float* blocksRe[8];
            const float* blocksIm[8];
            for (int h = 0; h < 8; ++h) {
                const int32_t begin = h * eighth;
                if (begin + eighth <= m_cols) {
                    blocksRe[h] = grid->m_data[i] + begin;
                    blocksIm[h] = grid->m_data[i + 1] + begin;
                } else if (begin >= m_cols) {
                    blocksRe[h] = blocksIm[h] = m_zeros.data();
                } else {
                    const size_t count = static_cast<size_t>(m_cols - begin);
                    for (float* row : {r0, i0}) {
                        std::memcpy(row + begin, grid->m_data[row == r0 ? i : i + 1] + begin, count * sizeof(float));
                        std::fill(row + m_cols, row + begin + eighth, 0.0f);
                    }
                    blocksRe[h] = r0 + begin;
                    blocksIm[h] = i0 + begin;
                }
            }
            FFT_1D::transform_from_eighths(direction, pc, blocksRe, blocksIm, r0, i0);
        } else {
            padded(r0, grid->m_data[i]);
            padded(i0, grid->m_data[i + 1]);
            FFT_1D::transform(direction, pc, r0, i0);
        }
        separateRows(r0, i0, real->m_data[i + 1], imag->m_data[i + 1], pc);
    }
    FFT_1D::transform_columns(direction, m_paddedRows, real->m_data, imag->m_data, 0, fullColumns);
    if (fullColumns < half) {
        // Columns from `fullColumns` on get bin 0 only, their other rows 0,
        // unless a value that is not finite reaches them: it would make them
        // all not-a-number. Every value of a column reaches its bin 0 (with
        // a factor 1 or, for an imaginary part, also 0), so such a value
        // shows there; the columns right of pc/2 are the conjugates of
        // columns left of it, which are either those or transformed whole.
        // Bins 0 that are not all finite (or have overflowed) leave the
        // columns to the whole transform instead.
        const int32_t width = pc / 2 + 1 - fullColumns;
        m_firstBins.resize(2 * static_cast<size_t>(width));
        float* binsRe = m_firstBins.data();
        float* binsIm = binsRe + width;
        FFT_1D::transform_columns_first_bin(direction, m_paddedRows, real->m_data, imag->m_data, fullColumns, width,
                                            binsRe, binsIm);
        if (allFinite(binsRe, 2 * width)) {
            std::memcpy(real->m_data[0] + fullColumns, binsRe, static_cast<size_t>(width) * sizeof(float));
            std::memcpy(imag->m_data[0] + fullColumns, binsIm, static_cast<size_t>(width) * sizeof(float));
            // With `cuts` these cells lie in the bands that mirrorColumns
            // clears.
            if (!cuts)
                for (int32_t i = 1; i < m_paddedRows; ++i) {
                    std::fill(real->m_data[i] + fullColumns, real->m_data[i] + fullColumns + width, 0.0f);
                    std::fill(imag->m_data[i] + fullColumns, imag->m_data[i] + fullColumns + width, 0.0f);
                }
        } else {
            FFT_1D::transform_columns(direction, m_paddedRows, real->m_data, imag->m_data, fullColumns,
                                      half - fullColumns);
        }
    }
    mirrorColumns(real->m_data, imag->m_data, m_paddedRows, pc, cuts);
    real->minmax_stale = true;
    imag->minmax_stale = true;
}

void FFT_2D::compute_low_pass_ellipse(const std::shared_ptr<Array_Float_2D>& grid, int direction, double rowFraction,
                                      double columnFraction)
{
    m_valid = false;
    if (!grid) return;
    set_size(grid->length1, grid->length2);
    if (!m_valid) return;
    const std::vector<int32_t>& cuts = ellipseCuts(rowFraction, columnFraction);
    const int32_t pc = m_paddedCols;
    // Columns from `first` to pc/2 lie outside the ellipse in every row but
    // row 0: of their transforms only bin 0 is kept.
    int32_t first = 1;
    for (int32_t i = 1; i < m_paddedRows; ++i) first = std::max(first, cuts[static_cast<size_t>(i)]);
    // Whole vectors of the column pass; the columns from `first` on are
    // transformed only for bin 0.
    first = std::min(halfColumns(pc), (first + 7) / 8 * 8);
    compute(grid, direction, first, cuts.data());
}

void FFT_2D::transform(int direction)
{
    const auto real = array("Real");
    const auto imag = array("Imag");
    // Rows are contiguous: the kernel runs on them where they lie. Columns
    // run in strips across the rows.
    for (int32_t i = 0; i < m_paddedRows; ++i) FFT_1D::transform(direction, m_paddedCols, real->m_data[i], imag->m_data[i]);
    FFT_1D::transform_columns(direction, m_paddedRows, real->m_data, imag->m_data, 0, m_paddedCols);
    real->minmax_stale = true;
    imag->minmax_stale = true;
}

void FFT_2D::low_pass_ellipse_filter(const std::shared_ptr<Array_Float_2D>& grid, int direction,
                                     double rowFraction, double columnFraction)
{
    compute_low_pass_ellipse(grid, direction, rowFraction, columnFraction);
    if (!m_valid) return;
    // The cuts compute_low_pass_ellipse took, whose band mirrorColumns
    // cleared in every row that has one.
    inverseWithin(grid, m_cuts.data());
}

void FFT_2D::inverse(const std::shared_ptr<Array_Float_2D>& grid)
{
    inverseWithin(grid, nullptr);
}

void FFT_2D::inverseWithin(const std::shared_ptr<Array_Float_2D>& grid, const int32_t* band)
{
    if (!m_valid || !grid) {
        VELMORA_REPORT("Bad inpuits");
        return;
    }
    if (grid->length1 != m_rows || grid->length2 != m_cols) {
        VELMORA_REPORT("Bad lens");
        return;
    }
    // Columns first, then only the rows of the grid: the real part of a
    // row's transform is the transform of the row's conjugate-symmetric
    // part, so two rows go as one complex row, the first row's part as the
    // real and the second's as the imaginary part.
    const int direction = m_direction == -1 ? 1 : -1;
    const auto real = array("Real");
    const auto imag = array("Imag");
    const int32_t pc = m_paddedCols;
    const size_t bytes = static_cast<size_t>(m_cols) * sizeof(float);
    // Only the symmetric part of the spectrum reaches the real grid, and its
    // columns right of pc/2 follow from the others after the column pass.
    // The columns after `last` up to pc/2 are 0 in every row but row 0; the
    // rows are scanned while they are in the cache.
    float* const* re = real->m_data;
    float* const* im = imag->m_data;
    const int32_t pr = m_paddedRows;
    int32_t last = 0;  // column 0 is always transformed
    bool middle = false;  // column pc/2 not 0 below row 0
    for (int32_t i = 0; i < pr; ++i) {
        const int32_t ii = (pr - i) & (pr - 1);
        // Row -i has the same band as row i.
        const int32_t limit = band && band[i] <= pc / 2 ? band[i] : pc / 2;
        const int32_t rowLast = symmetricRow(re[i], im[i], re[ii], im[ii], pc, limit);
        if (i > 0) last = std::max(last, rowLast);
        if (i > pr / 2) continue;
        symmetricColumns(re, im, pr, pc, i);
        for (const int32_t k : {i, ii})
            if (k > 0 && (re[k][pc / 2] != 0.0f || im[k][pc / 2] != 0.0f)) middle = true;
    }
    if (middle) last = pc / 2;
    // The columns transformed whole: 0 ... full - 1, whole vectors of the
    // column pass.
    const int32_t full = std::min(halfColumns(pc), (last + 1 + 7) / 8 * 8);
    FFT_1D::transform_columns(direction, pr, re, im, 0, full);
    // Runs [begin, end) of the columns filled, and row 0's values there.
    std::vector<int32_t>& runs = m_columns;
    runs.clear();
    if (full <= pc / 2) {
        // A column that is 0 but for row 0 transforms to row 0's value times
        // the scaling in every row, as the butterflies give it: each adds
        // zeros to it, which leaves every value but -0 as it is. Columns
        // with a -0 there (column pc/2 has one in its imaginary part) are
        // transformed.
        //
        // Column pc/2 pairs with itself in combineRows, which subtracts its
        // imaginary part from itself: with a zero there (of either sign)
        // only its real parts count, and those the butterflies give as the
        // filling does unless row 0 holds -0 there. So where every row goes
        // through combineRows (an even number of rows) it is filled too.
        const float scale = static_cast<float>(std::sqrt(1.0 / static_cast<double>(pr)));
        float* r0 = re[0];
        float* i0 = im[0];
        const auto alone = [&](int32_t j) {
            if (!negativeZero(r0[j]) && !negativeZero(i0[j])) return false;
            return !(j == pc / 2 && m_rows % 2 == 0 && !negativeZero(r0[j]) && i0[j] == 0.0f);
        };
        for (int32_t j = full; j <= pc / 2; ++j) {
            if (alone(j)) continue;
            if (runs.empty() || runs.back() != j) {
                runs.push_back(j);
                runs.push_back(j + 1);
            } else {
                runs.back() = j + 1;
            }
        }
        for (int32_t j = full; j <= pc / 2; ++j)
            if (alone(j)) FFT_1D::transform_columns(direction, pr, re, im, j, 1);
        m_fill.resize(2 * static_cast<size_t>(pc / 2 + 1));
        float* fillRe = m_fill.data();
        float* fillIm = fillRe + pc / 2 + 1;
        for (size_t k = 0; k < runs.size(); k += 2)
            for (int32_t j = runs[k]; j < runs[k + 1]; ++j) {
                r0[j] *= scale;
                i0[j] *= scale;
                fillRe[j] = r0[j];
                fillIm[j] = i0[j];
            }
    }
    // Row i > 0 given row 0's values in the filled columns.
    const auto fill = [&](int32_t i) {
        const float* fillRe = m_fill.data();
        const float* fillIm = fillRe + pc / 2 + 1;
        for (size_t k = 0; k < runs.size(); k += 2) {
            const size_t bytes = static_cast<size_t>(runs[k + 1] - runs[k]) * sizeof(float);
            std::memcpy(re[i] + runs[k], fillRe + runs[k], bytes);
            std::memcpy(im[i] + runs[k], fillIm + runs[k], bytes);
        }
    };
    // The filled columns hold the same values in every row, so their part
    // of combineRows is the same for every pair of rows: it is made once, on
    // a pair of template rows, and copied; each pair of rows gets only the
    // other bins mirrored and combined (a group of bins of combineRows with
    // one that is not filled is computed whole, and its filled bins then
    // overwritten from the template).
    const bool templated = !runs.empty();
    int32_t mirrorFrom = pc / 2 + 1;
    const uint8_t* skip = nullptr;
    if (templated) {
        m_skip.assign(static_cast<size_t>(pc / 2 + 1 + 8), 0);
        for (size_t k = 0; k < runs.size(); k += 2)
            std::fill(m_skip.begin() + runs[k], m_skip.begin() + runs[k + 1], uint8_t(1));
        skip = m_skip.data();
        mirrorFrom = std::max(pc / 2 + 1, lowestUpperBin(pc, skip));
        m_template.resize(4 * static_cast<size_t>(pc));
        float* t[4];
        for (int q = 0; q < 4; ++q) t[q] = m_template.data() + q * static_cast<size_t>(pc);
        const float* fillRe = m_fill.data();
        const float* fillIm = fillRe + pc / 2 + 1;
        for (int q = 0; q < 4; q += 2) {
            for (size_t k = 0; k < runs.size(); k += 2)
                for (int32_t j = runs[k]; j < runs[k + 1]; ++j) {
                    t[q][j] = fillRe[j];
                    t[q + 1][j] = fillIm[j];
                }
            mirrorRow(t[q], t[q + 1], t[q], t[q + 1], pc);
        }
        combineRows(t[0], t[1], t[2], t[3], pc);
    }
    // The template's results in the filled columns and their mirror images.
    const auto fromTemplate = [&](float* r0, float* i0) {
        const float* tr = m_template.data();
        const float* ti = tr + pc;
        for (size_t k = 0; k < runs.size(); k += 2) {
            const int32_t begin = runs[k], end = runs[k + 1];
            const size_t bytes = static_cast<size_t>(end - begin) * sizeof(float);
            std::memcpy(r0 + begin, tr + begin, bytes);
            std::memcpy(i0 + begin, ti + begin, bytes);
            std::memcpy(r0 + pc - end + 1, tr + pc - end + 1, bytes);
            std::memcpy(i0 + pc - end + 1, ti + pc - end + 1, bytes);
        }
    };
    // From 64 to 4096 columns the transform reads the eighths of the row
    // that lie wholly in the filled columns or their mirror images from the
    // template (the same values): only the template's other cells are
    // copied into each row.
    const int32_t eighth = pc / 8;
    const bool eighths = templated && pc >= 64 && pc <= 4096;
    const float* blocksRe[8];
    const float* blocksIm[8];
    bool fromRow[8];
    std::vector<int32_t>& copies = m_copies;
    copies.clear();
    if (eighths) {
        const auto filled = [&](int32_t k) { return m_skip[static_cast<size_t>(k <= pc / 2 ? k : pc - k)] != 0; };
        for (int h = 0; h < 8; ++h) {
            fromRow[h] = false;
            for (int32_t k = h * eighth; k < (h + 1) * eighth && !fromRow[h]; ++k) fromRow[h] = !filled(k);
            blocksRe[h] = m_template.data() + h * eighth;
            blocksIm[h] = m_template.data() + pc + h * eighth;
        }
        for (int32_t k = 0; k < pc; ++k) {
            if (!filled(k) || !fromRow[k / eighth]) continue;
            if (copies.empty() || copies.back() != k) {
                copies.push_back(k);
                copies.push_back(k + 1);
            } else {
                copies.back() = k + 1;
            }
        }
    }
    // Then each pair of rows is completed and transformed while it is in the
    // cache.
    for (int32_t i = 0; i < m_rows; i += 2) {
        float* r0 = re[i];
        float* i0 = im[i];
        if (i + 1 == m_rows) {  // i > 0: at least 4 rows
            fill(i);
            mirrorRow(r0, i0, r0, i0, pc);
            FFT_1D::transform(direction, pc, r0, i0);
            std::memcpy(grid->m_data[i], r0, bytes);
            break;
        }
        float* r1 = re[i + 1];
        float* i1 = im[i + 1];
        mirrorRow(r0, i0, r0, i0, pc, mirrorFrom);
        mirrorRow(r1, i1, r1, i1, pc, mirrorFrom);
        combineRows(r0, i0, r1, i1, pc, skip);
        if (eighths) {
            const float* tr = m_template.data();
            const float* ti = tr + pc;
            for (size_t k = 0; k < copies.size(); k += 2) {
                const size_t bytes = static_cast<size_t>(copies[k + 1] - copies[k]) * sizeof(float);
                std::memcpy(r0 + copies[k], tr + copies[k], bytes);
                std::memcpy(i0 + copies[k], ti + copies[k], bytes);
            }
            for (int h = 0; h < 8; ++h)
                if (fromRow[h]) {
                    blocksRe[h] = r0 + h * eighth;
                    blocksIm[h] = i0 + h * eighth;
                }
            FFT_1D::transform_from_eighths(direction, pc, blocksRe, blocksIm, r0, i0);
        } else {
            if (templated) fromTemplate(r0, i0);
            FFT_1D::transform(direction, pc, r0, i0);
        }
        std::memcpy(grid->m_data[i], r0, bytes);
        std::memcpy(grid->m_data[i + 1], i0, bytes);
    }
    real->minmax_stale = true;
    imag->minmax_stale = true;
    grid->minmax_stale = true;
}

const std::vector<int32_t>& FFT_2D::ellipseCuts(double rowFraction, double columnFraction)
{
    // The same as the last call's for the same sizes and fractions (a
    // fraction that is not a number never matches).
    if (!m_cuts.empty() && m_cutsRows == m_paddedRows && m_cutsCols == m_paddedCols &&
        m_cutsFractions[0] == rowFraction && m_cutsFractions[1] == columnFraction)
        return m_cuts;
    const double a = std::max(std::min(rowFraction, 0.95), 0.025);
    const double b = std::max(std::min(columnFraction, 0.95), 0.025);
    // The column terms once; the same sums as cell by cell. A cell is outside
    // where the root of its sum exceeds 1, that is where the sum exceeds the
    // largest double whose rounded root is at most 1.
    static const double kRootAboveOne = [] {
        double t = 1.0;
        while (std::sqrt(std::nextafter(t, 2.0)) <= 1.0) t = std::nextafter(t, 2.0);
        return t;
    }();
    std::vector<double> columnTerms(static_cast<size_t>(m_paddedCols));
    for (int32_t j = 1; j < m_paddedCols; ++j) {
        const double fc = (j < m_paddedCols / 2 ? j : m_paddedCols - j) * 2.0 / m_paddedCols;
        columnTerms[static_cast<size_t>(j)] = (fc / b) * (fc / b);
    }
    std::vector<int32_t>& cuts = m_cuts;
    cuts.assign(static_cast<size_t>(m_paddedRows), m_paddedCols / 2 + 1);
    for (int32_t i = 1; i < m_paddedRows; ++i) {
        const double fr = (i < m_paddedRows / 2 ? i : m_paddedRows - i) * 2.0 / m_paddedRows;
        const double rowTerm = (fr / a) * (fr / a);
        // The column terms grow with the distance of j from column 0 (or
        // pc), so the cells outside are the columns j0 ... pc - j0 of the
        // first such j0, found in the left half.
        int32_t j0 = 1;
        while (j0 <= m_paddedCols / 2 && !(columnTerms[static_cast<size_t>(j0)] + rowTerm > kRootAboveOne)) ++j0;
        cuts[static_cast<size_t>(i)] = j0;
    }
    m_cutsRows = m_paddedRows;
    m_cutsCols = m_paddedCols;
    m_cutsFractions[0] = rowFraction;
    m_cutsFractions[1] = columnFraction;
    return cuts;
}

void FFT_2D::clearOutside(const std::vector<int32_t>& cuts)
{
    const auto real = array("Real");
    const auto imag = array("Imag");
    for (int32_t i = 1; i < m_paddedRows; ++i) {
        const int32_t j0 = cuts[static_cast<size_t>(i)];
        if (j0 > m_paddedCols / 2) continue;
        std::fill(real->m_data[i] + j0, real->m_data[i] + m_paddedCols - j0 + 1, 0.0f);
        std::fill(imag->m_data[i] + j0, imag->m_data[i] + m_paddedCols - j0 + 1, 0.0f);
    }
    real->minmax_stale = true;
    imag->minmax_stale = true;
}

void FFT_2D::low_pass_ellipse(double rowFraction, double columnFraction)
{
    clearOutside(ellipseCuts(rowFraction, columnFraction));
}

std::shared_ptr<Array_Float_2D> FFT_2D::magnitude()
{
    const auto real = array("Real");
    const auto imag = array("Imag");
    const auto mag = array("Magnitude");
    for (int32_t i = 0; i < m_paddedRows; ++i)
        for (int32_t j = 0; j < m_paddedCols; ++j) {
            const float r = real->m_data[i][j], q = imag->m_data[i][j];
            mag->m_data[i][j] = std::sqrt(r * r + q * q);
        }
    mag->minmax_stale = true;
    return mag;
}

}  // namespace Tarnwick
