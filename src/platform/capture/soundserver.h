#pragma once
// What every client of the sound server shares beside its streams (pulsestream.h) and its threaded
// connections (threadedconnection.h): the buffer sizes its streams ask for, and one exchange of
// questions on a connection of its own whose every wait ends at a deadline or at a cancel from
// another thread. A stopped server accepts a connection and then answers nothing, so no wait here
// is left to the server.

#include <chrono>
#include <mutex>
#include <vector>

#include <pulse/def.h>
#include <pulse/sample.h>

struct pa_context;
struct pa_mainloop;
struct pa_operation;

namespace DirectShow {

// A record stream's buffer: the server's defaults, fragments of fragmentMs, so a reader wakes
// about that often.
pa_buffer_attr RecordBufferAttr(const pa_sample_spec &spec, int fragmentMs = 10);
// A playback stream's buffer: the server holds about bufferMs, its other sizes are its defaults.
pa_buffer_attr PlaybackBufferAttr(const pa_sample_spec &spec, int bufferMs);

// Wakes the server queries of other threads out of their wait, and keeps new ones from starting,
// until Reset. Any thread.
class QueryCancel {
public:
    bool Add(pa_mainloop *loop);   // false when cancelled already: the query is not to start
    void Remove(pa_mainloop *loop);
    bool Cancelled();
    void Cancel();
    void Reset();

private:
    std::mutex m_mutex;   // guards m_loops and m_cancelled; a loop is listed only while it exists
    std::vector<pa_mainloop *> m_loops;
    bool m_cancelled = false;
};

// One synchronous exchange with the default server on a private context and main loop of the
// calling thread; connecting blocks until the server is ready, the deadline passes or the cancel
// (if any) is set. One thread.
class ServerQuery {
public:
    using Clock = std::chrono::steady_clock;

    ServerQuery(Clock::time_point deadline, QueryCancel *cancel = nullptr, bool autospawn = true,
                const char *clientName = "voren device check");
    ~ServerQuery();
    ServerQuery(const ServerQuery &) = delete;
    ServerQuery &operator=(const ServerQuery &) = delete;

    bool ready() const { return m_ready; }
    pa_context *context() const { return m_context; }

    // Runs the operation to its end (and takes it); false when the server went away, the time ran
    // out or the query was cancelled (the operation's callback then never runs).
    bool run(pa_operation *operation);

private:
    bool Iterate();

    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QueryCancel *m_cancel = nullptr;
    bool m_ready = false;
    bool m_expired = false;
};

// Milliseconds from now to the deadline, 0 once it passed.
int RemainingMs(ServerQuery::Clock::time_point deadline);

} // namespace DirectShow
