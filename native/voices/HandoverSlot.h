#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace kibbo
{
/** The one road by which a clip built on the message thread reaches the audio thread.

    The message thread swaps the owning pointer under a spin lock (entering it waits a short
    burst, then yields) and frees the previous clip only after the lock is released. The audio
    thread tries the lock once per block: when the message thread holds it, the voice is skipped
    for that block instead of waiting. While it holds the lock the audio thread works on the raw
    pointer, so it never touches a reference count and never frees anything.

    `Pointer` is std::shared_ptr (previews, which a background decoder may build) or
    std::unique_ptr (compare pairs).
*/
template <typename Pointer>
class HandoverSlot
{
public:
    using Element = typename Pointer::element_type;

    //==============================================================================
    // Message thread

    /** Makes `next` current and runs `whileLocked (Element*)` (flag writes belonging to the swap)
        under the lock. The previous clip is released here, after the lock has been left. */
    template <typename WhileLocked>
    void replace (Pointer next, WhileLocked&& whileLocked)
    {
        {
            const juce::SpinLock::ScopedLockType hold (lock);
            std::swap (current, next);
            whileLocked (current.get());
        }

        next = nullptr;   // the old clip dies on this thread, outside the lock
    }

    void replace (Pointer next)
    {
        replace (std::move (next), [] (Element*) {});
    }

    /** Runs `read (const Element*)` under the lock and returns its result: for read-outs that
        must see the audio thread's play state consistently. */
    template <typename Read>
    auto inspect (Read&& read) const
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        return read (static_cast<const Element*> (current.get()));
    }

    //==============================================================================
    // Audio thread

    /** Tries the lock once. When it is free, runs `use (Element*)` (the pointer may be null)
        and returns true; when the message thread holds it, returns false without waiting. */
    template <typename Use>
    bool tryUse (Use&& use) noexcept
    {
        const juce::SpinLock::ScopedTryLockType hold (lock);

        if (! hold.isLocked())
            return false;

        use (current.get());
        return true;
    }

private:
    mutable juce::SpinLock lock;   // message thread enters, audio thread only tries
    Pointer current;               // swapped by the message thread under `lock`; used under it by both threads
};
} // namespace kibbo
