/*
 * Runs a PulseAudio context on a threaded main loop and keeps that loop alive for as long as other
 * threads work on it. Open builds the loop and the context; callers bracket later work with Enter
 * and Leave, take the loop's Lock, and sleep in WaitFor or Finish until a state change, a timer or
 * an interruption signals them. m_guard covers the loop's life and the user counts, the loop's own
 * lock covers the context; where both are needed, m_guard comes first. Close interrupts the users,
 * waits until their count is zero and then tears down.
 */
#include "threadedconnection.h"

#include <algorithm>
#include <utility>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace DirectShow {

ThreadedConnection::ThreadedConnection(std::function<void()> dropOwned) : m_dropOwned(std::move(dropOwned)) {}

ThreadedConnection::~ThreadedConnection() { Close(); }

bool ThreadedConnection::Open(const char *clientName, bool autospawn, std::string &error, StateHook hook,
                              void *hookData)
{
    std::lock_guard<std::mutex> lock(m_guard);
    // m_closers counts too: Close gives up m_guard while it waits, so between the last Leave and
    // its waking there are no users but a teardown is still due.
    if (m_users > 0 || m_closers > 0) {
        error = "the connection is in use";
        return false;
    }
    // A Leave without close can leave a loop behind with no user; it goes before m_loop is
    // overwritten.
    TearDown();
    if (m_interrupted) {
        error = "interrupted";
        return false;
    }
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        error = "no main loop";
        return false;
    }
    m_clientName = clientName;
    m_hook = hook;
    m_hookData = hookData;
    // Connecting before the loop's thread runs needs no lock; the state changes wait for it.
    if (!NewContext(autospawn)) {
        // Read before TearDown, which releases the context that holds the error number.
        error = m_context ? pa_strerror(pa_context_errno(m_context)) : "no context";
        TearDown();
        return false;
    }
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        error = "no main loop thread";
        TearDown();
        return false;
    }
    ++m_users;
    return true;
}

bool ThreadedConnection::Reconnect(bool autospawn)
{
    DropContext();
    return NewContext(autospawn);
}

// After a failed connect m_context stays set, so Open can still read its error; the next
// DropContext releases it.
bool ThreadedConnection::NewContext(bool autospawn)
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), m_clientName.c_str());
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &OnState, this);
    const pa_context_flags_t flags = autospawn ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN;
    return pa_context_connect(m_context, nullptr, flags, nullptr) >= 0;
}

// None of these calls waits for a reply; a disconnect reports its state change, which no one is
// to hear any more.
void ThreadedConnection::DropContext()
{
    if (!m_context)
        return;
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    // Null makes a later WaitFor fail and a new Deadline count as passed, instead of touching a
    // released context.
    m_context = nullptr;
}

void ThreadedConnection::OnState(pa_context *context, void *self)
{
    auto *connection = static_cast<ThreadedConnection *>(self);
    pa_threaded_mainloop_signal(connection->m_loop, 0);
    if (connection->m_hook)
        connection->m_hook(context, connection->m_hookData);
}

// With the guard held and no user: the loop's thread is ended first, so no callback runs while
// the objects go.
void ThreadedConnection::TearDown()
{
    if (!m_loop)
        return;
    // This joins the loop's thread, so the caller must not hold the loop's lock here.
    pa_threaded_mainloop_stop(m_loop);
    if (m_dropOwned)
        m_dropOwned();
    DropContext();
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

bool ThreadedConnection::Enter()
{
    std::lock_guard<std::mutex> lock(m_guard);
    // Turning new users away during a Close lets m_users fall to zero; callers that kept entering
    // could otherwise hold it off without end.
    if (!m_loop || m_closers > 0)
        return false;
    ++m_users;
    return true;
}

void ThreadedConnection::Leave(bool close)
{
    std::lock_guard<std::mutex> lock(m_guard);
    // A close asked for while others are at work is not remembered: with two users, Leave(true)
    // only lowers the count to 1, and a later Leave(false) keeps the loop.
    if (--m_users == 0) {
        if (close)
            TearDown();
        m_left.notify_all();
    }
}

ThreadedConnection::Lock::Lock(ThreadedConnection &connection) : m_loop(connection.m_loop)
{
    pa_threaded_mainloop_lock(m_loop);
}

ThreadedConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(m_loop); }

ThreadedConnection::Deadline::Deadline(ThreadedConnection &connection, int timeoutMs) : m_connection(connection)
{
    // A negative time-out counts as zero. 250 ms adds 250 * 1000 = 250000 microseconds to the
    // clock's present value.
    if (connection.m_context)
        m_event = pa_context_rttime_new(connection.m_context,
                                        pa_rtclock_now() + pa_usec_t(std::max(timeoutMs, 0)) * PA_USEC_PER_MSEC, &Pass,
                                        this);
    // Without a timer nothing would end the sleep, so a timer that could not be made counts as
    // passed.
    m_passed = m_event == nullptr;
}

ThreadedConnection::Deadline::~Deadline()
{
    // The timer holds a pointer to this object, so it must be freed before the object goes.
    if (m_event)
        pa_threaded_mainloop_get_api(m_connection.m_loop)->time_free(m_event);
}

void ThreadedConnection::Deadline::Pass(pa_mainloop_api *, pa_time_event *, const timeval *, void *self)
{
    auto *deadline = static_cast<Deadline *>(self);
    deadline->m_passed = true;
    deadline->m_connection.Signal();
}

ThreadedConnection::Wait ThreadedConnection::WaitFor(const std::function<bool()> &ready, const Deadline &deadline,
                                                     const std::function<bool()> &failed)
{
    for (;;) {
        // The order decides ties: a result that is ready wins over an interruption or a time-out
        // that came while the thread slept.
        if (ready())
            return Wait::Done;
        if (m_interrupted)
            return Wait::Interrupted;
        if (deadline.Passed())
            return Wait::TimedOut;
        // The good states include those of a connection still being made, so WaitUntilReady sleeps
        // on through them.
        if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) || (failed && failed()))
            return Wait::Failed;
        // Gives up the loop's lock while asleep and holds it again on return. The signal wakes all
        // sleepers, so it may be meant for another one and every condition is tested anew.
        pa_threaded_mainloop_wait(m_loop);
    }
}

ThreadedConnection::Wait ThreadedConnection::WaitUntilReady(const Deadline &deadline)
{
    return WaitFor([this] { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }, deadline);
}

bool ThreadedConnection::Finish(pa_operation *operation, int timeoutMs)
{
    if (!operation)
        return false;
    // The operation's end, and its cancellation when the server goes away, wake the waiter.
    pa_operation_set_state_callback(
        operation, [](pa_operation *, void *self) { static_cast<ThreadedConnection *>(self)->Signal(); }, this);
    {
        Deadline deadline(*this, timeoutMs);
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !deadline.Passed() && !m_interrupted)
            pa_threaded_mainloop_wait(m_loop);
    }
    // Taken off before the cancel, which would otherwise call it once more.
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

void ThreadedConnection::Sleep() { pa_threaded_mainloop_wait(m_loop); }

void ThreadedConnection::Signal() { pa_threaded_mainloop_signal(m_loop, 0); }

void ThreadedConnection::Interrupt()
{
    std::lock_guard<std::mutex> lock(m_guard);
    SetInterrupted();
}

// With the guard held.
void ThreadedConnection::SetInterrupted()
{
    if (!m_loop) {
        m_interrupted = true;   // an Open still to come fails at once
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    m_interrupted = true;
    pa_threaded_mainloop_signal(m_loop, 0);
    pa_threaded_mainloop_unlock(m_loop);
}

void ThreadedConnection::Close()
{
    std::unique_lock<std::mutex> lock(m_guard);
    if (m_users > 0) {
        // A call still works on the loop: it is sent out, and the loop goes only once it has left.
        ++m_closers;
        SetInterrupted();
        // Waiting releases m_guard, which Leave needs to count its user out.
        m_left.wait(lock, [this] { return m_users == 0; });
        --m_closers;
    }
    // Finds nothing to do if the last Leave or another Close has already freed the loop.
    TearDown();
    m_interrupted = false;
}

} // namespace DirectShow
