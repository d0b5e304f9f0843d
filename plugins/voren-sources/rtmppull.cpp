// "tq_ffmpeg_rtmp": the speaking student's RTMP stream, pulled and decoded with FFmpeg on a
// thread of its own. While "vedio_opened" is false, or before the first picture, the "icon"
// picture shows instead. Applying the settings again reconnects. "rtmpClosed" reports -2 when the
// stream cannot be opened and -1 when an open stream is lost.
#include "voren-sources.h"

#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <climits>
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

struct RtmpPull {
    obs_source_t *self = nullptr;
    std::mutex mutex;   // guards icon, videoShown, iconFrame
    std::string icon;
    std::vector<uint8_t> iconPixels;   // BGRA
    uint32_t iconWidth = 0, iconHeight = 0;
    std::atomic<bool> videoOpened{false};
    std::atomic<bool> gotVideo{false};
    std::atomic<bool> stop{false};
    std::thread worker;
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
    std::lock_guard<std::mutex> lock(pull->mutex);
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

int Interrupted(void *data) { return static_cast<RtmpPull *>(data)->stop.load() ? 1 : 0; }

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

void Pull(RtmpPull *pull, std::string url)
{
    AVFormatContext *format = avformat_alloc_context();
    format->interrupt_callback.callback = Interrupted;
    format->interrupt_callback.opaque = pull;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", AllowedProtocols, 0);
    av_dict_set_int(&options, "rw_timeout", ReadTimeoutUs, 0);
    if (avformat_open_input(&format, url.c_str(), nullptr, &options) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
        av_dict_free(&options);
        avformat_close_input(&format);
        if (!pull->stop)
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
    while (!pull->stop) {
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
    if (!pull->stop)
        RaiseClosed(pull->self, -1);
}

void StopWorker(RtmpPull *pull)
{
    pull->stop = true;
    if (pull->worker.joinable())
        pull->worker.join();
    pull->stop = false;
}

const char *RtmpName(void *) { return obs_module_text("StudentVideo"); }

void RtmpUpdate(void *data, obs_data_t *settings)
{
    auto *pull = static_cast<RtmpPull *>(data);
    const std::string url = obs_data_get_string(settings, "input");
    const bool enabled = obs_data_get_bool(settings, "enable_conneted");
    const std::string icon = obs_data_get_string(settings, "icon");
    av_log_set_level(int(obs_data_get_int(settings, "av_log_set_level")));

    {
        std::lock_guard<std::mutex> lock(pull->mutex);
        if (icon != pull->icon) {
            pull->icon = icon;
            pull->iconPixels.clear();
            if (!LoadIcon(icon, pull->iconPixels, pull->iconWidth, pull->iconHeight))
                pull->iconPixels.clear();
        }
    }
    pull->videoOpened = obs_data_get_bool(settings, "vedio_opened");

    // Every update reconnects: the client re-applies the settings to retry a lost stream.
    StopWorker(pull);
    pull->gotVideo = false;
    ShowIcon(pull);
    if (!enabled || url.empty())
        return;
    if (!IsRtmpAddress(url)) {
        blog(LOG_WARNING, "tq_ffmpeg_rtmp: only rtmp:// and rtmps:// addresses are pulled");
        return;
    }
    pull->worker = std::thread(Pull, pull, url);
}

void *RtmpCreate(obs_data_t *settings, obs_source_t *source)
{
    auto *pull = new RtmpPull;
    pull->self = source;
    signal_handler_add(obs_source_get_signal_handler(source), "void rtmpClosed(int code)");
    obs_source_set_async_unbuffered(source, true);
    RtmpUpdate(pull, settings);
    return pull;
}

void RtmpDestroy(void *data)
{
    auto *pull = static_cast<RtmpPull *>(data);
    StopWorker(pull);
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

bool IconModified(void *data, obs_properties_t *, obs_property_t *, obs_data_t *settings)
{
    auto *pull = static_cast<RtmpPull *>(data);
    const std::string icon = obs_data_get_string(settings, "icon");
    {
        std::lock_guard<std::mutex> lock(pull->mutex);
        pull->icon = icon;
        if (!LoadIcon(icon, pull->iconPixels, pull->iconWidth, pull->iconHeight))
            pull->iconPixels.clear();
    }
    if (!pull->gotVideo)
        ShowIcon(pull);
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
