/*
 * Takes the page's text to checked audio in two stages: the text is bounded and decoded first,
 * then JUCE opens the bytes and the stream's channels, rate and length are held against the
 * limits. Each stage can also be called alone; a refusal is an empty optional or false.
 */
#include "library/AudioCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kibbo::library
{
std::optional<juce::MemoryBlock> decodeCheckedAudio (const juce::var& data)
{
    auto bytes = decodeBase64Audio (data);

    if (! bytes.has_value() || ! isAcceptableAudio (*bytes))
        return std::nullopt;

    return bytes;
}

std::optional<juce::MemoryBlock> decodeBase64Audio (const juce::var& data)
{
    if (! data.isString())
        return std::nullopt;

    const auto text = data.toString();
    const auto length = text.length();

    if (length == 0 || length > maxBase64Length)
        return std::nullopt;

    juce::MemoryBlock bytes;
    // Four characters carry three bytes, so 10 characters reserve 10 / 4 * 3 + 3 = 9 bytes; the
    // extra 3 cover the remainder.
    bytes.ensureSize ((size_t) length / 4 * 3 + 3);
    bool decodedOk = false;

    {
        // Written straight into `bytes`; the stream trims the block to what it wrote when it goes.
        juce::MemoryOutputStream decoded (bytes, false);
        decodedOk = juce::Base64::convertFromBase64 (decoded, text);
    }

    if (! decodedOk || bytes.getSize() < 1 || (juce::int64) bytes.getSize() > maxAudioFileBytes)
        return std::nullopt;

    return bytes;
}

bool isAcceptableAudio (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() < 1 || (juce::int64) bytes.getSize() > maxAudioFileBytes)
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));

    if (reader == nullptr)
        return false;

    const auto channels = (juce::int64) reader->numChannels;
    const auto frames = reader->lengthInSamples;
    const auto rate = reader->sampleRate;

    // Dividing the budget instead of multiplying the frames avoids overflow on a huge length.
    // Stereo may have 100663296 / (2 * 4) = 12582912 frames. The channel test stands first, so the
    // divisor is never zero.
    return channels >= 1 && channels <= 2
        && rate >= minSampleRate && rate <= maxSampleRate
        && frames >= 1
        && frames <= maxDecodedBytes / (channels * 4);
}
} // namespace kibbo::library
