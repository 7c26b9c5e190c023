/*
 * Draws a render's progress on stderr and sums it up at the end. Each update overwrites the same
 * line, and drawn remembers that a bar is on screen, so finish and the destructor erase one only
 * if it is there. Whether stderr is a terminal is asked once, at construction, which also starts
 * the clock for the reported speed.
 */
#include "cli/Progress.h"

#include <iostream>
#include <unistd.h>

namespace kibbo::render
{
namespace
{
constexpr int barWidth = 30;
constexpr double redrawSeconds = 0.1;

double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

// Minutes do not roll over into hours: 3725.9 seconds reads as 62:05.
juce::String clock (double seconds)
{
    const auto whole = (int) seconds;
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

ProgressLine::ProgressLine (juce::String labelToShow, double rate)
    : label (std::move (labelToShow)), sampleRate (rate), terminal (::isatty (STDERR_FILENO) != 0), started (now())
{
}

ProgressLine::~ProgressLine()
{
    // A render that ends without finish leaves no bar standing in front of the next output.
    clear();
}

void ProgressLine::update (juce::int64 done, juce::int64 total)
{
    // total is a divisor below, so an empty file draws nothing. The time test can also swallow the
    // last update, so the bar need not reach 100%.
    if (! terminal || total <= 0 || now() - lastDrawn < redrawSeconds)
        return;

    lastDrawn = now();
    const double fraction = (double) done / (double) total;
    const int filled = juce::roundToInt (fraction * barWidth);
    std::cerr << "\r" << label << " [" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", barWidth - filled)
              << "] " << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
              << clock ((double) done / sampleRate) << " of " << clock ((double) total / sampleRate) << std::flush;
    drawn = true;
}

void ProgressLine::clear()
{
    // Back to the first column, then the terminal sequence that erases to the end of the line.
    if (drawn)
        std::cerr << "\r\x1b[K" << std::flush;
    drawn = false;
}

void ProgressLine::finish (juce::int64 frames, juce::int64 clippedSamples)
{
    clear();
    const double audio = (double) frames / sampleRate;
    // The floor of one millisecond keeps the speed below from dividing by zero.
    const double took = std::max (now() - started, 1.0e-3);
    std::cerr << "wrote " << label << ": " << juce::String (audio, 1) << " s of audio in " << juce::String (took, 2) << " s ("
              << juce::roundToInt (audio / took) << "x real time)";

    if (clippedSamples > 0)
        std::cerr << "; " << clippedSamples << " samples clipped at full scale";

    std::cerr << std::endl;
}
} // namespace kibbo::render
