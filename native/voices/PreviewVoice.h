#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

#include "voices/HandoverSlot.h"

namespace kibbo
{
/** One audition clip. Built whole on the message thread (or the clip decoder's thread), then
    handed over; from then on the play state below `active` belongs to the audio thread and is
    only read under the preview lock. */
struct Preview
{
    std::vector<float> samples;   // interleaved by frame, each within -1..1
    int channels = 1;             // 1 or 2
    int frames = 0;
    double sampleRate = 44100.0;  // the clip's own rate, 8000..192000

    double position = 0.0;        // read position in source frames
    double beatPosition = 0.0;    // host samples since the last beat restart
    double bpm = 120.0;           // tempo of beat loops when the host has none, 20..400
    float gain = 1.0f;            // fade level
    bool loop = false;
    bool loopClip = false;        // true: wrap over the whole clip; false: restart on every beat
    bool active = true;
};

/** The audition voice: plays one clip at a time through the plug-in's output, resampled to the
    host rate, once or looped over the clip or on the beat, fading out over 128 samples on stop. */
class PreviewVoice
{
public:
    //==============================================================================
    // Message thread (fromPayload and fromFile also on any other thread: they touch no voice)

    /** A clip from a `previewSample` payload, or nothing when the payload breaks its limits. */
    static std::shared_ptr<Preview> fromPayload (const juce::var& payload);

    /** A clip decoded from an audio file of the sound collection, its samples scaled by `gain`
        (limited to 0..1) and looping over the whole clip when `loop` is set; nothing when the
        file is missing, too large, unreadable or of an unsupported shape. */
    static std::shared_ptr<Preview> fromFile (const juce::File& file, double gain, bool loop);

    /** Makes the clip current from its first frame at full level; an empty pointer is ignored. */
    void install (std::shared_ptr<Preview> preview);

    /** Lets the current clip fade out. */
    void stop() noexcept { running = false; }

    struct Status
    {
        bool installed = false;   // a clip is in the slot
        bool active = false;      // that clip is still producing sound (or about to)
        bool running = false;     // previewRunning: not stopped
        double position = 0.0;    // read position in source frames
        float gain = 0.0f;
    };

    /** Enters the preview lock briefly, like an install. */
    Status getStatus() const;

    //==============================================================================
    // prepareToPlay

    void prepare (double hostSampleRate) noexcept { hostRate = hostSampleRate; }

    //==============================================================================
    // Audio thread

    /** Adds the current clip to the buffer. `hostBpm` is the host's tempo, 0 when it has none. */
    void render (juce::AudioBuffer<float>& buffer, double hostBpm) noexcept;

    /** Offline rendering: stop, and silence the clip at once when the lock is free. */
    void silenceNow() noexcept;

private:
    void renderClip (Preview& preview, juce::AudioBuffer<float>& buffer, double hostBpm) const noexcept;

    HandoverSlot<std::shared_ptr<Preview>> slot;
    std::atomic<bool> running { false };   // previewRunning: set by installs, cleared by stop (any thread); read by the audio thread each block
    double hostRate = 44100.0;             // written by prepareToPlay, read by the audio thread
};
} // namespace kibbo
