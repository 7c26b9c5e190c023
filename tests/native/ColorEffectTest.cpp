/*
 * Drives a ColorEffect with generated noise, sines and silence and checks what comes out: the
 * reported latency, the dry delay when it is off or bypassed, the fades between settings, the
 * loudness match and the handling of non-finite samples. An effect is prepared first and then fed
 * blocks in order, because it carries delay, fade and level state from one block to the next. Most
 * tests send a whole buffer through runStream, which cuts it up and joins the output per channel
 * so it can be compared by sample index. Runs that must not influence each other use separate
 * effects.
 */
#include <gtest/gtest.h>

#include "dsp/ColorEffect.h"
#include "support/Signals.h"

using kibbo::ColorEffect;
using kibbo::ColorSettings;
using namespace kibbo::test;

namespace
{
// At this rate one millisecond is 48 samples, the unit the fade tests count in.
constexpr double rate = 48000.0;

// Only the enabled flag differs from the defaults, so a test sets just the controls it is about.
ColorSettings effectOn()
{
    ColorSettings s;
    s.enabled = true;
    return s;
}

/** Runs `input` through the effect in blocks; `settingsAt` gives the settings for the block
    starting at a sample index. Returns the output, one vector per channel. */
std::vector<std::vector<float>> runStream (ColorEffect& effect, const juce::AudioBuffer<float>& input, int blockSize,
                                           const std::function<ColorSettings (int)>& settingsAt)
{
    const int channels = input.getNumChannels();
    std::vector<std::vector<float>> out ((size_t) channels);
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, input.getNumSamples() - start);
        // The last block may be shorter: 6000 samples in blocks of 512 end with one of 368. Old
        // contents are neither kept nor cleared, as the copy below overwrites all n samples.
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        // Settings are asked for once per block, so a switch lands exactly on its sample only if
        // that sample is a multiple of blockSize.
        effect.process (block, settingsAt (start));

        for (int ch = 0; ch < channels; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), block.getReadPointer (ch), block.getReadPointer (ch) + n);
    }
    return out;
}

std::vector<std::vector<float>> runStream (ColorEffect& effect, const juce::AudioBuffer<float>& input, int blockSize,
                                           const ColorSettings& settings)
{
    return runStream (effect, input, blockSize, [&] (int) { return settings; });
}

juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, int seed = 1)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    fillNoise (buffer, amplitude, seed);
    return buffer;
}

/** Lag (within ±range of `around`) at which out best matches in. */
int bestLag (const std::vector<float>& out, const float* in, int n, int around, int range)
{
    int best = around;
    // Lower than any score the test signals can reach, so the first lag tried becomes the first
    // candidate.
    double bestScore = -1.0e300;
    for (int lag = around - range; lag <= around + range; ++lag)
    {
        double score = 0.0;
        // Plain cross-correlation: each output sample is multiplied by the input sample `lag`
        // earlier. Starting at `lag` keeps the input index from going below zero.
        for (int i = std::max (0, lag); i < n; ++i)
            score += (double) out[(size_t) i] * in[i - lag];
        // The strict comparison keeps the smallest lag when two score the same.
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
} // namespace

TEST (ColorEffect, LatencyIsPositiveAndFitsTheDelayLines)
{
    for (double r : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ColorEffect effect;
        effect.prepare (r, 512);
        EXPECT_GT (effect.getLatencySamples(), 0) << r;
        EXPECT_LE (effect.getLatencySamples(), ColorEffect::maxLatency) << r;
    }
}

// The parameter is the block size passed to runStream.
class EffectOffBlockSizes : public ::testing::TestWithParam<int> {};

TEST_P (EffectOffBlockSizes, OutputIsTheInputDelayedByTheLatencyAndFurtherChannelsPassUntouched)
{
    ColorEffect effect;
    effect.prepare (rate, 512);
    const int latency = effect.getLatencySamples();
    // Four channels, because the first two are expected to be delayed and the other two to come
    // through with no delay at all.
    const auto input = noise (4, 6000, 0.8f);

    const auto out = runStream (effect, input, GetParam(), ColorSettings {});

    // Exact equality is intended: with the effect off the samples are only moved, not
    // recalculated. The first `latency` outputs are the zeros of the empty delay.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out[(size_t) ch][(size_t) i], i < latency ? 0.0f : input.getSample (ch, i - latency)) << "ch " << ch << " i " << i;

    for (int ch = 2; ch < 4; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out[(size_t) ch][(size_t) i], input.getSample (ch, i)) << "ch " << ch << " i " << i;
}

// 17 does not divide 6000, so that run ends on a block of 16, and 2048 is longer than the 512
// given to prepare.
INSTANTIATE_TEST_SUITE_P (BlockSizes, EffectOffBlockSizes, ::testing::Values (1, 17, 512, 2048));

TEST (ColorEffect, DelayHoldsAcrossBlocksShorterAndLongerThanIt)
{
    // Blocks shorter than the delay go through its ring, longer ones are moved whole; any mix
    // of the two, bypassed or not, must give one unbroken delayed signal.
    ColorEffect effect;
    effect.prepare (rate, 512);
    const int latency = effect.getLatencySamples();
    // Sizes just below, at and just above the latency sit on the boundary between the two ways of
    // delaying; 300 and 777 are mixed with very short blocks.
    const int sizes[] = { 1, latency - 1, latency, latency + 1, 2, 300, latency - 1, 1, 777, latency, 5 };

    const auto input = noise (2, 4000, 0.8f, 3);
    std::vector<std::vector<float>> out (2);
    int start = 0;
    for (int block = 0; start < input.getNumSamples(); ++block)
    {
        // A latency of 1 would make `latency - 1` an empty block. That cannot stall the loop,
        // since other sizes in the table are positive. The outer min trims the last block to what
        // is left.
        const int n = std::min (std::max (sizes[block % std::size (sizes)], 0), input.getNumSamples() - start);
        juce::AudioBuffer<float> chunk (2, n);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, input, ch, start, n);

        // Bypasses blocks 1, 4, 7 and so on. The table has 11 entries, which shares no factor with
        // 3, so a later pass bypasses different sizes: block 1 has `latency - 1` samples, block 13
        // has `latency`.
        if (block % 3 == 1)
            effect.processBypassed (chunk);
        else
            effect.process (chunk, ColorSettings {});

        for (int ch = 0; ch < 2; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), chunk.getReadPointer (ch), chunk.getReadPointer (ch) + n);
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out[(size_t) ch][(size_t) i], i < latency ? 0.0f : input.getSample (ch, i - latency)) << "ch " << ch << " i " << i;
}

TEST (ColorEffect, BypassedDelayMatchesTheOffPathAndSwallowsNonFiniteInput)
{
    ColorEffect effect;
    effect.prepare (rate, 64);
    const int latency = effect.getLatencySamples();

    auto input = noise (2, 400, 0.5f);
    input.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 11, std::numeric_limits<float>::infinity());

    // The effect works in place, so the input is kept aside as the reference.
    auto buffer = input;
    effect.processBypassed (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < input.getNumSamples(); ++i)
        {
            const float in = input.getSample (ch, i - latency);
            // The expected value must itself be finite, because NaN compares unequal even to NaN.
            // A bad sample is replaced by zero at its delayed position and its neighbours stay
            // exact.
            EXPECT_EQ (buffer.getSample (ch, i), std::isfinite (in) ? in : 0.0f);
        }
}

TEST (ColorEffect, BothPathsLineUpWithTheDelayedDry)
{
    // A nearly linear setting: the processed signal must line up with the dry signal delayed by
    // the reported latency whichever path is heard. The host-rate path waits in the alignment
    // line for exactly the latency; the half-band filters of the double-rate path add a
    // frequency-dependent fraction of a sample around it.
    for (bool quality : { false, true })
    {
        ColorEffect effect;
        effect.prepare (rate, 512);
        auto settings = effectOn();
        settings.quality = quality;

        // The low amplitude of 0.01 keeps the signal on the nearly straight part of the curve, so
        // correlation with the dry input has a clear peak.
        const auto input = noise (2, 24000, 0.01f);
        const auto out = runStream (effect, input, 512, settings);
        const int latency = effect.getLatencySamples();
        // A range equal to the latency searches from 0 to twice the latency, so an undelayed
        // signal would also be found, and no lag is negative.
        const int lag = bestLag (out[0], input.getReadPointer (0), input.getNumSamples(), latency, latency);

        if (quality)
            EXPECT_NEAR (lag, latency, 1) << "double rate";
        else
            EXPECT_EQ (lag, latency) << "host rate";
    }
}

struct DryGainCase
{
    double outputDb;
    // The same gain as a linear factor, 10^(dB/20): 6 dB gives about 1.99526.
    double gain;
};

class MixZero : public ::testing::TestWithParam<DryGainCase> {};

TEST_P (MixZero, PassesTheDelayedDryScaledByTheOutputGain)
{
    ColorEffect effect;
    effect.prepare (rate, 256);
    const int latency = effect.getLatencySamples();
    auto settings = effectOn();
    settings.mix = 0.0;
    // A strong drive makes any processed signal leaking through at mix 0 show up against the dry
    // reference.
    settings.driveDb = 18.0;
    settings.outputDb = GetParam().outputDb;

    const auto input = noise (2, 48000, 0.4f);
    const auto out = runStream (effect, input, 256, settings);

    // After a second every smoothed control has settled far below float resolution.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 40000; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (out[(size_t) ch][(size_t) i], input.getSample (ch, i - latency) * GetParam().gain, 2.0e-6);
}

INSTANTIATE_TEST_SUITE_P (OutputGains, MixZero, ::testing::Values (DryGainCase { 0.0, 1.0 }, DryGainCase { 6.0, 1.9952623149688795 }));

// A switch under test, written as two edits to otherwise equal settings. Both switch suites share
// the table below.
struct SwitchCase
{
    const char* name;
    std::function<void (ColorSettings&)> before, after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SwitchCase. Failures then show the name instead of raw bytes.
void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }

const SwitchCase switchCases[] = {
    { "quality_off", [] (ColorSettings& s) { s.quality = true; }, [] (ColorSettings& s) { s.quality = false; } },
    { "quality_on", [] (ColorSettings& s) { s.quality = false; }, [] (ColorSettings& s) { s.quality = true; } },
    { "warm_to_grit", [] (ColorSettings& s) { s.style = 0; }, [] (ColorSettings& s) { s.style = 3; } },
    { "tape_to_air", [] (ColorSettings& s) { s.style = 1; }, [] (ColorSettings& s) { s.style = 2; } },
};

// GoogleTest accepts only letters, digits and underscores in these suffixes, and they must be
// unique within a suite; the names in the table have to keep to that.
auto switchName = [] (const auto& info) { return std::string (info.param.name); };

class SwitchCrossfade : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (SwitchCrossfade, MovesFromTheOldSoundToTheNewOneOverAbout20ms)
{
    // Three runs over the same noise: the old setting throughout, the new one throughout, and a
    // switch half-way. The switched run leaves the old sound along the 20 ms one-pole: an
    // abrupt switch would be at the new sound within the first millisecond.
    const int switchAt = 24000;
    // 36000 samples leave 250 ms after the switch, enough for the last window, which starts 150 ms
    // after it.
    const auto input = noise (2, 36000, 0.4f, 11);

    ColorSettings before = effectOn(), after = effectOn();
    // A strong drive sets the old and new sounds well apart, so the difference that `remaining`
    // divides by is not tiny.
    before.driveDb = after.driveDb = 15.0;
    before.cutoffHz = after.cutoffHz = 20000.0;
    GetParam().before (before);
    GetParam().after (after);

    // A fresh effect per run gives all three the same starting state, so they differ only through
    // their settings. Blocks of 48 put the switch exactly at the start of block 500.
    auto run = [&] (const std::function<ColorSettings (int)>& settingsAt) {
        ColorEffect effect;
        effect.prepare (rate, 48);
        return runStream (effect, input, 48, settingsAt)[0];
    };

    const auto oldSound = run ([&] (int) { return before; });
    const auto newSound = run ([&] (int) { return after; });
    const auto switched = run ([&] (int start) { return start < switchAt ? before : after; });

    // Share of the old-to-new difference still present in the millisecond starting `ms` after the switch.
    auto remaining = [&] (double ms) {
        // 19.5 ms is 936 samples, so that window covers samples 24936 to 24983.
        const int from = switchAt + (int) (ms * 48.0);
        double num = 0.0, den = 0.0;
        for (int i = from; i < from + 48; ++i)
        {
            num += std::pow ((double) switched[(size_t) i] - newSound[(size_t) i], 2.0);
            den += std::pow ((double) oldSound[(size_t) i] - newSound[(size_t) i], 2.0);
        }
        // If the switched signal is new + k * (old - new), this ratio of RMS differences comes out
        // as k, whatever the noise was.
        return std::sqrt (num / den);
    };

    EXPECT_NEAR (remaining (-2.0), 1.0, 1.0e-6) << "before the switch";
    // This window is centred 1 ms after the switch, where a 20 ms one-pole still holds e^-0.05,
    // about 0.95.
    EXPECT_GT (remaining (0.5), 0.9);
    // Centred on 20 ms, one time constant, where about 0.37 should remain. At 150 ms it is e^-7.5,
    // about 0.0006, well under the last limit.
    EXPECT_NEAR (remaining (19.5), std::exp (-1.0), 0.06);
    EXPECT_LT (remaining (150.0), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Switches, SwitchCrossfade, ::testing::ValuesIn (switchCases), switchName);

class ClickFreeSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (ClickFreeSwitch, NoStepLargerThanTheSteadySignalHas)
{
    // A slow sine with moderate drive: its steady steps are small, so a jump in level or
    // curve at the switch stands out.
    ColorEffect effect;
    effect.prepare (rate, 512);

    juce::AudioBuffer<float> input (2, 48000);
    // A clean 100 Hz sine of this level moves by at most about 0.004 per sample, which shows how
    // small a jump would be noticed.
    fillSine (input, 100.0, rate, 0.3f);

    ColorSettings before = effectOn(), after = effectOn();
    before.driveDb = after.driveDb = 6.0;
    GetParam().before (before);
    GetParam().after (after);

    const int switchAt = 24000;
    const auto out = runStream (effect, input, 64, [&] (int start) { return start < switchAt ? before : after; });

    const auto& left = out[0];
    // The first 250 ms are left out, so the fade-in of the effect itself does not count as steady
    // signal.
    const std::vector<float> steadyBefore (left.begin() + 12000, left.begin() + switchAt);
    // Starts 250 ms after the switch, more than twelve time constants of 20 ms, so the crossfade
    // is over.
    const std::vector<float> steadyAfter (left.end() - 12000, left.end());
    // Begins one block before the switch to include the step across the boundary, and runs 100 ms
    // past it, five time constants of the fade.
    const std::vector<float> aroundSwitch (left.begin() + switchAt - 64, left.begin() + switchAt + 4800);

    // The two sounds can have different slopes, so the steeper one sets the limit; the 2 % below
    // is headroom.
    const float steady = std::max (largestStep (steadyBefore), largestStep (steadyAfter));
    EXPECT_LE (largestStep (aroundSwitch), steady * 1.02f) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (Switches, ClickFreeSwitch, ::testing::ValuesIn (switchCases), switchName);

TEST (ColorEffect, StyleCrossfadeTakesAboutTwentyMilliseconds)
{
    ColorEffect effect;
    effect.prepare (rate, 480);
    auto settings = effectOn();
    settings.style = 3;

    juce::AudioBuffer<float> block (2, 480);   // 10 ms
    // The weights must move on silence too, as they depend on time and not on signal.
    block.clear();
    effect.process (block, settings);
    effect.process (block, settings);

    // After 20 ms the one-pole has covered 1 - e^-1 of the way on both paths.
    for (int path : { 0, 1 })
    {
        // About 0.63 for the new style and 0.37 for the starting style 0; the two shares add up to
        // one.
        EXPECT_NEAR (effect.getStyleWeight (path, 3), 1.0 - std::exp (-1.0), 0.01) << path;
        EXPECT_NEAR (effect.getStyleWeight (path, 0), std::exp (-1.0), 0.01) << path;
    }
}

TEST (ColorEffect, LoudnessMatchBringsAHotDriveBackToTheDryLevel)
{
    ColorEffect effect;
    effect.prepare (rate, 512);
    auto settings = effectOn();
    settings.driveDb = 18.0;
    settings.cutoffHz = 20000.0;

    // Two seconds of quiet noise. Levels are measured over the last half second only, after the
    // match has had time to settle.
    const auto input = noise (2, 96000, 0.05f);
    const int tail = 24000;
    const double dryRms = rms (input.getReadPointer (0, input.getNumSamples() - tail), tail);

    auto unmatched = runStream (effect, input, 512, settings);
    const double unmatchedRatio = rms (unmatched[0].data() + unmatched[0].size() - tail, tail) / dryRms;
    // Without this rise the matched run could pass with a match that did nothing.
    ASSERT_GT (unmatchedRatio, 2.0) << "the drive should raise the level before the match is on";

    // A second effect, so no filter or level state from the unmatched run carries over.
    ColorEffect matchedEffect;
    matchedEffect.prepare (rate, 512);
    settings.match = true;
    auto matched = runStream (matchedEffect, input, 512, settings);
    const double matchedRatio = rms (matched[0].data() + matched[0].size() - tail, tail) / dryRms;

    EXPECT_GE (matchedRatio, 0.25);
    EXPECT_LE (matchedRatio, 4.0);
    EXPECT_NEAR (matchedRatio, 1.0, 0.12);
}

TEST (ColorEffect, LoudnessMatchFallsBackToUnityInSilence)
{
    ColorEffect effect;
    effect.prepare (rate, 512);
    auto settings = effectOn();
    settings.match = true;
    settings.driveDb = 18.0;

    runStream (effect, noise (2, 48000, 0.05f), 512, settings);
    // The gain must first have moved clearly away from 1, or its return to 1 would prove nothing.
    ASSERT_LT (effect.getMatchGain(), 0.9);

    // The dry power needs about nine time constants of 0.5 s to fall below the silence floor.
    juce::AudioBuffer<float> silence (2, 6 * 48000);
    // A new AudioBuffer holds undefined samples until it is cleared.
    silence.clear();
    // Six seconds are twelve time constants. Reaching the floor takes about 4.5 s, which leaves
    // about 1.5 s for the gain to glide back.
    runStream (effect, silence, 512, settings);
    EXPECT_NEAR (effect.getMatchGain(), 1.0, 1.0e-3);
}

TEST (ColorEffect, HighCutIsHeldBetween800HzAndBelowNyquistOfEachPath)
{
    using kibbo::shaping::effectiveCutoff;
    // The upper limit is 0.45 of the rate: 3600 Hz at 8 kHz and 7200 Hz at 16 kHz. 500 Hz is
    // raised to the floor of 800, and 12000 Hz at 48 kHz lies inside the limits and is kept.
    EXPECT_DOUBLE_EQ (effectiveCutoff (20000.0, 8000.0), 3600.0);
    EXPECT_DOUBLE_EQ (effectiveCutoff (20000.0, 16000.0), 7200.0);
    EXPECT_DOUBLE_EQ (effectiveCutoff (500.0, 48000.0), 800.0);
    EXPECT_DOUBLE_EQ (effectiveCutoff (12000.0, 48000.0), 12000.0);

    kibbo::shaping::PathState path;
    kibbo::shaping::DerivedControls derived;
    derived.update (path, 8000.0);
    // The one-pole coefficient is exp(-2 pi * cutoff / rate), here exp(-2 pi * 0.45), about 0.059.
    EXPECT_DOUBLE_EQ (derived.highPole, std::exp (-kibbo::shaping::twoPi * 3600.0 / 8000.0));
    derived.update (path, 16000.0);   // unchanged cutoff input: the cached pole stays
    // A changed cutoff makes the next update work out the pole again, this time with the 16 kHz
    // rate.
    path.cutoff = 19999.0;
    derived.update (path, 16000.0);
    EXPECT_DOUBLE_EQ (derived.highPole, std::exp (-kibbo::shaping::twoPi * 7200.0 / 16000.0));

    // The whole stage at the lowest host rate stays finite and bounded.
    ColorEffect effect;
    effect.prepare (8000.0, 128);
    auto settings = effectOn();
    settings.driveDb = 18.0;
    settings.style = 2;
    settings.toneDb = 6.0;
    // Full-scale noise with drive and tone at the top of their ranges is a hard load for the
    // filters at this low rate.
    const auto out = runStream (effect, noise (2, 8000, 1.0f), 128, settings);
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 8.0f);
}

TEST (ColorEffect, NonFiniteInputNeverReachesTheFilters)
{
    ColorEffect effect;
    effect.prepare (rate, 256);
    auto settings = effectOn();
    settings.driveDb = 9.0;

    auto input = noise (2, 4096, 0.3f);
    // A step of 97 moves the bad samples to different offsets within the blocks of 256. One
    // channel gets NaN and the other negative infinity.
    for (int i = 100; i < 4096; i += 97)
    {
        input.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, i, -std::numeric_limits<float>::infinity());
    }

    const auto out = runStream (effect, input, 256, settings);
    // A single NaN inside a recursive filter would stay in its state and spoil the samples after
    // it, so the whole output is checked.
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

TEST (ColorEffect, SwitchingOnFadesInAndSwitchingOffHandsBackToTheBypassDelay)
{
    ColorEffect effect;
    effect.prepare (rate, 480);
    juce::AudioBuffer<float> block (2, 480);
    fillNoise (block, 0.2f, 3);

    // The block is processed in place and fed in again. That is fine here, since only the fade
    // amount is checked: two blocks of 480 are 20 ms, one time constant.
    effect.process (block, effectOn());
    effect.process (block, effectOn());
    EXPECT_NEAR (effect.getEnabledAmount(), 1.0 - std::exp (-1.0), 0.01);

    // Switched off it keeps processing while fading, then falls back to the dry delay.
    int blocks = 0;
    // From 0.63 down to 1e-8 takes about 18 time constants, 360 ms or some 36 blocks. The cap of
    // 1000 ends the loop if the fade stalls.
    while (effect.getEnabledAmount() >= 1.0e-8 && blocks < 1000)
    {
        effect.process (block, ColorSettings {});
        ++blocks;
    }
    EXPECT_LT (blocks, 100);
    effect.process (block, ColorSettings {});
    // Exactly zero, not merely small: once the amount is under the threshold, the next block drops
    // the rest of the fade.
    EXPECT_EQ (effect.getEnabledAmount(), 0.0);
}
