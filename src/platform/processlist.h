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

// When a process started (clock ticks after boot, as /proc tells it): with the pid, it names one
// run of a program, as a pid alone is used again. Empty when no such process runs (a zombie has
// ended). Any process's, not only the user's.
std::string ProcessStartTime(pid_t pid);

// Sends a signal to one of the user's own processes; false for other users' processes.
bool SignalOwnProcess(pid_t pid, int signal);

} // namespace platform
