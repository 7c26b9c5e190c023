#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace kibbo::proc
{
/** Processes and threads as Linux's /proc shows them. */

/** The whole of a /proc file (they report a size of 0, so the framework's file streams read
    nothing); empty when it cannot be read, as when its process has just ended. */
std::string readProcFile (const juce::String& path);

/** The blank-separated fields of a /proc line (columns are padded with runs of spaces). */
juce::StringArray fieldsOf (const juce::String& line);

/** From a process's or thread's stat line. */
struct TaskStatus
{
    int parent = 0;
    char state = '?';                // R running, S sleeping, T stopped, Z zombie, ...
    unsigned long long startTime = 0; // clock ticks after boot: with the id, names one task for good
};

std::optional<TaskStatus> processStatus (int pid);

/** A thread of this process, by its kernel id. */
std::optional<TaskStatus> threadStatus (int tid);

/** A zombie waiting to be reaped counts as gone. */
bool isGone (char state) noexcept;

/** Live (not zombie) processes whose parent is `pid`. */
std::vector<int> childrenOf (int pid);

/** Kernel ids of this process's threads. */
std::vector<int> threadsOfThisProcess();

/** The name a thread of this process gave itself. */
juce::String threadName (int tid);
} // namespace kibbo::proc
