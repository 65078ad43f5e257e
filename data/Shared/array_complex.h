#pragma once

#include <complex>
#include <cstdint>
#include <memory>

namespace Tarnwick {

// Reports from the inline accessors with the line of this header and the
// source name "data/Shared/array_complex".
[[gnu::cold, gnu::noinline]] void array_complex_report(const char* message, uint32_t line);

// A grid of complex doubles: length1 rows of length2 cells, cell (i, j) =
// m_data[i][j]. The rows lie in one block, reached through the row table.
class Array_Complex_2D {
public:
    using Cell = std::complex<double>;

    Array_Complex_2D(int32_t length1, int32_t length2);
    virtual ~Array_Complex_2D();
    Array_Complex_2D(const Array_Complex_2D&) = delete;
    Array_Complex_2D& operator=(const Array_Complex_2D&) = delete;

    static std::shared_ptr<Array_Complex_2D> create(int32_t length1, int32_t length2);

    int32_t length1 = 0;
    int32_t length2 = 0;
    Cell** m_data = nullptr;

    Cell get(int32_t i, int32_t j) const
    {
        if (__builtin_expect((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)),
                             1))
            return m_data[i][j];
        array_complex_report("Bad index", __LINE__);
        return Cell(0.0, 0.0);
    }
    void set(int32_t i, int32_t j, const Cell& v)
    {
        if (__builtin_expect((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)),
                             1)) {
            m_data[i][j] = v;
            return;
        }
        array_complex_report("Bad index", __LINE__);
    }
    void add_to(int32_t i, int32_t j, const Cell& v)
    {
        if (__builtin_expect((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)),
                             1)) {
            m_data[i][j] += v;
            return;
        }
        array_complex_report("Bad index", __LINE__);
    }

    // Divides every cell by the mean magnitude of the cells whose magnitude
    // is above 1e-30; a grid without such cells is left alone.
    void normalize();
};

}  // namespace Tarnwick
