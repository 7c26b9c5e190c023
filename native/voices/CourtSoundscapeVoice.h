#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

#include "voices/CourtAssets.h"
#include "voices/CourtAudioSettings.h"

namespace kibbo
{
/** The Zire Viraz ambience: the shared decoded soundscape as an endless loop with a crossfaded
    seam, at half the page's volume, balanced by the page's view. It plays only while the page
    keeps sending updates: each one keeps it alive for 0.8 seconds. */
class CourtSoundscapeVoice
{
public:
    /** `recording` may be empty (decoding failed): the voice then stays silent. */
    explicit CourtSoundscapeVoice (std::shared_ptr<const CourtSoundscape> recording);

    //==============================================================================
    // Message thread

    /** An update from the page; an inactive one switches the voice off. */
    void update (const CourtAudioSettings& settings) noexcept;

    /** The page has gone (editor closed): fade out. */
    void switchOff() noexcept { active = false; }

    /** Last stored values, for read-outs. */
    CourtAudioSettings getSettings() const noexcept;

    /** Smoothed level of the last block (published by the audio thread). */
    float getLevel() const noexcept { return publishedGain.load (std::memory_order_relaxed); }

    bool hasRecording() const noexcept { return recording != nullptr; }

    //==============================================================================
    // prepareToPlay (then reset), releaseResources, and the audio thread on bypass or offline
    // rendering: never while render runs.

    void prepare (double hostSampleRate) noexcept;

    /** Silent at once, switched off, and back to the start of the recording. */
    void reset() noexcept;

    //==============================================================================
    // Audio thread

    void render (juce::AudioBuffer<float>& buffer) noexcept;

private:
    float readInterpolated (double position, int channel) const noexcept;

    const std::shared_ptr<const CourtSoundscape> recording;   // read-only after construction

    // Written by the message thread (`active` also by reset), read by the audio thread per block.
    std::atomic<float> root { 130.8128f }, turn { 0.0f }, view { 0.0f }, motion { 0.0f },
                       echo { 0.0f }, power { 0.0f }, bells { 0.0f };
    std::atomic<float> volume { 0.35f };
    std::atomic<int> mode { 0 };
    std::atomic<bool> active { false };
    std::atomic<juce::int64> updates { 0 };           // counts active updates: the keep-alive pulse

    // Written by the audio thread each block, read by anyone.
    std::atomic<float> publishedGain { 0.0f };

    // Audio thread (and prepare/reset).
    double hostRate = 44100.0;
    double smoothing = 0.0004;                         // 60 ms one-pole
    double pan = 0.0;
    double gain = 0.0;
    double readPosition = 0.0;                         // in frames of the recording
    int keepAlive = 0;                                 // samples left before fading out
    juce::int64 lastSeenUpdate = 0;
};
} // namespace kibbo
