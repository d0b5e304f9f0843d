#pragma once
// What can stand in a file's place without being one (a FIFO, a folder, a UNIX socket, a device,
// a link to nothing, a 2 GB file, which no configuration file is), for tests of the guarded file
// access. The "huge file" is sparse: it takes no disk space, but a reader that reads it whole takes
// 2 GB of memory and many seconds. A "fifo" comes with a marker in its
// buffer and both its ends held here: a faulty reader takes the marker, a faulty writer adds to it,
// and after the bound the writing end is closed, so a read that would wait forever ends and the test
// fails instead of hanging. A "lone fifo" has no end open, as one planted in a file's place has: a
// blocking open() of it waits for the other end for good. After the bound both ends are opened here,
// again and again until the call is back, which lets every such open return (and the test fail)
// instead of hanging. Header-only; any thread may
// run the call under test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

class NonFile {
public:
    static constexpr const char *Marker = "marker-in-the-fifo";
    static constexpr off_t HugeBytes = off_t(2) << 30;

    // kind: "fifo", "lone fifo", "folder", "socket", "device" (a null device node, or a link to /dev/null when
    // nodes cannot be made), "dangling link", "huge file".
    NonFile(const QString &kind, const QString &path, int boundMs = 10000) : m_kind(kind), m_path(path)
    {
        // A faulty writer into a FIFO whose reader went would die of SIGPIPE: let it fail instead.
        ::signal(SIGPIPE, SIG_IGN);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray name = QFile::encodeName(path);
        if (kind == "fifo") {
            m_ok = ::mkfifo(name.constData(), 0600) == 0;
            m_reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            m_ok = m_ok && m_reader >= 0 && m_writer >= 0 &&
                   ::write(m_writer, Marker, strlen(Marker)) == ssize_t(strlen(Marker));
            m_guard = std::thread([this, boundMs] {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_done.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_stopped; })) {
                    m_fired = true;
                    ::close(m_writer);
                    m_writer = -1;
                }
            });
        } else if (kind == "lone fifo") {
            m_ok = ::mkfifo(name.constData(), 0600) == 0;
            m_guard = std::thread([this, boundMs, name] {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_done.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_stopped; }))
                    return;
                m_fired = true;
                // The reading end first: it opens at once, frees a blocked writer, and lets the
                // writing end open without waiting; closing that writer then ends a blocked read.
                m_reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                // Until the call under test is back: a faulty one opens the FIFO again after the
                // first was freed, and would wait there for good instead of failing.
                do {
                    const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (writer >= 0)
                        ::close(writer);
                } while (!m_done.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopped; }));
            });
        } else if (kind == "folder") {
            m_ok = QDir().mkpath(path);
        } else if (kind == "socket") {
            m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            m_ok = m_socket >= 0 && size_t(name.size()) < sizeof(address.sun_path);
            if (m_ok) {
                memcpy(address.sun_path, name.constData(), size_t(name.size()));
                m_ok = ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
                       ::listen(m_socket, 1) == 0;
            }
        } else if (kind == "device") {
            // A node of its own where allowed (root): a faulty writer that renames over it then
            // replaces the test's node, not the system's /dev/null.
            m_ok = ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0 || QFile::link("/dev/null", path);
        } else if (kind == "dangling link") {
            m_ok = QFile::link(path + ".gone", path);
        } else if (kind == "huge file") {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            m_ok = fd >= 0 && ::ftruncate(fd, HugeBytes) == 0;
            if (fd >= 0)
                ::close(fd);
        }
    }
    ~NonFile()
    {
        stop();
        for (int fd : {m_reader, m_writer, m_socket})
            if (fd >= 0)
                ::close(fd);
        // Gone whatever the test found, so that a failed case leaves no FIFO for the next to block on.
        const QByteArray name = QFile::encodeName(m_path);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode))
            QDir(m_path).removeRecursively();
        else
            ::unlink(name.constData());
    }
    NonFile(const NonFile &) = delete;
    NonFile &operator=(const NonFile &) = delete;

    bool isValid() const { return m_ok; }

    // Ends the bound; true when the call under test came back within it.
    bool returnedInTime()
    {
        stop();
        return !m_fired;
    }

    // Whether the thing is still in place, of its kind, and (a FIFO) with its marker alone in it.
    bool untouched()
    {
        stop();
        struct stat st;
        const QByteArray name = QFile::encodeName(m_path);
        if (::lstat(name.constData(), &st) != 0)
            return false;
        if (m_kind == "fifo") {
            QByteArray content;
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(m_reader, buffer, sizeof(buffer))) > 0)
                content.append(buffer, int(got));
            return S_ISFIFO(st.st_mode) && content == Marker;
        }
        if (m_kind == "lone fifo") {
            // Only a writer freed by the bound can have left something in it.
            char byte;
            return S_ISFIFO(st.st_mode) && (m_reader < 0 || ::read(m_reader, &byte, 1) <= 0);
        }
        if (m_kind == "folder")
            return S_ISDIR(st.st_mode) && QDir(m_path).isEmpty();
        if (m_kind == "socket")
            return S_ISSOCK(st.st_mode);
        if (m_kind == "huge file")   // neither replaced nor written: a rewrite would have its own length
            return S_ISREG(st.st_mode) && st.st_size == HugeBytes && st.st_blocks == 0;
        if (m_kind == "device")
            return S_ISCHR(st.st_mode) || (S_ISLNK(st.st_mode) && QFileInfo(m_path).symLinkTarget() == "/dev/null");
        return S_ISLNK(st.st_mode) && !QFileInfo::exists(m_path + ".gone");
    }

private:
    void stop()
    {
        if (!m_guard.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_done.notify_all();
        m_guard.join();
    }

    QString m_kind;
    QString m_path;
    bool m_ok = false;
    int m_reader = -1;
    int m_writer = -1;
    int m_socket = -1;
    std::thread m_guard;
    std::mutex m_mutex;   // guards m_stopped and m_fired, and m_writer while the guard runs
    std::condition_variable m_done;
    bool m_stopped = false;
    bool m_fired = false;
};

// The kinds, for data tables.
inline QStringList nonFileKinds()
{
    return {"fifo", "lone fifo", "folder", "socket", "device", "dangling link", "huge file"};
}

} // namespace testsupport
