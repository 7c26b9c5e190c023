#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace kibbo::payload
{
/** Bridge payloads are read with the variant's own conversions: a missing key or a value of
    another type reads as 0, false or empty text. These helpers only add what the conversions
    lack: a non-finite number never survives, and integers are cut to int's range instead of
    wrapping, so no later clamp can be fooled by NaN or an overflowed cast. */

/** The value as a number, or `fallback` when it is not finite. */
inline double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** `key` as a number; missing, non-numeric text and non-finite values read as 0. */
inline double number (const juce::var& object, const juce::Identifier& key)
{
    return finiteOr ((double) object[key], 0.0);
}

/** `key` as a number limited to lo..hi; missing and non-finite values read as 0 first. */
inline double limited (const juce::var& object, const juce::Identifier& key, double lo, double hi)
{
    return juce::jlimit (lo, hi, number (object, key));
}

/** `key` as an integer, truncated toward zero and held inside int's range. */
inline int integer (const juce::var& object, const juce::Identifier& key)
{
    constexpr double lowest = (double) std::numeric_limits<int>::min();
    constexpr double highest = (double) std::numeric_limits<int>::max();
    return (int) std::trunc (juce::jlimit (lowest, highest, number (object, key)));
}

/** `key` as a boolean (the variant's conversion; missing reads as false). */
inline bool flag (const juce::var& object, const juce::Identifier& key)
{
    return (bool) object[key];
}

/** `key` as text (missing reads as empty). */
inline juce::String text (const juce::var& object, const juce::Identifier& key)
{
    return object[key].toString();
}
} // namespace kibbo::payload
