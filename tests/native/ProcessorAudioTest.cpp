/*
 * Drives the whole processor as a host would: prepare it, pass blocks through in place, then read
 * the audio, latency, meters and transport state. With the effect off or bypassed the output
 * should be the input moved by the reported latency, so those tests compare samples exactly. The
 * meter and tempo tests use small hand-made blocks whose readings can be worked out, plus a plain
 * loop as reference for odd lengths and values.
 */
#include <gtest/gtest.h>

#include "processor/KibboProcessor.h"
#include "support/Signals.h"

using kibbo::KibboProcessor;
using namespace kibbo::test;

namespace
{
// Returns whatever position the test stored. An empty one plays a host that has a play head but no
// position to give.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

juce::AudioPlayHead::PositionInfo positionWith (juce::Optional<double> bpm, bool playing)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (playing);
    return info;
}

// Supplies the MIDI buffer that processBlock requires; the audio is replaced in place.
void process (KibboProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (ProcessorAudio, EffectOffIsTheInputDelayedByTheReportedLatency)
{
    KibboProcessor p;
    p.prepareToPlay (48000.0, 256);
    const int latency = p.getLatencySamples();
    ASSERT_GT (latency, 0);

    juce::AudioBuffer<float> input (2, 256 * 8);
    fillNoise (input, 0.7f, 9);

    std::vector<float> out[2];
    for (int start = 0; start < input.getNumSamples(); start += 256)
    {
        // A fresh block is needed each time because processing overwrites it, while input must
        // stay intact for the comparison. Splitting 2048 samples into eight blocks also checks
        // that the delay carries over from block to block.
        juce::AudioBuffer<float> block (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, 256);
        process (p, block);
        for (int ch = 0; ch < 2; ++ch)
            out[ch].insert (out[ch].end(), block.getReadPointer (ch), block.getReadPointer (ch) + 256);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out[ch][(size_t) i], input.getSample (ch, i - latency));
}

TEST (ProcessorAudio, LatencyIsTheSameInEveryEffectState)
{
    KibboProcessor p;
    p.prepareToPlay (44100.0, 512);
    const int latency = p.getLatencySamples();

    auto& tree = p.getParameterTree();
    juce::AudioBuffer<float> block (2, 512);
    for (const char* id : { kibbo::params::colorEnabled, kibbo::params::colorQuality, kibbo::params::colorMatch })
        for (float v : { 1.0f, 0.0f })
        {
            auto* parameter = tree.getParameter (id);
            // The value is normalised, so 1 and 0 are the two ends of the parameter's range. Each
            // parameter is back at 0 before the next one is tried.
            parameter->setValueNotifyingHost (v);
            fillNoise (block, 0.5f, 1);
            process (p, block);
            EXPECT_EQ (p.getLatencySamples(), latency) << id << " " << v;
        }

    // A different block size must not change the figure either.
    p.prepareToPlay (44100.0, 64);
    EXPECT_EQ (p.getLatencySamples(), latency);
}

TEST (ProcessorAudio, ChannelsBeyondTheInputAreClearedFirst)
{
    KibboProcessor p;
    p.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (4, 128);
    // The noise in channels 2 and 3 stands for leftovers in a host buffer wider than the
    // processor's stereo input.
    fillNoise (buffer, 0.5f, 2);
    process (p, buffer);

    for (int ch = 2; ch < 4; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 128), 0.0f) << ch;
}

TEST (ProcessorAudio, MetersReadPeakOfAllChannelsAndRmsOfTheFirst)
{
    KibboProcessor p;
    p.prepareToPlay (48000.0, 100);

    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    // Alternating +0.5 and -0.5 has an RMS of exactly 0.5. The single -0.9 in the other channel
    // sets the peak but must not touch the RMS, and being negative it shows that the peak uses
    // magnitudes.
    for (int i = 0; i < 100; ++i)
        buffer.setSample (0, i, i % 2 == 0 ? 0.5f : -0.5f);
    buffer.setSample (1, 40, -0.9f);
    process (p, buffer);

    EXPECT_FLOAT_EQ (p.getInputLevels().peak, 0.9f);
    EXPECT_FLOAT_EQ (p.getInputLevels().rms, 0.5f);

    // With the effect off the output meters read the delayed signal of the same block.
    juce::AudioBuffer<float> again (2, 100);
    again.clear();
    process (p, again);
    EXPECT_GT (p.getOutputLevels().peak, 0.0f);
    EXPECT_EQ (p.getInputLevels().peak, 0.0f);

    // A zero-length block leaves all four readings as they were.
    buffer.setSize (2, 0);
    const auto in = p.getInputLevels(), out = p.getOutputLevels();
    process (p, buffer);
    EXPECT_EQ (p.getInputLevels().peak, in.peak);
    EXPECT_EQ (p.getInputLevels().rms, in.rms);
    EXPECT_EQ (p.getOutputLevels().peak, out.peak);
    EXPECT_EQ (p.getOutputLevels().rms, out.rms);
}

TEST (ProcessorAudio, NonFiniteHostSamplesReadAsSilenceOnTheMeters)
{
    KibboProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 5, std::numeric_limits<float>::infinity());
    buffer.setSample (1, 6, 0.25f);
    process (p, buffer);
    // The finite 0.25 must still be found next to the infinity, so bad samples are skipped one by
    // one and not with their whole block.
    EXPECT_FLOAT_EQ (p.getInputLevels().peak, 0.25f);
    EXPECT_TRUE (std::isfinite (p.getInputLevels().rms));
}

TEST (ProcessorAudio, MetersAgreeWithAPlainReadingForAnyLengthAndOddSamples)
{
    // The meters read bit patterns and keep four sums; a plain loop is the reference.
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max(),
                               -1.5f };
    juce::Random random (5);

    for (int channels : { 1, 2, 3 })
        for (int n : { 1, 3, 4, 5, 17, 100, 4096 })
            for (bool withSpecials : { false, true })
            {
                juce::AudioBuffer<float> buffer (channels, n);
                fillNoise (buffer, 0.6f, n + channels);
                if (withSpecials)
                    for (auto special : specials)
                        buffer.setSample (random.nextInt (channels), random.nextInt (n), special);

                float peak = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        if (std::isfinite (buffer.getSample (ch, i)))
                            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                // The largest float squared is about 1.2e77, which overflows a float but fits a
                // double.
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                    if (std::isfinite (buffer.getSample (0, i)))
                        sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);

                const auto reading = kibbo::measureLevels (buffer);
                const auto name = juce::String (channels) + " channels, " + juce::String (n) + (withSpecials ? " samples with specials" : " samples");
                // The peak must match exactly, while the RMS may differ by a few rounding steps
                // because the additions run in another order. Skipped samples still count in n, so
                // they act as zeros.
                EXPECT_EQ (reading.peak, peak) << name;
                EXPECT_FLOAT_EQ (reading.rms, (float) std::sqrt (sum / n)) << name;
            }
}

TEST (ProcessorAudio, HostTempoAndTransport)
{
    struct Case { juce::Optional<double> bpm; bool playing; double expectedBpm; };
    // Tempos from 20 to 400 are passed on, limits included; anything else reads as 0, meaning no
    // tempo. The transport flag is reported on its own, even when the tempo is rejected.
    const Case cases[] = {
        { 19.9, true, 0.0 }, { 20.0, true, 20.0 }, { 120.0, false, 120.0 },
        { 400.0, true, 400.0 }, { 400.1, true, 0.0 }, { juce::nullopt, true, 0.0 },
    };

    KibboProcessor p;
    p.prepareToPlay (48000.0, 32);
    FakePlayHead head;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 32);

    for (const auto& c : cases)
    {
        head.position = positionWith (c.bpm, c.playing);
        buffer.clear();
        process (p, buffer);
        EXPECT_EQ (p.getHostBpm(), c.expectedBpm);
        EXPECT_EQ (p.isHostPlaying(), c.playing);
        EXPECT_TRUE (p.isPlayHeadAvailable());
    }

    // The last row left the transport playing, so this shows that losing the position clears old
    // values.
    head.position = {};
    process (p, buffer);
    EXPECT_FALSE (p.isPlayHeadAvailable());
    EXPECT_EQ (p.getHostBpm(), 0.0);
    EXPECT_FALSE (p.isHostPlaying());

    // The head is destroyed before the processor, being declared after it, so the pointer is taken
    // away here. The good position set next must go unread.
    p.setPlayHead (nullptr);
    head.position = positionWith (120.0, true);
    process (p, buffer);
    EXPECT_FALSE (p.isPlayHeadAvailable());
}

TEST (ProcessorAudio, HostBypassIsTheDelayAloneAndLeavesTheMeters)
{
    KibboProcessor p;
    p.prepareToPlay (48000.0, 256);
    // Effect and drive are turned fully up so that any processing in bypass would change the
    // samples.
    p.getParameterTree().getParameter (kibbo::params::colorEnabled)->setValueNotifyingHost (1.0f);
    p.getParameterTree().getParameter (kibbo::params::colorDrive)->setValueNotifyingHost (1.0f);
    const int latency = p.getLatencySamples();

    juce::AudioBuffer<float> input (2, 256);
    fillNoise (input, 0.6f, 4);
    auto buffer = input;
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i - latency));

    // Nothing was processed normally before this, so the meters still show their starting zeros
    // although noise went through.
    EXPECT_EQ (p.getInputLevels().peak, 0.0f);
    EXPECT_EQ (p.getOutputLevels().peak, 0.0f);
}
