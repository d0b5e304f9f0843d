#pragma once
// A connection to the default sound server on a threaded main loop of its own, for whoever keeps
// one open (a stream, the module's device watch). The loop's thread never waits on the server; the
// waits of other threads on it end at a deadline, at a failure, or at an Interrupt from any thread,
// since a stopped server accepts a connection and then answers nothing. Close, from any thread,
// sends out the calls still waiting and frees the loop only once they left.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

struct pa_context;
struct pa_mainloop_api;
struct pa_operation;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

namespace DirectShow {

class ThreadedConnection {
public:
    // Runs on the loop's thread with the lock held, at each state change of the current context,
    // after the waiters were woken.
    using StateHook = void (*)(pa_context *context, void *data);
    enum class Wait { Done, Failed, TimedOut, Interrupted };

    // dropOwned runs at each teardown, with the loop's thread ended and the context still there:
    // the owner frees what it made on the loop (streams, timers).
    explicit ThreadedConnection(std::function<void()> dropOwned = {});
    ~ThreadedConnection();   // closes
    ThreadedConnection(const ThreadedConnection &) = delete;
    ThreadedConnection &operator=(const ThreadedConnection &) = delete;

    // Starts a loop and connects a context named clientName to the default server, without
    // waiting for it (see WaitUntilReady); a connection left open before goes first. On success
    // the caller is a user (see Enter) until it calls Leave. False with the reason in error: in
    // use, interrupted ("interrupted"), or no loop or context. Any thread but the loop's.
    bool Open(const char *clientName, bool autospawn, std::string &error, StateHook hook = nullptr,
              void *hookData = nullptr);
    // A new context in place of the current one (a server that went away); no wait. The loop's
    // thread, or with the lock held.
    bool Reconnect(bool autospawn);

    // A call that works on the loop takes it for its length: false when there is none or it is
    // closing. Leave(true) closes the connection if it was the last user. Any thread.
    bool Enter();
    void Leave(bool close = false);

    // Holds the loop's lock for a scope. Not on the loop's thread, and only while the loop lives
    // (before Close, or as a user).
    class Lock {
    public:
        explicit Lock(ThreadedConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    // A bound on the waits below, from its making on; with the lock held, and released before the
    // lock. With no context it has passed already.
    class Deadline {
    public:
        Deadline(ThreadedConnection &connection, int timeoutMs);
        ~Deadline();
        Deadline(const Deadline &) = delete;
        Deadline &operator=(const Deadline &) = delete;
        bool Passed() const { return m_passed; }

    private:
        static void Pass(pa_mainloop_api *, pa_time_event *, const timeval *, void *self);
        ThreadedConnection &m_connection;
        pa_time_event *m_event = nullptr;
        bool m_passed = false;   // guarded by the loop's lock
    };

    // With the lock held: until ready() holds (checked first), failed() or the context fails, the
    // deadline passes or Interrupt is called. ready and failed run with the lock held.
    Wait WaitFor(const std::function<bool()> &ready, const Deadline &deadline,
                 const std::function<bool()> &failed = {});
    // With the lock held: until the context is ready.
    Wait WaitUntilReady(const Deadline &deadline);
    // With the lock held: runs the operation (and takes it) to its end. On a time-out or an
    // interruption it is cancelled, so its callback never runs after this returns. False unless
    // it ended done.
    bool Finish(pa_operation *operation, int timeoutMs);

    // With the lock held: sleeps until the loop's thread signals.
    void Sleep();
    // The loop's thread, or with the lock held: wakes every sleeper.
    void Signal();

    // Any thread, at any time: every wait in progress or to come returns Interrupted (and Open
    // fails) until Close.
    void Interrupt();
    bool Interrupted() const { return m_interrupted; }

    // Any thread but the loop's; never waits on the server; harmless when not open. The users at
    // work are interrupted and waited for, then the loop goes. Ends an interruption.
    void Close();

    pa_threaded_mainloop *loop() const { return m_loop; }
    pa_context *context() const { return m_context; }   // the loop's thread or with the lock held

private:
    bool NewContext(bool autospawn);
    void DropContext();
    void TearDown();
    void SetInterrupted();
    static void OnState(pa_context *context, void *self);

    std::function<void()> m_dropOwned;
    StateHook m_hook = nullptr;
    void *m_hookData = nullptr;
    std::string m_clientName;
    // Guards the loop's life, users and closers: a loop must not be locked, signalled or waited on
    // while it is freed. Never taken by the loop's thread, nor while the loop's lock is held.
    std::mutex m_guard;
    std::condition_variable m_left;   // users fell to 0
    int m_users = 0;
    int m_closers = 0;   // Close calls waiting for the users to leave; nobody enters meanwhile
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    // Set under the guard, and also under the loop's lock while there is a loop, so a waiter that
    // checked it cannot miss the signal that follows.
    std::atomic<bool> m_interrupted{false};
};

} // namespace DirectShow
