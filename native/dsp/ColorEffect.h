#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/BlockDelay.h"
#include "dsp/ColorShaping.h"
#include "dsp/PathShaper.h"

namespace kibbo
{
/** The raw parameter values the colour stage runs on, read once per block. */
struct ColorSettings
{
    bool enabled = false;
    double driveDb = 0.0;
    double toneDb = 0.0;
    double cutoffHz = 20000.0;
    double mix = 1.0;
    double outputDb = 0.0;
    int style = 0;
    bool quality = true;
    bool match = false;
};

/** The saturation stage on the first two channels of the track.

    The signal is shaped at the host rate and at twice the host rate in parallel, and the quality
    switch crossfades between the two results, so the latency the host compensates never
    changes. With the effect off the track still runs through the same dry delay line.

    prepare() runs where prepareToPlay runs; process() and processBypassed() run on the audio
    thread only and never allocate.
*/
class ColorEffect
{
public:
    /** Both delay lines hold this many samples, so the oversampler's latency must fit in it. */
    static constexpr int maxLatency = 64;

    ColorEffect();

    void prepare (double sampleRate, int blockSize);

    void process (juce::AudioBuffer<float>& buffer, const ColorSettings& settings) noexcept;

    /** The dry delay alone: the first two channels come out delayed by the latency. */
    void processBypassed (juce::AudioBuffer<float>& buffer) noexcept;

    int getLatencySamples() const noexcept { return latency; }

    // Read-outs for tests.
    double getEnabledAmount() const noexcept { return enabledAmount; }
    double getQualityAmount() const noexcept { return qualityAmount; }
    double getMatchGain() const noexcept { return matchGain; }
    double getStyleWeight (int path, int style) const noexcept { return paths[path].weights[style]; }

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int count,
                       const ColorSettings& settings) noexcept;

    double sampleRate = 44100.0;
    int chunkSize = 512;
    int latency = 0;
    int delayLength = 1;   // max (latency, 1): what both delay lines hold

    double enabledAmount = 0.0;
    double mixAmount = 1.0;
    double outputGain = 1.0;
    double dryPower = 1.0e-8, wetPower = 1.0e-8;
    double matchGain = 1.0;
    double qualityAmount = 1.0;

    shaping::PathState paths[2];
    shaping::DerivedControls derived[2];
    PathShaper shaper;   // scratch shared by both paths, which run one after the other

    BlockDelay<(std::size_t) maxLatency> dryDelay, alignDelay;
    juce::AudioBuffer<float> bufferA, bufferB, bufferC;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorEffect)
};
} // namespace kibbo
