/*
 * Saturates the track through two parallel paths, one at the host rate and one at twice that rate,
 * and blends them with the dry signal. prepare() sizes the buffers and must run again when the
 * rate or block size changes; process() cuts longer host blocks into chunks that fit. Smoothed
 * amounts, filter memory and both delay lines carry over from chunk to chunk, so the cuts leave no
 * seam. Settings are only targets, which the state approaches sample by sample.
 */
#include "dsp/ColorEffect.h"

#include "dsp/FiniteSamples.h"

namespace kibbo
{
using namespace shaping;

ColorEffect::ColorEffect()
{
    prepare (44100.0, 512);
}

void ColorEffect::prepare (double newSampleRate, int blockSize)
{
    sampleRate = std::max (newSampleRate, 8000.0);
    chunkSize = std::max (32, blockSize);

    // Two channels and one doubling stage. The last argument asks for a whole-sample latency,
    // which the delay lines can match exactly.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) chunkSize);

    latency = juce::roundToInt (oversampler->getLatencyInSamples());
    jassert (latency <= maxLatency);
    latency = juce::jlimit (0, maxLatency, latency);
    delayLength = std::max (latency, 1);

    bufferA.setSize (2, chunkSize);
    bufferB.setSize (2, chunkSize);
    bufferC.setSize (2, chunkSize);
    // The doubled path hands the shaper two samples for each host sample.
    shaper.prepare (2 * chunkSize);

    for (auto& path : paths)
        path.clearFilters();

    dryDelay.clear();
    alignDelay.clear();
    // Both powers start below the 1.0e-7 threshold in processChunk(), so level matching waits
    // until some signal has been measured.
    dryPower = wetPower = 1.0e-8;
    enabledAmount = 0.0;
    matchGain = 1.0;
    oversampler->reset();
}

void ColorEffect::processBypassed (juce::AudioBuffer<float>& buffer) noexcept
{
    const int count = std::min (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int ch = 0; ch < count; ++ch)
        copyFinite (channels[ch], channels[ch], n);

    dryDelay.process (channels, channels, count, n, delayLength);
}

void ColorEffect::process (juce::AudioBuffer<float>& buffer, const ColorSettings& settings) noexcept
{
    // The fade-out approaches 0 without a clear end, so 1.0e-8 counts as off. From 1.0 with a 20
    // ms time constant that takes about 0.37 s, during which the full processing still runs.
    if (! settings.enabled && enabledAmount < 1.0e-8)
    {
        enabledAmount = 0.0;
        processBypassed (buffer);
        return;
    }

    const int count = std::min (buffer.getNumChannels(), 2);
    const int total = buffer.getNumSamples();

    if (count == 0)
        return;

    for (int start = 0; start < total; start += chunkSize)
        processChunk (buffer, start, std::min (chunkSize, total - start), count, settings);
}

// Buffer a holds the cleaned input and later the wet signal, b the delayed dry signal, and c the
// host-rate path.
void ColorEffect::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int count,
                                const ColorSettings& settings) noexcept
{
    auto* const* a = bufferA.getArrayOfWritePointers();
    auto* const* b = bufferB.getArrayOfWritePointers();
    auto* const* c = bufferC.getArrayOfWritePointers();

    // Cleaning comes first because one NaN would stay in the recursive filters and power averages
    // for good.
    for (int ch = 0; ch < count; ++ch)
        copyFinite (buffer.getReadPointer (ch, start), a[ch], n);

    // Dry path: the input delayed by exactly the latency.
    dryDelay.process (a, b, count, n, delayLength);

    // The host-rate path needs its own copy, since a is still to be fed to the oversampler and
    // then overwritten with its result.
    for (int ch = 0; ch < count; ++ch)
        juce::FloatVectorOperations::copy (c[ch], a[ch], n);

    const PathShaper::Targets targets { decibelsToGain (settings.driveDb), settings.toneDb, settings.cutoffHz,
                                        settings.style };
    shaper.process (paths[0], derived[0], c, count, n, sampleRate, targets);

    // The host-rate result waits in the alignment line so it lines up with the oversampled
    // result, which the oversampler delays by the latency.
    alignDelay.process (c, c, count, n, delayLength);

    {
        juce::dsp::AudioBlock<float> blockA (a, (size_t) count, (size_t) n);
        auto up = oversampler->processSamplesUp (blockA);
        float* upChannels[2] = { up.getChannelPointer (0), count > 1 ? up.getChannelPointer (1) : nullptr };
        shaper.process (paths[1], derived[1], upChannels, count, (int) up.getNumSamples(), sampleRate * 2.0, targets);
        oversampler->processSamplesDown (blockA);
    }

    // Controls glide with a 20 ms time constant; the power averages use 0.5 s, so matching follows
    // loudness and not single peaks.
    const double k = onePole (sampleRate, 0.02);
    const double p = onePole (sampleRate, 0.5);
    const double outputTarget = decibelsToGain (settings.outputDb);
    const double qualityTarget = settings.quality ? 1.0 : 0.0;
    const double enabledTarget = settings.enabled ? 1.0 : 0.0;
    const double invCount = 1.0 / count;
    float* out[2] = { buffer.getWritePointer (0, start), count > 1 ? buffer.getWritePointer (1, start) : nullptr };

    for (int i = 0; i < n; ++i)
    {
        qualityAmount += k * (qualityTarget - qualityAmount);

        double dry = 0.0, wet = 0.0;
        for (int ch = 0; ch < count; ++ch)
        {
            const double hostRate = c[ch][i];
            const auto mixed = (float) (hostRate + ((double) a[ch][i] - hostRate) * qualityAmount);
            a[ch][i] = mixed;

            dry += (double) b[ch][i] * (double) b[ch][i];
            wet += (double) mixed * (double) mixed;
        }

        dryPower += p * (dry * invCount - dryPower);
        wetPower += p * (wet * invCount - wetPower);

        // The square root turns a power ratio into a gain: dry 0.04 and wet 0.16 give 0.5. The
        // clamp keeps it within about 12 dB either way, and near silence the target is 1.
        double matchTarget = 1.0;
        if (settings.match && dryPower > 1.0e-7 && wetPower > 1.0e-7)
            matchTarget = std::clamp (std::sqrt (dryPower / wetPower), 0.25, 4.0);

        matchGain += k * (matchTarget - matchGain);
        enabledAmount += k * (enabledTarget - enabledAmount);
        mixAmount += k * (settings.mix - mixAmount);
        outputGain += k * (outputTarget - outputGain);

        for (int ch = 0; ch < count; ++ch)
        {
            const double d = b[ch][i];
            const double w = a[ch][i];
            // Nested crossfades, inside out: match gain, mix, output gain, enable. With d = 0.2, w
            // = 0.6, mix 0.5 and the other factors 1, the result is 0.4. At enabledAmount 0 it is
            // d, whatever the output gain.
            const double result = (((w * matchGain - d) * mixAmount + d) * outputGain - d) * enabledAmount + d;
            out[ch][i] = (float) result;
        }
    }
}

} // namespace kibbo
