#pragma once
// Plays decoded FFmpeg audio frames on the sound server's default sink, converting them with
// libswresample into a format it takes. The server's own requests for sound drain a short queue,
// so nothing waits on a timer. Not a QObject; used on the RTMP audio player's worker thread only,
// but interrupt() comes from any thread.

#include <QAudioFormat>

#include <atomic>
#include <cstdint>
#include <memory>

namespace DirectShow {
class PulseStream;
}
struct AVCodecContext;
struct AVFrame;
struct SwrContext;

class TQQtAudioOutput {
public:
    TQQtAudioOutput();
    ~TQQtAudioOutput();
    TQQtAudioOutput(const TQQtAudioOutput &) = delete;
    TQQtAudioOutput &operator=(const TQQtAudioOutput &) = delete;

    // How long init waits for a server that does not answer, and how long a write waits on one
    // that stopped moving sound before it gives up.
    static constexpr int OpenTimeoutMs = 5000;
    static constexpr int StallMs = 2000;

    // (Re)creates the converter, the buffer and the device output for the decoder's parameters.
    bool init(AVCodecContext *codec);
    // Converts one frame and queues all of it, waiting while the queue is full; false when the
    // server broke or stalled, after interrupt(), or (before it waits) when `stop` is set.
    bool write(AVFrame *frame, const std::atomic<bool> *stop = nullptr);
    // Any thread: a write waiting for room returns at once, and so does every later one, until
    // the next init or release.
    void interrupt();
    // Stops and releases the device output, the converter and the buffer.
    void release();
    int sampleSize() const;
    int channelCount() const;
    const QAudioFormat &format() const { return m_format; }
    bool formatSupported() const { return m_formatSupported; }
    qint64 bytesWritten() const { return m_bytesWritten; }
    int underruns() const;   // times the device ran dry while playing, since init

    // The Qt sample size and type of an FFmpeg sample format; false (format untouched) for others.
    static bool ApplySampleFormat(int avSampleFormat, QAudioFormat &format);
    // The packed FFmpeg sample format of a Qt format, or -1.
    static int PackedSampleFormat(const QAudioFormat &format);

private:
    // The converter from frames of these to the device's format; false when there is none.
    bool buildConverter(int channels, int sampleFormat, int sampleRate);

    std::unique_ptr<DirectShow::PulseStream> m_stream;
    bool m_open = false;
    size_t m_queueBytes = 0;   // what may wait beside the server's own buffer
    SwrContext *m_converter = nullptr;
    bool m_initialised = false;
    bool m_formatSupported = false;
    uint8_t *m_outBuffer = nullptr;
    int m_byteRate = 0;
    int m_deviceBytesPerSecond = 1;   // all channels
    int m_outBufferBytes = 0;
    int m_outSampleFormat = -1;
    int m_inChannels = 0;   // what the converter takes
    int m_inSampleFormat = -1;
    int m_inSampleRate = 0;
    QAudioFormat m_format;
    qint64 m_bytesWritten = 0;
};
