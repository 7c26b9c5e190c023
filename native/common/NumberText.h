#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace kibbo
{
/** Numbers written as text, as the framework's readers see them. Its JSON reader gathers a
    number's integer digits in a signed 64-bit value and its string-to-double reader gathers
    exponent digits in an int; text from outside (a project, the page, a file) can overflow
    either, which is undefined behaviour and in practice a wrapped, wrong value. */

/** One number from the first digit of its integer part. */
struct NumberToken
{
    size_t end = 0;                  // one past its last character
    std::string_view integerDigits;  // significant digits of the integer part
    std::string_view exponentDigits; // significant digits of the exponent
    bool negativeExponent = false;
    bool allZero = true;             // every mantissa digit is 0
};

/** The number starting at `i`, which is a digit or the "." of a fraction. */
NumberToken readNumberToken (const char* text, size_t size, size_t i) noexcept;

/** Above 2^63 - 1 the JSON reader's integer accumulator overflows. */
bool integerOverflows (std::string_view significantDigits) noexcept;

/** From ten significant digits on, an exponent overflows the readers' int; any such exponent
    puts the value far beyond a double's range either way. */
bool exponentOverflows (std::string_view significantDigits) noexcept;

/** What an exponent that overflows makes of the number: 0 or infinity, before its sign. */
double valueWithHugeExponent (const NumberToken&) noexcept;

/** juce::String::getDoubleValue (leading spaces, a sign, "nan", "inf", a number, anything after
    it ignored), except that an exponent of ten digits or more gives the value it denotes:
    "2e4294967299" is infinity, where the framework wraps the exponent and reads 2000. */
double readDoubleValue (const juce::String& text);
} // namespace kibbo
