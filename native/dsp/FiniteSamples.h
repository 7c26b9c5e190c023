#pragma once

// Host samples can be NaN or infinite; everything past the input reads those as silence.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kibbo
{
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

/** out[i] = in[i], or 0 where it is not finite. in and out may be the same array. */
inline void copyFinite (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = finiteOrZero (in[i]);
}

/** |x| as its bit pattern, 0 for NaN and infinities. Non-negative floats order like their bit
    patterns, so a peak becomes an integer maximum. Signed and free of branches so the compiler
    vectorises loops over it with the baseline instruction set. */
inline std::int32_t finiteMagnitudeBits (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits &= 0x7fffffff;
    return bits & -(std::int32_t) (bits < 0x7f800000);
}

/** |x|, 0 for NaN and infinities, by the same branch-free route. */
inline float finiteMagnitude (float x) noexcept
{
    const auto bits = finiteMagnitudeBits (x);
    float magnitude;
    std::memcpy (&magnitude, &bits, sizeof magnitude);
    return magnitude;
}
} // namespace kibbo
