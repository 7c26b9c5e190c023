#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** The machine-wide lock that serialises collection jobs on one folder, across threads,
    plug-in instances, processes and hosts. */
namespace kibbo::library
{
inline constexpr int lockTimeoutMs = 4000;

/** "KibboGamesLibrary-" and the folder's 64-bit path hash in lower-case hex. */
juce::String collectionLockName (const juce::File& rootFolder);

/** Held for the whole of one collection job. JUCE's named lock is a Windows mutex there, but on
    Linux and macOS it is an fcntl() record lock, which belongs to the process: a second thread
    of the same host would walk straight in, and its close() would even drop the first thread's
    hold. So threads of this process first queue on an in-process mutex of the same name, and
    only the thread that holds it takes the named lock. */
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
    std::unique_ptr<juce::InterProcessLock> processLock;

    JUCE_DECLARE_NON_COPYABLE (CollectionLock)
};
} // namespace kibbo::library
