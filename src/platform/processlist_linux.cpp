#include "platform/processlist.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsOwnProcess(pid_t pid)
{
    struct stat st;
    const std::string dir = "/proc/" + std::to_string(pid);
    return pid > 0 && ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

std::vector<ProcessEntry> ListOwnProcesses()
{
    std::vector<ProcessEntry> result;
    const QStringList names = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool numeric = false;
        const pid_t pid = name.toInt(&numeric);
        if (!numeric || !IsOwnProcess(pid))
            continue;
        const QString exe = QFileInfo("/proc/" + name + "/exe").symLinkTarget();
        if (exe.isEmpty())
            continue;   // kernel threads and processes that are gone
        ProcessEntry entry;
        entry.pid = pid;
        entry.exePath = exe.toStdString();
        entry.exeName = QFileInfo(exe).fileName().toStdString();
        result.push_back(entry);
    }
    std::sort(result.begin(), result.end(),
              [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    return result;
}

bool SignalOwnProcess(pid_t pid, int signal)
{
    return IsOwnProcess(pid) && ::kill(pid, signal) == 0;
}

} // namespace platform
