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
    const auto start = text.find_first_not_of (" \t\r\n");

    if (start != std::string_view::npos && text.compare (start, 2, "<?") == 0)
    {
        const auto close = text.find ("?>", start + 2);
        text = close == std::string_view::npos ? std::string_view() : text.substr (close + 2);
    }

    return text.find ("<?") == std::string_view::npos;
}

/** The framework's XML reader steps one character past a "&#x" reference that ends early, so a
    text ending in "&#x1" is read past its end. The writer only ever writes complete references
    ("&#" digits ";"), and XML allows no other kind, so a blob with a broken one is damaged. */
bool holdsOnlyCompleteCharacterReferences (std::string_view text) noexcept
{
    for (auto at = text.find ("&#"); at != std::string_view::npos; at = text.find ("&#", at + 2))
    {
        auto digit = at + 2;
        const bool hex = digit < text.size() && (text[digit] == 'x' || text[digit] == 'X');
        const auto first = hex ? ++digit : digit;
        const auto isReferenceDigit = [hex] (char c) {
            return hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c) >= 0
                       : juce::CharacterFunctions::isDigit (c);
        };

        while (digit < text.size() && isReferenceDigit (text[digit]))
            ++digit;

        if (digit == first || digit >= text.size() || text[digit] != ';')
            return false;
    }
    return true;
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

    if (! isWellFormedUtf8 (text.data(), text.size()))
        return nullptr;

    const auto parsed = text.substr (0, text.find ('\0'));   // the reader stops at a zero byte

    if (! holdsOnlyTheDeclaration (parsed) || ! holdsOnlyCompleteCharacterReferences (parsed))
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (data, size);
}
} // namespace kibbo
