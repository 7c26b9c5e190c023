/*
 * Accepts or refuses an in-memory MP3 from its headers alone, decoding no audio. checkMp3Stream
 * moves one offset past any leading ID3v2 tags, then hops from frame header to frame header by
 * each computed length. The first frame fixes the version, rate and channel count that later
 * frames must match. Each refusal returns a default info, so a caller never sees partial totals.
 */
#include "voices/Mp3StreamCheck.h"

namespace kibbo
{
namespace
{
// Version bits: 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5 (1 is reserved).
constexpr int mpeg1 = 3, mpeg2 = 2;

// Layer III bitrates in kbit/s by index (0 = free format and 15 = bad are refused before lookup).
constexpr int mpeg1Bitrates[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
constexpr int mpeg2Bitrates[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
// MPEG-2 halves these and MPEG-2.5 quarters them: index 0 means 44100, 22050 or 11025 Hz.
constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };

bool startsWith (const uint8_t* bytes, size_t remaining, const char* text) noexcept
{
    const auto length = std::strlen (text);
    // The length test comes first so that memcmp never reads past the remaining bytes.
    return remaining >= length && std::memcmp (bytes, text, length) == 0;
}

/** Skips one ID3v2 tag (and its footer) at `offset`; false when the tag is malformed. */
bool skipId3v2 (const uint8_t* bytes, size_t size, size_t& offset) noexcept
{
    const uint8_t* tag = bytes + offset;
    const size_t remaining = size - offset;

    if (remaining < 10)
        return false;

    const int version = tag[3];
    const int revision = tag[4];
    const int flags = tag[5];

    if (version < 2 || version > 4 || revision == 255)
        return false;

    const int allowedFlags = version == 2 ? 0xc0 : version == 3 ? 0xe0 : 0xf0;

    if ((flags & ~allowedFlags) != 0)
        return false;

    // Each size byte carries seven bits, so a set top bit means a malformed tag.
    for (int i = 6; i < 10; ++i)
        if (tag[i] >= 128)
            return false;

    // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257. The ten header bytes are not included.
    const size_t tagSize = ((size_t) tag[6] << 21) | ((size_t) tag[7] << 14) | ((size_t) tag[8] << 7) | (size_t) tag[9];

    if (remaining - 10 < tagSize)
        return false;

    offset += 10 + tagSize;

    // The footer is not part of tagSize either. It must repeat the header's version, flags and
    // size under the reversed mark.
    if (version == 4 && (flags & 0x10) != 0)
    {
        const uint8_t* footer = bytes + offset;

        if (size - offset < 10 || std::memcmp (footer, "3DI", 3) != 0 || std::memcmp (footer + 3, tag + 3, 7) != 0)
            return false;

        offset += 10;
    }

    return true;
}
} // namespace

Mp3StreamInfo checkMp3Stream (const void* data, size_t size) noexcept
{
    Mp3StreamInfo info;
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (bytes == nullptr || size < 4)
        return {};

    size_t offset = 0;

    // Each skip advances at least ten bytes, so a run of tags always ends.
    while (startsWith (bytes + offset, size - offset, "ID3"))
        if (! skipId3v2 (bytes, size, offset))
            return {};

    int streamVersion = -1;

    while (offset < size)
    {
        const size_t remaining = size - offset;
        const uint8_t* header = bytes + offset;

        if (remaining == 128 && startsWith (header, remaining, "TAG"))
            break;

        if (remaining < 4)
            return {};

        const int version = (header[1] >> 3) & 3;
        const int layer = (header[1] >> 1) & 3;
        const int bitrateIndex = header[2] >> 4;
        const int rateIndex = (header[2] >> 2) & 3;
        const int padding = (header[2] >> 1) & 1;
        const int channelMode = header[3] >> 6;
        const int emphasis = header[3] & 3;

        // Eleven set sync bits must open the header, and layer value 1 stands for Layer III. Index
        // 3 must be refused here because mpeg1Rates has three entries.
        if (header[0] != 255 || header[1] < 224 || version == 1 || layer != 1
            || bitrateIndex < 1 || bitrateIndex > 14 || rateIndex == 3 || emphasis == 2)
            return {};

        const int rate = mpeg1Rates[rateIndex] / (version == mpeg1 ? 1 : version == mpeg2 ? 2 : 4);
        const int kbps = version == mpeg1 ? mpeg1Bitrates[bitrateIndex] : mpeg2Bitrates[bitrateIndex];
        // MPEG-1 at 128 kbit/s and 44100 Hz gives 417 bytes after integer division, or 418 with
        // padding. Accepted indexes never give zero, so the walk always advances.
        const size_t frameLength = (size_t) ((version == mpeg1 ? 144000 : 72000) * kbps / rate + padding);
        const int channels = channelMode == 3 ? 1 : 2;

        if (frameLength > remaining)
            return {};

        if (streamVersion < 0)
        {
            streamVersion = version;
            info.sampleRate = rate;
            info.channels = channels;
        }
        else if (version != streamVersion || rate != (int) info.sampleRate || channels != info.channels)
        {
            return {};
        }

        const int samplesPerFrame = version == mpeg1 ? 1152 : 576;

        if (info.totalSamples + samplesPerFrame > (juce::int64) rate * 600)
            return {};

        info.totalSamples += samplesPerFrame;
        offset += frameLength;
    }

    // A file holding nothing but tags gets this far with no samples and is still invalid.
    info.valid = info.totalSamples > 0;
    return info.valid ? info : Mp3StreamInfo {};
}
} // namespace kibbo
