#pragma once

#include <juce_core/juce_core.h>

namespace kibbo::render
{
/** Shows how far a render has come on stderr: a bar redrawn in place when stderr is a terminal
    (at most ten times a second, so a fast render is not slowed by its own output), nothing
    while it runs otherwise; and in both cases one closing line. */
class ProgressLine
{
public:
    ProgressLine (juce::String label, double sampleRate);
    ~ProgressLine();

    void update (juce::int64 done, juce::int64 total);

    /** The closing line: what was written, how fast, and any clipping. */
    void finish (juce::int64 frames, juce::int64 clippedSamples);

private:
    void clear();

    juce::String label;
    double sampleRate;
    bool terminal;
    bool drawn = false;
    double started, lastDrawn = 0.0;
};
} // namespace kibbo::render
