#include "common/Utf8Text.h"

#include <cstring>

namespace kibbo
{
bool isWellFormedUtf8 (const void* data, size_t size) noexcept
{
    const auto* text = static_cast<const char*> (data);
    const auto* end = text + size;

    // The framework's check stops at the first zero byte, so each zero-separated run is checked
    // on its own: a cut-short sequence after a zero would otherwise pass.
    while (text < end)
    {
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) (end - text)));
        const auto* runEnd = zero != nullptr ? zero : end;
        const auto runLength = (size_t) (runEnd - text);

        if (runLength > (size_t) std::numeric_limits<int>::max()
            || ! juce::CharPointer_UTF8::isValidString (text, (int) runLength))
            return false;

        text = zero != nullptr ? zero + 1 : end;
    }

    return true;
}

std::optional<juce::String> textFromUtf8 (const void* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() || ! isWellFormedUtf8 (data, size))
        return std::nullopt;

    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
}
} // namespace kibbo
