#include "tqqtaudiooutput.h"

#include <platform/capture/pulsestream.h>

#include <QDebug>

#include <util/base.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <string>

#include <pulse/channelmap.h>
#include <pulse/sample.h>

namespace {
// The server's buffer holds about half a second (24 decoder frames): a stream that comes over the
// network arrives in bursts, and a quarter second still ran dry now and then on a busy machine.
// The queue beside it holds half as much, so that a burst waits there instead of in the decoder.
constexpr int BufferedFrames = 24;

// The server's sample format for a packed Qt format, or PA_SAMPLE_INVALID.
pa_sample_format_t ServerFormat(const QAudioFormat &format)
{
    if (format.sampleType() == QAudioFormat::SignedInt && format.sampleSize() == 16)
        return PA_SAMPLE_S16LE;
    if (format.sampleType() == QAudioFormat::SignedInt && format.sampleSize() == 32)
        return PA_SAMPLE_S32LE;
    if (format.sampleType() == QAudioFormat::UnSignedInt && format.sampleSize() == 8)
        return PA_SAMPLE_U8;
    if (format.sampleType() == QAudioFormat::Float && format.sampleSize() == 32)
        return PA_SAMPLE_FLOAT32LE;
    return PA_SAMPLE_INVALID;
}
} // namespace

TQQtAudioOutput::TQQtAudioOutput() : m_stream(std::make_unique<DirectShow::PulseStream>()) {}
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
    m_stream->Close();   // what is still queued goes with it
    m_open = false;
    swr_free(&m_converter);
    av_freep(&m_outBuffer);
    m_initialised = false;
}

void TQQtAudioOutput::interrupt() { m_stream->Interrupt(); }

int TQQtAudioOutput::underruns() const { return m_stream->Underruns(); }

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

    // The server takes the decoder's packed formats as they are, and converts rates and channels
    // itself; the others (double samples) are played as floats.
    m_format = requested;
    m_formatSupported = ServerFormat(requested) != PA_SAMPLE_INVALID;
    if (!m_formatSupported) {
        m_format.setSampleSize(32);
        m_format.setSampleType(QAudioFormat::Float);
    }
    const pa_sample_spec spec{ServerFormat(m_format), uint32_t(qMax(m_format.sampleRate(), 0)),
                              uint8_t(qBound(0, m_format.channelCount(), 255))};
    m_outSampleFormat = PackedSampleFormat(m_format);
    if (m_outSampleFormat < 0 || m_format.channelCount() <= 0 || !pa_sample_spec_valid(&spec))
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

    // FFmpeg's default layouts are the wave format's channel orders.
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
    const int chunk = av_samples_get_buffer_size(nullptr, m_format.channelCount(), qMax(codec->frame_size, 1024),
                                                 AVSampleFormat(m_outSampleFormat), 1);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(BufferedFrames * qMax(chunk, 1));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    m_queueBytes = size_t(attr.tlength) / 2;
    std::string error;
    if (!m_stream->Open(false, nullptr, "RTMP audio", spec, attr, OpenTimeoutMs, error, &map)) {
        qWarning() << "TQQtAudioOutput::init: no playback stream on the sound server:" << error.c_str();
        return false;
    }
    m_open = true;
    m_deviceBytesPerSecond = qMax(1, m_format.bytesForDuration(1000000));
    blog(LOG_DEBUG, "bufferSize = %u\n", attr.tlength);
    return true;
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

bool TQQtAudioOutput::write(AVFrame *frame, const std::atomic<bool> *stop)
{
    if (!m_open || !m_converter)
        return false;
    if (stop && stop->load())
        return false;
    // A stream may change its channels, rate or sample format between frames: a converter built
    // for more channels would read planes the frame does not have.
    if ((frame->ch_layout.nb_channels != m_inChannels || frame->format != m_inSampleFormat ||
         frame->sample_rate != m_inSampleRate) &&
        !buildConverter(frame->ch_layout.nb_channels, frame->format, frame->sample_rate))
        return true;   // this frame is lost, the stream goes on
    const int bytesPerSample = av_get_bytes_per_sample(AVSampleFormat(m_outSampleFormat));
    const int outChannels = m_format.channelCount();
    const int capacity = m_outBufferBytes / (bytesPerSample * outChannels);
    const int samples = swr_convert(m_converter, &m_outBuffer, capacity, const_cast<const uint8_t **>(frame->extended_data),
                                    frame->nb_samples);
    if (samples <= 0)
        return true;
    // Exactly what the converter produced: a fixed-size chunk would replay stale bytes or cut sound.
    const size_t bytes = size_t(samples) * size_t(outChannels) * size_t(bytesPerSample);
    const DirectShow::PulseStream::Result queued = m_stream->Queue(m_outBuffer, bytes, m_queueBytes, StallMs);
    if (queued == DirectShow::PulseStream::Result::Failed)
        blog(LOG_WARNING, "TQQtAudioOutput::write: the sound server stopped playing: %s", m_stream->Error().c_str());
    if (queued != DirectShow::PulseStream::Result::Done)
        return false;
    m_bytesWritten += qint64(bytes);
    return true;
}

int TQQtAudioOutput::sampleSize() const { return m_open ? m_format.sampleSize() : 0; }
int TQQtAudioOutput::channelCount() const { return m_open ? m_format.channelCount() : 0; }
