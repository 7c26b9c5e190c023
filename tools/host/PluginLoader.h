#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kibbo::host
{
/** Finds the plug-in class in a .vst3 or .lv2 bundle and creates instances of it through JUCE's
    VST3 or LV2 hosting, exactly as a DAW on this platform would. Message thread only. */
class PluginLoader
{
public:
    explicit PluginLoader (const juce::File& bundle);

    /** The class description the bundle's factory reports (throws CheckFailure when none). */
    const juce::PluginDescription& getDescription() const { return description; }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize);

    bool isLv2() const { return description.pluginFormatName == "LV2"; }

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};
} // namespace kibbo::host
