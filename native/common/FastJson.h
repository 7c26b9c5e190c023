#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kibbo
{
/** Extra readable bytes the fast reader needs after a text it reads in place. */
std::size_t fastJsonPadding() noexcept;

/** Reads strict JSON the way parseJsonBounded does, in one pass over the bytes and without
    first copying them into a String: a 15 MB audition is read in a few milliseconds instead of
    a few hundred. It gives up (nothing) on anything it cannot read exactly as the framework's
    reader would, so callers fall back to parseJsonBounded and the result never depends on
    which reader ran: text that is not strict JSON (the framework's reader is more lenient),
    nesting past maxJsonDepth, numbers out of a double's range, strings or keys holding a NUL
    character, empty keys. Numbers of more than 17 significant digits are rounded correctly
    (as JavaScript does) where the framework's reader truncates them to 18 digits first; the
    page's own JSON never writes more than 17.

    `capacity` is how many bytes from `data` may be read: at least `size + fastJsonPadding()`
    lets the text be read in place; with less it is copied once. */
std::optional<juce::var> readStrictJson (const char* data, std::size_t size, std::size_t capacity);
} // namespace kibbo
