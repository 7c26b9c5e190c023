// kibbo-host: loads the built VST3 bundle through JUCE's VST3 hosting and checks it.
//
//   kibbo-host check <path/to/Kibbo Games.vst3 or .lv2> [--same-state-as <the other format's bundle>]
//   kibbo-host validate <path/to/Kibbo Games.vst3> [--seed N] [--editor] [--only TEXT]
//   kibbo-host process <path/to/Kibbo Games.vst3> IN OUT [--set id=value ...] [--state-out FILE]
//
// `check` is the quick conformance pass. `validate` is the long one: lifecycle, every sample
// rate and block size, parameter fuzzing during audio, state fuzzing, and with --editor (needs
// an X display) the editor opened and closed while audio runs. Every random choice follows the
// seed, which is printed at the start and on every failure line; --only runs the checks whose
// name contains TEXT. `process` renders a WAV or FLAC file through the bundle, the way kibbo-color
// renders it through the processor.
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

#include "CheckRunner.h"
#include "ConformanceChecks.h"
#include "EditorChecks.h"
#include "LifecycleChecks.h"
#include "ParameterFuzzChecks.h"
#include "PluginLoader.h"
#include "ProcessFile.h"
#include "ProcessingChecks.h"
#include "StateChecks.h"
#include "ValidationSupport.h"

namespace
{
int usage()
{
    std::cerr << "usage: kibbo-host check <bundle.vst3|bundle.lv2> [--same-state-as <bundle in the other format>]\n"
                 "       kibbo-host validate <bundle.vst3> [--seed N] [--editor] [--only TEXT]\n"
                 "       kibbo-host process <bundle.vst3> <in> <out> [--set id=value ...] [--state-out FILE]"
              << std::endl;
    return 2;
}

void validate (kibbo::host::CheckRunner& runner, kibbo::host::PluginLoader& loader, const kibbo::host::ValidationSettings& settings)
{
    using namespace kibbo::host;
    runLifecycleChecks (runner, loader, settings);
    runProcessingChecks (runner, loader, settings);
    runParameterFuzzChecks (runner, loader, settings);
    runStateChecks (runner, loader, settings);

    if (settings.editor)
        runEditorChecks (runner, loader, settings);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() >= 4 && args[0] == "process")
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return kibbo::host::processFile (juce::StringArray (args.begin() + 1, args.size() - 1));
    }

    if (args.size() < 2 || (args[0] != "check" && args[0] != "validate"))
        return usage();

    const bool validating = args[0] == "validate";
    kibbo::host::ValidationSettings settings;
    juce::String error;

    const bool crossFormat = ! validating && args.size() == 4 && args[2] == "--same-state-as";
    if (! validating && args.size() != 2 && ! crossFormat)
        return usage();

    if (validating && ! settings.parse (juce::StringArray (args.begin() + 2, args.size() - 2), error))
    {
        std::cerr << error << std::endl;
        return usage();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::host::CheckRunner runner;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    if (validating)
    {
        std::cout << "seed " << settings.seed << " (rerun with --seed " << settings.seed << ")" << std::endl;
        runner.setFailureNote ("seed " + juce::String (settings.seed));
        runner.setFilter (settings.only);
    }

    try
    {
        kibbo::host::PluginLoader loader { juce::File { args[1] } };

        if (validating)
            validate (runner, loader, settings);
        else
            kibbo::host::runConformanceChecks (runner, loader);

        if (crossFormat)
        {
            kibbo::host::PluginLoader other { juce::File { args[3] } };
            kibbo::host::runCrossFormatChecks (runner, loader, other);
        }
    }
    catch (const kibbo::host::CheckFailure& failure)
    {
        runner.run ("load the bundle", [&] { throw failure; });
    }

    if (validating)
        std::cout << "run time " << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1) << " s" << std::endl;

    return runner.finish();
}
