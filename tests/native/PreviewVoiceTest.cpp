/*
 * Builds preview clips from payloads or WAV files, installs them in a PreviewVoice and renders
 * into silent buffers to see what the voice adds. A clip is installed, the voice is prepared with
 * the host rate, and render then moves the position on, so tests read both the samples and the
 * status afterwards. Constant clips expose ramps and fades as plain fractions, while ramps reveal
 * which source frame was read. The file tests cover decoding and refusal without playing anything.
 */
#include <gtest/gtest.h>

#include "support/VoiceFixtures.h"
#include "voices/PreviewVoice.h"

using namespace kibbo;
using namespace kibbo::test;

namespace
{
// A failed expectation here does not end the test: the null clip is returned and handed to the
// caller.
std::shared_ptr<Preview> clipFrom (juce::var payload)
{
    auto preview = PreviewVoice::fromPayload (payload);
    EXPECT_NE (preview, nullptr);
    return preview;
}

// The var is passed by value but its object is shared, so this changes the caller's payload too.
// Returning it lets calls nest; pass a clone when the original must stay as it was.
juce::var with (juce::var payload, const char* key, juce::var value)
{
    payload.getDynamicObject()->setProperty (key, value);
    return payload;
}

// Both ends are reached exactly, which takes at least two frames, since a single one would divide
// by zero.
std::vector<float> ramp (int frames, float from, float to)
{
    std::vector<float> samples ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        samples[(size_t) i] = from + (to - from) * (float) i / (float) (frames - 1);
    return samples;
}

/** Renders `total` samples of the voice at `rate` into `channels` silent channels. */
std::vector<std::vector<float>> play (PreviewVoice& voice, double rate, int total, int channels = 2,
                                      double hostBpm = 0.0, int blockSize = 512)
{
    // A second call prepares the voice again and carries on. Tests that play twice rely on
    // prepare() keeping the position and any fade under way. A hostBpm of 0 stands for a host that
    // gives no tempo.
    voice.prepare (rate);
    return renderSilence (channels, total, blockSize, [&] (auto& buffer) { voice.render (buffer, hostBpm); });
}
} // namespace

TEST (PreviewVoice, MonoClipAtHalfTheHostRatePlaysAtPitchOnBothChannels)
{
    // Loop mode "clip" turns off the edge ramps, so every output sample is the bare interpolation.
    const auto source = ramp (200, -0.5f, 0.8f);
    PreviewVoice voice;
    voice.install (clipFrom (with (previewPayload (source, 1, 22050.0), "loopMode", "clip")));
    const auto out = play (voice, 44100.0, 380);

    for (int i = 0; i < 380; ++i)
    {
        // The clip advances half a frame per output sample. Even outputs land on a frame; output 5
        // lies midway between frames 2 and 3. The 380 outputs reach frame 189.5 of 200, so the end
        // of the clip plays no part.
        const int k = i / 2;
        const float expected = (i % 2 == 0) ? source[(size_t) k] : 0.5f * (source[(size_t) k] + source[(size_t) k + 1]);
        ASSERT_NEAR (out[0][(size_t) i], expected, 1.0e-6f) << i;
        ASSERT_EQ (out[1][(size_t) i], out[0][(size_t) i]) << i;
    }
}

TEST (PreviewVoice, StereoClipFeedsLeftToTheFirstChannelAndRightToTheRest)
{
    std::vector<float> interleaved;
    for (int i = 0; i < 300; ++i)
        interleaved.insert (interleaved.end(), { 0.25f, -0.5f });

    PreviewVoice voice;
    voice.install (clipFrom (previewPayload (interleaved, 2, 48000.0)));
    // Three output channels show where a stereo clip goes when there are more outputs than clip
    // channels.
    const auto out = play (voice, 48000.0, 300, 3);

    // Frame 100 lies past the 64-frame edge ramp.
    EXPECT_FLOAT_EQ (out[0][100], 0.25f);
    EXPECT_FLOAT_EQ (out[1][100], -0.5f);
    EXPECT_FLOAT_EQ (out[2][100], -0.5f);
}

TEST (PreviewVoice, NonFiniteSamplesPlaySilent)
{
    std::vector<float> samples (400, 0.5f);
    for (size_t i = 150; i < 160; ++i)
        samples[i] = std::numeric_limits<float>::quiet_NaN();
    samples[200] = std::numeric_limits<float>::infinity();

    PreviewVoice voice;
    voice.install (clipFrom (previewPayload (samples, 1, 48000.0)));
    const auto out = play (voice, 48000.0, 400);

    for (int i = 150; i < 159; ++i)
        EXPECT_EQ (out[0][(size_t) i], 0.0f) << i;
    EXPECT_EQ (out[0][200], 0.0f);
    EXPECT_FLOAT_EQ (out[0][120], 0.5f);
    // Zero times NaN is still NaN, so a bad frame could spoil a neighbour through interpolation
    // even with no weight. This sweep covers the samples not checked above.
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

TEST (PreviewVoice, OneShotHasEdgeRampsAndStopsAtItsEnd)
{
    PreviewVoice voice;
    voice.install (clipFrom (previewPayload (std::vector<float> (1000, 1.0f), 1, 48000.0)));
    const auto out = play (voice, 48000.0, 2048);

    // The gain climbs by 1/64 per frame, so frame 0 plays at 1/64 and frame 31 at 32/64. The end
    // mirrors it, with the last frame, 999, at 1/64 again.
    EXPECT_FLOAT_EQ (out[0][0], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ (out[0][31], 32.0f / 64.0f);
    EXPECT_FLOAT_EQ (out[0][500], 1.0f);
    EXPECT_FLOAT_EQ (out[0][999], 1.0f / 64.0f);
    EXPECT_EQ (largestMagnitude (out[0], 1000), 0.0f);

    const auto status = voice.getStatus();
    EXPECT_TRUE (status.installed);
    // A clip that reached its end is no longer active, but the voice still counts as running
    // because nobody stopped it. After stop() both are false.
    EXPECT_FALSE (status.active);
    EXPECT_TRUE (status.running);
}

TEST (PreviewVoice, BeatLoopRestartsOnEveryBeatWithAFadeIn)
{
    // 120 BPM at 48 kHz: a beat is 24,000 samples. The 1000-frame clip is shorter than a beat,
    // so each beat is the clip followed by silence.
    auto payload = previewPayload (std::vector<float> (1000, 1.0f), 1, 48000.0);
    PreviewVoice voice;
    voice.install (clipFrom (with (with (payload, "loop", true), "bpm", 120.0)));
    // Blocks of 512 do not divide 24,000 evenly, so the restarts fall inside a block and must be
    // placed to the sample.
    const auto out = play (voice, 48000.0, 24000 * 3 + 100);

    for (int beat = 0; beat < 3; ++beat)
    {
        const size_t start = (size_t) beat * 24000;
        EXPECT_FLOAT_EQ (out[0][start], 1.0f / 64.0f) << beat;
        EXPECT_FLOAT_EQ (out[0][start + 63], 1.0f) << beat;
        EXPECT_FLOAT_EQ (out[0][start + 500], 1.0f) << beat;
        EXPECT_EQ (largestMagnitude (out[0], start + 1000, start + 24000), 0.0f) << beat;
    }

    // Rendering ends 100 samples into the fourth beat, where the clip has started again.
    EXPECT_TRUE (voice.getStatus().active);
}

TEST (PreviewVoice, BeatLoopFollowsTheHostTempoAndCutsALongClip)
{
    // Host at 240 BPM (12,000 samples a beat) overrides the clip's 120; the 20,000-frame clip is
    // cut off at every beat and starts again.
    auto payload = previewPayload (std::vector<float> (20000, 1.0f), 1, 48000.0);
    PreviewVoice voice;
    voice.install (clipFrom (with (with (payload, "loop", true), "bpm", 120.0)));
    const auto out = play (voice, 48000.0, 36000, 2, 240.0);

    // The last sample before the beat is still at full level: the cut has no fade-out, and only
    // the restart is ramped. Sample 18000 is 6000 frames into the second round, well past the
    // ramp.
    EXPECT_FLOAT_EQ (out[0][11999], 1.0f);
    EXPECT_FLOAT_EQ (out[0][12000], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ (out[0][24000], 1.0f / 64.0f);
    EXPECT_FLOAT_EQ (out[0][18000], 1.0f);
}

TEST (PreviewVoice, PageTempoIsLimitedAndMissingReadsAsTwenty)
{
    const auto base = previewPayload (std::vector<float> (10, 0.1f), 1, 48000.0);
    struct Case { juce::var bpm; double expected; };
    // Values outside 20 to 400 move to the nearer limit. An empty value and text that is no number
    // both end at 20.
    const Case cases[] = { { 500.0, 400.0 }, { 5.0, 20.0 }, { juce::var(), 20.0 }, { "fast", 20.0 }, { 133.5, 133.5 } };

    for (const auto& c : cases)
    {
        // The clone keeps one row's tempo from leaking into the shared base payload.
        auto preview = PreviewVoice::fromPayload (with (base.clone(), "bpm", c.bpm));
        ASSERT_NE (preview, nullptr);
        EXPECT_EQ (preview->bpm, c.expected) << c.bpm.toString();
    }
}

TEST (PreviewVoice, ClipLoopWrapsSeamlesslyFromTheLastFrameToTheFirst)
{
    const auto source = ramp (100, 0.1f, 0.9f);
    auto payload = with (with (previewPayload (source, 1, 48000.0), "loop", true), "loopMode", "clip");
    PreviewVoice voice;
    voice.install (clipFrom (payload));
    const auto out = play (voice, 48000.0, 250);

    EXPECT_FLOAT_EQ (out[0][99], 0.9f);
    EXPECT_FLOAT_EQ (out[0][100], 0.1f);
    // Output 201 is frame 1 of the third pass through 100 frames. The values match the source
    // without any ramp at the joins.
    EXPECT_FLOAT_EQ (out[0][201], source[1]);
}

TEST (PreviewVoice, StopFadesOutWithin128Samples)
{
    PreviewVoice voice;
    voice.install (clipFrom (with (previewPayload (std::vector<float> (48000, 1.0f), 1, 48000.0), "loop", true)));
    // A thousand samples take the clip past its opening ramp, so the level is 1 when the stop
    // comes.
    play (voice, 48000.0, 1000);

    voice.stop();
    // Blocks of 64 spread the fade over two blocks, so its gain must be carried from one to the
    // next.
    const auto out = play (voice, 48000.0, 512, 2, 0.0, 64);

    // The fade falls by 1/128 per sample: the first is at 127/128, sample 126 at 1/128, and sample
    // 127 is already silent.
    EXPECT_FLOAT_EQ (out[0][0], 127.0f / 128.0f);
    EXPECT_GT (out[0][126], 0.0f);
    EXPECT_EQ (largestMagnitude (out[0], 127), 0.0f);
    EXPECT_FALSE (voice.getStatus().active);
    EXPECT_FALSE (voice.getStatus().running);
}

TEST (PreviewVoice, ANewClipReplacesThePlayingOneAtOnce)
{
    PreviewVoice voice;
    voice.install (clipFrom (with (previewPayload (std::vector<float> (48000, 0.3f), 1, 48000.0), "loopMode", "clip")));
    play (voice, 48000.0, 5000);
    EXPECT_NEAR (voice.getStatus().position, 5000.0, 1.0e-9);

    voice.install (clipFrom (with (previewPayload (std::vector<float> (48000, -0.6f), 1, 48000.0), "loopMode", "clip")));
    // The position is back at zero before anything of the new clip is rendered. Clip mode has no
    // ramp, so the first sample below is the new level in full, with nothing left of the old clip.
    EXPECT_EQ (voice.getStatus().position, 0.0);
    const auto out = play (voice, 48000.0, 10);
    EXPECT_FLOAT_EQ (out[0][0], -0.6f);
}

TEST (PreviewVoice, AnEmptyInstallIsIgnored)
{
    PreviewVoice voice;
    voice.install (nullptr);
    EXPECT_FALSE (voice.getStatus().installed);
    EXPECT_FALSE (voice.getStatus().running);
}

TEST (PreviewVoice, OfflineSilencingStopsTheClipAtOnce)
{
    PreviewVoice voice;
    voice.install (clipFrom (with (previewPayload (std::vector<float> (48000, 1.0f), 1, 48000.0), "loop", true)));
    // Unlike stop(), this leaves no 128-sample fade: the very next block must be silent from its
    // first sample.
    voice.silenceNow();
    const auto out = play (voice, 48000.0, 512);
    EXPECT_EQ (largestMagnitude (out[0]), 0.0f);
    EXPECT_FALSE (voice.getStatus().active);
}

//==============================================================================
TEST (PreviewFile, DecodesAWavScaledByTheGainAndLoopingTheWholeClip)
{
    std::vector<float> interleaved;
    for (int i = 0; i < 1000; ++i)
        interleaved.insert (interleaved.end(), { 0.5f, -1.0f });

    juce::TemporaryFile file (".wav");
    const auto bytes = wavBytes (interleaved, 2, 32000.0);
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.getData(), bytes.getSize()));

    const auto preview = PreviewVoice::fromFile (file.getFile(), 0.5, true);
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->channels, 2);
    EXPECT_EQ (preview->frames, 1000);
    EXPECT_EQ (preview->sampleRate, 32000.0);
    EXPECT_TRUE (preview->loop);
    EXPECT_TRUE (preview->loopClip);
    EXPECT_EQ (preview->bpm, 120.0);
    // Samples are interleaved, so index 10 is the left and 11 the right channel of frame 5. A gain
    // of 0.5 halves 0.5 and -1.
    EXPECT_NEAR (preview->samples[10], 0.25f, 1.0e-4f);
    EXPECT_NEAR (preview->samples[11], -0.5f, 1.0e-4f);

    // Gain is limited to 0..1.
    const auto loud = PreviewVoice::fromFile (file.getFile(), 7.0, false);
    ASSERT_NE (loud, nullptr);
    // A gain of 7 is held at 1, so the file's own level of 0.5 comes back.
    EXPECT_NEAR (loud->samples[10], 0.5f, 1.0e-4f);
    EXPECT_FALSE (loud->loop);
}

TEST (PreviewFile, RefusesWhatItCannotPlay)
{
    juce::TemporaryFile mono (".wav"), surround (".wav"), slow (".wav"), junk (".wav");
    const auto monoBytes = wavBytes (std::vector<float> (100, 0.1f), 1, 44100.0);
    const auto surroundBytes = wavBytes (std::vector<float> (300, 0.1f), 3, 44100.0);
    const auto slowBytes = wavBytes (std::vector<float> (100, 0.1f), 1, 4000.0);
    mono.getFile().replaceWithData (monoBytes.getData(), monoBytes.getSize());
    surround.getFile().replaceWithData (surroundBytes.getData(), surroundBytes.getSize());
    slow.getFile().replaceWithData (slowBytes.getData(), slowBytes.getSize());
    // The name ends in .wav like the others, so the refusal has to come from the contents.
    junk.getFile().replaceWithText ("not audio at all");

    // This file is accepted with a normal gain, so the refusal on the next line is due to the NaN
    // gain alone.
    EXPECT_NE (PreviewVoice::fromFile (mono.getFile(), 1.0, false), nullptr);
    EXPECT_EQ (PreviewVoice::fromFile (mono.getFile(), std::numeric_limits<double>::quiet_NaN(), false), nullptr);
    EXPECT_EQ (PreviewVoice::fromFile (surround.getFile(), 1.0, false), nullptr);
    EXPECT_EQ (PreviewVoice::fromFile (slow.getFile(), 1.0, false), nullptr);
    EXPECT_EQ (PreviewVoice::fromFile (junk.getFile(), 1.0, false), nullptr);
    EXPECT_EQ (PreviewVoice::fromFile (mono.getFile().getSiblingFile ("missing.wav"), 1.0, false), nullptr);
}
