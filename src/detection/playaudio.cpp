/*
 * Plays a sound file in a loop on a worker thread that the first startPlay creates. Run decodes
 * the whole file into memory, then waits for m_playing, opens the stream when needed and writes
 * short chunks, wrapping at the end. The owner's calls and the thread meet in m_playing and m_quit
 * under m_mutex, with m_cv waking the thread. m_quit is never cleared, so after clearResources no
 * thread starts again.
 */
#include "detection/playaudio.h"

#include "detection/detectionlog.h"

#include <platform/capture/pulsestream.h>
#include <platform/capture/soundserver.h>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#include <pulse/sample.h>

using DirectShow::PulseStream;

PlayAudio::PlayAudio(const char *path) : m_path(path ? path : ""), m_stream(std::make_unique<PulseStream>()) {}

// A std::thread destroyed while joinable ends the program, so the destructor joins through
// clearResources; a second call finds nothing left to join.
PlayAudio::~PlayAudio() { clearResources(); }

void PlayAudio::AddRef() { m_refs.fetch_add(1); }

void PlayAudio::Release()
{
    // The count starts at 0, so the creator must call AddRef before the matching Release: 1 then
    // drops to 0 and deletes.
    if (m_refs.fetch_sub(1) - 1 <= 0)
        delete this;
}

void PlayAudio::startPlay()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_playing = true;
        m_failed = false;
        if (!m_thread.joinable() && !m_quit)
            m_thread = std::thread([this] { Run(); });
    }
    m_cv.notify_all();
}

void PlayAudio::pausePlay()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playing = false;
    // Zeroed under the lock that Run holds while it checks m_playing and stores a peak, so a chunk
    // still being written cannot bring an old level back.
    m_peak = 0;
}

void PlayAudio::clearResources()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before Interrupt, so that a thread whose open or write returns early finds Quitting
        // true and leaves without reporting a failure.
        m_quit = true;
        m_playing = false;
    }
    m_cv.notify_all();
    m_stream->Interrupt();   // an open or a write waiting on the server returns now
    if (m_thread.joinable())
        m_thread.join();
    // Only after the join, as the thread uses the stream until it ends.
    m_stream->Close();
    m_peak = 0;
}

void PlayAudio::Fail(const char *what, const std::string &why)
{
    qCWarning(lcDetection) << what << why.c_str();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playing = false;
    m_peak = 0;
    m_failed = true;
}

bool PlayAudio::Quitting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quit;
}

std::vector<int16_t> PlayAudio::DecodeFile(const std::string &path)
{
    std::vector<int16_t> samples;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    AVCodecContext *codec = nullptr;
    SwrContext *swr = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const AVCodec *decoder = nullptr;
    // A result of -1 skips the decoding but still reaches the frees below, which accept pointers
    // that were never filled.
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)
                           : -1;
    if (stream >= 0 && decoder && (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, SampleRate, &codec->ch_layout, codec->sample_fmt,
                                codec->sample_rate, 0, nullptr) >= 0 &&
            swr_init(swr) >= 0) {
            auto drain = [&] {
                while (avcodec_receive_frame(codec, frame) >= 0) {
                    // Resampling changes the frame count, 1024 frames at 48000 Hz making about 941
                    // at 44100 Hz, so the buffer grows to an upper bound and is cut back to what
                    // swr_convert returned, or to nothing on an error.
                    const int capacity = swr_get_out_samples(swr, frame->nb_samples) + 16;
                    const size_t at = samples.size();
                    samples.resize(at + size_t(capacity) * Channels);
                    uint8_t *dst[] = {reinterpret_cast<uint8_t *>(samples.data() + at)};
                    const int got = swr_convert(swr, dst, capacity, const_cast<const uint8_t **>(frame->extended_data),
                                                frame->nb_samples);
                    samples.resize(at + size_t(std::max(got, 0)) * Channels);
                    av_frame_unref(frame);
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
                    drain();
                av_packet_unref(packet);
            }
            // A null packet makes the decoder hand out the frames it still holds.
            avcodec_send_packet(codec, nullptr);
            drain();
        }
    }
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return samples;
}

void PlayAudio::Run()
{
    const std::vector<int16_t> sound = DecodeFile(m_path);
    if (sound.empty())
        qCWarning(lcDetection) << "test sound not readable:" << m_path.c_str();
    bool open = false;
    size_t position = 0;
    constexpr size_t ChunkFrames = SampleRate / 50;   // 20 ms: a pause is heard within a chunk or two
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_playing || m_quit; });
            if (m_quit)
                break;
        }
        // m_playing stays true here, so looping back would spin; the thread sleeps until it is
        // told to quit.
        if (sound.empty()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_quit; });
            break;
        }
        if (!open) {
            pa_sample_spec spec{PA_SAMPLE_S16NE, SampleRate, Channels};
            const pa_buffer_attr attr = DirectShow::PlaybackBufferAttr(spec, 60);
            std::string error;
            open = m_stream->Open(false, nullptr, "speaker check", spec, attr, ServerTimeoutMs, error);
            if (!open) {
                if (Quitting())
                    break;
                Fail("cannot play the test sound:", error);
                continue;   // until the next start
            }
        }
        // The position counts frames, not samples: with 1000 frames the chunks are 882 and 118,
        // then it returns to 0.
        const size_t frames = std::min(ChunkFrames, sound.size() / Channels - position);
        const int16_t *chunk = sound.data() + position * Channels;
        int loudest = 0;
        // Widened to int before abs, -32768 gives 32768, and 32768 * 100 / 32767 is 100; a loudest
        // sample of 16384 gives 50.
        for (size_t i = 0; i < frames * Channels; ++i)
            loudest = std::max(loudest, std::abs(int(chunk[i])));
        const PulseStream::Result written = m_stream->Write(chunk, frames * Channels * sizeof(int16_t), ServerTimeoutMs);
        if (written == PulseStream::Result::Interrupted)
            break;
        if (written == PulseStream::Result::Failed) {
            const std::string why = m_stream->Error();
            // Closed before quitting is looked at: the close ends an interruption, which a quit
            // asked for just now would otherwise lose.
            m_stream->Close();
            open = false;
            if (Quitting())
                break;
            Fail("test sound write failed:", why);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_playing)
                m_peak = std::min(100, loudest * 100 / 32767);
        }
        position += frames;
        if (position * Channels >= sound.size())
            position = 0;   // the sound repeats until paused
    }
}
