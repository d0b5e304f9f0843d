/*
 * Plays sound on a PulseAudio stream, either PCM as it comes or compressed frames decoded first.
 * Open fixes the sample format and has to succeed before Write or WriteEncoded does anything.
 * WriteEncoded sends its bytes through a libavcodec decoder and a libswresample converter, both
 * made on demand and kept between calls, and passes the result to Write. A false return means that
 * the sound has ended; a frame that cannot be decoded still returns true.
 */
#include "audiooutput.h"

#include "capturetypes.h"
#include "pulsestream.h"
#include "soundserver.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace DirectShow {

struct AudioOutput::Private {
    PulseStream stream;
    bool open = false;
    // The format the stream was opened with. Its frame size turns sample counts into bytes: 4
    // bytes a sample for 16-bit stereo.
    pa_sample_spec spec{};

    int decoderFormat = 0;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwrContext *resampler = nullptr;
    AVChannelLayout builtLayout{};   // what the resampler was built for
    int builtRate = 0;
    int builtFormat = -1;
    std::vector<uint8_t> pcm;

    // The libav free functions set the pointers to null, so this also clears up a decoder that was
    // only half made and may run twice.
    void CloseDecoder()
    {
        FreeResampler();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        decoderFormat = 0;
    }

    bool OpenDecoder(int audioFormat)
    {
        // Consecutive frames of one format share a decoder, which carries state from frame to
        // frame. Another format closes it and opens a new one.
        if (decoder && decoderFormat == audioFormat)
            return true;
        CloseDecoder();
        // Whatever is neither AC-3 nor MPEG audio is decoded as AAC.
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

    // The decoded frame as the stream's interleaved 16-bit PCM. A stream may change its layout,
    // rate or sample format between frames (AC-3 from 5.1 to stereo at an ad break): the
    // converter is rebuilt for each new one, as one built for more planes reads past the frame's.
    bool Convert()
    {
        const bool fresh = !resampler || frame->sample_rate != builtRate || frame->format != builtFormat ||
                           av_channel_layout_compare(&frame->ch_layout, &builtLayout) != 0;
        if (fresh && !BuildResampler())
            return false;
        // An upper bound that counts samples still held in the converter. 1536 samples at an
        // unchanged rate need at least 1536 * 4 = 6144 bytes in 16-bit stereo; after the
        // conversion the buffer is cut to what really came out, which may be nothing.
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

    // A converter from the current frame's layout, rate and format. What the last one still held
    // (a few samples of the old rate) is dropped with it.
    bool BuildResampler()
    {
        FreeResampler();
        AVChannelLayout out;
        av_channel_layout_default(&out, spec.channels);
        const int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, int(spec.rate), &frame->ch_layout,
                                             AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (made < 0 || swr_init(resampler) < 0 || av_channel_layout_copy(&builtLayout, &frame->ch_layout) < 0) {
            FreeResampler();
            return false;
        }
        builtRate = frame->sample_rate;
        builtFormat = frame->format;
        return true;
    }

    // Leaves the converter null, which is what makes the next Convert build a new one.
    void FreeResampler()
    {
        swr_free(&resampler);
        av_channel_layout_uninit(&builtLayout);
        builtRate = 0;
        builtFormat = -1;
    }
};

AudioOutput::AudioOutput() : d(std::make_unique<Private>()) {}

AudioOutput::~AudioOutput()
{
    d->CloseDecoder();
    d->stream.Close();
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
    // Refuses, for instance, a rate or channel count of zero before the server is asked.
    if (!pa_sample_spec_valid(&d->spec)) {
        LogMessage(LogError, "Failed to create audio sound output filter");
        return false;
    }
    const pa_buffer_attr attr = PlaybackBufferAttr(d->spec, RendererBufferMs(outputMode));
    std::string error;
    d->open = d->stream.Open(false, nullptr, RendererName(outputMode), d->spec, attr, OpenTimeoutMs, error);
    if (!d->open) {
        LogMessage(LogError, "Failed to create audio sound output filter");
        LogMessage(LogError, "Audio Output Filter: %s", error.c_str());
        return false;
    }
    return true;
}

bool AudioOutput::Write(const uint8_t *data, size_t size)
{
    if (!d->open)
        return false;
    switch (d->stream.Write(data, size)) {
    case PulseStream::Result::Done: return true;
    // An interrupted write was asked for by the owner, so it ends without a log line.
    case PulseStream::Result::Interrupted: return false;
    case PulseStream::Result::Failed: break;
    }
    LogMessage(LogWarning, "audio output write failed: %s", d->stream.Error().c_str());
    return false;
}

void AudioOutput::Interrupt() { d->stream.Interrupt(); }

bool AudioOutput::WriteEncoded(int audioFormat, const uint8_t *data, size_t size)
{
    // The converter writes 16-bit samples, so a stream opened as float cannot take its output.
    if (!d->open || d->spec.format != PA_SAMPLE_S16LE)
        return false;
    if (!d->OpenDecoder(audioFormat))
        return true;   // nothing to play, but the stream goes on
    // The packet only borrows the caller's bytes. The decoder makes its own copy of a buffer
    // without a reference count, and the pointer is cleared afterwards so that the reused packet
    // keeps no address beyond this call.
    d->packet->data = const_cast<uint8_t *>(data);
    d->packet->size = int(size);
    const int sent = avcodec_send_packet(d->decoder, d->packet);
    d->packet->data = nullptr;
    d->packet->size = 0;
    if (sent < 0)
        return true;   // a damaged frame: the next one may decode
    // One packet may yield no frame, one or several, so the decoder is drained until it has no
    // more. A frame that fails to convert is skipped; only a failed or interrupted Write ends the
    // sound.
    while (avcodec_receive_frame(d->decoder, d->frame) == 0) {
        const bool converted = d->Convert();
        av_frame_unref(d->frame);
        if (converted && !d->pcm.empty() && !Write(d->pcm.data(), d->pcm.size()))
            return false;
    }
    return true;
}

} // namespace DirectShow
