#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace kibbo::host
{
/** The nine colour parameters of a hosted instance, in the host's order (the host's bypass
    parameter left out). Throws CheckFailure when the instance shows a different set. */
std::array<juce::AudioProcessorParameter*, 9> colourParameters (juce::AudioPluginInstance& plugin);

/** The plug-in's identifiers of those parameters, in the same order (a hosted VST3 parameter
    shows only a numeric id). */
const juce::StringArray& colourParameterIds();

/** Indices into colourParameters(), named after the plug-in's parameter identifiers. */
enum ColourParameter
{
    colorEnabled, colorDrive, colorTone, colorCutoff, colorMix, colorOutput, colorStyle, colorQuality, colorMatch
};

/** Sets a parameter from the host's side, as one gesture. */
void setNormalised (juce::AudioProcessorParameter& parameter, float value);

/** The effect configurations every audio check runs through: off, then each of the four
    styles at 1x and at 2x. */
struct EffectSetting
{
    bool enabled;
    bool twice;
    int style;

    juce::String describe() const;
};

std::vector<EffectSetting> everyEffectSetting();

/** Applies `setting` and, from `random`, values for drive, tone, high cut, mix, output and the
    RMS match. */
void applyEffectSetting (juce::AudioPluginInstance& plugin, const EffectSetting& setting, juce::Random& random);

/** Lets the host take in what the plug-in announced from its message thread (latency changes,
    parameter echoes) by running the message loop for `milliseconds`. */
void settle (int milliseconds);

/** Checks that what comes out equals what went in `latency` samples earlier, sample for sample,
    on the first two channels, across block boundaries. Blocks the plug-in was free to change
    (effect on, transitions) are fed with `compare` false so the history stays continuous. */
class DelayedInput
{
public:
    DelayedInput (int latency, int numChannels);

    void feed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, bool compare);

    juce::int64 getCompared() const noexcept { return compared; }
    juce::int64 getMismatches() const noexcept { return mismatches; }
    const juce::String& getFirstMismatch() const noexcept { return firstMismatch; }

private:
    int latency, channels;
    std::vector<std::vector<float>> history;
    int index = 0;
    juce::int64 position = 0, compared = 0, mismatches = 0;
    juce::String firstMismatch;
};
} // namespace kibbo::host
