#include "editor/WebViewHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace kibbo
{
namespace
{
/** The descriptor number the helper finds its end of the socket on. */
constexpr int helperControlFd = 3;

/** A helper told to quit is ended by force this long after. */
constexpr juce::uint32 quitGraceMs = 1000;

/** Collects helpers that were told to quit, from a timer on the message thread, so closing an
    editor never waits for a process; ends any that outlive their grace. At the framework's
    shutdown the ones still running are ended at once. */
class HelperReaper : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~HelperReaper() override
    {
        stopTimer();
        const auto until = juce::Time::getMillisecondCounter() + 200;
        while (collect() && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (5);

        for (const auto& helper : waiting)
        {
            ::kill (helper.pid, SIGKILL);
            ::waitpid (helper.pid, nullptr, 0);
        }
        clearSingletonInstance();
    }

    void add (int pid)
    {
        waiting.push_back ({ pid, juce::Time::getMillisecondCounter() + quitGraceMs });
        startTimer (20);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (HelperReaper)

private:
    struct Waiting
    {
        int pid;
        juce::uint32 killAt;
    };

    /** Reaps what has exited and ends what overstayed; true while any remains. */
    bool collect()
    {
        const auto now = juce::Time::getMillisecondCounter();

        for (auto it = waiting.begin(); it != waiting.end();)
        {
            const auto result = ::waitpid (it->pid, nullptr, WNOHANG);

            // Gone, or already collected by a host that reaps every child itself.
            if (result == it->pid || (result < 0 && errno == ECHILD))
            {
                it = waiting.erase (it);
                continue;
            }

            if ((juce::int32) (now - it->killAt) >= 0)
                ::kill (it->pid, SIGKILL);

            ++it;
        }
        return ! waiting.empty();
    }

    void timerCallback() override
    {
        if (! collect())
            stopTimer();
    }

    std::vector<Waiting> waiting;
};

JUCE_IMPLEMENT_SINGLETON (HelperReaper)

struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup()
    {
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);
    }

    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }
};
} // namespace

juce::File WebViewHelper::installedProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("kibbo-webview");
}

WebViewHelper::WebViewHelper (const juce::File& program, const juce::String& pageRoot, Callbacks cb)
    : callbacks (std::move (cb))
{
    if (! program.existsAsFile())
    {
        problem = juce::String::fromUTF8 ("找不到界面组件 kibbo-webview，请重新安装插件。");
        return;
    }

    int ends[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        problem = juce::String::fromUTF8 ("界面无法启动：系统资源不足（") + juce::String (std::strerror (errno)) + juce::String::fromUTF8 ("）。");
        return;
    }

    // Moved clear of the helper's own number, where the move would be a no-op that kept the
    // close-on-exec flag.
    int helperEnd = ends[1];
    if (helperEnd == helperControlFd)
    {
        helperEnd = ::fcntl (ends[1], F_DUPFD_CLOEXEC, helperControlFd + 1);
        ::close (ends[1]);
    }

    SpawnSetup setup;
    posix_spawn_file_actions_addopen (&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&setup.actions, helperEnd, helperControlFd);
    // Nothing else of the host's reaches the helper, whatever the host forgot to mark.
    posix_spawn_file_actions_addclosefrom_np (&setup.actions, helperControlFd + 1);

    // A host may block or ignore signals on its message thread; the helper starts clean.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&setup.attributes, &none);
    posix_spawnattr_setsigdefault (&setup.attributes, &all);
    posix_spawnattr_setflags (&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto path = program.getFullPathName().toStdString();
    const auto root = pageRoot.toStdString();
    const auto controlText = std::to_string (helperControlFd);
    const auto parentText = std::to_string ((int) ::getpid());
    std::vector<char*> argv { const_cast<char*> (path.c_str()),
                              const_cast<char*> ("--root"), const_cast<char*> (root.c_str()),
                              const_cast<char*> ("--control"), const_cast<char*> (controlText.c_str()),
                              const_cast<char*> ("--parent"), const_cast<char*> (parentText.c_str()),
                              nullptr };

    pid_t child = -1;
    const auto spawned = ::posix_spawn (&child, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    ::close (helperEnd);

    if (spawned != 0)
    {
        ::close (ends[0]);
        problem = juce::String::fromUTF8 ("界面无法启动（") + juce::String (std::strerror (spawned)) + juce::String::fromUTF8 ("）。");
        return;
    }

    pid = child;
    control = ends[0];
    ::fcntl (control, F_SETFL, ::fcntl (control, F_GETFL) | O_NONBLOCK);
    juce::LinuxEventLoop::registerFdCallback (control, [this] (int) { readable(); });
}

WebViewHelper::~WebViewHelper()
{
    if (control >= 0)
    {
        send ("quit");
        close();
    }

    if (pid > 0)
        HelperReaper::getInstance()->add (pid);
}

void WebViewHelper::send (const juce::String& line)
{
    if (control < 0)
        return;

    const auto text = line + "\n";
    const auto* data = text.toRawUTF8();
    auto left = text.getNumBytesAsUTF8();

    while (left > 0)
    {
        const auto n = ::send (control, data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Messages are a line each and the helper reads as they come; a full socket means a
        // helper that stopped reading, which the editor treats as gone.
        if (n <= 0)
            return;
        data += n;
        left -= (size_t) n;
    }
}

void WebViewHelper::close()
{
    juce::LinuxEventLoop::unregisterFdCallback (control);
    ::close (control);
    control = -1;
}

void WebViewHelper::readable()
{
    char buffer[4096];

    for (;;)
    {
        const auto n = ::read (control, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && errno == EAGAIN)
            break;

        if (n <= 0)
        {
            close();
            problem = juce::String::fromUTF8 ("界面进程意外退出，请关闭并重新打开插件窗口。");
            if (callbacks.ended != nullptr)
                callbacks.ended();
            return;
        }

        received.append (buffer, (size_t) n);
    }

    // Lines are handed on one at a time from a copy: a callback may send, but never deletes us.
    for (;;)
    {
        const auto* bytes = static_cast<const char*> (received.getData());
        const auto size = received.getSize();
        const auto* end = static_cast<const char*> (std::memchr (bytes, '\n', size));
        if (end == nullptr)
            break;

        const auto line = juce::String::fromUTF8 (bytes, (int) (end - bytes));
        received.removeSection (0, (size_t) (end - bytes) + 1);
        if (callbacks.line != nullptr)
            callbacks.line (line);
    }
}
} // namespace kibbo
