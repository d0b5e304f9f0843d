#pragma once
// One playback or record stream on the sound server, with blocking reads and writes that another
// thread can interrupt. The simple API's calls wait on the server with no limit, so a stalled
// server held whoever stopped the capture; here the waits sit on a threaded main loop of our own,
// which never waits on the server, and Interrupt and Close return whatever the server does.

#include <cstddef>
#include <memory>
#include <string>

#include <pulse/channelmap.h>
#include <pulse/def.h>
#include <pulse/sample.h>

namespace DirectShow {

class PulseStream {
public:
    enum class Result { Done, Interrupted, Failed };

    PulseStream();
    ~PulseStream();   // closes
    PulseStream(const PulseStream &) = delete;
    PulseStream &operator=(const PulseStream &) = delete;

    // Connects to the default server and opens a stream on device (null: the default one) with the
    // channel map (null: the default one for the sample format's channel count), waiting at most timeoutMs.
    // False with the reason in error; at once after Interrupt, before or during the call.
    bool Open(bool record, const char *device, const char *streamName, const pa_sample_spec &spec,
              const pa_buffer_attr &attr, int timeoutMs, std::string &error, const pa_channel_map *map = nullptr);
    // Blocks until all of size is queued (playback) or filled (record), the stream breaks (Failed,
    // the reason in Error) or Interrupt is called. With stallMs >= 0, also Failed when for about
    // that long the server moves no sound and answers no question: a stopped server breaks no
    // connection. One thread reads or writes at a time.
    Result Write(const void *data, size_t size, int stallMs = -1);
    Result Read(void *data, size_t size, int stallMs = -1);
    // Playback fed from a queue instead: size bytes join it, and the server's own requests for
    // sound move from it what it has room for, so the feeder never wakes to look. Blocks only
    // while the queue would hold more than limitBytes; returns like Write. One feeding thread.
    Result Queue(const void *data, size_t size, size_t limitBytes, int stallMs = -1);
    // Times the server ran out of sound while playing this stream since it opened. Any thread.
    int Underruns() const;
    // Any thread, at any time: the current and every later Open, Read or Write returns at once
    // (Interrupted, or false for Open) until Close.
    void Interrupt();
    // Why the last call failed. The thread that made the call.
    std::string Error() const;
    // Any thread; never waits on the server; harmless when not open. A call in progress on another
    // thread is interrupted and left before the stream goes. Ends an interruption.
    void Close();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace DirectShow
