/*
 * Takes a named lock to keep a single instance, and runs a watcher thread that starts a program
 * when nobody holds its lock. Pause, Resume and Stop work through atomic flags that the thread
 * reads on each round; the event only cuts short the wait of a paused thread.
 */
#include "shell/libutil/processmutex.h"

#include "shell/libutil/strutil.h"

#include <platform/namedmutex.h>
#include <platform/testhooks.h>
#include <platform/threadstart.h>

#include <QProcess>
#include <QString>
#include <QThread>

#include <util/base.h>

#include <cerrno>

#define UTIL_LOG(level, fmt, ...) blog(level, "%s(%d)-<%s>: " fmt, __FILE__, __LINE__, __func__, ##__VA_ARGS__)

bool CreateUniqueMutex(const char *name) { return platform::AcquireNamedLock(name); }

bool CheckMutex(const char *name)
{
    if (platform::IsNamedLockHeld(name))
        return true;
    UTIL_LOG(LOG_INFO, "GetLastError = %lu", (unsigned long)errno);
    return false;
}

bool WaitForSingleInstance()
{
    const int pauseMs = testhooks::InstanceRetryMs(1000);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (CreateUniqueMutex(SingleInstanceMutexName))
            return true;
        // The pause follows the fourth failure too, so giving up takes about 4 x 1000 ms.
        QThread::msleep(pauseMs);
    }
    return false;
}

WatchClassByMutex::WatchClassByMutex(const char *program, const char *mutexName)
    : m_program(Utf8ToWide(program)), m_mutexName(mutexName)
{
    // The qualified name, as the watcher's log lines have always carried it.
    static const char function[] = "WatchClassByMutex::WatchClassByMutex";
    if (os_event_init(&m_wake, OS_EVENT_TYPE_AUTO) != 0) {
        m_wake = nullptr;
        blog(LOG_WARNING, "%s(%d)-<%s>: Failed to os_event_init", __FILE__, __LINE__, function);
    }
    if (!platform::StartThread(m_thread, [this] { run(); }))
        blog(LOG_WARNING, "%s(%d)-<%s>: Failed to create thread", __FILE__, __LINE__, function);
}

WatchClassByMutex::~WatchClassByMutex()
{
    // The loop must be told to end before the join, and the event may go only when the thread can
    // no longer wait on it.
    Stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wake)
        os_event_destroy(m_wake);
}

void WatchClassByMutex::Pause() { m_paused = true; }

void WatchClassByMutex::Resume()
{
    // The flag falls before the signal: a watcher woken first could still see the pause and go
    // back to waiting.
    m_paused = false;
    if (m_wake)
        os_event_signal(m_wake);
}

void WatchClassByMutex::Stop()
{
    m_stopping = true;
    if (m_wake)   // a paused watcher would otherwise sleep through its own destruction
        os_event_signal(m_wake);
}

void WatchClassByMutex::run()
{
    while (!m_stopping) {
        if (m_paused && m_wake)
            os_event_wait(m_wake);
        if (m_stopping)
            break;
        // The pause is checked again because the event may still hold a signal from a Resume made
        // while nothing waited.
        if (!m_paused && !CheckMutex(m_mutexName.c_str()))
            QProcess::startDetached(QString::fromStdWString(m_program), {});
        // Ten slices of 100 ms give about a second between checks, while Stop is noticed within
        // one slice.
        for (int slice = 0; slice < 10 && !m_stopping; ++slice)
            QThread::msleep(100);
    }
}
