// Two real threads: one plays the host's audio thread, the other the message thread throwing
// every page request at the voices. Any torn handover shows up as a crash, a non-finite or
// out-of-range sample here, and as a data race when the voices test binary runs under
// ThreadSanitizer (see tests/native/CMakeLists.txt, KIBBO_TSAN).
#include <gtest/gtest.h>

#include <thread>

#include "support/VoiceFixtures.h"
#include "voices/ComparePlayer.h"
#include "voices/CourtSfxBank.h"
#include "voices/CourtSoundscapeVoice.h"
#include "voices/GameTone.h"
#include "voices/PreviewVoice.h"

#ifndef KIBBO_WITHOUT_PROCESSOR
 #include "processor/KibboProcessor.h"
#endif

using namespace kibbo;
using namespace kibbo::test;

namespace
{
constexpr double rate = 48000.0;
// Applies to each call of hammer, so a threaded test takes about a second and a half whatever the
// speed of the machine.
constexpr auto runTime = std::chrono::milliseconds (1500);

/** Ready-made payloads, good and bad, so the message thread spends its time on the voices. */
struct Requests
{
    // The lists are filled once and then only read. Callers choose an item by step modulo the
    // list's size, so the lists may differ in length but must not be empty.
    std::vector<juce::var> previews, comparePairs, plays, selections, lives, courts;

    Requests()
    {
        for (int i = 0; i < 3; ++i)
        {
            // Holds 2400 × (i + 1) stereo frames at a rate of 22050 × (i + 1), so the clips differ
            // in size and rate but each lasts about 0.11 seconds. They end often while the test
            // runs.
            std::vector<float> clip ((size_t) (2400 * (i + 1) * 2));
            for (size_t k = 0; k < clip.size(); ++k)
                clip[k] = 0.8f * (float) std::sin (0.01 * (double) k * (i + 1));
            auto payload = previewPayload (clip, 2, 22050.0 * (i + 1));
            // The first and third clips loop and the second plays once. Only the third asks for
            // the "clip" loop mode.
            payload.getDynamicObject()->setProperty ("loop", i != 1);
            payload.getDynamicObject()->setProperty ("loopMode", i == 2 ? "clip" : "");
            payload.getDynamicObject()->setProperty ("bpm", 90.0 * (i + 1));
            previews.push_back (payload);
        }
        // A juce::var holds its object by reference, so a plain copy would spoil the data of the
        // first good preview too. clone makes a separate object.
        auto broken = previews[0].clone();
        broken.getDynamicObject()->setProperty ("data", "not base64!");
        previews.push_back (broken);

        for (double slotRate : { 44100.0, 8000.0 })
        {
            // Slot b has twice the samples because it has two channels, so both slots last one
            // second, the length given to comparePayload.
            const std::vector<int16_t> a ((size_t) slotRate, 20000), b ((size_t) slotRate * 2, -20000);
            comparePairs.push_back (comparePayload (1.0, { compareSlot (a, 1, slotRate), compareSlot (b, 2, slotRate) }));
        }
        // Uses the same one-second slots but states 0.1 seconds, so the length and the data
        // disagree.
        comparePairs.push_back (comparePayload (0.1, { comparePairs[0]["slots"][0], comparePairs[0]["slots"][1] }));

        // The pairs have two slots, so 5 here and 9 below name slots that do not exist. The
        // position for slot 5 is 1.5, past the end of a one-second pair.
        for (int slot : { 0, 1, 5 })
            plays.push_back (object ({ { "slot", slot }, { "position", 0.3 * slot }, { "volume", 0.9 } }));
        for (int slot : { 0, 1, 9 })
            selections.push_back (object ({ { "slot", slot } }));
        for (int mode : { 0, 1, 2 })
            lives.push_back (object ({ { "mode", mode } }));
        courts.push_back (object ({ { "active", true }, { "mode", 2 }, { "volume", 1.0 }, { "view", 0.7 } }));
        courts.push_back (object ({ { "active", true }, { "mode", 1 }, { "volume", 0.5 } }));
        courts.push_back (object ({ { "active", false } }));
    }
};

/** Runs `message (step)` and `audio (buffer)` on two threads for a while; returns whether every
    sample stayed finite and within `bound`, and how many blocks carried sound. */
template <typename Message, typename Audio>
std::pair<bool, int> hammer (Message&& message, Audio&& audio, float bound)
{
    // Only this flag is shared while both threads run, so it is atomic. The two results below are
    // plain variables: the audio thread alone writes them, and they are read after join, which
    // makes its writes visible.
    std::atomic<bool> stop { false };
    bool sane = true;
    int audibleBlocks = 0;

    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        while (! stop.load())
        {
            // The voices share one buffer. Without clearing it, sound from earlier blocks would
            // pile up and break the bound.
            buffer.clear();
            audio (buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    sane = sane && std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) <= bound;
            // Counts blocks with sound, since pure silence would also pass the range check.
            if (buffer.getMagnitude (0, buffer.getNumSamples()) > 0.0f)
                ++audibleBlocks;
        }
    });

    // The fixed seed repeats the same sequence of choices on each run. How many steps fit in and
    // how the threads interleave still varies.
    juce::Random random (1234);
    const auto end = std::chrono::steady_clock::now() + runTime;
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step)
    {
        message (random.nextInt (16), step);
        if (step % 8 == 0)
            std::this_thread::yield();
    }

    // The flag must be set before join, or the audio loop would never end and join would wait for
    // ever.
    stop = true;
    audioThread.join();
    return { sane, audibleBlocks };
}
} // namespace

TEST (VoiceThreads, EveryVoiceTakesRequestsWhileTheAudioThreadPlays)
{
    const Requests requests;
    PreviewVoice preview;
    ComparePlayer compare;
    CourtSoundscapeVoice soundscape (constantRecording (48000, rate, 12000, -12000));
    CourtSfxBank bank (constantSfxAssets (4800, rate, 30000));
    GameTone tone;
    // Every voice is prepared before hammer starts the audio thread, so preparing never runs
    // alongside rendering.
    preview.prepare (rate);
    compare.prepare (rate);
    soundscape.prepare (rate);
    bank.prepare (rate);
    tone.prepare (rate);

    // The bound passed at the end adds up to 3.035, with one term for each of the five voices
    // mixed into the buffer.
    const auto [sane, audible] = hammer (
        [&] (int what, int step) {
            const auto pick = [step] (const std::vector<juce::var>& list) -> const juce::var& { return list[(size_t) step % list.size()]; };
            // The choice runs from 0 to 15 and the cases stop at 12, so 13, 14 and 15 all request
            // a footstep, about 3 steps in 16.
            switch (what)
            {
                case 0: preview.install (PreviewVoice::fromPayload (pick (requests.previews))); break;
                case 1: preview.stop(); break;
                case 2: compare.load (pick (requests.comparePairs)); break;
                case 3: compare.play (pick (requests.plays)); break;
                case 4: compare.select (pick (requests.selections)); break;
                case 5: compare.setLive (pick (requests.lives)); break;
                case 6: compare.stop(); break;
                case 7: { const auto s = readCourtAudio (pick (requests.courts)); soundscape.update (s); s.active ? bank.update (s.volume) : bank.disable(); break; }
                case 8: bank.request (courtSfxSounds[(size_t) step % courtSfxSounds.size()].id); break;
                // Gives values from 0 to 1900 in steps of 100, so the zero edge is covered too.
                case 9: tone.trigger (100.0 * (step % 20)); break;
                case 10: (void) preview.getStatus(); (void) compare.getStatus(); break;
                case 11: (void) soundscape.getSettings(); (void) bank.getActiveVoiceCount(); (void) tone.isSounding(); break;
                // Unloads about once in 800 steps (1/16 × 1/50). Done more often, it would leave
                // hardly any time for a loaded pair to play.
                case 12: if (step % 50 == 0) compare.unload(); break;
                default: bank.request ("footstep"); break;
            }
        },
        [&] (juce::AudioBuffer<float>& buffer) {
            soundscape.render (buffer);
            bank.render (buffer);
            compare.render (buffer);
            preview.render (buffer, 0.0);
            tone.render (buffer);
        },
        0.5f + 0.5f + 1.0f + 1.0f + 0.035f);

    EXPECT_TRUE (sane);
    // Makes sure the range check above was made on real sound and not on silent blocks only.
    EXPECT_GT (audible, 10);
}

#ifndef KIBBO_WITHOUT_PROCESSOR
TEST (VoiceThreads, TheProcessorTakesPageEventsWhileTheHostPlays)
{
    const Requests requests;
    KibboProcessor p;
    // The block size matches the 256 samples of the buffer that hammer passes to processBlock.
    p.prepareToPlay (rate, 256);
    // Used only by the audio callback, so it needs no protection from the other thread.
    juce::MidiBuffer midi;

    const auto [sane, audible] = hammer (
        [&] (int what, int step) {
            const auto pick = [step] (const std::vector<juce::var>& list) -> const juce::var& { return list[(size_t) step % list.size()]; };
            switch (what)
            {
                case 0: p.previewSample (pick (requests.previews)); break;
                case 1: p.stopPreview(); break;
                case 2: p.compareLoad (pick (requests.comparePairs)); break;
                case 3: p.comparePlay (pick (requests.plays)); break;
                case 4: p.compareSelect (pick (requests.selections)); break;
                case 5: p.compareLive (pick (requests.lives)); break;
                case 6: p.compareStop(); break;
                case 7: p.courtAudio (pick (requests.courts)); break;
                case 8: p.courtSfx (courtSfxSounds[(size_t) step % courtSfxSounds.size()].id); break;
                case 9: p.gameTone (100.0 * (step % 20)); break;
                case 10: (void) p.getPageVoicesStatus(); break;
                // Moves the volume through 0.0 to 0.9 while the pair may be sounding, so changes
                // arrive in the middle of playback.
                case 11: p.compareVolume (object ({ { "volume", (step % 10) / 10.0 } })); break;
                // Silencing comes about once in 8000 steps (1/16 × 1/500), so that it rarely
                // interrupts the other voices and the count of audible blocks can grow.
                case 12: if (step % 500 == 0) p.silencePageVoices(); break;
                default: p.courtSfx ("footstep"); break;
            }
        },
        [&] (juce::AudioBuffer<float>& buffer) { p.processBlock (buffer, midi); },
        0.5f + 0.5f + 1.0f + 1.0f + 0.035f);

    EXPECT_TRUE (sane);
    EXPECT_GT (audible, 10);
}
#endif
