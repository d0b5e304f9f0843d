/*
 * Reads /proc to list the user's processes, tell when one started and send signals. Listing and
 * signalling both go through IsOwnProcess, which compares the owner of the /proc folder with the
 * current user; ProcessStartTime skips that check.
 */
#include "platform/processlist.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsOwnProcess(pid_t pid)
{
    struct stat st;
    const std::string dir = "/proc/" + std::to_string(pid);
    // The sign is tested first because kill() takes 0 and negative numbers as groups of processes;
    // stat() fails once the process is gone.
    return pid > 0 && ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

std::string ProcessStartTime(pid_t pid)
{
    if (pid <= 0)
        return std::string();
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char text[1024];
    const ssize_t size = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (size <= 0)
        return std::string();
    const std::string stat(text, size_t(size));
    // After the name, which may hold anything: state (field 3) ... start time (field 22).
    const size_t close = stat.rfind(')');
    // The last ")" ends the name even if the name holds one itself: in "42 (a) b) S 1" the state
    // "S" is two characters after it.
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
        return std::string();
    size_t at = close + 2;
    // Each pass moves past one space, so 19 passes lead from field 3 to field 22.
    for (int field = 3; field < 22; ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos)
            return std::string();
        ++at;
    }
    const size_t end = stat.find(' ', at);
    return stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<ProcessEntry> ListOwnProcesses()
{
    std::vector<ProcessEntry> result;
    const QStringList names = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool numeric = false;
        const pid_t pid = name.toInt(&numeric);
        // Entries such as "self" are not numbers and drop out here.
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
    // The folder is listed by name, which puts "10" before "9"; this orders by number.
    std::sort(result.begin(), result.end(),
              [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    return result;
}

bool SignalOwnProcess(pid_t pid, int signal)
{
    return IsOwnProcess(pid) && ::kill(pid, signal) == 0;
}

} // namespace platform
