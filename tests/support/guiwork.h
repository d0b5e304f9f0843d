#pragma once
// How long the GUI thread works between two turns of its event loop, as CPU time of that thread:
// the work itself, which a busy machine does not stretch the way it stretches wall time.
// GUI thread only. Shared by the tests that hold hostile or large input to a bound.

#include "testsupport.h"

#include <QObject>
#include <QTimer>

namespace testsupport {

class GuiWorkMeter : public QObject {
public:
    GuiWorkMeter()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_last = qint64(threadCpuMs());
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
        const qint64 now = qint64(threadCpuMs());
        m_longestMs = qMax(m_longestMs, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longestMs = 0;
};

} // namespace testsupport
