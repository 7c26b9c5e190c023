#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kibbo::cli
{
/** What one kibbo-color command line asks for, in the parameters' own units (mix 0..1).
    Every setting left out keeps the plug-in's default, except the effect, which is on. */
struct ColorOptions
{
    juce::String input, output;
    int style = 0;
    float driveDb, toneDb, cutoffHz, mix, outputDb;
    bool match = false;
    bool quality = true;

    ColorOptions();
};

/** A command line read: the options, or help asked for, or the one-line reason it is refused. */
struct ParsedCommandLine
{
    std::optional<ColorOptions> options;
    bool help = false;
    juce::String error;
};

/** Reads the arguments after the program's name. Values are checked against the parameters'
    ranges and refused, never limited, so a typo cannot quietly render something else. */
ParsedCommandLine parseCommandLine (const juce::StringArray& args);

/** The text --help prints. */
juce::String usageText();
} // namespace kibbo::cli
