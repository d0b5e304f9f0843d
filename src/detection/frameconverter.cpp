#include "detection/frameconverter.h"

#include <utility>

#include <linux/videodev2.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Packings swscale does not read have their bytes moved into the planar layout it does.
using Unpack = void (*)(const uint8_t *src, int line, int width, int height, uint8_t *const planes[4],
                        const int strides[4]);

// Packed 4:4:4, one pixel in four bytes: V U Y A.
void UnpackVuya(const uint8_t *src, int line, int width, int height, uint8_t *const planes[4], const int strides[4])
{
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = src + size_t(y) * size_t(line);
        uint8_t *luma = planes[0] + size_t(y) * size_t(strides[0]);
        uint8_t *u = planes[1] + size_t(y) * size_t(strides[1]);
        uint8_t *v = planes[2] + size_t(y) * size_t(strides[2]);
        for (int x = 0; x < width; ++x, in += 4)
            v[x] = in[0], u[x] = in[1], luma[x] = in[2];
    }
}

// Packed 4:1:1, eight pixels in twelve bytes: U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7.
void UnpackY41p(const uint8_t *src, int line, int width, int height, uint8_t *const planes[4], const int strides[4])
{
    static const int lumaAt[8] = {1, 3, 5, 7, 8, 9, 10, 11};
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = src + size_t(y) * size_t(line);
        uint8_t *luma = planes[0] + size_t(y) * size_t(strides[0]);
        uint8_t *u = planes[1] + size_t(y) * size_t(strides[1]);
        uint8_t *v = planes[2] + size_t(y) * size_t(strides[2]);
        for (int group = 0; group < width / 8; ++group, in += 12) {
            for (int i = 0; i < 8; ++i)
                luma[group * 8 + i] = in[lumaAt[i]];
            u[group * 2] = in[0], v[group * 2] = in[2];
            u[group * 2 + 1] = in[4], v[group * 2 + 1] = in[6];
        }
    }
}

// How a V4L2 pixel format reaches swscale. A V4L2 frame is one buffer: the first plane's lines
// are bytesperline long and, for planar formats, the chroma planes follow with lines that are
// bytesperline scaled as their width is (V4L2's rule for single-buffer formats).
struct PixelLayout {
    uint32_t fourcc;
    AVPixelFormat format;        // AV_PIX_FMT_NONE: compressed, decoded first
    bool chromaSwapped = false;  // V before U: the chroma planes change places for swscale
    Unpack unpack = nullptr;     // set: `format` is what the frame is unpacked into
    int packedBits = 0;          // with unpack: bits per pixel of the packing
};

// The formats the grabber converts, in the order they are preferred at equal size: the capture
// graph's order of media subtypes (RGB24, RGB32, RGB555, RGB565, YUY2, YVYU, IYUV, UYVY, YV12,
// YVU9, Y41P, AYUV, MJPG, Y800/GREY), then those V4L2 cameras offer beside them. V4L2 has no
// Y411 (DV's 4:1:1 packing) nor Y211.
const PixelLayout Layouts[] = {
    {V4L2_PIX_FMT_BGR24, AV_PIX_FMT_BGR24, false},     {V4L2_PIX_FMT_RGB24, AV_PIX_FMT_RGB24, false},
    {V4L2_PIX_FMT_XBGR32, AV_PIX_FMT_BGR0, false},     {V4L2_PIX_FMT_ABGR32, AV_PIX_FMT_BGRA, false},
    {V4L2_PIX_FMT_BGR32, AV_PIX_FMT_BGR0, false},      {V4L2_PIX_FMT_XRGB32, AV_PIX_FMT_0RGB, false},
    {V4L2_PIX_FMT_ARGB32, AV_PIX_FMT_ARGB, false},     {V4L2_PIX_FMT_RGB32, AV_PIX_FMT_0RGB, false},
    {V4L2_PIX_FMT_RGB555, AV_PIX_FMT_RGB555LE, false}, {V4L2_PIX_FMT_XRGB555, AV_PIX_FMT_RGB555LE, false},
    {V4L2_PIX_FMT_RGB565, AV_PIX_FMT_RGB565LE, false}, {V4L2_PIX_FMT_YUYV, AV_PIX_FMT_YUYV422, false},
    {V4L2_PIX_FMT_YVYU, AV_PIX_FMT_YVYU422, false},    {V4L2_PIX_FMT_YUV420, AV_PIX_FMT_YUV420P, false},
    {V4L2_PIX_FMT_UYVY, AV_PIX_FMT_UYVY422, false},    {V4L2_PIX_FMT_YVU420, AV_PIX_FMT_YUV420P, true},
    {V4L2_PIX_FMT_YVU410, AV_PIX_FMT_YUV410P, true},   {V4L2_PIX_FMT_YUV410, AV_PIX_FMT_YUV410P, false},
    {V4L2_PIX_FMT_Y41P, AV_PIX_FMT_YUV411P, false, UnpackY41p, 12},
    {V4L2_PIX_FMT_VUYA32, AV_PIX_FMT_YUV444P, false, UnpackVuya, 32},
    {V4L2_PIX_FMT_MJPEG, AV_PIX_FMT_NONE, false},      {V4L2_PIX_FMT_JPEG, AV_PIX_FMT_NONE, false},
    {V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8, false},      {V4L2_PIX_FMT_NV12, AV_PIX_FMT_NV12, false},
    {V4L2_PIX_FMT_NV21, AV_PIX_FMT_NV21, false},
};

const PixelLayout *FindLayout(uint32_t fourcc)
{
    for (const PixelLayout &layout : Layouts)
        if (layout.fourcc == fourcc)
            return &layout;
    return nullptr;
}

// The shortest line of the first plane: width x bytes per pixel; 0 for compressed formats.
int MinimumLineOf(const PixelLayout &layout, int width)
{
    if (layout.unpack)
        return int(int64_t(width) * layout.packedBits / 8);
    int lines[4] = {};
    if (layout.format == AV_PIX_FMT_NONE || av_image_fill_linesizes(lines, layout.format, width) < 0)
        return 0;
    return lines[0];
}

} // namespace

FrameConverter::~FrameConverter() { sws_freeContext(m_scaler); }

const std::vector<uint32_t> &FrameConverter::PreferredFormats()
{
    static const std::vector<uint32_t> formats = [] {
        std::vector<uint32_t> list;
        for (const PixelLayout &layout : Layouts)
            list.push_back(layout.fourcc);
        return list;
    }();
    return formats;
}

bool FrameConverter::Converts(uint32_t fourcc) { return FindLayout(fourcc) != nullptr; }

bool FrameConverter::IsCompressed(uint32_t fourcc)
{
    const PixelLayout *layout = FindLayout(fourcc);
    return layout && layout->format == AV_PIX_FMT_NONE;
}

int FrameConverter::MinimumLine(uint32_t fourcc, int width)
{
    const PixelLayout *layout = FindLayout(fourcc);
    return layout ? MinimumLineOf(*layout, width) : 0;
}

bool FrameConverter::FromPlanes(AVPixelFormat format, const uint8_t *const planes[4], const int strides[4], int width,
                                int height, uint8_t *dst)
{
    // JPEG's full-range formats are the plain ones with the range said apart; swscale warns on
    // every new context otherwise, and a cached one would never match the format it was asked for.
    static const std::pair<AVPixelFormat, AVPixelFormat> fullRange[] = {
        {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
        {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P}, {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
        {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P},
    };
    bool full = false;
    for (const auto &pair : fullRange) {
        if (pair.first == format) {
            format = pair.second;
            full = true;
        }
    }
    // A context told the full range keeps it when reused: one that switches range starts anew.
    if (full != m_fullRange) {
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
        m_fullRange = full;
    }
    // The same context while format and size stay; a new one (the old freed) when they change.
    // Accurate rounding keeps swscale off its fast YUV paths, which convert rows in whole groups of
    // 16 pixels and leave the rest of a row unwritten (an 854-pixel-wide camera's last 6 columns).
    m_scaler = sws_getCachedContext(m_scaler, width, height, format, width, height, AV_PIX_FMT_RGB24,
                                    SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return false;
    if (full) {
        int *inverse = nullptr, *table = nullptr;
        int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
        // A new context reads the limited range, the plain formats' default.
        if (sws_getColorspaceDetails(m_scaler, &inverse, &sourceRange, &table, &destinationRange, &brightness,
                                     &contrast, &saturation) < 0 ||
            sourceRange != 1) {
            const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
            sws_setColorspaceDetails(m_scaler, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        }
    }
    uint8_t *out[4] = {dst, nullptr, nullptr, nullptr};
    int outStrides[4] = {width * 3, 0, 0, 0};
    return sws_scale(m_scaler, planes, strides, 0, height, out, outStrides) == height;
}

bool FrameConverter::FromV4l2(uint32_t fourcc, const uint8_t *data, size_t size, int width, int height, int line,
                              uint8_t *dst)
{
    const PixelLayout *layout = FindLayout(fourcc);
    if (!layout || layout->format == AV_PIX_FMT_NONE || !data)
        return false;
    if (layout->unpack) {
        // A packing swscale does not read, unpacked into the planar layout it does.
        if (line < MinimumLineOf(*layout, width) || (layout->fourcc == V4L2_PIX_FMT_Y41P && width % 8) ||
            size < size_t(line) * size_t(height))
            return false;
        const int bytes = av_image_get_buffer_size(layout->format, width, height, 1);
        if (bytes <= 0)
            return false;
        m_planar.resize(size_t(bytes));
        uint8_t *planes[4] = {};
        int strides[4] = {};
        if (av_image_fill_arrays(planes, strides, m_planar.data(), layout->format, width, height, 1) < 0)
            return false;
        layout->unpack(data, line, width, height, planes, strides);
        const uint8_t *const source[4] = {planes[0], planes[1], planes[2], planes[3]};
        return FromPlanes(layout->format, source, strides, width, height, dst);
    }
    // Read in place: the chroma planes follow the first in the one buffer.
    int minimum[4] = {};
    if (av_image_fill_linesizes(minimum, layout->format, width) < 0 || minimum[0] <= 0 || line < minimum[0])
        return false;
    int strides[4] = {};
    for (int i = 0; i < 4; ++i)
        strides[i] = int(int64_t(line) * minimum[i] / minimum[0]);
    uint8_t *planes[4] = {};
    uint8_t *writable = const_cast<uint8_t *>(data);   // only read
    const int bytes = av_image_fill_pointers(planes, layout->format, height, writable, strides);
    if (bytes < 0 || size_t(bytes) > size)
        return false;
    if (layout->chromaSwapped)
        std::swap(planes[1], planes[2]);
    const uint8_t *const source[4] = {planes[0], planes[1], planes[2], planes[3]};
    return FromPlanes(layout->format, source, strides, width, height, dst);
}
