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

    int getPassed() const noexcept { return passed; }
    int getFailed() const noexcept { return failed; }

    /** Prints "N passed, N failed" and returns the process exit code. */
    int finish() const;

private:
    int passed = 0, failed = 0;
};
} // namespace kibbo::host
