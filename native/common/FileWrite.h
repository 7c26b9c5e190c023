#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
/** Replaces `target` with `numBytes` bytes: written to a temporary file in the same folder,
    checked, then moved over the target, so a crash, a full disk or a file-size limit leaves
    either the previous file or the new one, never a torn one. The framework's own replace
    helpers report success after a short write; this never does.

    `temporaryFile` names the temporary file; by default a hidden one beside the target. */
bool replaceFileContents (const juce::File& target, const void* bytes, size_t numBytes,
                          const juce::File& temporaryFile = {});
} // namespace kibbo
