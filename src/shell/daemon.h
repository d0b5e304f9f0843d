#pragma once
// The watchdog: ends a client whose GUI thread has stopped processing events. The heartbeat of the
// application ticks it; when a whole check interval passes without a tick it runs the diagnostics
// tool, writes a stack dump into "ze-vovizi/pstack" and ends the process.

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class Daemon : public QThread {
    Q_OBJECT
public:
    Daemon(const QString &mainThreadId, QObject *parent);
    ~Daemon() override;   // stops and joins the thread

    void Stop();          // ends the check loop now and waits for the thread; GUI thread
    int CheckIntervalMs() const { return m_intervalMs; }

public Q_SLOTS:
    void tick();          // GUI thread: marks the client alive and starts the thread
    void killClient();    // watchdog thread, lock held

protected:
    void run() override;

private:
    QString m_mainThreadId;
    bool m_alive = false;          // guarded by m_lock
    bool m_stopping = false;       // guarded by m_lock
    QMutex m_lock;
    QWaitCondition m_wake;         // lets Stop() cut a check interval short
    int m_intervalMs;
};
