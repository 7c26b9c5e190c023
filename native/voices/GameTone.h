#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace kibbo
{
/** The mini games' event blip: a 70 ms sine at 80..1800 Hz with a soft swell-and-decay
    envelope, restarted from phase 0 by every trigger. */
class GameTone
{
public:
    //==============================================================================
    // Message thread

    /** Plays a tone at `frequency` limited to 80..1800 Hz (anything not finite counts as 0). */
    void trigger (double frequency) noexcept;

    double getRequestedFrequency() const noexcept { return requestedFrequency.load(); }

    /** Whether a tone sounded in the last block (published by the audio thread). */
    bool isSounding() const noexcept { return sounding.load (std::memory_order_relaxed); }

    //==============================================================================
    // prepareToPlay / releaseResources / bypass (never while render runs)

    void prepare (double hostSampleRate) noexcept { hostRate = hostSampleRate; }

    /** Ends a sounding tone at once. */
    void stop() noexcept;

    /** Forgets a trigger the audio thread has not taken yet. Any thread. */
    void clearTrigger() noexcept { triggered = false; }

    //==============================================================================
    // Audio thread

    void render (juce::AudioBuffer<float>& buffer) noexcept;

    /** Samples in one tone at the prepared rate. */
    int getToneLength() const noexcept { return std::max (1, (int) (hostRate * 0.07)); }

private:
    std::atomic<double> requestedFrequency { 440.0 };   // written by the message thread before `triggered`
    std::atomic<bool> triggered { false };              // set by the message thread, taken by the audio thread
    std::atomic<bool> sounding { false };               // written by the audio thread, read by anyone

    /** sin and cos of an angle that grows by a fixed step every sample (starting at 0). Over
        one 70 ms tone the rotation drifts by far less than the float output can show. */
    struct Phasor
    {
        double sine = 0.0, cosine = 1.0, stepSine = 0.0, stepCosine = 1.0;

        void advance() noexcept
        {
            const double next = sine * stepCosine + cosine * stepSine;
            cosine = cosine * stepCosine - sine * stepSine;
            sine = next;
        }
    };

    // Audio thread (and prepare/stop).
    double hostRate = 44100.0;
    double latchedFrequency = 440.0;
    Phasor carrier;   // the tone's phase, from 0 at each trigger
    Phasor swell;     // progress × π, for the swell-and-decay envelope
    int remaining = 0;
    int length = 1;
};
} // namespace kibbo
