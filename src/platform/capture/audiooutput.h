#pragma once
// The audio renderers of the capture path (output modes 1 and 2): a playback stream on the sound
// server's default sink, fed with PCM as recorded, or with a transport stream's compressed frames
// decoded on the way. Opened on the owner thread, fed on one capture thread, closed after it ended.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace DirectShow {

class AudioOutput {
public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // The renderer of a mode as the sound server lists its stream: 2 the waveOut renderer, any
    // other the DirectSound renderer.
    static const char *RendererName(int outputMode);
    // Its playback buffer in milliseconds: the DirectSound renderer plays with a short one, the
    // waveOut renderer queues more, as their Windows namesakes do.
    static int RendererBufferMs(int outputMode);

    // How long Open waits for a server that does not answer.
    static constexpr int OpenTimeoutMs = 5000;

    // A stream of 16-bit (format 100) or float (101) PCM. False when the server refuses it.
    bool Open(int outputMode, int format, int sampleRate, int channels);
    // Blocks while the buffer is full, so the caller is paced by the sink. False when the stream
    // broke (logged) or after Interrupt.
    bool Write(const uint8_t *data, size_t size);
    // Any thread, while open: a blocked write returns at once, and so does every later one, so the
    // feeding thread can be joined however the server behaves.
    void Interrupt();

    // Compressed frames of audioFormat (200 AAC, 201 AC-3, 202 MPEG audio), each decoded and
    // converted to the open stream's 16-bit PCM, whatever layout, rate and sample format each
    // frame has. Frames that do not decode are dropped.
    bool WriteEncoded(int audioFormat, const uint8_t *data, size_t size);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace DirectShow
