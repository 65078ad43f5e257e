#pragma once

// The 512-bit forms of the balancing, resampling, FFT and VNS passes (see
// wide_array_kernels in array_velmora.h): where the build takes them, and
// the attribute of their functions.
//
// The passes' sums and products written as z + x * y are fused
// multiply-adds in the builds that take these forms (GCC contracts them
// where the target has FMA), and the 512-bit forms give the same results
// only where that holds: an optimising GCC build for a target with AVX2 and
// FMA. Whether the processor has AVX-512 is asked at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__OPTIMIZE__) &&     defined(__AVX2__) && defined(__FMA__)
#define VELMORA_WIDE_KERNELS 1
#define VELMORA_WIDE gnu::target("avx512f,avx512dq,avx512vl")
#include <immintrin.h>
#endif
