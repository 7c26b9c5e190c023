#include "voices/PcmPayload.h"

#include "voices/PayloadValues.h"

#include <boost/beast/core/detail/base64.hpp>

namespace kibbo
{
namespace
{
size_t bytesPerSample (PcmFormat::Encoding encoding) noexcept
{
    return encoding == PcmFormat::Encoding::float32 ? 4 : 2;
}

/** JUCE's decoder stops at a bad character but lets '=' through inside the text ("AB=C",
    "AB==CDEF"); padding is only legal as the last one or two characters. */
bool paddingOnlyAtTheEnd (const char* text, size_t length) noexcept
{
    if (length < 4)
        return false;

    for (size_t i = 0; i + 2 < length; ++i)
        if (text[i] == '=')
            return false;

    return ! (text[length - 2] == '=' && text[length - 1] != '=');
}

void convertSamples (const juce::MemoryBlock& bytes, PcmFormat::Encoding encoding, std::vector<float>& samples)
{
    const auto* raw = static_cast<const uint8_t*> (bytes.getData());

    if (encoding == PcmFormat::Encoding::float32)
    {
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (raw + i * 4);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            samples[i] = sanitiseSample (value);
        }
    }
    else
    {
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto value = (int16_t) juce::ByteOrder::littleEndianShort (raw + i * 2);
            samples[i] = sanitiseSample ((float) value / 32768.0f);
        }
    }
}
} // namespace

bool decodeBase64Exactly (const juce::String& text, size_t expectedBytes, size_t maxChars, juce::MemoryBlock& bytes)
{
    // Valid Base64 is plain ASCII, so its byte count is its character count; any other text
    // fails below whatever its length.
    const auto length = text.getNumBytesAsUTF8();

    if (length > maxChars || length != ((expectedBytes + 2) / 3) * 4)
        return false;

    if (! paddingOnlyAtTheEnd (text.toRawUTF8(), length))
        return false;

    // Beast's table decoder reads tens of megabytes in a few milliseconds; it stops at the
    // first character outside the alphabet, so a text read short of its padding is malformed.
    const auto* raw = text.toRawUTF8();
    const size_t padding = raw[length - 1] != '=' ? 0 : (raw[length - 2] == '=' ? 2 : 1);
    namespace base64 = boost::beast::detail::base64;
    bytes.setSize (base64::decoded_size (length), false);
    const auto [written, read] = base64::decode (bytes.getData(), raw, length);

    if (read != length - padding || written != expectedBytes)
    {
        bytes.reset();
        return false;
    }

    bytes.setSize (expectedBytes);
    return true;
}

std::optional<PcmClip> decodePcmPayload (const juce::var& object, const PcmFormat& format)
{
    const int frames = payload::integer (object, "frames");
    const int channels = payload::integer (object, "channels");
    const double sampleRate = payload::number (object, "sampleRate");

    if (frames <= 0 || (channels != 1 && channels != 2)
        || sampleRate < 8000.0 || sampleRate > 192000.0
        || (double) frames > sampleRate * format.maxSeconds)
        return std::nullopt;

    const auto sampleCount = (size_t) frames * (size_t) channels;
    juce::MemoryBlock bytes;

    if (! decodeBase64Exactly (payload::text (object, "data"), sampleCount * bytesPerSample (format.encoding),
                               format.maxBase64Chars, bytes))
        return std::nullopt;

    PcmClip clip;
    clip.samples.resize (sampleCount);
    convertSamples (bytes, format.encoding, clip.samples);
    clip.frames = frames;
    clip.channels = channels;
    clip.sampleRate = sampleRate;
    return clip;
}
} // namespace kibbo
