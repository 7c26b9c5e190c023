#include "library/Manifest.h"

#include "common/BoundedJson.h"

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

bool writeThroughTemporary (const juce::File& target, const juce::TemporaryFile& temporary,
                            const void* bytes, size_t numBytes)
{
    jassert (temporary.getTargetFile() == target);
    juce::ignoreUnused (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (bytes, numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A full disk or a file-size limit can end a large write short without an error from the
    // stream; a short temporary file must never be moved over the real one.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool saveManifest (const juce::File& rootFolder, const juce::var& records)
{
    const auto target = manifestFile (rootFolder);
    const auto bytes = manifestBytes (records);

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    return writeThroughTemporary (target, temporary, bytes.getData(), bytes.getSize());
}
} // namespace kibbo::library
