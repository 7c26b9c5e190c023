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

/** A continuous parameter's range and default in its own units. The layout is built from these,
    and so is anything that checks a value before it reaches a parameter (the file tool), so the
    two can never disagree. */
struct FloatRange
{
    const char* id;
    const char* name;
    float min, max, interval, skew, defaultValue;
};

inline constexpr FloatRange driveRange { colorDrive, "Color Drive", 0.0f, 18.0f, 0.01f, 1.0f, 0.0f };
inline constexpr FloatRange toneRange { colorTone, "Color Tone", -6.0f, 6.0f, 0.01f, 1.0f, 0.0f };
inline constexpr FloatRange cutoffRange { colorCutoff, "Color High Cut", 1000.0f, 20000.0f, 1.0f, 0.35f, 20000.0f };
inline constexpr FloatRange mixRange { colorMix, "Color Mix", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f };
inline constexpr FloatRange outputRange { colorOutput, "Color Output", -18.0f, 6.0f, 0.01f, 1.0f, 0.0f };

/** The style choices, in the order of the choice parameter's index. */
inline constexpr std::array<const char*, 4> styleNames { "Warm", "Tape", "Air", "Grit" };

/** Type of the parameter tree's state; also the root element of the saved XML. */
inline constexpr const char* stateType = "COLOR";

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** Readies a restored project's tree for the parameter tree, so that what a restore puts in
    force is exactly what the next save writes:
    - an attribute written twice (the framework's XML reader keeps both) is kept once, with the
      first value, which is the one everything reads;
    - a PARAM value no parameter can take is made legal: an unreadable one ("nan", which the
      framework reads as NaN) is dropped, so the tree restores that parameter's default, and
      any other is limited and snapped by the parameter's own range and stored as a number.
    Message thread, before the state replaces the tree's. */
void makeStateLegal (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& tree);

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
