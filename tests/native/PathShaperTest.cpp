/*
 * Runs the block shaper beside a plain per-sample version of the same curves and requires both to
 * agree to float rounding. The two sides share the input, targets and coefficients but keep
 * separate states from the same start, so an error in carried state grows visible over later
 * blocks. The targets change between segments to exercise moving and settled controls as well as
 * the four styles.
 */
#include <gtest/gtest.h>

#include "dsp/PathShaper.h"
#include "support/Signals.h"

using namespace kibbo::shaping;
using kibbo::PathShaper;

namespace
{
/** The curves written sample by sample, straight from their definitions: the reference the
    block shaper must match to rounding. */
double referenceSample (ChannelState& st, const PathState& p, const PathCoefficients& c, double s)
{
    // The low band must be updated first, since the tilt below splits the sample into low and s -
    // low.
    st.low = c.split * st.low + (1.0 - c.split) * s;
    // Tilts by half the tone on either side: +4 dB multiplies the high part by 10^0.1 = 1.259 and
    // the low part by 0.794.
    const double T = std::pow (10.0, p.tone / 40.0) * (s - st.low) + std::pow (10.0, -p.tone / 40.0) * st.low;
    // Dividing by the root of the drive gives back part of the level it adds. For small signals
    // tanh(J * T) / sqrt(J) is close to sqrt(J) * T.
    const double J = p.drive, K = J * T, L = std::sqrt (J);
    const double y = p.weights[warm] * std::tanh (K) / L
                   + p.weights[tape] * (2.0 / pi) * std::atan (1.6 * K) / L
                   + p.weights[air] * (T + 0.22 * std::tanh ((T - st.low) * J) / L)
                   + p.weights[grit] * std::clamp (K, -0.8, 0.8) / L;
    const double q = std::exp (-twoPi * effectiveCutoff (p.cutoff, c.rate) / c.rate);
    st.high = q * st.high + (1.0 - q) * y;
    // The DC blocker needs the previous input and output, so both are read here before the next
    // two lines replace them.
    const double out = st.high - st.dcIn + c.dcPole * st.dcOut;
    st.dcIn = st.high;
    st.dcOut = out;
    return out;
}

// A stretch of audio with fixed targets. The length is rounded up to whole blocks: 9000 samples
// run as 36 blocks of 256, which is 9216.
struct Segment
{
    int samples;
    PathShaper::Targets targets;
};
} // namespace

TEST (PathShaper, MatchesTheSampleBySampleCurvesToRounding)
{
    const double rate = 96000.0;
    const int block = 256;
    const Segment segments[] = {
        { 9000, { 1.0, 0.0, 20000.0, warm } },
        { 9000, { 7.9, 4.0, 6000.0, tape } },     // every control moves
        { 9000, { 7.9, 4.0, 6000.0, tape } },     // and settles
        { 6000, { 2.0, -6.0, 900.0, air } },
        { 6000, { 3.5, 1.0, 15000.0, grit } },
    };

    PathShaper shaper;
    shaper.prepare (block);
    // These live across all segments, so a segment starts from wherever the controls and filters
    // stood at the end of the one before.
    PathState fast, slow;
    DerivedControls derived;
    const auto coeffs = PathCoefficients::forRate (rate);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (5);
    double worst = 0.0;

    for (const auto& segment : segments)
        for (int done = 0; done < segment.samples; done += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.7f);

            // The reference has to be computed first, because process() overwrites the buffer in
            // place.
            std::vector<double> expected[2];
            for (int i = 0; i < block; ++i)
            {
                // Controls step once per sample, before either channel is shaped, because both
                // channels use the same smoothed values. Stepping inside the channel loop would
                // move them at twice the speed.
                stepControls (slow, coeffs.smoothing, segment.targets.driveGain, segment.targets.toneDb,
                              segment.targets.cutoffHz, segment.targets.style);
                for (int ch = 0; ch < 2; ++ch)
                    expected[ch].push_back (referenceSample (slow.channels[ch], slow, coeffs, buffer.getSample (ch, i)));
            }

            shaper.process (fast, derived, buffer.getArrayOfWritePointers(), 2, block, rate, segment.targets);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    worst = std::max (worst, std::abs (buffer.getSample (ch, i) - expected[ch][(size_t) i]));
        }

    // Output is 32-bit float: half an ulp at full scale is 6e-8.
    EXPECT_LT (worst, 2.0e-7);
    EXPECT_TRUE (fast.sameControlsAs (slow));
}
