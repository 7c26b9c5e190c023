#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
/** JUCE's JSON parser recurses once per nesting level, so text from the page, a host
    project or a file on disk could overflow the stack with a deep enough "[[[[…".
    Real documents of this product nest a few levels; anything past this depth is refused
    as unreadable before the parser sees it.
*/
inline constexpr int maxJsonDepth = 256;

/** juce::JSON::parse with the depth guard above: same results, except that a text nested
    deeper than maxJsonDepth fails instead of crashing, and an integer above 2^63 - 1 (which
    overflows the framework's reader) reads as the nearest double, as in JavaScript; a minus sign
    without a digit is refused; escaped surrogate pairs read as the character they encode.
*/
juce::Result parseJsonBounded (const juce::String& text, juce::var& result);

/** juce::JSON::toString on one line, as standard JSON: the framework writes U+0007 as "\a",
    which no browser's JSON.parse takes, so a message holding one would be lost on the page. */
juce::String toJsonText (const juce::var& value);
} // namespace kibbo
