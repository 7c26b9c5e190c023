/*
 * Splits the text of a number into its parts and tells from the digits, before any conversion,
 * whether the integer part or the exponent is too large for an integer type. readNumberToken does
 * the scan and drops leading zeros, which lets the overflow tests judge by length. readDoubleValue
 * settles huge exponents with these pieces and leaves all other text to juce::String.
 */
#include "common/NumberText.h"

#include <cstring>
#include <limits>

namespace kibbo
{
namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

size_t skipDigits (const char* text, size_t size, size_t i) noexcept
{
    while (i < size && isDigit (text[i]))
        ++i;
    return i;
}

/** Digits without their leading zeros. */
std::string_view significant (const char* digits, size_t count) noexcept
{
    while (count > 0 && *digits == '0')
    {
        ++digits;
        --count;
    }
    return { digits, count };
}
} // namespace

// Expects i on a digit or a dot, past any sign. For "007.50e-03" the integer digits are "7", the
// exponent digits "3" with negativeExponent set, and end lies just past the final 3.
NumberToken readNumberToken (const char* text, size_t size, size_t i) noexcept
{
    NumberToken token;
    const auto noteZeros = [&] (size_t from, size_t to) {
        for (auto k = from; k < to; ++k)
            token.allZero = token.allZero && text[k] == '0';
    };

    const auto integerEnd = skipDigits (text, size, i);
    token.integerDigits = significant (text + i, integerEnd - i);
    noteZeros (i, integerEnd);
    i = integerEnd;

    if (i < size && text[i] == '.')
    {
        const auto fractionEnd = skipDigits (text, size, i + 1);
        noteZeros (i + 1, fractionEnd);
        i = fractionEnd;
    }

    if (i < size && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < size && (text[i] == '+' || text[i] == '-'))
            token.negativeExponent = text[i++] == '-';

        // The exponent's digits are kept out of noteZeros: 5e0 is not zero, and 0e5 is.
        const auto exponentEnd = skipDigits (text, size, i);
        token.exponentDigits = significant (text + i, exponentEnd - i);
        i = exponentEnd;
    }

    token.end = i;
    return token;
}

bool integerOverflows (std::string_view digits) noexcept
{
    constexpr std::string_view largest = "9223372036854775807";
    // Between two strings of 19 digits, text order is the order of value, so 9223372036854775808
    // is found too large without converting it. A leading zero would break this.
    return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
}

bool exponentOverflows (std::string_view digits) noexcept
{
    // Nine digits always fit an int, ten may not. 1000000000 would fit and is caught too, but so
    // large an exponent gives zero or infinity anyway.
    return digits.size() >= 10;
}

double valueWithHugeExponent (const NumberToken& token) noexcept
{
    // The mantissa's own digits shift it by at most the text's length, never by a billion places.
    return (token.allZero || token.negativeExponent) ? 0.0 : std::numeric_limits<double>::infinity();
}

double readDoubleValue (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto size = std::strlen (bytes);
    size_t i = 0;

    while (i < size && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) bytes[i]))
        ++i;

    const bool negative = i < size && bytes[i] == '-';
    if (i < size && (bytes[i] == '-' || bytes[i] == '+'))
        ++i;

    if (i < size && (isDigit (bytes[i]) || bytes[i] == '.'))
    {
        const auto token = readNumberToken (bytes, size, i);

        if (exponentOverflows (token.exponentDigits))
        {
            // The token carries no sign, so it is put back here: -1e9999999999 gives minus
            // infinity.
            const auto value = valueWithHugeExponent (token);
            return negative ? -value : value;
        }
    }

    // Only the index moved, so the text goes on whole, with its spaces and sign.
    return text.getDoubleValue();
}
} // namespace kibbo
