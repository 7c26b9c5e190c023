/*
 * Finds a program on PATH and runs it as a child process, collecting its standard output through a
 * pipe and its CPU time from the kernel. The output is read to its end before the child is waited
 * for. cpuSeconds is set only after a clean exit with status 0, so callers can use it as the
 * success flag and read problem otherwise.
 */
#include "CommandRun.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace kibbo::peers
{
juce::String findOnPath (const juce::String& program)
{
    const auto* path = std::getenv ("PATH");
    for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
    {
        // Relative and empty PATH entries become an empty File, which fails the existence test
        // below.
        const auto candidate = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (program) : juce::File();
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}

CommandResult runTimed (const juce::StringArray& arguments)
{
    CommandResult result;
    if (arguments.isEmpty() || ! juce::File (arguments[0]).existsAsFile())
    {
        result.problem = "not installed";
        return result;
    }

    // All strings are stored before any pointer is taken, because a growing vector would move them
    // and leave argv dangling.
    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
    {
        result.problem = "pipe failed";
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);

    pid_t child = 0;
    const int spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // While the parent kept this write end open, the read loop would never see end of file.
    close (pipeEnds[1]);

    if (spawned != 0)
    {
        close (pipeEnds[0]);
        // posix_spawn returns the error number itself, so errno is not consulted.
        result.problem = "could not start " + arguments[0] + ": " + juce::String (std::strerror (spawned));
        return result;
    }

    juce::MemoryOutputStream out;
    char buffer[4096];
    // Draining first keeps a child with much output from blocking on a full pipe while we wait for
    // it.
    for (;;)
    {
        const auto got = read (pipeEnds[0], buffer, sizeof (buffer));
        if (got > 0)
            out.write (buffer, (size_t) got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close (pipeEnds[0]);
    result.output = out.toString();

    int status = 0;
    rusage usage {};
    while (wait4 (child, &status, 0, &usage) < 0)
    {
        if (errno != EINTR)
        {
            result.problem = "wait4 failed";
            return result;
        }
    }

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        result.problem = juce::File (arguments[0]).getFileName() + " failed (status " + juce::String (status) + ")";
        return result;
    }

    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    result.cpuSeconds = seconds (usage.ru_utime) + seconds (usage.ru_stime);
    return result;
}
} // namespace kibbo::peers
