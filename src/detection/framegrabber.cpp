#include "detection/framegrabber.h"

#include "detection/detectionlog.h"

#include <platform/capture/devicelisting.h>
#include <platform/capture/videobackend.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int FrameWaitMs = 100;

// Pixel formats this grabber converts, in the order they are preferred at equal size.
const uint32_t Preferred[] = {V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_MJPEG};

bool Supported(uint32_t format)
{
    return std::find(std::begin(Preferred), std::end(Preferred), format) != std::end(Preferred);
}

// One raw frame through swscale into packed RGB24 (rows of width x 3).
bool ScaleToRgb(AVPixelFormat format, const uint8_t *const planes[4], const int strides[4], int width, int height,
                uint8_t *dst)
{
    SwsContext *sws = sws_getContext(width, height, format, width, height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    if (!sws)
        return false;
    uint8_t *out[4] = {dst, nullptr, nullptr, nullptr};
    int outStrides[4] = {width * 3, 0, 0, 0};
    const int rows = sws_scale(sws, planes, strides, 0, height, out, outStrides);
    sws_freeContext(sws);
    return rows == height;
}

} // namespace

struct FrameGrabber::Device {
    std::unique_ptr<DirectShow::VideoNode> node;
    std::thread thread;
    std::atomic<bool> running{false};
    int width = 0;
    int height = 0;
    int stride = 0;           // bytes per source row (packed formats)
    uint32_t pixelFormat = 0;
    bool ready = false;

    std::mutex mutex;         // guards frame, newFrame and ended
    std::condition_variable frameCv;
    bool ended = false;       // the capture thread gave up: no frame will come
    std::vector<uint8_t> frame;   // newest converted frame, width x height x 3
    bool newFrame = false;
    bool everFrame = false;   // GUI thread: the pixel buffer holds a frame
    std::vector<uint8_t> pixels;

    AVCodecContext *decoder = nullptr;

    ~Device() { Stop(); }

    void Stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
        if (node)
            node->StopStreaming();
        node.reset();
        avcodec_free_context(&decoder);
        ready = false;
    }

    // Converts one delivered frame into rgb; false drops it (wrong size, broken data).
    bool Convert(const DirectShow::CapturedFrame &captured, std::vector<uint8_t> &rgb)
    {
        rgb.resize(size_t(width) * size_t(height) * 3);
        switch (pixelFormat) {
        case V4L2_PIX_FMT_RGB24: {
            if (captured.size < size_t(stride) * size_t(height) || stride < width * 3)
                return false;
            for (int y = 0; y < height; ++y)
                std::memcpy(rgb.data() + size_t(y) * width * 3, captured.data + size_t(y) * stride, size_t(width) * 3);
            return true;
        }
        case V4L2_PIX_FMT_YUYV: {
            if (captured.size < size_t(stride) * size_t(height) || stride < width * 2)
                return false;
            FrameGrabber::YuyvToRgb(captured.data, stride, width, height, rgb.data());
            return true;
        }
        case V4L2_PIX_FMT_YUV420: {
            const size_t luma = size_t(width) * size_t(height);
            if (captured.size < luma + 2 * (luma / 4) || (width % 2) || (height % 2))
                return false;
            const uint8_t *planes[4] = {captured.data, captured.data + luma, captured.data + luma + luma / 4, nullptr};
            const int strides[4] = {width, width / 2, width / 2, 0};
            return ScaleToRgb(AV_PIX_FMT_YUV420P, planes, strides, width, height, rgb.data());
        }
        case V4L2_PIX_FMT_MJPEG: return DecodeJpeg(captured, rgb);
        default: return false;
        }
    }

    bool DecodeJpeg(const DirectShow::CapturedFrame &captured, std::vector<uint8_t> &rgb)
    {
        if (!decoder) {
            const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (!decoder || avcodec_open2(decoder, codec, nullptr) < 0) {
                avcodec_free_context(&decoder);
                return false;
            }
        }
        AVPacket *packet = av_packet_alloc();
        AVFrame *picture = av_frame_alloc();
        bool ok = false;
        if (packet && picture && av_new_packet(packet, int(captured.size)) >= 0) {
            std::memcpy(packet->data, captured.data, captured.size);
            if (avcodec_send_packet(decoder, packet) >= 0 && avcodec_receive_frame(decoder, picture) >= 0 &&
                picture->width == width && picture->height == height)
                ok = ScaleToRgb(AVPixelFormat(picture->format), picture->data, picture->linesize, width, height,
                                rgb.data());
        }
        av_frame_free(&picture);
        av_packet_free(&packet);
        return ok;
    }

    void Run()
    {
        std::vector<uint8_t> rgb;
        std::vector<uint8_t> dib;
        while (running) {
            DirectShow::CapturedFrame captured;
            const int result = node->NextFrame(captured, FrameWaitMs);
            if (result == -EAGAIN)
                continue;
            if (result != 0) {
                qCWarning(lcDetection) << "camera stopped delivering frames:" << result;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ended = true;
                }
                frameCv.notify_all();
                break;
            }
            if (!captured.data || !Convert(captured, rgb))
                continue;
            dib.resize(rgb.size());
            FrameGrabber::ProcessPixels(rgb.data(), dib.data(), width, height, true, true);
            {
                std::lock_guard<std::mutex> lock(mutex);
                frame.swap(dib);
                newFrame = true;
            }
            frameCv.notify_all();
        }
    }
};

FrameGrabber::FrameGrabber(std::shared_ptr<DirectShow::VideoBackend> backend)
    : m_backend(backend ? std::move(backend) : DirectShow::CurrentVideoBackend())
{
    for (auto &device : m_devices)
        device = std::make_unique<Device>();
}

FrameGrabber::~FrameGrabber() = default;

bool FrameGrabber::SetupDevice(int index)
{
    if (index < 0 || index >= MaxDevices || m_devices[index]->ready || !m_backend)
        return false;
    // The capture nodes in the backend's order; index counts only nodes that capture video.
    std::unique_ptr<DirectShow::VideoNode> node;
    int count = 0;
    for (const std::string &path : m_backend->NodePaths()) {
        int error = 0;
        std::unique_ptr<DirectShow::VideoNode> candidate = m_backend->OpenNode(path, error);
        std::string name;
        if (!candidate || !DirectShow::QueryCaptureName(*candidate, name))
            continue;
        if (count == index)
            node = std::move(candidate);
        ++count;
    }
    m_deviceCount = count;
    if (!node)
        return false;

    // Every (format, size) the node offers that this grabber converts.
    struct Offer {
        uint32_t format;
        int width, height;
    };
    std::vector<Offer> offers;
    for (uint32_t f = 0;; ++f) {
        v4l2_fmtdesc desc = {};
        desc.index = f;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (node->EnumFormat(desc) != 0)
            break;
        if (!Supported(desc.pixelformat))
            continue;
        for (uint32_t s = 0;; ++s) {
            v4l2_frmsizeenum size = {};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (node->EnumFrameSizes(size) != 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                offers.push_back({desc.pixelformat, int(size.discrete.width), int(size.discrete.height)});
            } else {
                const int w = std::clamp<int>(RequestedWidth, int(size.stepwise.min_width), int(size.stepwise.max_width));
                const int h = std::clamp<int>(RequestedHeight, int(size.stepwise.min_height), int(size.stepwise.max_height));
                offers.push_back({desc.pixelformat, w, h});
                break;
            }
        }
    }
    std::vector<std::pair<int, int>> sizes;
    for (const Offer &offer : offers)
        sizes.emplace_back(offer.width, offer.height);
    int width = 0, height = 0;
    if (!ClosestSize(sizes, RequestedWidth, RequestedHeight, width, height))
        return false;
    uint32_t format = 0;
    for (uint32_t preferred : Preferred) {
        for (const Offer &offer : offers)
            if (offer.format == preferred && offer.width == width && offer.height == height)
                format = preferred;
        if (format)
            break;
    }

    v4l2_format fmt = {};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = uint32_t(width);
    fmt.fmt.pix.height = uint32_t(height);
    fmt.fmt.pix.pixelformat = format;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (node->SetFormat(fmt) != 0 || !Supported(fmt.fmt.pix.pixelformat))
        return false;
    Device &device = *m_devices[index];
    // What the node will deliver, which may differ from the request.
    device.width = int(fmt.fmt.pix.width);
    device.height = int(fmt.fmt.pix.height);
    device.pixelFormat = fmt.fmt.pix.pixelformat;
    const int packedBytes = device.pixelFormat == V4L2_PIX_FMT_RGB24 ? 3 : 2;
    device.stride = std::max<int>(int(fmt.fmt.pix.bytesperline), device.width * packedBytes);
    if (device.width <= 0 || device.height <= 0 || device.width > 8192 || device.height > 8192)
        return false;
    if (node->StartStreaming() != 0)
        return false;
    device.node = std::move(node);
    device.pixels.assign(size_t(device.width) * size_t(device.height) * 3, 0);
    device.everFrame = false;
    device.newFrame = false;
    device.running = true;
    device.thread = std::thread([&device] { device.Run(); });
    device.ready = true;
    return true;
}

// A camera whose thread gave up is set up no more: nothing would come from it.
bool FrameGrabber::IsDeviceSetup(int index) const
{
    if (index < 0 || index >= MaxDevices || index >= m_deviceCount || !m_devices[index]->ready)
        return false;
    Device &device = *m_devices[index];
    std::lock_guard<std::mutex> lock(device.mutex);
    return !device.ended;
}

unsigned char *FrameGrabber::GetPixels(int index, bool swapRedBlue, bool flipVertical, int waitMs)
{
    if (index < 0 || index >= MaxDevices)
        return nullptr;
    Device &device = *m_devices[index];
    if (!device.ready)
        return nullptr;
    std::unique_lock<std::mutex> lock(device.mutex);
    // A bounded wait: a camera that stops must not hold the painting thread.
    if (device.frameCv.wait_for(lock, std::chrono::milliseconds(waitMs), [&device] { return device.newFrame || device.ended; }) &&
        device.newFrame && device.frame.size() == device.pixels.size()) {
        ProcessPixels(device.frame.data(), device.pixels.data(), device.width, device.height, swapRedBlue, flipVertical);
        device.newFrame = false;
        device.everFrame = true;
    }
    return device.everFrame ? device.pixels.data() : nullptr;
}

void FrameGrabber::StopDevice(int index)
{
    if (index < 0 || index >= MaxDevices)
        return;
    m_devices[index] = std::make_unique<Device>();   // the old record stops and joins its thread
}

int FrameGrabber::GetWidth(int index) const { return IsDeviceSetup(index) ? m_devices[index]->width : 0; }
int FrameGrabber::GetHeight(int index) const { return IsDeviceSetup(index) ? m_devices[index]->height : 0; }
int FrameGrabber::GetSize(int index) const
{
    return IsDeviceSetup(index) ? m_devices[index]->width * m_devices[index]->height * 3 : 0;
}

void FrameGrabber::ProcessPixels(const unsigned char *src, unsigned char *dst, int width, int height, bool swapRedBlue,
                                 bool flipVertical)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        const unsigned char *from = src + size_t(flipVertical ? height - 1 - y : y) * rowBytes;
        unsigned char *to = dst + size_t(y) * rowBytes;
        if (!swapRedBlue) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
}

bool FrameGrabber::ClosestSize(const std::vector<std::pair<int, int>> &sizes, int width, int height, int &outWidth,
                               int &outHeight)
{
    int best = -1;
    for (const auto &size : sizes) {
        const int distance = std::abs(size.first - width) + std::abs(size.second - height);
        if (best < 0 || distance < best) {
            best = distance;
            outWidth = size.first;
            outHeight = size.second;
        }
        if (distance == 0)
            break;
    }
    return best >= 0;
}

void FrameGrabber::YuyvToRgb(const unsigned char *src, int stride, int width, int height, unsigned char *dst)
{
    const uint8_t *planes[4] = {src, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    ScaleToRgb(AV_PIX_FMT_YUYV422, planes, strides, width, height, dst);
}
