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
        phase = 0.0;
    }

    if (remaining <= 0)
    {
        sounding.store (false, std::memory_order_relaxed);
        return;
    }

    const double phaseStep = latchedFrequency * juce::MathConstants<double>::twoPi / hostRate;
    const int numChannels = buffer.getNumChannels();
    float* const* out = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples() && remaining > 0; ++i)
    {
        const float progress = (float) (length - remaining) / (float) length;
        const float envelope = std::sin (progress * juce::MathConstants<float>::pi) * (1.0f - progress);
        const auto value = (float) std::sin (phase) * toneLevel * envelope;
        phase += phaseStep;

        for (int c = 0; c < numChannels; ++c)
            out[c][i] += value;

        --remaining;
    }

    sounding.store (true, std::memory_order_relaxed);
}
} // namespace kibbo
