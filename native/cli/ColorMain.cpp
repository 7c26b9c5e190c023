// kibbo-color: the plug-in's colour effect over WAV and FLAC files, for batch work on stems.
//
//   kibbo-color IN OUT [--style warm|tape|air|grit] [--drive DB] [--tone DB] [--cutoff HZ]
//                      [--mix PERCENT] [--output DB] [--match] [--hq|--no-hq]
//
// The audio goes through KibboProcessor itself, so the parameters, the RMS match, the 2x path and
// the latency are the plug-in's own; only the file handling lives here.
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <iostream>

#include "cli/AudioFiles.h"
#include "cli/ColorOptions.h"
#include "cli/FileRenderer.h"
#include "cli/Progress.h"
#include "processor/KibboProcessor.h"

namespace
{
// Set by SIGINT or SIGTERM, read between blocks: the render stops and leaves no output behind.
volatile std::sig_atomic_t interrupted = 0;

void onSignal (int) { interrupted = 1; }

int fail (const juce::String& message, int status)
{
    std::cerr << "kibbo-color: " << message << std::endl;
    return status;
}

void setParameter (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    auto* parameter = tree.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void applyOptions (kibbo::KibboProcessor& processor, const kibbo::cli::ColorOptions& options)
{
    namespace params = kibbo::params;
    auto& tree = processor.getParameterTree();
    setParameter (tree, params::colorEnabled, 1.0f);
    setParameter (tree, params::colorDrive, options.driveDb);
    setParameter (tree, params::colorTone, options.toneDb);
    setParameter (tree, params::colorCutoff, options.cutoffHz);
    setParameter (tree, params::colorMix, options.mix);
    setParameter (tree, params::colorOutput, options.outputDb);
    setParameter (tree, params::colorStyle, (float) options.style);
    setParameter (tree, params::colorQuality, options.quality ? 1.0f : 0.0f);
    setParameter (tree, params::colorMatch, options.match ? 1.0f : 0.0f);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = kibbo::cli::parseCommandLine (args);

    if (parsed.help)
    {
        std::cout << kibbo::cli::usageText();
        return 0;
    }

    if (! parsed.options.has_value())
        return fail (parsed.error, 2);

    const auto& options = *parsed.options;
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto input = here.getChildFile (options.input);
    const auto output = here.getChildFile (options.output);

    auto source = kibbo::render::openSource (input, output);

    if (source.reader == nullptr)
        return fail (source.error, 1);

    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::KibboProcessor processor;
    applyOptions (processor, options);

    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);

    kibbo::render::RenderOutcome outcome;
    {
        kibbo::render::ProgressLine progress (output.getFileName(), source.reader->sampleRate);
        outcome = kibbo::render::renderFile (processor, *source.reader, output, [&] (juce::int64 done, juce::int64 total) {
            progress.update (done, total);
            return interrupted == 0;
        });

        if (outcome.error.isEmpty())
            progress.finish (source.reader->lengthInSamples, outcome.clippedSamples);
    }

    if (outcome.error.isNotEmpty())
        return fail (outcome.error, interrupted != 0 ? 130 : 1);

    return 0;
}
