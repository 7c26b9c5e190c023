/*
 * Checks that audio processing makes no heap calls and never waits for a clip lock. Each
 * measurement opens an AllocationScope on the thread doing the audio work, while setup and clip
 * swaps happen on other threads and stay out of the counts. The first test proves that the counter
 * works, since a zero from a broken counter would mean nothing. The others cover the colour
 * settings and bypass, the page voices during constant clip swaps, and a slot whose lock is held.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <tuple>

#include "processor/KibboProcessor.h"
#include "support/AllocationCounter.h"
#include "voices/HandoverSlot.h"
#include "support/Signals.h"

using kibbo::KibboProcessor;
namespace params = kibbo::params;

namespace
{
// Reports a host playing at a steady 128 BPM. Other position fields are left unset, so code that
// asks for them finds them absent.
struct SteadyPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setIsPlaying (true);
        return info;
    }
};

// Takes the value in the parameter's own units and converts it to the 0..1 range that the host
// call expects. The id must exist, because the looked-up pointer is used unchecked.
void set (KibboProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs `blocks` callbacks on a thread of their own, as a host's audio thread would, and
    returns the heap operations counted on that thread. */
std::pair<size_t, size_t> countOnAudioThread (KibboProcessor& p, int blockSize, int blocks, bool bypassed = false)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t allocations = 0, frees = 0;

    std::thread audio ([&] {
        // Opened inside the thread, so creating the buffer and the thread itself is not counted.
        kibbo::test::AllocationScope scope;
        for (int b = 0; b < blocks; ++b)
        {
            // Processing works in place, so the input has to be refilled before every block.
            kibbo::test::fillNoise (buffer, 0.5f, b);
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
        }
        allocations = scope.allocations();
        frees = scope.frees();
    });
    // Joining makes the two counts, written by the other thread, safe to read here.
    audio.join();
    return { allocations, frees };
}
} // namespace

TEST (AudioThread, TheCounterSeesAllocations)
{
    // Guards the guard: an allocation on an armed thread must be counted.
    size_t allocations = 0, frees = 0;
    {
        kibbo::test::AllocationScope scope;
        // The volatile pointer keeps the compiler from removing an otherwise pointless malloc and
        // free pair.
        char* volatile block = static_cast<char*> (std::malloc (64));
        std::free (block);
        auto vector = std::make_unique<std::vector<int>> (10);
        vector.reset();
        // Copied out before the scope closes, so the test macros below run outside the counted
        // region.
        allocations = scope.allocations();
        frees = scope.frees();
    }
    // The three are the 64-byte block, the vector object and its storage for ten ints.
    EXPECT_EQ (allocations, 3u);
    EXPECT_EQ (frees, 3u);
}

TEST (AudioThread, ColourStageNeverAllocatesOrFrees)
{
    KibboProcessor p;
    SteadyPlayHead head;
    p.setPlayHead (&head);
    // Prepared once for all cases, so changes of quality, style or block size get no new
    // preparation in which to allocate.
    p.prepareToPlay (48000.0, 512);

    struct Case { const char* name; float enabled, quality, match, style; int blockSize; };
    const Case cases[] = {
        { "off", 0, 1, 0, 0, 512 },
        { "on 1x", 1, 0, 0, 0, 512 },
        { "on 2x match warm", 1, 1, 1, 0, 512 },
        { "on 2x match tape", 1, 1, 1, 1, 512 },
        { "on 2x match air", 1, 1, 1, 2, 512 },
        { "on 2x match grit", 1, 1, 1, 3, 512 },
        { "block longer than prepared", 1, 1, 1, 3, 3000 },
        { "odd block", 1, 1, 1, 3, 17 },
    };

    for (const auto& c : cases)
    {
        // Parameters change on the test thread before the audio thread starts, so any heap use by
        // the change itself is not counted.
        set (p, params::colorEnabled, c.enabled);
        set (p, params::colorQuality, c.quality);
        set (p, params::colorMatch, c.match);
        set (p, params::colorStyle, c.style);
        set (p, params::colorDrive, 12.0f);

        const auto [allocations, frees] = countOnAudioThread (p, c.blockSize, 50);
        EXPECT_EQ (allocations, 0u) << c.name;
        EXPECT_EQ (frees, 0u) << c.name;
    }

    // Bypass runs with the settings left by the last case, so the colour stage is still enabled.
    const auto [allocations, frees] = countOnAudioThread (p, 512, 20, true);
    EXPECT_EQ (allocations, 0u) << "bypassed";
    EXPECT_EQ (frees, 0u) << "bypassed";
    // The play head is declared after the processor and destroyed first, so it is detached before
    // its lifetime ends.
    p.setPlayHead (nullptr);
}

namespace
{
// Builds a mono sine payload of 32-bit floats. It carries no loopMode, which
// PreviewVoice::fromPayload treats as looping on the beat. The byte count must match the frame
// count exactly: 4800 frames are 19200 bytes, or 25600 Base64 characters.
juce::var pcmPreview (int frames, double rate, bool loop)
{
    auto* o = new juce::DynamicObject();
    juce::MemoryOutputStream bytes;
    for (int i = 0; i < frames; ++i)
        bytes.writeFloat (0.3f * (float) std::sin (0.05 * i));
    o->setProperty ("data", juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize()));
    o->setProperty ("frames", frames);
    o->setProperty ("channels", 1);
    o->setProperty ("sampleRate", rate);
    o->setProperty ("loop", loop);
    o->setProperty ("bpm", 140.0);
    return juce::var (o);
}

// Builds two identical slots, each holding one second of a constant 16-bit level, so the frame
// count equals the rate. A level of 9000 decodes to about 0.27 and 12000 to about 0.37.
juce::var pcmComparePair (double rate, int16_t level)
{
    juce::MemoryOutputStream bytes;
    for (int i = 0; i < (int) rate; ++i)
        bytes.writeShort (level);
    const auto data = juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize());

    juce::Array<juce::var> slots;
    for (int s = 0; s < 2; ++s)
    {
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("data", data);
        slot->setProperty ("frames", (int) rate);
        slot->setProperty ("channels", 1);
        slot->setProperty ("sampleRate", rate);
        slots.add (juce::var (slot));
    }

    auto* o = new juce::DynamicObject();
    o->setProperty ("duration", 1.0);
    o->setProperty ("slots", slots);
    return juce::var (o);
}

// The returned var owns the new object by reference count; callers add further keys through
// getDynamicObject.
juce::var payloadWith (const char* key, juce::var value)
{
    auto* o = new juce::DynamicObject();
    o->setProperty (key, value);
    return juce::var (o);
}
} // namespace

TEST (AudioThread, PageVoicesNeverAllocateOrFreeWhileTheMessageThreadSwapsClips)
{
    KibboProcessor p;
    SteadyPlayHead head;
    p.setPlayHead (&head);
    set (p, params::colorEnabled, 1.0f);
    p.prepareToPlay (48000.0, 512);

    auto court = payloadWith ("active", true);
    court.getDynamicObject()->setProperty ("mode", 2);
    court.getDynamicObject()->setProperty ("volume", 0.8);
    auto play = payloadWith ("slot", 0);
    play.getDynamicObject()->setProperty ("volume", 0.7);

    // Every voice sounds before the audio thread starts counting.
    ASSERT_TRUE (p.previewSample (pcmPreview (4800, 44100.0, true)));
    ASSERT_TRUE (p.compareLoad (pcmComparePair (48000.0, 9000)));
    p.comparePlay (play);
    p.compareLive (payloadWith ("mode", 2));
    p.courtAudio (court);
    // Fatal assertions are kept to the time before the audio thread starts: returning early with
    // that thread unjoined would end the whole program.
    for (const char* id : { "footstep", "turn-red", "turn-orange", "bell-one", "bell-two" })
        ASSERT_TRUE (p.courtSfx (id));
    p.gameTone (1000.0);

    std::atomic<bool> audioDone { false };
    std::atomic<int> loudBlocks { 0 };
    size_t allocations = 0, frees = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Declared after the buffers, so neither their creation nor their destruction falls inside
        // the counted scope.
        kibbo::test::AllocationScope scope;

        // 1500 blocks of 512 samples are 16 seconds of audio at 48000 Hz, processed without
        // pacing.
        for (int b = 0; b < 1500; ++b)
        {
            kibbo::test::fillNoise (buffer, 0.2f, b);
            p.processBlock (buffer, midi);
            if (buffer.getMagnitude (0, 512) > 0.3f)
                ++loudBlocks;
        }

        allocations = scope.allocations();
        frees = scope.frees();
        // Set after the counts are stored; it ends the swapping loop on the test thread.
        audioDone = true;
    });

    // The "message thread": installs replace clips (the old ones are freed here), requests pile in.
    const auto replacement = pcmPreview (9600, 48000.0, true);
    const auto otherPair = pcmComparePair (44100.0, 12000);
    // Swaps keep coming for as long as the audio thread runs, however fast the machine is.
    // Allocations made here are on another thread and do not count.
    for (int i = 0; ! audioDone.load(); ++i)
    {
        p.courtAudio (court);
        p.courtSfx (i % 2 == 0 ? "footstep" : "bell-two");
        p.gameTone (200.0 + i);
        p.compareSelect (payloadWith ("slot", i % 2));

        // Alternates a prebuilt payload with a freshly built one of another length and rate. The
        // periods 5, 7 and 11 share no factor, so the combinations of work keep shifting between
        // rounds.
        if (i % 5 == 0)
            p.previewSample (i % 10 == 0 ? replacement : pcmPreview (4800, 44100.0, true));
        if (i % 7 == 0)
        {
            p.compareLoad (i % 14 == 0 ? otherPair : pcmComparePair (48000.0, 9000));
            p.comparePlay (play);
        }
        if (i % 11 == 0)
            p.installPreview (KibboProcessor::decodePreviewFile (juce::File(), 1.0, true));   // refused: nothing to install

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    // Guards against an empty pass: silent voices would also show no heap use. The noise is
    // requested at 0.2, so peaks above 0.3 point to added sound.
    EXPECT_GT (loudBlocks.load(), 100);
    p.setPlayHead (nullptr);
}

TEST (AudioThread, AHeldClipLockIsSkippedNotWaitedFor)
{
    // The message thread may hold a clip's lock for as long as it likes (here: until the test
    // lets go). The audio side's one try must come straight back with "not this block", touching
    // no heap; a wait would hang this test rather than slow it down.
    kibbo::HandoverSlot<std::unique_ptr<int>> slot;
    slot.replace (std::make_unique<int> (7));

    // One promise reports that the lock is held, the other tells its holder to let go.
    std::promise<void> holding, release;
    auto released = release.get_future().share();
    std::thread message ([&] {
        slot.inspect ([&] (const int*) {
            holding.set_value();
            released.wait();
            return 0;
        });
    });
    // Waits until the inspect callback is running, so the attempt below is sure to meet a held
    // lock.
    holding.get_future().wait();

    int seen = 0;
    // Runs on its own thread so that a try that blocks can be timed out and reported.
    auto attempt = std::async (std::launch::async, [&] {
        kibbo::test::AllocationScope scope;
        const bool used = slot.tryUse ([&] (int* value) { seen = *value; });
        return std::make_tuple (used, scope.allocations(), scope.frees());
    });

    const bool cameBack = attempt.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    // Released and joined before any assertion, so a failure cannot leave the message thread stuck
    // or unjoined. It also frees an attempt that did wait, whose future would otherwise block on
    // destruction.
    release.set_value();
    message.join();

    ASSERT_TRUE (cameBack) << "the audio side waited for the message thread's lock";
    const auto [used, allocations, frees] = attempt.get();
    EXPECT_FALSE (used);
    // Still 0 because a refused try must not run the callback at all.
    EXPECT_EQ (seen, 0);
    EXPECT_EQ (allocations + frees, 0u);

    // Once the lock is free again the next block gets the clip.
    EXPECT_TRUE (slot.tryUse ([&] (int* value) { seen = *value; }));
    EXPECT_EQ (seen, 7);
}
