/*
 * Runs up to twenty camera slots, each with its own capture thread, and hands the newest picture
 * of a slot to the caller as 24-bit pixels. Setup picks the node, then input, standard, size and
 * pixel format, fills the slot's Device record and starts the thread. That thread converts frames
 * in Run and swaps them into the record under its mutex, where GetPixels copies them out to a
 * second buffer the caller reads. Size and pixel format are written before the thread starts and
 * stay fixed while it runs, so both sides read them without the lock. Stopping joins the thread
 * before the node and decoder it uses are released.
 */
#include "detection/framegrabber.h"

#include "detection/detectionlog.h"
#include "detection/frameconverter.h"

#include <platform/capture/devicelisting.h>
#include <platform/capture/videobackend.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

// Handed to NextFrame as its wait, so a silent camera still lets the capture loop look at its stop
// flag about ten times a second.
constexpr int FrameWaitMs = 100;
constexpr int ReopenPauseMs = 100;
constexpr int PollingFirstFrameMs = 2000;
// One less than a row of m_names, which leaves room for the terminating zero.
constexpr size_t DeviceNameBytes = 255;

// The input-switch connector of each connection: composite, S-video, tuner, USB, 1394.
constexpr int ConnectorOfConnection[] = {2, 3, 1, 11, 10};

// The analogue standards by position, as VideoStandardCount lists them.
constexpr v4l2_std_id VideoStandards[FrameGrabber::VideoStandardCount] = {
    V4L2_STD_NTSC_M,  V4L2_STD_PAL_B,   V4L2_STD_PAL_D,   V4L2_STD_PAL_G,   V4L2_STD_PAL_H,    V4L2_STD_PAL_I,
    V4L2_STD_PAL_M,   V4L2_STD_PAL_N,   V4L2_STD_PAL_Nc,  V4L2_STD_SECAM_B, V4L2_STD_SECAM_D,  V4L2_STD_SECAM_G,
    V4L2_STD_SECAM_H, V4L2_STD_SECAM_K, V4L2_STD_SECAM_K1, V4L2_STD_SECAM_L, V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_443,
};

// Switches the node to its first input of that connector; false when it has none (webcams have
// one camera input and no switch).
bool RouteInput(DirectShow::VideoNode &node, int connector)
{
    std::vector<v4l2_input> inputs = DirectShow::EnumerateInputs(node);
    for (size_t i = 0; i < inputs.size(); ++i) {
        v4l2_input &input = inputs[i];
        // The driver fills a fixed array; the last byte is forced to zero before the name is read
        // as a C string.
        input.name[sizeof input.name - 1] = 0;
        if (FrameGrabber::PhysicalConnectorOfInput(input.type, reinterpret_cast<const char *>(input.name)) != connector)
            continue;
        // The position in the list is used as the input number, so the list has to keep the
        // driver's order without gaps.
        const int error = node.SetInput(int(i));
        if (error != 0)
            qCWarning(lcDetection) << "camera input" << i << "not selected:" << error;
        // The first matching input decides: when it cannot be selected, later inputs of the same
        // connector are not tried.
        return error == 0;
    }
    return false;
}

// Whether the node's current input offers the standard: the union of what VIDIOC_ENUMSTD lists.
bool OffersStandard(DirectShow::VideoNode &node, v4l2_std_id wanted)
{
    v4l2_std_id offered = 0;
    for (const v4l2_standard &standard : DirectShow::EnumerateStandards(node))
        offered |= standard.id;
    // Each wanted bit has to be offered. A card that lists PAL B and G as one entry passes for
    // either of them. Zero would satisfy the mask test by itself, hence the separate check.
    return wanted != 0 && (offered & wanted) == wanted;
}

} // namespace

// The record of one slot. It lives on the heap and its thread refers to it by address, so it may
// be destroyed only after the thread is joined, which the destructor sees to.
struct FrameGrabber::Device {
    std::shared_ptr<DirectShow::VideoBackend> backend;
    std::string path;         // where the node was found, for reopening it
    std::unique_ptr<DirectShow::VideoNode> node;
    std::thread thread;
    std::atomic<bool> running{false};
    int width = 0;
    int height = 0;
    int stride = 0;           // bytesperline: of the first plane, the others scaled from it
    uint32_t pixelFormat = 0;
    bool ready = false;
    int64_t frameInterval = 0;      // 100 ns units, as the node answered at set-up
    int64_t requestedFrameTime = -1;   // 100 ns units; -1: the node's own rate
    int physicalConnector = 2;
    int connection = 0;
    bool useCrossbar = false;
    int videoStandard = -1;           // position in the standards table, once chosen
    bool specificStandard = false;
    int requestedWidth = 0, requestedHeight = 0;   // of the last set-up
    std::atomic<bool> autoReconnect{false};
    std::atomic<int> framesBeforeReconnect{0};
    std::atomic<uint64_t> frameCount{0};

    std::mutex mutex;         // guards frame, newFrame and ended
    std::condition_variable frameCv;
    bool ended = false;       // the capture thread gave up: no frame will come
    std::vector<uint8_t> frame;   // newest converted frame, width x height x 3
    bool newFrame = false;
    bool everFrame = false;   // GUI thread: the pixel buffer holds a frame
    // What GetPixels returns. The capture thread does not touch it, so the caller can read it
    // without a lock until the next GetPixels, set-up or stop of the slot.
    std::vector<uint8_t> pixels;

    // Opened by the first compressed frame, kept from then on, even across a reopened node, and
    // freed in Stop.
    AVCodecContext *decoder = nullptr;
    FrameConverter converter;   // capture thread

    ~Device() { Stop(); }

    // Can be called on a slot that was never started or is already stopped. The connection,
    // standard, rate and requested size stay in the record, which is what lets SetVideoStandard
    // stop a slot and set it up again as it was.
    void Stop()
    {
        // Flag first, then join, then release: until the join returns, the thread may be inside
        // NextFrame, the decoder or Reopen, which replaces the node itself.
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
        // Sized for the negotiated picture, 640 x 480 x 3 = 921600 bytes for example. Run passes
        // the same vector each time, so later frames reuse its storage.
        rgb.resize(size_t(width) * size_t(height) * 3);
        if (FrameConverter::IsCompressed(pixelFormat))
            return DecodeJpeg(captured, rgb);
        return converter.FromV4l2(pixelFormat, captured.data, captured.size, width, height, stride, rgb.data());
    }

    bool DecodeJpeg(const DirectShow::CapturedFrame &captured, std::vector<uint8_t> &rgb)
    {
        if (!decoder) {
            const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (!decoder || avcodec_open2(decoder, codec, nullptr) < 0) {
                // Leaves the pointer null after a failed open, so the next frame tries again
                // instead of using a half-made context.
                avcodec_free_context(&decoder);
                return false;
            }
        }
        AVPacket *packet = av_packet_alloc();
        AVFrame *picture = av_frame_alloc();
        bool ok = false;
        // The data is copied into a packet of FFmpeg's own because decoders may read a little past
        // the end, and av_new_packet allocates that padding.
        if (packet && picture && av_new_packet(packet, int(captured.size)) >= 0) {
            std::memcpy(packet->data, captured.data, captured.size);
            // One packet has to give one picture at once; if the decoder asks for more input, the
            // frame is dropped. So is a picture of another size, since rgb was sized for width x
            // height.
            if (avcodec_send_packet(decoder, packet) >= 0 && avcodec_receive_frame(decoder, picture) >= 0 &&
                picture->width == width && picture->height == height)
                ok = converter.FromPlanes(AVPixelFormat(picture->format), picture->data, picture->linesize, width,
                                          height, rgb.data());
        }
        // Both free functions accept null, so this also serves when one of the allocations failed.
        av_frame_free(&picture);
        av_packet_free(&packet);
        return ok;
    }

    // Asks the node for the negotiated format (and the requested rate) and starts it.
    bool StartOn(DirectShow::VideoNode &on)
    {
        v4l2_format fmt = {};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = uint32_t(width);
        fmt.fmt.pix.height = uint32_t(height);
        fmt.fmt.pix.pixelformat = pixelFormat;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // Drivers answer a format they cannot do with a near one instead of an error, so the reply
        // is compared. Setup can adopt a different answer, but here the buffers and the caller
        // already depend on the old size.
        if (on.SetFormat(fmt) != 0 || int(fmt.fmt.pix.width) != width || int(fmt.fmt.pix.height) != height ||
            fmt.fmt.pix.pixelformat != pixelFormat)
            return false;
        // After the format, because changing the format may change the frame rate, and before
        // streaming starts.
        ApplyFrameTime(on);
        return on.StartStreaming() == 0;
    }

    void ApplyFrameTime(DirectShow::VideoNode &on)
    {
        v4l2_streamparm parm = {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (requestedFrameTime > 0) {
            // The rate travels as a fraction of a second: 30 frames per second was stored as
            // 333333, which becomes 333333/10000000.
            parm.parm.capture.timeperframe.numerator = uint32_t(requestedFrameTime);
            parm.parm.capture.timeperframe.denominator = 10000000;
            // A refusal is not fatal: the camera then runs at its own rate, and the query below
            // tells which one that is.
            on.SetParm(parm);
        }
        parm = {};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const v4l2_fract &tpf = parm.parm.capture.timeperframe;
        // A reply of 1001/30000 gives 1001 x 10000000 / 30000 = 333666. The product exceeds 32
        // bits, hence the wide type. With no usable reply the earlier value stays.
        if (on.GetParm(parm) == 0 && tpf.denominator != 0)
            frameInterval = int64_t(tpf.numerator) * 10000000 / tpf.denominator;
    }

    // The capture thread's way back to a device that went away or fell silent: open it again by
    // its path until it streams or the slot is stopped.
    bool Reopen()
    {
        // The old handle is closed before the path is opened again, since a node that is still
        // streaming through one handle refuses a new format on another.
        if (node)
            node->StopStreaming();
        node.reset();
        while (running) {
            int error = 0;
            std::unique_ptr<DirectShow::VideoNode> candidate = backend ? backend->OpenNode(path, error) : nullptr;
            if (candidate && StartOn(*candidate)) {
                // Stored only once it streams. When the slot is stopped first, node stays null and
                // Run leaves its loop without using it.
                node = std::move(candidate);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(ReopenPauseMs));
        }
        return false;
    }

    // The body of the capture thread. It ends when running is cleared, or when the node fails
    // while reconnecting is off.
    void Run()
    {
        // Two buffers: rgb takes the converted picture, top row first and red first; dib takes the
        // same picture in the stored layout.
        std::vector<uint8_t> rgb;
        std::vector<uint8_t> dib;
        int silentWaits = 0;
        while (running) {
            DirectShow::CapturedFrame captured;
            const int result = node->NextFrame(captured, FrameWaitMs);
            // The wait ran out without a frame, which is not an error in itself.
            if (result == -EAGAIN) {
                const int limit = framesBeforeReconnect;
                // With a limit of 5, the fifth silent wait in a row, about half a second, reopens
                // the device. Waits are counted only while reconnecting is on, and a limit of zero
                // or less means silence is waited out for good.
                if (autoReconnect && limit > 0 && ++silentWaits >= limit) {
                    silentWaits = 0;
                    if (!Reopen())
                        break;   // no frame will come
                }
                continue;
            }
            if (result != 0) {
                qCWarning(lcDetection) << "camera stopped delivering frames:" << result;
                // Reopen returns false only after a stop was requested, so with reconnecting on,
                // an error does not end the slot by itself.
                if (autoReconnect && Reopen())
                    continue;
                break;
            }
            // Any delivered frame counts as a sign of life, even one that fails to convert and is
            // dropped below.
            silentWaits = 0;
            if (!captured.data || !Convert(captured, rgb))
                continue;
            dib.resize(rgb.size());
            // Swapped and flipped into blue first, bottom row first. Both operations undo
            // themselves, so a caller who passes true for both in GetPixels gets back red first,
            // top row first.
            FrameGrabber::ProcessPixels(rgb.data(), dib.data(), width, height, true, true);
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A swap keeps the lock short, and the buffer that comes back is reused for the
                // next frame. A picture nobody fetched is replaced, so readers get the newest one
                // and there is no queue.
                frame.swap(dib);
                newFrame = true;
                ++frameCount;
            }
            frameCv.notify_all();
        }
        if (running) {   // the camera gave up, not a stop: no frame will come
            {
                std::lock_guard<std::mutex> lock(mutex);
                ended = true;
            }
            frameCv.notify_all();
        }
    }
};

FrameGrabber::FrameGrabber(std::shared_ptr<DirectShow::VideoBackend> backend)
    : m_backend(backend ? std::move(backend) : DirectShow::CurrentVideoBackend())
{
    // Each slot has a record from the start, and StopDevice puts a new one in place, so code that
    // has checked the index need not test for null.
    for (auto &device : m_devices)
        device = std::make_unique<Device>();
}

// Defined here because destroying the records needs the complete Device type, which the header
// only declares.
FrameGrabber::~FrameGrabber() = default;

bool FrameGrabber::SetupDevice(int index) { return Setup(index, RequestedWidth, RequestedHeight); }

bool FrameGrabber::SetupDevice(int index, int width, int height) { return Setup(index, width, height); }

bool FrameGrabber::SetupDevice(int index, int connection)
{
    return SetupDevice(index, RequestedWidth, RequestedHeight, connection);
}

bool FrameGrabber::SetupDevice(int index, int width, int height, int connection)
{
    // The range check also protects the lookup in ConnectorOfConnection below.
    if (index < 0 || index >= MaxDevices || connection < Composite || connection > Ieee1394)
        return false;
    Device &device = *m_devices[index];
    // Tested before anything is written, so a refused call leaves the choices of a running slot as
    // they were.
    if (device.ready)
        return false;
    device.physicalConnector = ConnectorOfConnection[connection];
    device.connection = connection;
    device.useCrossbar = true;
    return Setup(index, width, height);
}

bool FrameGrabber::Setup(int index, int requestedWidth, int requestedHeight)
{
    if (index < 0 || index >= MaxDevices || m_devices[index]->ready || !m_backend || requestedWidth <= 0 ||
        requestedHeight <= 0)
        return false;
    // From here on SetUseCallback has no effect, even when this set-up fails further down.
    m_callbackChoiceLocked = true;
    // The capture nodes in the backend's order; index counts only nodes that capture video.
    std::unique_ptr<DirectShow::VideoNode> node;
    std::string nodePath, nodeName;
    int count = 0;
    // The loop goes on after the match because the total becomes the device count. If the second
    // of three nodes does not capture video, index 1 is the third path.
    for (const std::string &path : m_backend->NodePaths()) {
        int error = 0;
        std::unique_ptr<DirectShow::VideoNode> candidate = m_backend->OpenNode(path, error);
        std::string name;
        if (!candidate || !DirectShow::QueryCaptureName(*candidate, name))
            continue;
        if (count == index) {
            node = std::move(candidate);
            nodePath = path;
            nodeName = name;
        }
        ++count;
    }
    m_deviceCount = count;
    if (!node)
        return false;
    // Input and standard come before the format: a standard decides the sizes a card offers.
    Device &chosen = *m_devices[index];
    // The result is not needed: a device without such an input stays on its current one.
    if (chosen.useCrossbar)
        RouteInput(*node, chosen.physicalConnector);
    // Follows the input switch because the standards on offer belong to the current input. The
    // table lookup is in range, since SetVideoStandard sets the flag and a checked position
    // together.
    if (chosen.specificStandard && OffersStandard(*node, VideoStandards[chosen.videoStandard])) {
        if (const int error = node->SetStd(VideoStandards[chosen.videoStandard]))
            qCWarning(lcDetection) << "camera standard not set:" << error;
    }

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
        if (!FrameConverter::Converts(desc.pixelformat))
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
                // A range is described by a single entry, so the request is clamped into it: 100
                // wide against 160 to 1920 becomes 160. Steps are not applied here; the driver may
                // round, and the size it answers to SetFormat is the one used.
                const int w = std::clamp<int>(requestedWidth, int(size.stepwise.min_width), int(size.stepwise.max_width));
                const int h = std::clamp<int>(requestedHeight, int(size.stepwise.min_height), int(size.stepwise.max_height));
                offers.push_back({desc.pixelformat, w, h});
                break;
            }
        }
    }
    std::vector<std::pair<int, int>> sizes;
    for (const Offer &offer : offers)
        sizes.emplace_back(offer.width, offer.height);
    int width = 0, height = 0;
    // Size is settled before format. A 640 x 480 offered only as MJPEG wins over an 800 x 600 in a
    // preferred format. With no offer at all the set-up fails here.
    if (!ClosestSize(sizes, requestedWidth, requestedHeight, width, height))
        return false;
    uint32_t format = 0;
    for (const uint32_t preferred : FrameConverter::PreferredFormats()) {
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
    // The driver may answer with another format or size; it is accepted as long as the converter
    // can read that format.
    if (node->SetFormat(fmt) != 0 || !FrameConverter::Converts(fmt.fmt.pix.pixelformat))
        return false;
    Device &device = *m_devices[index];
    // What the node will deliver, which may differ from the request.
    device.width = int(fmt.fmt.pix.width);
    device.height = int(fmt.fmt.pix.height);
    device.pixelFormat = fmt.fmt.pix.pixelformat;
    // Some drivers report no line length, or too short a one. For YUYV at 640 wide the floor is
    // 640 x 2 = 1280 bytes, while a padded 1344 is kept.
    device.stride =
        std::max<int>(int(fmt.fmt.pix.bytesperline), FrameConverter::MinimumLine(device.pixelFormat, device.width));
    // The upper bound also keeps byte counts within an int: 8192 x 8192 x 3 is 201326592, which
    // GetSize relies on.
    if (device.width <= 0 || device.height <= 0 || device.width > 8192 || device.height > 8192)
        return false;
    device.ApplyFrameTime(*node);
    if (node->StartStreaming() != 0)
        return false;
    // All that follows up to the thread's start is written while no capture thread exists, so it
    // needs no lock.
    device.backend = m_backend;
    device.path = nodePath;
    std::memset(m_names[index], 0, sizeof m_names[index]);
    // The row was zeroed first, so a name cut at 255 bytes still ends in a zero.
    std::memcpy(m_names[index], nodeName.data(), std::min(nodeName.size(), DeviceNameBytes));
    device.node = std::move(node);
    // Exactly the size of a converted frame; GetPixels compares the two before it copies.
    device.pixels.assign(size_t(device.width) * size_t(device.height) * 3, 0);
    device.everFrame = false;
    device.newFrame = false;
    // A record can be set up again after SetVideoStandard stopped it; a flag left over from the
    // earlier run would make the slot count as not set up.
    device.ended = false;
    device.requestedWidth = requestedWidth;
    device.requestedHeight = requestedHeight;
    device.frameCount = 0;
    // Set before the thread starts, or Run could find it false and return at once.
    device.running = true;
    device.thread = std::thread([&device] { device.Run(); });
    device.ready = true;
    if (!m_useCallback) {
        // Polling: the set-up returns once the device has buffered its first frame (bounded).
        std::unique_lock<std::mutex> lock(device.mutex);
        // Running out of time is not a failure: the set-up still succeeds, and GetPixels returns
        // null until a frame comes.
        device.frameCv.wait_for(lock, std::chrono::milliseconds(PollingFirstFrameMs),
                                [&device] { return device.frameCount > 0; });
    }
    return true;
}

bool FrameGrabber::SetVideoStandard(int index, int position)
{
    if (!IsDeviceSetup(index) || position < 0 || position >= VideoStandardCount)
        return false;
    Device &device = *m_devices[index];
    // Recorded for Setup, which applies it after the input switch; Stop leaves both fields alone.
    device.videoStandard = position;
    device.specificStandard = true;
    const v4l2_std_id wanted = VideoStandards[position];
    // Asked on a node of its own: the running one belongs to the capture thread.
    int error = 0;
    std::unique_ptr<DirectShow::VideoNode> probe = device.backend->OpenNode(device.path, error);
    if (!probe || !OffersStandard(*probe, wanted))
        return false;
    v4l2_std_id current = 0;
    // Already in force, so the capture goes on without a gap.
    if (probe->GetStd(current) == 0 && current == wanted)
        return true;
    probe.reset();
    device.Stop();
    // When this fails the slot stays stopped, and the caller has to set it up again.
    if (!Setup(index, device.requestedWidth, device.requestedHeight))
        return false;
    probe = device.backend->OpenNode(device.path, error);
    // Setup merely logs a standard the driver refused, so success is judged by reading it back.
    return probe && probe->GetStd(current) == 0 && current == wanted;
}

uint64_t FrameGrabber::VideoStandardId(int position)
{
    return position >= 0 && position < VideoStandardCount ? VideoStandards[position] : 0;
}

int FrameGrabber::PhysicalConnectorOfInput(uint32_t type, const char *name)
{
    if (type == V4L2_INPUT_TYPE_TUNER)
        return 1;
    // V4L2 reports composite and S-video sockets with the same type as webcams, so beyond the
    // tuner only the name can tell them apart.
    if (type != V4L2_INPUT_TYPE_CAMERA || !name)
        return 0;
    std::string lower(name);
    // Through unsigned char, because tolower is undefined for negative values, which bytes above
    // 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto has = [&lower](const char *text) { return lower.find(text) != std::string::npos; };
    // The order decides for names that mention several: "Composite/S-Video" gives 3.
    if (has("s-video") || has("svideo") || has("s video"))
        return 3;
    if (has("composite") || has("cvbs"))
        return 2;
    if (has("1394") || has("firewire"))
        return 10;
    if (has("usb"))
        return 11;
    // A plain "Camera 1" ends here. No connection maps to 0, so RouteInput does not select such an
    // input.
    return 0;
}

void FrameGrabber::SetUseCallback(bool useCallback)
{
    if (m_callbackChoiceLocked)
        return;
    m_useCallback = useCallback;
    m_callbackChoiceLocked = true;
}

void FrameGrabber::SetIdealFramerate(int index, int fps)
{
    if (index < 0 || index >= MaxDevices || m_devices[index]->ready || fps <= 0)
        return;
    // Whole division: 30 gives 333333. Above ten million frames per second the result is 0, which
    // ApplyFrameTime takes as no request.
    m_devices[index]->requestedFrameTime = 10000000 / fps;
}

void FrameGrabber::SetAutoReconnect(int index, bool reconnect, int framesBeforeReconnect)
{
    if (index < 0 || index >= MaxDevices)
        return;
    // Both are atomics that the capture thread reads as it runs, so a change also reaches a slot
    // already capturing. StopDevice resets them with the record.
    m_devices[index]->framesBeforeReconnect = framesBeforeReconnect;
    m_devices[index]->autoReconnect = reconnect;
}

const char *FrameGrabber::GetDeviceName(int index) const
{
    if (index < 0 || index >= MaxDevices)
        return nullptr;
    return m_names[index];
}

int FrameGrabber::GetPhysicalConnector(int index) const
{
    return index >= 0 && index < MaxDevices ? m_devices[index]->physicalConnector : 0;
}

int64_t FrameGrabber::GetFrameInterval(int index) const
{
    return IsDeviceSetup(index) ? m_devices[index]->frameInterval : 0;
}

uint64_t FrameGrabber::GetFrameCount(int index) const
{
    // Needs no running slot: the count can still be read after the camera gave up, and returns to
    // zero with a new set-up or StopDevice.
    return index >= 0 && index < MaxDevices ? m_devices[index]->frameCount.load() : 0;
}

QDialog *FrameGrabber::CreateSettingsWindow(int index, QWidget *parent)
{
    if (!IsDeviceSetup(index))
        return nullptr;
    const Device &device = *m_devices[index];
    // A node of its own: V4L2 lets controls change on a second open while the first streams.
    int error = 0;
    // Shared, because each control's handler keeps a copy; the node stays open as long as the
    // window's handlers exist.
    std::shared_ptr<DirectShow::VideoNode> controls = device.backend->OpenNode(device.path, error);
    if (!controls)
        return nullptr;
    auto *window = new QDialog(parent);
    window->setObjectName(QStringLiteral("FrameGrabberSettings"));
    window->setWindowTitle(QString::fromUtf8(m_names[index]));
    auto *form = new QFormLayout(window);
    // With this flag the driver answers with the first control whose id is above the given one, so
    // the walk starts from 0 and needs no list of ids.
    uint32_t next = V4L2_CTRL_FLAG_NEXT_CTRL;
    // The cap ends the walk even if a driver keeps answering.
    for (int guard = 0; guard < 256; ++guard) {
        v4l2_queryctrl query = {};
        query.id = next;
        if (controls->QueryControl(query) != 0)
            break;
        // Advanced before any skip below, otherwise a disabled control would be asked for again on
        // each round.
        next = query.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        if (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY))
            continue;
        // The length is bounded by the array, as a name may fill it without a terminating zero.
        const QString label = QString::fromUtf8(reinterpret_cast<const char *>(query.name),
                                                int(strnlen(reinterpret_cast<const char *>(query.name), sizeof query.name)));
        v4l2_control current = {};
        current.id = query.id;
        const int value = controls->GetControl(current) == 0 ? current.value : query.default_value;
        const uint32_t id = query.id;
        if (query.type == V4L2_CTRL_TYPE_BOOLEAN) {
            auto *box = new QCheckBox(window);
            box->setObjectName(label);
            // Here and for the other widgets the value is set before the signal is connected, so
            // building the window writes nothing to the camera.
            box->setChecked(value != 0);
            QObject::connect(box, &QCheckBox::toggled, window, [controls, id](bool on) {
                v4l2_control set = {};
                set.id = id;
                set.value = on ? 1 : 0;
                controls->SetControl(set);
            });
            form->addRow(label, box);
        } else if (query.type == V4L2_CTRL_TYPE_INTEGER) {
            auto *slider = new QSlider(Qt::Horizontal, window);
            slider->setObjectName(label);
            // The range goes first: a slider starts at 0 to 99 and would cut a value of 128 down
            // to 99.
            slider->setRange(query.minimum, query.maximum);
            slider->setSingleStep(std::max(1, query.step));
            slider->setValue(value);
            QObject::connect(slider, &QSlider::valueChanged, window, [controls, id](int changed) {
                v4l2_control set = {};
                set.id = id;
                set.value = changed;
                controls->SetControl(set);
            });
            form->addRow(label, slider);
        } else if (query.type == V4L2_CTRL_TYPE_MENU || query.type == V4L2_CTRL_TYPE_INTEGER_MENU) {
            // The items the device has; the indexes it skips answer VIDIOC_QUERYMENU with an error.
            auto *choices = new QComboBox(window);
            choices->setObjectName(label);
            for (int item = query.minimum; item <= query.maximum && item - query.minimum < 256; ++item) {
                v4l2_querymenu menu = {};
                menu.id = id;
                menu.index = uint32_t(item);
                if (controls->QueryMenu(menu) != 0)
                    continue;
                // An integer menu carries a number in the place where an ordinary menu has its
                // text.
                const QString text = query.type == V4L2_CTRL_TYPE_MENU
                                         ? QString::fromUtf8(reinterpret_cast<const char *>(menu.name),
                                                             int(strnlen(reinterpret_cast<const char *>(menu.name),
                                                                         sizeof menu.name)))
                                         : QString::number(qlonglong(menu.value));
                // The device's own index goes along as item data, because skipped items shift the
                // rows: with items 0, 1 and 3, row 2 stands for 3.
                choices->addItem(text, item);
            }
            if (choices->count() == 0) {
                // Deleted by hand, since it is already a child of the window and would otherwise
                // stay in it without a row.
                delete choices;
                continue;
            }
            // A current value missing from the list gives -1, and the first row is shown instead.
            choices->setCurrentIndex(std::max(0, choices->findData(value)));
            QObject::connect(choices, QOverload<int>::of(&QComboBox::currentIndexChanged), window,
                             [controls, id, choices](int position) {
                                 v4l2_control set = {};
                                 set.id = id;
                                 set.value = choices->itemData(position).toInt();
                                 controls->SetControl(set);
                             });
            form->addRow(label, choices);
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    form->addRow(buttons);
    return window;
}

bool FrameGrabber::ShowSettingsWindow(int index, QWidget *parent)
{
    QDialog *window = CreateSettingsWindow(index, parent);
    if (!window)
        return false;
    window->exec();
    // Takes the handlers with it, and so closes the node opened for the controls.
    delete window;
    return true;
}

// A camera whose thread gave up is set up no more: nothing would come from it.
bool FrameGrabber::IsDeviceSetup(int index) const
{
    if (index < 0 || index >= MaxDevices || index >= m_deviceCount || !m_devices[index]->ready)
        return false;
    Device &device = *m_devices[index];
    // The capture thread writes ended, hence the lock. The mutex is not recursive, so this must
    // not be called by code that already holds it.
    std::lock_guard<std::mutex> lock(device.mutex);
    return !device.ended;
}

unsigned char *FrameGrabber::GetPixels(int index, bool swapRedBlue, bool flipVertical, int waitMs)
{
    if (index < 0 || index >= MaxDevices)
        return nullptr;
    Device &device = *m_devices[index];
    // Asks only for ready, unlike IsDeviceSetup, so the last picture can still be fetched after
    // the camera gave up.
    if (!device.ready)
        return nullptr;
    std::unique_lock<std::mutex> lock(device.mutex);
    // A bounded wait: a camera that stops must not hold the painting thread. Polling takes what
    // is buffered without waiting.
    const int wait = m_useCallback ? waitMs : 0;
    // Also wakes when the thread gives up, so the caller does not sit out the whole wait. With a
    // wait of 0 the condition is simply tested once.
    if (device.frameCv.wait_for(lock, std::chrono::milliseconds(wait),
                                [&device] { return device.newFrame || device.ended; }) &&
        device.newFrame && device.frame.size() == device.pixels.size()) {
        // The flags apply to the stored layout, blue first and bottom row first. The lock is held
        // during the copy so the capture thread cannot swap the frame away under it.
        ProcessPixels(device.frame.data(), device.pixels.data(), device.width, device.height, swapRedBlue, flipVertical);
        device.newFrame = false;
        device.everFrame = true;
    }
    // Without a new frame this is the previous picture, still in the colour order and row order of
    // the call that copied it.
    return device.everFrame ? device.pixels.data() : nullptr;
}

void FrameGrabber::StopDevice(int index)
{
    if (index < 0 || index >= MaxDevices)
        return;
    // The slot's rate, reconnect, connection and standard choices go back to their defaults, and a
    // pointer obtained from GetPixels is no longer valid.
    m_devices[index] = std::make_unique<Device>();   // the old record stops and joins its thread
}

int FrameGrabber::GetWidth(int index) const { return IsDeviceSetup(index) ? m_devices[index]->width : 0; }
int FrameGrabber::GetHeight(int index) const { return IsDeviceSetup(index) ? m_devices[index]->height : 0; }
int FrameGrabber::GetSize(int index) const
{
    return IsDeviceSetup(index) ? m_devices[index]->width * m_devices[index]->height * 3 : 0;
}

// The two buffers must not overlap: flipping in place would overwrite rows before they are read.
void FrameGrabber::ProcessPixels(const unsigned char *src, unsigned char *dst, int width, int height, bool swapRedBlue,
                                 bool flipVertical)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        // With 480 rows and flipping on, output row 0 reads source row 479 and row 479 reads row
        // 0.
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
        // For a request of 640 x 480, 800 x 600 is 160 + 120 = 280 away and 320 x 240 is 560 away,
        // so the first is taken. On a tie the earlier entry stays.
        const int distance = std::abs(size.first - width) + std::abs(size.second - height);
        if (best < 0 || distance < best) {
            best = distance;
            outWidth = size.first;
            outHeight = size.second;
        }
        if (distance == 0)
            break;
    }
    // An empty list leaves both outputs untouched.
    return best >= 0;
}

void FrameGrabber::YuyvToRgb(const unsigned char *src, int stride, int width, int height, unsigned char *dst)
{
    const uint8_t *planes[4] = {src, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    // A converter for this one call: its scaling context is not kept, whereas a capturing slot
    // reuses the one in its record.
    FrameConverter().FromPlanes(AV_PIX_FMT_YUYV422, planes, strides, width, height, dst);
}
