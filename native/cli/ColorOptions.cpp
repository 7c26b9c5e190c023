/*
 * Turns command-line words into a ColorOptions or a one-line refusal, and builds the help text.
 * Two tables describe the numeric options and the switches; readOption looks a word up in them and
 * stores the value through a pointer to member. Errors travel as strings, with empty meaning
 * success, and `seen` carries the settings already given from one option to the next.
 * parseCommandLine fills in the result's options last, so a refused line yields none.
 */
#include "cli/ColorOptions.h"

#include "cli/AudioFiles.h"
#include "processor/Parameters.h"

#include <charconv>

namespace kibbo::cli
{
namespace
{
/** A setting that takes a number: the option, the parameter it feeds, and how the command line
    writes it (mix is typed in percent, the parameter holds 0..1). */
struct NumberOption
{
    const char* name;
    // Refers to the parameter's own range, so the limits checked here and those printed in the
    // help follow any change to it.
    const params::FloatRange& range;
    const char* unit;
    // Typed units per parameter unit. With 100, a typed 35 is stored as 0.35, and limits of 0 to 1
    // are shown as 0 to 100.
    float scale;
    float ColorOptions::*member;
    const char* help;
};

// The help lists these in table order, and a new row is parsed and documented without further
// code.
const NumberOption numberOptions[] = {
    { "--drive", params::driveRange, "dB", 1.0f, &ColorOptions::driveDb, "drive" },
    { "--tone", params::toneRange, "dB", 1.0f, &ColorOptions::toneDb, "tone tilt" },
    { "--cutoff", params::cutoffRange, "Hz", 1.0f, &ColorOptions::cutoffHz, "high cut" },
    { "--mix", params::mixRange, "%", 100.0f, &ColorOptions::mix, "wet share" },
    { "--output", params::outputRange, "dB", 1.0f, &ColorOptions::outputDb, "output gain" },
};

/** A switch, and the setting it belongs to: --hq and --no-hq are one setting. */
struct SwitchOption
{
    const char* name;
    // The key recorded in `seen`. Because --hq and --no-hq share one, giving both is refused as a
    // repeat instead of letting the last one win.
    const char* setting;
    bool ColorOptions::*member;
    bool value;
};

const SwitchOption switchOptions[] = {
    { "--match", "match", &ColorOptions::match, true },
    { "--hq", "quality", &ColorOptions::quality, true },
    { "--no-hq", "quality", &ColorOptions::quality, false },
};

juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

juce::String shortNumber (double value) { return juce::String::formatted ("%g", value); }

/** The whole text as a finite decimal number, the same in every locale. */
std::optional<double> readNumber (const juce::String& text)
{
    // Kept in a local because `end` points into it and is compared with its end below.
    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);

    // The parse must use up the whole text: "6dB" stops at the d and "1,5" at the comma, so both
    // are refused. from_chars also accepts "inf" and "nan", which is why the finite test is
    // needed.
    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String readNumberOption (const NumberOption& option, const juce::String& text, ColorOptions& options)
{
    const auto number = readNumber (text);

    if (! number.has_value())
        return juce::String (option.name) + " needs a number in " + option.unit + ", not " + quoted (text);

    // The limits are converted to typed units, so the comparison and the message use the numbers
    // the user sees. Both ends are allowed.
    const double low = option.range.min * option.scale, high = option.range.max * option.scale;

    if (*number < low || *number > high)
        return juce::String (option.name) + " must be between " + shortNumber (low) + " and " + shortNumber (high) + " "
             + option.unit + ", not " + text;

    // Reached after every check, so a refused value leaves the options as they were.
    options.*option.member = (float) (*number / option.scale);
    return {};
}

juce::String readStyle (const juce::String& text, ColorOptions& options)
{
    // The position in styleNames is the style's value, so the order of that list matters. Case is
    // ignored.
    for (size_t i = 0; i < params::styleNames.size(); ++i)
    {
        if (text.equalsIgnoreCase (params::styleNames[i]))
        {
            options.style = (int) i;
            return {};
        }
    }

    return "--style must be warm, tape, air or grit, not " + quoted (text);
}

/** Reads one option at args[i] (advancing i past a separate value); returns the error, if any. */
juce::String readOption (const juce::StringArray& args, int& i, ColorOptions& options, juce::StringArray& seen)
{
    // This reference stays on the option's own word even when `value` below moves i on to the next
    // one.
    const auto& arg = args[i];
    // Without an equals sign this is the whole word; "--drive=6" gives "--drive".
    const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
    const bool inlineValue = arg.containsChar ('=');

    // Checks and records in one step, so it must run once per option read. Numeric options and
    // --style use their own name as the key.
    const auto settingOnce = [&] (const juce::String& setting) -> juce::String {
        if (seen.contains (setting))
            return name + " repeats an earlier setting";
        seen.add (setting);
        return {};
    };

    // A separate value is taken whatever it looks like, so "--drive -6" reads -6 as the value and
    // not as an option. Leaving i on the used word lets the caller's loop step past it. "--drive="
    // yields an empty text, which the number reader then refuses.
    const auto value = [&] (juce::String& text) -> juce::String {
        if (inlineValue)
            text = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < args.size())
            text = args[++i];
        else
            return name + " needs a value";
        return {};
    };

    for (const auto& option : switchOptions)
    {
        if (name != option.name)
            continue;
        if (inlineValue)
            return name + " takes no value";
        if (auto error = settingOnce (option.setting); error.isNotEmpty())
            return error;
        options.*option.member = option.value;
        return {};
    }

    juce::String text;

    for (const auto& option : numberOptions)
    {
        if (name != option.name)
            continue;
        // Repeats are reported before the value is fetched, so a second --drive at the end of the
        // line is called a repeat and not a missing value.
        if (auto error = settingOnce (name); error.isNotEmpty())
            return error;
        if (auto error = value (text); error.isNotEmpty())
            return error;
        return readNumberOption (option, text, options);
    }

    if (name == "--style")
    {
        if (auto error = settingOnce (name); error.isNotEmpty())
            return error;
        if (auto error = value (text); error.isNotEmpty())
            return error;
        return readStyle (text, options);
    }

    return "unknown option " + quoted (name);
}
} // namespace

// Takes the numeric defaults from the parameter ranges, so an option left out matches the plug-in;
// the remaining defaults are set in the struct.
ColorOptions::ColorOptions()
    : driveDb (params::driveRange.defaultValue),
      toneDb (params::toneRange.defaultValue),
      cutoffHz (params::cutoffRange.defaultValue),
      mix (params::mixRange.defaultValue),
      outputDb (params::outputRange.defaultValue)
{
}

ParsedCommandLine parseCommandLine (const juce::StringArray& args)
{
    ParsedCommandLine result;

    // A separate pass, so that help is shown even when an earlier word would be refused. It stops
    // at "--", after which "--help" is a file name.
    for (const auto& arg : args)
    {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
        {
            result.help = true;
            return result;
        }
    }

    ColorOptions options;
    juce::StringArray files, seen;
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Just the first "--" ends the options; a second one is taken as a file name.
        if (! optionsEnded && arg == "--")
        {
            // From here on, names that begin with a dash are accepted as files.
            optionsEnded = true;
        }
        else if (! optionsEnded && arg.startsWith ("-") && arg.length() > 1)
        {
            // readOption may advance i past a separate value, which is why this loop uses an
            // index.
            if (auto error = readOption (args, i, options, seen); error.isNotEmpty())
            {
                result.error = error;
                return result;
            }
        }
        else if (files.size() < 2)
        {
            // A lone "-" also lands here as a file name. Files and options may be mixed; the first
            // file is the input and the second the output.
            files.add (arg);
        }
        else
        {
            result.error = "unexpected argument " + quoted (arg) + ": give one input and one output file";
            return result;
        }
    }

    // The count is tested before the names are used. The path may still be relative, so the File
    // is made without JUCE's check for an absolute path; its extension is all that is needed here.
    if (files.size() < 2)
        result.error = files.isEmpty() ? "missing input and output files" : "missing output file";
    else if (files[0].isEmpty() || files[1].isEmpty())
        result.error = "a file name is empty";
    else if (render::formatForOutput (juce::File::createFileWithoutCheckingPath (files[1])) == nullptr)
        result.error = render::unsupportedOutput (files[1]);

    if (result.error.isNotEmpty())
        return result;

    options.input = files[0];
    options.output = files[1];
    result.options = options;
    return result;
}

juce::String usageText()
{
    juce::String text ("usage: kibbo-color IN OUT [options]\n"
                       "\n"
                       "Runs the Kibbo Games colour effect over a WAV or FLAC file, exactly as the plug-in\n"
                       "would with the same settings, and writes OUT (.wav or .flac, chosen by its name).\n"
                       "The output lines up with the input sample for sample and keeps its length, channels,\n"
                       "sample rate and bit depth (FLAC holds 16 or 24 bits; 32-bit WAV is written as float).\n"
                       "Mono files are coloured as the plug-in colours a mono track. IN is never\n"
                       "overwritten; OUT is replaced only once it is complete.\n"
                       "\n"
                       "options (the plug-in's defaults in brackets; values snap to the plug-in's steps):\n"
                       "  --style warm|tape|air|grit   saturation style [warm]\n");

    for (const auto& option : numberOptions)
    {
        // Two spaces and 29 padded characters put the descriptions at column 31, in line with the
        // fixed text around them. A scale of 100 selects the word PERCENT, since the unit's sign
        // would read poorly as a placeholder.
        const auto left = juce::String (option.name) + " " + (option.scale == 100.0f ? juce::String ("PERCENT") : juce::String (option.unit).toUpperCase());
        text << "  " << left.paddedRight (' ', 29) << option.help << ", " << shortNumber (option.range.min * option.scale) << " to "
             << shortNumber (option.range.max * option.scale) << " " << option.unit << " ["
             << shortNumber (option.range.defaultValue * option.scale) << "]\n";
    }

    // The switches are written out by hand, so a new row in switchOptions needs a line here too.
    text << "  --match                      match the input's RMS level [off]\n"
            "  --hq / --no-hq               2x oversampled path [on]\n"
            "  -h, --help                   show this text\n"
            "\n"
            "Exit status: 0 when OUT was written, 1 when it was not, 2 for a bad command line.\n";
    return text;
}
} // namespace kibbo::cli
