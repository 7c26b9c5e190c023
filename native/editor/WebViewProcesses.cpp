#include "editor/WebViewProcesses.h"

#include "common/ProcessTable.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kibbo
{
namespace
{
constexpr const char* readerThreadName = "Webview";          // JUCE's name for it
constexpr juce::int64 readerRunNs = 2'000'000;               // see stopEngineAndDrain()
constexpr juce::uint32 longestDrainMs = 5000;
constexpr juce::uint32 longestWaitElsewhereMs = 100;
constexpr juce::uint32 longestStopMs = 1000;
constexpr juce::uint32 longestReaderExitMs = 10000;
constexpr juce::uint32 engineExitMs = 1000;                  // the view itself gives up at 1.5 s

std::vector<int> added (std::vector<int> after, std::vector<int> before)
{
    std::sort (after.begin(), after.end());
    std::sort (before.begin(), before.end());
    std::vector<int> result;
    std::set_difference (after.begin(), after.end(), before.begin(), before.end(), std::back_inserter (result));
    return result;
}

/** CPU time one thread of this process has used, from its kernel id: the per-thread clock id
    glibc's pthread_getcpuclockid builds (CPUCLOCK_SCHED with the per-thread flag). */
juce::int64 cpuNanoseconds (int tid)
{
    const auto clock = (clockid_t) ((~(unsigned int) tid << 3) | 6u);
    timespec now {};
    if (clock_gettime (clock, &now) != 0)
        return -1;
    return (juce::int64) now.tv_sec * 1'000'000'000 + now.tv_nsec;
}

bool isBlocked (char state) noexcept { return state == 'S' || state == 'D'; }

template <typename Done>
bool pollUntil (Done&& done, juce::uint32 milliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start >= milliseconds)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace

WebViewProcesses::Before WebViewProcesses::look()
{
    return { proc::childrenOf ((int) getpid()), proc::threadsOfThisProcess() };
}

WebViewProcesses::WebViewProcesses (const Before& before)
    : newThreads (added (proc::threadsOfThisProcess(), before.threads))
{
    const auto children = added (proc::childrenOf ((int) getpid()), before.children);

    if (children.size() != 1)
        return;

    if (const auto status = proc::processStatus (children.front()))
        engine = { children.front(), status->startTime };
}

bool WebViewProcesses::isEngineStillOurs() const
{
    if (engine.id == 0)
        return false;

    const auto status = proc::processStatus (engine.id);
    return status && status->parent == (int) getpid() && status->startTime == engine.startTime
        && ! proc::isGone (status->state);
}

bool WebViewProcesses::isReaderAlive() const
{
    const auto status = proc::threadStatus (reader.id);
    return status && status->startTime == reader.startTime && ! proc::isGone (status->state);
}

void WebViewProcesses::signalEngine (int signal) const
{
    if (isEngineStillOurs())
        ::kill (engine.id, signal);
}

bool WebViewProcesses::findReader()
{
    // The reader names itself once it runs, so it is told apart from other new threads now.
    std::vector<int> readers;
    for (int tid : newThreads)
        if (proc::threadName (tid) == readerThreadName)
            readers.push_back (tid);

    if (readers.size() != 1)
        return false;

    const auto readerStatus = proc::threadStatus (readers.front());
    if (! readerStatus)
        return false;

    reader = { readers.front(), readerStatus->startTime };
    return true;
}

void WebViewProcesses::stopEngine()
{
    if (reader.id == 0 && ! findReader())
        return;   // no web engine here (or not one we can tell apart): nothing to stop

    if (! stopped && isEngineStillOurs())
    {
        signalEngine (SIGSTOP);
        stopped = true;
        // A write under way when the signal came still lands; only a stopped process sends nothing.
        pollUntil ([this] {
            const auto status = proc::processStatus (engine.id);
            return ! status || status->state == 'T' || proc::isGone (status->state);
        }, longestStopMs);
    }
}

bool WebViewProcesses::stopEngineAndDrain()
{
    stopEngine();

    if (reader.id == 0)
        return true;

    // The reader never sleeps unless it waits for the message thread: it polls without a
    // timeout. So once it has run for a while without waiting, it has read everything the
    // stopped process sent before (it reads until the pipe is empty each time round) and has
    // handed on every whole message. When it waits, what it waits for is handled here.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();
    const auto start = juce::Time::getMillisecondCounter();
    const auto waitedMs = [start] { return juce::Time::getMillisecondCounter() - start; };
    auto ranSince = cpuNanoseconds (reader.id);

    while (waitedMs() < longestDrainMs)
    {
        const auto status = proc::threadStatus (reader.id);
        if (! status || status->startTime != reader.startTime || proc::isGone (status->state))
            return true;

        if (isBlocked (status->state))
        {
            if (! onMessageThread && waitedMs() >= longestWaitElsewhereMs)
                return false;

            if (onMessageThread)
                messageManager->runDispatchLoopUntil (1);
            else
                juce::Thread::sleep (1);

            ranSince = cpuNanoseconds (reader.id);
            continue;
        }

        if (cpuNanoseconds (reader.id) - ranSince >= readerRunNs)
            return true;

        juce::Thread::sleep (1);
    }

    return false;
}

void WebViewProcesses::endEngine() const
{
    if (! isEngineStillOurs())
        return;

    signalEngine (SIGKILL);

    // Nothing else will wait for it: the view that would is never deleted.
    pollUntil ([this] { return ::waitpid (engine.id, nullptr, WNOHANG) != 0; }, engineExitMs);
}

WebViewProcesses::DeletionGuard::DeletionGuard (const WebViewProcesses& processes)
{
    if (! processes.stopped)
        return;

    // A copy: the view, and the processes' record in it, are gone before this ends.
    thread = std::thread ([processes] {
        // Resumed any earlier, the process could send a message the reader would take and wait on.
        pollUntil ([&processes] { return ! processes.isReaderAlive(); }, longestReaderExitMs);
        processes.signalEngine (SIGCONT);

        if (! pollUntil ([&processes] { return ! processes.isEngineStillOurs(); }, engineExitMs))
            processes.signalEngine (SIGKILL);
    });
}

WebViewProcesses::DeletionGuard::~DeletionGuard()
{
    if (thread.joinable())
        thread.join();
}
} // namespace kibbo
