#pragma once
// Finding and ending processes by executable name or id. Only the user's own processes are
// seen and touched; nothing here asks for extra privileges.

#include <sys/types.h>

using ProcessId = pid_t;

// Exit status of a process that ends itself through KillProcessByPid, as the watchdog ends a hung
// client: a failure to whoever started it, never 0. 124 is what timeout(1) gives a command it had
// to stop.
constexpr int SelfKillExitCode = 124;
static_assert(SelfKillExitCode != 0, "a process ended by its own watchdog must not look successful");

ProcessId FindProcessIdByName(const char *exeName);   // first whose executable path contains the name; 0 when none
bool KillProcessByName(const char *exeName);
bool KillProcessByPid(ProcessId pid);                 // our own pid: ends at once with SelfKillExitCode
void KillMan(const char *exeName);                    // ends every process with exactly that executable name
bool TerminateWithDebugPrivilege(ProcessId pid);
// Processes hold no adjustable privileges here; kept so callers read as before. Always true.
bool SetTokenPrivilege(int token, const wchar_t *privilege, bool enable);
