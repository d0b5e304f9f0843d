#pragma once
// One playback or record stream on the sound server, with blocking reads and writes that another
// thread can interrupt. The simple API's calls wait on the server with no limit, so a stalled
// server held whoever stopped the capture; here the waits sit on a threaded main loop of our own,
// which never waits on the server, and Interrupt and Close return whatever the server does.

#include <cstddef>
#include <memory>
#include <string>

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

    // Connects to the default server and opens a stream on device (null: the default one),
    // waiting at most timeoutMs. False with the reason in error.
    bool Open(bool record, const char *device, const char *streamName, const pa_sample_spec &spec,
              const pa_buffer_attr &attr, int timeoutMs, std::string &error);
    // Blocks until all of size is queued (playback) or filled (record), the stream breaks (Failed,
    // the reason in Error) or Interrupt is called. One thread reads or writes at a time.
    Result Write(const void *data, size_t size);
    Result Read(void *data, size_t size);
    // Any thread, while open: the current and every later Read or Write returns Interrupted.
    void Interrupt();
    // Why the last call failed.
    std::string Error() const;
    // Never waits on the server; harmless when not open.
    void Close();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace DirectShow
