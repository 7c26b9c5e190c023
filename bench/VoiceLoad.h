#pragma once

// The page's voices sounding together, as a playing page keeps them: shared by the processor
// benchmark and the peer bench's in-process rows so both measure the same load.

#include <juce_core/juce_core.h>

#include "processor/KibboProcessor.h"

namespace kibbo::benchload
{
enum Voice { preview = 1, compare = 2, soundscape = 4, effects = 8, tone = 16, everyVoice = 31 };

void setParameter (KibboProcessor& p, const char* id, float value);

/** A stereo float clip of `seconds` at `clipRate`, as the page sends it for an audition. */
juce::var previewClip (double seconds, double clipRate, bool loop);

/** Starts the preview (a one-second beat loop at 44.1 kHz) and the compare player (an 8 s pair,
    mono 44.1 kHz against stereo 48 kHz, in listening mode 2) when `voices` asks for them. */
void startVoices (KibboProcessor& p, int voices);

/** What a playing page keeps sending, once per block: court updates about every 64 ms, effect
    sounds and game tones asked for again before they end. A few atomic writes each. */
class KeepBusy
{
public:
    explicit KeepBusy (int voicesToKeep);

    void beforeBlock (KibboProcessor& p);

private:
    int voices;
    int blocks = 0;
    juce::var court;
};

/** Whether exactly the voices in `voices` are sounding. */
bool soundingAsAsked (KibboProcessor& p, int voices);
} // namespace kibbo::benchload
