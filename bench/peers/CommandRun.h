#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kibbo::peers
{
/** What one child process cost and said. */
struct CommandResult
{
    std::optional<double> cpuSeconds;  // user + system time of the child, from the kernel's own count
    juce::String output;               // everything it wrote to standard output
    juce::String problem;              // "not installed", or how it failed
};

/** The full path of `program` on PATH, or an empty string. */
juce::String findOnPath (const juce::String& program);

/** Runs `arguments` (the first one the program path) to its end with no shell in between and
    returns its CPU seconds from wait4's rusage; standard error stays ours. */
CommandResult runTimed (const juce::StringArray& arguments);
} // namespace kibbo::peers
