#include "data/Shared/fft_2d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"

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

// After the transform of the complex row z = a + i b of two real rows: row a's
// spectrum (Z[k] + conj Z[-k]) / 2 into (r0, i0), row b's
// -i (Z[k] - conj Z[-k]) / 2 into (r1, i1).
void separateRows(float* r0, float* i0, float* r1, float* i1, int32_t n)
{
    for (int32_t k = 0; k <= n / 2; ++k) {
        const int32_t kk = (n - k) & (n - 1);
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
    }
}

// Before the inverse transform of two rows: the conjugate-symmetric parts
// H0 of (r0, i0) and H1 of (r1, i1) as the one complex row H0 + i H1 in
// (r0, i0).
void combineRows(float* r0, float* i0, const float* r1, const float* i1, int32_t n)
{
    for (int32_t k = 0; k <= n / 2; ++k) {
        const int32_t kk = (n - k) & (n - 1);
        const float hr = 0.5f * (r0[k] + r0[kk]), hi = 0.5f * (i0[k] - i0[kk]);
        const float gr = 0.5f * (r1[k] + r1[kk]), gi = 0.5f * (i1[k] - i1[kk]);
        r0[k] = hr - gi;
        i0[k] = hi + gr;
        r0[kk] = hr + gi;
        i0[kk] = gr - hi;
    }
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
    m_direction = direction;
    const auto imag = array("Imag");
    const auto real = array("Real");
    imag->fill(0.0f);
    for (int32_t i = 0; i < m_rows; ++i) {
        std::memcpy(real->m_data[i], grid->m_data[i], static_cast<size_t>(m_cols) * sizeof(float));
        std::fill(real->m_data[i] + m_cols, real->m_data[i] + m_paddedCols, 0.0f);
    }
    for (int32_t i = m_rows; i < m_paddedRows; ++i) std::fill(real->m_data[i], real->m_data[i] + m_paddedCols, 0.0f);
    // The rows are real: two at a time as one complex row (the second as
    // the imaginary part), the two spectra separated after the transform.
    // The padding rows are 0 and stay 0.
    const int32_t pc = m_paddedCols;
    for (int32_t i = 0; i < m_rows; i += 2) {
        float* r0 = real->m_data[i];
        float* i0 = imag->m_data[i];
        if (i + 1 == m_rows) {
            FFT_1D::transform(direction, pc, r0, i0);
            break;
        }
        float* r1 = real->m_data[i + 1];
        float* i1 = imag->m_data[i + 1];
        std::memcpy(i0, r1, static_cast<size_t>(pc) * sizeof(float));
        FFT_1D::transform(direction, pc, r0, i0);
        separateRows(r0, i0, r1, i1, pc);
    }
    FFT_1D::transform_columns(direction, m_paddedRows, real->m_data, imag->m_data, 0, pc);
    real->minmax_stale = true;
    imag->minmax_stale = true;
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

void FFT_2D::inverse(const std::shared_ptr<Array_Float_2D>& grid)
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
    FFT_1D::transform_columns(direction, m_paddedRows, real->m_data, imag->m_data, 0, pc);
    for (int32_t i = 0; i < m_rows; i += 2) {
        float* r0 = real->m_data[i];
        float* i0 = imag->m_data[i];
        if (i + 1 == m_rows) {
            FFT_1D::transform(direction, pc, r0, i0);
            std::memcpy(grid->m_data[i], r0, bytes);
            break;
        }
        combineRows(r0, i0, real->m_data[i + 1], imag->m_data[i + 1], pc);
        FFT_1D::transform(direction, pc, r0, i0);
        std::memcpy(grid->m_data[i], r0, bytes);
        std::memcpy(grid->m_data[i + 1], i0, bytes);
    }
    real->minmax_stale = true;
    imag->minmax_stale = true;
    grid->minmax_stale = true;
}

void FFT_2D::low_pass_ellipse(double rowFraction, double columnFraction)
{
    const double a = std::max(std::min(rowFraction, 0.95), 0.025);
    const double b = std::max(std::min(columnFraction, 0.95), 0.025);
    const auto real = array("Real");
    const auto imag = array("Imag");
    // The column terms once; the same sums and roots cell by cell.
    std::vector<double> columnTerms(static_cast<size_t>(m_paddedCols));
    for (int32_t j = 1; j < m_paddedCols; ++j) {
        const double fc = (j < m_paddedCols / 2 ? j : m_paddedCols - j) * 2.0 / m_paddedCols;
        columnTerms[static_cast<size_t>(j)] = (fc / b) * (fc / b);
    }
    for (int32_t i = 1; i < m_paddedRows; ++i) {
        const double fr = (i < m_paddedRows / 2 ? i : m_paddedRows - i) * 2.0 / m_paddedRows;
        const double rowTerm = (fr / a) * (fr / a);
        float* re = real->m_data[i];
        float* im = imag->m_data[i];
        for (int32_t j = 1; j < m_paddedCols; ++j) {
            const bool outside = std::sqrt(columnTerms[static_cast<size_t>(j)] + rowTerm) > 1.0;
            re[j] = outside ? 0.0f : re[j];
            im[j] = outside ? 0.0f : im[j];
        }
    }
    real->minmax_stale = true;
    imag->minmax_stale = true;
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
