/*
 * Keeps one holder at a time per name by taking an exclusive flock() on a file. enter() opens and
 * checks the file on first use, then polls until the lock is free or the time is up; exit() closes
 * the descriptor. A wait that times out leaves the descriptor open, so the next enter() goes
 * straight to flock().
 */
#include "common/UserLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kibbo
{
namespace
{
/** The folder must be ours and closed to everyone else, or a lock file in it proves nothing. */
bool isPrivateFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();

    // EEXIST is accepted because another process may make the folder between the two calls;
    // lstat() below judges whatever is there.
    if (! folder.isDirectory() && ::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    // lstat() does not follow a link, so a link standing in the folder's place fails the directory
    // test.
    struct stat info {};
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    if ((info.st_mode & 0077) != 0 && ::chmod (path.c_str(), 0700) != 0)
        return false;

    return true;
}
} // namespace

juce::File UserLock::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("KibboGames").getChildFile ("locks");
}

UserLock::UserLock (const juce::String& name, const juce::File& folder)
    : file (folder.getChildFile (name + ".lock"))
{
}

UserLock::~UserLock()
{
    exit();
}

bool UserLock::open()
{
    if (fd >= 0)
        return true;

    const auto folder = file.getParentDirectory();
    // Only the parents are made here; the last folder is left to mkdir(), which sets its mode.
    folder.getParentDirectory().createDirectory();

    if (! isPrivateFolder (folder))
        return false;

    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close (fd);
        fd = -1;
        return false;
    }
    return true;
}

bool UserLock::enter (int timeoutMs)
{
    if (held)
        return true;

    if (! open())
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return held = true;

        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;

        // The signed difference survives the counter's 32-bit wrap: deadline 5 and now 4294967290
        // give -11, so the wait goes on.
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
            return false;

        juce::Thread::sleep (2);
    }
}

void UserLock::exit()
{
    if (fd < 0)
        return;

    // Closing the descriptor releases the lock with it.
    ::close (fd);
    fd = -1;
    held = false;
}
} // namespace kibbo
