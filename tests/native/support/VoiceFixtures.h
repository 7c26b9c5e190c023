#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

#include "voices/CourtAssets.h"

namespace kibbo::test
{
/** A payload object as the bridge delivers it. */
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return juce::var (o);
}

/** Interleaved samples as little-endian 32-bit floats in standard Base64. */
inline juce::String float32Base64 (const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;
    for (float s : samples)
        out.writeFloat (s);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

/** Interleaved samples as little-endian 16-bit integers in standard Base64. */
inline juce::String int16Base64 (const std::vector<int16_t>& samples)
{
    juce::MemoryOutputStream out;
    for (auto s : samples)
        out.writeShort (s);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize());
}

/** A `previewSample` payload for an interleaved clip (extra keys can be added afterwards). */
inline juce::var previewPayload (const std::vector<float>& interleaved, int channels, double rate)
{
    return object ({ { "data", float32Base64 (interleaved) },
                     { "frames", (int) (interleaved.size() / (size_t) channels) },
                     { "channels", channels },
                     { "sampleRate", rate } });
}

/** One `compareLoad` slot. */
inline juce::var compareSlot (const std::vector<int16_t>& interleaved, int channels, double rate)
{
    return object ({ { "data", int16Base64 (interleaved) },
                     { "frames", (int) (interleaved.size() / (size_t) channels) },
                     { "channels", channels },
                     { "sampleRate", rate } });
}

inline juce::var comparePayload (double duration, juce::Array<juce::var> slots)
{
    return object ({ { "duration", duration }, { "slots", slots } });
}

/** A mono 16-bit slot whose value at each frame tells the time in seconds: value = sign × t / 4,
    so a reading of the output gives back the position the player read. */
inline std::vector<int16_t> timeCodeSlot (double rate, double seconds, int sign)
{
    std::vector<int16_t> samples ((size_t) (rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t) std::lround (sign * (double) i / rate / 4.0 * 32768.0);
    return samples;
}

/** A WAV file's bytes, written by JUCE's own writer. */
inline juce::MemoryBlock wavBytes (const std::vector<float>& interleaved, int channels, double rate, int bits = 16)
{
    juce::MemoryBlock bytes;
    const int frames = (int) (interleaved.size() / (size_t) channels);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, interleaved[(size_t) (i * channels + c)]);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, (unsigned int) channels, bits, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    writer.reset();
    return bytes;
}

/** A decoded recording with the same value in every frame of each channel. */
inline std::shared_ptr<CourtSoundscape> constantRecording (int frames, double rate, int16_t left, int16_t right)
{
    auto clip = std::make_shared<CourtSoundscape>();
    clip->sampleRate = rate;
    clip->channels = 2;
    clip->frames = frames;
    clip->samples.resize ((size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        clip->samples[(size_t) i * 2] = left;
        clip->samples[(size_t) i * 2 + 1] = right;
    }
    return clip;
}

/** Five constant clips standing in for the court's effect sounds. */
inline std::shared_ptr<CourtSfxAssets> constantSfxAssets (int frames, double rate, int16_t value)
{
    auto assets = std::make_shared<CourtSfxAssets>();
    for (auto& clip : assets->clips)
        clip = constantRecording (frames, rate, value, value);
    return assets;
}

/** A play head whose answer the test sets. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void setTempo (juce::Optional<double> bpm, bool playing = true)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        position = info;
    }
};

/** Runs `render (buffer)` over `total` samples in blocks of `blockSize` on silent buffers of
    `channels` channels and returns what each channel received. */
template <typename Render>
std::vector<std::vector<float>> renderSilence (int channels, int total, int blockSize, Render&& render)
{
    std::vector<std::vector<float>> out ((size_t) channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        render (buffer);
        for (int c = 0; c < channels; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    }

    return out;
}

inline float largestMagnitude (const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float largest = 0.0f;
    for (size_t i = from; i < std::min (to, samples.size()); ++i)
        largest = std::max (largest, std::abs (samples[i]));
    return largest;
}
} // namespace kibbo::test
