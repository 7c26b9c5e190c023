/*
 * Turns embedded MP3 and WAV bytes into 16-bit clips that processors share. Each decoder opens a
 * reader directly on the bytes, tests its reported format and length, and then converts the audio
 * block by block; a failed step gives null instead of a partial clip. The shared functions at the
 * end put a process-wide cache in front of the decoders, so the lookup and decoding run when no
 * live copy exists.
 */
#include "voices/CourtAssets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <mutex>

#include "voices/Mp3StreamCheck.h"
#include "voices/PcmPayload.h"

namespace kibbo
{
namespace
{
constexpr int readBlockFrames = 4096;
constexpr double maxSoundscapeSeconds = 600.0;
constexpr double maxSfxSeconds = 10.0;
constexpr size_t smallestWavBytes = 43;   // anything this short cannot hold a header and a sample

/** Reads `frames` frames of `channels` channels into 16-bit samples; false when a read fails. */
bool readAsInt16 (juce::AudioFormatReader& reader, int frames, int channels, std::vector<int16_t>& samples)
{
    samples.resize ((size_t) frames * (size_t) channels);
    juce::AudioBuffer<float> block (channels, readBlockFrames);

    // Going through a fixed block keeps the float copy at 4096 frames, however long the recording
    // is; the last block may be shorter.
    for (int start = 0; start < frames; start += readBlockFrames)
    {
        const int n = std::min (readBlockFrames, frames - start);

        if (! reader.read (&block, 0, n, start, true, channels > 1))
            return false;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* source = block.getReadPointer (ch);
            // Scaling by 32767 keeps +1.0 within int16_t, where 32768 would overflow. A sample of
            // 0.5 gives 16383.5, stored as 16384.
            for (int i = 0; i < n; ++i)
                samples[(size_t) (start + i) * (size_t) channels + (size_t) ch] = (int16_t) std::lround (sanitiseSample (source[i]) * 32767.0f);
        }
    }

    return true;
}

/** A reader over bytes that stay where they are (the embedded data lives for the whole process). */
std::unique_ptr<juce::AudioFormatReader> openInPlace (juce::AudioFormat& format, AssetBytes bytes)
{
    // The final argument has the stream deleted if no reader can be created; otherwise the reader
    // owns it.
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes.data, bytes.size, false), true));
}

// The null test must come first, as the rest reads through the pointer. The length limit follows
// the file's own rate: ten seconds at 48000 Hz allows 480000 frames. It runs before the sample
// memory is reserved.
bool plausibleReader (const juce::AudioFormatReader* reader, double maxSeconds) noexcept
{
    return reader != nullptr
        && reader->sampleRate >= 8000.0
        && reader->numChannels >= 1
        && reader->lengthInSamples >= 1
        && (double) reader->lengthInSamples <= reader->sampleRate * maxSeconds;
}

// Holds its asset weakly, so the memory goes when the last processor lets go and a later call
// loads it again. A failed load leaves nothing cached and is retried on the next call.
template <typename Asset>
class ProcessWideCache
{
public:
    template <typename Load>
    std::shared_ptr<const Asset> get (Load&& load)
    {
        // Held during the load too, so a second caller waits for the first result instead of
        // decoding the same file again.
        const std::lock_guard<std::mutex> hold (mutex);

        if (auto live = cached.lock())
            return live;

        auto fresh = load();
        cached = fresh;
        return fresh;
    }

private:
    std::mutex mutex;                      // taken only while a processor is constructed
    std::weak_ptr<const Asset> cached;     // guarded by `mutex`
};
} // namespace

std::shared_ptr<const CourtSoundscape> decodeCourtSoundscape (AssetBytes mp3)
{
    if (mp3.data == nullptr)
        return {};

    const auto scan = checkMp3Stream (mp3.data, mp3.size);

    if (! scan.valid)
        return {};

    juce::MP3AudioFormat format;
    const auto reader = openInPlace (format, mp3);

    if (! plausibleReader (reader.get(), maxSoundscapeSeconds))
        return {};

    auto clip = std::make_shared<CourtSoundscape>();
    clip->sampleRate = reader->sampleRate;
    // The scan and the reader may count differently; the smaller count keeps the read within both.
    clip->frames = (int) std::min (scan.totalSamples, reader->lengthInSamples);
    // Channels past the second are dropped.
    clip->channels = (int) std::min (reader->numChannels, 2u);

    if (! readAsInt16 (*reader, clip->frames, clip->channels, clip->samples))
        return {};

    return clip;
}

std::shared_ptr<const CourtSoundscape> decodeCourtSfxClip (AssetBytes wav)
{
    if (wav.data == nullptr || wav.size <= smallestWavBytes)
        return {};

    juce::WavAudioFormat format;
    const auto reader = openInPlace (format, wav);

    if (! plausibleReader (reader.get(), maxSfxSeconds))
        return {};

    auto clip = std::make_shared<CourtSoundscape>();
    clip->sampleRate = reader->sampleRate;
    clip->frames = (int) reader->lengthInSamples;
    clip->channels = (int) std::min (reader->numChannels, 2u);

    if (! readAsInt16 (*reader, clip->frames, clip->channels, clip->samples))
        return {};

    return clip;
}

std::shared_ptr<const CourtSfxAssets> decodeCourtSfxAssets (const AssetLookup& find)
{
    auto assets = std::make_shared<CourtSfxAssets>();

    for (size_t i = 0; i < courtSfxSounds.size(); ++i)
    {
        // Clips keep the index of their entry in the sound table, which is how a sound's level and
        // its samples stay matched.
        assets->clips[i] = decodeCourtSfxClip (find (courtSfxSounds[i].fileName));

        if (assets->clips[i] == nullptr)
            return {};
    }

    return assets;
}

std::shared_ptr<const CourtSoundscape> sharedCourtSoundscape (const AssetLookup& find)
{
    static ProcessWideCache<CourtSoundscape> cache;
    // The lambda may capture by reference because get() runs it, if at all, before returning.
    return cache.get ([&] { return decodeCourtSoundscape (find ("soundscape.mp3")); });
}

std::shared_ptr<const CourtSfxAssets> sharedCourtSfxAssets (const AssetLookup& find)
{
    static ProcessWideCache<CourtSfxAssets> cache;
    return cache.get ([&] { return decodeCourtSfxAssets (find); });
}
} // namespace kibbo
