#include "processor/Parameters.h"

#include "common/NumberText.h"

namespace kibbo::params
{
namespace
{
juce::ParameterID idOf (const char* id) { return { id, 1 }; }

std::unique_ptr<juce::AudioParameterFloat> floatParam (const FloatRange& range)
{
    return std::make_unique<juce::AudioParameterFloat> (idOf (range.id), range.name,
                                                        juce::NormalisableRange<float> (range.min, range.max, range.interval, range.skew),
                                                        range.defaultValue);
}

const std::atomic<float>& rawValue (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (colorEnabled), "Color Enabled", false));
    for (const auto* range : { &driveRange, &toneRange, &cutoffRange, &mixRange, &outputRange })
        layout.add (floatParam (*range));
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (colorStyle), "Color Style",
                                                              juce::StringArray (styleNames.data(), (int) styleNames.size()), 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (colorQuality), "Color 2x Quality", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (colorMatch), "Color RMS Match", false));
    return layout;
}

void makeStateLegal (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& tree)
{
    static const juce::Identifier valueProperty ("value");

    // A damaged project can repeat an attribute. Everything that reads a tree reads the first
    // of a name, but the XML writer keeps the last, so a save would change what a restore gave.
    const auto keepFirstOfEach = [] (juce::ValueTree node) {
        juce::NamedValueSet firsts;

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);

            if (! firsts.contains (name))
                firsts.set (name, node.getProperty (name));
        }

        if (firsts.size() == node.getNumProperties())
            return;

        node.removeAllProperties (nullptr);

        for (const auto& property : firsts)
            node.setProperty (property.name, property.value, nullptr);
    };

    keepFirstOfEach (state);

    for (auto entry : state)
    {
        keepFirstOfEach (entry);
        auto* parameter = tree.getParameter (entry.getProperty ("id").toString());

        if (parameter == nullptr || ! entry.hasProperty (valueProperty))
            continue;

        // Read the way the tree itself reads it, so "nan" counts as NaN here too, but without
        // the framework's wrapped exponents ("2e4294967299" would read as 2000).
        const auto& stored = entry.getProperty (valueProperty);
        const auto value = (float) (stored.isString() ? readDoubleValue (stored.toString()) : (double) stored);

        if (std::isnan (value))
        {
            entry.removeProperty (valueProperty, nullptr);
            continue;
        }

        // Written back as a number even when it is already legal: text such as "abc" or " "
        // reads as 0, and the next save should say so.
        entry.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), nullptr);
    }
}

ColorParameterRefs::ColorParameterRefs (const juce::AudioProcessorValueTreeState& tree)
    : enabled (rawValue (tree, colorEnabled)),
      drive (rawValue (tree, colorDrive)),
      tone (rawValue (tree, colorTone)),
      cutoff (rawValue (tree, colorCutoff)),
      mix (rawValue (tree, colorMix)),
      output (rawValue (tree, colorOutput)),
      style (rawValue (tree, colorStyle)),
      quality (rawValue (tree, colorQuality)),
      match (rawValue (tree, colorMatch))
{
}

ColorSettings ColorParameterRefs::read() const noexcept
{
    ColorSettings s;
    s.enabled = enabled.load() > 0.5f;
    s.driveDb = drive.load();
    s.toneDb = tone.load();
    s.cutoffHz = cutoff.load();
    s.mix = mix.load();
    s.outputDb = output.load();
    s.style = juce::jlimit (0, 3, (int) style.load());
    s.quality = quality.load() > 0.5f;
    s.match = match.load() > 0.5f;
    return s;
}
} // namespace kibbo::params
