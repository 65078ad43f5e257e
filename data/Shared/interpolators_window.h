#pragma once

// The window sum of an empty-grid fill pass, shared by Interpolator_EmptyGrid
// (one grid of floats) and Interpolator_EmptyGrid_Layers (blocks of layers
// held side by side in each cell). Included only by the interpolators'
// sources.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Tarnwick {
namespace EmptyGridWindow {

// The weights of a window of half-widths reachU (along i) and n (along j):
// entry (du + reachU) (2 n + 1) + dv + n is (n / (|du| + 1))^2 (n / (|dv| + 1))^2,
// each factor rounded to float and then their product.
inline void weights(std::vector<float>& kernel, int32_t n, int32_t reachU)
{
    const auto axis = [n](int32_t d) {
        const float r = static_cast<float>(n) / static_cast<float>(std::abs(d) + 1);
        return r * r;
    };
    const int32_t side = 2 * n + 1;
    kernel.resize(static_cast<size_t>(2 * reachU + 1) * static_cast<size_t>(side));
    for (int32_t du = -reachU; du <= reachU; ++du) {
        const float wu = axis(du);
        for (int32_t dv = -n; dv <= n; ++dv)
            kernel[static_cast<size_t>(du + reachU) * side + static_cast<size_t>(dv + n)] = wu * axis(dv);
    }
}

// The mean of the sources around cell (i, j) of an nx x ny grid, over the
// window of `kernel` (from `weights`): each source weighs its kernel weight
// times its factor (0 for a cell that is no source, whose value is then 0
// too). Four sums run side by side by column, so that the additions do not
// wait on each other; the columns past the last group of four go into the
// first. V is a float or a vector of floats (one per layer) whose arithmetic
// works lane by lane, so every lane sees the same operations in the same
// order as a single float.
template <typename V>
inline V mean(int32_t i, int32_t j, int32_t nx, int32_t ny, int32_t reachU, int32_t n, const float* kernel,
              const float* factor, const V* value)
{
    const int32_t u0 = std::max(0, i - reachU);
    const int32_t u1 = std::min(nx - 1, i + reachU);
    const int32_t v0 = std::max(0, j - n);
    const int32_t len = std::min(ny - 1, j + n) - v0 + 1;
    const int32_t side = 2 * n + 1;
    V s0{}, s1{}, s2{}, s3{};
    float w0 = 0.0f, w1 = 0.0f, w2 = 0.0f, w3 = 0.0f;
    for (int32_t u = u0; u <= u1; ++u) {
        const float* k = kernel + static_cast<size_t>(u - i + reachU) * side + static_cast<size_t>(v0 - j + n);
        const float* f = factor + static_cast<size_t>(u) * ny + v0;
        const V* r = value + static_cast<size_t>(u) * ny + v0;
        int32_t t = 0;
        for (; t + 4 <= len; t += 4) {
            const float c0 = k[t] * f[t];
            const float c1 = k[t + 1] * f[t + 1];
            const float c2 = k[t + 2] * f[t + 2];
            const float c3 = k[t + 3] * f[t + 3];
            s0 += c0 * r[t];
            s1 += c1 * r[t + 1];
            s2 += c2 * r[t + 2];
            s3 += c3 * r[t + 3];
            w0 += c0;
            w1 += c1;
            w2 += c2;
            w3 += c3;
        }
        for (; t < len; ++t) {
            const float c0 = k[t] * f[t];
            s0 += c0 * r[t];
            w0 += c0;
        }
    }
    return ((s0 + s1) + (s2 + s3)) / ((w0 + w1) + (w2 + w3));
}

}  // namespace EmptyGridWindow
}  // namespace Tarnwick
