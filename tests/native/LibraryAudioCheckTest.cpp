/*
 * Checks which bytes count as usable audio, both raw through isAcceptableAudio and as Base64
 * through decodeCheckedAudio, which must agree. Tables put values on both sides of each limit:
 * channels, sample rate, frame count, decoded size and file size. Clips have a narrower rule of
 * their own, isAcceptableClip, which takes WAV but refuses the MP3 that the general check accepts.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "library/AudioCheck.h"
#include "library/ClipExport.h"
#include "support/LibraryFixtures.h"

using namespace kibbo::library;
using namespace kibbo::test;

namespace
{
/** A header-only WAV announcing `frames` frames: the check must judge the announced size. */
juce::MemoryBlock announcedWav (int channels, int rate, int bits, juce::int64 frames)
{
    // The announced data size is frames times bytes per frame: 12,582,912 stereo 16-bit frames
    // give 50,331,648. Since frames is 64-bit, the product is worked out in 64 bits before it is
    // narrowed to the header's 32.
    return wavBytes (channels, rate, bits, (juce::uint32) (frames * channels * bits / 8), 16);
}
} // namespace

TEST (LibraryAudioCheck, StreamTable)
{
    struct Case { const char* what; juce::MemoryBlock bytes; bool accepted; };
    // The budget cases fit four bytes per sample, whatever the file's own bit depth: 25,165,824
    // mono frames or 12,582,912 stereo frames both come to 100,663,296 bytes, which is 96 MiB. One
    // more frame must be refused.
    const Case cases[] {
        { "mono 16-bit", smallWav (1), true },
        { "stereo 16-bit", smallWav (2), true },
        { "three channels", smallWav (3), false },
        { "8 kHz", smallWav (1, 8000), true },
        { "7999 Hz", smallWav (1, 7999), false },
        { "192 kHz", smallWav (2, 192000), true },
        { "192001 Hz", smallWav (2, 192001), false },
        { "one frame", smallWav (1, 44100, 1), true },
        { "no frames", smallWav (1, 44100, 0), false },
        { "mono at the 96 MiB budget", announcedWav (1, 48000, 8, 25165824), true },
        { "mono one frame over", announcedWav (1, 48000, 8, 25165825), false },
        { "stereo at the budget", announcedWav (2, 48000, 16, 12582912), true },
        { "stereo one frame over", announcedWav (2, 48000, 16, 12582913), false },
        { "MP3 fixture", mp3Fixture(), true },
        { "text", juce::MemoryBlock ("hello, this is not audio at all", 31), false },
        { "truncated header", juce::MemoryBlock (smallWav (1).getData(), 20), false },
        { "empty", juce::MemoryBlock(), false },
    };

    ASSERT_GT (mp3Fixture().getSize(), 0u) << "fixture missing";

    for (auto& c : cases)
    {
        EXPECT_EQ (isAcceptableAudio (c.bytes), c.accepted) << c.what;
        // The same bytes sent as Base64 must get the same verdict, so the text route cannot skip
        // the stream rules.
        EXPECT_EQ (decodeCheckedAudio (base64 (c.bytes)).has_value(), c.accepted && c.bytes.getSize() > 0) << c.what;
    }
}

TEST (LibraryAudioCheck, Base64Table)
{
    const auto wav = smallWav();
    const auto text = base64 (wav);
    // 172 is 57 groups of three plus one byte, and a single left-over byte is encoded with two
    // padding signs.
    ASSERT_TRUE (text.endsWith ("=="));     // 172 bytes: the padding case below is real

    struct Case { const char* what; juce::var data; bool accepted; };
    // Decoding is strict: missing padding or a line break is refused, not repaired. The bad
    // character replaces the first one, so the length stays right and only the alphabet is broken.
    const Case cases[] {
        { "standard Base64", text, true },
        { "missing padding", text.trimCharactersAtEnd ("="), false },
        { "bad character", "*" + text.substring (1), false },
        { "line break inside", text.substring (0, 8) + "\n" + text.substring (8), false },
        { "empty", "", false },
        { "not a string", 12, false },
        { "missing", juce::var(), false },
        { "an object", object ({ { "data", text } }), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (decodeCheckedAudio (c.data).has_value(), c.accepted) << c.what;

    const auto decoded = decodeCheckedAudio (text);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, wav);
}

TEST (LibraryAudioCheck, DecodedSizeLimitIsFiftyTwoMebibytes)
{
    // 18,175,317 groups of "AAAA" are 54,525,951 zero bytes; the last group adds one or two.
    const auto build = [] (const char* lastGroup)
    {
        // One byte over the limit is the smallest possible excess: "AA==" adds one byte and
        // reaches 54,525,952, exactly 52 MiB, while "AAA=" adds two and passes it.
        std::string text (72701268, 'A');
        text += lastGroup;
        return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
    };

    const auto atLimitText = build ("AA==");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Calls the plain decoder, because zero bytes are no audio and the checked one would refuse
    // them for that reason. The time is only printed and decides nothing.
    const auto atLimit = decodeBase64Audio (atLimitText);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_TRUE (atLimit.has_value());
    EXPECT_EQ ((juce::int64) atLimit->getSize(), maxAudioFileBytes);
    std::cout << "[ figures  ] Base64 text of a 52 MiB file decoded in " << juce::roundToInt (elapsed) << " ms" << std::endl;

    EXPECT_FALSE (decodeBase64Audio (build ("AAA=")).has_value());
}

TEST (LibraryAudioCheck, ClipMustBeARiffWav)
{
    struct Case { const char* what; juce::MemoryBlock bytes; bool accepted; };

    auto rifx = smallWav();
    // Turns the leading "RIFF" into "RIFX", the big-endian form, and leaves the rest of the bytes
    // alone.
    static_cast<char*> (rifx.getData())[3] = 'X';

    // A plain WAV header takes 44 bytes, so 43 is one short of it. A whole header without frames
    // is refused as well.
    const Case cases[] {
        { "WAV", smallWav(), true },
        { "MP3", mp3Fixture(), false },
        { "RIFX", rifx, false },
        { "43 bytes", juce::MemoryBlock (smallWav().getData(), 43), false },
        { "header only, no frames", smallWav (1, 44100, 0), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (isAcceptableClip (c.bytes), c.accepted) << c.what;
}
