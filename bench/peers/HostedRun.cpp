/*
 * Loads VST3 and LV2 plug-ins into this process and times them with timePass from BlockFeed.h.
 * measure loads an instance, settles its channel layout, applies the settings, prepares it, and
 * only then warms up and times it. Each failure on the way returns early with problem filled and
 * cost empty. The same process callback serves a stereo instance and a pair of mono ones, so both
 * kinds go through one timing loop.
 */
#include "HostedRun.h"

namespace kibbo::peers
{
namespace
{
juce::AudioPluginFormat* formatNamed (juce::AudioPluginFormatManager& formats, const juce::String& name)
{
    for (auto* format : formats.getFormats())
        if (format->getName() == name)
            return format;
    return nullptr;
}

/** Asks for `channels` in and out on the main buses; false when the plug-in refuses. */
bool useMainBuses (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& channels)
{
    // Bus 0 is written below, so a plug-in without an input or output bus, such as an instrument
    // with no input, is turned away first.
    if (instance.getBusCount (true) < 1 || instance.getBusCount (false) < 1)
        return false;
    auto layout = instance.getBusesLayout();
    layout.inputBuses.getReference (0) = channels;
    layout.outputBuses.getReference (0) = channels;
    // The channel counts are read back as well, so a layout counts as taken only when the main
    // buses really have that width.
    return instance.setBusesLayout (layout) && instance.getMainBusNumInputChannels() == channels.size()
           && instance.getMainBusNumOutputChannels() == channels.size();
}

int channelsNeeded (const juce::AudioPluginInstance& instance)
{
    // processBlock works in place, so one buffer must hold the larger side. A stereo effect with a
    // stereo side-chain has 4 inputs and 2 outputs and needs 4 channels.
    return std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // Takes the first parameter whose name matches, ignoring case, and gives null when none does.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256).equalsIgnoreCase (name))
            return parameter;
    return nullptr;
}
} // namespace

PeerHost::PeerHost()
{
    // The manager takes ownership of the formats.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());
}

// Returns null with problem filled on failure, and leaves problem untouched on success.
std::unique_ptr<juce::AudioPluginInstance> PeerHost::load (const PluginFile& plugin, juce::String& problem)
{
    if (! plugin.bundle.exists())
    {
        problem = "not installed: no " + plugin.bundle.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> found;

    if (plugin.format == PluginFile::Format::vst3)
    {
        if (auto* vst3 = formatNamed (formats, "VST3"))
            vst3->findAllTypesForFile (found, plugin.bundle.getFullPathName());
    }
    else if (auto* lv2 = formatNamed (formats, "LV2"))
    {
        // LV2 plug-ins are named by URI. The format has read the standard folders already; a
        // bundle elsewhere is found by adding the folder that holds it.
        lv2->findAllTypesForFile (found, plugin.lv2Uri);
        if (found.isEmpty())
        {
            lv2->searchPathsForPlugins (juce::FileSearchPath (plugin.bundle.getParentDirectory().getFullPathName()), false, false);
            lv2->findAllTypesForFile (found, plugin.lv2Uri);
        }
    }

    if (found.isEmpty())
    {
        problem = "no plug-in found in " + plugin.bundle.getFullPathName();
        return nullptr;
    }

    juce::String error;
    // A bundle can describe several plug-ins, and the first one found is used.
    auto instance = formats.createPluginInstance (*found[0], benchRate, benchBlockSize, error);
    if (instance == nullptr)
        problem = "could not create an instance: " + error;
    return instance;
}

HostedResult PeerHost::measure (const PluginFile& plugin, const std::vector<ParameterText>& settings,
                                const juce::AudioBuffer<float>& noise, int passes)
{
    HostedResult result;
    auto first = load (plugin, result.problem);
    if (first == nullptr)
        return result;

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    // Stereo is tried first, and mono only when it is refused.
    const bool stereo = useMainBuses (*first, juce::AudioChannelSet::stereo());
    instances.push_back (std::move (first));

    if (! stereo)
    {
        // A mono effect on a stereo track: one instance per channel, both in the timed loop.
        if (! useMainBuses (*instances[0], juce::AudioChannelSet::mono()) || channelsNeeded (*instances[0]) != 1)
        {
            result.problem = "takes neither stereo nor mono in and out";
            return result;
        }
        auto second = load (plugin, result.problem);
        if (second == nullptr || ! useMainBuses (*second, juce::AudioChannelSet::mono()))
        {
            result.problem = "second mono instance failed: " + result.problem;
            return result;
        }
        instances.push_back (std::move (second));
    }

    juce::StringArray inForce;
    for (const auto& setting : settings)
    {
        for (auto& instance : instances)
        {
            // An unknown name ends the measurement, since timing at other settings than those
            // asked for would give a misleading row.
            auto* parameter = parameterNamed (*instance, setting.name);
            if (parameter == nullptr)
            {
                result.problem = "no parameter named \"" + setting.name + "\"";
                return result;
            }
            // The plug-in turns the text into the 0 to 1 value that the setter expects.
            parameter->setValueNotifyingHost (parameter->getValueForText (setting.text));
        }
    }

    for (auto& instance : instances)
    {
        // The real-time mode is set before prepareToPlay so the plug-in can take it into account
        // while preparing.
        instance->setNonRealtime (false);
        instance->prepareToPlay (benchRate, benchBlockSize);
    }

    // Read back what the plug-in made of each value, so the table shows what was really timed.
    for (const auto& setting : settings)
        inForce.add (setting.name + " " + parameterNamed (*instances[0], setting.name)->getCurrentValueAsText());

    result.description = instances[0]->getName() + " (" + instances[0]->getPluginDescription().pluginFormatName
                         + (stereo ? ", stereo" : ", 2 x mono instances") + ")"
                         + (inForce.isEmpty() ? juce::String (": defaults") : ": " + inForce.joinIntoString (", "));

    juce::MidiBuffer midi;
    // In stereo the block may be wider than the noise, and timePass leaves the extra channels
    // silent. Two mono instances share a plain two-channel block.
    juce::AudioBuffer<float> block (stereo ? channelsNeeded (*instances[0]) : 2, benchBlockSize);
    const auto process = [&] (juce::AudioBuffer<float>& b) {
        if (stereo)
        {
            instances[0]->processBlock (b, midi);
            return;
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            // This buffer refers to one channel of b without copying, so each instance writes its
            // result straight back into the block.
            juce::AudioBuffer<float> channel (b.getArrayOfWritePointers() + ch, 1, b.getNumSamples());
            instances[(size_t) ch]->processBlock (channel, midi);
        }
    };

    // A second of audio first, so parameter changes, smoothing and lazy set-up are behind us.
    const juce::AudioBuffer<float> warmUp (const_cast<float* const*> (noise.getArrayOfReadPointers()), noise.getNumChannels(),
                                           0, (int) benchRate);
    // The warm-up buffer is a view of the first 48000 frames of the noise, which timePass only
    // reads. That makes 94 blocks, the last with 384 frames, and the cost is dropped.
    timePass (warmUp, block, process);

    std::vector<PassCost> costs;
    for (int i = 0; i < passes; ++i)
        costs.push_back (timePass (noise, block, process));
    // With five passes this is the third lowest value, taken separately for thread and process
    // time, so the two may come from different passes.
    result.cost = medianOf (costs);

    for (auto& instance : instances)
        instance->releaseResources();
    return result;
}
} // namespace kibbo::peers
