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
#include "VoiceLoad.h"
#include "processor/KibboProcessor.h"

namespace
{
using namespace kibbo::peers;
using namespace kibbo::benchload;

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
    setParameter (p, kibbo::params::colorEnabled, row.colour ? 1.0f : 0.0f);
    if (row.colour)
    {
        setParameter (p, kibbo::params::colorDrive, 9.0f);
        setParameter (p, kibbo::params::colorTone, 1.5f);
        setParameter (p, kibbo::params::colorCutoff, 12000.0f);
        setParameter (p, kibbo::params::colorStyle, 0.0f);
        setParameter (p, kibbo::params::colorQuality, 1.0f);
        setParameter (p, kibbo::params::colorMatch, 1.0f);
    }
    p.prepareToPlay (benchRate, benchBlockSize);

    const int voices = row.voices ? everyVoice : 0;
    startVoices (p, voices);
    KeepBusy keepBusy (voices);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, benchBlockSize);
    const auto process = [&] (juce::AudioBuffer<float>& b) {
        keepBusy.beforeBlock (p);
        p.processBlock (b, midi);
    };

    const juce::AudioBuffer<float> warmUp (const_cast<float* const*> (noise.getArrayOfReadPointers()), 2, 0, (int) benchRate);
    timePass (warmUp, block, process);

    if (! soundingAsAsked (p, voices))
        return false;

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
