/*
 * Builds, frees and rescales a grid of complex numbers held in one contiguous block with a table
 * of row pointers, which lets whole-grid work run as a single loop from the first row.
 */
#include "data/Shared/array_complex.h"

#include "data/Shared/errorreporter.h"

#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/array_complex";

}  // namespace

void array_complex_report(const char* message, uint32_t line)
{
    ErrorReporter::instance().report(message, line, kSource);
}

Array_Complex_2D::Array_Complex_2D(int32_t l1, int32_t l2)
{
    // A size below 1 is reported and raised to 1, so m_data[0] always exists for the destructor
    // and normalize.
    if (l1 < 1) {
        VELMORA_REPORT("length1 < 1");
        l1 = 1;
    }
    if (l2 < 1) {
        VELMORA_REPORT("length2 < 1");
        l2 = 1;
    }
    const uint64_t n1 = static_cast<uint64_t>(l1);
    const uint64_t n2 = static_cast<uint64_t>(l2);
    // The trailing parentheses start every cell at zero.
    Cell* block = new Cell[n1 * n2]();
    m_data = new Cell*[n1];
    for (uint64_t i = 0; i < n1; ++i) m_data[i] = block + i * n2;
    length1 = l1;
    length2 = l2;
}

Array_Complex_2D::~Array_Complex_2D()
{
    if (m_data) {
        // Row 0 points at the start of the block, so this frees all cells; it must precede the row
        // table.
        delete[] m_data[0];
        delete[] m_data;
        m_data = nullptr;
    }
    length1 = length2 = 0;
}

std::shared_ptr<Array_Complex_2D> Array_Complex_2D::create(int32_t l1, int32_t l2)
{
    return std::make_shared<Array_Complex_2D>(l1, l2);
}

void Array_Complex_2D::normalize()
{
    if (!m_data) return;
    const uint64_t n = static_cast<uint64_t>(length1) * static_cast<uint64_t>(length2);
    Cell* c = m_data[0];
    double sum = 0.0;
    uint64_t count = 0;
    // Without a branch: a cell at or below 1e-30 adds +0, which leaves the
    // sum (at least +0) as it is.
    for (uint64_t k = 0; k < n; ++k) {
        const double m = std::sqrt(c[k].real() * c[k].real() + c[k].imag() * c[k].imag());
        const bool counted = m > 1e-30;
        sum += counted ? m : 0.0;
        count += counted;
    }
    if (!count) return;
    // Magnitudes 3, 5 and 0 give 8 / 2 = 4 and become 0.75, 1.25 and 0.
    const double scale = sum / static_cast<double>(count);
    for (uint64_t k = 0; k < n; ++k) c[k] = Cell(c[k].real() / scale, c[k].imag() / scale);
}

}  // namespace Tarnwick
