#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace kibbo
{
/** The editor's one worker thread for collection jobs and clip-preview loads, run one at a
    time in the order they were added.

    Closing removes the jobs that have not started (they never run) and waits a bounded time
    for the running one. A job still running then is never killed, since it may be half-way
    through writing a file: the thread is handed to a process-wide keeper that lets it finish
    and deletes it afterwards from the message loop (or, at the framework's shutdown, waits for
    it, so no thread outlives the plug-in's code).

    Message thread only, except the jobs themselves. */
class CollectionWorker
{
public:
    CollectionWorker();
    ~CollectionWorker();

    void add (std::function<void()> job);

    /** Ends the worker as above: true when nothing was left running. Later adds are ignored. */
    bool close (int waitMs);

    static constexpr int closeWaitMs = 5000;

private:
    std::unique_ptr<juce::ThreadPool> pool;

    JUCE_DECLARE_NON_COPYABLE (CollectionWorker)
};
} // namespace kibbo
