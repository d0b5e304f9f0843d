#include "platform/namedmutex.h"

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::string NamedLockPath(const std::string &name)
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return (dir + "/" + QString::fromStdString(name) + ".lock").toStdString();
}

static int openLockFile(const std::string &name)
{
    return ::open(NamedLockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool AcquireNamedLock(const std::string &name)
{
    const int fd = openLockFile(name);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;   // the descriptor stays open: the lock lives as long as the process
}

bool IsNamedLockHeld(const std::string &name)
{
    const int fd = ::open(NamedLockPath(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;   // no file: nobody ever took it
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);        // closing drops the probe's own lock, if it got one
    return held;
}

} // namespace platform
