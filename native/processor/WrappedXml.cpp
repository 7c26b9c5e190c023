#include "processor/WrappedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string_view>

#include "common/Utf8Text.h"

namespace kibbo
{
namespace
{
/** The framework's XML reader loops forever on a processing instruction followed by text inside
    an element ("<COLOR><?x?>text"). The wrapper's own writer puts exactly one in a blob, the
    declaration in front, and escapes every "<" in attribute values, so any other "<?" means a
    damaged or hostile project. */
bool holdsOnlyTheDeclaration (std::string_view text) noexcept
{
    text = text.substr (0, text.find ('\0'));   // the reader stops at a zero byte
    const auto start = text.find_first_not_of (" \t\r\n");

    if (start != std::string_view::npos && text.compare (start, 2, "<?") == 0)
    {
        const auto close = text.find ("?>", start + 2);
        text = close == std::string_view::npos ? std::string_view() : text.substr (close + 2);
    }

    return text.find ("<?") == std::string_view::npos;
}
} // namespace

std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int size)
{
    constexpr juce::uint32 wrapperMagic = 0x21324356;   // "VC2!", as copyXmlToBinary writes it

    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != wrapperMagic)
        return nullptr;

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0)
        return nullptr;

    const std::string_view text (static_cast<const char*> (data) + 8, (size_t) juce::jmin (size - 8, textLength));

    if (! isWellFormedUtf8 (text.data(), text.size()) || ! holdsOnlyTheDeclaration (text))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (data, size);
}
} // namespace kibbo
