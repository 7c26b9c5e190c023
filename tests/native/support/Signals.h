#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace kibbo::test
{
/** Deterministic white noise in -amplitude..amplitude on every channel (channels differ). */
inline void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude, int seed)
{
    juce::Random random (seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}

/** A sine of the given frequency continuing from sample index `offset`. */
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double rate, float amplitude, long offset = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (offset + i) / rate));
}

inline double rms (const float* data, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) data[i] * data[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

/** Largest absolute difference between consecutive samples of a channel. */
inline float largestStep (const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i)
        largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));
    return largest;
}
} // namespace kibbo::test
