#pragma once

#include <juce_core/juce_core.h>

#include <thread>
#include <vector>

namespace kibbo
{
/** What JUCE 7's Linux web view starts when it is made, and how to let it go without hanging.

    The view forks one process that runs the web engine and starts one thread of ours
    ("Webview") that reads the messages that process sends. For each message the thread posts
    a call to the message thread and waits until it has run; deleting the view joins the thread
    from the message thread. A view deleted while a message is on its way (a page still loading,
    a click that navigates) therefore waits for itself forever, and with it the host.

    So before the view is deleted its engine process is stopped (SIGSTOP: it sends nothing more),
    whatever it sent before is passed on and handled, and only then is the view deleted. The
    process is resumed once the reader thread has ended, so it can read the view's "quit" and
    exit on its own, which is what the view's destructor waits for.

    Found by comparing this process's children and threads just before and just after the view
    is made; when that is not one process and one reader thread (another part of the host
    started something at the same moment), nothing is stopped and the view goes as it would. */
class WebViewProcesses
{
public:
    struct Before
    {
        std::vector<int> children, threads;
    };

    /** Just before the view is made. */
    static Before look();

    /** Just after the view is made. */
    explicit WebViewProcesses (const Before& before);

    /** Stops the engine process (once): from now on it sends nothing. */
    void stopEngine();

    /** Stops the engine process and waits until the reader thread has passed on everything it
        sent and is not waiting for the message thread, which this runs while it waits when it
        is the message thread. False when the reader still waits (up to 5 s on the message
        thread, 100 ms elsewhere: there it waits for a thread that may be held by the very call
        this runs in): deleting the view now would hang. May be called again. */
    bool stopEngineAndDrain();

    /** Lives while the view is deleted: resumes the stopped engine process once the reader
        thread has ended, and ends the process if it has not exited a second after that (the
        view's destructor would otherwise wait forever for a process that died of a signal). */
    class DeletionGuard
    {
    public:
        explicit DeletionGuard (const WebViewProcesses&);
        ~DeletionGuard();

    private:
        std::thread thread;
    };

    /** For a view that will never be deleted: ends its engine process (its own processes end
        with it) and reaps it. */
    void endEngine() const;

private:
    struct Task
    {
        int id = 0;
        unsigned long long startTime = 0;
    };

    bool findReader();
    bool isEngineStillOurs() const;
    bool isReaderAlive() const;
    void signalEngine (int signal) const;

    Task engine;
    std::vector<int> newThreads;   // the reader among them; named only once it runs
    Task reader;
    bool stopped = false;
};
} // namespace kibbo
