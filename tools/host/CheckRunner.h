#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kibbo::host
{
/** Thrown by a check to fail it with a readable reason. */
struct CheckFailure
{
    juce::String reason;
};

inline void expect (bool condition, const juce::String& reason)
{
    if (! condition)
        throw CheckFailure { reason };
}

/** Runs named checks one after another, printing one line per check and the totals. */
class CheckRunner
{
public:
    void run (const juce::String& name, const std::function<void()>& check);

    /** Runs only the checks whose name contains `text` (empty: all of them). */
    void setFilter (const juce::String& text) { filter = text; }

    /** Figures the running check wants shown on its line (joined with "; "). */
    void addDetail (const juce::String& detail) { details.add (detail); }

    /** Appended to every failure line from now on, e.g. the random seed that reproduces it. */
    void setFailureNote (const juce::String& note) { failureNote = note; }

    int getPassed() const noexcept { return passed; }
    int getFailed() const noexcept { return failed; }

    /** Prints "N passed, N failed" and returns the process exit code. */
    int finish() const;

private:
    juce::String suffix() const;

    int passed = 0, failed = 0;
    juce::String failureNote, filter;
    juce::StringArray details;   // of the check that runs now
};
} // namespace kibbo::host
