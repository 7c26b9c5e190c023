/*
 * Adds a short sine tone to every channel of the buffer. The message thread stores the limited
 * frequency and then raises a flag; render takes the flag at the start of a block, restarts the
 * tone and counts it down across blocks. Triggers that arrive between two blocks merge into one
 * tone at the latest frequency.
 */
#include "voices/GameTone.h"

#include "voices/PayloadValues.h"

namespace kibbo
{
namespace
{
constexpr float toneLevel = 0.035f;
} // namespace

void GameTone::trigger (double frequency) noexcept
{
    requestedFrequency = juce::jlimit (80.0, 1800.0, payload::finiteOr (frequency, 0.0));
    triggered = true;
}

// A trigger still waiting survives this and starts a tone in the next rendered block, unless
// clearTrigger drops it.
void GameTone::stop() noexcept
{
    remaining = 0;
    sounding.store (false, std::memory_order_relaxed);
}

void GameTone::render (juce::AudioBuffer<float>& buffer) noexcept
{
    if (triggered.exchange (false))
    {
        latchedFrequency = requestedFrequency.load();
        length = getToneLength();
        remaining = length;

        // sin (phase) and the swell sin (progress × π) advance by fixed angles every sample, so
        // both run as rotating phasors instead of two sine calls per sample.
        const double phaseStep = latchedFrequency * juce::MathConstants<double>::twoPi / hostRate;
        carrier = { 0.0, 1.0, std::sin (phaseStep), std::cos (phaseStep) };
        const double swellStep = juce::MathConstants<double>::pi / length;
        swell = { 0.0, 1.0, std::sin (swellStep), std::cos (swellStep) };
    }

    if (remaining <= 0)
    {
        sounding.store (false, std::memory_order_relaxed);
        return;
    }

    const int numChannels = buffer.getNumChannels();
    float* const* out = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples() && remaining > 0; ++i)
    {
        const double progress = (double) (length - remaining) / (double) length;
        // Starts at 0 and falls back towards 0 at the end, so neither edge clicks; at progress 0.5
        // it is 1 × 0.5 = 0.5.
        const double envelope = swell.sine * (1.0 - progress);
        const auto value = (float) (carrier.sine * envelope) * toneLevel;

        carrier.advance();
        swell.advance();

        for (int c = 0; c < numChannels; ++c)
            out[c][i] += value;

        --remaining;
    }

    sounding.store (true, std::memory_order_relaxed);
}
} // namespace kibbo
