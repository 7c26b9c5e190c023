#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
/** The document served to a page: the embedded page with the bridge bootstrap placed at the
    start of its head, configured with the page's token and a snapshot of the hosted storage.
    Thread-safe (reads only embedded data and its arguments). */
std::string buildServedDocument (const juce::String& token, const juce::String& storageJson);

/** The bridge bootstrap as embedded. */
const juce::String& embeddedBootstrap();

/** The same, for any page and bootstrap text (tests serve small documents of their own). */
std::string buildServedDocument (const char* html, size_t htmlSize, const juce::String& bootstrap,
                                 const juce::String& token, const juce::String& storageJson);
} // namespace kibbo
