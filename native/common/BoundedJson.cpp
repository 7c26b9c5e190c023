#include "common/BoundedJson.h"
#include "common/NumberText.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace kibbo
{
namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

/** Whether the digit at `i` (outside strings) begins a number's integer part rather than
    continuing one, or sitting in its fraction or exponent. */
bool beginsNumber (const char* text, size_t i) noexcept
{
    if (i == 0)
        return true;

    const char before = text[i - 1];

    if (isDigit (before) || before == '.' || before == 'e' || before == 'E' || before == '+')
        return false;

    return ! (before == '-' && i >= 2 && (text[i - 2] == 'e' || text[i - 2] == 'E'));
}

/** The code point of an escaped surrogate pair starting at the backslash at `i`, if there is one. */
std::optional<juce::juce_wchar> escapedSurrogatePair (const char* text, size_t size, size_t i) noexcept
{
    const auto unit = [&] (size_t at) -> int {
        if (at + 6 > size || text[at] != '\\' || text[at + 1] != 'u')
            return -1;
        int value = 0;
        for (size_t k = at + 2; k < at + 6; ++k)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[k]);
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    };

    const int high = unit (i);
    if (high < 0xd800 || high > 0xdbff)
        return std::nullopt;

    const int low = unit (i + 6);
    if (low < 0xdc00 || low > 0xdfff)
        return std::nullopt;

    return (juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00));
}

/** The framework's JSON reader gathers a number's integer digits in a signed 64-bit value, and
    its exponent digits in an int, before it hands the number to strtod; an integer part above
    2^63 - 1 or an exponent of ten digits overflows them: undefined behaviour, in practice a
    wrapped and wrong value (2^64 + 4 frames read as 4). Such numbers are handed to the reader
    as the double they denote, the value JavaScript gives the same text, in a form it reads
    without overflowing. Everything else is left as it is.

    The reader also takes whatever follows a minus sign as the first digit ("--5" reads as 25,
    "-.5" as 15, "-x" and nineteen digits overflow), so a minus not followed by a digit makes
    the text unreadable (JSON has no such number), as is text nested deeper than maxJsonDepth.

    And it reads the two halves of an escaped surrogate pair ("\ud83c\udfb5", which is how the
    framework's own writer stores every character beyond the first plane) as two lone
    surrogates, so an emoji in a stored name came back as garbage. Such pairs are handed to
    the reader as the character itself. */
juce::Result readableByTheFramework (const juce::String& text, juce::String& readable)
{
    const auto* bytes = text.toRawUTF8();
    const auto size = std::strlen (bytes);
    int depth = 0;

    std::string rewritten;
    size_t copiedUpTo = 0;
    char quote = 0;   // the reader also takes single-quoted strings
    bool escaped = false;

    for (size_t i = 0; i < size; ++i)
    {
        const char c = bytes[i];

        if (quote != 0)
        {
            if (escaped)
            {
                escaped = false;
            }
            else if (c == '\\')
            {
                if (const auto pair = escapedSurrogatePair (bytes, size, i))
                {
                    rewritten.append (bytes + copiedUpTo, i - copiedUpTo);
                    char utf8[4];
                    const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (*pair);
                    juce::CharPointer_UTF8 (utf8).write (*pair);
                    rewritten.append (utf8, length);
                    copiedUpTo = i + 12;
                    i += 11;
                }
                else
                {
                    escaped = true;
                }
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
            continue;
        }

        if (c == '-')
        {
            auto next = i + 1;
            while (next < size && juce::CharacterFunctions::isWhitespace (bytes[next]))
                ++next;
            if (next == size || ! isDigit (bytes[next]))
                return juce::Result::fail ("Syntax error in number");
            continue;
        }

        if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return juce::Result::fail ("JSON nested too deeply");
            continue;
        }

        if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
            continue;
        }

        if (! isDigit (c) || ! beginsNumber (bytes, i))
            continue;

        const auto token = readNumberToken (bytes, size, i);
        const bool hugeExponent = exponentOverflows (token.exponentDigits);

        if (hugeExponent || integerOverflows (token.integerDigits))
        {
            double value;

            if (hugeExponent)
                value = valueWithHugeExponent (token);
            else
                value = juce::String::fromUTF8 (bytes + i, (int) (token.end - i)).getDoubleValue();

            const auto replacement = std::isfinite (value) ? juce::String (value, 16, true) : juce::String ("1e999");

            rewritten.append (bytes + copiedUpTo, i - copiedUpTo);
            rewritten.append (replacement.toRawUTF8(), replacement.getNumBytesAsUTF8());
            copiedUpTo = token.end;
        }

        i = token.end - 1;
    }

    if (copiedUpTo == 0)
    {
        readable = text;
        return juce::Result::ok();
    }

    rewritten.append (bytes + copiedUpTo, size - copiedUpTo);
    readable = juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size());
    return juce::Result::ok();
}
} // namespace

juce::Result parseJsonBounded (const juce::String& text, juce::var& result)
{
    // One walk over the text: large auditions arrive as one 15 MB message.
    juce::String readable;

    if (const auto prepared = readableByTheFramework (text, readable); prepared.failed())
        return prepared;

    return juce::JSON::parse (readable, result);
}
} // namespace kibbo

namespace kibbo
{
juce::String toJsonText (const juce::var& value)
{
    const auto text = juce::JSON::toString (value, true);

    if (! text.contains ("\\a"))
        return text;

    // Every backslash in the writer's output starts an escape, so a plain walk finds them all.
    juce::String standard;
    standard.preallocateBytes (text.getNumBytesAsUTF8() + 16);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != '\\' || p.isEmpty())
        {
            standard << juce::String::charToString (c);
            continue;
        }

        const auto escaped = p.getAndAdvance();
        standard << (escaped == 'a' ? juce::String ("\\u0007") : "\\" + juce::String::charToString (escaped));
    }

    return standard;
}
} // namespace kibbo
