/*
 * Runs a thread that checks, once per interval, whether tick() has been called since the previous
 * check. Both sides meet in two flags under one mutex: tick() sets the alive flag and starts the
 * thread when needed, while run() reads and clears it. An interval with no tick leads to
 * killClient(), which gathers diagnostics and then ends the process.
 */
#include "shell/daemon.h"

#include "shell/configpath.h"
#include "shell/libutil/processfunc.h"
#include "shell/logfiles.h"

#include <platform/configfiles.h>
#include <platform/newfile.h>
#include <platform/stacktrace.h>
#include <platform/testhooks.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

Daemon::Daemon(const QString &mainThreadId, QObject *parent)
    : QThread(parent), m_mainThreadId(mainThreadId),
      m_intervalMs(testhooks::WatchdogIntervalMs(21000))
{
}

Daemon::~Daemon() { Stop(); }

void Daemon::Stop()
{
    {
        // The lock must be released before wait(): run() needs it again to leave its sleep, so
        // joining with it held would deadlock.
        QMutexLocker locker(&m_lock);
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
}

void Daemon::tick()
{
    QMutexLocker locker(&m_lock);
    m_alive = true;
    // Once Stop() has been called, a late tick no longer restarts the thread.
    if (!isRunning() && !m_stopping)
        start(QThread::InheritPriority);
}

void Daemon::run()
{
    QMutexLocker locker(&m_lock);
    while (!m_stopping) {
        QDeadlineTimer deadline(m_intervalMs);
        // Waiting releases the mutex, so ticks get through meanwhile. The loop sleeps on after an
        // early wake-up until the deadline or a stop.
        while (!m_stopping && !deadline.hasExpired())
            m_wake.wait(&m_lock, deadline);
        if (m_stopping)
            break;
        if (!m_alive)
            killClient();
        // Cleared after each check, so a stall is noticed after one to two intervals: at 21 s, a
        // last tick just after a check is still counted at the next one and missed at the one
        // after, nearly 42 s later.
        m_alive = false;
    }
}

void Daemon::killClient()
{
    qWarning("Timeout");

    const QString appDir = QCoreApplication::applicationDirPath();
    const QString command = QString("%1/%2").arg(appDir, "voren-info");
    QProcess info;
    info.setWorkingDirectory(appDir);
    info.start(command, QStringList(), QIODevice::ReadWrite);
    // Bounds the wait, so a diagnostics tool that hangs delays the rest by 30 s at most.
    info.waitForFinished(30000);
    qWarning("To Stop Client %s %s", qUtf8Printable(command), qUtf8Printable(info.errorString()));

    char folder[512];
    // Without a usable folder the dump is skipped, but the process is still ended.
    if (GetConfigPath(folder, sizeof(folder), "ze-vovizi/pstack") > 0) {
        QDir dir;
        const QString path = QString::fromUtf8(folder);
        if (!dir.exists(path))
            dir.mkpath(path);
        const QString dump = QString("%1/PStack_%2.txt").arg(path, QString::fromStdString(platform::DateTimeStem()));
        MZPStack tracer(QCoreApplication::applicationPid());
        tracer.pStack();
        platform::WriteConfigFile(QFile::encodeName(dump).toStdString(),
                                  tracer.traces().toLocal8Bit() +
                                      (QString::fromUtf8("主线程ID") + m_mainThreadId).toLocal8Bit());
    }
    StartCrashReporter(QStringList(), true);
    // Must come last, since nothing after it can be relied on to run.
    KillProcessByPid(QCoreApplication::applicationPid());
}
