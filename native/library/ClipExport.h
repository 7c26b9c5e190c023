#pragma once

#include <juce_core/juce_core.h>

/** Prepared clips: WAV files kept under "exports"/<token>/ for the page to audition, drag into
    the host or save. The token is derived from the content, so preparing the same clip again
    finds the same file. */
namespace kibbo::library
{
inline constexpr int maxClipNameLength = 100;

juce::File exportsFolder (const juce::File& rootFolder);

/** The page's name made into a legal file name, cut to 100 characters, "Kibbo-Clip.wav" when
    nothing is left, ".wav" added unless it already ends so (any case). Separators and the
    other characters file systems refuse are removed, so the result never names a folder. */
juce::String clipFileName (const juce::String& requestedName);

/** MD5 of the WAV bytes followed by the UTF-8 bytes of the file name, in the dashed 8-4-4-4-12
    lower-case form (digest bytes 0-3, 4-5, 6-7, 8-9, 10-15). */
juce::String clipToken (const juce::MemoryBlock& wavBytes, const juce::String& fileName);

/** `folder`/`name` for a plain file name, or a non-existent File when `name` would not land
    directly in `folder`. Unlike File::getChildFile() it never reads a leading "~" as a home
    folder (which on Linux and macOS sends "~x.wav" to the working directory). */
juce::File namedChild (const juce::File& folder, const juce::String& name);

/** The WAV check of a prepared clip: the audio check, at least 44 bytes and a RIFF header. */
bool isAcceptableClip (const juce::MemoryBlock& bytes);

/** The one "*.wav" file (any case, files only, not searching deeper) in the token's folder;
    a non-existent File when the token is not a valid id or the folder holds none or several. */
juce::File findClipFile (const juce::File& rootFolder, const juce::String& token);
} // namespace kibbo::library
