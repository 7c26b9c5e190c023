#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
/** What the stream check learned about an MPEG Layer III file. */
struct Mp3StreamInfo
{
    bool valid = false;
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 totalSamples = 0;   // sample frames per channel over every audio frame
};

/** Walks an MP3 file frame by frame before the decoder is allowed near it: leading ID3v2 tags
    (with the v2.4 footer), then nothing but Layer III frames of one version, rate and channel
    layout, each complete, at most ten minutes in all, optionally closed by a 128-byte ID3v1
    tag. Anything else (junk, other layers, a truncated frame) makes the stream invalid. */
Mp3StreamInfo checkMp3Stream (const void* data, size_t size) noexcept;
} // namespace kibbo
