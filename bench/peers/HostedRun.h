#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

#include "BlockFeed.h"

namespace kibbo::peers
{
/** One plug-in as a host finds it on disk: a VST3 bundle, or an LV2 bundle and the plug-in's URI. */
struct PluginFile
{
    enum class Format { vst3, lv2 };

    Format format = Format::vst3;
    juce::File bundle;
    juce::String lv2Uri;
};

/** A parameter to set before timing, by the name the plug-in shows a host and a value in the
    plug-in's own text form ("On", "9", "Warm"), which the plug-in converts itself. */
struct ParameterText
{
    juce::String name;
    juce::String text;
};

/** What a hosted row measured, or why it could not. */
struct HostedResult
{
    std::optional<PassCost> cost;
    juce::String problem;      // "not installed", or why loading or setting up failed
    juce::String description;  // plug-in name, format, channel use and the values now in force
};

/** Loads plug-ins the way a DAW would (JUCE's VST3 and LV2 hosting) and times them on the noise. */
class PeerHost
{
public:
    PeerHost();

    /** Prepares a fresh instance at 48 kHz / 512, sets `settings`, warms up for a second and
        times `passes` passes over `noise`. A plug-in with a mono main bus gets one instance per
        channel, timed together, as a stereo track would need. */
    HostedResult measure (const PluginFile& plugin, const std::vector<ParameterText>& settings,
                          const juce::AudioBuffer<float>& noise, int passes);

private:
    std::unique_ptr<juce::AudioPluginInstance> load (const PluginFile& plugin, juce::String& problem);

    juce::AudioPluginFormatManager formats;
};
} // namespace kibbo::peers
