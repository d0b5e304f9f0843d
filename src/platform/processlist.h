#pragma once
// The user's own processes, read from /proc. Processes of other users are never listed, so the
// callers cannot act on them.

#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

struct ProcessEntry {
    pid_t pid = 0;
    std::string exePath;   // target of /proc/<pid>/exe
    std::string exeName;   // last path component
};

std::vector<ProcessEntry> ListOwnProcesses();

bool IsOwnProcess(pid_t pid);

// Sends a signal to one of the user's own processes; false for other users' processes.
bool SignalOwnProcess(pid_t pid, int signal);

} // namespace platform
