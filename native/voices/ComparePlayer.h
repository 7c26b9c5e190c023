#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "voices/HandoverSlot.h"

namespace kibbo
{
/** The loaded A/B pair. Built and freed on the message thread; the play state below
    `duration` belongs to the audio thread and is only read under the compare lock. */
struct CompareClips
{
    std::array<std::vector<float>, 2> samples;         // interleaved by frame, within -1..1
    std::array<int, 2> channels { 1, 1 };
    std::array<int, 2> frames { 0, 0 };
    std::array<double, 2> sampleRate { 44100.0, 44100.0 };
    double duration = 0.0;                             // common loop length in seconds, 0.25..30

    double position = 0.0;                             // common play position in seconds
    int currentSlot = 0;
    int pendingSlot = -1;                              // slot to fade to, -1 for none
    bool playing = false;
    bool stopping = false;
    float fade = 0.0f;
    float volume = 0.8f;                               // copy of the requested volume, per block
};

/** The reference workspace's looping A/B player: both slots read at the same position in
    seconds, each at its own rate; 8 ms fades for starts, switches and stops; in the live modes
    the track is ducked while the reference is heard. */
class ComparePlayer
{
public:
    ComparePlayer() = default;

    //==============================================================================
    // Message thread

    /** A pair from a `compareLoad` payload, or nothing when any limit is broken. */
    static std::unique_ptr<CompareClips> fromPayload (const juce::var& payload);

    /** Installs a new pair (silent until the next play); false leaves the current pair as it was. */
    bool load (const juce::var& payload);

    void play (const juce::var& payload) noexcept;     // `slot`, `position`, `volume`
    void select (const juce::var& payload) noexcept;   // `slot`
    void setVolume (const juce::var& payload) noexcept;// `volume`
    void setLive (const juce::var& payload) noexcept;  // `mode`
    void setLiveMode (int mode) noexcept;              // limited to 0..2

    /** Posts a stop (an 8 ms fade) and returns to listening mode 0. Any thread. */
    void stop() noexcept;

    /** releaseResources: drops pending requests and frees the pair. */
    void unload();

    struct Status
    {
        bool loaded = false;
        bool playing = false;
        bool stopping = false;
        int currentSlot = 0;
        int pendingSlot = -1;
        double position = 0.0;    // seconds
        double duration = 0.0;
        float fade = 0.0f;
        int liveMode = 0;
    };

    /** Enters the compare lock briefly, like a load. */
    Status getStatus() const;

    //==============================================================================
    // prepareToPlay

    void prepare (double hostSampleRate) noexcept;

    //==============================================================================
    // Audio thread

    /** Adds the playing slot to the buffer and, in the live modes, scales the track first. */
    void render (juce::AudioBuffer<float>& buffer) noexcept;

private:
    void renderPair (CompareClips& pair, juce::AudioBuffer<float>& buffer) noexcept;

    HandoverSlot<std::unique_ptr<CompareClips>> slot;

    // Requests: written by the message thread (stop and mode also by the audio thread on bypass
    // or offline rendering); consumed by the audio thread once per block.
    std::atomic<bool> startRequest { false };          // comparePlay pending
    std::atomic<bool> stopRequest { false };           // compareStop pending
    std::atomic<int> requestedSlot { 0 };              // slot for the next start, 0..1
    std::atomic<double> requestedPosition { 0.0 };     // seconds for the next start, 0..30
    std::atomic<int> pendingSelection { -1 };          // slot for the next switch, -1 for none
    std::atomic<double> volume { 0.8 };                // 0..1
    std::atomic<int> liveMode { 0 };                   // 0 plain, 1 track, 2 reference

    // Audio thread only (prepare: prepareToPlay).
    double hostRate = 44100.0;
    float duck = 0.0f;                                 // how far the track is replaced by the reference
    int latchedMode = 0;                               // mode in force when a stop began
};
} // namespace kibbo
