#include "pulsestream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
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
    // Guards the handles' life, users and closers: Interrupt and Close come from other threads, and
    // a loop must not be locked, signalled or waited on while it is freed. Never taken by the loop's
    // thread, nor while the loop's lock is held.
    std::mutex guard;
    std::condition_variable left;   // users fell to 0
    int users = 0;                  // Open, Read and Write calls at work on the loop
    int closers = 0;                // Close calls waiting for them to leave; no call enters meanwhile
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    // Set under guard, and also under the loop's lock while there is a loop, so a waiter that
    // checked it cannot miss the signal that follows.
    std::atomic<bool> interrupted{false};
    // The rest is guarded by the main loop's lock.
    bool timedOut = false;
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

    static void Wake(void *self) { pa_threaded_mainloop_signal(static_cast<Private *>(self)->loop, 0); }
    static void ContextState(pa_context *, void *self) { Wake(self); }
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
    static void Deadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        static_cast<Private *>(self)->timedOut = true;
        Wake(self);
    }

    // With the lock held: a deadline ms from now, which Deadline marks.
    pa_time_event *StartDeadline(int ms)
    {
        timedOut = false;
        return pa_context_rttime_new(context, pa_rtclock_now() + pa_usec_t(ms) * PA_USEC_PER_MSEC, &Deadline, this);
    }
    void StopClock(pa_time_event *clock)
    {
        if (clock)
            pa_threaded_mainloop_get_api(loop)->time_free(clock);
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
        return pa_context_rttime_new(context, pa_rtclock_now() + pa_usec_t(stallHalfMs) * PA_USEC_PER_MSEC, &StallTick,
                                     this);
    }
    // Sound moved: a whole quiet half again before the next question.
    void RestartStallClock(pa_time_event *clock)
    {
        if (!clock)
            return;
        probing = false;
        pa_context_rttime_restart(context, clock, pa_rtclock_now() + pa_usec_t(stallHalfMs) * PA_USEC_PER_MSEC);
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
        pa_context_rttime_restart(d->context, clock, pa_rtclock_now() + pa_usec_t(d->stallHalfMs) * PA_USEC_PER_MSEC);
    }
    static void Answered(pa_stream *, int, void *self) { static_cast<Private *>(self)->probing = false; }

    // With the lock held: why the stream cannot go on, or empty while it can.
    std::string Broken() const
    {
        const pa_context_state_t contextState = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(contextState))
            return pa_strerror(pa_context_errno(context));
        if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            return pa_strerror(pa_context_errno(context));
        return {};
    }

    // With the lock held: Failed with the reason, Interrupted, or Done while the stream goes on.
    Result Check()
    {
        if (interrupted)
            return Result::Interrupted;
        error = Broken();
        if (error.empty() && timedOut)
            error = NoAnswer;
        return error.empty() ? Result::Done : Result::Failed;
    }

    // A Read or Write takes the stream for its call; false when there is none to take.
    bool Enter()
    {
        std::lock_guard<std::mutex> lock(guard);
        if (!stream || closers > 0)
            return false;
        ++users;
        return true;
    }
    void Leave(bool tearDown = false)
    {
        std::lock_guard<std::mutex> lock(guard);
        if (--users == 0) {
            if (tearDown)
                TearDown();
            left.notify_all();
        }
    }

    // With guard held and no user: the loop's thread is ended first, so no callback runs while the
    // objects go; none of these calls waits for a reply.
    void TearDown()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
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
    {
        std::lock_guard<std::mutex> lock(d->guard);
        if (d->users > 0 || d->closers > 0) {
            error = "the stream is in use";
            return false;
        }
        d->TearDown();
        if (d->interrupted) {
            error = "interrupted";
            return false;
        }
        d->loop = pa_threaded_mainloop_new();
        if (!d->loop) {
            error = "no main loop";
            return false;
        }
        d->context = pa_context_new(pa_threaded_mainloop_get_api(d->loop), "voren");
        if (!d->context || pa_threaded_mainloop_start(d->loop) < 0) {
            error = "no context";
            d->TearDown();
            return false;
        }
        ++d->users;
        d->underruns = 0;
    }
    pa_threaded_mainloop_lock(d->loop);
    pa_time_event *deadline = d->StartDeadline(timeoutMs);
    pa_context_set_state_callback(d->context, &Private::ContextState, d.get());
    // A stopped server accepts the connection and then says nothing: every wait below also ends at
    // the deadline or at an Interrupt, whichever comes first.
    auto waiting = [this] { return !d->timedOut && !d->interrupted; };
    bool ok = pa_context_connect(d->context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
    while (ok && pa_context_get_state(d->context) != PA_CONTEXT_READY && waiting()) {
        ok = PA_CONTEXT_IS_GOOD(pa_context_get_state(d->context));
        if (ok)
            pa_threaded_mainloop_wait(d->loop);
    }
    if (ok && waiting()) {
        d->stream = pa_stream_new(d->context, streamName, &spec, map);
        ok = d->stream != nullptr;
    }
    if (ok && waiting()) {
        pa_stream_set_state_callback(d->stream, &Private::StreamState, d.get());
        pa_stream_set_read_callback(d->stream, &Private::StreamRequest, d.get());
        pa_stream_set_write_callback(d->stream, &Private::Writable, d.get());
        pa_stream_set_underflow_callback(d->stream, &Private::Underflow, d.get());
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
        ok = (record ? pa_stream_connect_record(d->stream, device, &attr, flags)
                     : pa_stream_connect_playback(d->stream, device, &attr, flags, nullptr, nullptr)) >= 0;
        while (ok && pa_stream_get_state(d->stream) != PA_STREAM_READY && waiting()) {
            ok = d->Broken().empty();
            if (ok)
                pa_threaded_mainloop_wait(d->loop);
        }
    }
    d->StopClock(deadline);
    const bool opened = ok && waiting();
    if (!opened)
        error = d->interrupted ? "interrupted" : d->timedOut ? NoAnswer : pa_strerror(pa_context_errno(d->context));
    pa_threaded_mainloop_unlock(d->loop);
    d->Leave(!opened);
    return opened;
}

PulseStream::Result PulseStream::Write(const void *data, size_t size, int stallMs)
{
    if (!d->Enter()) {
        d->error = "not open";
        return Result::Failed;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    pa_threaded_mainloop_lock(d->loop);
    pa_time_event *clock = d->StartStallClock(stallMs);
    Result result = Result::Done;
    while (size > 0 && (result = d->Check()) == Result::Done) {
        const size_t room = pa_stream_writable_size(d->stream);
        if (room == size_t(-1)) {
            d->error = pa_strerror(pa_context_errno(d->context));
            result = Result::Failed;
            break;
        }
        if (room == 0) {
            pa_threaded_mainloop_wait(d->loop);
            continue;
        }
        const size_t part = std::min(room, size);
        if (pa_stream_write(d->stream, bytes, part, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            d->error = pa_strerror(pa_context_errno(d->context));
            result = Result::Failed;
            break;
        }
        bytes += part;
        size -= part;
        d->RestartStallClock(clock);
    }
    d->StopClock(clock);
    pa_threaded_mainloop_unlock(d->loop);
    d->Leave();
    return result;
}

PulseStream::Result PulseStream::Read(void *data, size_t size, int stallMs)
{
    if (!d->Enter()) {
        d->error = "not open";
        return Result::Failed;
    }
    auto *bytes = static_cast<uint8_t *>(data);
    pa_threaded_mainloop_lock(d->loop);
    pa_time_event *clock = d->StartStallClock(stallMs);
    Result result = Result::Done;
    while (size > 0) {
        if (d->recordedAt < d->recorded.size()) {
            const size_t part = std::min(d->recorded.size() - d->recordedAt, size);
            memcpy(bytes, d->recorded.data() + d->recordedAt, part);
            bytes += part;
            size -= part;
            d->recordedAt += part;
            continue;
        }
        if ((result = d->Check()) != Result::Done)
            break;
        const void *fragment = nullptr;
        size_t length = 0;
        if (pa_stream_peek(d->stream, &fragment, &length) < 0) {
            d->error = pa_strerror(pa_context_errno(d->context));
            result = Result::Failed;
            break;
        }
        if (length == 0) {
            pa_threaded_mainloop_wait(d->loop);
            continue;
        }
        if (fragment)   // not a hole in the recording, which has nothing to hand over
            d->recorded.assign(static_cast<const uint8_t *>(fragment), static_cast<const uint8_t *>(fragment) + length);
        else
            d->recorded.clear();
        d->recordedAt = 0;
        pa_stream_drop(d->stream);
        d->RestartStallClock(clock);
    }
    d->StopClock(clock);
    pa_threaded_mainloop_unlock(d->loop);
    d->Leave();
    return result;
}

PulseStream::Result PulseStream::Queue(const void *data, size_t size, size_t limitBytes, int stallMs)
{
    if (!d->Enter()) {
        d->error = "not open";
        return Result::Failed;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    limitBytes = std::max<size_t>(limitBytes, 1);
    pa_threaded_mainloop_lock(d->loop);
    pa_time_event *clock = d->StartStallClock(stallMs);
    Result result = Result::Done;
    while (size > 0 && (result = d->Check()) == Result::Done) {
        const size_t held = d->queued.size() - d->queuedAt;
        if (held >= limitBytes) {
            pa_threaded_mainloop_wait(d->loop);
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
            d->error = pa_strerror(pa_context_errno(d->context));
            result = Result::Failed;
            break;
        }
    }
    d->StopClock(clock);
    pa_threaded_mainloop_unlock(d->loop);
    d->Leave();
    return result;
}

int PulseStream::Underruns() const { return d->underruns; }

void PulseStream::Interrupt()
{
    std::lock_guard<std::mutex> lock(d->guard);
    if (!d->loop) {
        d->interrupted = true;   // an Open still to come returns at once
        return;
    }
    pa_threaded_mainloop_lock(d->loop);
    d->interrupted = true;
    pa_threaded_mainloop_signal(d->loop, 0);
    pa_threaded_mainloop_unlock(d->loop);
}

std::string PulseStream::Error() const { return d->error; }

void PulseStream::Close()
{
    std::unique_lock<std::mutex> lock(d->guard);
    if (d->users > 0) {
        // A call still works on the loop: it is sent out, and the loop goes only once it has left.
        ++d->closers;
        pa_threaded_mainloop_lock(d->loop);
        d->interrupted = true;
        pa_threaded_mainloop_signal(d->loop, 0);
        pa_threaded_mainloop_unlock(d->loop);
        d->left.wait(lock, [this] { return d->users == 0; });
        --d->closers;
    }
    d->TearDown();
    d->interrupted = false;
}

} // namespace DirectShow
