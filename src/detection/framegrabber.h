#pragma once
// A small camera grabber of its own, apart from the engine's camera manager and libobs: opens the
// N-th video capture node (V4L2, or a test-pattern device when the setting plugs them), captures
// the size closest to 640 x 480 on a thread, converts YUYV, I420 and MJPEG frames to 24-bit RGB and
// hands out copies of the newest one. Frames are kept the way a capture graph delivers 24-bit RGB
// (blue, green, red; bottom row first), so callers swap and flip as they would there. Up to 20
// devices. Public calls are for one thread (the GUI).

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace DirectShow {
class VideoBackend;
}

class FrameGrabber {
public:
    static constexpr int MaxDevices = 20;
    static constexpr int RequestedWidth = 640;
    static constexpr int RequestedHeight = 480;

    // Null: the process's capture backend.
    explicit FrameGrabber(std::shared_ptr<DirectShow::VideoBackend> backend = nullptr);
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber &) = delete;
    FrameGrabber &operator=(const FrameGrabber &) = delete;

    bool SetupDevice(int index);
    bool IsDeviceSetup(int index) const;
    // Waits at most waitMs for a new frame and copies it into the device's pixel buffer. Returns
    // that buffer (rows of Width x 3 bytes), or null while no frame has ever arrived.
    unsigned char *GetPixels(int index, bool swapRedBlue, bool flipVertical, int waitMs = 50);
    void StopDevice(int index);
    int GetWidth(int index) const;
    int GetHeight(int index) const;
    int GetSize(int index) const;   // bytes of one frame
    int DeviceCount() const { return m_deviceCount; }

    // Copies width x height RGB pixels, optionally swapping red and blue and flipping the rows.
    static void ProcessPixels(const unsigned char *src, unsigned char *dst, int width, int height, bool swapRedBlue,
                              bool flipVertical);
    // An exact match wins, else the smallest |dw| + |dh|; false when sizes is empty.
    static bool ClosestSize(const std::vector<std::pair<int, int>> &sizes, int width, int height, int &outWidth,
                            int &outHeight);
    // YUYV (4:2:2 packed) to RGB24, BT.601 limited range; stride in bytes of the source rows.
    static void YuyvToRgb(const unsigned char *src, int stride, int width, int height, unsigned char *dst);

private:
    struct Device;
    std::shared_ptr<DirectShow::VideoBackend> m_backend;
    std::unique_ptr<Device> m_devices[MaxDevices];
    int m_deviceCount = 0;
};
