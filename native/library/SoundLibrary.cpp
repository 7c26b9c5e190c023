/*
 * Binds the library functions to one folder fixed at construction; the object keeps nothing else
 * between calls.
 */
#include "library/SoundLibrary.h"

#include "library/ClipExport.h"
#include "library/CollectionLock.h"

namespace kibbo
{
SoundLibrary::SoundLibrary (const juce::File& folder)
    : rootFolder (folder)
{
}

juce::File SoundLibrary::defaultRootFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("KibboGames")
               .getChildFile ("Library");
}

juce::var SoundLibrary::handleRequest (const juce::var& request) const
{
    // The wait is an argument, so direct callers of the plain function can choose a shorter one.
    return library::handleLibraryRequest (request, rootFolder, library::lockTimeoutMs);
}

juce::File SoundLibrary::findPreparedClip (const juce::String& token) const
{
    return library::findClipFile (rootFolder, token);
}
} // namespace kibbo
