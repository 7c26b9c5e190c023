#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kibbo
{
/** Peak and RMS readings of one side of the colour stage. */
struct LevelReading
{
    float peak = 0.0f;
    float rms = 0.0f;
};

/** Peak over every channel and RMS of channel 0, the figures the page's meters show.
    Non-finite host samples count as silence so a broken input never reaches the page as NaN. */
inline LevelReading measureLevels (const juce::AudioBuffer<float>& buffer) noexcept
{
    LevelReading levels;
    const int n = buffer.getNumSamples();

    if (n <= 0 || buffer.getNumChannels() == 0)
        return levels;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            if (std::isfinite (data[i]))
                levels.peak = std::max (levels.peak, std::abs (data[i]));
    }

    double sum = 0.0;
    const float* first = buffer.getReadPointer (0);
    for (int i = 0; i < n; ++i)
        if (std::isfinite (first[i]))
            sum += (double) first[i] * (double) first[i];

    levels.rms = (float) std::sqrt (sum / n);
    return levels;
}
} // namespace kibbo
