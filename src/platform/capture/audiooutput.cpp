#include "audiooutput.h"

#include "capturetypes.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <pulse/error.h>
#include <pulse/simple.h>

namespace DirectShow {

struct AudioOutput::Private {
    pa_simple *stream = nullptr;
    pa_sample_spec spec{};

    int decoderFormat = 0;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwrContext *resampler = nullptr;
    std::vector<uint8_t> pcm;

    void CloseDecoder()
    {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        decoderFormat = 0;
    }

    bool OpenDecoder(int audioFormat)
    {
        if (decoder && decoderFormat == audioFormat)
            return true;
        CloseDecoder();
        const AVCodecID id = audioFormat == AudioFormatAc3    ? AV_CODEC_ID_AC3
                             : audioFormat == AudioFormatMpeg ? AV_CODEC_ID_MP2
                                                              : AV_CODEC_ID_AAC;
        const AVCodec *codec = avcodec_find_decoder(id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!decoder || !packet || !frame || avcodec_open2(decoder, codec, nullptr) < 0) {
            LogMessage(LogError, "Audio Output Filter: no decoder for audio format %d", audioFormat);
            CloseDecoder();
            return false;
        }
        decoderFormat = audioFormat;
        return true;
    }

    // The decoded frame as the stream's interleaved 16-bit PCM; the converter follows the frame's
    // own layout and rate, which a stream may change between frames.
    bool Convert()
    {
        AVChannelLayout out;
        av_channel_layout_default(&out, spec.channels);
        const bool fresh = !resampler;
        if (fresh && swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, int(spec.rate), &frame->ch_layout,
                                         AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0) {
            av_channel_layout_uninit(&out);
            return false;
        }
        av_channel_layout_uninit(&out);
        if (fresh && swr_init(resampler) < 0) {
            swr_free(&resampler);
            return false;
        }
        const int most = swr_get_out_samples(resampler, frame->nb_samples);
        if (most <= 0)
            return false;
        pcm.resize(size_t(most) * pa_frame_size(&spec));
        uint8_t *target = pcm.data();
        const int got = swr_convert(resampler, &target, most, const_cast<const uint8_t **>(frame->extended_data),
                                    frame->nb_samples);
        if (got < 0)
            return false;
        pcm.resize(size_t(got) * pa_frame_size(&spec));
        return true;
    }
};

AudioOutput::AudioOutput() : d(std::make_unique<Private>()) {}

AudioOutput::~AudioOutput()
{
    d->CloseDecoder();
    if (d->stream)
        pa_simple_free(d->stream);
}

const char *AudioOutput::RendererName(int outputMode)
{
    return outputMode == 2 ? "Default WaveOut Device" : "Default DirectSound Device";
}

int AudioOutput::RendererBufferMs(int outputMode) { return outputMode == 2 ? 200 : 40; }

bool AudioOutput::Open(int outputMode, int format, int sampleRate, int channels)
{
    const pa_sample_format_t sampleFormat = format == AudioFormatPcmFloat ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
    d->spec = pa_sample_spec{sampleFormat, uint32_t(sampleRate), uint8_t(channels)};
    if (!pa_sample_spec_valid(&d->spec)) {
        LogMessage(LogError, "Failed to create audio sound output filter");
        return false;
    }
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(RendererBufferMs(outputMode)) * 1000, &d->spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int error = 0;
    d->stream = pa_simple_new(nullptr, "voren", PA_STREAM_PLAYBACK, nullptr, RendererName(outputMode), &d->spec,
                              nullptr, &attr, &error);
    if (!d->stream) {
        LogMessage(LogError, "Failed to create audio sound output filter");
        LogMessage(LogError, "Audio Output Filter: %s", pa_strerror(error));
        return false;
    }
    return true;
}

bool AudioOutput::Write(const uint8_t *data, size_t size)
{
    int error = 0;
    if (!d->stream || pa_simple_write(d->stream, data, size, &error) < 0) {
        LogMessage(LogWarning, "audio output write failed: %s", pa_strerror(error));
        return false;
    }
    return true;
}

bool AudioOutput::WriteEncoded(int audioFormat, const uint8_t *data, size_t size)
{
    if (!d->stream || d->spec.format != PA_SAMPLE_S16LE)
        return false;
    if (!d->OpenDecoder(audioFormat))
        return true;   // nothing to play, but the stream goes on
    d->packet->data = const_cast<uint8_t *>(data);
    d->packet->size = int(size);
    const int sent = avcodec_send_packet(d->decoder, d->packet);
    d->packet->data = nullptr;
    d->packet->size = 0;
    if (sent < 0)
        return true;   // a damaged frame: the next one may decode
    while (avcodec_receive_frame(d->decoder, d->frame) == 0) {
        const bool converted = d->Convert();
        av_frame_unref(d->frame);
        if (converted && !d->pcm.empty() && !Write(d->pcm.data(), d->pcm.size()))
            return false;
    }
    return true;
}

} // namespace DirectShow
