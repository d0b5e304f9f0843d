#pragma once
// How long the GUI thread stays away from its event loop between two turns of it: as CPU time of
// that thread (the work itself, which a busy machine does not stretch the way it stretches wall
// time), as wall time, and as its own time (wall time less its waits for a core: the work and the
// real waits in it, a join or a reply, which other programs on the machine do not lengthen). GUI
// thread only. Shared by the tests that hold hostile or large input to a bound.

#include "testsupport.h"

#include <QElapsedTimer>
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
        m_lastCpu = qint64(threadCpuMs());
        m_lastDelay = threadRunDelayMs();
        m_clock.start();
        m_lastWall = 0;
        m_longestMs = 0;
        m_longestWallMs = 0;
        m_longestOwnMs = 0;
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    bool started() const { return m_timer.isActive(); }
    qint64 longestMs() const { return m_longestMs; }   // CPU time of the GUI thread
    qint64 longestWallMs() const { return m_longestWallMs; }
    qint64 longestOwnMs() const { return m_longestOwnMs; }   // wall time less the waits for a core

private:
    void tick()
    {
        const qint64 cpu = qint64(threadCpuMs());
        const qint64 wall = m_clock.elapsed();
        const double delay = threadRunDelayMs();
        m_longestMs = qMax(m_longestMs, cpu - m_lastCpu);
        m_longestWallMs = qMax(m_longestWallMs, wall - m_lastWall);
        m_longestOwnMs = qMax(m_longestOwnMs, wall - m_lastWall - qint64(delay - m_lastDelay));
        m_lastCpu = cpu;
        m_lastWall = wall;
        m_lastDelay = delay;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastCpu = 0;
    qint64 m_lastWall = 0;
    qint64 m_longestMs = 0;
    qint64 m_longestWallMs = 0;
    double m_lastDelay = 0;
    qint64 m_longestOwnMs = 0;
};

} // namespace testsupport
