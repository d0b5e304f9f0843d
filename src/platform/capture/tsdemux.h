#pragma once
// Demultiplexes an MPEG transport stream with FFmpeg's MPEG-TS demuxer, keeping the elementary
// streams of two packet ids. Runs on the caller's (capture) thread.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace DirectShow {

class TsDemuxer {
public:
    // Fills buf with up to size bytes: the count, 0 when nothing came yet, negative at the end.
    using ReadFn = std::function<int(uint8_t *buf, int size)>;
    // One elementary-stream packet; time in 100 ns units when hasTime.
    using PacketFn = std::function<void(bool video, const uint8_t *data, size_t size, bool hasTime, int64_t time)>;

    TsDemuxer(int videoPid, int audioPid) : m_videoPid(videoPid), m_audioPid(audioPid) {}
    // Reads until the stream ends or stopping() answers true. False when the stream cannot be
    // opened as a transport stream or has no stream with the video packet id.
    // onAudioFormat hears the audio stream's format number (200 AAC, 201 AC-3, 202 MPEG) once known.
    bool Run(const ReadFn &read, const std::function<bool()> &stopping, const PacketFn &onPacket,
             const std::function<void(int audioFormat)> &onAudioFormat = nullptr);

private:
    int m_videoPid, m_audioPid;
};

} // namespace DirectShow
