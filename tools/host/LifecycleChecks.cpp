#include "LifecycleChecks.h"

#include <thread>

#include "HostedPlugin.h"
#include "PluginLoader.h"
#include "ProcessWatch.h"
#include "ValidationSupport.h"

namespace kibbo::host
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int coldCycles = 12;
constexpr int warmCycles = 40;
constexpr float saneBound = 8.0f;

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

/** Runs `blocks` blocks of the test signal; returns what came out. With the effect off (it is
    switched off here; the instance must have been prepared since it was last on) the output
    must be exactly the delayed input. */
OutputWatch play (juce::AudioPluginInstance& plugin, juce::Random& random, int blocks, bool effectOn)
{
    if (! effectOn)
        setNormalised (*colourParameters (plugin)[colorEnabled], 0.0f);

    const int latency = plugin.getLatencySamples();
    TestSignal signal (rate, random.nextInt64());
    DelayedInput identity (latency, 2);
    juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
    juce::MidiBuffer midi;
    OutputWatch watch;

    for (int b = 0; b < blocks; ++b)
    {
        signal.fill (input, 2);
        block.makeCopyOf (input, true);
        plugin.processBlock (block, midi);
        watch.add (block, 2);
        identity.feed (input, block, ! effectOn);
    }

    expect (identity.getMismatches() == 0, "effect off is not the delayed input: first difference at " + identity.getFirstMismatch());
    watch.expectSane (saneBound, effectOn ? "with the effect on" : "with the effect off");
    return watch;
}

/** One instance's whole life as a host leads it; returns how long creating it took (ms). */
double openUseClose (PluginLoader& loader, juce::Random& random)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto plugin = loader.createInstance (rate, blockSize);
    const auto created = juce::Time::getMillisecondCounterHiRes() - started;

    plugin->prepareToPlay (rate, blockSize);
    play (*plugin, random, 8, false);

    const auto settings = everyEffectSetting();
    applyEffectSetting (*plugin, settings[1 + (size_t) random.nextInt ((int) settings.size() - 1)], random);
    play (*plugin, random, 8, true);

    plugin->releaseResources();
    plugin.reset();
    return created;
}

/** Threads come and go with instances (the plug-in's own message thread while no editor is
    attached); once the last instance is gone the count must be back where it started. */
void expectThreadsBackTo (int baseline, const juce::String& when)
{
    int now = proc::threadCount();
    for (int i = 0; i < 50 && now > baseline; ++i)
    {
        settle (10);
        now = proc::threadCount();
    }
    expect (now <= baseline, juce::String (now - baseline) + " more threads than before " + when);
}

/** Both instances play the same programme with the same settings at the same time, each on an
    audio thread of its own: what they share (assets, caches) must not make them differ. */
void playSideBySide (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, juce::Random& random)
{
    const auto settings = everyEffectSetting();
    const auto setting = settings[1 + (size_t) random.nextInt ((int) settings.size() - 1)];
    const auto controls = random.nextInt64();

    for (auto* plugin : { &a, &b })
    {
        juce::Random same (controls);
        applyEffectSetting (*plugin, setting, same);
        plugin->prepareToPlay (rate, blockSize);
    }

    const int blocks = (int) (rate * 0.5) / blockSize;
    const auto programme = random.nextInt64();
    std::vector<float> outputs[2];

    auto render = [&] (juce::AudioPluginInstance& plugin, std::vector<float>& out) {
        TestSignal signal (rate, programme);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            signal.fill (block, 2);
            plugin.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
        }
    };

    std::thread first ([&] { render (a, outputs[0]); });
    std::thread second ([&] { render (b, outputs[1]); });
    first.join();
    second.join();

    expect (outputs[0].size() == outputs[1].size(), "the instances rendered different lengths");
    for (size_t i = 0; i < outputs[0].size(); ++i)
    {
        expect (std::isfinite (outputs[0][i]), "non-finite output");
        expect (outputs[0][i] == outputs[1][i], "two instances with the same settings differ at value " + juce::String ((juce::int64) i)
                                                    + " with " + setting.describe());
    }

    a.releaseResources();
    b.releaseResources();
}
} // namespace

void runLifecycleChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    int baselineThreads = 0;

    runner.run ("open and close cold " + juce::String (coldCycles) + " times (no other instance alive)", [&] {
        auto random = settings.randomFor ("cold");
        std::vector<double> times;

        // The first life loads the module and JUCE's lazily made singletons; count threads after it.
        times.push_back (openUseClose (loader, random));
        settle (50);
        baselineThreads = proc::threadCount();

        for (int i = 1; i < coldCycles; ++i)
        {
            times.push_back (openUseClose (loader, random));
            expectThreadsBackTo (baselineThreads, "after cold cycle " + juce::String (i + 1));
        }

        runner.addDetail ("first " + juce::String (times.front(), 1) + " ms, median " + juce::String (median (times), 1) + " ms to create");
    });

    runner.run ("open and close warm " + juce::String (warmCycles) + " times (another instance keeps the shared assets)", [&] {
        auto random = settings.randomFor ("warm");
        auto keeper = loader.createInstance (rate, blockSize);
        keeper->prepareToPlay (rate, blockSize);
        std::vector<double> times;

        for (int i = 0; i < warmCycles; ++i)
            times.push_back (openUseClose (loader, random));

        // The keeper still works after forty neighbours came and went.
        play (*keeper, random, 8, false);
        keeper->releaseResources();
        keeper.reset();
        expectThreadsBackTo (baselineThreads, "after the warm cycles");

        runner.addDetail ("median " + juce::String (median (times), 1) + " ms to create");
    });

    for (bool firstGoesFirst : { true, false })
    {
        const juce::String order = firstGoesFirst ? "the first created goes first" : "the second created goes first";

        runner.run ("two instances at once play alike; destroyed in either order (" + order + ")", [&] {
            auto random = settings.randomFor (order.toRawUTF8());
            auto a = loader.createInstance (rate, blockSize);
            auto b = loader.createInstance (rate, blockSize);

            playSideBySide (*a, *b, random);

            auto& leaving = firstGoesFirst ? a : b;
            auto& staying = firstGoesFirst ? b : a;
            leaving.reset();

            // The one left behind plays on, and a newcomer works beside it.
            staying->prepareToPlay (rate, blockSize);
            play (*staying, random, 8, false);
            staying->releaseResources();
            openUseClose (loader, random);
            staying.reset();

            expectThreadsBackTo (baselineThreads, "after both instances went");
        });
    }
}
} // namespace kibbo::host
