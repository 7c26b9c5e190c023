/*
 * Runs each check under a watchdog thread, turns its outcome into a PASS or FAIL line and keeps
 * the totals. A check passes by returning and fails by throwing; one still running at the limit
 * ends the process with code 1, before any totals are printed.
 */
#include "CheckRunner.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace kibbo::host
{
namespace
{
/** Ends the whole run, saying which check, when a check hangs: a hung host is what several
    checks look for, and a run stopped from outside would not say where it stood. */
class HangWatch
{
public:
    HangWatch (const juce::String& name, std::chrono::seconds limit)
        : thread ([this, name, limit] {
              std::unique_lock<std::mutex> lock (mutex);
              // The predicate is tested before the first wait, so a check that finishes before
              // this thread gets here is still noticed.
              if (! finished.wait_for (lock, limit, [this] { return done; }))
              {
                  std::cout << "FAIL " << name << ": still running after " << limit.count()
                            << " s; the run stops here" << std::endl;
                  // Skips destructors and exit handlers, which could block on the hung check; endl
                  // has already flushed the message.
                  std::_Exit (1);
              }
          })
    {
    }

    ~HangWatch()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Declared last so that the mutex, condition and flag exist before the thread using them
    // starts.
    std::thread thread;
};

constexpr std::chrono::seconds longestCheck { 300 };
} // namespace

void CheckRunner::run (const juce::String& name, const std::function<void()>& check)
{
    // A filtered-out check counts as neither passed nor failed.
    if (filter.isNotEmpty() && ! name.containsIgnoreCase (filter))
        return;

    details.clear();
    const HangWatch watch (name, longestCheck);

    try
    {
        check();
        ++passed;
        std::cout << "PASS " << name << (details.isEmpty() ? juce::String() : " (" + details.joinIntoString ("; ") + ")") << std::endl;
    }
    catch (const CheckFailure& failure)
    {
        ++failed;
        std::cout << "FAIL " << name << ": " << failure.reason << suffix() << std::endl;
    }
    catch (const std::exception& e)
    {
        ++failed;
        std::cout << "FAIL " << name << ": exception " << e.what() << suffix() << std::endl;
    }
}

juce::String CheckRunner::suffix() const
{
    return failureNote.isEmpty() ? juce::String() : " [" + failureNote + "]";
}

int CheckRunner::finish() const
{
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    // If the filter matches nothing, both counts are 0 and the exit code is 0.
    return failed == 0 ? 0 : 1;
}
} // namespace kibbo::host
