#include "pulsestream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace DirectShow {

struct PulseStream::Private {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    // The rest is guarded by the main loop's lock.
    bool interrupted = false;
    bool timedOut = false;
    // What the server recorded beyond the last read. Copied out of the server's fragment at once:
    // a fragment held while the lock is released makes the loop's thread wait for it for ever
    // when the connection breaks.
    std::vector<uint8_t> recorded;
    size_t recordedAt = 0;
    std::string error;

    static void Wake(void *self) { pa_threaded_mainloop_signal(static_cast<Private *>(self)->loop, 0); }
    static void ContextState(pa_context *, void *self) { Wake(self); }
    static void StreamState(pa_stream *, void *self) { Wake(self); }
    static void StreamRequest(pa_stream *, size_t, void *self) { Wake(self); }
    static void Deadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        static_cast<Private *>(self)->timedOut = true;
        Wake(self);
    }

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
        return error.empty() ? Result::Done : Result::Failed;
    }
};

PulseStream::PulseStream() : d(std::make_unique<Private>()) {}

PulseStream::~PulseStream() { Close(); }

bool PulseStream::Open(bool record, const char *device, const char *streamName, const pa_sample_spec &spec,
                       const pa_buffer_attr &attr, int timeoutMs, std::string &error)
{
    Close();
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop) {
        error = "no main loop";
        return false;
    }
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(d->loop);
    d->context = pa_context_new(api, "voren");
    if (!d->context || pa_threaded_mainloop_start(d->loop) < 0) {
        error = "no context";
        Close();
        return false;
    }
    pa_threaded_mainloop_lock(d->loop);
    d->timedOut = false;
    d->interrupted = false;
    pa_time_event *deadline = pa_context_rttime_new(d->context, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
                                                    &Private::Deadline, d.get());
    pa_context_set_state_callback(d->context, &Private::ContextState, d.get());
    bool ok = pa_context_connect(d->context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
    while (ok && pa_context_get_state(d->context) != PA_CONTEXT_READY && !d->timedOut) {
        ok = PA_CONTEXT_IS_GOOD(pa_context_get_state(d->context));
        if (ok)
            pa_threaded_mainloop_wait(d->loop);
    }
    if (ok && !d->timedOut) {
        d->stream = pa_stream_new(d->context, streamName, &spec, nullptr);
        ok = d->stream != nullptr;
    }
    if (ok && !d->timedOut) {
        pa_stream_set_state_callback(d->stream, &Private::StreamState, d.get());
        pa_stream_set_read_callback(d->stream, &Private::StreamRequest, d.get());
        pa_stream_set_write_callback(d->stream, &Private::StreamRequest, d.get());
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
        ok = (record ? pa_stream_connect_record(d->stream, device, &attr, flags)
                     : pa_stream_connect_playback(d->stream, device, &attr, flags, nullptr, nullptr)) >= 0;
        while (ok && pa_stream_get_state(d->stream) != PA_STREAM_READY && !d->timedOut) {
            ok = d->Broken().empty();
            if (ok)
                pa_threaded_mainloop_wait(d->loop);
        }
    }
    if (deadline)
        api->time_free(deadline);
    if (!ok || d->timedOut)
        error = d->timedOut ? "the sound server does not answer" : pa_strerror(pa_context_errno(d->context));
    const bool opened = ok && !d->timedOut;
    pa_threaded_mainloop_unlock(d->loop);
    if (!opened)
        Close();
    return opened;
}

PulseStream::Result PulseStream::Write(const void *data, size_t size)
{
    if (!d->stream) {
        d->error = "not open";
        return Result::Failed;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    pa_threaded_mainloop_lock(d->loop);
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
    }
    pa_threaded_mainloop_unlock(d->loop);
    return result;
}

PulseStream::Result PulseStream::Read(void *data, size_t size)
{
    if (!d->stream) {
        d->error = "not open";
        return Result::Failed;
    }
    auto *bytes = static_cast<uint8_t *>(data);
    pa_threaded_mainloop_lock(d->loop);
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
    }
    pa_threaded_mainloop_unlock(d->loop);
    return result;
}

void PulseStream::Interrupt()
{
    if (!d->loop)
        return;
    pa_threaded_mainloop_lock(d->loop);
    d->interrupted = true;
    pa_threaded_mainloop_signal(d->loop, 0);
    pa_threaded_mainloop_unlock(d->loop);
}

std::string PulseStream::Error() const { return d->error; }

void PulseStream::Close()
{
    // The loop's thread is ended first, so no callback runs while the objects go; none of these
    // calls waits for a reply.
    if (d->loop)
        pa_threaded_mainloop_stop(d->loop);
    if (d->stream) {
        pa_stream_set_state_callback(d->stream, nullptr, nullptr);
        pa_stream_set_read_callback(d->stream, nullptr, nullptr);
        pa_stream_set_write_callback(d->stream, nullptr, nullptr);
        pa_stream_disconnect(d->stream);
        pa_stream_unref(d->stream);
        d->stream = nullptr;
    }
    if (d->context) {
        pa_context_set_state_callback(d->context, nullptr, nullptr);
        pa_context_disconnect(d->context);
        pa_context_unref(d->context);
        d->context = nullptr;
    }
    if (d->loop) {
        pa_threaded_mainloop_free(d->loop);
        d->loop = nullptr;
    }
    d->recorded.clear();
    d->recordedAt = 0;
    d->interrupted = false;
}

} // namespace DirectShow
