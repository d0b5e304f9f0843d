// Qt's locks as ThreadSanitizer sees them, linked into every executable of the ThreadSanitizer build.
// QMutex, QReadWriteLock and QSemaphore wait on futexes inside the uninstrumented Qt library, so the
// run-time never learns that one thread's unlock comes before another's lock, and every member a
// QMutex guards would be reported as a race. These definitions take the place of Qt's for every call
// from our code (the executable's symbols come first), call Qt's own through the next definition,
// and tell the run-time the order the lock gives. Calls inside Qt stay unseen, as Qt's own memory
// accesses are.
#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QWaitCondition>

#include <cstdlib>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

namespace {

template <typename Fn>
Fn Next(const char *symbol)
{
    void *fn = dlsym(RTLD_NEXT, symbol);
    if (!fn)
        abort();   // a Qt without it: the shim would silently lose its locks
    return reinterpret_cast<Fn>(fn);
}

// The address a lock's order is kept at: the QMutex or QBasicMutex object itself.
void *Sync(const void *lock) { return const_cast<void *>(lock); }

} // namespace

#define EXPORTED __attribute__((visibility("default")))

EXPORTED void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto next = Next<void (*)(QMutex *)>("_ZN6QMutex4lockEv");
    next(this);
    __tsan_acquire(Sync(this));
}

EXPORTED bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto next = Next<bool (*)(QMutex *, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = next(this, timeout);
    if (locked)
        __tsan_acquire(Sync(this));
    return locked;
}

EXPORTED void QMutex::unlock() noexcept
{
    static const auto next = Next<void (*)(QMutex *)>("_ZN6QMutex6unlockEv");
    __tsan_release(Sync(this));
    next(this);
}

// A QBasicMutex (a static one, or QMutex's inline paths) takes and gives its lock inline with atomics
// that are instrumented; only the waits when it is contended run inside Qt.
EXPORTED void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto next = Next<void (*)(QBasicMutex *)>("_ZN11QBasicMutex12lockInternalEv");
    next(this);
    __tsan_acquire(Sync(this));
}

EXPORTED bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto next = Next<bool (*)(QBasicMutex *, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = next(this, timeout);
    if (locked)
        __tsan_acquire(Sync(this));
    return locked;
}

EXPORTED void QBasicMutex::unlockInternal() noexcept
{
    static const auto next = Next<void (*)(QBasicMutex *)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(Sync(this));
    next(this);
}

// The wait gives the mutex away and takes it back inside Qt.
EXPORTED bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    static const auto next =
        Next<bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(Sync(lockedMutex));
    const bool woken = next(this, lockedMutex, deadline);
    __tsan_acquire(Sync(lockedMutex));
    return woken;
}

EXPORTED bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    static const auto next = Next<bool (*)(QWaitCondition *, QMutex *, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(Sync(lockedMutex));
    const bool woken = next(this, lockedMutex, time);
    __tsan_acquire(Sync(lockedMutex));
    return woken;
}

EXPORTED void QReadWriteLock::lockForRead()
{
    static const auto next = Next<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock11lockForReadEv");
    next(this);
    __tsan_acquire(Sync(this));
}

EXPORTED void QReadWriteLock::lockForWrite()
{
    static const auto next = Next<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock12lockForWriteEv");
    next(this);
    __tsan_acquire(Sync(this));
}

EXPORTED bool QReadWriteLock::tryLockForRead()
{
    static const auto next = Next<bool (*)(QReadWriteLock *)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = next(this);
    if (locked)
        __tsan_acquire(Sync(this));
    return locked;
}

EXPORTED bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto next = Next<bool (*)(QReadWriteLock *, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = next(this, timeout);
    if (locked)
        __tsan_acquire(Sync(this));
    return locked;
}

EXPORTED bool QReadWriteLock::tryLockForWrite()
{
    static const auto next = Next<bool (*)(QReadWriteLock *)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = next(this);
    if (locked)
        __tsan_acquire(Sync(this));
    return locked;
}

EXPORTED bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto next = Next<bool (*)(QReadWriteLock *, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = next(this, timeout);
    if (locked)
        __tsan_acquire(Sync(this));
    return locked;
}

EXPORTED void QReadWriteLock::unlock()
{
    static const auto next = Next<void (*)(QReadWriteLock *)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(Sync(this));
    next(this);
}

EXPORTED void QSemaphore::acquire(int n)
{
    static const auto next = Next<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7acquireEi");
    next(this, n);
    __tsan_acquire(Sync(this));
}

EXPORTED bool QSemaphore::tryAcquire(int n)
{
    static const auto next = Next<bool (*)(QSemaphore *, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = next(this, n);
    if (taken)
        __tsan_acquire(Sync(this));
    return taken;
}

EXPORTED bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto next = Next<bool (*)(QSemaphore *, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = next(this, n, timeout);
    if (taken)
        __tsan_acquire(Sync(this));
    return taken;
}

EXPORTED void QSemaphore::release(int n)
{
    static const auto next = Next<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(Sync(this));
    next(this, n);
}
