#pragma once
// Counts the opens of one file by anyone, as the kernel reports them (inotify's IN_OPEN), for tests
// that a file is opened once: a reader handed a path it opens again after the guard checked it
// can meet whatever was put there in between (a FIFO that holds it for good). The watch follows
// the file, not its name. The kernel queues the report before open() returns, so a count taken
// after the call under test is complete. The kernel merges a report into an identical one at the
// queue's end, so the closes are watched too: open, close, open, close are four reports, and
// only opens that overlap (open, open) count as one. Header-only; any thread may run the call
// under test.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

class FileOpens {
public:
    explicit FileOpens(const QString &path)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
    }
    ~FileOpens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;

    bool isValid() const { return m_fd >= 0 && m_watch >= 0; }

    // The opens since the watch began; -1 when the queue overflowed.
    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW)
                    m_overflowed = true;
                else if (event->mask & IN_OPEN)
                    ++m_opens;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_overflowed ? -1 : m_opens;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    int m_opens = 0;
    bool m_overflowed = false;
};

} // namespace testsupport
