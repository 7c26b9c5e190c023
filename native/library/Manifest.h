#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The collection's index file: one JSON array of entry records, read and rewritten whole by
    each job while it holds the collection lock. */
namespace kibbo::library
{
inline constexpr juce::int64 maxManifestBytes = 16777216;

juce::File manifestFile (const juce::File& rootFolder);

/** The records in the index; an empty array when there is no index yet. Nothing when the file
    is a folder, too large, unreadable, not JSON or not an array: the caller must then leave it
    exactly as it is. */
std::optional<juce::var> readManifest (const juce::File& rootFolder);

/** The file's bytes: the framework's multi-line JSON as UTF-8, CR LF line ends, no BOM. */
juce::MemoryBlock manifestBytes (const juce::var& records);

/** Whether the index could still be read back: larger than maxManifestBytes, it never could,
    and the whole collection would be locked out. */
inline bool fitsManifestLimit (const juce::MemoryBlock& bytes) { return (juce::int64) bytes.getSize() <= maxManifestBytes; }

/** Writes the index's bytes to a temporary file beside the index, then moves it over the index,
    so a crash or a full disk leaves either the previous or the new index, never a torn one.
    Refuses bytes that do not fit the limit. */
bool saveManifestBytes (const juce::File& rootFolder, const juce::MemoryBlock& bytes);

/** The same for records. */
bool saveManifest (const juce::File& rootFolder, const juce::var& records);
} // namespace kibbo::library
