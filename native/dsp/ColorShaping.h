#pragma once

#include <algorithm>
#include <cmath>

// The saturation curves of the colour effect and the per-path state they run on.
// Everything here is plain arithmetic in doubles, audio-thread safe, and callable from tests.

namespace kibbo::shaping
{
inline constexpr double twoPi = 6.283185307179586476925286766559;
inline constexpr double pi = 3.1415926535897932384626433832795;

enum Style { warm = 0, tape = 1, air = 2, grit = 3, numStyles = 4 };

/** A weight this small contributes less than float rounding to any output sample, so its curve
    need not be evaluated. The weights decay exponentially and would otherwise run forever. */
inline constexpr double negligibleWeight = 1.0e-12;

/** The curve constants, named for reviewers. */
inline constexpr double tapeSlope = 1.6;
inline constexpr double tapeScale = 2.0 / pi;
inline constexpr double airAmount = 0.22;
inline constexpr double gritCeiling = 0.8;

/** One-pole smoothing coefficient for a time constant in seconds. */
inline double onePole (double rate, double seconds) noexcept
{
    return 1.0 - std::exp (-1.0 / (rate * seconds));
}

inline double decibelsToGain (double dB) noexcept { return std::pow (10.0, dB / 20.0); }

/** High-cut frequency actually used: never below 800 Hz, never above 0.45 × the path's rate. */
inline double effectiveCutoff (double cutoffHz, double rate) noexcept
{
    return std::min (std::max (cutoffHz, 800.0), 0.45 * rate);
}

struct ChannelState
{
    double low = 0.0;      // tone-split low-pass
    double high = 0.0;     // high-cut low-pass
    double dcIn = 0.0;     // DC blocker previous input
    double dcOut = 0.0;    // DC blocker previous output
};

/** Smoothed controls and filter memory of one processing path (host rate or double rate). */
struct PathState
{
    double drive = 1.0;        // linear drive gain
    double tone = 0.0;         // dB
    double cutoff = 20000.0;   // Hz
    double weights[numStyles] { 1.0, 0.0, 0.0, 0.0 };
    ChannelState channels[2];

    void clearFilters() noexcept { channels[0] = {}; channels[1] = {}; }

    bool sameControlsAs (const PathState& o) const noexcept
    {
        return drive == o.drive && tone == o.tone && cutoff == o.cutoff && weights[0] == o.weights[0]
            && weights[1] == o.weights[1] && weights[2] == o.weights[2] && weights[3] == o.weights[3];
    }
};

/** Per-block constants of a path at processing rate x. */
struct PathCoefficients
{
    double smoothing;   // 20 ms one-pole
    double split;       // tone-split pole at 1200 Hz
    double dcPole;      // DC blocker pole at 20 Hz
    double rate;

    static PathCoefficients forRate (double x) noexcept
    {
        return { onePole (x, 0.02), std::exp (-twoPi * 1200.0 / x), std::exp (-twoPi * 20.0 / x), x };
    }
};

/** Values derived per sample from the smoothed controls. They only change while a control is
    still moving, so the caller caches them and recomputes only when an input changed. */
struct DerivedControls
{
    double driveIn = -1.0, toneIn = 1.0e300, cutoffIn = -1.0;   // inputs of the cached values
    double sqrtDrive = 1.0, invSqrtDrive = 1.0;
    double tiltUp = 1.0, tiltDown = 1.0;
    double highPole = 0.0;

    void update (const PathState& p, double rate) noexcept
    {
        if (p.drive != driveIn)
        {
            driveIn = p.drive;
            sqrtDrive = std::sqrt (p.drive);
            invSqrtDrive = 1.0 / sqrtDrive;
        }

        if (p.tone != toneIn)
        {
            toneIn = p.tone;
            tiltUp = std::pow (10.0, p.tone / 40.0);
            tiltDown = std::pow (10.0, -p.tone / 40.0);
        }

        if (p.cutoff != cutoffIn)
        {
            cutoffIn = p.cutoff;
            highPole = std::exp (-twoPi * effectiveCutoff (p.cutoff, rate) / rate);
        }
    }
};

/** Moves the path's smoothed controls one sample towards their targets. */
inline void stepControls (PathState& p, double m, double driveTarget, double toneTarget,
                          double cutoffTarget, int style) noexcept
{
    p.drive += m * (driveTarget - p.drive);
    p.tone += m * (toneTarget - p.tone);
    p.cutoff += m * (cutoffTarget - p.cutoff);

    for (int k = 0; k < numStyles; ++k)
        p.weights[k] += m * ((k == style ? 1.0 : 0.0) - p.weights[k]);
}
} // namespace kibbo::shaping
