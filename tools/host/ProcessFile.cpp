/*
 * Renders one audio file through a plug-in bundle from the command line. The source is opened
 * before the plug-in is loaded, then the settings are applied, the message loop runs briefly, the
 * state is saved if asked for, and the render follows. Each handled failure ends in one line on
 * stderr and exit status 1.
 */
#include "ProcessFile.h"

#include "CheckRunner.h"
#include "HostedPlugin.h"
#include "HostedState.h"
#include "PluginLoader.h"
#include "cli/AudioFiles.h"
#include "cli/FileRenderer.h"
#include "cli/Progress.h"

#include <iostream>

namespace kibbo::host
{
namespace
{
// Returns the exit status so that callers can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << "kibbo-host: " << message << std::endl;
    return 1;
}

/** Applies every `--set id=value`; returns what was wrong with the first bad one. */
juce::String applySettings (juce::AudioPluginInstance& plugin, const juce::StringArray& settings)
{
    // Entries are expected in the same order as colourParameterIds(), because an id's position
    // there picks the parameter here.
    const auto parameters = colourParameters (plugin);

    for (int i = 0; i < settings.size(); ++i)
    {
        // Arguments must come in pairs, so a trailing --set without a value is refused as well.
        if (settings[i] != "--set" || i + 1 >= settings.size())
            return "expected --set id=value, not \"" + settings[i] + "\"";

        // Steps onto the value; the loop's own increment then moves to the next --set. Pairs
        // before a bad one stay applied, but the caller stops before rendering.
        const auto setting = settings[++i];
        // Without an "=" this yields the whole text, which the message below can then quote.
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false);
        const auto index = colourParameterIds().indexOf (id);

        if (! setting.containsChar ('=') || index < 0)
            return "no parameter \"" + id + "\" (ids: " + colourParameterIds().joinIntoString (", ") + ")";

        auto& parameter = *parameters[(size_t) index];
        // Splits at the first "=" only, so the value itself may contain more of them.
        setNormalised (parameter, parameter.getValueForText (setting.fromFirstOccurrenceOf ("=", false, false)));
    }

    return {};
}
} // namespace

int processFile (const juce::StringArray& args)
{
    if (args.size() < 3)
        return fail ("process needs BUNDLE IN OUT");

    const auto here = juce::File::getCurrentWorkingDirectory();
    // Relative paths start at the working directory; getChildFile takes an absolute path as it is.
    const auto input = here.getChildFile (args[1]), output = here.getChildFile (args[2]);
    auto source = render::openSource (input, output);

    if (source.reader == nullptr)
        return fail (source.error);

    try
    {
        PluginLoader loader { here.getChildFile (args[0]) };
        auto plugin = loader.createInstance (source.reader->sampleRate, render::blockSize);

        auto settings = juce::StringArray (args.begin() + 3, args.size() - 3);
        juce::File stateOut;
        // Takes the option and its path out, leaving just the --set pairs for applySettings.
        // Without a path it stays in the list and is refused there.
        if (const auto at = settings.indexOf ("--state-out"); at >= 0 && at + 1 < settings.size())
        {
            stateOut = here.getChildFile (settings[at + 1]);
            settings.removeRange (at, 2);
        }

        if (const auto error = applySettings (*plugin, settings); error.isNotEmpty())
            return fail (error);

        // The parameter echoes arrive through the message loop, as they would in a host.
        settle (10);

        // The plug-in's own blob for these settings, for moving them into another host or format.
        if (stateOut != juce::File() && ! stateOut.replaceWithText (processorState (*plugin).toBase64Encoding()))
            return fail ("could not write " + stateOut.getFullPathName());

        render::ProgressLine progress (output.getFileName(), source.reader->sampleRate);
        const auto outcome = render::renderFile (*plugin, *source.reader, output, [&] (juce::int64 done, juce::int64 total) {
            progress.update (done, total);
            return true;
        });

        // An empty error text means the render succeeded.
        if (outcome.error.isNotEmpty())
            return fail (outcome.error);

        progress.finish (source.reader->lengthInSamples, outcome.clippedSamples);
        return 0;
    }
    catch (const CheckFailure& failure)
    {
        // Failed expectations in the loader, such as a missing bundle, arrive here and become an
        // ordinary error exit.
        return fail (failure.reason);
    }
}
} // namespace kibbo::host
