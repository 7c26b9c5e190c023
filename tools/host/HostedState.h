#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace kibbo::host
{
/** The plug-in's own state blob as its getStateInformation wrote it, unwrapped from what a JUCE
    host keeps (VST3: the host's XML around the component state, and the private trailer the
    VST3 wrapper appends; LV2: the Base64 state string in the host's saved Turtle). Throws
    CheckFailure when the host's state is not in that shape. */
juce::MemoryBlock processorState (juce::AudioPluginInstance& plugin);

/** Hands `blob` byte for byte to the plug-in's setStateInformation, through the VST3 component
    state or the LV2 saved state as a host restoring a project does. An empty blob never reaches
    the plug-in: the VST3 wrapper drops empty streams. */
void restoreProcessorState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob);

/** What a state change may touch: the nine parameters as the plug-in holds them (the real-unit
    values of a fresh save, as text so that even a non-number shows), the same nine as the host
    sees them (normalised), and the stored page text (the `ui` attribute of a fresh save). */
struct PluginSnapshot
{
    std::array<juce::String, 9> values;
    std::array<float, 9> hostValues {};
    juce::String pageText;

    bool operator== (const PluginSnapshot& other) const
    {
        return values == other.values && hostValues == other.hostValues && pageText == other.pageText;
    }
    bool operator!= (const PluginSnapshot& other) const { return ! operator== (other); }

    /** The same parameters and page text inside the plug-in (the host's copies may differ, for
        example a switch the host set to 0.3 that the plug-in holds as off). */
    bool sameInPlugin (const PluginSnapshot& other) const { return values == other.values && pageText == other.pageText; }

    /** The fields that differ from `other`, for failure messages. */
    juce::String differencesFrom (const PluginSnapshot& other) const;
};

PluginSnapshot snapshot (juce::AudioPluginInstance& plugin);

/** The nine parameters' real-unit ranges and defaults, in the host's order. */
struct ParameterRange
{
    const char* id;
    float minimum, maximum, defaultValue;
};

extern const std::array<ParameterRange, 9> parameterRanges;

/** The XML inside a state blob written with the framework's binary wrapper, or nothing. */
std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& blob);

/** `blob` with its `ui` attribute replaced by `pageText`. */
juce::MemoryBlock withPageText (const juce::MemoryBlock& blob, const juce::String& pageText);
} // namespace kibbo::host
