// CPU cost of the processor's audio callback, per second of 48 kHz stereo audio in 512-sample
// blocks. The figure to read is "cpu_per_audio_second": seconds of CPU for one second of audio
// (0.005 = 0.5 % of one core).
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "processor/KibboProcessor.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void set (kibbo::KibboProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct Setting { bool enabled; bool quality; bool match; int style; };

void runProcessor (benchmark::State& state, Setting s)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::KibboProcessor p;
    set (p, kibbo::params::colorEnabled, s.enabled ? 1.0f : 0.0f);
    set (p, kibbo::params::colorQuality, s.quality ? 1.0f : 0.0f);
    set (p, kibbo::params::colorMatch, s.match ? 1.0f : 0.0f);
    set (p, kibbo::params::colorStyle, (float) s.style);
    set (p, kibbo::params::colorDrive, 9.0f);
    set (p, kibbo::params::colorTone, 1.5f);
    set (p, kibbo::params::colorCutoff, 12000.0f);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> source (2, (int) rate);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int offset = 0;

    // Warm up past the style and enable crossfades so the steady state is measured.
    for (int i = 0; i < 200; ++i)
        p.processBlock (block, midi);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, offset, blockSize);
        offset = (offset + blockSize) % (source.getNumSamples() - blockSize);
        p.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["audio_seconds"] = audioSeconds;
    state.counters["cpu_per_audio_second"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (runProcessor, effect_off, Setting { false, true, false, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_1x_warm, Setting { true, false, false, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_warm, Setting { true, true, true, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_tape, Setting { true, true, true, 1 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_air, Setting { true, true, true, 2 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_grit, Setting { true, true, true, 3 })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
