#include "ConformanceChecks.h"

#include "CheckRunner.h"
#include "HostedState.h"
#include "PluginLoader.h"

namespace kibbo::host
{
namespace
{
struct ExpectedParameter
{
    const char* name;
    float defaultNormalised;
};

// What a host must see: the nine colour parameters in order, with their defaults in the
// host's normalised 0..1 form.
const ExpectedParameter expectedParameters[] = {
    { "Color Enabled", 0.0f },   { "Color Drive", 0.0f },       { "Color Tone", 0.5f },
    { "Color High Cut", 1.0f },  { "Color Mix", 1.0f },         { "Color Output", 0.75f },
    { "Color Style", 0.0f },     { "Color 2x Quality", 1.0f },  { "Color RMS Match", 0.0f },
};

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    throw CheckFailure { "no parameter named " + name };
}

void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    auto* p = findParameter (plugin, name);
    p->beginChangeGesture();
    p->setValueNotifyingHost (value);
    p->endChangeGesture();
}

bool isLv2 (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "LV2"; }

/** An LV2 plug-in hears of parameter changes, and tells the host its latency and its restored
    values, only while it runs; so an LV2 host runs a block before it saves or reads them. */
void settle (juce::AudioPluginInstance& plugin)
{
    if (! isLv2 (plugin))
        return;

    plugin.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 1.2f - 0.6f);
    return buffer;
}

/** Processes `input` block by block and returns the concatenated output. */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, input.getNumSamples() - start);
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);
        plugin.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }
    return output;
}

void checkIdentity (const PluginLoader& loader)
{
    const auto& d = loader.getDescription();
    expect (d.name == "Kibbo Games", "name is \"" + d.name + "\"");
    expect (d.manufacturerName == "Kibbo Studio", "vendor is \"" + d.manufacturerName + "\"");
    // VST3 carries the category and version; the framework's LV2 hosting reads neither from
    // the bundle (which gives lv2:minorVersion 2, lv2:microVersion 0).
    if (! loader.isLv2())
    {
        expect (d.category == "Fx|Tools", "category is \"" + d.category + "\"");
        expect (d.version == "1.2.0", "version is \"" + d.version + "\"");
    }
    expect (! d.isInstrument, "reported as an instrument");
    expect (d.numInputChannels == 2 && d.numOutputChannels == 2,
            "channels " + juce::String (d.numInputChannels) + " in, " + juce::String (d.numOutputChannels) + " out");
}

void checkParameters (PluginLoader& loader)
{
    auto plugin = loader.createInstance (rate, blockSize);
    expect (plugin->getName() == "Kibbo Games", "instance name is \"" + plugin->getName() + "\"");

    // The wrapper adds the host bypass as the one parameter beyond the nine.
    auto* bypass = plugin->getBypassParameter();
    expect (bypass != nullptr, "no host bypass parameter");

    juce::Array<juce::AudioProcessorParameter*> colour;
    for (auto* p : plugin->getParameters())
        if (p != bypass)
            colour.add (p);

    expect (colour.size() == 9, "expected 9 parameters besides the bypass, found " + juce::String (colour.size()));

    // The wrapper publishes programs as the host's factory presets only when there is more
    // than one; any it does publish needs a name, or the VST3 SDK's own validator fails.
    expect (plugin->getNumPrograms() <= 1, juce::String (plugin->getNumPrograms()) + " programs published, expected at most one");
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        expect (plugin->getProgramName (i).isNotEmpty(), "program " + juce::String (i) + " has no name");

    for (int i = 0; i < 9; ++i)
    {
        // LV2 parameters have no index of their own; the framework's LV2 hosting lists them by URI.
        auto* p = loader.isLv2() ? findParameter (*plugin, expectedParameters[i].name) : colour[i];
        const auto& e = expectedParameters[i];
        expect (p->getName (64) == e.name, "parameter " + juce::String (i) + " is \"" + p->getName (64) + "\", expected \"" + e.name + "\"");
        expect (std::abs (p->getValue() - e.defaultNormalised) < 1.0e-4f,
                juce::String (e.name) + " starts at " + juce::String (p->getValue()) + ", expected " + juce::String (e.defaultNormalised));
        expect (std::abs (p->getDefaultValue() - e.defaultNormalised) < 1.0e-4f, juce::String (e.name) + " default is " + juce::String (p->getDefaultValue()));
        expect (p->isAutomatable(), juce::String (e.name) + " is not automatable");
    }
}

void checkBuses (PluginLoader& loader)
{
    auto plugin = loader.createInstance (rate, blockSize);
    expect (plugin->getBusCount (true) == 1 && plugin->getBusCount (false) == 1, "expected one input and one output bus");
    expect (plugin->getChannelCountOfBus (true, 0) == 2 && plugin->getChannelCountOfBus (false, 0) == 2, "buses are not stereo by default");

    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    expect (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())), "stereo/stereo refused");
    // An LV2 plug-in's ports are fixed in its bundle: stereo is the one layout it has.
    if (! loader.isLv2())
        expect (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())), "mono/mono refused");
    expect (! plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())), "mono in, stereo out accepted");
}

void checkLatencyAndDelayedIdentity (PluginLoader& loader)
{
    auto plugin = loader.createInstance (rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    settle (*plugin);
    const int latency = plugin->getLatencySamples();
    expect (latency > 0 && latency <= 64, "latency " + juce::String (latency));

    const auto input = noise (blockSize * 8, 1);
    const auto output = render (*plugin, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < input.getNumSamples(); ++i)
            expect (output.getSample (ch, i) == input.getSample (ch, i - latency),
                    "effect off is not the input delayed by " + juce::String (latency) + " at channel " + juce::String (ch)
                        + " sample " + juce::String (i));

    for (const char* name : { "Color Enabled", "Color 2x Quality", "Color RMS Match" })
        for (float v : { 1.0f, 0.0f })
        {
            setNormalised (*plugin, name, v);
            render (*plugin, noise (blockSize * 2, 2));
            render (*plugin, noise (blockSize, 3));   // an LV2 host hears of a new latency after the block that changed it
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            expect (plugin->getLatencySamples() == latency, juce::String ("latency changed after ") + name);
        }

    plugin->releaseResources();
}

/** A coloured setting that differs from the defaults in every kind of parameter. */
void setColouredSetting (juce::AudioPluginInstance& plugin)
{
    setNormalised (plugin, "Color Enabled", 1.0f);
    setNormalised (plugin, "Color Drive", 0.6f);
    setNormalised (plugin, "Color Style", 1.0f);
    setNormalised (plugin, "Color RMS Match", 1.0f);
    setNormalised (plugin, "Color High Cut", 0.4f);
    settle (plugin);
}

/** Both instances hold the same nine parameters and, fed the same audio from a fresh start,
    give the same samples. */
void expectSameParametersAndSound (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, const juce::String& what)
{
    // In the plug-in's own units, as it saves them. Hosts of different formats normalise
    // differently (LV2 hosts linearly over the range, VST3 along the parameter's skew), so the
    // hosts' values are compared only within one format.
    const auto held = snapshot (a), restored = snapshot (b);
    expect (held.sameInPlugin (restored), what + ": " + restored.differencesFrom (held));

    for (const auto& e : expectedParameters)
    {
        if (isLv2 (a) != isLv2 (b))
            break;

        const float x = findParameter (a, e.name)->getValue();
        const float y = findParameter (b, e.name)->getValue();
        // The host keeps the value it set; the plug-in snaps it to the parameter's interval.
        expect (std::abs (x - y) < 1.0e-4f, what + ": " + e.name + " restored as " + juce::String (y) + ", saved " + juce::String (x));
    }

    a.prepareToPlay (rate, blockSize);
    b.prepareToPlay (rate, blockSize);
    const auto input = noise (blockSize * 16, 4);
    const auto x = render (a, input);
    const auto y = render (b, input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            expect (x.getSample (ch, i) == y.getSample (ch, i), what + ": the restored instance differs at sample " + juce::String (i));
}

void checkStateRoundTrip (PluginLoader& loader)
{
    // Neither instance has processed audio before the comparison, so their smoothed controls
    // start from the same place and only the restored parameters can make them differ.
    auto source = loader.createInstance (rate, blockSize);
    setColouredSetting (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    expect (state.getSize() > 0, "empty state");

    auto restored = loader.createInstance (rate, blockSize);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    settle (*restored);
    expectSameParametersAndSound (*source, *restored, "round trip");

    // Changing a parameter after the save and restoring brings the saved value back.
    setNormalised (*restored, "Color Drive", 0.1f);
    settle (*restored);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    settle (*restored);
    expect (std::abs (findParameter (*restored, "Color Drive")->getValue() - findParameter (*source, "Color Drive")->getValue()) < 1.0e-4f,
            "a later change survived the restore");
}

void checkStateAcrossFormats (PluginLoader& from, PluginLoader& to)
{
    // A project moved from one format to the other carries the plug-in's own blob.
    auto source = from.createInstance (rate, blockSize);
    setColouredSetting (*source);
    auto target = to.createInstance (rate, blockSize);
    restoreProcessorState (*target, processorState (*source));
    settle (*target);
    expectSameParametersAndSound (*source, *target, from.getDescription().pluginFormatName + " to " + to.getDescription().pluginFormatName);
}
} // namespace

void runCrossFormatChecks (CheckRunner& runner, PluginLoader& loader, PluginLoader& other)
{
    runner.run ("a state saved in one format restores the same parameters and sound in the other", [&] {
        checkStateAcrossFormats (other, loader);
        checkStateAcrossFormats (loader, other);
    });
}

void runConformanceChecks (CheckRunner& runner, PluginLoader& loader)
{
    runner.run ("identity (name, vendor, category, version, channels)", [&] { checkIdentity (loader); });
    runner.run ("nine parameters with their defaults, plus the host bypass", [&] { checkParameters (loader); });
    runner.run ("buses and layouts", [&] { checkBuses (loader); });
    runner.run ("constant latency; effect off is the delayed input", [&] { checkLatencyAndDelayedIdentity (loader); });
    runner.run ("state round trip restores parameters and sound", [&] { checkStateRoundTrip (loader); });
}
} // namespace kibbo::host
