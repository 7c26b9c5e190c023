// CPU cost of the processor's audio callback, per second of 48 kHz stereo audio in 512-sample
// blocks. The figure to read is "cpu_per_audio_second": seconds of CPU for one second of audio
// (0.005 = 0.5 % of one core). Also the message-thread cost of installing an audition clip.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "VoiceLoad.h"
#include "processor/KibboProcessor.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using kibbo::benchload::setParameter;

struct Setting { bool enabled; bool quality; bool match; int style; };

void runProcessor (benchmark::State& state, Setting s)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::KibboProcessor p;
    setParameter (p, kibbo::params::colorEnabled, s.enabled ? 1.0f : 0.0f);
    setParameter (p, kibbo::params::colorQuality, s.quality ? 1.0f : 0.0f);
    setParameter (p, kibbo::params::colorMatch, s.match ? 1.0f : 0.0f);
    setParameter (p, kibbo::params::colorStyle, (float) s.style);
    setParameter (p, kibbo::params::colorDrive, 9.0f);
    setParameter (p, kibbo::params::colorTone, 1.5f);
    setParameter (p, kibbo::params::colorCutoff, 12000.0f);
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

//==============================================================================
// The page's five voices together on top of the track (colour stage off, so the figure minus
// effect_off is the voices' own cost): a beat-looped preview, the compare player in listening
// mode 2, the court soundscape, twelve effect voices and the game tone, all sounding at once.
namespace
{
using namespace kibbo::benchload;

void runVoices (benchmark::State& state, int voices)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::KibboProcessor p;
    p.prepareToPlay (rate, blockSize);

    startVoices (p, voices);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    KeepBusy keepBusy (voices);

    for (int i = 0; i < 100; ++i)
    {
        keepBusy.beforeBlock (p);
        p.processBlock (block, midi);
    }

    if (! soundingAsAsked (p, voices))
        state.SkipWithError ("the voices asked for are not the ones sounding");

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);
        keepBusy.beforeBlock (p);
        p.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["audio_seconds"] = audioSeconds;
    state.counters["cpu_per_audio_second"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["effect_voices"] = p.getPageVoicesStatus().sfxVoices;
}

/** Message-thread cost of an audition: Base64 decoding, sanitising and the install, for the
    longest clip the page may send at 48 kHz stereo (30 seconds). */
void previewSampleThirtySeconds (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::KibboProcessor p;
    p.prepareToPlay (rate, blockSize);
    const auto clip = previewClip (30.0, 48000.0, false);
    state.counters["base64_chars"] = (double) clip["data"].toString().getNumBytesAsUTF8();

    for (auto _ : state)
        if (! p.previewSample (clip))
            state.SkipWithError ("clip refused");
}
} // namespace

BENCHMARK_CAPTURE (runVoices, every_voice, everyVoice)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runVoices, preview_beat_loop, preview)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runVoices, compare_mode_2, compare)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runVoices, soundscape, soundscape)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runVoices, twelve_effect_voices, effects)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runVoices, game_tone, tone)->Unit (benchmark::kMicrosecond);
BENCHMARK (previewSampleThirtySeconds)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (runProcessor, effect_off, Setting { false, true, false, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_1x_warm, Setting { true, false, false, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_warm, Setting { true, true, true, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_tape, Setting { true, true, true, 1 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_air, Setting { true, true, true, 2 })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (runProcessor, on_2x_match_grit, Setting { true, true, true, 3 })->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
