// kibbo-host: loads the built VST3 bundle through JUCE's VST3 hosting and checks it.
//
//   kibbo-host check <path/to/Kibbo Games.vst3>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

#include "CheckRunner.h"
#include "ConformanceChecks.h"
#include "PluginLoader.h"

int main (int argc, char* argv[])
{
    if (argc != 3 || juce::String (argv[1]) != "check")
    {
        std::cerr << "usage: kibbo-host check <bundle.vst3>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    kibbo::host::CheckRunner runner;

    try
    {
        kibbo::host::PluginLoader loader { juce::File { juce::String { argv[2] } } };
        kibbo::host::runConformanceChecks (runner, loader);
    }
    catch (const kibbo::host::CheckFailure& failure)
    {
        runner.run ("load the bundle", [&] { throw failure; });
    }

    return runner.finish();
}
