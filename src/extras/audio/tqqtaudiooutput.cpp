#include "tqqtaudiooutput.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QThread>

#include <util/base.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {
// Bounds of one sleep while the device is full: the longest keeps a stop prompt.
constexpr int ShortestWaitMs = 1;
constexpr int LongestWaitMs = 100;
}

TQQtAudioOutput::TQQtAudioOutput() = default;
TQQtAudioOutput::~TQQtAudioOutput() { release(); }

bool TQQtAudioOutput::ApplySampleFormat(int avSampleFormat, QAudioFormat &format)
{
    switch (avSampleFormat) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        format.setSampleSize(8);
        format.setSampleType(QAudioFormat::UnSignedInt);
        return true;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        return true;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        format.setSampleSize(32);
        format.setSampleType(QAudioFormat::SignedInt);
        return true;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        format.setSampleSize(32);
        format.setSampleType(QAudioFormat::Float);
        return true;
    default:
        return false;
    }
}

int TQQtAudioOutput::PackedSampleFormat(const QAudioFormat &format)
{
    if (format.channelCount() <= 0)
        return AV_SAMPLE_FMT_NONE;
    if (format.sampleType() == QAudioFormat::SignedInt && format.sampleSize() == 16)
        return AV_SAMPLE_FMT_S16;
    if (format.sampleType() == QAudioFormat::SignedInt && format.sampleSize() == 32)
        return AV_SAMPLE_FMT_S32;
    if (format.sampleType() == QAudioFormat::UnSignedInt && format.sampleSize() == 8)
        return AV_SAMPLE_FMT_U8;
    if (format.sampleType() == QAudioFormat::Float && format.sampleSize() == 32)
        return AV_SAMPLE_FMT_FLT;
    return AV_SAMPLE_FMT_NONE;
}

void TQQtAudioOutput::release()
{
    if (m_output) {
        m_output->stop();
        delete m_output;
    }
    m_output = nullptr;
    m_device = nullptr;
    swr_free(&m_converter);
    av_freep(&m_outBuffer);
    m_initialised = false;
}

bool TQQtAudioOutput::init(AVCodecContext *codec)
{
    release();
    const int channels = codec->ch_layout.nb_channels;
    QAudioFormat requested;
    requested.setSampleRate(codec->sample_rate);
    requested.setChannelCount(channels);
    ApplySampleFormat(codec->sample_fmt, requested);
    requested.setCodec("audio/pcm");
    requested.setByteOrder(QAudioFormat::LittleEndian);

    if (QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty()) {
        qWarning() << QString::fromUtf8("TQQtAudioOutput::init 没有加载声音插件！");
        return false;
    }
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isFormatSupported(requested)) {
        m_format = requested;
        m_formatSupported = true;
    } else {
        m_format = device.nearestFormat(requested);
        m_format.setSampleRate(codec->sample_rate);
        m_formatSupported = false;
    }
    qWarning() << m_format;
    m_outSampleFormat = PackedSampleFormat(m_format);
    if (m_outSampleFormat < 0 || m_format.channelCount() <= 0)
        return false;

    if (!buildConverter(channels, codec->sample_fmt, codec->sample_rate))
        return false;
    m_byteRate = m_format.sampleRate() * m_format.sampleSize() / 8;
    // A second of sound in the device's channel count (twice the byte rate for stereo).
    m_outBufferBytes = m_byteRate * qMax(2, m_format.channelCount());
    m_outBuffer = static_cast<uint8_t *>(av_malloc(size_t(m_outBufferBytes)));
    if (!m_outBuffer)
        return false;
    m_initialised = true;

    m_output = new QAudioOutput(m_format);
    const int chunk = av_samples_get_buffer_size(nullptr, m_format.channelCount(), qMax(codec->frame_size, 1024),
                                                 AVSampleFormat(m_outSampleFormat), 1);
    if (chunk > 0)
        m_output->setBufferSize(5 * chunk);
    m_device = m_output->start();
    m_deviceBytesPerSecond = qMax(1, m_format.bytesForDuration(1000000));
    // Fixed for the life of the output: logged once, not with every frame.
    blog(LOG_DEBUG, "periodSize = %d\n", m_output->periodSize());
    blog(LOG_DEBUG, "bufferSize = %d\n", m_output->bufferSize());
    return m_device != nullptr;
}

bool TQQtAudioOutput::buildConverter(int channels, int sampleFormat, int sampleRate)
{
    swr_free(&m_converter);
    AVChannelLayout outLayout, inLayout;
    av_channel_layout_default(&outLayout, m_format.channelCount());
    av_channel_layout_default(&inLayout, channels);
    const int set = swr_alloc_set_opts2(&m_converter, &outLayout, AVSampleFormat(m_outSampleFormat),
                                        m_format.sampleRate(), &inLayout, AVSampleFormat(sampleFormat), sampleRate, 0,
                                        nullptr);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (set < 0 || swr_init(m_converter) < 0) {
        swr_free(&m_converter);
        return false;
    }
    m_inChannels = channels;
    m_inSampleFormat = sampleFormat;
    m_inSampleRate = sampleRate;
    return true;
}

void TQQtAudioOutput::write(AVFrame *frame, const std::atomic<bool> *stop)
{
    if (!m_output || !m_device || !m_converter)
        return;
    // A stream may change its channels, rate or sample format between frames: a converter built
    // for more channels would read planes the frame does not have.
    if ((frame->ch_layout.nb_channels != m_inChannels || frame->format != m_inSampleFormat ||
         frame->sample_rate != m_inSampleRate) &&
        !buildConverter(frame->ch_layout.nb_channels, frame->format, frame->sample_rate))
        return;
    const int bytesPerSample = av_get_bytes_per_sample(AVSampleFormat(m_outSampleFormat));
    const int outChannels = m_format.channelCount();
    const int capacity = m_outBufferBytes / (bytesPerSample * outChannels);
    const int samples = swr_convert(m_converter, &m_outBuffer, capacity, const_cast<const uint8_t **>(frame->extended_data),
                                    frame->nb_samples);
    if (samples <= 0)
        return;
    const bool dry = m_output->error() == QAudio::UnderrunError && m_bytesWritten > 0;
    m_underruns += dry && !m_inUnderrun;
    m_inUnderrun = dry;
    // Exactly what the converter produced: a fixed-size chunk would replay stale bytes or cut sound.
    const qint64 bytes = qint64(samples) * outChannels * bytesPerSample;
    // Wait until the device has room for the whole chunk (or its whole buffer, for a larger one),
    // then write it in one go: fewer wake-ups than trickling it in.
    qint64 written = 0;
    while (written < bytes) {
        const qint64 piece = qMin<qint64>(bytes - written, qMax(m_output->bufferSize(), 1));
        if (!waitForRoom(piece, stop))
            return;
        const qint64 n = m_device->write(reinterpret_cast<const char *>(m_outBuffer) + written, piece);
        if (n <= 0)
            return;
        written += n;
    }
    m_bytesWritten += written;
}

bool TQQtAudioOutput::waitForRoom(qint64 piece, const std::atomic<bool> *stop)
{
    qint64 free = m_output->bytesFree();
    // A full device is let play down to half its buffer before the next look, so that one wake-up
    // refills it with several chunks instead of one per look; what it holds at most, and so the
    // latency, stays the same. Later looks ask only for room for this piece.
    qint64 wanted = qMax<qint64>(piece, m_output->bufferSize() / 2);
    while (free < piece) {
        if (stop && stop->load())
            return false;
        const qint64 playMs = (wanted - free) * 1000 / m_deviceBytesPerSecond + 1;
        QThread::msleep(ulong(qBound<qint64>(ShortestWaitMs, playMs, LongestWaitMs)));
        free = m_output->bytesFree();
        wanted = piece;
    }
    return true;
}

int TQQtAudioOutput::sampleSize() const { return m_output ? m_output->format().sampleSize() : 0; }
int TQQtAudioOutput::channelCount() const { return m_output ? m_output->format().channelCount() : 0; }
