/*
 * Ends processes of the user with SIGKILL, which the target cannot catch, so it gets no chance to
 * clean up. A lookup by name feeds KillProcessByPid, while KillMan hands its matches to
 * TerminateWithDebugPrivilege. Both treat the caller's own pid apart: they remove its config
 * copies and leave through _exit.
 */
#include "shell/libutil/processfunc.h"

#include <platform/configfiles.h>
#include <platform/processlist.h>

#include <util/base.h>

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <unistd.h>

#define UTIL_LOG(level, fmt, ...) blog(level, "%s(%d)-<%s>: " fmt, __FILE__, __LINE__, __func__, ##__VA_ARGS__)

ProcessId FindProcessIdByName(const char *exeName)
{
    for (const platform::ProcessEntry &entry : platform::ListOwnProcesses()) {
        // Part of the full path is enough here, so a folder name can match too; KillMan compares
        // the bare name exactly.
        if (entry.exePath.find(exeName) != std::string::npos)
            return entry.pid;
    }
    return 0;
}

bool KillProcessByName(const char *exeName) { return KillProcessByPid(FindProcessIdByName(exeName)); }

bool KillProcessByPid(ProcessId pid)
{
    if (!platform::IsOwnProcess(pid)) {
        UTIL_LOG(LOG_INFO, "can not find strProcessName!");
        return false;
    }
    if (pid == ::getpid()) {
        platform::RemoveOwnConfigCopies();   // no destructor runs on this way out
        _exit(SelfKillExitCode);
    }
    if (platform::SignalOwnProcess(pid, SIGKILL))
        return true;
    UTIL_LOG(LOG_INFO, "TerminateProcess Process faile! the LastError :%lu!", (unsigned long)errno);
    return false;
}

void KillMan(const char *exeName)
{
    for (const platform::ProcessEntry &entry : platform::ListOwnProcesses()) {
        if (entry.exeName == exeName)
            TerminateWithDebugPrivilege(entry.pid);
    }
}

bool TerminateWithDebugPrivilege(ProcessId pid)
{
    if (pid == ::getpid()) {
        platform::RemoveOwnConfigCopies();
        // Status 1, where KillProcessByPid gives SelfKillExitCode.
        _exit(1);
    }
    return platform::SignalOwnProcess(pid, SIGKILL);
}

bool SetTokenPrivilege(int, const wchar_t *, bool) { return true; }
