#pragma once

#include <juce_core/juce_core.h>

namespace kibbo::pagestate
{
/** The page's profile text may hold at most this many characters (code points). */
inline constexpr int maxCharacters = 1048576;

/** A page state text is kept only when it is short enough, parses as JSON, and is an object
    whose `notes` is an array. Anything else would make the page lose its notes on restore. */
bool isAcceptable (const juce::String& text);
} // namespace kibbo::pagestate
