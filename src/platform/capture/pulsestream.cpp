#include "pulsestream.h"

#include "threadedconnection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace DirectShow {

namespace {

const char *const NoAnswer = "the sound server does not answer";

} // namespace

struct PulseStream::Private {
    using Wait = ThreadedConnection::Wait;

    // The stream, the clocks and the buffers are guarded by the main loop's lock.
    pa_stream *stream = nullptr;
    bool timedOut = false;   // the stall clock ran out
    // What the server recorded beyond the last read. Copied out of the server's fragment at once:
    // a fragment held while the lock is released makes the loop's thread wait for it for ever
    // when the connection breaks.
    std::vector<uint8_t> recorded;
    size_t recordedAt = 0;
    // What Queue left for the server's next requests, from queuedAt on.
    std::vector<uint8_t> queued;
    size_t queuedAt = 0;
    std::string error;
    std::atomic<int> underruns{0};
    // Declared last, so it goes first: its teardown drops the stream and buffers above.
    ThreadedConnection connection{[this] { DropStream(); }};

    pa_context *Context() const { return connection.context(); }
    static void Wake(void *self) { static_cast<Private *>(self)->connection.Signal(); }
    static void StreamState(pa_stream *, void *self) { Wake(self); }
    static void StreamRequest(pa_stream *, size_t, void *self) { Wake(self); }
    // The server asks for sound: it gets what the queue holds, up to the room it has.
    static void Writable(pa_stream *, size_t, void *self)
    {
        static_cast<Private *>(self)->Feed();
        Wake(self);
    }
    static void Underflow(pa_stream *, void *self) { ++static_cast<Private *>(self)->underruns; }

    // With the lock held: moves queued sound into the server's room; false when the stream broke.
    bool Feed()
    {
        const size_t waiting = queued.size() - queuedAt;
        if (waiting == 0 || !stream)
            return true;
        const size_t room = pa_stream_writable_size(stream);
        if (room == size_t(-1))
            return false;
        const size_t part = std::min(room, waiting);
        if (part == 0)
            return true;
        if (pa_stream_write(stream, queued.data() + queuedAt, part, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return false;
        queuedAt += part;
        if (queuedAt == queued.size()) {
            queued.clear();
            queuedAt = 0;
        }
        return true;
    }
    void StopClock(pa_time_event *clock)
    {
        if (clock)
            pa_threaded_mainloop_get_api(connection.loop())->time_free(clock);
    }

    // The stall clock of a Read or Write (none for a negative stallMs). A source or sink may move
    // its sound in bursts with long gaps, so a quiet half of stallMs only sends the server a
    // question; it is the question left unanswered for the other half that marks it stalled.
    int stallHalfMs = 0;
    bool probing = false;   // a question is out
    pa_time_event *StartStallClock(int stallMs)
    {
        timedOut = false;
        probing = false;
        if (stallMs < 0)
            return nullptr;
        stallHalfMs = std::max(1, stallMs / 2);
        return pa_context_rttime_new(Context(), pa_rtclock_now() + pa_usec_t(stallHalfMs) * PA_USEC_PER_MSEC,
                                     &StallTick, this);
    }
    // Sound moved: a whole quiet half again before the next question.
    void RestartStallClock(pa_time_event *clock)
    {
        if (!clock)
            return;
        probing = false;
        pa_context_rttime_restart(Context(), clock, pa_rtclock_now() + pa_usec_t(stallHalfMs) * PA_USEC_PER_MSEC);
    }
    static void StallTick(pa_mainloop_api *, pa_time_event *clock, const struct timeval *, void *self)
    {
        auto *d = static_cast<Private *>(self);
        if (d->probing) {
            d->timedOut = true;
            Wake(self);
            return;
        }
        if (pa_operation *question = pa_stream_update_timing_info(d->stream, &Private::Answered, d)) {
            pa_operation_unref(question);
            d->probing = true;
        }
        pa_context_rttime_restart(d->Context(), clock, pa_rtclock_now() + pa_usec_t(d->stallHalfMs) * PA_USEC_PER_MSEC);
    }
    static void Answered(pa_stream *, int, void *self) { static_cast<Private *>(self)->probing = false; }

    // With the lock held: why the stream cannot go on, or empty while it can.
    std::string Broken() const
    {
        const pa_context_state_t contextState = pa_context_get_state(Context());
        if (!PA_CONTEXT_IS_GOOD(contextState))
            return pa_strerror(pa_context_errno(Context()));
        if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            return pa_strerror(pa_context_errno(Context()));
        return {};
    }

    // With the lock held: Failed with the reason, Interrupted, or Done while the stream goes on.
    Result Check()
    {
        if (connection.Interrupted())
            return Result::Interrupted;
        error = Broken();
        if (error.empty() && timedOut)
            error = NoAnswer;
        return error.empty() ? Result::Done : Result::Failed;
    }

    // A Read, Write or Queue: body(clock) runs on the open stream with the lock held and the
    // call's stall clock started.
    template <typename Body> Result Call(int stallMs, Body body)
    {
        if (!connection.Enter()) {
            error = "not open";
            return Result::Failed;
        }
        Result result = Result::Failed;
        {
            ThreadedConnection::Lock lock(connection);
            if (!stream) {   // still opening: Open sets it under this lock
                error = "not open";
            } else {
                pa_time_event *clock = StartStallClock(stallMs);
                result = body(clock);
                StopClock(clock);
            }
        }
        connection.Leave();
        return result;
    }

    // The connection's teardown, its loop's thread ended: none of these calls waits for a reply.
    void DropStream()
    {
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        recorded.clear();
        recordedAt = 0;
        queued.clear();
        queuedAt = 0;
    }
};

PulseStream::PulseStream() : d(std::make_unique<Private>()) {}

PulseStream::~PulseStream() { Close(); }

bool PulseStream::Open(bool record, const char *device, const char *streamName, const pa_sample_spec &spec,
                       const pa_buffer_attr &attr, int timeoutMs, std::string &error, const pa_channel_map *map)
{
    if (!d->connection.Open("voren", true, error))
        return false;
    d->underruns = 0;
    bool opened = false;
    {
        ThreadedConnection::Lock lock(d->connection);
        // A stopped server accepts the connection and then says nothing: every wait below also
        // ends at the deadline or at an Interrupt, whichever comes first.
        ThreadedConnection::Deadline deadline(d->connection, timeoutMs);
        Private::Wait wait = d->connection.WaitUntilReady(deadline);
        if (wait == Private::Wait::Done) {
            d->stream = pa_stream_new(d->Context(), streamName, &spec, map);
            if (!d->stream)
                wait = Private::Wait::Failed;
        }
        if (wait == Private::Wait::Done) {
            pa_stream_set_state_callback(d->stream, &Private::StreamState, d.get());
            pa_stream_set_read_callback(d->stream, &Private::StreamRequest, d.get());
            pa_stream_set_write_callback(d->stream, &Private::Writable, d.get());
            pa_stream_set_underflow_callback(d->stream, &Private::Underflow, d.get());
            const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
            const bool connected = (record ? pa_stream_connect_record(d->stream, device, &attr, flags)
                                           : pa_stream_connect_playback(d->stream, device, &attr, flags, nullptr,
                                                                        nullptr)) >= 0;
            wait = !connected ? Private::Wait::Failed
                              : d->connection.WaitFor(
                                    [this] { return pa_stream_get_state(d->stream) == PA_STREAM_READY; }, deadline,
                                    [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(d->stream)); });
        }
        // An Interrupt that came as the stream got ready still counts.
        if (wait == Private::Wait::Done && d->connection.Interrupted())
            wait = Private::Wait::Interrupted;
        opened = wait == Private::Wait::Done;
        if (!opened)
            error = wait == Private::Wait::Interrupted ? "interrupted"
                    : wait == Private::Wait::TimedOut  ? NoAnswer
                                                       : pa_strerror(pa_context_errno(d->Context()));
    }
    d->connection.Leave(!opened);
    return opened;
}

PulseStream::Result PulseStream::Write(const void *data, size_t size, int stallMs)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    return d->Call(stallMs, [&](pa_time_event *clock) {
        Result result = Result::Done;
        while (size > 0 && (result = d->Check()) == Result::Done) {
            const size_t room = pa_stream_writable_size(d->stream);
            if (room == size_t(-1)) {
                d->error = pa_strerror(pa_context_errno(d->Context()));
                return Result::Failed;
            }
            if (room == 0) {
                d->connection.Sleep();
                continue;
            }
            const size_t part = std::min(room, size);
            if (pa_stream_write(d->stream, bytes, part, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                d->error = pa_strerror(pa_context_errno(d->Context()));
                return Result::Failed;
            }
            bytes += part;
            size -= part;
            d->RestartStallClock(clock);
        }
        return result;
    });
}

PulseStream::Result PulseStream::Read(void *data, size_t size, int stallMs)
{
    auto *bytes = static_cast<uint8_t *>(data);
    return d->Call(stallMs, [&](pa_time_event *clock) {
        while (size > 0) {
            if (d->recordedAt < d->recorded.size()) {
                const size_t part = std::min(d->recorded.size() - d->recordedAt, size);
                memcpy(bytes, d->recorded.data() + d->recordedAt, part);
                bytes += part;
                size -= part;
                d->recordedAt += part;
                continue;
            }
            const Result result = d->Check();
            if (result != Result::Done)
                return result;
            const void *fragment = nullptr;
            size_t length = 0;
            if (pa_stream_peek(d->stream, &fragment, &length) < 0) {
                d->error = pa_strerror(pa_context_errno(d->Context()));
                return Result::Failed;
            }
            if (length == 0) {
                d->connection.Sleep();
                continue;
            }
            if (fragment)   // not a hole in the recording, which has nothing to hand over
                d->recorded.assign(static_cast<const uint8_t *>(fragment),
                                   static_cast<const uint8_t *>(fragment) + length);
            else
                d->recorded.clear();
            d->recordedAt = 0;
            pa_stream_drop(d->stream);
            d->RestartStallClock(clock);
        }
        return Result::Done;
    });
}

PulseStream::Result PulseStream::Queue(const void *data, size_t size, size_t limitBytes, int stallMs)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    limitBytes = std::max<size_t>(limitBytes, 1);
    return d->Call(stallMs, [&](pa_time_event *clock) {
        Result result = Result::Done;
        while (size > 0 && (result = d->Check()) == Result::Done) {
            const size_t held = d->queued.size() - d->queuedAt;
            if (held >= limitBytes) {
                d->connection.Sleep();
                if (d->queued.size() - d->queuedAt < held)
                    d->RestartStallClock(clock);
                continue;
            }
            // The sound already moved goes before the queue grows, so it never holds more than the limit.
            if (d->queuedAt > 0) {
                d->queued.erase(d->queued.begin(), d->queued.begin() + ptrdiff_t(d->queuedAt));
                d->queuedAt = 0;
            }
            const size_t part = std::min(limitBytes - held, size);
            d->queued.insert(d->queued.end(), bytes, bytes + part);
            bytes += part;
            size -= part;
            // The server asks again only once it played what it asked for: whatever room it has now
            // is filled here, or a request that found the queue empty would be its last.
            if (!d->Feed()) {
                d->error = pa_strerror(pa_context_errno(d->Context()));
                return Result::Failed;
            }
        }
        return result;
    });
}

int PulseStream::Underruns() const { return d->underruns; }

void PulseStream::Interrupt() { d->connection.Interrupt(); }

std::string PulseStream::Error() const { return d->error; }

void PulseStream::Close() { d->connection.Close(); }

} // namespace DirectShow
