#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kibbo
{
/** A fixed delay of up to `capacity` samples on up to two channels, run a block at a time.

    The effect's latency is a few samples while host blocks are hundreds, so a block longer than
    the delay is moved as whole runs (the held samples, then the block shifted along) instead of
    sample by sample through a ring. Audio-thread safe: no allocation, no waiting.
*/
template <std::size_t capacity>
class BlockDelay
{
public:
    void clear() noexcept { *this = {}; }

    /** out = in delayed by `length` samples (1 ≤ length ≤ capacity, the same on every call
        until clear()), for `channels` (≤ 2) channels of n samples. in and out may be the same
        arrays. */
    void process (const float* const* in, float* const* out, int channels, int n, int length) noexcept
    {
        if (n < length)
        {
            for (int i = 0; i < n; ++i)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    auto& slot = held[ch][readIndex];
                    const float delayed = slot;
                    slot = in[ch][i];
                    out[ch][i] = delayed;
                }
                readIndex = readIndex + 1 >= length ? 0 : readIndex + 1;
            }
            return;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            float tail[capacity];
            std::copy (in[ch] + n - length, in[ch] + n, tail);
            std::memmove (out[ch] + length, in[ch], sizeof (float) * (size_t) (n - length));

            // The held samples leave oldest first: from the read position to the end, then the start.
            std::copy (held[ch] + readIndex, held[ch] + length, out[ch]);
            std::copy (held[ch], held[ch] + readIndex, out[ch] + (length - readIndex));
            std::copy (tail, tail + length, held[ch]);
        }

        readIndex = 0;
    }

private:
    float held[2][capacity] {};
    int readIndex = 0;   // the oldest held sample, which the next one in replaces
};
} // namespace kibbo
