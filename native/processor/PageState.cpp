/*
 * Decides whether a profile text may be kept, checking length first so an oversized text is never
 * parsed.
 */
#include "processor/PageState.h"

#include "common/BoundedJson.h"

namespace kibbo::pagestate
{
bool isAcceptable (const juce::String& text)
{
    if (text.length() > maxCharacters)
        return false;

    juce::var parsed;
    if (parseJsonBounded (text, parsed).failed())
        return false;

    return parsed.isObject() && parsed.getProperty ("notes", {}).isArray();
}
} // namespace kibbo::pagestate
