#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace kibbo::test
{
/** How a program run to its end went: its exit status (-1 when a signal ended it), its stderr,
    and the largest resident set it reached, in kilobytes. */
struct ChildRun
{
    int status = -1;
    juce::String stderrText;
    long peakKilobytes = 0;
};

/** Runs `args` (the program first) and waits for it, its stdout discarded and stderr kept in
    `scratch`. The peak memory is the child's own, taken from wait4, not from all children. */
inline ChildRun runChild (const juce::StringArray& args, const juce::File& scratch)
{
    std::vector<std::string> owned;
    for (const auto& a : args)
        owned.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : owned)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const auto errPath = scratch.getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ChildRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        run.stderrText = "could not start " + args[0];
        return run;
    }

    int status = 0;
    rusage usage {};
    while (wait4 (pid, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }

    run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.stderrText = scratch.loadFileAsString();
    run.peakKilobytes = usage.ru_maxrss;
    scratch.deleteFile();
    return run;
}
} // namespace kibbo::test
