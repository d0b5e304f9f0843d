#pragma once
// How long the GUI thread stays away from its event loop between two turns of it: as CPU time of
// that thread (the work itself, which a busy machine does not stretch the way it stretches wall
// time) and as wall time. GUI thread only. Shared by the tests that hold hostile or large input to
// a bound.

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
        m_clock.start();
        m_lastWall = 0;
        m_longestMs = 0;
        m_longestWallMs = 0;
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

private:
    void tick()
    {
        const qint64 cpu = qint64(threadCpuMs());
        const qint64 wall = m_clock.elapsed();
        m_longestMs = qMax(m_longestMs, cpu - m_lastCpu);
        m_longestWallMs = qMax(m_longestWallMs, wall - m_lastWall);
        m_lastCpu = cpu;
        m_lastWall = wall;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastCpu = 0;
    qint64 m_lastWall = 0;
    qint64 m_longestMs = 0;
    qint64 m_longestWallMs = 0;
};

} // namespace testsupport
