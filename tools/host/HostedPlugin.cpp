/*
 * Finds a hosted instance's colour parameters by name, sets them as a host would, and compares
 * rendered audio with its delayed input. The name and id tables and the enum in the header must
 * keep one order, because callers index the pointer array with the enum. Parameters are looked up
 * afresh on each call, while DelayedInput carries its history from one block to the next and so
 * must be fed every block in sequence.
 */
#include "HostedPlugin.h"

#include "CheckRunner.h"

namespace kibbo::host
{
std::array<juce::AudioProcessorParameter*, 9> colourParameters (juce::AudioPluginInstance& plugin)
{
    static const char* const names[] = { "Color Enabled", "Color Drive", "Color Tone", "Color High Cut", "Color Mix",
                                         "Color Output", "Color Style", "Color 2x Quality", "Color RMS Match" };
    std::array<juce::AudioProcessorParameter*, 9> found {};
    int count = 0;

    // By name: a VST3 host lists them in the plug-in's order (checked on its own), an LV2 host
    // by URI.
    for (auto* p : plugin.getParameters())
    {
        if (p == plugin.getBypassParameter())
            continue;

        const auto parameterName = p->getName (64);
        const auto* name = std::find_if (std::begin (names), std::end (names), [&] (const char* n) { return parameterName == n; });
        // This must come before the slot is taken: for an unknown name the distance would be 9,
        // one past the last slot.
        expect (name != std::end (names), "unexpected parameter \"" + p->getName (64) + "\"");
        auto& slot = found[(size_t) std::distance (std::begin (names), name)];
        expect (slot == nullptr, "parameter \"" + p->getName (64) + "\" listed twice");
        slot = p;
        ++count;
    }

    // Duplicates were refused above, so a count of 9 means no slot is null and callers can
    // dereference them all.
    expect (count == 9, "found " + juce::String (count) + " colour parameters");
    return found;
}

const juce::StringArray& colourParameterIds()
{
    static const juce::StringArray ids { "colorEnabled", "colorDrive", "colorTone", "colorCutoff", "colorMix",
                                         "colorOutput", "colorStyle", "colorQuality", "colorMatch" };
    return ids;
}

void setNormalised (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

juce::String EffectSetting::describe() const
{
    static const char* const styles[] = { "Warm", "Tape", "Air", "Grit" };
    return enabled ? juce::String (styles[style]) + (twice ? " 2x" : " 1x") : juce::String ("off");
}

// Off is entry 0, so a caller that needs the effect on picks from 1 upwards. The style runs
// fastest: entry 7 is 1 + 4 + 2, "Air 2x".
std::vector<EffectSetting> everyEffectSetting()
{
    std::vector<EffectSetting> settings { { false, true, 0 } };
    for (bool twice : { false, true })
        for (int style = 0; style < 4; ++style)
            settings.push_back ({ true, twice, style });
    return settings;
}

void applyEffectSetting (juce::AudioPluginInstance& plugin, const EffectSetting& setting, juce::Random& random)
{
    const auto p = colourParameters (plugin);
    setNormalised (*p[colorEnabled], setting.enabled ? 1.0f : 0.0f);
    setNormalised (*p[colorQuality], setting.twice ? 1.0f : 0.0f);
    // Styles 0 to 3 spread evenly over the normalised range, so style 2 becomes about 0.667.
    setNormalised (*p[colorStyle], (float) setting.style / 3.0f);

    // The draws happen even with the effect off and in a fixed order, so two generators with equal
    // seeds give two instances the same controls.
    for (auto index : { colorDrive, colorTone, colorCutoff, colorMix, colorOutput })
        setNormalised (*p[index], random.nextFloat());

    setNormalised (*p[colorMatch], random.nextBool() ? 1.0f : 0.0f);
}

void settle (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
DelayedInput::DelayedInput (int latencyToUse, int numChannels)
    : latency (latencyToUse), channels (numChannels),
      history ((size_t) numChannels, std::vector<float> ((size_t) std::max (latencyToUse, 1), 0.0f))
{
}

void DelayedInput::feed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, bool compare)
{
    for (int i = 0; i < input.getNumSamples(); ++i, ++position)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& slot = history[(size_t) ch][(size_t) index];
            // The slot still holds the sample from `latency` positions ago, as it is overwritten
            // only below. With latency 3, position 5 uses index 2, written at position 2. The
            // first `latency` samples are expected to be zero.
            const float expected = latency > 0 ? slot : input.getSample (ch, i);

            if (compare)
            {
                ++compared;
                const float actual = output.getSample (ch, i);

                if (actual != expected)
                {
                    if (mismatches++ == 0)
                        firstMismatch = "sample " + juce::String (position) + " channel " + juce::String (ch) + ": "
                                      + juce::String (actual, 7) + " instead of " + juce::String (expected, 7);
                }
            }

            slot = input.getSample (ch, i);
        }

        // Moves on only after all channels, which share the index. With zero latency it stays at
        // 0, which also avoids a modulo by zero.
        if (latency > 0)
            index = (index + 1) % latency;
    }
}
} // namespace kibbo::host
