#include "library/Manifest.h"

#include "common/BoundedJson.h"
#include "common/FileWrite.h"

namespace kibbo::library
{
juce::File manifestFile (const juce::File& rootFolder)
{
    return rootFolder.getChildFile ("manifest.json");
}

std::optional<juce::var> readManifest (const juce::File& rootFolder)
{
    const auto file = manifestFile (rootFolder);

    if (! file.exists())
        return juce::var (juce::Array<juce::var>());

    if (file.isDirectory() || file.getSize() > maxManifestBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxManifestBytes)
        return std::nullopt;

    juce::var parsed;

    // Reading is lenient about a byte-order mark an editor may have added; writing never adds one.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

    if (parseJsonBounded (text, parsed).failed() || ! parsed.isArray())
        return std::nullopt;

    return parsed;
}

juce::MemoryBlock manifestBytes (const juce::var& records)
{
    juce::MemoryOutputStream json;
    juce::JSON::writeToStream (json, records, false, 15);

    // The writer already ends lines with CR LF on every platform; normalising in one pass keeps
    // the file's form fixed even if that default ever changes. Line breaks inside texts are
    // escaped, so every raw CR or LF here is a line end.
    juce::MemoryOutputStream out (json.getDataSize() + json.getDataSize() / 16);
    const auto* bytes = static_cast<const char*> (json.getData());

    for (size_t i = 0; i < json.getDataSize(); ++i)
    {
        if (bytes[i] == '\r')
            continue;

        if (bytes[i] == '\n')
            out.write ("\r\n", 2);
        else
            out.writeByte (bytes[i]);
    }

    return out.getMemoryBlock();
}

bool saveManifestBytes (const juce::File& rootFolder, const juce::MemoryBlock& bytes)
{
    return fitsManifestLimit (bytes) && replaceFileContents (manifestFile (rootFolder), bytes.getData(), bytes.getSize());
}

bool saveManifest (const juce::File& rootFolder, const juce::var& records)
{
    return saveManifestBytes (rootFolder, manifestBytes (records));
}
} // namespace kibbo::library
