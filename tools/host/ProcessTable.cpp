/*
 * Reads process and thread facts from /proc as text and turns them into small values. Status
 * queries go through one file reader and one stat parser, while the listings come from numeric
 * folder names. Tasks may vanish between listing and reading, so a failed read gives an empty
 * result instead of an error.
 */
#include "ProcessTable.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kibbo::proc
{
namespace
{
/** Status from a stat line; the command name may hold spaces and brackets, so the fields are
    read after its last ")". */
std::optional<TaskStatus> statusFrom (const juce::String& path)
{
    const auto text = juce::String (readProcFile (path));
    const int close = text.lastIndexOfChar (')');

    // An unreadable file gives empty text, which has no bracket and so ends here.
    if (close < 0)
        return std::nullopt;

    const auto fields = fieldsOf (text.substring (close + 1));

    // The start time sits at index 19, so at least 20 fields are needed.
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;

    TaskStatus status;
    // For "42 (a b) S 1 ..." the fields after the bracket start with "S" and "1", the state and
    // parent. Index 0 is the third column of the line, so index 19 is the 22nd, the start time.
    status.state = (char) fields[0][0];
    status.parent = fields[1].getIntValue();
    status.startTime = (unsigned long long) fields[19].getLargeIntValue();
    return status;
}

std::vector<int> numberedEntries (const char* folder)
{
    std::vector<int> numbers;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop.
    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
    {
        const auto name = juce::String (entry.path().filename().string());
        // Drops names such as "self", leaving the ids.
        if (name.isNotEmpty() && name.containsOnly ("0123456789"))
            numbers.push_back (name.getIntValue());
    }
    return numbers;
}
} // namespace

std::string readProcFile (const juce::String& path)
{
    // Plain reads: a process can end while its files are read, and the standard streams then
    // throw from inside an iterator.
    std::string text;
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile by another thread.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;

    char buffer[4096];
    for (;;)
    {
        // A read interrupted by a signal is repeated; end of file or another error ends the loop
        // with the text so far.
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append (buffer, (size_t) got);
    }

    ::close (fd);
    return text;
}

juce::StringArray fieldsOf (const juce::String& line)
{
    auto fields = juce::StringArray::fromTokens (line, " ", {});
    fields.removeEmptyStrings();
    return fields;
}

std::optional<TaskStatus> processStatus (int pid)
{
    return statusFrom ("/proc/" + juce::String (pid) + "/stat");
}

std::optional<TaskStatus> threadStatus (int tid)
{
    return statusFrom ("/proc/self/task/" + juce::String (tid) + "/stat");
}

bool isGone (char state) noexcept
{
    // X and x both mark a dead task.
    return state == 'Z' || state == 'X' || state == 'x';
}

std::vector<int> childrenOf (int pid)
{
    std::vector<int> children;
    for (int candidate : numberedEntries ("/proc"))
    {
        // A candidate that ended after the listing has no status and is skipped.
        const auto status = processStatus (candidate);
        if (status && status->parent == pid && ! isGone (status->state))
            children.push_back (candidate);
    }
    return children;
}

std::vector<int> threadsOfThisProcess()
{
    return numberedEntries ("/proc/self/task");
}

juce::String threadName (int tid)
{
    // The kernel ends the name with a newline, which trimEnd removes.
    return juce::String (readProcFile ("/proc/self/task/" + juce::String (tid) + "/comm")).trimEnd();
}
} // namespace kibbo::proc
