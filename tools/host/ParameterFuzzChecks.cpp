/*
 * Stresses one plug-in instance by changing its parameters from one thread while another pushes
 * audio through it. The calling thread pumps messages meanwhile, then stops both workers, judges
 * what they recorded and tests that the instance returns to plain delay. The workers share the
 * plug-in and a few atomic flags; their reports are plain data, read only once the threads are
 * joined.
 */
#include "ParameterFuzzChecks.h"

#include <atomic>
#include <thread>

#include "HostedPlugin.h"
#include "PluginLoader.h"
#include "ValidationSupport.h"

namespace kibbo::host
{
namespace
{
// Passed to expectSane as the output limit, about 18 dB above a full scale of 1.0.
constexpr float saneBound = 8.0f;
constexpr double fuzzSeconds = 2.5;

struct FuzzSession
{
    // maxBlock is what the plug-in is prepared for and the largest block it gets; with
    // varyingBlocks each call picks a length from 1 to maxBlock.
    double rate;
    int maxBlock;
    bool varyingBlocks;
};

// Filled by the audio thread alone, without atomics, so it may be read only after that thread is
// joined.
struct AudioReport
{
    OutputWatch output;
    juce::int64 blocks = 0, bypassedBlocks = 0, offlineBlocks = 0;
    // Counts blocks that end with a latency other than the initial one, not transitions: a single
    // lasting change adds one for each later block.
    juce::int64 latencyChanges = 0;
    DelayedInput bypassIdentity;
};

/** What the second thread does to the parameters: plain sets, whole gestures with several
    moves, and now and then the host's bypass and offline switches, all at random moments. */
struct ControlReport
{
    // Written only by the control thread and read after its join.
    juce::int64 sets = 0, gestures = 0, bypassToggles = 0, offlineToggles = 0;
};

// Runs until stop is set, with one random action per round: 60% single set, 25% gesture, 8% bypass
// roll, 7% offline switch. It takes its own copy of the random generator, so no generator is
// shared between threads.
void fuzzControls (juce::AudioPluginInstance& plugin, juce::Random random, std::atomic<bool>& stop,
                   std::atomic<bool>& bypassed, ControlReport& report)
{
    const auto parameters = colourParameters (plugin);
    auto lastBypassToggle = juce::Time::getMillisecondCounterHiRes();

    while (! stop.load())
    {
        // Picks index 0 to 8, so the list must hold at least nine parameters.
        auto& parameter = *parameters[(size_t) random.nextInt (9)];
        const int action = random.nextInt (100);

        if (action < 60)
        {
            parameter.setValueNotifyingHost (random.nextFloat());
            ++report.sets;
        }
        else if (action < 85)
        {
            parameter.beginChangeGesture();
            // Makes 2 to 9 moves: a start value of 2 passes the test as 1 and 0, then stops at -1.
            for (int moves = 2 + random.nextInt (8); --moves >= 0;)
            {
                parameter.setValueNotifyingHost (random.nextFloat());
                std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (800)));
            }
            parameter.endChangeGesture();
            ++report.gestures;
        }
        else if (action < 93)
        {
            // At least a few blocks apart, as a person at a bypass button would be.
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (now - lastBypassToggle > 20.0)
            {
                // Only the flag changes here; the audio thread picks the matching process call at
                // its next block.
                bypassed = ! bypassed.load();
                lastBypassToggle = now;
                ++report.bypassToggles;
            }
        }
        else
        {
            plugin.setNonRealtime (! plugin.isNonRealtime());
            ++report.offlineToggles;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (2000)));
    }
}

void fuzzSession (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings, const FuzzSession& session,
                  const juce::String& name)
{
    auto random = settings.randomFor (name.toRawUTF8());
    auto plugin = loader.createInstance (session.rate, session.maxBlock);
    // Index 0 is the switched-off setting, so drawing from 1 to 8 starts the session with the
    // effect on.
    applyEffectSetting (*plugin, everyEffectSetting()[1 + (size_t) random.nextInt (8)], random);
    plugin->prepareToPlay (session.rate, session.maxBlock);
    settle (5);

    // The reference for the whole session: both delay comparisons and each latency test use this
    // value.
    const int latency = plugin->getLatencySamples();
    std::atomic<bool> stopControls { false }, stopAudio { false }, bypassed { false };
    AudioReport audio { {}, 0, 0, 0, 0, DelayedInput (latency, 2) };
    ControlReport control;

    // The captures draw from the session's generator on the calling thread, before the new thread
    // starts, which leaves that generator to one thread.
    std::thread audioThread ([&, blockRandom = juce::Random (random.nextInt64()), programme = random.nextInt64()]() mutable {
        TestSignal signal (session.rate, programme);
        juce::AudioBuffer<float> input (2, session.maxBlock), block (2, session.maxBlock);
        juce::MidiBuffer midi;

        while (! stopAudio.load())
        {
            const int n = session.varyingBlocks ? 1 + blockRandom.nextInt (session.maxBlock) : session.maxBlock;
            // The last argument lets the buffer keep its allocation, so shrinking and growing
            // within maxBlock needs no new memory.
            input.setSize (2, n, false, false, true);
            block.setSize (2, n, false, false, true);
            signal.fill (input, 2);
            // The plug-in works in place on block, so input stays untouched for the delay
            // comparison.
            block.makeCopyOf (input, true);

            // Read once, so the call made, the count and the comparison below agree even if the
            // flag flips during the block.
            const bool bypassThisBlock = bypassed.load();
            const bool offlineBefore = plugin->isNonRealtime();

            if (bypassThisBlock)
                plugin->processBlockBypassed (block, midi);
            else
                plugin->processBlock (block, midi);

            ++audio.blocks;
            audio.bypassedBlocks += bypassThisBlock ? 1 : 0;
            // A block counts as offline only if the flag was set both before and after it; one
            // that saw a single switch midway is left out.
            audio.offlineBlocks += (offlineBefore && plugin->isNonRealtime()) ? 1 : 0;
            audio.output.add (block, 2);
            // Fed with bypassed and processed blocks alike, since a bypassed block's first samples
            // can be delayed input from the block before. Only bypassed ones are compared.
            audio.bypassIdentity.feed (input, block, bypassThisBlock);

            if (plugin->getLatencySamples() != latency)
                ++audio.latencyChanges;
        }
    });

    std::thread controlThread ([&, controlRandom = juce::Random (random.nextInt64())] {
        fuzzControls (*plugin, controlRandom, stopControls, bypassed, control);
    });

    // The host's message thread keeps running meanwhile: parameter echoes and restart requests
    // from the plug-in arrive here.
    const auto end = juce::Time::getMillisecondCounterHiRes() + fuzzSeconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        settle (10);

    // Controls stop first, so audio is still running for every parameter change and switch they
    // make.
    stopControls = true;
    controlThread.join();
    stopAudio = true;
    audioThread.join();
    settle (20);

    // Checks wait until both joins are done: a failed one throws, and destroying a std::thread
    // that is still joinable ends the process.
    audio.output.expectSane (saneBound, "during parameter fuzzing");
    expect (audio.latencyChanges == 0, "the latency changed during " + juce::String (audio.latencyChanges) + " blocks");
    expect (plugin->getLatencySamples() == latency, "the latency changed");
    expect (audio.bypassIdentity.getMismatches() == 0,
            "a bypassed block is not the input delayed by the latency: " + audio.bypassIdentity.getFirstMismatch());
    // Without both kinds of block, the bypass comparison above could pass having tested nothing or
    // no transition.
    expect (audio.bypassedBlocks > 0 && audio.bypassedBlocks < audio.blocks, "the bypass never changed during audio");
    expect (control.offlineToggles > 0, "offline rendering was never switched");

    // Afterwards, with the effect switched off, the plug-in settles into the plain delayed input:
    // nothing the fuzzing did may linger.
    plugin->setNonRealtime (false);
    setNormalised (*colourParameters (*plugin)[colorEnabled], 0.0f);
    {
        TestSignal signal (session.rate, random.nextInt64());
        DelayedInput identity (latency, 2);
        // Never more than the host prepared the plug-in for.
        const int n = session.maxBlock;
        juce::AudioBuffer<float> input (2, n), block (2, n);
        juce::MidiBuffer midi;
        // Whole blocks covering about 0.6 s to fade and 0.3 s to compare: 28 and 14 at 48000 Hz
        // with 1024 samples, 900 and 450 at 96000 Hz with 64.
        const int fadeBlocks = (int) (session.rate * 0.6) / n, checkBlocks = (int) (session.rate * 0.3) / n;

        for (int b = 0; b < fadeBlocks + checkBlocks; ++b)
        {
            signal.fill (input, 2);
            block.makeCopyOf (input, true);
            plugin->processBlock (block, midi);
            // The fade blocks are fed but not compared, so the delay already holds real input when
            // comparison begins.
            identity.feed (input, block, b >= fadeBlocks);
        }

        expect (identity.getMismatches() == 0, "after fuzzing, effect off is not the delayed input: " + identity.getFirstMismatch());
    }

    plugin->releaseResources();

    runner.addDetail (juce::String (control.sets) + " sets, " + juce::String (control.gestures) + " gestures, "
                      + juce::String (control.bypassToggles) + " bypass and " + juce::String (control.offlineToggles) + " offline switches");
    runner.addDetail (juce::String (audio.blocks) + " blocks (" + juce::String (audio.bypassedBlocks) + " bypassed, "
                      + juce::String (audio.offlineBlocks) + " offline), peak " + juce::String (audio.output.peak, 3));
}
} // namespace

void runParameterFuzzChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    // One session has irregular blocks of up to 1024 samples, the other short fixed ones at twice
    // the rate.
    const FuzzSession sessions[] = { { 48000.0, 1024, true }, { 96000.0, 64, false } };

    for (const auto& session : sessions)
    {
        // This text also goes to randomFor inside the session, so it is more than a label.
        const auto name = "parameter fuzzing from a second thread during audio at " + juce::String (session.rate, 0) + " Hz, "
                        + (session.varyingBlocks ? "varying blocks" : "blocks of " + juce::String (session.maxBlock))
                        + ", with host bypass and offline switches";
        runner.run (name, [&] { fuzzSession (runner, loader, settings, session, name); });
    }
}
} // namespace kibbo::host
