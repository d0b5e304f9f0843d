// "tq_ffmpeg_rtmp": the speaking student's RTMP stream, pulled and decoded with FFmpeg on a
// thread of its own. While "vedio_opened" is false, or before the first picture, the "icon"
// picture shows instead. Applying the settings again reconnects. "rtmpClosed" reports -2 when the
// stream cannot be opened and -1 when an open stream is lost.
// libobs applies the settings of a video source on its graphics thread, between two frames; a
// control thread of the source's own does the slow part (ending the pull, decoding the icon), so
// that a reconnecting student never holds up the picture.
#include "voren-sources.h"

#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// The address comes from the server: nothing but RTMP may be opened with it.
constexpr const char *AllowedProtocols = "rtmp,rtmps,tcp,tls";
constexpr int64_t ReadTimeoutUs = 5000000;   // a silent connection counts as lost

bool IsRtmpAddress(const std::string &url)
{
    return url.rfind("rtmp://", 0) == 0 || url.rfind("rtmps://", 0) == 0;
}

// One pull of one address; a new connection gets a new one, so a late stop reaches only its own.
struct Connection {
    std::atomic<bool> stop{false};
};

struct RtmpPull {
    obs_source_t *self = nullptr;
    std::atomic<bool> videoOpened{false};
    std::atomic<bool> gotVideo{false};

    // What libobs's threads ask for, carried out by the control thread.
    std::mutex requestMutex;
    std::condition_variable requested;
    bool quit = false;
    bool reconnect = false;   // apply url and enabled
    std::string url;
    bool enabled = false;
    bool iconPending = false;   // decode icon
    std::string icon;           // the last icon asked for
    std::shared_ptr<Connection> connection;   // the running pull's, null when none
    std::thread control;

    // Control thread only.
    std::thread worker;

    std::mutex iconMutex;   // guards the decoded icon
    std::vector<uint8_t> iconPixels;   // BGRA
    uint32_t iconWidth = 0, iconHeight = 0;
};

void RaiseClosed(obs_source_t *source, int code)
{
    calldata_t cd = {};
    calldata_set_int(&cd, "code", code);
    signal_handler_signal(obs_source_get_signal_handler(source), "rtmpClosed", &cd);
    calldata_free(&cd);
}

// Decodes an image file into BGRA; false when it cannot.
bool LoadIcon(const std::string &path, std::vector<uint8_t> &pixels, uint32_t &width, uint32_t &height)
{
    AVFormatContext *format = nullptr;
    if (path.empty() || avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = false;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) {
        const AVCodecParameters *par = format->streams[0]->codecpar;
        const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        if (codec && avcodec_parameters_to_context(codec, par) >= 0 && avcodec_open2(codec, decoder, nullptr) >= 0 &&
            av_read_frame(format, packet) >= 0 && avcodec_send_packet(codec, packet) >= 0) {
            avcodec_send_packet(codec, nullptr);
            if (avcodec_receive_frame(codec, frame) >= 0 && frame->width > 0 && frame->height > 0) {
                SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                                 frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (sws) {
                    width = uint32_t(frame->width);
                    height = uint32_t(frame->height);
                    pixels.assign(size_t(width) * height * 4, 0);
                    uint8_t *dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
                    int dstLinesize[4] = {int(width * 4), 0, 0, 0};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstLinesize);
                    sws_freeContext(sws);
                    ok = true;
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

void ShowIcon(RtmpPull *pull)
{
    std::lock_guard<std::mutex> lock(pull->iconMutex);
    if (pull->iconPixels.empty()) {
        obs_source_output_video(pull->self, nullptr);   // nothing to show
        return;
    }
    obs_source_frame frame = {};
    frame.data[0] = pull->iconPixels.data();
    frame.linesize[0] = pull->iconWidth * 4;
    frame.width = pull->iconWidth;
    frame.height = pull->iconHeight;
    frame.format = VIDEO_FORMAT_BGRA;
    frame.full_range = true;
    frame.timestamp = os_gettime_ns();
    obs_source_output_video(pull->self, &frame);
}

bool OutputPicture(RtmpPull *pull, AVFrame *picture, uint64_t timestamp, SwsContext *&sws, std::vector<uint8_t> &buffer)
{
    // Everything is converted to I420 once: one frame format for libobs whatever the student sends.
    sws = sws_getCachedContext(sws, picture->width, picture->height, AVPixelFormat(picture->format), picture->width,
                               picture->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, picture->width, picture->height, 1);
    buffer.resize(size_t(size));
    uint8_t *planes[4];
    int linesizes[4];
    av_image_fill_arrays(planes, linesizes, buffer.data(), AV_PIX_FMT_YUV420P, picture->width, picture->height, 1);
    sws_scale(sws, picture->data, picture->linesize, 0, picture->height, planes, linesizes);
    obs_source_frame frame = {};
    for (int i = 0; i < 3; ++i) {
        frame.data[i] = planes[i];
        frame.linesize[i] = uint32_t(linesizes[i]);
    }
    frame.width = uint32_t(picture->width);
    frame.height = uint32_t(picture->height);
    frame.format = VIDEO_FORMAT_I420;
    frame.timestamp = timestamp;
    video_format_get_parameters(VIDEO_CS_DEFAULT, VIDEO_RANGE_PARTIAL, frame.color_matrix, frame.color_range_min,
                                frame.color_range_max);
    obs_source_output_video(pull->self, &frame);
    return true;
}

void OutputSound(RtmpPull *pull, AVFrame *sound, uint64_t timestamp)
{
    obs_source_audio audio = {};
    switch (sound->format) {
    case AV_SAMPLE_FMT_FLTP: audio.format = AUDIO_FORMAT_FLOAT_PLANAR; break;
    case AV_SAMPLE_FMT_FLT: audio.format = AUDIO_FORMAT_FLOAT; break;
    case AV_SAMPLE_FMT_S16P: audio.format = AUDIO_FORMAT_16BIT_PLANAR; break;
    case AV_SAMPLE_FMT_S16: audio.format = AUDIO_FORMAT_16BIT; break;
    case AV_SAMPLE_FMT_S32P: audio.format = AUDIO_FORMAT_32BIT_PLANAR; break;
    case AV_SAMPLE_FMT_S32: audio.format = AUDIO_FORMAT_32BIT; break;
    default: return;
    }
    const int channels = sound->ch_layout.nb_channels;
    if (channels < 1 || channels > 8)
        return;
    for (int i = 0; i < MAX_AV_PLANES && i < AV_NUM_DATA_POINTERS; ++i)
        audio.data[i] = sound->data[i];
    audio.frames = uint32_t(sound->nb_samples);
    audio.samples_per_sec = uint32_t(sound->sample_rate);
    audio.speakers = speaker_layout(channels == 3 ? SPEAKERS_2POINT1 : channels);
    audio.timestamp = timestamp;
    obs_source_output_audio(pull->self, &audio);
}

int Interrupted(void *data) { return static_cast<Connection *>(data)->stop.load() ? 1 : 0; }

AVCodecContext *OpenDecoder(AVFormatContext *format, int index)
{
    if (index < 0)
        return nullptr;
    const AVCodecParameters *par = format->streams[index]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    AVCodecContext *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec && (avcodec_parameters_to_context(codec, par) < 0 || avcodec_open2(codec, decoder, nullptr) < 0))
        avcodec_free_context(&codec);
    return codec;
}

void Pull(RtmpPull *pull, std::shared_ptr<Connection> connection, std::string url)
{
    AVFormatContext *format = avformat_alloc_context();
    format->interrupt_callback.callback = Interrupted;
    format->interrupt_callback.opaque = connection.get();
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", AllowedProtocols, 0);
    av_dict_set_int(&options, "rw_timeout", ReadTimeoutUs, 0);
    if (avformat_open_input(&format, url.c_str(), nullptr, &options) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
        av_dict_free(&options);
        avformat_close_input(&format);
        if (!connection->stop)
            RaiseClosed(pull->self, -2);
        return;
    }
    av_dict_free(&options);
    const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext *video = OpenDecoder(format, videoIndex);
    AVCodecContext *audio = OpenDecoder(format, audioIndex);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    std::vector<uint8_t> buffer;
    // Pictures and sound keep the stream's own timing, placed on the local clock at the first one.
    int64_t firstPtsNs = INT64_MIN;
    uint64_t startNs = 0;
    auto timestampOf = [&](const AVFrame *frame, int streamIndex) {
        const int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return os_gettime_ns();
        const int64_t ptsNs = av_rescale_q(pts, format->streams[streamIndex]->time_base, AVRational{1, 1000000000});
        if (firstPtsNs == INT64_MIN) {
            firstPtsNs = ptsNs;
            startNs = os_gettime_ns();
        }
        return startNs + uint64_t(std::max<int64_t>(0, ptsNs - firstPtsNs));
    };
    while (!connection->stop) {
        if (av_read_frame(format, packet) < 0)
            break;
        AVCodecContext *codec = packet->stream_index == videoIndex ? video : packet->stream_index == audioIndex ? audio : nullptr;
        if (codec && avcodec_send_packet(codec, packet) >= 0) {
            while (avcodec_receive_frame(codec, frame) >= 0) {
                const uint64_t timestamp = timestampOf(frame, packet->stream_index);
                if (codec == audio) {
                    OutputSound(pull, frame, timestamp);
                } else if (pull->videoOpened) {
                    if (OutputPicture(pull, frame, timestamp, sws, buffer))
                        pull->gotVideo = true;
                }
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    if (!connection->stop)
        RaiseClosed(pull->self, -1);
}

// Control thread.
void StopWorker(RtmpPull *pull)
{
    {
        std::lock_guard<std::mutex> lock(pull->requestMutex);
        if (pull->connection)
            pull->connection->stop = true;
        pull->connection.reset();
    }
    if (pull->worker.joinable())
        pull->worker.join();
}

// Control thread: reconnects and decodes icons as asked, the latest request winning.
void Control(RtmpPull *pull)
{
    std::unique_lock<std::mutex> lock(pull->requestMutex);
    for (;;) {
        pull->requested.wait(lock, [pull] { return pull->quit || pull->reconnect || pull->iconPending; });
        if (pull->quit)
            break;
        const bool reconnect = pull->reconnect;
        const bool iconPending = pull->iconPending;
        const std::string url = pull->url;
        const bool enabled = pull->enabled;
        const std::string icon = pull->icon;
        pull->reconnect = false;
        pull->iconPending = false;
        lock.unlock();

        if (reconnect)
            StopWorker(pull);
        if (iconPending) {
            std::vector<uint8_t> pixels;
            uint32_t width = 0, height = 0;
            if (!LoadIcon(icon, pixels, width, height))
                pixels.clear();
            std::lock_guard<std::mutex> iconLock(pull->iconMutex);
            pull->iconPixels.swap(pixels);
            pull->iconWidth = width;
            pull->iconHeight = height;
        }
        if (reconnect) {
            pull->gotVideo = false;
            ShowIcon(pull);
        } else if (iconPending && !pull->gotVideo) {
            ShowIcon(pull);
        }

        lock.lock();
        // A newer request would end this connection at once: it starts with that one instead.
        if (!reconnect || pull->reconnect || pull->quit || !enabled || url.empty())
            continue;
        if (!IsRtmpAddress(url)) {
            blog(LOG_WARNING, "tq_ffmpeg_rtmp: only rtmp:// and rtmps:// addresses are pulled");
            continue;
        }
        pull->connection = std::make_shared<Connection>();
        pull->worker = std::thread(Pull, pull, pull->connection, url);
    }
    lock.unlock();
    StopWorker(pull);
}

const char *RtmpName(void *) { return obs_module_text("StudentVideo"); }

// On libobs's graphics thread (or the creating thread): only records the request.
void RtmpUpdate(void *data, obs_data_t *settings)
{
    auto *pull = static_cast<RtmpPull *>(data);
    av_log_set_level(int(obs_data_get_int(settings, "av_log_set_level")));
    pull->videoOpened = obs_data_get_bool(settings, "vedio_opened");

    std::lock_guard<std::mutex> lock(pull->requestMutex);
    pull->url = obs_data_get_string(settings, "input");
    pull->enabled = obs_data_get_bool(settings, "enable_conneted");
    const std::string icon = obs_data_get_string(settings, "icon");
    if (icon != pull->icon) {
        pull->icon = icon;
        pull->iconPending = true;
    }
    // Every update reconnects: the client re-applies the settings to retry a lost stream. The
    // running pull stops sending at once; the control thread waits for it.
    if (pull->connection)
        pull->connection->stop = true;
    pull->reconnect = true;
    pull->requested.notify_one();
}

void *RtmpCreate(obs_data_t *settings, obs_source_t *source)
{
    auto *pull = new RtmpPull;
    pull->self = source;
    signal_handler_add(obs_source_get_signal_handler(source), "void rtmpClosed(int code)");
    obs_source_set_async_unbuffered(source, true);
    pull->control = std::thread(Control, pull);
    RtmpUpdate(pull, settings);
    return pull;
}

void RtmpDestroy(void *data)
{
    auto *pull = static_cast<RtmpPull *>(data);
    {
        std::lock_guard<std::mutex> lock(pull->requestMutex);
        pull->quit = true;
        if (pull->connection)
            pull->connection->stop = true;
        pull->requested.notify_one();
    }
    pull->control.join();
    delete pull;
}

void RtmpDefaults(obs_data_t *settings)
{
    obs_data_set_default_bool(settings, "enable_conneted", false);
    obs_data_set_default_bool(settings, "vedio_opened", false);
    obs_data_set_default_int(settings, "av_log_set_level", AV_LOG_ERROR);
}

// The client announces "vedio_opened", "icon" and "av_log_set_level" through their properties,
// without an update: these apply at once and keep the connection.
bool VideoOpenedModified(void *data, obs_properties_t *, obs_property_t *, obs_data_t *settings)
{
    auto *pull = static_cast<RtmpPull *>(data);
    const bool opened = obs_data_get_bool(settings, "vedio_opened");
    pull->videoOpened = opened;
    if (!opened) {
        pull->gotVideo = false;
        ShowIcon(pull);   // closing shows the icon at once; opening waits for the next picture
    }
    return false;
}

// The file is read again even under the same name: the avatar cache may have replaced it.
bool IconModified(void *data, obs_properties_t *, obs_property_t *, obs_data_t *settings)
{
    auto *pull = static_cast<RtmpPull *>(data);
    std::lock_guard<std::mutex> lock(pull->requestMutex);
    pull->icon = obs_data_get_string(settings, "icon");
    pull->iconPending = true;
    pull->requested.notify_one();
    return false;
}

bool LogLevelModified(void *, obs_properties_t *, obs_property_t *, obs_data_t *settings)
{
    av_log_set_level(int(obs_data_get_int(settings, "av_log_set_level")));
    return false;
}

obs_properties_t *RtmpProperties(void *data)
{
    obs_properties_t *props = obs_properties_create();
    obs_properties_add_text(props, "input", obs_module_text("Address"), OBS_TEXT_DEFAULT);
    obs_properties_add_bool(props, "enable_conneted", obs_module_text("Connect"));
    obs_property_t *opened = obs_properties_add_bool(props, "vedio_opened", obs_module_text("ShowVideo"));
    obs_property_t *icon = obs_properties_add_path(props, "icon", obs_module_text("Icon"), OBS_PATH_FILE, nullptr, nullptr);
    obs_property_t *level = obs_properties_add_int(props, "av_log_set_level", obs_module_text("LogLevel"), -8, 56, 8);
    if (data) {
        obs_property_set_modified_callback2(opened, VideoOpenedModified, data);
        obs_property_set_modified_callback2(icon, IconModified, data);
        obs_property_set_modified_callback2(level, LogLevelModified, data);
    }
    return props;
}

} // namespace

void RegisterRtmpPull()
{
    obs_source_info info = {};
    info.id = RtmpPullId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE;
    info.get_name = RtmpName;
    info.create = RtmpCreate;
    info.destroy = RtmpDestroy;
    info.update = RtmpUpdate;
    info.get_defaults = RtmpDefaults;
    info.get_properties = RtmpProperties;
    info.icon_type = OBS_ICON_TYPE_MEDIA;
    obs_register_source(&info);
}
