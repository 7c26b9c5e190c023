#include "processor/WrappedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/Utf8Text.h"

namespace kibbo
{
std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int size)
{
    constexpr juce::uint32 wrapperMagic = 0x21324356;   // "VC2!", as copyXmlToBinary writes it

    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != wrapperMagic)
        return nullptr;

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0 || ! isWellFormedUtf8 (juce::addBytesToPointer (data, 8), (size_t) juce::jmin (size - 8, textLength)))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (data, size);
}
} // namespace kibbo
