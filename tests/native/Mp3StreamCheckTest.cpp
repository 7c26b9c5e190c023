/*
 * Builds small MP3 byte streams in memory and checks what checkMp3Stream reports for them. The
 * helpers make one frame, a run of frames, or an ID3 tag from header fields, and join glues the
 * pieces into a stream. The main table feeds whole streams through the checker, comparing sample
 * count, rate and channels when a stream should pass and a zero sample count when it should not.
 * Two further tests pin the length limit and the null pointer.
 */
#include <gtest/gtest.h>

#include "voices/Mp3StreamCheck.h"

using kibbo::checkMp3Stream;

namespace
{
using Bytes = std::vector<uint8_t>;

// Header fields of one frame, kept as the raw codes that go into the header bits. The defaults
// describe a valid stereo MPEG-1 Layer III frame, so a test changes just the field it is about.
struct Frame
{
    int version = 3;        // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    int layer = 1;          // 1 = Layer III
    int bitrateIndex = 9;   // 128 kbit/s in MPEG-1
    int rateIndex = 0;      // 44100 in MPEG-1
    int padding = 0;
    int channelMode = 0;    // 3 = mono
    int emphasis = 0;
    int sizeAdjust = 0;     // bytes added to (or taken from) the proper length
};

// Gives the length in bytes that the header fields imply, with the division rounding down. The
// defaults give 144000 * 128 / 44100 = 417. MPEG-2.5 with rate index 2 and bitrate index 1 gives
// 72000 * 8 / 8000 = 72.
int frameLength (const Frame& f)
{
    static const int mpeg1[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int mpeg2[] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
    // The fourth entry belongs to the reserved rate index. It keeps the lookup inside the array
    // and the divisor above zero.
    static const int rates[] = { 44100, 48000, 32000, 44100 };
    const int rate = rates[f.rateIndex] / (f.version == 3 ? 1 : f.version == 2 ? 2 : 4);
    const int kbps = f.version == 3 ? mpeg1[f.bitrateIndex] : mpeg2[f.bitrateIndex];
    // Bitrate indexes 0 and 15 map to 0 kbit/s and so to a length of 0. The floor of 4 leaves room
    // for the header bytes that frame() writes.
    return std::max (4, (f.version == 3 ? 144000 : 72000) * kbps / rate + f.padding);
}

// Writes a four-byte header and leaves the rest of the frame zero, so the body holds no sync
// pattern. A sizeAdjust other than 0 makes the real size disagree with the header. It is applied
// after the floor of 4, so it must leave at least four bytes.
Bytes frame (const Frame& f = {})
{
    Bytes bytes ((size_t) (frameLength (f) + f.sizeAdjust), 0);
    bytes[0] = 0xff;
    // The top three bits finish the 11-bit sync. Version 3 and layer 1 give 0xe0 | 0x18 | 0x02 =
    // 0xfa.
    bytes[1] = (uint8_t) (0xe0 | (f.version << 3) | (f.layer << 1));
    bytes[2] = (uint8_t) ((f.bitrateIndex << 4) | (f.rateIndex << 2) | (f.padding << 1));
    bytes[3] = (uint8_t) ((f.channelMode << 6) | f.emphasis);
    return bytes;
}

Bytes frames (int count, const Frame& f = {})
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
    {
        const auto one = frame (f);
        bytes.insert (bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

// Builds an ID3v2 tag: a ten-byte header and a zeroed payload. Version, flags and revision go in
// unchecked, so the same helper also makes tags that must be refused.
Bytes id3v2 (int version, int flags = 0, int payload = 20, int revision = 0)
{
    // The payload size is spread over four bytes of seven bits, high bits first. A payload of 500
    // becomes 0, 0, 3, 116, since 3 * 128 + 116 = 500.
    Bytes bytes { 'I', 'D', '3', (uint8_t) version, (uint8_t) revision, (uint8_t) flags,
                  (uint8_t) ((payload >> 21) & 0x7f), (uint8_t) ((payload >> 14) & 0x7f),
                  (uint8_t) ((payload >> 7) & 0x7f), (uint8_t) (payload & 0x7f) };
    bytes.resize (bytes.size() + (size_t) payload, 0);

    // A version 4 tag with flag 0x10 ends in a footer that repeats header bytes 3 to 9 after
    // "3DI". The size field leaves the footer out, so the default payload of 20 gives 40 bytes in
    // all.
    if (version == 4 && (flags & 0x10) != 0)
    {
        Bytes footer { '3', 'D', 'I' };
        footer.insert (footer.end(), bytes.begin() + 3, bytes.begin() + 10);
        bytes.insert (bytes.end(), footer.begin(), footer.end());
    }

    return bytes;
}

// An ID3v1 tag is 128 bytes starting with "TAG". Other sizes make near misses; anything below 3
// would write past the end.
Bytes id3v1 (size_t size = 128)
{
    Bytes bytes (size, ' ');
    bytes[0] = 'T';
    bytes[1] = 'A';
    bytes[2] = 'G';
    return bytes;
}

Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const auto& part : parts)
        bytes.insert (bytes.end(), part.begin(), part.end());
    return bytes;
}

Frame with (std::function<void (Frame&)> change)
{
    Frame f;
    change (f);
    return f;
}
} // namespace

TEST (Mp3StreamCheck, FramesAndTags)
{
    // samples counts per channel: a stereo MPEG-1 frame adds 1152, not 2304. The last three fields
    // are compared only when valid is true.
    struct Case { const char* name; Bytes bytes; bool valid; juce::int64 samples; double rate; int channels; };

    auto footerBroken = id3v2 (4, 0x10);
    // The fourth byte from the end is the footer's first size byte. Flipping its lowest bit makes
    // header and footer disagree while the header stays correct.
    footerBroken[footerBroken.size() - 4] ^= 1;
    auto sizeByteHigh = id3v2 (3);
    // Masking off the high bit would leave 0, the value this byte had before, and the tag would
    // still measure 20 bytes. Only a check of the bit itself can refuse it.
    sizeByteHigh[8] = 0x80;

    // Refused rows mostly differ from an accepted stream in one detail, which shows the rule at
    // work. With the padding bit set but its byte absent, the first frame is 417 bytes while its
    // header says 418, so the next sync is one byte early. A bitrate change is allowed because it
    // alters the frame length but not the 1152 samples, the rate or the channels.
    const Case cases[] = {
        { "three MPEG-1 frames", frames (3), true, 3 * 1152, 44100.0, 2 },
        { "MPEG-2 mono 22.05 kHz", frames (2, with ([] (Frame& f) { f.version = 2; f.channelMode = 3; })), true, 2 * 576, 22050.0, 1 },
        { "MPEG-2.5 at 8 kHz", frames (2, with ([] (Frame& f) { f.version = 0; f.rateIndex = 2; f.bitrateIndex = 1; })), true, 2 * 576, 8000.0, 2 },
        { "48 kHz MPEG-1", frames (1, with ([] (Frame& f) { f.rateIndex = 1; })), true, 1152, 48000.0, 2 },
        { "padding bit adds a byte", frames (2, with ([] (Frame& f) { f.padding = 1; })), true, 2 * 1152, 44100.0, 2 },
        { "padding bit without the byte", join ({ frame (with ([] (Frame& f) { f.padding = 1; f.sizeAdjust = -1; })), frame() }), false, 0, 0, 0 },
        { "emphasis 1 is fine", frames (1, with ([] (Frame& f) { f.emphasis = 1; })), true, 1152, 44100.0, 2 },

        { "ID3v2.3 tag", join ({ id3v2 (3), frames (2) }), true, 2 * 1152, 44100.0, 2 },
        { "ID3v2.2 tag", join ({ id3v2 (2, 0xc0), frames (1) }), true, 1152, 44100.0, 2 },
        { "ID3v2.4 tag with footer", join ({ id3v2 (4, 0x10), frames (1) }), true, 1152, 44100.0, 2 },
        { "two tags in a row", join ({ id3v2 (3), id3v2 (4), frames (1) }), true, 1152, 44100.0, 2 },
        { "empty ID3 tag", join ({ id3v2 (3, 0, 0), frames (1) }), true, 1152, 44100.0, 2 },
        { "ID3v2.4 footer altered", join ({ footerBroken, frames (1) }), false, 0, 0, 0 },
        { "ID3 version 5", join ({ id3v2 (5), frames (1) }), false, 0, 0, 0 },
        { "ID3 version 1", join ({ id3v2 (1), frames (1) }), false, 0, 0, 0 },
        { "ID3 revision 255", join ({ id3v2 (3, 0, 20, 255), frames (1) }), false, 0, 0, 0 },
        { "ID3v2.2 flag outside the top two bits", join ({ id3v2 (2, 0x20), frames (1) }), false, 0, 0, 0 },
        { "ID3v2.3 flag outside the top three bits", join ({ id3v2 (3, 0x10), frames (1) }), false, 0, 0, 0 },
        { "ID3v2.4 flag outside the top four bits", join ({ id3v2 (4, 0x08), frames (1) }), false, 0, 0, 0 },
        { "ID3 size byte with the high bit", join ({ sizeByteHigh, frames (1) }), false, 0, 0, 0 },
        { "ID3 size beyond the data", [] { auto b = id3v2 (3, 0, 500); b.resize (100); return b; }(), false, 0, 0, 0 },
        { "truncated ID3 header", Bytes { 'I', 'D', '3', 3, 0, 0 }, false, 0, 0, 0 },
        { "tag and no frames", id3v2 (3), false, 0, 0, 0 },

        { "fewer than four bytes", Bytes { 0xff, 0xfb, 0x90 }, false, 0, 0, 0 },
        { "nothing", Bytes {}, false, 0, 0, 0 },
        { "broken sync byte 0", [] { auto b = frames (2); b[0] = 0xfe; return b; }(), false, 0, 0, 0 },
        { "broken sync byte 1", [] { auto b = frames (2); b[1] &= 0x1f; return b; }(), false, 0, 0, 0 },
        { "reserved version", frames (1, with ([] (Frame& f) { f.version = 1; })), false, 0, 0, 0 },
        { "Layer II", frames (1, with ([] (Frame& f) { f.layer = 2; })), false, 0, 0, 0 },
        { "Layer I", frames (1, with ([] (Frame& f) { f.layer = 3; })), false, 0, 0, 0 },
        { "free-format bitrate", [] { auto b = frames (1); b[2] &= 0x0f; return b; }(), false, 0, 0, 0 },
        { "bad bitrate 15", [] { auto b = frames (1); b[2] |= 0xf0; return b; }(), false, 0, 0, 0 },
        { "reserved rate", [] { auto b = frames (1); b[2] |= 0x0c; return b; }(), false, 0, 0, 0 },
        { "reserved emphasis", frames (1, with ([] (Frame& f) { f.emphasis = 2; })), false, 0, 0, 0 },

        { "rate changes midway", join ({ frames (1), frames (1, with ([] (Frame& f) { f.rateIndex = 1; })) }), false, 0, 0, 0 },
        { "channels change midway", join ({ frames (1), frames (1, with ([] (Frame& f) { f.channelMode = 3; })) }), false, 0, 0, 0 },
        { "version changes midway", join ({ frames (1), frames (1, with ([] (Frame& f) { f.version = 2; f.rateIndex = 0; })) }), false, 0, 0, 0 },
        { "bitrate changes midway", join ({ frames (1), frames (1, with ([] (Frame& f) { f.bitrateIndex = 5; })) }), true, 2 * 1152, 44100.0, 2 },
        { "last frame cut short", [] { auto b = frames (3); b.pop_back(); return b; }(), false, 0, 0, 0 },

        { "one byte of trailing junk", join ({ frames (2), Bytes { 0 } }), false, 0, 0, 0 },
        { "five bytes of trailing junk", join ({ frames (2), Bytes (5, 0x55) }), false, 0, 0, 0 },
        { "ID3v1 tag at the end", join ({ frames (2), id3v1() }), true, 2 * 1152, 44100.0, 2 },
        { "127-byte TAG", join ({ frames (2), id3v1 (127) }), false, 0, 0, 0 },
        { "129-byte TAG", join ({ frames (2), id3v1 (129) }), false, 0, 0, 0 },
        { "ID3v1 tag alone", id3v1(), false, 0, 0, 0 },
        { "ID3v2 tag after the frames", join ({ frames (2), id3v2 (3) }), false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto info = checkMp3Stream (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (info.valid, c.valid) << c.name;

        if (c.valid)
        {
            EXPECT_EQ (info.totalSamples, c.samples) << c.name;
            EXPECT_EQ (info.sampleRate, c.rate) << c.name;
            EXPECT_EQ (info.channels, c.channels) << c.name;
        }
        else
        {
            // A refused stream must not report a partial count, even when good frames came before
            // the bad part.
            EXPECT_EQ (info.totalSamples, 0) << c.name;
        }
    }
}

TEST (Mp3StreamCheck, TenMinutesAtMost)
{
    // MPEG-2.5 at 8 kHz: 576 samples a frame, ten minutes are 4,800,000 samples = 8333.33 frames.
    const Frame slow = with ([] (Frame& f) { f.version = 0; f.rateIndex = 2; f.bitrateIndex = 1; });
    // 8333 frames hold 4,799,808 samples, just under the limit. One more makes 4,800,384, just
    // over it.
    const auto longest = frames (8333, slow);
    const auto tooLong = frames (8334, slow);

    const auto ok = checkMp3Stream (longest.data(), longest.size());
    EXPECT_TRUE (ok.valid);
    EXPECT_EQ (ok.totalSamples, 8333 * 576);
    EXPECT_FALSE (checkMp3Stream (tooLong.data(), tooLong.size()).valid);
}

TEST (Mp3StreamCheck, NullDataIsInvalid)
{
    // The size is not zero, so a length check alone would not stop the null pointer from being
    // read.
    EXPECT_FALSE (checkMp3Stream (nullptr, 100).valid);
}
