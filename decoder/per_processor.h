// TARN_PER_PROCESSOR builds a function twice where the compiler can: for the x86-64 baseline,
// and for processors of the x86-64-v3 level, whose vector instructions take three operands and
// which find, clear and count bits in one instruction each. The loader picks the one that the
// processor runs, before the thread sanitizer is ready for it. Both are the same code.
//
// TARN_WIDER_VECTORS builds one likewise for the baseline and for processors with AVX2, whose
// vectors are twice as wide, but without fused multiply-add: sums of floating-point products come
// out the same to the bit on either.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__)
#define TARN_PER_PROCESSOR [[gnu::target_clones("default", "arch=x86-64-v3")]]
#define TARN_WIDER_VECTORS [[gnu::target_clones("default", "avx2")]]
#else
#define TARN_PER_PROCESSOR
#define TARN_WIDER_VECTORS
#endif
