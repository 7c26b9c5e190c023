#include "library/CollectionLock.h"

#include <chrono>
#include <map>

namespace kibbo::library
{
namespace
{
/** One in-process mutex per lock name, alive for the life of the process (a handful of roots). */
std::shared_ptr<std::timed_mutex> threadLockFor (const juce::String& name)
{
    static std::mutex registryGuard;
    static std::map<juce::String, std::shared_ptr<std::timed_mutex>> registry;

    const std::lock_guard<std::mutex> guard (registryGuard);
    auto& slot = registry[name];

    if (slot == nullptr)
        slot = std::make_shared<std::timed_mutex>();

    return slot;
}
} // namespace

juce::String collectionLockName (const juce::File& rootFolder)
{
    const auto hash = (juce::uint64) rootFolder.getFullPathName().hashCode64();
    return "KibboGamesLibrary-" + juce::String::toHexString ((juce::int64) hash);
}

CollectionLock::CollectionLock (const juce::File& rootFolder)
    : name (collectionLockName (rootFolder)),
      threadLock (threadLockFor (name)),
      threadHold (*threadLock, std::defer_lock)
{
}

CollectionLock::~CollectionLock()
{
    // The named lock goes first, so no other thread of this process can open it meanwhile.
    processLock.reset();
}

bool CollectionLock::enter (int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    if (! threadHold.try_lock_until (deadline))
        return false;

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    auto lock = std::make_unique<UserLock> (name);

    if (! lock->enter ((int) juce::jmax ((decltype (left)) 0, left)))
    {
        threadHold.unlock();
        return false;
    }

    processLock = std::move (lock);
    return true;
}
} // namespace kibbo::library
