/*
 * Computes tanh and atan over arrays of doubles. On x86-64 with glibc it calls glibc's vector
 * functions, four values at a time where the CPU has AVX2 and FMA and two otherwise; elsewhere it
 * loops over the standard functions. Each group is loaded before it is stored, so in and out may
 * be the same array.
 */
#include "dsp/VectorMath.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GLIBC__)
 #define KIBBO_HAS_LIBMVEC 1
 #include <immintrin.h>
#else
 #define KIBBO_HAS_LIBMVEC 0
#endif

namespace kibbo::vecmath
{
#if KIBBO_HAS_LIBMVEC

#pragma GCC push_options
#pragma GCC target("avx2,fma")
// The names follow the vector function ABI: "d" for AVX2 or "b" for SSE, "N" for unmasked, then
// the lane count.
extern "C" __m256d _ZGVdN4v_tanh (__m256d);
extern "C" __m256d _ZGVdN4v_atan (__m256d);

namespace
{
// Compiled for AVX2 whatever the build's baseline, so call it only when hasAvx2 is true.
template <__m256d (*Fn) (__m256d)>
__attribute__ ((target ("avx2,fma"))) void applyAvx2 (const double* in, double* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd (out + i, Fn (_mm256_loadu_pd (in + i)));

    // One to three leftovers go through a padded copy, so nothing beyond n is touched: n = 7 is
    // one group of four and a tail of three.
    if (i < n)
    {
        alignas (32) double tail[4] = { 0.0, 0.0, 0.0, 0.0 };
        for (int k = 0; i + k < n; ++k)
            tail[k] = in[i + k];
        _mm256_store_pd (tail, Fn (_mm256_load_pd (tail)));
        for (int k = 0; i + k < n; ++k)
            out[i + k] = tail[k];
    }
}
} // namespace
#pragma GCC pop_options

extern "C" __m128d _ZGVbN2v_tanh (__m128d);
extern "C" __m128d _ZGVbN2v_atan (__m128d);

namespace
{
template <__m128d (*Fn) (__m128d)>
void applySse (const double* in, double* out, int n) noexcept
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd (out + i, Fn (_mm_loadu_pd (in + i)));

    // At most one value is left, and the unused lane is zero.
    if (i < n)
        out[i] = _mm_cvtsd_f64 (Fn (_mm_set_pd (0.0, in[i])));
}

const bool hasAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
} // namespace

void tanh (const double* in, double* out, int n) noexcept
{
    if (hasAvx2)
        applyAvx2<_ZGVdN4v_tanh> (in, out, n);
    else
        applySse<_ZGVbN2v_tanh> (in, out, n);
}

void atan (const double* in, double* out, int n) noexcept
{
    if (hasAvx2)
        applyAvx2<_ZGVdN4v_atan> (in, out, n);
    else
        applySse<_ZGVbN2v_atan> (in, out, n);
}

#else

void tanh (const double* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::tanh (in[i]);
}

void atan (const double* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = std::atan (in[i]);
}

#endif
} // namespace kibbo::vecmath
