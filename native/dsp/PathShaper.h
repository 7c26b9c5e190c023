#pragma once

#include <vector>

#include "dsp/ColorShaping.h"

namespace kibbo
{
/** Runs the colour curves over a block of one path (host rate or double rate).

    The per-sample control smoothing and the three filters are serial recurrences; the curves in
    between are computed over the whole block at once so glibc's vector tanh/atan can do the
    expensive part. Results equal the sample-by-sample formulation up to floating-point rounding.

    prepare() allocates the scratch arrays; process() runs on the audio thread and never does.
*/
class PathShaper
{
public:
    struct Targets
    {
        double driveGain;
        double toneDb;
        double cutoffHz;
        int style;
    };

    void prepare (int maxSamples);

    void process (shaping::PathState& path, shaping::DerivedControls& derived, float* const* channels,
                  int numChannels, int numSamples, double rate, const Targets& targets) noexcept;

private:
    void fillControls (shaping::PathState& path, shaping::DerivedControls& derived, int n, double rate,
                       double smoothing, const Targets& targets) noexcept;
    template <int NumChannels>
    void splitAndTilt (shaping::PathState& path, float* const* channels, int n, const shaping::PathCoefficients& c) noexcept;
    void blendCurves (int ch, int n) noexcept;
    template <int NumChannels>
    void highCutAndDcBlock (shaping::PathState& path, float* const* channels, int n, const shaping::PathCoefficients& c) noexcept;

    int capacity = 0;

    // Per-sample control values of the current block.
    std::vector<double> drive, invSqrtDrive, tiltUp, tiltDown, highPole;
    std::vector<double> weights[shaping::numStyles];
    bool styleAudible[shaping::numStyles] {};

    // Per-channel working arrays. The serial filters run both channels in one loop, so the two
    // independent recurrences overlap in the CPU.
    std::vector<double> tilted[2], lowPart[2], shaped[2];
    std::vector<double> curve;
};
} // namespace kibbo
