#pragma once
// Finding and ending processes by executable name or id. Only the user's own processes are
// seen and touched; nothing here asks for extra privileges.

#include <sys/types.h>

using ProcessId = pid_t;

ProcessId FindProcessIdByName(const char *exeName);   // first whose executable path contains the name; 0 when none
bool KillProcessByName(const char *exeName);
bool KillProcessByPid(ProcessId pid);                 // ends the process with exit code 0 when it is our own
void KillMan(const char *exeName);                    // ends every process with exactly that executable name
bool TerminateWithDebugPrivilege(ProcessId pid);
// Processes hold no adjustable privileges here; kept so callers read as before. Always true.
bool SetTokenPrivilege(int token, const wchar_t *privilege, bool enable);
