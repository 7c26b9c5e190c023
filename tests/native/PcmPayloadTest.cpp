/*
 * Checks the two stages that turn page data into samples: strict Base64 decoding, then decoding of
 * a payload object with its frame count, channels and rate. Tables place values on both sides of a
 * limit, so an off-by-one shows up. The later tests start from a payload known to be good and
 * spoil one property at a time, and the last one checks the sample values that come out.
 */
#include <gtest/gtest.h>

#include "support/VoiceFixtures.h"
#include "voices/PcmPayload.h"

using namespace kibbo;
using namespace kibbo::test;

TEST (Base64, RefusesAnythingButExactStandardPaddedText)
{
    // "abcd" (4 bytes) encodes as "YWJjZA==".
    struct Case { const char* name; const char* text; size_t expected; bool accepted; };
    // Several refused texts would pass a looser test. "YW==ZGVm" holds 1 + 3 = 4 bytes, just as
    // promised, so only the place of the padding gives it away. The non-ASCII text is eight
    // characters long, a proper multiple of four, so its character has to be checked. Empty text
    // is refused even though zero bytes were expected.
    const Case cases[] = {
        { "exact", "YWJjZA==", 4, true },
        { "three bytes, no padding", "YWJj", 3, true },
        { "five bytes, one pad", "YWJjZGU=", 5, true },
        { "one byte short of what the header promises", "YWJj", 4, false },
        { "one byte more than promised", "YWJjZGU=", 4, false },
        { "padding left off", "YWJjZA", 4, false },
        { "bad character", "YWJj*A==", 4, false },
        { "whitespace inside", "YWJj ZA=", 4, false },
        { "padding inside the text", "YW==ZGVm", 4, false },
        { "pad then data in the last quad", "YWJjZA=A", 4, false },
        { "url-safe alphabet", "-_-_", 3, false },
        { "empty", "", 0, false },
        { "non-ASCII", "YWJj\xc3\xa9===", 4, false },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        EXPECT_EQ (decodeBase64Exactly (juce::String::fromUTF8 (c.text), c.expected, 1000, bytes), c.accepted) << c.name;
        if (c.accepted)
            EXPECT_EQ (bytes.getSize(), c.expected) << c.name;
    }
}

TEST (Base64, TextLongerThanTheLimitIsRefusedBeforeDecoding)
{
    juce::MemoryBlock bytes;
    // The limit counts characters of text, not decoded bytes: eight characters pass a limit of 8
    // and fail a limit of 7, though both decode to 4 bytes.
    EXPECT_TRUE (decodeBase64Exactly ("YWJjZA==", 4, 8, bytes));
    EXPECT_FALSE (decodeBase64Exactly ("YWJjZA==", 4, 7, bytes));
}

TEST (PcmPayload, LimitsOnFramesChannelsAndRate)
{
    // 8000 Hz keeps the 30-second clips small.
    struct Case { const char* name; int frames; int channels; double rate; bool accepted; };
    // At 8000 Hz thirty seconds are 8000 * 30 = 240,000 frames, and that exact count still passes.
    // Both rate limits are inclusive too.
    const Case cases[] = {
        { "thirty seconds", 240000, 1, 8000.0, true },
        { "one frame more than thirty seconds", 240001, 1, 8000.0, false },
        { "stereo", 100, 2, 8000.0, true },
        { "no channels", 100, 0, 8000.0, false },
        { "three channels", 100, 3, 8000.0, false },
        { "no frames", 0, 1, 8000.0, false },
        { "negative frames", -4, 1, 8000.0, false },
        { "lowest rate", 100, 1, 8000.0, true },
        { "below the lowest rate", 100, 1, 7999.0, false },
        { "highest rate", 100, 1, 192000.0, true },
        { "above the highest rate", 100, 1, 192001.0, false },
    };

    for (const auto& c : cases)
    {
        // A negative count cannot size a vector, so the data is empty there while the payload
        // still carries the original number.
        const int dataFrames = std::max (c.frames, 0);
        // For positive counts the data matches frames times channels, so a refusal comes from the
        // limit and not from a size mismatch. The row without channels still gets 100 samples.
        const std::vector<float> samples ((size_t) dataFrames * (size_t) std::max (c.channels, 1), 0.25f);
        auto payload = object ({ { "data", float32Base64 (samples) }, { "frames", c.frames },
                                 { "channels", c.channels }, { "sampleRate", c.rate } });
        EXPECT_EQ (decodePcmPayload (payload, previewPcmFormat).has_value(), c.accepted) << c.name;
    }
}

TEST (PcmPayload, CompareSlotsMayRunHalfASecondLonger)
{
    // 8000 * 30.5 is exactly 244,000 frames, the longest slot accepted; the second vector has
    // 244,001.
    const std::vector<int16_t> accepted ((size_t) (8000 * 30.5), 100);
    const std::vector<int16_t> refused (accepted.size() + 1, 100);
    EXPECT_TRUE (decodePcmPayload (compareSlot (accepted, 1, 8000.0), comparePcmFormat).has_value());
    EXPECT_FALSE (decodePcmPayload (compareSlot (refused, 1, 8000.0), comparePcmFormat).has_value());
}

TEST (PcmPayload, MissingOrWronglyTypedKeysRefuse)
{
    const std::vector<float> samples (10, 0.1f);
    auto good = previewPayload (samples, 1, 44100.0);
    // If the untouched payload failed, the refusals below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE (decodePcmPayload (good, previewPcmFormat).has_value());

    for (const char* key : { "data", "frames", "channels", "sampleRate" })
    {
        // Copying a var shares its object. Without clone() the removed key would also vanish from
        // good and spoil later rounds.
        auto copy = good.clone();
        copy.getDynamicObject()->removeProperty (key);
        EXPECT_FALSE (decodePcmPayload (copy, previewPcmFormat).has_value()) << "without " << key;

        copy = good.clone();
        copy.getDynamicObject()->setProperty (key, juce::var (juce::Array<juce::var> { 1, 2 }));
        EXPECT_FALSE (decodePcmPayload (copy, previewPcmFormat).has_value()) << key << " as an array";
    }

    EXPECT_FALSE (decodePcmPayload (juce::var(), previewPcmFormat).has_value());
    EXPECT_FALSE (decodePcmPayload (juce::var ("text"), previewPcmFormat).has_value());

    auto huge = good.clone();
    // This number is finite but far outside the range of an integer, so it has to be refused
    // before it is converted to one.
    huge.getDynamicObject()->setProperty ("frames", 1.0e300);
    EXPECT_FALSE (decodePcmPayload (huge, previewPcmFormat).has_value());
}

TEST (PcmPayload, SamplesAreSanitised)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> samples { 0.5f, nan, inf, -inf, 3.0f, -2.0f, -0.25f };
    const auto clip = decodePcmPayload (previewPayload (samples, 1, 44100.0), previewPcmFormat);
    ASSERT_TRUE (clip.has_value());
    // Non-finite samples become 0, and finite ones beyond full scale are clamped to -1 or 1.
    // In-range values come through unchanged.
    EXPECT_EQ (clip->samples, (std::vector<float> { 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, -0.25f }));

    const std::vector<int16_t> ints { -32768, 32767, 0, 16384 };
    const auto slot = decodePcmPayload (compareSlot (ints, 2, 48000.0), comparePcmFormat);
    ASSERT_TRUE (slot.has_value());
    EXPECT_EQ (slot->frames, 2);
    EXPECT_EQ (slot->channels, 2);
    // Integers are divided by 32768, so -32768 gives exactly -1 and 32767 stays just below 1. Four
    // values over two channels make two frames, still interleaved.
    EXPECT_EQ (slot->samples, (std::vector<float> { -1.0f, 32767.0f / 32768.0f, 0.0f, 0.5f }));
}
