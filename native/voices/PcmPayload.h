#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kibbo
{
/** One clip of page PCM after decoding: interleaved by frame, every sample finite and within
    -1..1. Built on the message thread only. */
struct PcmClip
{
    std::vector<float> samples;
    int frames = 0;
    int channels = 1;
    double sampleRate = 44100.0;
};

/** How a kind of audio event carries its samples and how much it may carry. */
struct PcmFormat
{
    enum class Encoding { float32, int16 };

    Encoding encoding;
    double maxSeconds;          // frames may be at most sampleRate × maxSeconds
    size_t maxBase64Chars;      // longest `data` text accepted
};

/** Auditions: 32-bit floats, up to 30 seconds and 64 Mi characters of Base64. */
inline constexpr PcmFormat previewPcmFormat { PcmFormat::Encoding::float32, 30.0, 67108864 };

/** Compare slots: 16-bit integers, up to 30.5 seconds and 40 Mi characters of Base64. */
inline constexpr PcmFormat comparePcmFormat { PcmFormat::Encoding::int16, 30.5, 41943040 };

/** Message thread: reads `frames`, `channels`, `sampleRate` and `data` from one payload object
    and returns the sanitised clip, or nothing when any value breaks the format's limits, the
    Base64 is malformed or its byte count is not exactly frames × channels × sample width. */
std::optional<PcmClip> decodePcmPayload (const juce::var& payload, const PcmFormat& format);

/** Standard padded Base64 to bytes, refusing rather than half-decoding: the text must be well
    formed (padding only at its very end), at most `maxChars` long, and decode to exactly
    `expectedBytes` bytes. */
bool decodeBase64Exactly (const juce::String& text, size_t expectedBytes, size_t maxChars, juce::MemoryBlock& bytes);

/** Any sample value made safe for the output: non-finite becomes 0, the rest is limited to -1..1. */
inline float sanitiseSample (float value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (-1.0f, 1.0f, value) : 0.0f;
}
} // namespace kibbo
