#pragma once

// Small AVX2 helpers of the VNS kernels (profile building, column step).
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include <cstdint>

namespace Tarnwick {

// The first `count` (0 to 8) lanes of v into out, nothing past them. A masked
// store costs several times more on the processors this runs on.
inline void vns_store_first(float* out, __m256 v, int32_t count)
{
    __m128 q = _mm256_castps256_ps128(v);
    if (count >= 8) {
        _mm256_storeu_ps(out, v);
        return;
    }
    if (count >= 4) {
        _mm_storeu_ps(out, q);
        out += 4;
        count -= 4;
        q = _mm256_extractf128_ps(v, 1);
    }
    if (count >= 2) {
        _mm_storel_pi(reinterpret_cast<__m64*>(out), q);
        out += 2;
        count -= 2;
        q = _mm_movehl_ps(q, q);
    }
    if (count >= 1) _mm_store_ss(out, q);
}

}  // namespace Tarnwick
#endif
