#pragma once
// Plays decoded FFmpeg audio frames on the default output device through Qt Multimedia, converting
// them with libswresample into a format the device takes. Not a QObject; used on the RTMP audio
// player's worker thread only.

#include <QAudioFormat>

#include <atomic>
#include <cstdint>

class QAudioOutput;
class QIODevice;
struct AVCodecContext;
struct AVFrame;
struct SwrContext;

class TQQtAudioOutput {
public:
    TQQtAudioOutput();
    ~TQQtAudioOutput();
    TQQtAudioOutput(const TQQtAudioOutput &) = delete;
    TQQtAudioOutput &operator=(const TQQtAudioOutput &) = delete;

    // (Re)creates the converter, the buffer and the device output for the decoder's parameters.
    bool init(AVCodecContext *codec);
    // Converts one frame and writes all of it, waiting for room; gives up when `stop` is set.
    void write(AVFrame *frame, const std::atomic<bool> *stop = nullptr);
    // Stops and releases the device output, the converter and the buffer.
    void release();
    int sampleSize() const;
    int channelCount() const;
    const QAudioFormat &format() const { return m_format; }
    bool formatSupported() const { return m_formatSupported; }
    qint64 bytesWritten() const { return m_bytesWritten; }
    int underruns() const { return m_underruns; }   // times the device ran dry while playing

    // The Qt sample size and type of an FFmpeg sample format; false (format untouched) for others.
    static bool ApplySampleFormat(int avSampleFormat, QAudioFormat &format);
    // The packed FFmpeg sample format of a Qt format, or -1.
    static int PackedSampleFormat(const QAudioFormat &format);

private:
    // The converter from frames of these to the device's format; false when there is none.
    bool buildConverter(int channels, int sampleFormat, int sampleRate);
    // Sleeps until the device has room for `piece` bytes; false when `stop` was set first.
    bool waitForRoom(qint64 piece, const std::atomic<bool> *stop);

    QAudioOutput *m_output = nullptr;
    QIODevice *m_device = nullptr;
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
    int m_underruns = 0;
    bool m_inUnderrun = false;
};
