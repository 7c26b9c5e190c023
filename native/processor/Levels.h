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
LevelReading measureLevels (const juce::AudioBuffer<float>& buffer) noexcept;
} // namespace kibbo
