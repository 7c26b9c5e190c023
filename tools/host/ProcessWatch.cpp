/*
 * Answers questions about running processes and this process's own threads and sockets, on top of
 * the /proc readers. Each call reads /proc afresh and keeps nothing, so a result describes the
 * moment of the call and can be outdated soon after.
 */
#include "ProcessWatch.h"

#include "ProcessTable.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace kibbo::host::proc
{
std::vector<int> descendantsOf (int pid)
{
    std::vector<int> found;
    // Processes whose children are still to be looked up. If 10 has children 11 and 12, and 12 has
    // 13, the result is 11, 12, 13; the starting pid is not included.
    std::vector<int> frontier { pid };

    while (! frontier.empty())
    {
        const int next = frontier.back();
        frontier.pop_back();

        for (int child : childrenOf (next))
        {
            found.push_back (child);
            frontier.push_back (child);
        }
    }
    return found;
}

bool isRunning (int pid)
{
    const auto status = processStatus (pid);
    return status && ! isGone (status->state);
}

std::vector<int> stillRunning (const std::vector<int>& pids)
{
    std::vector<int> running;
    for (int pid : pids)
        if (isRunning (pid))
            running.push_back (pid);
    return running;
}

int threadCount()
{
    // Includes the calling thread.
    return (int) threadsOfThisProcess().size();
}

std::vector<int> loopbackListeningPorts()
{
    // Socket inodes this process holds ...
    std::set<juce::String> inodes;
    // (std::filesystem, not the framework's iterator: that one skips links to sockets.)
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
        // A descriptor closed since the listing gives an empty target and is passed over. A
        // socket's link reads like "socket:[12345]", of which 12345 is kept.
        const auto target = juce::String (std::filesystem::read_symlink (entry.path(), error).string());
        if (target.startsWith ("socket:["))
            inodes.insert (target.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
    }

    // ... matched against the listening TCP sockets bound to 127.0.0.1 (0100007F, state 0A).
    std::vector<int> ports;
    juce::StringArray lines;
    lines.addLines (juce::String (readProcFile ("/proc/self/net/tcp")));

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = fieldsOf (lines[i]);
        // Field 1 is the local address and port, 3 the state and 9 the inode.
        if (fields.size() < 10 || fields[3] != "0A" || ! fields[1].startsWith ("0100007F:"))
            continue;

        // The table also lists other processes' sockets, so the inode decides ownership. The port
        // is hexadecimal: "0100007F:1F90" gives 8080.
        if (inodes.count (fields[9]) > 0)
            ports.push_back (fields[1].fromFirstOccurrenceOf (":", false, false).getHexValue32());
    }
    return ports;
}

juce::String describe (const std::vector<int>& pids)
{
    juce::StringArray parts;
    for (int pid : pids)
    {
        auto command = readProcFile ("/proc/" + juce::String (pid) + "/cmdline");
        // Arguments are separated by null characters, and the string conversion would otherwise
        // stop after the first one.
        std::replace (command.begin(), command.end(), '\0', ' ');
        // Commands are cut to 80 characters; a process that has ended shows empty brackets.
        parts.add (juce::String (pid) + " (" + juce::String (command).trim().substring (0, 80) + ")");
    }
    return parts.joinIntoString (", ");
}
} // namespace kibbo::host::proc
