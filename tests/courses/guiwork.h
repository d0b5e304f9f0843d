#pragma once
// How long the GUI thread works between two turns of its event loop, as CPU time of that thread:
// the work itself, which a busy machine does not stretch the way it stretches wall time.
// GUI thread only.

#include <QObject>
#include <QTimer>

#include <time.h>

namespace coursestest {

inline qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class GuiWorkMeter : public QObject {
public:
    GuiWorkMeter()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_last = threadCpuMs();
        m_longestMs = 0;
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    bool started() const { return m_timer.isActive(); }
    qint64 longestMs() const { return m_longestMs; }

private:
    void tick()
    {
        const qint64 now = threadCpuMs();
        m_longestMs = qMax(m_longestMs, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longestMs = 0;
};

} // namespace coursestest
