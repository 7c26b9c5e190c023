// kibbo-peer-voices: the rows of the peer bench that a plain VST3 host cannot produce. The page's
// voices only sound when the page asks over the editor bridge, so these rows drive our processor
// in-process, the way the page's requests reach it, on the same noise file and through the same
// timed loop as the hosted rows.
//
//   kibbo-peer-voices <noise.wav> <passes>
//
// Prints one line per row: label, thread CPU seconds, process CPU seconds (medians), tab-separated.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

#include "BlockFeed.h"
#include "processor/KibboProcessor.h"

namespace
{
using namespace kibbo::peers;

void set (kibbo::KibboProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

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

/** A one-second stereo float loop at 44.1 kHz, as the duel sends an audition (resampled on play). */
juce::var previewLoop()
{
    const int frames = 44100;
    juce::MemoryOutputStream bytes ((size_t) frames * 8);
    juce::Random random (3);
    for (int i = 0; i < frames * 2; ++i)
        bytes.writeFloat (random.nextFloat() * 0.6f - 0.3f);
    return payloadObject ({ { "data", base64Of (bytes) }, { "frames", frames }, { "channels", 2 },
                            { "sampleRate", 44100.0 }, { "loop", true }, { "bpm", 128.0 } });
}

/** An A/B pair of 8 s: mono 44.1 kHz against stereo 48 kHz, so both resampling paths run. */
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

struct Row
{
    const char* label;
    bool colour;  // colour on at 2x with match (Warm), else off
    bool voices;  // every page voice sounding
};

/** Runs one row on a fresh processor; false when the voices asked for are not all sounding. */
bool measureRow (const Row& row, const juce::AudioBuffer<float>& noise, int passes, PassCost& median)
{
    kibbo::KibboProcessor p;
    set (p, kibbo::params::colorEnabled, row.colour ? 1.0f : 0.0f);
    if (row.colour)
    {
        set (p, kibbo::params::colorDrive, 9.0f);
        set (p, kibbo::params::colorTone, 1.5f);
        set (p, kibbo::params::colorCutoff, 12000.0f);
        set (p, kibbo::params::colorStyle, 0.0f);
        set (p, kibbo::params::colorQuality, 1.0f);
        set (p, kibbo::params::colorMatch, 1.0f);
    }
    p.prepareToPlay (benchRate, benchBlockSize);

    const auto court = payloadObject ({ { "active", true }, { "mode", 2 }, { "volume", 0.8 }, { "view", 0.4 } });
    if (row.voices)
    {
        p.previewSample (previewLoop());
        p.compareLoad (comparePair());
        p.comparePlay (payloadObject ({ { "slot", 1 }, { "position", 0.5 }, { "volume", 0.8 } }));
        p.compareLive (payloadObject ({ { "mode", 2 } }));
    }

    // What a playing page keeps sending: court updates about every 64 ms, effect sounds and game
    // tones asked for again before they end. Each is a few atomic writes on this thread.
    int blocks = 0;
    const auto keepBusy = [&] {
        if (row.voices && blocks % 6 == 0)
        {
            p.courtAudio (court);
            for (int v = p.getPageVoicesStatus().sfxVoices; v < kibbo::CourtSfxBank::numVoices; ++v)
                p.courtSfx (v % 2 == 0 ? "bell-one" : "bell-two");
            p.gameTone (440.0 + blocks % 300);
        }
        ++blocks;
    };

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, benchBlockSize);
    const auto process = [&] (juce::AudioBuffer<float>& b) {
        keepBusy();
        p.processBlock (b, midi);
    };

    const juce::AudioBuffer<float> warmUp (const_cast<float* const*> (noise.getArrayOfReadPointers()), 2, 0, (int) benchRate);
    timePass (warmUp, block, process);

    if (row.voices)
    {
        const auto status = p.getPageVoicesStatus();
        if (! status.preview.active || ! status.compare.playing || status.soundscapeLevel <= 0.1f
            || status.sfxVoices != kibbo::CourtSfxBank::numVoices || ! status.toneSounding)
            return false;
    }

    std::vector<PassCost> costs;
    for (int i = 0; i < passes; ++i)
        costs.push_back (timePass (noise, block, process));
    median = medianOf (costs);
    p.releaseResources();
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: kibbo-peer-voices <noise.wav> <passes>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (juce::String::fromUTF8 (argv[1]))));
    if (reader == nullptr || reader->numChannels != 2 || reader->sampleRate != benchRate)
    {
        std::cerr << "kibbo-peer-voices: " << argv[1] << " is not 48 kHz stereo audio" << std::endl;
        return 1;
    }
    juce::AudioBuffer<float> noise (2, (int) reader->lengthInSamples);
    reader->read (&noise, 0, noise.getNumSamples(), 0, true, true);
    const int passes = std::max (1, juce::String (argv[2]).getIntValue());

    const Row rows[] = { { "effect off", false, false },
                         { "effect off, every page voice", false, true },
                         { "on 2x + match (Warm), every page voice", true, true } };

    for (const auto& row : rows)
    {
        PassCost median;
        if (! measureRow (row, noise, passes, median))
        {
            std::cerr << "kibbo-peer-voices: not every page voice is sounding in \"" << row.label << "\"" << std::endl;
            return 1;
        }
        std::cout << row.label << '\t' << median.thread << '\t' << median.process << std::endl;
    }
    return 0;
}
