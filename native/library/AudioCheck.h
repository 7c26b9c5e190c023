#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The check every audio upload passes before the collection stores a byte of it. The numbers
    are the page's own limits, so a file the page accepted is never refused here. */
namespace kibbo::library
{
inline constexpr int maxBase64Length = 72701277;
inline constexpr juce::int64 maxAudioFileBytes = 54525952;        // 52 MiB
inline constexpr juce::int64 maxDecodedBytes = 100663296;         // 96 MiB of 32-bit samples
inline constexpr double minSampleRate = 8000.0;
inline constexpr double maxSampleRate = 192000.0;

/** Decodes `data` (standard Base64 text) and returns the bytes when they hold audio that the
    framework's basic formats can open from memory, with 1 or 2 channels, a rate from 8 to
    192 kHz, at least one frame and a decoded float size within budget. Otherwise nothing.
    Worker thread; it reads only the stream's header (and, for MP3, its frame headers). */
std::optional<juce::MemoryBlock> decodeCheckedAudio (const juce::var& data);

/** Only the Base64 part of the check: a non-empty text of at most 72,701,277 characters that
    decodes to 1 .. 54,525,952 bytes. */
std::optional<juce::MemoryBlock> decodeBase64Audio (const juce::var& data);

/** The stream checks alone, for bytes that are already decoded. */
bool isAcceptableAudio (const juce::MemoryBlock& bytes);
} // namespace kibbo::library
