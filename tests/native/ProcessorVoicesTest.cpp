/*
 * Runs the processor over silent input and checks the sounds the page can ask for: preview,
 * compare player, court soundscape and effects, and game tone. Because the track is silent, any
 * output must come from one of these voices. Requests are made between blocks, run() renders some
 * time, and the tests then look at samples or at getPageVoicesStatus(). Much of this is about
 * stopping: offline rendering, host bypass, a closed editor and released resources must each
 * silence voices, which return only on a new request.
 */
#include <gtest/gtest.h>

#include "processor/KibboProcessor.h"
#include "support/Signals.h"
#include "support/VoiceFixtures.h"

using kibbo::KibboProcessor;
using namespace kibbo::test;

namespace
{
constexpr double rate = 48000.0;
// 480 samples at 48 kHz are 10 ms, so 4800 samples are 100 ms and 48000 are one second.
constexpr int blockSize = 480;

/** Runs `total` samples of silent track through the processor and returns both channels. */
std::vector<std::vector<float>> run (KibboProcessor& p, int total, bool bypassed = false)
{
    // Stays empty throughout. Voice state lives in the processor, so a second run() carries on
    // where the first one ended.
    juce::MidiBuffer midi;
    return renderSilence (2, total, blockSize, [&] (auto& buffer) {
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
    });
}

juce::var loopingPreview (float level = 0.5f)
{
    // A constant level means that any sample after the fade-in should equal that level, wherever
    // the loop happens to be.
    auto payload = previewPayload (std::vector<float> (4800, level), 1, rate);
    payload.getDynamicObject()->setProperty ("loop", true);
    // Makes the loop as long as the clip itself; the beat test leaves this out and its loop
    // follows the tempo.
    payload.getDynamicObject()->setProperty ("loopMode", "clip");
    return payload;
}

juce::var courtOn()
{
    return object ({ { "active", true }, { "mode", 2 }, { "volume", 1.0 } });
}

/** Asks for every page voice at once, as a busy page would. */
void startEveryVoice (KibboProcessor& p)
{
    // A failed ASSERT leaves only this helper, not the calling test. The order counts: the pair is
    // loaded before it is played, and the court is made active before an effect is requested,
    // since courtSfx refuses until then.
    ASSERT_TRUE (p.previewSample (loopingPreview()));
    // One second of a constant 8000, which plays back as 8000 / 32768, about 0.244.
    const std::vector<int16_t> clip ((size_t) rate, 8000);
    ASSERT_TRUE (p.compareLoad (comparePayload (1.0, { compareSlot (clip, 1, rate), compareSlot (clip, 1, rate) })));
    p.comparePlay (object ({ { "slot", 0 }, { "position", 0.0 }, { "volume", 1.0 } }));
    p.courtAudio (courtOn());
    ASSERT_TRUE (p.courtSfx ("bell-one"));
    p.gameTone (600.0);
}

/** Largest output from sample `from` on. */
float loudness (const std::vector<std::vector<float>>& out, size_t from = 0)
{
    return std::max (largestMagnitude (out[0], from), largestMagnitude (out[1], from));
}

// A stop posted while the audio was offline or bypassed still fades at the next real-time block:
// 128 samples for the preview, 8 ms for the compare player.
constexpr size_t stopFades = 400;
} // namespace

// The colour stage is switched on at full drive, so a voice passing through it could not keep its
// exact level of 0.5.
TEST (ProcessorVoices, PlayAfterTheMetersAndTheColourStage)
{
    KibboProcessor p;
    auto* drive = p.getParameterTree().getParameter (kibbo::params::colorDrive);
    p.getParameterTree().getParameter (kibbo::params::colorEnabled)->setValueNotifyingHost (1.0f);
    drive->setValueNotifyingHost (drive->convertTo0to1 (18.0f));
    p.prepareToPlay (rate, blockSize);

    ASSERT_TRUE (p.previewSample (loopingPreview (0.5f)));
    const auto out = run (p, 4800);

    EXPECT_EQ (out[0][4000], 0.5f);   // neither coloured nor delayed
    EXPECT_EQ (out[1][4000], 0.5f);
    // The meters see only the silent track, so they must read zero while the preview is clearly
    // audible.
    EXPECT_EQ (p.getOutputLevels().peak, 0.0f);
    EXPECT_EQ (p.getInputLevels().peak, 0.0f);
}

// A bad request must be refused before it touches the current voice, so the old clip goes on
// without a restart or a gap.
TEST (ProcessorVoices, ARefusedPreviewLeavesThePlayingOneUntouched)
{
    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    ASSERT_TRUE (p.previewSample (loopingPreview()));
    run (p, 1000);

    auto shortData = loopingPreview();
    std::vector<float> samples (4800, 0.5f);
    juce::MemoryOutputStream bytes;
    for (float s : samples)
        bytes.writeFloat (s);
    // 4800 floats take 19200 bytes; encoding one fewer makes the data too short for the stated
    // frames.
    shortData.getDynamicObject()->setProperty ("data", juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize() - 1));
    EXPECT_FALSE (p.previewSample (shortData));

    auto tooLong = loopingPreview();
    // 30 seconds at 48 kHz are 1440000 frames, and this asks for one more.
    tooLong.getDynamicObject()->setProperty ("frames", (int) rate * 30 + 1);
    EXPECT_FALSE (p.previewSample (tooLong));

    const auto status = p.getPageVoicesStatus().preview;
    EXPECT_TRUE (status.installed);
    EXPECT_TRUE (status.active);
    EXPECT_TRUE (status.running);
    // Still at the 1000 samples rendered so far, which proves that neither refused request
    // restarted the clip.
    EXPECT_NEAR (status.position, 1000.0, 1.0e-9);
    EXPECT_EQ (run (p, 480)[0][100], 0.5f);
}

TEST (ProcessorVoices, BeatLoopsFollowTheHostTempoAndFallBackToThePage)
{
    KibboProcessor p;
    FakePlayHead head;
    head.setTempo (60.0);   // one beat a second
    p.setPlayHead (&head);
    p.prepareToPlay (rate, blockSize);

    // The clip is shorter than a beat, so the rest of each beat is silent and the restart is easy
    // to locate.
    auto payload = previewPayload (std::vector<float> (1000, 1.0f), 1, rate);
    payload.getDynamicObject()->setProperty ("loop", true);
    payload.getDynamicObject()->setProperty ("bpm", 120.0);
    ASSERT_TRUE (p.previewSample (payload));

    const auto hostTempo = run (p, 96000)[0];
    EXPECT_EQ (hostTempo[24000], 0.0f);
    // At 60 bpm a beat is 48000 samples, so the second pass starts here. 1/64 is the first step of
    // its fade-in, which pins the restart to the exact sample.
    EXPECT_EQ (hostTempo[48000], 1.0f / 64.0f);

    head.setTempo ({});   // the host stops reporting a tempo: the page's 120 applies
    ASSERT_TRUE (p.previewSample (payload));
    const auto pageTempo = run (p, 48000)[0];
    // At 120 bpm a beat is 24000 samples, so the restart comes at half the distance.
    EXPECT_EQ (pageTempo[24000], 1.0f / 64.0f);
    // The processor holds a plain pointer, and the play head is destroyed first.
    p.setPlayHead (nullptr);
}

TEST (ProcessorVoices, EveryVoiceSoundsAtOnce)
{
    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    startEveryVoice (p);
    run (p, 4800);

    const auto status = p.getPageVoicesStatus();
    EXPECT_TRUE (status.preview.active);
    EXPECT_TRUE (status.compare.playing);
    EXPECT_TRUE (status.soundscapeLoaded);
    // The soundscape fades in, so after 100 ms only a partial level is required.
    EXPECT_GT (status.soundscapeLevel, 0.3f);
    EXPECT_TRUE (status.sfxLoaded);
    EXPECT_EQ (status.sfxVoices, 1);
    EXPECT_FLOAT_EQ (status.court.volume, 1.0f);
    EXPECT_EQ (status.court.mode, 2);
}

TEST (ProcessorVoices, AnOfflineRenderHearsNoVoiceAndTheyStaySilentAfterwards)
{
    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    startEveryVoice (p);
    EXPECT_GT (loudness (run (p, 4800)), 0.1f);

    p.gameTone (900.0);   // pending when the bounce starts
    p.setNonRealtime (true);
    // No samples are skipped here: an offline render must be exactly silent from its first sample,
    // with no fade-out in it.
    EXPECT_EQ (loudness (run (p, 48000)), 0.0f);

    p.setNonRealtime (false);
    // The compare player's 8 ms fade is 384 samples, so skipping 400 covers it and everything
    // afterwards must be zero.
    EXPECT_EQ (loudness (run (p, 48000), stopFades), 0.0f);

    const auto status = p.getPageVoicesStatus();
    EXPECT_FALSE (status.preview.running);
    EXPECT_FALSE (status.preview.active);
    EXPECT_FALSE (status.compare.playing);
    EXPECT_EQ (status.compare.liveMode, 0);
    EXPECT_FALSE (status.court.active);
    EXPECT_FALSE (status.sfxEnabled);
    // Effects stay refused until another active court update arrives, even though real-time
    // playback has resumed.
    EXPECT_FALSE (p.courtSfx ("footstep"));

    // Each voice comes back when the page asks again.
    ASSERT_TRUE (p.previewSample (loopingPreview (0.25f)));
    EXPECT_NEAR (run (p, 480)[0][400], 0.25f, 1.0e-6f);
    // Each voice is stopped and its fade rendered before the next is tested, so the sample read
    // belongs to one voice alone.
    p.stopPreview();
    run (p, 480);

    // No new load is needed: an offline render stops the pair but does not free it.
    p.comparePlay (object ({ { "slot", 0 }, { "position", 0.0 }, { "volume", 1.0 } }));
    EXPECT_NEAR (run (p, 480)[0][470], 8000.0f / 32768.0f, 1.0e-6f);
    p.compareStop();
    run (p, 480);

    p.courtAudio (courtOn());
    EXPECT_TRUE (p.courtSfx ("footstep"));
    EXPECT_GT (loudness (run (p, 4800)), 0.05f);
}

// Bypass goes through a separate processing call, which must stop the voices as well as output
// silence. The tone requested just before it must be dropped, not held back until bypass ends.
TEST (ProcessorVoices, HostBypassSilencesEveryVoiceUntilThePageAsksAgain)
{
    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    startEveryVoice (p);
    EXPECT_GT (loudness (run (p, 4800)), 0.1f);

    p.gameTone (900.0);
    EXPECT_EQ (loudness (run (p, 4800, true)), 0.0f);
    EXPECT_EQ (loudness (run (p, 48000), stopFades), 0.0f);

    const auto status = p.getPageVoicesStatus();
    EXPECT_FALSE (status.preview.running);
    EXPECT_FALSE (status.compare.playing);
    EXPECT_FALSE (status.court.active);
    EXPECT_FALSE (status.sfxEnabled);
    EXPECT_FALSE (status.toneSounding);

    p.gameTone (900.0);
    EXPECT_GT (loudness (run (p, 480)), 0.001f);
}

TEST (ProcessorVoices, ClosingTheEditorSilencesThePageButNotTheTone)
{
    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    startEveryVoice (p);
    // Gives the live mode a value other than 0, so that its reset can be seen.
    p.compareLive (object ({ { "mode", 2 } }));
    run (p, 4800);
    ASSERT_TRUE (p.courtSfx ("footstep"));   // queued when the editor closes

    p.gameTone (700.0);
    run (p, 480);
    p.silencePageVoices();

    // Read before another block is rendered: the stop must show in the status at once, although
    // the sound itself still has to fade.
    auto status = p.getPageVoicesStatus();
    EXPECT_FALSE (status.preview.running);
    EXPECT_EQ (status.compare.liveMode, 0);
    EXPECT_FALSE (status.court.active);
    EXPECT_FALSE (status.sfxEnabled);
    EXPECT_FALSE (p.courtSfx ("footstep"));

    run (p, 480);
    // The tone was requested before the page was silenced and must be allowed to finish.
    EXPECT_TRUE (p.getPageVoicesStatus().toneSounding);

    // One second is enough for the fades and the tone to end, after which the output must be
    // exactly zero.
    run (p, 48000);
    status = p.getPageVoicesStatus();
    EXPECT_FALSE (status.preview.active);
    EXPECT_FALSE (status.compare.playing);
    EXPECT_EQ (status.sfxVoices, 0);
    EXPECT_LT (status.soundscapeLevel, 1.0e-4f);
    EXPECT_EQ (loudness (run (p, 480)), 0.0f);
}

TEST (ProcessorVoices, ReleasingResourcesFreesTheComparePairAndForgetsTheTone)
{
    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    startEveryVoice (p);
    run (p, 480);
    // Never rendered before the release, so it must not sound after the next prepareToPlay.
    p.gameTone (500.0);

    p.releaseResources();
    EXPECT_FALSE (p.getPageVoicesStatus().compare.loaded);
    // Written as "not above zero" so that NaN would also count as no tempo.
    EXPECT_FALSE (p.getHostBpm() > 0.0);

    p.prepareToPlay (rate, blockSize);
    EXPECT_EQ (loudness (run (p, 4800), stopFades), 0.0f);
    // The pair was freed by the release, so a play request without a new load must stay silent.
    p.comparePlay (object ({ { "slot", 0 }, { "position", 0.0 }, { "volume", 1.0 } }));
    EXPECT_EQ (loudness (run (p, 4800)), 0.0f);
}

TEST (ProcessorVoices, CollectionClipsInstallThroughTheProcessor)
{
    juce::TemporaryFile file (".wav");
    const auto bytes = wavBytes (std::vector<float> (4800, 0.5f), 1, rate);
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.getData(), bytes.getSize()));

    // Decoding needs no processor instance. The 0.5 passed here scales the file's 0.5 samples,
    // hence the 0.25 expected below.
    auto clip = KibboProcessor::decodePreviewFile (file.getFile(), 0.5, true);
    ASSERT_NE (clip, nullptr);

    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    p.installPreview (std::move (clip));
    // Installing null must be ignored and leave the clip above playing.
    p.installPreview (nullptr);
    EXPECT_NEAR (run (p, 480)[0][100], 0.25f, 1.0e-4f);
    EXPECT_TRUE (p.getPageVoicesStatus().preview.running);
}

TEST (ProcessorVoices, CourtSoundsNeedAnActiveUpdateAndModeOneSilencesOnlyTheSoundscape)
{
    KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    EXPECT_FALSE (p.courtSfx ("footstep"));

    // Mode 3 keeps the effects available while the soundscape stays at exactly zero. With mode 2,
    // the same 100 ms brings it above 0.3.
    p.courtAudio (object ({ { "active", true }, { "mode", 3 }, { "volume", 1.0 } }));
    EXPECT_TRUE (p.courtSfx ("footstep"));
    run (p, 4800);
    const auto status = p.getPageVoicesStatus();
    EXPECT_EQ (status.soundscapeLevel, 0.0f);
    EXPECT_TRUE (status.sfxEnabled);

    // An inactive update closes the gate again, so effects depend on the latest court update and
    // not on there having been one.
    p.courtAudio (object ({ { "active", false } }));
    EXPECT_FALSE (p.courtSfx ("footstep"));
}
