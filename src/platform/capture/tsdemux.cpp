/*
 * Pulls a transport stream out of a read callback through FFmpeg and hands on the packets of one
 * video and one audio packet id. Run wraps the callback in an AVIOContext served by ReadPacket,
 * opens the demuxer on it, picks the streams by id and forwards their packets in a loop. Both
 * ReadPacket and that loop ask stopping, so a stop takes effect while input is awaited as well as
 * between packets.
 */
#include "tsdemux.h"

#include "capturetypes.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace DirectShow {

namespace {

struct ReadContext {
    const TsDemuxer::ReadFn *read;
    const std::function<bool()> *stopping;
};

int ReadPacket(void *opaque, uint8_t *buf, int size)
{
    auto *context = static_cast<ReadContext *>(opaque);
    for (;;) {
        // Asked before each try, since a source that keeps answering 0 would otherwise hold the
        // demuxer here.
        if ((*context->stopping)())
            return AVERROR_EOF;
        const int count = (*context->read)(buf, size);
        if (count > 0)
            return count;
        if (count < 0)
            return AVERROR_EOF;
    }
}

} // namespace

bool TsDemuxer::Run(const ReadFn &read, const std::function<bool()> &stopping, const PacketFn &onPacket,
                    const std::function<void(int audioFormat)> &onAudioFormat)
{
    ReadContext context{&read, &stopping};
    // Room for 64 transport packets of 188 bytes, 12032 bytes in all.
    constexpr int BufferSize = 188 * 64;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    AVIOContext *io = avio_alloc_context(buffer, BufferSize, 0, &context, ReadPacket, nullptr, nullptr);
    AVFormatContext *format = avformat_alloc_context();
    if (!io || !format) {
        av_free(buffer);
        avio_context_free(&io);
        avformat_free_context(format);
        return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    bool ok = false;
    const AVInputFormat *mpegts = av_find_input_format("mpegts");
    // On failure this frees the context and sets format to null, so the free in the else branch
    // does nothing.
    if (avformat_open_input(&format, nullptr, mpegts, nullptr) == 0) {
        avformat_find_stream_info(format, nullptr);
        int videoIndex = -1, audioIndex = -1;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->id == m_videoPid)
                videoIndex = int(i);
            else if (format->streams[i]->id == m_audioPid)
                audioIndex = int(i);
        }
        if (audioIndex >= 0 && onAudioFormat) {
            switch (format->streams[audioIndex]->codecpar->codec_id) {
            case AV_CODEC_ID_AAC: onAudioFormat(AudioFormatAac); break;
            case AV_CODEC_ID_AC3: onAudioFormat(AudioFormatAc3); break;
            case AV_CODEC_ID_MP2: onAudioFormat(AudioFormatMpeg); break;
            default: break;
            }
        }
        if (videoIndex < 0) {
            LogMessage(LogWarning, "TsDemuxer: no stream with packet id 0x%X", unsigned(m_videoPid));
        } else {
            ok = true;
            AVPacket *packet = av_packet_alloc();
            while (!stopping() && av_read_frame(format, packet) >= 0) {
                const bool video = packet->stream_index == videoIndex;
                if (video || packet->stream_index == audioIndex) {
                    const AVRational base = format->streams[packet->stream_index]->time_base;
                    const bool hasTime = packet->pts != AV_NOPTS_VALUE;
                    // For a time base of 1/90000, a pts of 90000 becomes 10000000, one second in
                    // 100 ns units.
                    const int64_t time = hasTime ? av_rescale_q(packet->pts, base, AVRational{1, 10000000}) : 0;
                    // The data belongs to the packet, which is released right after, so onPacket
                    // must copy what it wants to keep.
                    onPacket(video, packet->data, size_t(packet->size), hasTime, time);
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
        avformat_close_input(&format);
    } else {
        avformat_free_context(format);
    }
    // FFmpeg may have put another buffer in place of the first one, so the one to free is taken
    // from io.
    if (io)
        av_freep(&io->buffer);
    avio_context_free(&io);
    return ok;
}

} // namespace DirectShow
