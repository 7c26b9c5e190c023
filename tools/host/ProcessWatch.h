#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include "ProcessTable.h"

namespace kibbo::host::proc
{
using namespace kibbo::proc;

/** Children, their children and so on. */
std::vector<int> descendantsOf (int pid);

/** Whether `pid` still runs (a zombie waiting to be reaped counts as gone). */
bool isRunning (int pid);

/** Of `pids`, those that still run. */
std::vector<int> stillRunning (const std::vector<int>& pids);

/** Threads of this process. */
int threadCount();

/** Ports of the TCP sockets this process listens on at 127.0.0.1. */
std::vector<int> loopbackListeningPorts();

juce::String describe (const std::vector<int>& pids);
} // namespace kibbo::host::proc
