#pragma once

#include <juce_core/juce_core.h>

namespace kibbo
{
/** A named lock shared by every process and thread of this user on the machine.

    The framework's named lock keeps its files in /var/tmp under names anyone can predict: another
    local user could create one first and so either void the exclusion or keep every request
    busy for good. Here the lock file lives in a folder of the user's own data that only the
    user may enter ("KibboGames"/"locks", made with mode 0700), is opened without following
    links, must be a plain file of this user, and is held with flock(), which also keeps apart
    two threads of one process.

    Not thread-safe itself: one object per holder. */
class UserLock
{
public:
    explicit UserLock (const juce::String& name, const juce::File& folder = defaultFolder());
    ~UserLock();

    /** Waits at most `timeoutMs`. False when another holder keeps it, or when the lock file
        cannot be trusted (a link, another user's file, a folder others may write into). */
    bool enter (int timeoutMs);

    void exit();

    juce::File getFile() const { return file; }

    /** "KibboGames"/"locks" in the user's application data. */
    static juce::File defaultFolder();

private:
    bool open();

    juce::File file;
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (UserLock)
};
} // namespace kibbo
