#include "processor/Levels.h"

#include "dsp/FiniteSamples.h"

// The meters run twice a block on every track the plug-in sits on, effect on or off. Where the
// machine has AVX2 the loader picks a wider build of the same loop once, at load time; the lanes
// are spelled out in the source, so both builds sum in the same order and read the same.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define KIBBO_ALSO_FOR_AVX2 __attribute__ ((target_clones ("avx2", "default")))
#else
 #define KIBBO_ALSO_FOR_AVX2
#endif

namespace kibbo
{
KIBBO_ALSO_FOR_AVX2
LevelReading measureLevels (const juce::AudioBuffer<float>& buffer) noexcept
{
    LevelReading reading;
    const int n = buffer.getNumSamples();

    if (n <= 0 || buffer.getNumChannels() == 0)
        return reading;

    // Sixteen running maxima, so the compiler's vector loop is not one long chain of compares.
    constexpr int peakLanes = 16;
    std::int32_t peaks[peakLanes] {};
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        int i = 0;
        for (; i + peakLanes <= n; i += peakLanes)
            for (int lane = 0; lane < peakLanes; ++lane)
                peaks[lane] = std::max (peaks[lane], finiteMagnitudeBits (data[i + lane]));
        for (; i < n; ++i)
            peaks[0] = std::max (peaks[0], finiteMagnitudeBits (data[i]));
    }
    const auto peakBits = *std::max_element (std::begin (peaks), std::end (peaks));
    std::memcpy (&reading.peak, &peakBits, sizeof peakBits);

    // Eight running sums in double: independent lanes the compiler keeps in vector registers,
    // with no precision lost over the longest blocks.
    constexpr int lanes = 8;
    const float* first = buffer.getReadPointer (0);
    double sums[lanes] {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int lane = 0; lane < lanes; ++lane)
        {
            const double x = finiteMagnitude (first[i + lane]);
            sums[lane] += x * x;
        }
    for (; i < n; ++i)
    {
        const double x = finiteMagnitude (first[i]);
        sums[0] += x * x;
    }

    double sum = 0.0;
    for (auto laneSum : sums)
        sum += laneSum;

    reading.rms = (float) std::sqrt (sum / n);
    return reading;
}
} // namespace kibbo
