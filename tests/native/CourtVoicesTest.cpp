/*
 * Measures the court's audio sources by rendering them over silence: a looping soundscape, a short
 * tone and a bank of one-shot effects. Page payloads pass through readCourtAudio, which limits
 * them, and the result steers the soundscape through update; the bank's update takes only a
 * volume. Both go quiet when updates stop for 800 ms, so longer runs must keep sending them or
 * expect the fade. Triggers and effect requests wait for the next render to pick them up. Clips
 * are constants, ramps or fixed patterns, so expected samples can be calculated.
 */
#include <gtest/gtest.h>

#include "support/Signals.h"
#include "support/VoiceFixtures.h"
#include "voices/CourtAudioSettings.h"
#include "voices/CourtSfxBank.h"
#include "voices/CourtSoundscapeVoice.h"
#include "voices/GameTone.h"

using namespace kibbo;
using namespace kibbo::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int updateInterval = 3528;   // the page's ~80 ms between courtAudio updates

CourtAudioSettings audible (float volume = 1.0f, float view = 0.0f)
{
    return readCourtAudio (object ({ { "active", true }, { "mode", 2 }, { "volume", volume }, { "view", view } }));
}

/** Renders `seconds` of the soundscape, sending `settings` every 80 ms when `updating`. */
std::vector<std::vector<float>> runSoundscape (CourtSoundscapeVoice& voice, double seconds, int channels,
                                               const CourtAudioSettings* settings, double hostRate = rate)
{
    int sinceUpdate = updateInterval;
    return renderSilence (channels, (int) (hostRate * seconds), 441, [&] (auto& buffer) {
        // With 441-sample blocks this is true for every eighth one, 8 × 441 = 3528. The interval
        // is counted in samples, so at 8 kHz it lasts 441 ms, still short of the 800 ms after
        // which the voice fades.
        if (settings != nullptr && sinceUpdate >= updateInterval)
        {
            voice.update (*settings);
            sinceUpdate = 0;
        }
        sinceUpdate += buffer.getNumSamples();
        voice.render (buffer);
    });
}
} // namespace

//==============================================================================
TEST (CourtAudioSettings, EveryKeyIsLimitedOrDefaulted)
{
    struct Case { const char* key; juce::var value; float CourtAudioSettings::*field; float expected; };
    // The pointer to a member lets one table cover several fields. NaN and infinity count as
    // missing and give the default, while text that is no number reads as 0. Motion 0.9 gives 0,
    // so a fraction does not switch it on.
    const Case cases[] = {
        { "volume", 2.0, &CourtAudioSettings::volume, 1.0f },
        { "volume", -1.0, &CourtAudioSettings::volume, 0.0f },
        { "volume", juce::var(), &CourtAudioSettings::volume, 0.35f },
        { "volume", std::numeric_limits<double>::quiet_NaN(), &CourtAudioSettings::volume, 0.35f },
        { "volume", "loud", &CourtAudioSettings::volume, 0.0f },
        { "view", 250.0, &CourtAudioSettings::view, 100.0f },
        { "view", -250.0, &CourtAudioSettings::view, -100.0f },
        { "view", juce::var(), &CourtAudioSettings::view, 0.0f },
        { "root", 10.0, &CourtAudioSettings::root, 80.0f },
        { "root", 1000.0, &CourtAudioSettings::root, 300.0f },
        { "root", juce::var(), &CourtAudioSettings::root, 130.8128f },
        { "root", std::numeric_limits<double>::infinity(), &CourtAudioSettings::root, 130.8128f },
        { "turn", -101.0, &CourtAudioSettings::turn, -100.0f },
        { "echo", 1.0, &CourtAudioSettings::echo, 1.0f },
        { "echo", 5.0, &CourtAudioSettings::echo, 1.0f },
        { "power", -0.5, &CourtAudioSettings::power, 0.0f },
        { "bells", 7.0, &CourtAudioSettings::bells, 3.0f },
        { "bells", 2.0, &CourtAudioSettings::bells, 2.0f },
        { "motion", 0.9, &CourtAudioSettings::motion, 0.0f },
    };

    for (const auto& c : cases)
    {
        // active has to be true, or the reader returns defaults without looking at the tested key.
        const auto settings = readCourtAudio (object ({ { "active", true }, { c.key, c.value } }));
        EXPECT_FLOAT_EQ (settings.*(c.field), c.expected) << c.key << " = " << c.value.toString();
    }
}

TEST (CourtAudioSettings, OnlyModeTwoMakesTheSoundscapeAudible)
{
    struct Case { juce::var mode; int expected; };
    // Fractions are cut off, so 2.7 counts as 2, and the text "2" is accepted as a number; the
    // other values fall back to 1.
    const Case cases[] = { { 2, 2 }, { 2.7, 2 }, { 1, 1 }, { 3, 1 }, { 0, 1 }, { juce::var(), 1 }, { -2, 1 }, { "2", 2 } };

    for (const auto& c : cases)
        EXPECT_EQ (readCourtAudio (object ({ { "active", true }, { "mode", c.mode } })).mode, c.expected) << c.mode.toString();
}

TEST (CourtAudioSettings, InactiveReadsNothingElse)
{
    const auto settings = readCourtAudio (object ({ { "active", false }, { "mode", 2 }, { "volume", 0.9 } }));
    EXPECT_FALSE (settings.active);
    EXPECT_EQ (settings.mode, 1);
    EXPECT_FLOAT_EQ (settings.volume, 0.35f);
    EXPECT_FALSE (readCourtAudio (juce::var()).active);
}

//==============================================================================
TEST (CourtSoundscape, RisesToHalfTheVolumeAndBalancesByView)
{
    const float full = 32767.0f / 32768.0f;
    struct Case { const char* name; float view; float left; float right; };
    // The level settles at half the volume. A view of 1 then lowers only the left channel, 0.5 ×
    // 0.88 = 0.44, and -1 only the right.
    const Case cases[] = {
        { "centre", 0.0f, 0.5f * full, 0.5f * full },
        { "view 1", 1.0f, 0.5f * full * 0.88f, 0.5f * full },
        { "view -1", -1.0f, 0.5f * full, 0.5f * full * 0.88f },
    };

    for (const auto& c : cases)
    {
        CourtSoundscapeVoice voice (constantRecording (44100, rate, 32767, 32767));
        voice.prepare (rate);
        const auto settings = audible (1.0f, c.view);
        const auto out = runSoundscape (voice, 0.6, 2, &settings);

        EXPECT_NEAR (out[0].back(), c.left, 1.0e-4f) << c.name;
        EXPECT_NEAR (out[1].back(), c.right, 1.0e-4f) << c.name;
        // Dividing by 0.5 takes the balance into account: at view 1 the limit is 0.49 × 0.88 ≈
        // 0.431, 98 % of the final value.
        EXPECT_GT (out[0][(size_t) (0.3 * rate)], 0.49f * (c.left / 0.5f)) << c.name << ": still rising after 300 ms";
        EXPECT_NEAR (voice.getLevel(), 0.5f, 1.0e-4f) << c.name;
    }
}

TEST (CourtSoundscape, AMonoProjectGetsTheFoldedSum)
{
    CourtSoundscapeVoice voice (constantRecording (44100, rate, 16384, 8192));   // 0.5 and 0.25
    voice.prepare (rate);
    const auto settings = audible (1.0f);
    const auto out = runSoundscape (voice, 0.6, 1, &settings);
    // The channels are summed and scaled by 1 / √2: 0.5 × 0.75 × 0.7071 ≈ 0.265.
    EXPECT_NEAR (out[0].back(), 0.5f * (0.5f + 0.25f) * 0.70710678f, 1.0e-4f);
}

TEST (CourtSoundscape, FadesOutWhenUpdatesStop)
{
    CourtSoundscapeVoice voice (constantRecording (44100, rate, 32767, 32767));
    voice.prepare (rate);
    const auto settings = audible (1.0f);
    runSoundscape (voice, 0.5, 2, &settings);   // the last update went out at the start of its last 80 ms

    const auto quiet = runSoundscape (voice, 1.5, 2, nullptr);
    // 22050 % 3528 = 882, so the last update came 20 ms before the run without updates began.
    const size_t sinceUpdate = (size_t) (0.5 * rate) % updateInterval;   // samples since it when the quiet starts
    const auto at = [&] (double secondsAfterUpdate) { return quiet[0][(size_t) (secondsAfterUpdate * rate) - sinceUpdate]; };

    // At 0.75 s the level still holds; the update runs out at 0.8 s, and half a second later the
    // sound must be gone.
    EXPECT_GT (at (0.75), 0.49f);
    EXPECT_LT (at (0.8 + 0.5), 1.0e-3f);
    EXPECT_LT (voice.getLevel(), 1.0e-4f);
}

TEST (CourtSoundscape, SilentModesAndSwitchingOff)
{
    struct Case { const char* name; juce::var payload; };
    const Case cases[] = {
        { "mode 1", object ({ { "active", true }, { "mode", 1 }, { "volume", 1.0 } }) },
        { "mode 3", object ({ { "active", true }, { "mode", 3 }, { "volume", 1.0 } }) },
        { "no mode", object ({ { "active", true }, { "volume", 1.0 } }) },
        { "inactive", object ({ { "active", false }, { "mode", 2 }, { "volume", 1.0 } }) },
    };

    for (const auto& c : cases)
    {
        CourtSoundscapeVoice voice (constantRecording (44100, rate, 32767, 32767));
        voice.prepare (rate);
        const auto settings = readCourtAudio (c.payload);
        const auto out = runSoundscape (voice, 0.5, 2, &settings);
        EXPECT_EQ (largestMagnitude (out[0]), 0.0f) << c.name;
    }

    CourtSoundscapeVoice voice (constantRecording (44100, rate, 32767, 32767));
    voice.prepare (rate);
    const auto on = audible();
    runSoundscape (voice, 0.5, 2, &on);
    voice.switchOff();
    // This run is shorter than the 800 ms keep-alive, so the fall has to come from switchOff
    // itself.
    const auto out = runSoundscape (voice, 0.5, 2, nullptr);
    EXPECT_LT (out[0].back(), 1.0e-3f);
}

TEST (CourtSoundscape, PositionSurvivesSilencesButNotAReset)
{
    // Left carries the position (frame / frames × 0.5), right is a constant 0.5, so left / right
    // reads the position back whatever the gain.
    auto recording = std::make_shared<CourtSoundscape>();
    recording->sampleRate = rate;
    recording->channels = 2;
    recording->frames = (int) (rate * 10);
    // The LL suffix makes the product 64-bit: 440999 × 16384 ≈ 7.2e9 would overflow an int.
    for (int i = 0; i < recording->frames; ++i)
        recording->samples.insert (recording->samples.end(), { (int16_t) (i * 16384LL / recording->frames), (int16_t) 16384 });

    CourtSoundscapeVoice voice (recording);
    voice.prepare (rate);
    // One second in, left is 0.05 and right 0.5 before the gain, so 10 × 0.05 / 0.5 = 1 s. This
    // needs the same gain on both sides, which view 0 gives.
    const auto positionOf = [] (const std::vector<std::vector<float>>& out) { return 10.0 * out[0].back() / out[1].back(); };

    const auto on = audible();
    const auto silent = readCourtAudio (object ({ { "active", true }, { "mode", 1 } }));
    EXPECT_NEAR (positionOf (runSoundscape (voice, 1.0, 2, &on)), 1.0, 0.01);
    runSoundscape (voice, 2.0, 2, &silent);
    // Only a position past 1 s is asked for: the voice must not start over, and whether it moves
    // on while silent is left open.
    const double resumed = positionOf (runSoundscape (voice, 0.1, 2, &on));
    EXPECT_GT (resumed, 1.0);

    voice.reset();
    EXPECT_NEAR (positionOf (runSoundscape (voice, 0.1, 2, &on)), 0.1, 0.01);
}

TEST (CourtSoundscape, LoopSeamIsCrossfaded)
{
    // 4000 frames at 8 kHz: the seam is 1000 frames, so after the first pass the loop is 3000
    // frames, 25 periods of a 120-frame sine. A plain wrap at 4000 frames would jump.
    auto recording = std::make_shared<CourtSoundscape>();
    recording->sampleRate = 8000.0;
    recording->channels = 1;
    recording->frames = 4000;
    for (int i = 0; i < 4000; ++i)
        recording->samples.push_back ((int16_t) std::lround (16384.0 * std::sin (juce::MathConstants<double>::twoPi * i / 120.0)));

    CourtSoundscapeVoice voice (recording);
    voice.prepare (8000.0);
    const auto on = audible();
    runSoundscape (voice, 1.0, 2, &on, 8000.0);
    const auto out = runSoundscape (voice, 1.5, 2, &on, 8000.0)[0];

    // The steepest step of the sine is amplitude × level × 2π / 120, here 0.5 × 0.5 × 0.0524 ≈
    // 0.0131 per sample. A jump at the seam would exceed it.
    const float steepest = 0.5f * 0.5f * (float) (juce::MathConstants<double>::twoPi / 120.0);
    EXPECT_LT (largestStep (out), steepest * 1.05f);
    // 4000 / 120 is 33.3 periods, so a loop of the full length would come back a third of a period
    // off and fail here.
    for (size_t i = 0; i + 3000 < out.size(); i += 7)
        ASSERT_NEAR (out[i], out[i + 3000], 1.0e-3f) << i;
}

TEST (CourtSoundscape, NoRecordingStaysSilent)
{
    CourtSoundscapeVoice voice (nullptr);
    voice.prepare (rate);
    const auto on = audible();
    EXPECT_EQ (largestMagnitude (runSoundscape (voice, 0.3, 2, &on)[0]), 0.0f);
}

//==============================================================================
namespace
{
std::vector<std::vector<float>> runTone (GameTone& tone, double hostRate, int total, int channels = 2)
{
    // prepare runs on each call, so a tone triggered beforehand relies on prepare leaving the
    // waiting trigger alone.
    tone.prepare (hostRate);
    return renderSilence (channels, total, 256, [&] (auto& buffer) { tone.render (buffer); });
}

int signChanges (const std::vector<float>& samples)
{
    int changes = 0;
    // Zero counts as not negative, and a step onto zero is not counted, so the silence after the
    // tone adds no change.
    for (size_t i = 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f) && samples[i] != 0.0f)
            ++changes;
    return changes;
}

size_t soundingLength (const std::vector<float>& samples)
{
    // Silence in the middle is included in the length, and an all-zero signal gives 1, not 0.
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
            last = i;
    return last + 1;
}
} // namespace

TEST (GameTone, FrequencyIsLimitedAndEachToneLasts70Ms)
{
    struct Case { double requested; double frequency; double hostRate; size_t length; };
    // 0.07 s is 3087 samples at 44.1 kHz and 3360 at 48 kHz. Frequencies are limited to 80..1800
    // Hz, and NaN becomes the lower end.
    const Case cases[] = {
        { 5000.0, 1800.0, 44100.0, 3087 },
        { 0.0, 80.0, 44100.0, 3087 },
        { std::numeric_limits<double>::quiet_NaN(), 80.0, 44100.0, 3087 },
        { 660.0, 660.0, 48000.0, 3360 },
    };

    for (const auto& c : cases)
    {
        GameTone tone;
        tone.trigger (c.requested);
        EXPECT_EQ (tone.getRequestedFrequency(), c.frequency) << c.requested;

        const auto out = runTone (tone, c.hostRate, 8000);
        EXPECT_LE (soundingLength (out[0]), c.length) << c.requested;
        EXPECT_GE (soundingLength (out[0]), c.length - 2) << c.requested;
        // A sine changes sign twice per period: 660 Hz for 0.07 s gives 92.4.
        EXPECT_NEAR (signChanges (out[0]), 2.0 * c.frequency * (double) c.length / c.hostRate, 2.0) << c.requested;
        EXPECT_LE (largestMagnitude (out[0]), 0.035f);
        EXPECT_EQ (out[0], out[1]);
    }
}

TEST (GameTone, FollowsTheSwellAndDecayShape)
{
    // value = sin (phase) × 0.035 × sin (progress × π) × (1 - progress), phase from 0.
    GameTone tone;
    tone.trigger (1234.0);
    const auto out = runTone (tone, 48000.0, 3360)[0];

    for (size_t k = 0; k < out.size(); ++k)
    {
        // Halfway, at k = 1680, progress is 0.5 and the envelope sin (π / 2) × 0.5 = 0.5, so the
        // tone stays within 0.0175 there.
        const double progress = (double) k / 3360.0;
        const double expected = std::sin ((double) k * 1234.0 * juce::MathConstants<double>::twoPi / 48000.0) * 0.035
                              * std::sin (progress * juce::MathConstants<double>::pi) * (1.0 - progress);
        ASSERT_NEAR (out[k], expected, 1.0e-7) << k;
    }
}

TEST (GameTone, ASecondTriggerRestartsTheTone)
{
    GameTone tone;
    tone.trigger (300.0);
    runTone (tone, 44100.0, 1000);
    tone.trigger (900.0);
    // The first tone had played 1000 of its 3087 samples. Equality with a fresh tone, sample by
    // sample, means phase and envelope both start from zero.
    const auto restarted = runTone (tone, 44100.0, 4000)[0];

    GameTone fresh;
    fresh.trigger (900.0);
    EXPECT_EQ (restarted, runTone (fresh, 44100.0, 4000)[0]);
}

TEST (GameTone, StopAndClearedTriggerAreSilent)
{
    GameTone tone;
    tone.trigger (500.0);
    runTone (tone, 44100.0, 512);
    EXPECT_TRUE (tone.isSounding());
    tone.stop();
    EXPECT_EQ (largestMagnitude (runTone (tone, 44100.0, 512)[0]), 0.0f);

    tone.trigger (500.0);
    tone.clearTrigger();
    EXPECT_EQ (largestMagnitude (runTone (tone, 44100.0, 512)[0]), 0.0f);
    EXPECT_FALSE (tone.isSounding());
}

//==============================================================================
namespace
{
std::vector<std::vector<float>> runBank (CourtSfxBank& bank, int total, int channels = 2, int blockSize = 441)
{
    return renderSilence (channels, total, blockSize, [&] (auto& buffer) { bank.render (buffer); });
}

/** A bank over constant one-second clips at half scale, enabled at full volume. */
std::unique_ptr<CourtSfxBank> enabledBank (int16_t value = 16384, int frames = 44100)
{
    auto bank = std::make_unique<CourtSfxBank> (constantSfxAssets (frames, rate, value));
    bank->prepare (rate);
    // A volume update is what enables the bank; without it requests are refused.
    bank->update (1.0f);
    return bank;
}
} // namespace

TEST (CourtSfx, RequestsNeedAnEnabledBankAndAKnownName)
{
    CourtSfxBank bank (constantSfxAssets (44100, rate, 16384));
    bank.prepare (rate);
    EXPECT_FALSE (bank.request ("footstep"));

    bank.update (0.5f);
    for (const char* id : { "footstep", "turn-red", "turn-orange", "bell-one", "bell-two" })
        EXPECT_TRUE (bank.request (id)) << id;
    for (const char* id : { "Footstep", "BELL-ONE", "bell", "", "footstep " })
        EXPECT_FALSE (bank.request (id)) << id;

    runBank (bank, 441);
    EXPECT_EQ (bank.getActiveVoiceCount(), 5);

    CourtSfxBank empty (nullptr);
    empty.update (0.5f);
    EXPECT_FALSE (empty.request ("footstep"));
}

TEST (CourtSfx, TheQueueHoldsThirtyOneRequests)
{
    auto bank = enabledBank();
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE (bank->request ("footstep")) << i;
    EXPECT_FALSE (bank->request ("footstep"));

    // One block empties the whole queue, though 31 requests are more than the 12 voices.
    runBank (*bank, 441);
    EXPECT_TRUE (bank->request ("footstep"));
}

TEST (CourtSfx, TheThirteenthVoiceTakesOverTheOldest)
{
    auto bank = enabledBank();
    runBank (*bank, 441);
    const char* order[] = { "footstep", "turn-red", "turn-orange", "bell-one", "footstep", "turn-red",
                            "turn-orange", "bell-one", "footstep", "turn-red", "turn-orange", "bell-one" };
    for (const char* id : order)
        ASSERT_TRUE (bank->request (id));
    runBank (*bank, 441);
    // The numbers are indices into courtSfxSounds. Free voices are filled from the first upward,
    // and the one-second clips are still sounding when the next request arrives.
    EXPECT_EQ (bank->getVoiceSounds(), (std::array<int, 12> { 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 }));

    ASSERT_TRUE (bank->request ("bell-two"));
    runBank (*bank, 441);
    EXPECT_EQ (bank->getVoiceSounds(), (std::array<int, 12> { 4, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 }));

    ASSERT_TRUE (bank->request ("bell-two"));
    runBank (*bank, 441);
    // Voice 0 now holds a newer sound, so voice 1 is the oldest and goes next.
    EXPECT_EQ (bank->getVoiceSounds(), (std::array<int, 12> { 4, 4, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 }));
}

TEST (CourtSfx, RequestsFromAnEarlierEnablePeriodAreDropped)
{
    auto bank = enabledBank();
    runBank (*bank, 441);

    ASSERT_TRUE (bank->request ("bell-one"));
    // A queued request belongs to the enable period in which it was made, so enabling again does
    // not revive it. reset, tried below, ends the period in the same way.
    bank->disable();
    bank->update (1.0f);   // enabled again before the audio thread drained the queue
    runBank (*bank, 441);
    EXPECT_EQ (bank->getActiveVoiceCount(), 0);

    ASSERT_TRUE (bank->request ("bell-one"));
    bank->reset();
    bank->update (1.0f);
    runBank (*bank, 441);
    EXPECT_EQ (bank->getActiveVoiceCount(), 0);

    ASSERT_TRUE (bank->request ("bell-one"));
    runBank (*bank, 441);
    EXPECT_EQ (bank->getActiveVoiceCount(), 1);
}

TEST (CourtSfx, DisablingReleasesARingingBellWithin20Ms)
{
    auto bank = enabledBank();
    runBank (*bank, 441);
    ASSERT_TRUE (bank->request ("bell-one"));
    const auto ringing = runBank (*bank, 4410);
    EXPECT_GT (ringing[0].back(), 0.1f);

    bank->disable();
    // Blocks of 64 samples spread the 882-sample release over about 14 blocks. The check starts at
    // sample 900, which leaves a margin of 18.
    const auto out = runBank (*bank, 4410, 2, 64);
    EXPECT_EQ (largestMagnitude (out[0], 900), 0.0f);   // 20 ms = 882 samples
    EXPECT_EQ (bank->getActiveVoiceCount(), 0);
    EXPECT_EQ (bank->getMasterLevel(), 0.0f);
}

TEST (CourtSfx, FadesWhenUpdatesStopFor800Ms)
{
    auto bank = enabledBank (16384, 441000);   // ten-second clips outlast the keep-alive
    runBank (*bank, 441);
    ASSERT_TRUE (bank->request ("bell-two"));
    const auto out = runBank (*bank, (int) (rate * 1.2));

    EXPECT_GT (out[0][(size_t) (rate * 0.7)], 0.1f);
    // 800 ms of keep-alive plus 20 ms of release end by 820 ms, counted from the one update in
    // enabledBank.
    EXPECT_EQ (largestMagnitude (out[0], (size_t) (rate * 0.85)), 0.0f);
    EXPECT_EQ (bank->getActiveVoiceCount(), 0);
}

TEST (CourtSfx, NeverReachesBeyondHalfScale)
{
    auto bank = enabledBank (32767);
    runBank (*bank, 441);
    // Only 12 of these can sound at once, but together they press the tanh curve against its
    // ceiling of 0.5, which the lower bound of 0.49 confirms.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (bank->request (i % 2 == 0 ? "bell-one" : "bell-two"));
    const auto out = runBank (*bank, 44100);

    EXPECT_GT (largestMagnitude (out[0]), 0.49f);
    EXPECT_LE (largestMagnitude (out[0]), 0.5f);
    EXPECT_LE (largestMagnitude (out[1]), 0.5f);
}

TEST (CourtSfx, SmallSignalsPassAtTheMasterLevelAndMonoGetsHalfTheSum)
{
    auto stereo = enabledBank (1000);
    auto mono = enabledBank (1000);
    stereo->update (0.5f);
    mono->update (0.5f);
    runBank (*stereo, 441);
    runBank (*mono, 441, 1);
    ASSERT_TRUE (stereo->request ("footstep"));
    ASSERT_TRUE (mono->request ("footstep"));

    // Sample 4000 lies past the attack. Expected there is master 0.5 × footstep's 0.30 × 1000 /
    // 32768 ≈ 0.0046, small enough for tanh to be nearly straight.
    const auto s = runBank (*stereo, 4410);
    const auto m = runBank (*mono, 4410, 1);

    // tanh (2 × master × x) × 0.5 ≈ master × x for small x.
    EXPECT_NEAR (s[0][4000], 0.5f * 0.30f * 1000.0f / 32768.0f, 1.0e-4f);
    // Mono is half the sum of the finished stereo output, not the 1 / √2 fold of the soundscape.
    for (size_t i = 0; i < m[0].size(); ++i)
        ASSERT_FLOAT_EQ (m[0][i], (s[0][i] + s[1][i]) * 0.5f) << i;
}

TEST (CourtSfx, BlockSizeDoesNotChangeTheSound)
{
    // Attack, steady part, tail, stealing, the keep-alive running out mid-block (6400 samples at
    // 8 kHz) and a disable: the same whatever the blocks.
    const auto render = [] (int blockSize) {
        auto assets = std::make_shared<CourtSfxAssets>();
        for (size_t k = 0; k < assets->clips.size(); ++k)
        {
            auto clip = std::make_shared<CourtSoundscape>();
            // The five clips run from 32 to 48 kHz, in stereo and mono by turns, with 2000 to 4800
            // frames, so stepping, channel handling and clip ends all differ between voices.
            clip->sampleRate = 32000.0 + 4000.0 * (double) k;
            clip->channels = k % 2 == 0 ? 2 : 1;
            clip->frames = 2000 + 700 * (int) k;
            // A fixed pattern that jumps from sample to sample, so a read position off by one
            // frame gives a different value.
            for (int i = 0; i < clip->frames * clip->channels; ++i)
                clip->samples.push_back ((int16_t) ((i * 7919) % 60000 - 30000));
            assets->clips[k] = clip;
        }

        CourtSfxBank bank (assets);
        bank.prepare (8000.0);
        // This is the only update of the run: the keep-alive ends at 0.8 × 8000 = 6400 samples,
        // 400 samples into the fifth round, which is inside a block for sizes 37, 64, 441 and
        // 1500.
        bank.update (0.9f);
        std::vector<float> out;

        for (int round = 0; round < 6; ++round)
        {
            // Requests are made only between rounds, at multiples of 1500 samples, so they reach
            // the bank at the same moment whatever the block size.
            for (int r = 0; r < 3; ++r)
                bank.request (courtSfxSounds[(size_t) (round + r) % courtSfxSounds.size()].id);
            if (round == 5)
                bank.disable();

            const auto block = renderSilence (2, 1500, blockSize, [&] (auto& buffer) { bank.render (buffer); });
            out.insert (out.end(), block[0].begin(), block[0].end());
            out.insert (out.end(), block[1].begin(), block[1].end());
        }

        return out;
    };

    const auto reference = render (1500);
    // Without this, two silent renders would pass as equal.
    EXPECT_GT (largestMagnitude (reference), 0.01f);
    for (int blockSize : { 1, 37, 64, 441 })
    {
        const auto other = render (blockSize);
        ASSERT_EQ (other.size(), reference.size());
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR (other[i], reference[i], 1.0e-6f) << "block " << blockSize << ", sample " << i;
    }
}
