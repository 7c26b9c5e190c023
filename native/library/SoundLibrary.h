#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
/** The on-disk sound collection shared by every instance on the machine: "manifest.json" (the
    index), "assets"/<id>.audio (the audio as the page sent it) and "exports"/<token>/ (prepared
    WAV clips). Plain file I/O that answers requests with var values; it knows nothing of the
    editor, keeps nothing between requests and never deletes a file.

    Threads: handleRequest() runs on the editor's single collection worker (it blocks on the
    machine-wide collection lock and on the disk); findPreparedClip() runs on the message thread
    without the lock. Both are const and safe to call from several threads at once.
*/
class SoundLibrary
{
public:
    explicit SoundLibrary (const juce::File& rootFolder);

    /** "KibboGames"/"Library" under the user's roaming application-data folder. */
    static juce::File defaultRootFolder();

    const juce::File& getRootFolder() const noexcept   { return rootFolder; }

    /** Runs one collection job: `request` is the `libraryRequest` payload (`action`,
        `requestId` and the action's keys); the answer is the `libraryResult` payload,
        `requestId` copied unchanged, then `error` (a sentence for the user) or `value`. */
    juce::var handleRequest (const juce::var& request) const;

    /** The prepared WAV clip for `token`, or a non-existent File when there is none. */
    juce::File findPreparedClip (const juce::String& token) const;

private:
    const juce::File rootFolder;

    JUCE_DECLARE_NON_COPYABLE (SoundLibrary)
};

namespace library
{
/** The collection job as a plain function of the request and the folder, as SoundLibrary runs
    it; `lockWaitMs` is the longest wait for the collection lock (4,000 ms in the product). */
juce::var handleLibraryRequest (const juce::var& request, const juce::File& rootFolder, int lockWaitMs);
} // namespace library
} // namespace kibbo
