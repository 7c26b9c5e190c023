#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kibbo::host
{
/** How the plug-in treats a state blob by design. */
enum class BlobKind
{
    colourState,   // the framework's XML wrapper around a COLOR tree: parameters restored
    legacyPage,    // bare page JSON with a `notes` array, at most 1 MiB: page text kept, parameters to defaults
    refused        // anything else: nothing may change
};

const char* describe (BlobKind kind);

/** Predicts the plug-in's verdict from the blob alone, with the same framework calls and the
    same page-text rule the plug-in is meant to apply. */
BlobKind expectedKind (const juce::MemoryBlock& blob);

/** Whether a page state text is one the plug-in keeps: at most 1,048,576 characters, JSON
    (nested no deeper than the plug-in reads) whose value is an object with a `notes` array. */
bool isAcceptablePageText (const juce::String& text);

/** A page profile text the plug-in accepts: notes, a work log and settings with Chinese text,
    quotes, escapes and symbols, of roughly `characters` characters. */
juce::String randomPageText (juce::Random& random, int characters);

/** Damaged and hostile state blobs made from `validState` (a blob the plug-in wrote) and a few
    hand-made seeds: truncations, bit flips, forged length fields, spliced and repeated
    pieces, random bytes, odd parameter values, foreign roots and bare JSON of every kind. */
class BlobFuzzer
{
public:
    BlobFuzzer (juce::MemoryBlock validState, juce::String pageText, juce::int64 seed);

    juce::MemoryBlock next();

    /** The hand-made seeds alone, each once, before any random blob. */
    const std::vector<juce::MemoryBlock>& getSeeds() const noexcept { return seeds; }

private:
    juce::MemoryBlock mutate (juce::MemoryBlock blob);

    juce::Random random;
    std::vector<juce::MemoryBlock> seeds;
};

/** The framework's XML wrapper around `xmlText` ("VC2!", length, text, zero byte). */
juce::MemoryBlock wrapXmlText (const juce::String& xmlText);

juce::MemoryBlock utf8Bytes (const juce::String& text);
} // namespace kibbo::host
