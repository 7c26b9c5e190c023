/*
 * Loads pairs of synthetic clips into a ComparePlayer, posts play, select, mode and stop requests,
 * and judges the result by the rendered samples and by getStatus. Two kinds of clip make the
 * output measurable: a time code, whose value gives the read position, and a constant, whose level
 * gives the gain. Play and select requests take effect while rendering, so samples are rendered
 * before a started clip or a changed slot is checked.
 */
#include <gtest/gtest.h>

#include "support/VoiceFixtures.h"
#include "voices/ComparePlayer.h"

using namespace kibbo;
using namespace kibbo::test;

namespace
{
constexpr double hostRate = 44100.0;
constexpr int fadeSamples = 353;   // 8 ms at 44.1 kHz, rounded up

/** A plays +t/4 at 44.1 kHz and B plays -t/4 at 48 kHz, t being seconds into the clip. */
juce::var timeCodePair (double duration = 10.0)
{
    // The opposite signs tell which slot is heard, and the unequal rates expose a player that
    // steps both clips by the same number of frames. A value of t/4 reaches full scale at 4 s, so
    // positions are decoded only below that.
    return comparePayload (duration, { compareSlot (timeCodeSlot (44100.0, duration, 1), 1, 44100.0),
                                       compareSlot (timeCodeSlot (48000.0, duration, -1), 1, 48000.0) });
}

juce::var constantPair (int16_t value, double duration = 2.0)
{
    // Both slots get the same samples, so this pair shows the level but not the slot.
    const std::vector<int16_t> samples ((size_t) (hostRate * duration), value);
    return comparePayload (duration, { compareSlot (samples, 1, hostRate), compareSlot (samples, 1, hostRate) });
}

juce::var playAt (int slot, double position, double volume)
{
    return object ({ { "slot", slot }, { "position", position }, { "volume", volume } });
}

/** Renders `total` samples over a track of constant `track` level on two channels. */
std::vector<std::vector<float>> run (ComparePlayer& player, int total, float track = 0.0f, int blockSize = 441)
{
    // The track is written into each block before the player renders over it, because the player
    // can turn down what is already in the buffer as well as add to it.
    return renderSilence (2, total, blockSize, [&] (auto& buffer) {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), track, buffer.getNumSamples());
        player.render (buffer);
    });
}
} // namespace

TEST (ComparePlayer, ANewPairIsSilentUntilPlayed)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (timeCodePair()));

    const auto status = player.getStatus();
    EXPECT_TRUE (status.loaded);
    EXPECT_FALSE (status.playing);
    EXPECT_EQ (status.duration, 10.0);
    EXPECT_EQ (largestMagnitude (run (player, 2000)[0]), 0.0f);
}

TEST (ComparePlayer, BothSlotsAreReadAtTheSamePositionEachAtItsOwnRate)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (timeCodePair()));
    player.play (playAt (0, 3.2, 1.0));

    const auto before = run (player, 441)[0];
    // Multiplying by 4 undoes the t/4 time code. Sample 440 lies past the 353-sample fade-in, and
    // the tolerance leaves room for one 16-bit step, 4 / 32768 ≈ 0.00012 s.
    EXPECT_NEAR (4.0 * before[440], 3.2 + 440.0 / hostRate, 2.0e-4);   // slot A, faded in after 8 ms

    player.select (object ({ { "slot", 1 } }));
    const auto after = run (player, 4410)[0];

    // 8 ms fade-out of A, then B fades in from the same moment.
    size_t firstB = 0;
    // A is positive and B negative, so the first value below zero marks the start of B. Without B
    // the loop ends at 4410 and the upper bound fails.
    while (firstB < after.size() && after[firstB] >= 0.0f)
        ++firstB;
    EXPECT_GE (firstB, (size_t) fadeSamples - 1);
    EXPECT_LE (firstB, (size_t) fadeSamples + 2);

    // By sample 1500 both 8 ms fades are over. The position has kept counting through the switch:
    // at i = 1500 it is 3.2 + 1941 / 44100 ≈ 3.244 s.
    for (size_t i = 1500; i < after.size(); i += 97)
        ASSERT_NEAR (-4.0 * after[i], 3.2 + (441.0 + (double) i) / hostRate, 2.0e-4) << i;

    const auto status = player.getStatus();
    EXPECT_EQ (status.currentSlot, 1);
    EXPECT_EQ (status.pendingSlot, -1);
}

TEST (ComparePlayer, PlayRequestsAreLimited)
{
    struct Case { const char* name; juce::var request; int slot; double position; };
    const Case cases[] = {
        { "slot 5 plays B", playAt (5, 1.0, 1.0), 1, 1.0 },
        { "negative slot plays A", playAt (-2, 1.0, 1.0), 0, 1.0 },
        { "negative position starts at 0", playAt (0, -3.0, 1.0), 0, 0.0 },
        // 40 s is limited to 30, then to the 10 s loop end, which wraps after one sample.
        { "position past the loop end", playAt (0, 40.0, 1.0), 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        ComparePlayer player;
        player.prepare (hostRate);
        ASSERT_TRUE (player.load (timeCodePair()));
        player.play (c.request);
        // One sample is enough for the request to be taken up, and it moves the position by 1 /
        // 44100 s, which the check below adds.
        run (player, 1, 0.0f, 1);

        const auto status = player.getStatus();
        EXPECT_TRUE (status.playing) << c.name;
        EXPECT_EQ (status.currentSlot, c.slot) << c.name;
        EXPECT_NEAR (status.position, c.position + 1.0 / hostRate, 1.0e-9) << c.name;
    }
}

TEST (ComparePlayer, VolumeIsLimitedAndMissingMeansSilent)
{
    struct Case { juce::var volume; float level; };
    // The clip's 0.5 is multiplied by the volume after limiting it to 0..1, so 3.0 gives 0.5 and
    // 0.5 gives 0.25.
    const Case cases[] = { { 3.0, 0.5f }, { 0.5, 0.25f }, { juce::var(), 0.0f }, { -1.0, 0.0f } };

    for (const auto& c : cases)
    {
        ComparePlayer player;
        player.prepare (hostRate);
        ASSERT_TRUE (player.load (constantPair (16384)));
        auto request = playAt (0, 0.0, 0.0);
        // playAt takes a double and cannot express a missing volume, so the property is
        // overwritten with a var that may be void.
        request.getDynamicObject()->setProperty ("volume", c.volume);
        player.play (request);
        const auto out = run (player, 1000)[0];
        EXPECT_NEAR (out[999], c.level, 1.0e-6f) << c.volume.toString();
    }
}

TEST (ComparePlayer, LiveModeTwoReplacesTheTrackAndModeOneBringsItBack)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (constantPair (0)));   // a silent reference: what is heard is the track
    player.setLive (object ({ { "mode", 2 } }));
    player.play (playAt (0, 0.0, 1.0));

    const auto ducked = run (player, 4410, 0.5f)[0];   // 100 ms
    EXPECT_LT (ducked.back(), 0.005f);

    player.setLive (object ({ { "mode", 1 } }));
    const auto back = run (player, 4410, 0.5f)[0];
    EXPECT_GT (back.back(), 0.495f);
    EXPECT_TRUE (player.getStatus().playing);
}

TEST (ComparePlayer, InModeTwoTheReferenceRisesAsTheTrackFalls)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (constantPair (16384)));   // reference at 0.5, like the track
    player.setLive (object ({ { "mode", 2 } }));
    player.play (playAt (0, 0.0, 1.0));

    const auto out = run (player, 8820, 0.5f)[0];
    // With both signals at 0.5, a reference gain g and a track gain 1 - g give 0.5 × g + 0.5 × (1
    // - g) = 0.5. The first 353 samples are left out because the reference is still in its start
    // fade.
    for (size_t i = (size_t) fadeSamples; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.5f, 1.0e-4f) << i;
}

TEST (ComparePlayer, StopFadesOutIn8MsAndReturnsToModeZero)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (constantPair (16384)));
    player.play (playAt (0, 0.0, 1.0));
    EXPECT_NEAR (run (player, 4410, 0.5f)[0].back(), 1.0f, 1.0e-6f);   // mode 0: on top of the track

    player.setLive (object ({ { "mode", 2 } }));
    player.stop();
    // The mode falls back to 0 in stop itself, before any block is rendered.
    EXPECT_EQ (player.getStatus().liveMode, 0);
    const auto out = run (player, 2000, 0.5f)[0];

    // After the stop the track is untouched again: no reference, no duck.
    for (size_t i = (size_t) fadeSamples + 1; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.5f) << i;
    EXPECT_FALSE (player.getStatus().playing);
}

TEST (ComparePlayer, AStartWinsOverAStopPostedInTheSameBlock)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (constantPair (16384)));
    player.play (playAt (0, 0.0, 1.0));
    // No block runs between the two calls, so both requests are waiting when rendering starts.
    player.stop();
    run (player, 1000);
    EXPECT_TRUE (player.getStatus().playing);
}

TEST (ComparePlayer, SelectionsThatCannotApplyAreIgnored)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (timeCodePair()));

    player.select (object ({ { "slot", 1 } }));   // idle: dropped
    run (player, 100);
    player.play (playAt (0, 1.0, 1.0));
    run (player, 1000);
    EXPECT_EQ (player.getStatus().currentSlot, 0);

    // Play limits slot 5 to B, but select ignores 7 and -1. 1000 samples are more than the 706
    // that a fade-out and a fade-in take, so a wrongly accepted switch would be complete by the
    // check.
    for (int slot : { 7, -1, 0 })
    {
        player.select (object ({ { "slot", slot } }));
        run (player, 1000);
        EXPECT_EQ (player.getStatus().currentSlot, 0) << slot;
        EXPECT_EQ (player.getStatus().pendingSlot, -1) << slot;
    }
}

TEST (ComparePlayer, LiveModeIsLimited)
{
    struct Case { juce::var mode; int expected; };
    const Case cases[] = { { -3, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, 2 }, { 1.9, 1 }, { juce::var(), 0 }, { "2", 2 } };
    // One player serves all cases, without prepare, load or render. The void mode follows a 1 and
    // must give 0, so a missing mode does not mean "unchanged".
    ComparePlayer player;

    for (const auto& c : cases)
    {
        player.setLive (object ({ { "mode", c.mode } }));
        EXPECT_EQ (player.getStatus().liveMode, c.expected) << c.mode.toString();
    }
}

TEST (ComparePlayer, ARefusedLoadKeepsTheOldPairPlaying)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (timeCodePair()));
    player.play (playAt (0, 2.0, 1.0));
    run (player, 441);

    const auto good = compareSlot (timeCodeSlot (44100.0, 1.0, 1), 1, 44100.0);
    // clone makes a separate object; a plain copy of the var would share it, and the edits would
    // also spoil good.
    auto oneByteMore = good.clone();
    // One second of 16-bit mono at 44.1 kHz is 88200 bytes, so this is a single byte too long.
    oneByteMore.getDynamicObject()->setProperty ("data", juce::Base64::toBase64 (std::string (88201, '\0').data(), 88201));
    auto badChannels = good.clone();
    badChannels.getDynamicObject()->setProperty ("channels", 3);

    struct Case { const char* name; juce::var payload; };
    const Case cases[] = {
        { "three slots", comparePayload (1.0, { good, good, good }) },
        { "one slot", comparePayload (1.0, { good }) },
        { "no slots", object ({ { "duration", 1.0 } }) },
        { "duration 0.2", comparePayload (0.2, { good, good }) },
        { "duration 30.1", comparePayload (30.1, { good, good }) },
        { "data one byte more", comparePayload (1.0, { good, oneByteMore }) },
        { "three channels", comparePayload (1.0, { badChannels, good }) },
        { "slot not an object", comparePayload (1.0, { good, 5 }) },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (player.load (c.payload)) << c.name;
        const auto status = player.getStatus();
        EXPECT_TRUE (status.playing) << c.name;
        EXPECT_EQ (status.duration, 10.0) << c.name;
    }

    const auto out = run (player, 441)[0];
    // 441 samples ran before the refused loads and 440 more lead up to this one: 2 + 881 / 44100 ≈
    // 2.02 s, so playback neither restarted nor skipped.
    EXPECT_NEAR (4.0 * out[440], 2.0 + 881.0 / hostRate, 2.0e-4);
}

TEST (ComparePlayer, ALoadWhilePlayingStopsAndCancelsPendingRequests)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (constantPair (16384)));
    player.play (playAt (0, 0.0, 1.0));
    run (player, 1000);

    player.play (playAt (1, 0.5, 1.0));   // still pending when the new pair arrives
    ASSERT_TRUE (player.load (constantPair (8192)));
    const auto out = run (player, 1000);
    EXPECT_EQ (largestMagnitude (out[0]), 0.0f);
    EXPECT_FALSE (player.getStatus().playing);

    player.play (playAt (0, 0.0, 1.0));
    EXPECT_NEAR (run (player, 1000)[0].back(), 0.25f, 1.0e-6f);
}

TEST (ComparePlayer, UnloadFreesThePairAndSilencesThePlayer)
{
    ComparePlayer player;
    player.prepare (hostRate);
    ASSERT_TRUE (player.load (constantPair (16384)));
    player.play (playAt (0, 0.0, 1.0));
    run (player, 1000);

    player.unload();
    EXPECT_FALSE (player.getStatus().loaded);
    // With no pair loaded there is nothing to start, and no fade-out tail of the old clip may be
    // heard either.
    player.play (playAt (0, 0.0, 1.0));
    EXPECT_EQ (largestMagnitude (run (player, 1000)[0]), 0.0f);
}
