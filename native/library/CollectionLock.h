#pragma once

#include <juce_core/juce_core.h>

#include "common/UserLock.h"

#include <memory>
#include <mutex>

/** The lock that serialises collection jobs on one folder across threads, plug-in instances,
    processes and hosts of this user (see UserLock for where its file lives and why). */
namespace kibbo::library
{
inline constexpr int lockTimeoutMs = 4000;

/** "KibboGamesLibrary-" and the folder's 64-bit path hash in lower-case hex. */
juce::String collectionLockName (const juce::File& rootFolder);

/** Held for the whole of one collection job. Threads of this process first queue on an
    in-process mutex of the same name, and only the thread that holds it takes the named lock:
    on a network home folder flock() falls back to record locks, which belong to the process,
    so a second thread of the same host would otherwise walk straight in. */
class CollectionLock
{
public:
    explicit CollectionLock (const juce::File& rootFolder);
    ~CollectionLock();

    /** Waits at most `timeoutMs` in total for both locks. */
    bool enter (int timeoutMs);

private:
    juce::String name;
    std::shared_ptr<std::timed_mutex> threadLock;
    std::unique_lock<std::timed_mutex> threadHold;
    std::unique_ptr<UserLock> processLock;

    JUCE_DECLARE_NON_COPYABLE (CollectionLock)
};
} // namespace kibbo::library
