/*
 * Registers an AAC audio encoder with libobs and runs it on libavcodec. RegisterAacEncoder hands
 * libobs a table of callbacks, and AacCreate builds the state that the later callbacks get back as
 * their data pointer. An encode call copies one frame of planar float samples, sends it to the
 * codec and fetches at most one packet. The packet's bytes are kept in the instance, because
 * libobs reads them after the call has returned.
 */
#include "voren-sources.h"

#include <obs-module.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <vector>

namespace {

// One AAC encoder instance; libobs calls it on its encoder thread only.
struct AacEncoder {
    obs_encoder_t *encoder = nullptr;
    AVCodecContext *context = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    std::vector<uint8_t> output;   // the last packet handed to libobs
    // Samples sent so far, which is also the pts of the next frame.
    int64_t totalSamples = 0;
    int channels = 0;
};

const char *AacName(void *) { return obs_module_text("FdkAac"); }

// Also undoes a create that stopped halfway: the libav free functions accept pointers that are
// still null.
void AacDestroy(void *data)
{
    auto *aac = static_cast<AacEncoder *>(data);
    av_packet_free(&aac->packet);
    av_frame_free(&aac->frame);
    avcodec_free_context(&aac->context);
    delete aac;
}

void *AacCreate(obs_data_t *settings, obs_encoder_t *encoder)
{
    // Looked up by codec id, so libavcodec picks the AAC encoder, whatever name the registered id
    // carries.
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    audio_t *audio = obs_encoder_audio(encoder);
    if (!codec || !audio) {
        blog(LOG_ERROR, "[libfdk_aac] no AAC encoder in libavcodec, or no audio");
        return nullptr;
    }
    auto *aac = new AacEncoder;
    aac->encoder = encoder;
    aac->channels = int(audio_output_get_channels(audio));
    const int sampleRate = int(audio_output_get_sample_rate(audio));

    aac->context = avcodec_alloc_context3(codec);
    // The setting is in kbit/s and libavcodec counts bits: 128 becomes 128000.
    aac->context->bit_rate = obs_data_get_int(settings, "bitrate") * 1000;
    aac->context->sample_rate = sampleRate;
    aac->context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // One tick is one sample, so a pts is a plain sample count.
    aac->context->time_base = AVRational{1, sampleRate};
    aac->context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;   // the AudioSpecificConfig goes to the muxers
    av_channel_layout_default(&aac->context->ch_layout, aac->channels);
    if (avcodec_open2(aac->context, codec, nullptr) < 0) {
        blog(LOG_ERROR, "[libfdk_aac] failed to open the AAC encoder at %lld kbit/s",
             (long long)obs_data_get_int(settings, "bitrate"));
        AacDestroy(aac);
        return nullptr;
    }

    aac->frame = av_frame_alloc();
    aac->frame->format = AV_SAMPLE_FMT_FLTP;
    // Known only after avcodec_open2, so the frame is built after it; av_frame_get_buffer then
    // sizes the planes from format, nb_samples and layout.
    aac->frame->nb_samples = aac->context->frame_size;
    aac->frame->sample_rate = sampleRate;
    av_channel_layout_copy(&aac->frame->ch_layout, &aac->context->ch_layout);
    aac->packet = av_packet_alloc();
    if (av_frame_get_buffer(aac->frame, 0) < 0 || !aac->packet) {
        AacDestroy(aac);
        return nullptr;
    }
    blog(LOG_INFO, "[libfdk_aac] %lld kbit/s, %d Hz, %d channels", (long long)obs_data_get_int(settings, "bitrate"),
         sampleRate, aac->channels);
    return aac;
}

bool AacEncode(void *data, struct encoder_frame *input, struct encoder_packet *packet, bool *received)
{
    auto *aac = static_cast<AacEncoder *>(data);
    *received = false;
    // The codec may still hold a reference to the last frame's buffer; the frame gets a new one
    // then, so the copy below can't change samples waiting to be encoded.
    if (av_frame_make_writable(aac->frame) < 0)
        return false;
    const size_t bytes = size_t(aac->frame->nb_samples) * sizeof(float);
    for (int ch = 0; ch < aac->channels; ++ch)
        memcpy(aac->frame->data[ch], input->data[ch], bytes);
    // With 1024 samples to a frame the pts run 0, 1024, 2048.
    aac->frame->pts = aac->totalSamples;
    aac->totalSamples += aac->frame->nb_samples;

    if (avcodec_send_frame(aac->context, aac->frame) < 0)
        return false;
    const int result = avcodec_receive_packet(aac->context, aac->packet);
    // The codec needs more input before it gives a packet: no error, so true with received left
    // false.
    if (result == AVERROR(EAGAIN))
        return true;
    if (result < 0)
        return false;

    // Copied before av_packet_unref gives up the codec's buffer.
    aac->output.assign(aac->packet->data, aac->packet->data + aac->packet->size);
    packet->data = aac->output.data();
    packet->size = aac->output.size();
    packet->pts = aac->packet->pts;
    packet->dts = aac->packet->dts;
    packet->timebase_num = 1;
    packet->timebase_den = aac->context->sample_rate;
    packet->type = OBS_ENCODER_AUDIO;
    packet->keyframe = true;
    *received = true;
    av_packet_unref(aac->packet);
    return true;
}

size_t AacFrameSize(void *data) { return size_t(static_cast<AacEncoder *>(data)->context->frame_size); }

bool AacExtraData(void *data, uint8_t **extraData, size_t *size)
{
    auto *aac = static_cast<AacEncoder *>(data);
    *extraData = aac->context->extradata;
    *size = size_t(aac->context->extradata_size);
    return aac->context->extradata_size > 0;
}

// Makes libobs convert to planar float, one plane per channel, as AacEncode's copy expects.
void AacAudioInfo(void *, struct audio_convert_info *info) { info->format = AUDIO_FORMAT_FLOAT_PLANAR; }

void AacDefaults(obs_data_t *settings) { obs_data_set_default_int(settings, "bitrate", 128); }

obs_properties_t *AacProperties(void *)
{
    obs_properties_t *properties = obs_properties_create();
    obs_properties_add_int(properties, "bitrate", obs_module_text("Bitrate"), 32, 320, 32);
    return properties;
}

} // namespace

void RegisterAacEncoder()
{
    struct obs_encoder_info info = {};
    info.id = "libfdk_aac";
    info.type = OBS_ENCODER_AUDIO;
    info.codec = "AAC";
    info.get_name = AacName;
    info.create = AacCreate;
    info.destroy = AacDestroy;
    info.encode = AacEncode;
    info.get_frame_size = AacFrameSize;
    info.get_defaults = AacDefaults;
    info.get_properties = AacProperties;
    info.get_extra_data = AacExtraData;
    info.get_audio_info = AacAudioInfo;
    obs_register_encoder(&info);
}
