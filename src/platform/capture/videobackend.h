#pragma once
// The V4L2 layer under the capture code: where the capture nodes are, and the handful of V4L2
// requests the listing and the capture path make on one node. The real backend talks to
// /dev/video*; test-pattern devices and test fakes answer the same requests. Free of Qt.

#include <linux/videodev2.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DirectShow {

// One frame (or, for a transport-stream device, one chunk of the stream) dequeued from a node.
// data stays valid until the next NextFrame or StopStreaming on the node.
struct CapturedFrame {
    const uint8_t *data = nullptr;
    size_t size = 0;
    bool hasTimestamp = false;
    int64_t timestamp = 0;   // 100 ns units, monotonic
};

// An open capture node. Every call answers 0 or a negative errno, like the ioctl it stands for.
// One thread at a time.
class VideoNode {
public:
    virtual ~VideoNode() = default;
    virtual int QueryCap(v4l2_capability &cap) = 0;
    virtual int EnumFormat(v4l2_fmtdesc &desc) = 0;              // desc.index and desc.type set
    virtual int EnumFrameSizes(v4l2_frmsizeenum &size) = 0;       // index, pixel_format set
    virtual int EnumFrameIntervals(v4l2_frmivalenum &ival) = 0;   // index, pixel_format, size set
    virtual int GetFormat(v4l2_format &format) = 0;
    virtual int SetFormat(v4l2_format &format) = 0;               // the node may adjust it
    virtual int GetParm(v4l2_streamparm &parm) = 0;
    virtual int SetParm(v4l2_streamparm &parm) = 0;
    virtual int QueryControl(v4l2_queryctrl &control) = 0;        // id set (may carry NEXT_CTRL)
    virtual int GetControl(v4l2_control &control) = 0;
    virtual int SetControl(v4l2_control &control) = 0;
    // One item of a menu control (VIDIOC_QUERYMENU, id and index set): its name, or its value in
    // an integer menu. -EINVAL for an index the device leaves out of the menu.
    virtual int QueryMenu(v4l2_querymenu &item)
    {
        (void)item;
        return -ENOTTY;
    }
    // The node's input switch (a capture card's composite, S-video and tuner inputs) and the
    // analogue standard of the current input. Drivers refuse a change while streaming (-EBUSY);
    // a node without them answers -ENOTTY, an input without standards -ENODATA.
    virtual int EnumInput(v4l2_input &input)   // input.index set
    {
        (void)input;
        return -ENOTTY;
    }
    virtual int GetInput(int &index)
    {
        (void)index;
        return -ENOTTY;
    }
    virtual int SetInput(int index)
    {
        (void)index;
        return -ENOTTY;
    }
    virtual int EnumStd(v4l2_standard &standard)   // standard.index set
    {
        (void)standard;
        return -ENOTTY;
    }
    virtual int GetStd(v4l2_std_id &id)
    {
        (void)id;
        return -ENOTTY;
    }
    virtual int SetStd(v4l2_std_id id)
    {
        (void)id;
        return -ENOTTY;
    }
    // Buffers and stream on; -EBUSY when another program captures from the device.
    virtual int StartStreaming() = 0;
    // Waits up to timeoutMs for the next frame: 0 with a frame, -EAGAIN on time-out, another error
    // when the device is gone or broken.
    virtual int NextFrame(CapturedFrame &frame, int timeoutMs) = 0;
    virtual void StopStreaming() = 0;
};

// Where a node's USB device sits: its kernel path ("/devices/...", as udev gives it), and the same
// device as udev's ID_PATH names it ("pci-0000:00:14.0-usb-0:4"), empty when udev does not know it.
struct UsbPlace {
    std::string devicePath;
    std::string busPath;
};

class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    // Stable paths of the nodes that may capture video, in a stable order.
    virtual std::vector<std::string> NodePaths() = 0;
    // Null with error set (negative errno) when the node cannot be opened.
    virtual std::unique_ptr<VideoNode> OpenNode(const std::string &path, int &error) = 0;
    // The USB device the node belongs to, from one look-up; both empty when it is on none.
    virtual UsbPlace UsbPlaceOf(const std::string &path)
    {
        (void)path;
        return {};
    }
};

// The backend in use: the test-pattern devices that are plugged, then the V4L2 nodes.
std::shared_ptr<VideoBackend> CurrentVideoBackend();
// For tests: replaces the backend of the process; null restores the default. Any thread.
void SetVideoBackend(std::shared_ptr<VideoBackend> backend);

// The plain V4L2 backend over the nodes video* of devFolder. The USB device of a node is asked of
// udev; v4l2backend.h takes another look-up.
std::shared_ptr<VideoBackend> CreateV4l2Backend(const std::string &devFolder = "/dev");
// The path under which a V4L2 node is listed: its /dev/v4l/by-id link, else its by-path link, else
// the node itself, so the path survives renumbering on replug. links: the node's udev links.
std::string StableNodePath(const std::string &devnode, const std::vector<std::string> &links,
                           const std::string &devFolder = "/dev");
// The ID_PATH of the USB device a node's interface belongs to: the node's ID_PATH
// ("pci-0000:00:14.0-usb-0:4:1.0") without the interface's configuration and number, which end the
// interface's name ("1-4:1.0"). Empty when the node's path does not end so.
std::string UsbDeviceBusPath(const std::string &nodeIdPath, const std::string &interfaceName);
// Node names (video0, video-front…) in listing order: videoN in numeric order, then the other names
// (udev links and the like) in byte order. Any input order gives the same result.
std::vector<std::string> SortedVideoNodeNames(std::vector<std::string> names);

// ---- test-pattern devices ---------------------------------------------------------------------

// A software camera for machines without one: listed and opened like a V4L2 device, delivering a
// moving pattern (colour bars, a sweeping band, the frame counter in binary along the bottom).
struct TestPatternSpec {
    std::string name = "Voren Test Pattern";
    std::string path;                                  // empty: one is made up
    std::vector<std::pair<int, int>> sizes = {{320, 240}, {640, 480}, {1280, 720}};
    std::vector<int> fps = {30, 15};
    // Besides these: NV12, NV21, YVYU, UYVY, YVU420, YUV410, YVU410, Y41P, VUYA32, GREY, the 24-, 32-
    // and 16-bit RGB formats, and MJPEG (encoded with libavcodec).
    std::vector<uint32_t> pixelFormats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_YUV420};
    // Bytes added after every line of the packed or luma plane, as drivers that align lines do
    // (rounded up to even; YUV420's chroma lines get half of it, NV12's the whole).
    int linePadding = 0;
    // The USB device it stands for ("/devices/...") and its ID_PATH; empty: none.
    std::string usbDevice;
    std::string usbBusPath;
    // Its inputs, the first one current at plug-in. The picture shows which input is current:
    // input i rotates the colour bars by i. An input's standards (std) may be chosen while the
    // device does not stream, the lowest bit being current at first.
    struct Input {
        std::string name;
        uint32_t type = V4L2_INPUT_TYPE_CAMERA;
        v4l2_std_id std = 0;
    };
    std::vector<Input> inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0}};
};

// Plugs a device in; returns its path. Listeners hear the arrival.
std::string PlugTestPattern(const TestPatternSpec &spec);
// Unplugs it: open nodes report the device gone; listeners hear the removal.
void UnplugTestPattern(const std::string &path);
void UnplugAllTestPatterns();
// The setting: plugs `count` devices named "Voren Test Pattern 1".. (0 unplugs them all).
void EnableTestPatternDevices(int count);
std::vector<std::string> TestPatternPaths();

using DeviceNoticeFn = void (*)(bool arrival, const std::string &path, void *param);
// Listeners run on the thread that plugs or unplugs, outside the registry's lock.
void AddTestPatternListener(DeviceNoticeFn fn, void *param);
void RemoveTestPatternListener(DeviceNoticeFn fn, void *param);

// Colour of the pattern's bar under column x of a frame width wide (R, G, B), for tests.
void TestPatternBarColour(int x, int width, int &r, int &g, int &b);
// The same while the device's input `input` is current.
void TestPatternBarColour(int x, int width, int input, int &r, int &g, int &b);

} // namespace DirectShow
