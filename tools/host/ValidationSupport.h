#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

#include "CheckRunner.h"

namespace kibbo::host
{
/** What a validation run was asked for. The seed makes every random choice of the run
    reproducible: each check draws from its own generator derived from it, so one check can be
    rerun with `--seed` and make the same choices whatever ran before it. */
struct ValidationSettings
{
    static constexpr juce::int64 defaultSeed = 20240611;

    juce::int64 seed = defaultSeed;
    bool editor = false;
    juce::String only;   // run only the checks whose name contains this

    /** Parses "--seed N", "--editor" and "--only TEXT" from `args` (everything after the subcommand and its
        positional arguments); false on anything else, with the complaint in `error`. */
    bool parse (const juce::StringArray& args, juce::String& error)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--editor")
            {
                editor = true;
            }
            else if (args[i] == "--only" && i + 1 < args.size())
            {
                only = args[++i];
            }
            else if (args[i] == "--seed" && i + 1 < args.size() && args[i + 1].trim().containsOnly ("-0123456789"))
            {
                seed = args[++i].getLargeIntValue();
            }
            else
            {
                error = "unexpected argument \"" + args[i] + "\"";
                return false;
            }
        }
        return true;
    }

    /** A generator of its own for the check named `topic`. */
    juce::Random randomFor (const char* topic) const
    {
        return juce::Random (seed ^ (juce::int64) juce::String (topic).hashCode64());
    }
};

/** Peak and finiteness of everything a check has seen come out of the plug-in. */
struct OutputWatch
{
    float peak = 0.0f;
    juce::int64 samples = 0;
    juce::int64 nonFinite = 0;

    void add (const juce::AudioBuffer<float>& buffer, int numChannels)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (! std::isfinite (data[i]))
                    ++nonFinite;
                else
                    peak = std::max (peak, std::abs (data[i]));
            }
        }
        samples += (juce::int64) buffer.getNumSamples() * numChannels;
    }

    void merge (const OutputWatch& other)
    {
        peak = std::max (peak, other.peak);
        samples += other.samples;
        nonFinite += other.nonFinite;
    }

    /** Fails unless every sample was finite and none exceeded `bound`. */
    void expectSane (float bound, const juce::String& where) const
    {
        expect (nonFinite == 0, juce::String (nonFinite) + " non-finite output samples " + where);
        expect (peak <= bound, "output peak " + juce::String (peak, 3) + " above " + juce::String (bound, 1) + " " + where);
    }
};

/** The test programme a validation plays into the plug-in: noise, a gliding sine, silences,
    occasional full-scale bursts and a DC step, so every style and the RMS match meet quiet
    and hot passages. Deterministic for its seed; each channel differs. */
class TestSignal
{
public:
    TestSignal (double sampleRate, juce::int64 seed) : rate (sampleRate), random (seed) {}

    void fill (juce::AudioBuffer<float>& buffer, int numChannels)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (--sectionLeft <= 0)
                nextSection();

            phase += juce::MathConstants<double>::twoPi * frequency / rate;
            if (phase > juce::MathConstants<double>::twoPi)
                phase -= juce::MathConstants<double>::twoPi;
            frequency = std::min (frequency * glide, rate * 0.45);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float noise = random.nextFloat() * 2.0f - 1.0f;
                const float tone = (float) std::sin (phase + ch * 0.7);
                const float value = level * (noiseShare * noise + (1.0f - noiseShare) * tone) + dc;
                buffer.setSample (ch, i, juce::jlimit (-1.0f, 1.0f, value));
            }
        }
    }

private:
    void nextSection()
    {
        sectionLeft = (int) (rate * (0.02 + random.nextDouble() * 0.15)) + 1;
        const int kind = random.nextInt (10);
        level = kind == 0 ? 0.0f : kind == 1 ? 1.0f : kind < 5 ? 0.05f + 0.2f * random.nextFloat() : 0.3f + 0.6f * random.nextFloat();
        noiseShare = random.nextFloat();
        dc = kind == 2 ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f;
        frequency = 20.0 + random.nextDouble() * std::min (4000.0, rate * 0.3);
        glide = 1.0 + (random.nextDouble() - 0.3) * 1.0e-4;
    }

    double rate;
    juce::Random random;
    int sectionLeft = 0;
    float level = 0.0f, noiseShare = 0.5f, dc = 0.0f;
    double phase = 0.0, frequency = 440.0, glide = 1.0;
};
} // namespace kibbo::host
