/*
 * Shapes one path's block in place, in four passes over shared scratch arrays: per-sample
 * controls, tone split and tilt, the weighted curves, then high cut and DC blocking. Each pass
 * reads what earlier ones wrote, so their order is fixed. Only the caller's PathState and
 * DerivedControls live on between blocks; the scratch is refilled on each call, which lets one
 * shaper serve several paths in turn.
 */
#include "dsp/PathShaper.h"

#include <algorithm>

#include <juce_core/juce_core.h>

#include "dsp/VectorMath.h"

namespace kibbo
{
using namespace shaping;

void PathShaper::prepare (int maxSamples)
{
    // This is the longest block process() can take, as the arrays do not grow there.
    capacity = maxSamples;
    for (auto* v : { &drive, &invSqrtDrive, &tiltUp, &tiltDown, &highPole, &curve, &tilted[0], &tilted[1],
                     &lowPart[0], &lowPart[1], &shaped[0], &shaped[1] })
        v->assign ((size_t) maxSamples, 0.0);
    for (auto& w : weights)
        w.assign ((size_t) maxSamples, 0.0);
}

// Steps the controls one sample at a time and records each value. A style change moves the weights
// gradually, so the old and new curves crossfade.
void PathShaper::fillControls (PathState& path, DerivedControls& derived, int n, double rate, double smoothing,
                               const Targets& targets) noexcept
{
    for (auto& audible : styleAudible)
        audible = false;

    int i = 0;
    for (; i < n; ++i)
    {
        const auto before = path;
        stepControls (path, smoothing, targets.driveGain, targets.toneDb, targets.cutoffHz, targets.style);
        derived.update (path, rate);

        drive[(size_t) i] = path.drive;
        invSqrtDrive[(size_t) i] = derived.invSqrtDrive;
        tiltUp[(size_t) i] = derived.tiltUp;
        tiltDown[(size_t) i] = derived.tiltDown;
        highPole[(size_t) i] = derived.highPole;
        for (int k = 0; k < numStyles; ++k)
        {
            weights[k][(size_t) i] = path.weights[k];
            // The flag gathers over the block, so a style that fades out halfway through is still
            // computed for all of it.
            styleAudible[k] = styleAudible[k] || std::abs (path.weights[k]) > negligibleWeight;
        }

        // Once a step changes nothing, every later step of this block (same targets) changes
        // nothing either: the rest of the block holds these values.
        if (path.sameControlsAs (before))
        {
            // i becomes the count of samples written. If the controls are steady at the first
            // sample, i is 1 and the rest is filled from index 0.
            ++i;
            break;
        }
    }

    if (i < n)
    {
        // Reaching this point means the loop broke after its increment, so i is at least 1 and
        // index i - 1 exists.
        const auto fillRest = [i, n] (std::vector<double>& v) { std::fill (v.begin() + i, v.begin() + n, v[(size_t) i - 1]); };
        for (auto* v : { &drive, &invSqrtDrive, &tiltUp, &tiltDown, &highPole })
            fillRest (*v);
        for (auto& w : weights)
            fillRest (w);
    }
}

// The fixed channel count gives the inner loops constant bounds. At a tone of 6 dB, tiltUp is
// about 1.41 (+3 dB) and tiltDown about 0.71 (-3 dB).
template <int NumChannels>
void PathShaper::splitAndTilt (PathState& path, float* const* channels, int n, const PathCoefficients& c) noexcept
{
    // Tone split and tilt: the part above 1200 Hz rises by half the tone, the part below falls.
    double lowState[static_cast<size_t> (NumChannels)];
    for (int ch = 0; ch < NumChannels; ++ch)
        lowState[ch] = path.channels[ch].low;

    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            const double s = channels[ch][i];
            // One-pole low-pass; what it leaves out of s is the high part, so the two parts add up
            // to the input when the tone is 0 dB.
            lowState[ch] = c.split * lowState[ch] + (1.0 - c.split) * s;
            lowPart[ch][(size_t) i] = lowState[ch];
            tilted[ch][(size_t) i] = tiltUp[(size_t) i] * (s - lowState[ch]) + tiltDown[(size_t) i] * lowState[ch];
        }

    for (int ch = 0; ch < NumChannels; ++ch)
        path.channels[ch].low = lowState[ch];
}

// Sums the audible curves into shaped. Dividing by the square root of the drive takes back half of
// its decibels: at drive 4, a quiet sample of 0.01 becomes 0.04 in the curve and leaves at about
// 0.02.
void PathShaper::blendCurves (int ch, int n) noexcept
{
    const double* T = tilted[ch].data();
    const double* low = lowPart[ch].data();
    const double* J = drive.data();
    const double* invL = invSqrtDrive.data();
    double* tmp = curve.data();
    double* y = shaped[ch].data();

    // The curves add to y, which still holds the previous block.
    std::fill (y, y + n, 0.0);

    if (styleAudible[warm])
    {
        const double* w = weights[warm].data();
        for (int i = 0; i < n; ++i)
            tmp[i] = J[i] * T[i];
        vecmath::tanh (tmp, tmp, n);
        for (int i = 0; i < n; ++i)
            y[i] += w[i] * tmp[i] * invL[i];
    }

    if (styleAudible[tape])
    {
        const double* w = weights[tape].data();
        // The slope at zero is 1.6 times 2/pi, about 1.02, so quiet signals come out nearly as
        // loud as with the tanh curve.
        for (int i = 0; i < n; ++i)
            tmp[i] = tapeSlope * (J[i] * T[i]);
        vecmath::atan (tmp, tmp, n);
        for (int i = 0; i < n; ++i)
            y[i] += w[i] * tapeScale * tmp[i] * invL[i];
    }

    if (styleAudible[air])
    {
        const double* w = weights[air].data();
        // At a tone of 0 dB, T - low is exactly the part above the split. Only that part is
        // saturated, and a little of it is added to the unsaturated signal.
        for (int i = 0; i < n; ++i)
            tmp[i] = (T[i] - low[i]) * J[i];
        vecmath::tanh (tmp, tmp, n);
        for (int i = 0; i < n; ++i)
            y[i] += w[i] * (T[i] + airAmount * tmp[i] * invL[i]);
    }

    if (styleAudible[grit])
    {
        const double* w = weights[grit].data();
        // A hard clip: at drive 4, a sample of 0.5 reaches 2.0, is cut to 0.8 and leaves at 0.4.
        for (int i = 0; i < n; ++i)
            y[i] += w[i] * std::clamp (J[i] * T[i], -gritCeiling, gritCeiling) * invL[i];
    }
}

template <int NumChannels>
void PathShaper::highCutAndDcBlock (PathState& path, float* const* channels, int n, const PathCoefficients& c) noexcept
{
    constexpr auto size = static_cast<size_t> (NumChannels);
    double high[size], dcIn[size], dcOut[size];
    for (int ch = 0; ch < NumChannels; ++ch)
    {
        high[ch] = path.channels[ch].high;
        dcIn[ch] = path.channels[ch].dcIn;
        dcOut[ch] = path.channels[ch].dcOut;
    }

    for (int i = 0; i < n; ++i)
    {
        const double q = highPole[(size_t) i];
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            // The pole is read per sample because the cutoff may still be gliding.
            high[ch] = q * high[ch] + (1.0 - q) * shaped[ch][(size_t) i];
            // Passes on changes and lets the rest decay: for a constant input the difference is 0
            // and the output shrinks by dcPole each sample.
            const double out = high[ch] - dcIn[ch] + c.dcPole * dcOut[ch];
            dcIn[ch] = high[ch];
            dcOut[ch] = out;
            channels[ch][i] = (float) out;
        }
    }

    // The filter memory goes back to the path so that the next block continues from it.
    for (int ch = 0; ch < NumChannels; ++ch)
    {
        path.channels[ch].high = high[ch];
        path.channels[ch].dcIn = dcIn[ch];
        path.channels[ch].dcOut = dcOut[ch];
    }
}

void PathShaper::process (PathState& path, DerivedControls& derived, float* const* channels, int numChannels,
                          int numSamples, double rate, const Targets& targets) noexcept
{
    jassert (numSamples <= capacity);
    const auto coeffs = PathCoefficients::forRate (rate);

    fillControls (path, derived, numSamples, rate, coeffs.smoothing, targets);

    if (numChannels == 2)
        splitAndTilt<2> (path, channels, numSamples, coeffs);
    else
        splitAndTilt<1> (path, channels, numSamples, coeffs);

    for (int ch = 0; ch < numChannels; ++ch)
        blendCurves (ch, numSamples);

    if (numChannels == 2)
        highCutAndDcBlock<2> (path, channels, numSamples, coeffs);
    else
        highCutAndDcBlock<1> (path, channels, numSamples, coeffs);
}
} // namespace kibbo
