/*
 * Plays a network stream on a worker thread and decides on the owner's thread whether to try
 * again. run() opens the input, picks an audio stream, and feeds decoded frames to the output
 * until reading fails, the output refuses or a stop is asked for. Its end raises finished, which
 * leads to ReConnect() and the restart timer, which calls start(). stopFlag and err_count are
 * shared by both threads and therefore atomic. rtmpUrl is a plain string that run() reads, so set
 * it before start() and not during a run.
 */
#include "tqaudiothread.h"

#include "tqqtaudiooutput.h"

#include <QUrl>

#include <util/base.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cstdio>

namespace {
// format has to be a string literal, since it is joined to the prefix at compile time. The
// function name is written out because inside the lambda in run() __func__ would give operator().
#define AUDIO_LOG(level, format, ...) \
    blog(level, "%s(%d)-<%s>: " format, "tq-audio-thread.cpp", __LINE__, "AudioThread::run", ##__VA_ARGS__)

// Returns a copy, so the text outlives the local buffer. In a log call the temporary lasts until
// the whole statement is done, which keeps constData() valid there.
QByteArray ErrorText(int code)
{
    char text[128] = {};
    av_strerror(code, text, sizeof(text));
    return QByteArray(text);
}
} // namespace

AudioThread::AudioThread(QObject *parent) : QThread(parent), audioOutput(std::make_unique<TQQtAudioOutput>())
{
    static const bool networkReady = [] {
        avformat_network_init();
        return true;
    }();
    Q_UNUSED(networkReady);
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, [this] { start(); });
    // The object belongs to the thread that created it, not to the one it runs, so ReConnect() and
    // the timer's handler execute on the owner's event loop.
    connect(this, &QThread::finished, this, &AudioThread::ReConnect);
}

AudioThread::~AudioThread()
{
    // The run uses audioOutput, so it has to be over before the output is destroyed.
    Stop();
    audioOutput.reset();
}

// An address without a host is refused, as is any scheme other than the two, before FFmpeg sees
// it.
bool AudioThread::IsAllowedUrl(const QString &url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == "rtmp" || scheme == "rtmps");
}

QString AudioThread::LoggableUrl(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("(not an address)");
    // rtmp://host/app/<stream key>: keep the application, mask the rest.
    const QStringList parts = parsed.path().split('/', Qt::SkipEmptyParts);
    QString shown = parsed.scheme() + "://" + parsed.host() + (parsed.port() > 0 ? ":" + QString::number(parsed.port()) : "");
    if (!parts.isEmpty())
        shown += "/" + parts.first();
    if (parts.size() > 1 || parsed.hasQuery())
        shown += "/****";
    return shown;
}

// FFmpeg polls this during blocking network calls, and 1 makes them give up. Without it a stop
// would have to wait for a silent server.
int AudioThread::InterruptCallback(void *opaque)
{
    auto *flag = static_cast<std::atomic<bool> *>(opaque);
    return flag && flag->load() ? 1 : 0;
}

// Call it from outside the worker: wait() fails on a thread's own call, so the loop would not end.
// With no run active, wait() succeeds at once. The flag stays true afterwards, which makes
// ReConnect() decline the finished signal of this run.
void AudioThread::Stop()
{
    m_restartTimer.stop();
    // A run that was only just starting clears the flag once: say it again until the run ends.
    do {
        stopFlag = true;
        audioOutput->interrupt();   // a write waiting on the sound server returns at once
    } while (!wait(50));
}

void AudioThread::ReConnect()
{
    // isFinished() is also false for a thread that was never started, so the first run has to come
    // from start().
    if (stopFlag || !isFinished() || err_count >= MaxErrors)
        return;
    // The delay grows by one unit per error: with the 1000 ms unit, 3 errors give 3000 ms and 9,
    // the most that still restart, give 9000. With none the delay is 0, so the timer fires on the
    // next pass of the event loop.
    m_restartDelaysMs << err_count * m_restartUnitMs;
    m_restartTimer.start(m_restartDelaysMs.last());   // one pending restart at most
}

void AudioThread::RefreshConnectAudioChat()
{
    // Keeps the finished signal of the stopped run from reaching ReConnect(), which is called
    // directly below once the flag is cleared.
    blockSignals(true);
    Stop();
    stopFlag = false;
    blockSignals(false);
    ReConnect();
}

void AudioThread::run()
{
    stopFlag = false;
    // Allocated by hand so that the interrupt callback is already in place while the connection is
    // being opened.
    AVFormatContext *format = avformat_alloc_context();
    format->interrupt_callback.callback = InterruptCallback;
    format->interrupt_callback.opaque = &stopFlag;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    bool played = false;
    const QByteArray shownUrl = LoggableUrl(rtmpUrl).toUtf8();

    AUDIO_LOG(LOG_INFO, "start AudioThread, err_count = %d.", err_count.load());
    // The lambda lets each failed step return early and still reach the cleanup below. Such a step
    // adds one to err_count, which lengthens the next delay.
    [&] {
        if (!IsAllowedUrl(rtmpUrl)) {
            AUDIO_LOG(LOG_WARNING, "not an rtmp or rtmps address, rtmpUrl = %s", shownUrl.constData());
            ++err_count;
            return;
        }
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "rtmp,rtmps,tcp,tls", 0);
        const int opened = avformat_open_input(&format, rtmpUrl.toUtf8().constData(), nullptr, &options);
        // Opening leaves the options it did not use in the dictionary, so it is freed on success
        // and failure alike.
        av_dict_free(&options);
        if (opened != 0) {
            AUDIO_LOG(LOG_WARNING, "avformat_open_input fail, av_errcode=%s, rtmpUrl = %s", ErrorText(opened).constData(),
                      shownUrl.constData());
            ++err_count;
            return;
        }
        const int probed = avformat_find_stream_info(format, nullptr);
        if (probed < 0) {
            AUDIO_LOG(LOG_WARNING, "avformat_find_stream_info fail,av_errcode=%s.", ErrorText(probed).constData());
            ++err_count;
            return;
        }
        av_dump_format(format, 0, shownUrl.constData(), 0);
        int audioIndex = -1;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                audioIndex = int(i);
                break;
            }
        }
        if (audioIndex < 0) {
            AUDIO_LOG(LOG_WARNING, "av_dump_format Didn't find a audio stream.");
            ++err_count;
            return;
        }
        const AVCodecParameters *parameters = format->streams[audioIndex]->codecpar;
        const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder) {
            AUDIO_LOG(LOG_WARNING, "avcodec_find_decoder not found decoder, CodecType=%s.", avcodec_get_name(parameters->codec_id));
            ++err_count;
            return;
        }
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, parameters) < 0 || avcodec_open2(codec, decoder, nullptr) < 0) {
            AUDIO_LOG(LOG_WARNING, "avcodec_open2 fail, CodecType=%s.", avcodec_get_name(parameters->codec_id));
            ++err_count;
            return;
        }
        if (!audioOutput->init(codec)) {
            ++err_count;
            AUDIO_LOG(LOG_WARNING, "audioOutput init fail.");
            return;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        bool decodeErrorLogged = false;
        bool playing = true;   // until the sound server breaks or stalls, which ends the run
        while (playing && !stopFlag && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == audioIndex) {
                // Send the whole packet, then take every frame it gives: nothing of it is dropped.
                if (avcodec_send_packet(codec, packet) < 0 && !decodeErrorLogged) {
                    AUDIO_LOG(LOG_WARNING, "a packet of the stream could not be decoded.");
                    decodeErrorLogged = true;   // once per run: a damaged stream would repeat it per packet
                }
                while (playing && avcodec_receive_frame(codec, frame) == 0) {
                    playing = audioOutput->write(frame, &stopFlag);
                    played = true;
                }
            }
            // Releases the packet's data for other streams too; without it each read would leak a
            // buffer.
            av_packet_unref(packet);
        }
    }();

    if (played) {
        // Read before release() closes the stream that underruns() asks.
        m_bytesPlayed = audioOutput->bytesWritten();
        m_underruns = audioOutput->underruns();
        err_count = 0;   // a run that played sound starts the count afresh
    }
    audioOutput->release();
    // These calls accept pointers that are still null, so the cleanup fits a run that ended at any
    // step.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (format)
        avformat_free_context(format);
    AUDIO_LOG(LOG_INFO, "closeClear, err_count = %d.", err_count.load());
}
