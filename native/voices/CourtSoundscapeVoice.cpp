/*
 * Mixes the looping recording into the host buffer for as long as fresh updates keep arriving. The
 * message thread stores settings in atomics and bumps a counter; render notices the change,
 * refills a countdown in samples, and lets the gain glide to zero once the countdown ends or the
 * voice is switched off. prepare derives the smoothing from the host rate, so it has to run before
 * rendering at a new rate.
 */
#include "voices/CourtSoundscapeVoice.h"

namespace kibbo
{
namespace
{
constexpr double silentGain = 1.0e-7;
constexpr double keepAliveSeconds = 0.8;
constexpr double smoothingSeconds = 0.06;
constexpr double panDepth = 0.35;
constexpr double balanceScale = 0.34285714285714286;   // pan × this = sin (view × π/2) × 0.12
constexpr float monoFold = 0.70710678f;
} // namespace

CourtSoundscapeVoice::CourtSoundscapeVoice (std::shared_ptr<const CourtSoundscape> recordingToPlay)
    : recording (std::move (recordingToPlay))
{
}

void CourtSoundscapeVoice::update (const CourtAudioSettings& s) noexcept
{
    if (! s.active)
    {
        // The other values stay as they were, so getSettings still reports those of the last
        // active update.
        active = false;
        return;
    }

    root = s.root;
    turn = s.turn;
    view = s.view;
    motion = 0.0f;
    echo = s.echo;
    power = s.power;
    bells = s.bells;
    volume = s.volume;
    mode = s.mode;
    active = true;
    // Counted last, so a render that sees the new count also sees the values stored above.
    ++updates;
}

CourtAudioSettings CourtSoundscapeVoice::getSettings() const noexcept
{
    CourtAudioSettings s;
    s.active = active.load();
    s.mode = mode.load();
    s.volume = volume.load();
    s.view = view.load();
    s.root = root.load();
    s.turn = turn.load();
    s.motion = motion.load();
    s.echo = echo.load();
    s.power = power.load();
    s.bells = bells.load();
    return s;
}

void CourtSoundscapeVoice::prepare (double hostSampleRate) noexcept
{
    hostRate = hostSampleRate;
    smoothing = 1.0 - std::exp (-1.0 / (hostRate * smoothingSeconds));
}

void CourtSoundscapeVoice::reset() noexcept
{
    active = false;
    keepAlive = 0;
    gain = 0.0;
    pan = 0.0;
    readPosition = 0.0;
    publishedGain.store (0.0f, std::memory_order_relaxed);
}

float CourtSoundscapeVoice::readInterpolated (double position, int channel) const noexcept
{
    const int n = (int) position;
    // The last frame has no neighbour to blend towards, so it is blended with itself.
    const int next = std::min (n + 1, recording->frames - 1);
    const float a = recording->at (n, channel), b = recording->at (next, channel);
    return a + (b - a) * (float) (position - n);
}

void CourtSoundscapeVoice::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();

    if (active.load())
    {
        const auto seen = updates.load();

        if (seen != lastSeenUpdate)
        {
            lastSeenUpdate = seen;
            keepAlive = (int) (hostRate * keepAliveSeconds);
        }
    }
    else
    {
        keepAlive = 0;
    }

    if (keepAlive <= 0 && gain <= silentGain)
        return;

    const double target = (keepAlive > 0 && mode.load() == 2 && recording != nullptr) ? volume.load() * 0.5 : 0.0;

    if (target < 1.0e-9 && gain <= silentGain)
    {
        keepAlive = std::max (keepAlive - numSamples, 0);
        publishedGain.store ((float) gain, std::memory_order_relaxed);
        return;
    }

    const double panTarget = std::sin (view.load() * juce::MathConstants<double>::halfPi) * panDepth;
    const bool playable = recording != nullptr && recording->frames > 2;
    const int frames = playable ? recording->frames : 0;
    // The crossfade lasts 0.15 s, which is 6615 frames at 44100 Hz, but at most a quarter of the
    // recording, so frames - seam stays above zero.
    const double seam = playable ? std::min (frames * 0.25, recording->sampleRate * 0.15) : 0.0;
    const double step = playable ? recording->sampleRate / hostRate : 0.0;
    const int rightSource = playable ? std::min (recording->channels - 1, 1) : 0;
    const int numChannels = buffer.getNumChannels();
    float* const* out = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        pan += smoothing * (panTarget - pan);
        // keepAlive can run out in mid-block, so the target is chosen again for each sample.
        gain += smoothing * ((keepAlive > 0 ? target : 0.0) - gain);

        float left = 0.0f, right = 0.0f;

        if (playable && gain > silentGain)
        {
            const double p = readPosition;
            float l = readInterpolated (p, 0);
            float r = readInterpolated (p, rightSource);

            if (p >= frames - seam)
            {
                // Over the last seam frames the ending fades out while the opening fades in: w
                // rises from 0 towards 1 as q runs from 0 to seam.
                const double q = p - (frames - seam);
                const auto w = (float) (q / seam);
                l = w * readInterpolated (q, 0) + (1.0f - w) * l;
                r = w * readInterpolated (q, rightSource) + (1.0f - w) * r;
            }

            // Only one side is ever lowered: pan 0.35 gives b = 0.12, so left is scaled by 0.88
            // and right stays at full level.
            const double b = pan * balanceScale;
            left = (float) (gain * l * (b > 0.0 ? 1.0 - b : 1.0));
            right = (float) (gain * r * (b < 0.0 ? 1.0 + b : 1.0));

            readPosition += step;

            // The opening has already sounded during the crossfade, so the loop resumes at seam:
            // with 100000 frames and a seam of 6615, position 100000.5 becomes 6615.5.
            if (readPosition >= frames)
                readPosition = seam + std::fmod (readPosition - frames, frames - seam);
        }

        if (numChannels == 1)
        {
            out[0][i] += (left + right) * monoFold;
        }
        else if (numChannels > 1)
        {
            out[0][i] += left;
            out[1][i] += right;
        }

        if (keepAlive > 0)
            --keepAlive;
    }

    publishedGain.store ((float) gain, std::memory_order_relaxed);
}
} // namespace kibbo
