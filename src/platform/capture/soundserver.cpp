/*
 * Works out the buffer sizes streams ask for, and runs blocking exchanges with the sound server on
 * a main loop that the calling thread turns itself. The query's constructor lists its loop with
 * the cancel object, arms a timer for the deadline and turns the loop until the context is ready;
 * run() turns the same loop until one operation ends. Both go through Iterate, which gives up once
 * the timer has fired or the cancel flag is set.
 */
#include "soundserver.h"

#include <algorithm>

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace DirectShow {

pa_buffer_attr RecordBufferAttr(const pa_sample_spec &spec, int fragmentMs)
{
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // The time is passed in microseconds: 10 ms of 16-bit stereo at 48000 Hz is 480 frames of 4
    // bytes, so 1920 bytes.
    attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(fragmentMs) * 1000, &spec));
    return attr;
}

pa_buffer_attr PlaybackBufferAttr(const pa_sample_spec &spec, int bufferMs)
{
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(bufferMs) * 1000, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    return attr;
}

int RemainingMs(ServerQuery::Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ServerQuery::Clock::now()).count();
    return int(std::max<decltype(left)>(left, 0));
}

bool QueryCancel::Add(pa_mainloop *loop)
{
    // Flag and list share one mutex, so a loop is either listed before Cancel walks the list or
    // refused here; none slips in between unwoken.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancelled)
        return false;
    m_loops.push_back(loop);
    return true;
}

void QueryCancel::Remove(pa_mainloop *loop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loops.erase(std::remove(m_loops.begin(), m_loops.end(), loop), m_loops.end());
}

bool QueryCancel::Cancelled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

void QueryCancel::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    for (pa_mainloop *loop : m_loops)
        pa_mainloop_wakeup(loop);   // its poll returns; the query sees the flag
}

void QueryCancel::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = false;
}

namespace {
void Expired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *expired)
{
    *static_cast<bool *>(expired) = true;
}
} // namespace

ServerQuery::ServerQuery(Clock::time_point deadline, QueryCancel *cancel, bool autospawn, const char *clientName)
{
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return;
    if (cancel && !cancel->Add(m_loop))
        return;
    // Set only once the loop is listed, so the destructor never removes a loop that was refused.
    m_cancel = cancel;
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), clientName);
    if (!m_context)
        return;
    pa_context_rttime_new(m_context, pa_rtclock_now() + pa_usec_t(RemainingMs(deadline)) * PA_USEC_PER_MSEC, &Expired,
                          &m_expired);
    if (pa_context_connect(m_context, nullptr, autospawn ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) {
            m_ready = true;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state) || !Iterate())
            break;
    }
}

ServerQuery::~ServerQuery()
{
    // The loop leaves the list before it is freed, or Cancel could wake a loop that no longer
    // exists.
    if (m_cancel)
        m_cancel->Remove(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_mainloop_free(m_loop);   // frees the deadline with it
}

bool ServerQuery::run(pa_operation *operation)
{
    if (!operation)
        return false;
    bool ok = true;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!Iterate()) {
            pa_operation_cancel(operation);
            ok = false;
            break;
        }
    }
    // An operation that the server's loss ended is no longer running but not done either, so it
    // counts as failed.
    ok = ok && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return ok;
}

// One turn of the loop; false when the query is to give up.
bool ServerQuery::Iterate()
{
    if (m_expired || (m_cancel && m_cancel->Cancelled()))
        return false;
    // Blocks until something happens; the deadline's timer or Cancel's wakeup may be what ended
    // the wait, hence the second look at both flags below.
    if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
        return false;
    return !m_expired && !(m_cancel && m_cancel->Cancelled());
}

} // namespace DirectShow
