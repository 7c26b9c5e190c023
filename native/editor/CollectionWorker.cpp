#include "editor/CollectionWorker.h"

#include <algorithm>
#include <vector>

namespace kibbo
{
namespace
{
/** Workers whose last job outlived their editor's close, kept until that job ends. */
class UnfinishedWorkers : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~UnfinishedWorkers() override
    {
        stopTimer();
        // The plug-in's code may be unloaded after this: the jobs must end first, however long
        // their writes take.
        for (auto& pool : pools)
            pool->removeAllJobs (false, 600000);
        pools.clear();
        clearSingletonInstance();
    }

    void keep (std::unique_ptr<juce::ThreadPool> pool)
    {
        pools.push_back (std::move (pool));
        startTimer (100);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (UnfinishedWorkers)

private:
    void timerCallback() override
    {
        pools.erase (std::remove_if (pools.begin(), pools.end(), [] (const auto& pool) { return pool->getNumJobs() == 0; }),
                     pools.end());
        if (pools.empty())
            stopTimer();
    }

    std::vector<std::unique_ptr<juce::ThreadPool>> pools;
};

JUCE_IMPLEMENT_SINGLETON (UnfinishedWorkers)
} // namespace

CollectionWorker::CollectionWorker()
    : pool (std::make_unique<juce::ThreadPool> (1))
{
}

CollectionWorker::~CollectionWorker()
{
    close (closeWaitMs);
}

void CollectionWorker::add (std::function<void()> job)
{
    if (pool != nullptr)
        pool->addJob (std::move (job));
}

bool CollectionWorker::close (int waitMs)
{
    if (pool == nullptr)
        return true;

    const bool finished = pool->removeAllJobs (true, waitMs);
    if (! finished)
        UnfinishedWorkers::getInstance()->keep (std::move (pool));

    pool.reset();
    return finished;
}
} // namespace kibbo
