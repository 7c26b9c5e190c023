// CPU cost of the processor's audio callback, per second of 48 kHz stereo audio in 512-sample
// blocks. The figure to read is "cpu_per_audio_second": seconds of CPU for one second of audio
// (0.005 = 0.5 % of one core). Also the message-thread cost of installing an audition clip.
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

//==============================================================================
// The page's five voices together on top of the track (colour stage off, so the figure minus
// effect_off is the voices' own cost): a beat-looped preview, the compare player in listening
// mode 2, the court soundscape, twelve effect voices and the game tone, all sounding at once.
namespace
{
juce::var payloadObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}

juce::String base64Of (const juce::MemoryOutputStream& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize());
}

/** A stereo float clip of `seconds` at `clipRate`, as the page sends it for an audition. */
juce::var previewClip (double seconds, double clipRate, bool loop)
{
    const int frames = (int) (seconds * clipRate);
    juce::MemoryOutputStream bytes ((size_t) frames * 8);
    juce::Random random (3);
    for (int i = 0; i < frames * 2; ++i)
        bytes.writeFloat (random.nextFloat() * 0.6f - 0.3f);

    return payloadObject ({ { "data", base64Of (bytes) }, { "frames", frames }, { "channels", 2 },
                            { "sampleRate", clipRate }, { "loop", loop }, { "bpm", 128.0 } });
}

juce::var comparePair()
{
    juce::MemoryOutputStream a, b;
    for (int i = 0; i < 44100 * 8; ++i)
        a.writeShort ((short) (8000.0 * std::sin (i * 0.01)));
    for (int i = 0; i < 48000 * 8 * 2; ++i)
        b.writeShort ((short) (6000.0 * std::sin (i * 0.013)));

    auto slotA = payloadObject ({ { "data", base64Of (a) }, { "frames", 44100 * 8 }, { "channels", 1 }, { "sampleRate", 44100.0 } });
    auto slotB = payloadObject ({ { "data", base64Of (b) }, { "frames", 48000 * 8 }, { "channels", 2 }, { "sampleRate", 48000.0 } });
    return payloadObject ({ { "duration", 8.0 }, { "slots", juce::Array<juce::var> { slotA, slotB } } });
}

enum Voice { preview = 1, compare = 2, soundscape = 4, effects = 8, tone = 16, everyVoice = 31 };

void runVoices (benchmark::State& state, int voices)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::KibboProcessor p;
    p.prepareToPlay (rate, blockSize);

    const auto court = payloadObject ({ { "active", true }, { "mode", (voices & soundscape) != 0 ? 2 : 1 },
                                        { "volume", 0.8 }, { "view", 0.4 } });
    if ((voices & preview) != 0)
        p.previewSample (previewClip (1.0, 44100.0, true));
    if ((voices & compare) != 0)
    {
        p.compareLoad (comparePair());
        p.comparePlay (payloadObject ({ { "slot", 1 }, { "position", 0.5 }, { "volume", 0.8 } }));
        p.compareLive (payloadObject ({ { "mode", 2 } }));
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    int blocks = 0;

    // Keeps every voice busy the way a page would: court updates every ~64 ms, effect sounds and
    // tones re-requested before they end. The requests are a few atomic writes each.
    const auto keepBusy = [&] {
        if (blocks % 6 == 0)
        {
            if ((voices & (soundscape | effects)) != 0)
                p.courtAudio (court);
            if ((voices & effects) != 0)
                for (int v = p.getPageVoicesStatus().sfxVoices; v < kibbo::CourtSfxBank::numVoices; ++v)
                    p.courtSfx (v % 2 == 0 ? "bell-one" : "bell-two");
            if ((voices & tone) != 0)
                p.gameTone (440.0 + blocks % 300);
        }
        ++blocks;
    };

    for (int i = 0; i < 100; ++i)
    {
        keepBusy();
        p.processBlock (block, midi);
    }

    const auto status = p.getPageVoicesStatus();
    if (status.preview.active != ((voices & preview) != 0) || status.compare.playing != ((voices & compare) != 0)
        || (status.soundscapeLevel > 0.1f) != ((voices & soundscape) != 0)
        || (status.sfxVoices == kibbo::CourtSfxBank::numVoices) != ((voices & effects) != 0)
        || status.toneSounding != ((voices & tone) != 0))
        state.SkipWithError ("the voices asked for are not the ones sounding");

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, random.nextFloat() * 0.6f - 0.3f);
        keepBusy();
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
