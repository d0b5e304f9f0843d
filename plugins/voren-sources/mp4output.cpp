#include "voren-sources.h"

#include <obs-module.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cerrno>
#include <mutex>
#include <string>

// Debian's build of the standard FFmpeg muxer output runs a helper program from a fixed system
// folder that the client does not install; this output writes the file in-process instead, from
// the same shared encoders.

namespace {

struct Mp4Output {
    obs_output_t *output = nullptr;
    std::mutex mutex;   // guards format and the streams; packets arrive on libobs's output thread
    AVFormatContext *format = nullptr;
    AVStream *video = nullptr;
    AVStream *audio = nullptr;
    std::string path;
};

const char *Mp4Name(void *) { return obs_module_text("Mp4Output"); }

void *Mp4Create(obs_data_t *, obs_output_t *output)
{
    auto *mp4 = new Mp4Output;
    mp4->output = output;
    return mp4;
}

// Closes the file; with writeTrailer the index is written so the file plays. Caller holds mutex.
void CloseFile(Mp4Output *mp4, bool writeTrailer)
{
    if (!mp4->format)
        return;
    if (writeTrailer)
        av_write_trailer(mp4->format);
    avio_closep(&mp4->format->pb);
    avformat_free_context(mp4->format);
    mp4->format = nullptr;
    mp4->video = mp4->audio = nullptr;
}

void Mp4Destroy(void *data)
{
    auto *mp4 = static_cast<Mp4Output *>(data);
    {
        std::lock_guard<std::mutex> lock(mp4->mutex);
        CloseFile(mp4, true);
    }
    delete mp4;
}

bool CopyExtraData(obs_encoder_t *encoder, AVCodecParameters *parameters)
{
    uint8_t *data = nullptr;
    size_t size = 0;
    if (!obs_encoder_get_extra_data(encoder, &data, &size) || !size)
        return false;
    parameters->extradata = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(parameters->extradata, data, size);
    parameters->extradata_size = int(size);
    return true;
}

bool OpenFile(Mp4Output *mp4)
{
    obs_encoder_t *videoEncoder = obs_output_get_video_encoder(mp4->output);
    obs_encoder_t *audioEncoder = obs_output_get_audio_encoder(mp4->output, 0);
    if (!videoEncoder || !audioEncoder)
        return false;
    if (avformat_alloc_output_context2(&mp4->format, nullptr, "mp4", mp4->path.c_str()) < 0)
        return false;

    const struct video_output_info *videoInfo = video_output_get_info(obs_encoder_video(videoEncoder));
    mp4->video = avformat_new_stream(mp4->format, nullptr);
    mp4->video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    mp4->video->codecpar->codec_id = AV_CODEC_ID_H264;
    mp4->video->codecpar->width = int(obs_encoder_get_width(videoEncoder));
    mp4->video->codecpar->height = int(obs_encoder_get_height(videoEncoder));
    mp4->video->time_base = AVRational{int(videoInfo->fps_den), int(videoInfo->fps_num)};
    mp4->video->avg_frame_rate = AVRational{int(videoInfo->fps_num), int(videoInfo->fps_den)};
    if (!CopyExtraData(videoEncoder, mp4->video->codecpar))
        blog(LOG_WARNING, "[mp4 output] the video encoder has no header");

    const int sampleRate = int(obs_encoder_get_sample_rate(audioEncoder));
    mp4->audio = avformat_new_stream(mp4->format, nullptr);
    mp4->audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    mp4->audio->codecpar->codec_id = AV_CODEC_ID_AAC;
    mp4->audio->codecpar->sample_rate = sampleRate;
    mp4->audio->codecpar->frame_size = int(obs_encoder_get_frame_size(audioEncoder));
    av_channel_layout_default(&mp4->audio->codecpar->ch_layout,
                              int(audio_output_get_channels(obs_encoder_audio(audioEncoder))));
    mp4->audio->time_base = AVRational{1, sampleRate};
    CopyExtraData(audioEncoder, mp4->audio->codecpar);

    // The client reserves the name by creating the file empty. Opened without truncation and
    // checked on the open file itself, so a file that holds anything (an earlier recording that
    // took the name in between) is left whole, whatever happened between the check and the open.
    AVDictionary *openOptions = nullptr;
    av_dict_set(&openOptions, "truncate", "0", 0);
    const int opened = avio_open2(&mp4->format->pb, mp4->path.c_str(), AVIO_FLAG_WRITE, nullptr, &openOptions);
    av_dict_free(&openOptions);
    const bool empty = opened >= 0 && avio_size(mp4->format->pb) == 0;
    if (!empty) {
        blog(LOG_WARNING, "[mp4 output] cannot open '%s' for writing%s", mp4->path.c_str(),
             opened >= 0 ? ": the file is not empty" : "");
        avio_closep(&mp4->format->pb);
        avformat_free_context(mp4->format);
        mp4->format = nullptr;
        return false;
    }
    // Fragments from one video key frame to the next, behind an empty index: what reached the disk
    // before a write failure or a killed program plays without the trailer.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    const int written = avformat_write_header(mp4->format, &options);
    av_dict_free(&options);
    if (written < 0) {
        CloseFile(mp4, false);
        return false;
    }
    return true;
}

bool Mp4Start(void *data)
{
    auto *mp4 = static_cast<Mp4Output *>(data);
    if (!obs_output_can_begin_data_capture(mp4->output, 0) || !obs_output_initialize_encoders(mp4->output, 0))
        return false;
    obs_data_t *settings = obs_output_get_settings(mp4->output);
    const char *path = obs_data_get_string(settings, "path");
    mp4->path = path ? path : "";
    obs_data_release(settings);
    {
        std::lock_guard<std::mutex> lock(mp4->mutex);
        CloseFile(mp4, true);
        if (mp4->path.empty() || !OpenFile(mp4)) {
            obs_output_set_last_error(mp4->output, "The recording file could not be created");
            return false;
        }
    }
    blog(LOG_INFO, "[mp4 output] recording to '%s'", mp4->path.c_str());
    return obs_output_begin_data_capture(mp4->output, 0);
}

void Mp4Stop(void *data, uint64_t)
{
    auto *mp4 = static_cast<Mp4Output *>(data);
    {
        std::lock_guard<std::mutex> lock(mp4->mutex);
        CloseFile(mp4, true);
    }
    obs_output_end_data_capture(mp4->output);
}

void Mp4Packet(void *data, struct encoder_packet *packet)
{
    auto *mp4 = static_cast<Mp4Output *>(data);
    if (!packet) {   // the encoder failed
        {
            std::lock_guard<std::mutex> lock(mp4->mutex);
            CloseFile(mp4, true);
        }
        obs_output_signal_stop(mp4->output, OBS_OUTPUT_ENCODE_ERROR);
        return;
    }
    std::unique_lock<std::mutex> lock(mp4->mutex);
    if (!mp4->format)
        return;
    AVStream *stream = packet->type == OBS_ENCODER_VIDEO ? mp4->video : mp4->audio;
    const AVRational from{packet->timebase_num, packet->timebase_den};
    AVPacket *out = av_packet_alloc();
    out->data = packet->data;
    out->size = int(packet->size);
    out->stream_index = stream->index;
    out->pts = av_rescale_q(packet->pts, from, stream->time_base);
    out->dts = av_rescale_q(packet->dts, from, stream->time_base);
    if (packet->keyframe)
        out->flags |= AV_PKT_FLAG_KEY;
    const int result = av_interleaved_write_frame(mp4->format, out);
    av_packet_free(&out);
    if (result >= 0)
        return;
    // The disk is full or gone: the file ends with the fragments written so far, and the output
    // stops once with the reason, which the client shows. Later packets find no file.
    const int error = mp4->format->pb && mp4->format->pb->error < 0 ? mp4->format->pb->error : result;
    const bool noSpace = error == AVERROR(ENOSPC) || error == AVERROR(EFBIG) || error == AVERROR(EDQUOT);
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, reason, sizeof(reason));
    blog(LOG_WARNING, "[mp4 output] writing '%s' failed (%s): the recording stops", mp4->path.c_str(), reason);
    CloseFile(mp4, false);
    lock.unlock();
    obs_output_set_last_error(mp4->output, noSpace ? "The disk is full" : "The recording file could not be written");
    obs_output_signal_stop(mp4->output, noSpace ? OBS_OUTPUT_NO_SPACE : OBS_OUTPUT_ERROR);
}

} // namespace

void RegisterMp4Output()
{
    struct obs_output_info info = {};
    info.id = Mp4OutputId;
    info.flags = OBS_OUTPUT_AV | OBS_OUTPUT_ENCODED;
    info.encoded_video_codecs = "h264";
    info.encoded_audio_codecs = "aac";
    info.get_name = Mp4Name;
    info.create = Mp4Create;
    info.destroy = Mp4Destroy;
    info.start = Mp4Start;
    info.stop = Mp4Stop;
    info.encoded_packet = Mp4Packet;
    obs_register_output(&info);
}
