#include "EditorChecks.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <unistd.h>

#include "HostedPlugin.h"
#include "PluginLoader.h"
#include "ProcessWatch.h"
#include "ValidationSupport.h"

namespace kibbo::host
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int editorCycles = 50;
constexpr float saneBound = 8.0f;
// A host's close must come back at once, and what the editor started must be gone soon after.
constexpr double closeBoundMs = 200.0;
constexpr int goneWithinMs = 2000;

/** Runs the message loop until `done()` holds or `milliseconds` have passed; says which. */
template <typename Done>
bool settleUntil (Done&& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        settle (20);
    }
    return true;
}

/** A host's audio thread: the test programme through the plug-in, block after block, until
    stopped. What comes out is watched for sanity. */
class AudioRunner
{
public:
    AudioRunner (juce::AudioPluginInstance& pluginToUse, juce::int64 programme)
        : plugin (pluginToUse), thread ([this, programme] { run (programme); })
    {
    }

    ~AudioRunner() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    juce::int64 blocks() const noexcept { return done.load(); }
    const OutputWatch& output() const noexcept { return watch; }   // after stop()

private:
    void run (juce::int64 programme)
    {
        TestSignal signal (rate, programme);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        while (! stopping.load())
        {
            signal.fill (block, 2);
            plugin.processBlock (block, midi);
            watch.add (block, 2);
            ++done;
            // Roughly real time, so the editor's timers and the audio meet as in a session.
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * blockSize / rate)));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stopping { false };
    std::atomic<juce::int64> done { 0 };
    OutputWatch watch;
    std::thread thread;
};

struct Cycle
{
    std::vector<int> started;   // every process the editor started
    double closeMs = 0;         // how long the host waited for the close
};

/** Opens the editor in a window of its own, waits for its web engine to start, leaves it open
    for a while, then closes it, in every other cycle right after hiding it (as hosts that hide
    a window before they delete it do, which makes the page unload at that very moment). */
Cycle openAndClose (juce::AudioPluginInstance& plugin, juce::Random& random, int cycle)
{
    const auto where = " (editor " + juce::String (cycle + 1) + ")";
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    expect (editor != nullptr, "the plug-in made no editor" + where);
    expect (editor->getWidth() >= 900 && editor->getHeight() >= 650,
            "the editor is " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()) + where);

    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    std::set<int> started;
    const auto self = (int) getpid();
    const auto webEngineRuns = [&] {
        for (int pid : proc::descendantsOf (self))
            started.insert (pid);
        return ! started.empty();
    };

    expect (settleUntil (webEngineRuns, 15000), "no web-engine process started within 15 s" + where);

    // Open for a moment or for long enough to load the page and exchange a few state updates.
    settleUntil ([&] { webEngineRuns(); return false; }, 200 + random.nextInt (1300));

    if (cycle % 2 == 1)
        editor->setVisible (false);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - start;
    expect (closeMs < closeBoundMs, "closing took " + juce::String (closeMs, 1) + " ms" + where);
    return { { started.begin(), started.end() }, closeMs };
}

void checkEditorCycles (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    expect (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(), "no X display (DISPLAY is not set)");

    auto random = settings.randomFor ("editor");
    auto plugin = loader.createInstance (rate, blockSize);
    applyEffectSetting (*plugin, everyEffectSetting()[1 + (size_t) random.nextInt (8)], random);
    plugin->prepareToPlay (rate, blockSize);
    {
        // An LV2 host learns the plug-in's latency from its first block.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (silence, midi);
    }
    settle (5);

    const auto latency = plugin->getLatencySamples();
    std::set<int> everyWebProcess;
    juce::int64 blocksBefore = 0;
    std::vector<double> closeTimes;
    double slowestEnd = 0;

    {
        AudioRunner audio (*plugin, random.nextInt64());

        for (int cycle = 0; cycle < editorCycles; ++cycle)
        {
            const auto [started, closeMs] = openAndClose (*plugin, random, cycle);
            everyWebProcess.insert (started.begin(), started.end());
            closeTimes.push_back (closeMs);

            // The web view helper and the web engine's processes go with the editor; the ones
            // the helper started are handed to init when it ends, so each is looked up by its
            // own pid, not as a child.
            std::vector<int> left;
            const auto closed = juce::Time::getMillisecondCounterHiRes();
            const bool allGone = settleUntil ([&] { left = proc::stillRunning (started); return left.empty(); }, goneWithinMs);
            expect (allGone, "processes still run " + juce::String (goneWithinMs) + " ms after editor " + juce::String (cycle + 1) + " closed: " + proc::describe (left));
            slowestEnd = juce::jmax (slowestEnd, juce::Time::getMillisecondCounterHiRes() - closed);

            const auto now = audio.blocks();
            expect (now > blocksBefore, "the audio thread stalled while editor " + juce::String (cycle + 1) + " was open");
            blocksBefore = now;
        }

        audio.stop();
        audio.output().expectSane (saneBound, "while editors opened and closed");
    }

    expect (plugin->getLatencySamples() == latency, "the latency changed while editors opened and closed");

    std::vector<int> ports;
    const bool closed = settleUntil ([&] { ports = proc::loopbackListeningPorts(); return ports.empty(); }, 2000);
    expect (closed, "loopback ports still open after the last editor closed: " + juce::String (closed ? 0 : ports.front()));

    plugin->releaseResources();
    plugin.reset();

    std::sort (closeTimes.begin(), closeTimes.end());
    runner.addDetail (juce::String (everyWebProcess.size()) + " web view processes started and ended, "
                      + juce::String (blocksBefore) + " blocks of audio meanwhile; close median "
                      + juce::String (closeTimes[closeTimes.size() / 2], 1) + " ms, slowest " + juce::String (closeTimes.back(), 1)
                      + " ms; all gone at most " + juce::String (slowestEnd, 0) + " ms after a close");
}

void checkTwoEditorsShareOneServer (PluginLoader& loader)
{
    auto a = loader.createInstance (rate, blockSize);
    auto b = loader.createInstance (rate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> first (a->createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> second (b->createEditorIfNeeded());
    expect (first != nullptr && second != nullptr, "an instance made no editor");

    for (auto* editor : { first.get(), second.get() })
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    std::vector<int> ports;
    settleUntil ([&] { ports = proc::loopbackListeningPorts(); return ! ports.empty(); }, 5000);
    settle (300);
    ports = proc::loopbackListeningPorts();
    expect (ports.size() == 1, juce::String ((int) ports.size()) + " loopback ports for two editors; one server should serve both");

    // Closing one leaves the other's server in place; closing both ends it.
    first.reset();
    settle (100);
    expect (proc::loopbackListeningPorts() == ports, "closing one editor stopped the other's server");
    second.reset();
    expect (settleUntil ([] { return proc::loopbackListeningPorts().empty(); }, 2000), "the server outlived the last editor");
}
/** Closes the editor while its page is still loading (or just loaded) and deletes the plug-in
    at once, so the framework's shutdown follows the editor straight away: the moment a web view
    is most likely to have a message from its engine on the way. Neither may hang, and no
    web-engine process may stay. */
void checkClosingWhilePagesLoad (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    constexpr int cycles = 10;
    auto random = settings.randomFor ("editor closed while loading");
    const auto self = (int) getpid();
    std::set<int> everyWebProcess;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto where = " (cycle " + juce::String (cycle + 1) + ")";
        auto plugin = loader.createInstance (rate, blockSize);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        expect (editor != nullptr, "the plug-in made no editor" + where);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);

        std::vector<int> started;
        settleUntil ([&] { started = proc::descendantsOf (self); return false; }, random.nextInt (400));
        everyWebProcess.insert (started.begin(), started.end());

        editor.reset();
        plugin.reset();

        std::vector<int> left;
        const bool allGone = settleUntil ([&] { left = proc::stillRunning (started); return left.empty(); }, goneWithinMs);
        expect (allGone, "processes still run " + juce::String (goneWithinMs) + " ms after the plug-in went" + where + ": " + proc::describe (left));
    }

    runner.addDetail (juce::String (everyWebProcess.size()) + " web-engine processes started and ended");
}
} // namespace

void runEditorChecks (CheckRunner& runner, PluginLoader& loader, const ValidationSettings& settings)
{
    runner.run ("editor opened and closed " + juce::String (editorCycles) + " times while audio runs (every other time hidden first); each close returns within "
                    + juce::String ((int) closeBoundMs) + " ms and every process it started is gone " + juce::String (goneWithinMs) + " ms later",
                [&] { checkEditorCycles (runner, loader, settings); });
    runner.run ("two editors at once share one loopback server, which ends with the last of them",
                [&] { checkTwoEditorsShareOneServer (loader); });
    runner.run ("editor closed while its page loads and the plug-in deleted at once, 10 times; nothing hangs or stays",
                [&] { checkClosingWhilePagesLoad (runner, loader, settings); });
}
} // namespace kibbo::host
