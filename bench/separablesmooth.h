#pragma once

// The reference the grid smoothing benchmarks compare with: a direct
// separable sum of the smoother's weights, w(d) = exp(-0.69 d / n) for
// |d| <= 2n (in float, as its table), each cell of a pass divided by its
// weight sum over the cells inside the grid; along the second index, then
// along the first, in double.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Tarnwick {

// One pass over `lines` lines of `length` cells each, cell q of line p at
// p * lineStride + q * step.
inline void separableSmoothPass(const std::vector<double>& in, std::vector<double>& out, int32_t lines,
                                int32_t length, int64_t lineStride, int64_t step, const std::vector<double>& w)
{
    const auto h = static_cast<int64_t>(w.size()) - 1;
    for (int32_t p = 0; p < lines; ++p)
        for (int32_t q = 0; q < length; ++q) {
            double sum = 0.0, weight = 0.0;
            const int64_t lo = std::max<int64_t>(0, q - h), hi = std::min<int64_t>(length - 1, q + h);
            for (int64_t k = lo; k <= hi; ++k) {
                const double wk = w[static_cast<size_t>(std::abs(k - q))];
                sum += wk * in[static_cast<size_t>(p * lineStride + k * step)];
                weight += wk;
            }
            out[static_cast<size_t>(p * lineStride + q * step)] = sum / weight;
        }
}

// Smooths the row-major l1 x l2 grid `a` in place.
inline void separableSmooth(std::vector<double>& a, int32_t l1, int32_t l2, int n)
{
    const int64_t h = 2 * static_cast<int64_t>(n);
    std::vector<double> w(static_cast<size_t>(h) + 1);
    for (int64_t d = 0; d <= h; ++d)
        w[static_cast<size_t>(d)] = static_cast<float>(std::exp(-0.69 * static_cast<double>(d) / n));
    std::vector<double> out(a.size());
    separableSmoothPass(a, out, l1, l2, l2, 1, w);
    separableSmoothPass(out, a, l2, l1, 1, l2, w);
}

}  // namespace Tarnwick
