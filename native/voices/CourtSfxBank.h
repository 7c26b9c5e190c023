#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

#include "voices/CourtAssets.h"

namespace kibbo
{
/** The Zire Viraz effect sounds: up to twelve overlapping voices over the five shared clips,
    soft-limited below half scale. Requests cross from the message thread through a lock-free
    single-producer, single-consumer queue; each carries the generation it was made in, and one
    from an earlier enable period (or from before a reset) is dropped when drained. */
class CourtSfxBank
{
public:
    static constexpr int numVoices = 12;
    static constexpr int queueSlots = 32;   // at most 31 requests wait at once

    /** `assets` may be empty (decoding failed): every request is then refused. */
    explicit CourtSfxBank (std::shared_ptr<const CourtSfxAssets> assets);

    //==============================================================================
    // Message thread (the queue's only producer)

    /** An active `courtAudio` update: stores the volume and keeps the bank enabled. */
    void update (float volume) noexcept;

    /** An inactive update, or the page has gone: requests stop being accepted and those still
        waiting or sounding are released. */
    void disable() noexcept;

    /** Queues the sound named `id` (exact identifier); false when the name is unknown, there
        are no assets, the bank is disabled or the queue is full. */
    bool request (const juce::String& id) noexcept;

    bool hasAssets() const noexcept { return assets != nullptr; }
    bool isEnabled() const noexcept { return enabled.load(); }
    juce::int64 getGeneration() const noexcept { return generation.load(); }

    /** Voices sounding after the last block, and its smoothed master level (published by the
        audio thread). */
    int getActiveVoiceCount() const noexcept { return publishedVoices.load (std::memory_order_relaxed); }
    float getMasterLevel() const noexcept { return publishedMaster.load (std::memory_order_relaxed); }

    //==============================================================================
    // prepareToPlay (then reset), releaseResources, and the audio thread on bypass or offline
    // rendering: never while render runs.

    void prepare (double hostSampleRate) noexcept;

    /** Disabled, waiting requests made stale, every voice released at once. */
    void reset() noexcept;

    //==============================================================================
    // Audio thread (the queue's only consumer)

    void render (juce::AudioBuffer<float>& buffer) noexcept;

    /** Sound index of each voice, -1 when inactive (audio thread or a test on its thread). */
    std::array<int, numVoices> getVoiceSounds() const noexcept;

private:
    struct Request
    {
        int sound = 0;
        juce::int64 generation = 0;
    };

    struct Voice
    {
        int sound = 0;
        double position = 0.0;             // in frames of the clip
        double gain = 1.0;
        juce::int64 generation = 0;
        juce::uint64 startOrder = 0;
        bool active = false;
    };

    /** One clip as the render loop reads it; `gain` includes the 16-bit scale. */
    struct ClipReader
    {
        const int16_t* samples;
        int channels, rightChannel, frames;
        double step, attackScale, tailScale, gain;
    };

    static constexpr int chunkLength = 64;

    void addVoice (Voice& voice, const ClipReader& clip, juce::int64 currentGeneration, int n,
                   double* left, double* right) noexcept;
    void drainRequests (juce::int64 currentGeneration) noexcept;
    void startVoice (int sound, juce::int64 currentGeneration) noexcept;
    void publish (int activeVoices) noexcept;

    const std::shared_ptr<const CourtSfxAssets> assets;   // read-only after construction

    juce::AbstractFifo queue { queueSlots };               // producer: message thread; consumer: audio thread
    std::array<Request, queueSlots> requests;              // slot contents, owned by whichever side holds the slot

    // Written by the message thread (enabled and generation also by reset); read by the audio thread per block.
    std::atomic<bool> enabled { false };
    std::atomic<float> volume { 0.35f };
    std::atomic<juce::int64> generation { 0 };             // advanced on disable, re-enable and reset
    std::atomic<juce::int64> updates { 0 };                // counts active updates: the keep-alive pulse

    // Written by the audio thread each block, read by anyone.
    std::atomic<int> publishedVoices { 0 };
    std::atomic<float> publishedMaster { 0.0f };

    // Audio thread (and prepare/reset).
    std::array<Voice, numVoices> voices;
    double rate = 44100.0;                                 // max (host rate, 8000)
    double masterCoefficient = 0.0;                        // 10 ms one-pole
    double releaseStep = 0.0;                              // 20 ms linear release
    double master = 0.0;
    int keepAlive = 0;
    juce::int64 lastSeenUpdate = 0;
    juce::uint64 startCounter = 0;
};
} // namespace kibbo
