#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kibbo
{
/** juce::String walks its UTF-8 by lead bytes and never looks for the end inside a sequence,
    so text made from bytes whose last sequence is cut short (or whose lead bytes lie) makes
    every later read of it run past the end of its buffer. Bytes from outside (a host's state
    blob) are checked with this before they become a String.

    True when every byte run between zero bytes is valid UTF-8 by the framework's own check.
    Zero bytes are allowed: the framework stops reading at them. */
bool isWellFormedUtf8 (const void* data, size_t size) noexcept;

/** The bytes as text, or nothing when they are not well-formed UTF-8. */
std::optional<juce::String> textFromUtf8 (const void* data, size_t size);
} // namespace kibbo
