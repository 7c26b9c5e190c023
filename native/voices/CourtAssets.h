#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kibbo
{
/** A decoded court recording (the soundscape, or one effect sound): 16-bit samples interleaved
    by frame. Read-only once built, shared by every processor in the process. */
struct CourtSoundscape
{
    double sampleRate = 44100.0;
    int channels = 1;                 // 1 or 2
    int frames = 0;
    std::vector<int16_t> samples;

    /** Sample of `frame` in `channel` as a float in -1..1 (no bounds check). */
    float at (int frame, int channel) const noexcept
    {
        return (float) samples[(size_t) frame * (size_t) channels + (size_t) channel] * (1.0f / 32768.0f);
    }
};

/** One court effect sound: its page identifier, its embedded file and its fixed level. */
struct CourtSfxSound
{
    const char* id;
    const char* fileName;
    float gain;
};

/** The five effect sounds, in the order the bank indexes them. */
inline constexpr std::array<CourtSfxSound, 5> courtSfxSounds { {
    { "footstep", "footstep.wav", 0.30f },
    { "turn-red", "turn-red.wav", 0.56f },
    { "turn-orange", "turn-orange.wav", 0.56f },
    { "bell-one", "bell-one.wav", 0.72f },
    { "bell-two", "bell-two.wav", 0.72f },
} };

/** All five effect sounds, or none: the bank never plays a partial set. */
struct CourtSfxAssets
{
    std::array<std::shared_ptr<const CourtSoundscape>, courtSfxSounds.size()> clips;
};

/** Bytes of an embedded file (not owned); null when there is no such file. */
struct AssetBytes
{
    const void* data = nullptr;
    size_t size = 0;
};

/** Finds an embedded file by its original name. */
using AssetLookup = std::function<AssetBytes (const char* fileName)>;

//==============================================================================
// Decoders: pure functions of the bytes, any thread.

/** "soundscape.mp3": passes the MP3 stream check first, then decodes in place (no copy of the
    file) into at most ten minutes of 16-bit samples; nothing on any failure. */
std::shared_ptr<const CourtSoundscape> decodeCourtSoundscape (AssetBytes mp3);

/** One effect sound: a WAV of at most ten seconds; nothing on any failure. */
std::shared_ptr<const CourtSoundscape> decodeCourtSfxClip (AssetBytes wav);

/** The five effect sounds found through `find`; nothing if any one is missing or broken. */
std::shared_ptr<const CourtSfxAssets> decodeCourtSfxAssets (const AssetLookup& find);

//==============================================================================
// Process-wide caches: the first processor decodes, later ones share the result while any
// holder is alive. Called while a processor is constructed (message thread).

std::shared_ptr<const CourtSoundscape> sharedCourtSoundscape (const AssetLookup& find);
std::shared_ptr<const CourtSfxAssets> sharedCourtSfxAssets (const AssetLookup& find);
} // namespace kibbo
