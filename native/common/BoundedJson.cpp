#include "common/BoundedJson.h"

namespace kibbo
{
int jsonNestingDepth (const juce::String& text) noexcept
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    // Brackets, quotes and backslashes are ASCII, and UTF-8 never uses ASCII byte values inside
    // a multi-byte character, so the raw bytes can be scanned without decoding them.
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)          escaped = false;
            else if (c == '\\')   escaped = true;
            else if (c == '"')    inString = false;
            continue;
        }

        if (c == '"')                       inString = true;
        else if (c == '[' || c == '{')      deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}')      depth = juce::jmax (0, depth - 1);
    }

    return deepest;
}

juce::Result parseJsonBounded (const juce::String& text, juce::var& result)
{
    if (jsonNestingDepth (text) > maxJsonDepth)
        return juce::Result::fail ("JSON nested too deeply");

    return juce::JSON::parse (text, result);
}
} // namespace kibbo
