#include "ProcessingChecks.h"

#include "HostedPlugin.h"
#include "PluginLoader.h"
#include "ValidationSupport.h"

namespace kibbo::host
{
namespace
{
constexpr double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int blockSizes[] = { 1, 2, 17, 32, 64, 511, 512, 1024, 4096, 0 };   // 0: changes every call
constexpr int largestVaryingBlock = 4096;
constexpr double secondsPerSetting = 0.5;

// The inputs stay within -1..1; the colour stage may add up to 6 dB of output gain on top of
// its saturation and the RMS match. Anything beyond this is a fault, not a sound.
constexpr float saneBound = 8.0f;

juce::String describeBlock (int blockSize)
{
    return blockSize > 0 ? juce::String (blockSize) : juce::String ("varying");
}

/** A block length a host might pick next when it changes the size every call: sometimes none. */
int varyingBlockSize (juce::Random& random)
{
    const int kind = random.nextInt (10);
    if (kind == 0)
        return 0;
    if (kind < 4)
        return 1 + random.nextInt (16);
    if (kind < 8)
        return 17 + random.nextInt (1008);
    return 1025 + random.nextInt (largestVaryingBlock - 1024);
}

struct CellResult
{
    OutputWatch output;
    juce::int64 identicalSamples = 0;
};

/** One sample rate and block size through all nine effect settings on a freshly prepared
    instance. The first setting is "off", so the whole of it must be the input delayed by the
    latency; afterwards every block must stay finite and bounded and the latency unchanged. */
CellResult runCell (juce::AudioPluginInstance& plugin, double rate, int blockSize, int latency, juce::Random& random)
{
    const int maxBlock = blockSize > 0 ? blockSize : largestVaryingBlock;
    const auto where = "at " + juce::String (rate, 0) + " Hz, block " + describeBlock (blockSize);
    const auto settings = everyEffectSetting();
    CellResult result;

    applyEffectSetting (plugin, settings.front(), random);
    plugin.prepareToPlay (rate, maxBlock);
    settle (2);
    expect (plugin.getLatencySamples() == latency,
            "latency " + juce::String (plugin.getLatencySamples()) + " after prepare " + where + ", was " + juce::String (latency));

    TestSignal signal (rate, random.nextInt64());
    DelayedInput identity (latency, 2);
    juce::AudioBuffer<float> input (2, maxBlock), block (2, maxBlock);
    juce::MidiBuffer midi;

    for (const auto& setting : settings)
    {
        if (&setting != &settings.front())
            applyEffectSetting (plugin, setting, random);

        const auto total = (juce::int64) (rate * secondsPerSetting);
        OutputWatch watch;

        for (juce::int64 done = 0; done < total;)
        {
            const int n = blockSize > 0 ? blockSize : varyingBlockSize (random);
            input.setSize (2, n, false, false, true);
            block.setSize (2, n, false, false, true);
            signal.fill (input, 2);
            block.makeCopyOf (input, true);

            plugin.processBlock (block, midi);

            watch.add (block, 2);
            identity.feed (input, block, ! setting.enabled);
            done += std::max (n, 1);
        }

        watch.expectSane (saneBound, "with " + setting.describe() + " " + where);
        result.output.merge (watch);

        settle (1);
        expect (plugin.getLatencySamples() == latency,
                "latency became " + juce::String (plugin.getLatencySamples()) + " with " + setting.describe() + " " + where);
    }

    expect (identity.getMismatches() == 0,
            "effect off is not the input delayed by " + juce::String (latency) + " " + where + ": "
                + juce::String (identity.getMismatches()) + " samples differ, first at " + identity.getFirstMismatch());
    result.identicalSamples = identity.getCompared();

    plugin.releaseResources();
    return result;
}
} // namespace

void runProcessingChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    int commonLatency = -1;

    for (double rate : rates)
    {
        const auto name = "processing at " + juce::String (rate, 0) + " Hz, every block size and effect setting";

        runner.run (name, [&] {
            auto random = settings.randomFor (name.toRawUTF8());
            auto plugin = loader.createInstance (rate, largestVaryingBlock);
            plugin->prepareToPlay (rate, 512);
            settle (2);
            const int latency = plugin->getLatencySamples();
            plugin->releaseResources();
            expect (latency >= 0 && latency <= 64, "latency " + juce::String (latency));

            OutputWatch output;
            juce::int64 identical = 0;
            const auto started = juce::Time::getMillisecondCounterHiRes();

            for (int blockSize : blockSizes)
            {
                const auto cell = runCell (*plugin, rate, blockSize, latency, random);
                output.merge (cell.output);
                identical += cell.identicalSamples;
            }

            if (commonLatency < 0)
                commonLatency = latency;

            runner.addDetail ("latency " + juce::String (latency) + (latency == commonLatency ? "" : " (differs from other rates)"));
            runner.addDetail ("peak " + juce::String (output.peak, 3));
            runner.addDetail (juce::String (output.samples / 2) + " frames, " + juce::String (identical / 2) + " compared with the delayed input");
            runner.addDetail (juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) + " s");
        });
    }
}
} // namespace kibbo::host
