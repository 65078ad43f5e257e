#include "data/Shared/fft_2d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/fft_2d";

int32_t padded(int32_t n)
{
    int32_t size = 4;
    while (size < n) size *= 2;
    return size;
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
    transform(direction);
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
    transform(m_direction == -1 ? 1 : -1);
    const auto real = array("Real");
    for (int32_t i = 0; i < m_rows; ++i)
        std::memcpy(grid->m_data[i], real->m_data[i], static_cast<size_t>(m_cols) * sizeof(float));
    grid->minmax_stale = true;
}

void FFT_2D::low_pass_ellipse(double rowFraction, double columnFraction)
{
    const double a = std::max(std::min(rowFraction, 0.95), 0.025);
    const double b = std::max(std::min(columnFraction, 0.95), 0.025);
    const auto real = array("Real");
    const auto imag = array("Imag");
    for (int32_t i = 1; i < m_paddedRows; ++i) {
        const double fr = (i < m_paddedRows / 2 ? i : m_paddedRows - i) * 2.0 / m_paddedRows;
        for (int32_t j = 1; j < m_paddedCols; ++j) {
            const double fc = (j < m_paddedCols / 2 ? j : m_paddedCols - j) * 2.0 / m_paddedCols;
            const double r = std::sqrt((fc / b) * (fc / b) + (fr / a) * (fr / a));
            if (r > 1.0) {
                real->m_data[i][j] = 0.0f;
                imag->m_data[i][j] = 0.0f;
            }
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
