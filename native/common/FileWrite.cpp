#include "common/FileWrite.h"

namespace kibbo
{
bool replaceFileContents (const juce::File& target, const void* bytes, size_t numBytes, const juce::File& temporaryFile)
{
    const auto temporary = temporaryFile == juce::File() ? juce::TemporaryFile (target, juce::TemporaryFile::useHiddenFile)
                                                         : juce::TemporaryFile (target, temporaryFile);
    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (bytes, numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A full disk or a file-size limit can end a write short without an error from the
    // stream; a short temporary file must never be moved over the real one.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace kibbo
