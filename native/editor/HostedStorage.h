#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

namespace kibbo
{
/** The page's localStorage when it runs inside the plug-in.

    The loopback origin changes with the port, and each host program would keep its own browser
    storage, so the page's storage lives here instead: one JSON file in the web data folder,
    shared by every editor of every host on the machine. Each page load receives a fresh
    snapshot (merged from disk), writes arrive as set/remove/clear operations, and saving
    re-reads the file first so keys written by another process are never lost.

    Thread-safe: every member function may be called from any thread.
*/
class HostedStorage
{
public:
    explicit HostedStorage (juce::File folder);

    /** Re-reads the file (keeping changes not yet saved) and returns every item as a JSON
        object text, for embedding into the served page. */
    juce::String snapshotJson();

    struct Change
    {
        juce::String key;       // empty for a clear
        juce::var oldValue;     // void when absent
        juce::var newValue;     // void when removed
    };

    /** Applies one operation from a page; returns the changes other pages must hear about. */
    std::vector<Change> apply (const juce::String& op, const juce::String& key, const juce::String& value);

    /** Writes pending changes to disk (temporary file, checked, then moved over the target).
        False when nothing could be written; the changes then stay pending for the next try.
        A file whose contents cannot be read as storage is never taken for an empty one: it is
        kept beside the new file (see damagedCopyName) and the items held here are written. */
    bool save();

    /** Where an unreadable storage file is moved before a save replaces it. */
    static constexpr const char* damagedCopyName = "page-storage.damaged.json";

    bool hasUnsavedChanges() const;

    juce::File getFile() const { return file; }

private:
    using Items = std::map<juce::String, juce::String>;

    enum class FileState { usable, missing, damaged, unreadable };
    FileState readFile (Items& into) const;
    FileState mergeFromDisk();

    const juce::File file;
    mutable std::mutex lock;
    Items items;                                   // guarded by lock; the last good reading plus changes
    std::map<juce::String, juce::var> pending;     // key -> new value (void = removed); guarded by lock
    bool clearPending = false;                     // guarded by lock
};
} // namespace kibbo
