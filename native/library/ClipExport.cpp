/*
 * Names prepared clips and finds them again on disk. A clip's folder is called after its token,
 * which covers the final file name as well as the WAV bytes, so clipFileName() has to run before
 * clipToken(). findClipFile() goes from a token back to the file without knowing its name.
 */
#include "library/ClipExport.h"

#include "library/AudioCheck.h"
#include "library/LibraryRecord.h"

#include <juce_cryptography/juce_cryptography.h>

namespace kibbo::library
{
juce::File exportsFolder (const juce::File& rootFolder)
{
    return rootFolder.getChildFile ("exports");
}

juce::String clipFileName (const juce::String& requestedName)
{
    // The cut comes before the extension is added, so the result may reach 104 characters.
    auto name = juce::File::createLegalFileName (requestedName).substring (0, maxClipNameLength);

    if (name.isEmpty())
        return "Kibbo-Clip.wav";

    if (! name.endsWithIgnoreCase (".wav"))
        name << ".wav";

    return name;
}

juce::String clipToken (const juce::MemoryBlock& wavBytes, const juce::String& fileName)
{
    juce::MemoryBlock hashed (wavBytes);
    // With the name in the hash, the same audio under two names gets two folders, each with one
    // WAV.
    hashed.append (fileName.toRawUTF8(), fileName.getNumBytesAsUTF8());

    const auto hex = juce::MD5 (hashed).toHexString();
    jassert (hex.length() == 32);

    // The dashes give the token the 36-character shape that isValidId() asks for in
    // findClipFile().
    return hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16)
         + "-" + hex.substring (16, 20) + "-" + hex.substring (20);
}

juce::File namedChild (const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".."
        || name.containsAnyOf (juce::File::getSeparatorString() + "/"))
        return {};

    const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);

    // Parent and name are read back to confirm that juce::File kept both as given.
    if (child.getParentDirectory() != folder || child.getFileName() != name)
        return {};

    return child;
}

bool isAcceptableClip (const juce::MemoryBlock& bytes)
{
    // The size test comes first because memcmp() reads four bytes.
    return bytes.getSize() >= 44
        && std::memcmp (bytes.getData(), "RIFF", 4) == 0
        && isAcceptableAudio (bytes);
}

juce::File findClipFile (const juce::File& rootFolder, const juce::String& token)
{
    if (! isValidId (token))
        return {};

    const auto folder = exportsFolder (rootFolder).getChildFile (token);

    if (! folder.isDirectory())
        return {};

    // Matched by hand rather than with the "*.wav" wildcard: the wildcard follows the file
    // system's case rule, and "Take.WAV" must be found on Linux as it is on Windows.
    juce::File found;
    int count = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        if (file.getFileName().endsWithIgnoreCase (".wav"))
        {
            found = file;
            ++count;
        }
    }

    return count == 1 ? found : juce::File();
}
} // namespace kibbo::library
