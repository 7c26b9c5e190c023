#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kibbo
{
/** Replaces `target` with what `write` puts into the stream it is given: written to a temporary
    file in the same folder, checked, then moved over the target, so a crash, a full disk or a
    file-size limit leaves either the previous file or the new one, never a torn one. The
    framework's own replace helpers report success after a short write; this never does.

    `write` may hand the stream on (an audio writer takes ownership of its stream), but must have
    destroyed it by the time it returns true; returning false abandons the temporary file.
    `temporaryFile` names the temporary file; by default a hidden one beside the target. */
bool replaceFileWith (const juce::File& target,
                      const std::function<bool (std::unique_ptr<juce::OutputStream>)>& write,
                      const juce::File& temporaryFile = {});

/** replaceFileWith for `numBytes` bytes already in memory. */
bool replaceFileContents (const juce::File& target, const void* bytes, size_t numBytes,
                          const juce::File& temporaryFile = {});
} // namespace kibbo
