/*
 * Puts one process-wide X error handler in place while the list of windows is not empty, and
 * decides by the error's resource id whether to drop it or pass it on.
 */
#include "editor/ForeignWindowErrors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace kibbo
{
namespace
{
std::mutex listGuard;                      // the handler may run on whichever thread reads replies
std::vector<unsigned long> listedWindows;  // guarded by listGuard
XErrorHandler replaced = nullptr;          // guarded by listGuard

int dropErrorsAboutListedWindows (Display* display, XErrorEvent* error)
{
    XErrorHandler next = nullptr;
    {
        const std::lock_guard<std::mutex> guard (listGuard);
        if (std::find (listedWindows.begin(), listedWindows.end(), error->resourceid) != listedWindows.end())
            return 0;
        // Copied under the lock but called after its release, so the earlier handler never runs
        // with the mutex held.
        next = replaced;
    }
    return next != nullptr ? next (display, error) : 0;
}
} // namespace

ForeignWindowErrors::ForeignWindowErrors (unsigned long w) : window (w)
{
    const std::lock_guard<std::mutex> guard (listGuard);
    // Installed for the first window only; a second install would store our own handler as the one
    // to call next, and it would call itself endlessly.
    if (listedWindows.empty())
        replaced = XSetErrorHandler (dropErrorsAboutListedWindows);
    listedWindows.push_back (window);
}

ForeignWindowErrors::~ForeignWindowErrors()
{
    const std::lock_guard<std::mutex> guard (listGuard);
    // Removes one entry, so a window listed by two objects stays listed until both are gone.
    listedWindows.erase (std::find (listedWindows.begin(), listedWindows.end(), window));
    if (! listedWindows.empty())
        return;

    // Whoever set a handler after ours keeps theirs.
    const auto current = XSetErrorHandler (replaced);
    if (current != dropErrorsAboutListedWindows)
        XSetErrorHandler (current);
    replaced = nullptr;
}
} // namespace kibbo
