#pragma once
// The frame grabber's pixel work: which V4L2 formats it takes, in its order of preference, and
// their conversion to packed RGB24 (rows of width x 3, red first) through swscale. A converter
// keeps its scaling context from one frame to the next, since a camera sends one format and size
// for as long as it runs. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // The V4L2 formats converted, in the order preferred at equal size.
    static const std::vector<uint32_t> &PreferredFormats();
    static bool Converts(uint32_t fourcc);
    // MJPEG and JPEG: decoded first, the picture then goes through FromPlanes.
    static bool IsCompressed(uint32_t fourcc);
    // The shortest line of the first plane: width x bytes per pixel; 0 for compressed formats and
    // those not converted.
    static int MinimumLine(uint32_t fourcc, int width);

    // One uncompressed V4L2 frame of `line` bytes per first-plane line (the other planes' lines
    // scaled from it); false when the format is compressed or not converted, or the buffer is
    // shorter than the frame it should hold.
    bool FromV4l2(uint32_t fourcc, const uint8_t *data, size_t size, int width, int height, int line, uint8_t *dst);
    // A picture laid out in planes the way FFmpeg lays them (a decoded frame).
    bool FromPlanes(AVPixelFormat format, const uint8_t *const planes[4], const int strides[4], int width, int height,
                    uint8_t *dst);

private:
    SwsContext *m_scaler = nullptr;
    bool m_fullRange = false;        // m_scaler reads JPEG's full range
    std::vector<uint8_t> m_planar;   // a frame of a packing swscale does not read, unpacked
};
