#pragma once

namespace kibbo::vecmath
{
/** out[i] = tanh (in[i]) for n values, through glibc's vector maths library where the machine
    has it (a few ulp from std::tanh), otherwise the scalar function. Every value goes through
    the same routine whatever n is, so results never depend on the block size. in and out may
    be the same array. Audio-thread safe: no allocation. */
void tanh (const double* in, double* out, int n) noexcept;

/** out[i] = atan (in[i]), under the same rules as tanh. */
void atan (const double* in, double* out, int n) noexcept;
} // namespace kibbo::vecmath
