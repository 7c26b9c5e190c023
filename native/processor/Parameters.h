#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ColorEffect.h"

namespace kibbo::params
{
// The nine automatable parameters, in the order the host lists them.
inline constexpr const char* colorEnabled = "colorEnabled";
inline constexpr const char* colorDrive = "colorDrive";
inline constexpr const char* colorTone = "colorTone";
inline constexpr const char* colorCutoff = "colorCutoff";
inline constexpr const char* colorMix = "colorMix";
inline constexpr const char* colorOutput = "colorOutput";
inline constexpr const char* colorStyle = "colorStyle";
inline constexpr const char* colorQuality = "colorQuality";
inline constexpr const char* colorMatch = "colorMatch";

inline constexpr std::array<const char*, 9> all { colorEnabled, colorDrive, colorTone, colorCutoff, colorMix,
                                                   colorOutput, colorStyle, colorQuality, colorMatch };

/** Type of the parameter tree's state; also the root element of the saved XML. */
inline constexpr const char* stateType = "COLOR";

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** The tree's raw values, looked up once so the audio thread never searches by name. */
class ColorParameterRefs
{
public:
    explicit ColorParameterRefs (const juce::AudioProcessorValueTreeState& tree);

    /** Audio thread: one read of every value, booleans above 0.5 count as on,
        the style index is truncated toward zero. */
    ColorSettings read() const noexcept;

    bool effectEnabled() const noexcept { return enabled.load() > 0.5f; }

private:
    const std::atomic<float>& enabled;
    const std::atomic<float>& drive;
    const std::atomic<float>& tone;
    const std::atomic<float>& cutoff;
    const std::atomic<float>& mix;
    const std::atomic<float>& output;
    const std::atomic<float>& style;
    const std::atomic<float>& quality;
    const std::atomic<float>& match;
};
} // namespace kibbo::params
