#include "ProcessWatch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace kibbo::host::proc
{
namespace
{
/** The whole of a /proc file (they report a size of 0, so JUCE's file streams read nothing). */
std::string readProcFile (const juce::String& path)
{
    std::ifstream in (path.toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** The blank-separated fields of a /proc line (columns are padded with runs of spaces). */
juce::StringArray fieldsOf (const juce::String& line)
{
    auto fields = juce::StringArray::fromTokens (line, " ", {});
    fields.removeEmptyStrings();
    return fields;
}

struct Status
{
    int parent = 0;
    char state = '?';
};

/** Parent and state from /proc/<pid>/stat; the command name may hold spaces and brackets, so
    the fields are read after its last ")". */
bool readStatus (int pid, Status& status)
{
    const auto text = juce::String (readProcFile ("/proc/" + juce::String (pid) + "/stat"));
    const int close = text.lastIndexOfChar (')');

    if (close < 0)
        return false;

    const auto fields = fieldsOf (text.substring (close + 1));

    if (fields.size() < 2)
        return false;

    status.state = fields[0].isNotEmpty() ? (char) fields[0][0] : '?';
    status.parent = fields[1].getIntValue();
    return true;
}

bool gone (char state) { return state == 'Z' || state == 'X' || state == 'x'; }

std::vector<int> allPids()
{
    std::vector<int> pids;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();
        if (name.containsOnly ("0123456789"))
            pids.push_back (name.getIntValue());
    }
    return pids;
}
} // namespace

std::vector<int> childrenOf (int pid)
{
    std::vector<int> children;
    for (int candidate : allPids())
    {
        Status status;
        if (readStatus (candidate, status) && status.parent == pid && ! gone (status.state))
            children.push_back (candidate);
    }
    return children;
}

std::vector<int> descendantsOf (int pid)
{
    std::vector<int> found;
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
    Status status;
    return readStatus (pid, status) && ! gone (status.state);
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
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

std::vector<int> loopbackListeningPorts()
{
    // Socket inodes this process holds ...
    std::set<juce::String> inodes;
    // (std::filesystem, not the framework's iterator: that one skips links to sockets.)
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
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
        if (fields.size() < 10 || fields[3] != "0A" || ! fields[1].startsWith ("0100007F:"))
            continue;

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
        std::replace (command.begin(), command.end(), '\0', ' ');
        parts.add (juce::String (pid) + " (" + juce::String (command).trim().substring (0, 80) + ")");
    }
    return parts.joinIntoString (", ");
}
} // namespace kibbo::host::proc
