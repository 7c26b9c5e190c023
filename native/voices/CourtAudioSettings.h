#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
/** One `courtAudio` update from the Zire Viraz page, every value already limited. */
struct CourtAudioSettings
{
    bool active = false;
    int mode = 1;               // 2: the soundscape is audible; 1: silent
    float volume = 0.35f;       // 0..1
    float view = 0.0f;          // -100..100, stereo balance of the soundscape
    float root = 130.8128f;     // 80..300, kept for the page's sake only
    float turn = 0.0f;          // -100..100, kept only
    float motion = 0.0f;        // never read from the page
    float echo = 0.0f;          // 0..1, kept only
    float power = 0.0f;         // 0..1, kept only
    float bells = 0.0f;         // 0..3, kept only
};

/** Reads a `courtAudio` payload: each key limited to its range; a missing or non-finite key
    takes its default. When `active` is false nothing else is read. */
CourtAudioSettings readCourtAudio (const juce::var& payload);
} // namespace kibbo
