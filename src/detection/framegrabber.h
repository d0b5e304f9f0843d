#pragma once
// A small camera grabber of its own, apart from the engine's camera manager and libobs: opens the
// N-th video capture node (V4L2, or a test-pattern device when the setting plugs them), captures
// the size closest to 640 x 480 on a thread, converts its frames (packed and planar RGB and YUV,
// grey, MJPEG) to 24-bit RGB and hands out copies of the newest one. Frames are kept the way a
// capture graph delivers 24-bit RGB (blue, green, red; bottom row first), so callers swap and flip
// as they would there. Up to 20 devices. Public calls are for one thread (the GUI).
// Frames reach the caller either through the capture thread's hand-over (the default: GetPixels
// waits a little for the next frame) or by polling the newest buffered one (SetUseCallback(false)).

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
class QDialog;
class QWidget;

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

    // Physical connections of a capture card's input switch.
    enum Connection { Composite = 0, SVideo = 1, Tuner = 2, Usb = 3, Ieee1394 = 4 };
    // The analogue standards SetVideoStandard takes, by position: NTSC M, PAL B, D, G, H, I, M, N,
    // N combination, SECAM B, D, G, H, K, K1, L, NTSC M Japan, NTSC 4.43.
    static constexpr int VideoStandardCount = 18;

    bool SetupDevice(int index);
    // Asks for the size closest to width x height instead of 640 x 480.
    bool SetupDevice(int index, int width, int height);
    // Switches the card to its first input of that connection first (VIDIOC_S_INPUT); a device
    // without such an input captures from the input it is on.
    bool SetupDevice(int index, int connection);
    bool SetupDevice(int index, int width, int height, int connection);
    bool IsDeviceSetup(int index) const;

    // Chooses the hand-over (true) or polling (false); only before the first set-up, once.
    void SetUseCallback(bool useCallback);
    bool UsesCallback() const { return m_useCallback; }
    // Frames per second to ask the device for at the next set-up of a slot that is not running.
    void SetIdealFramerate(int index, int fps);
    // With reconnect on, a device that fails or delivers nothing for `framesBeforeReconnect` frame
    // waits (100 ms each) is opened again by its path until it delivers or the slot is stopped.
    void SetAutoReconnect(int index, bool reconnect, int framesBeforeReconnect);
    // Sets the running device's analogue standard (VIDIOC_S_STD) when its current input offers
    // it: the capture is stopped for the change, which drivers refuse while streaming, and set up
    // again at the same request. False when the slot is not running, the position is out of range
    // or the input has no such standard. The choice holds until the slot is stopped.
    bool SetVideoStandard(int index, int position);
    // The name the last set-up of the slot found (at most 255 bytes); null past the last slot.
    // The grabber owns it: it stays readable after the slot is stopped, until the grabber goes.
    const char *GetDeviceName(int index) const;
    // The input-switch connector a connection maps to (composite 2, S-video 3, tuner 1, USB 11,
    // 1394 10); 2 for a slot set up without one.
    int GetPhysicalConnector(int index) const;
    // The device's time per frame in 100 ns units while it runs; 0 otherwise.
    int64_t GetFrameInterval(int index) const;
    // Frames the slot's capture thread has converted since its set-up.
    uint64_t GetFrameCount(int index) const;
    // The device's settings: a modal window with its V4L2 controls. False when the slot is not running.
    bool ShowSettingsWindow(int index, QWidget *parent = nullptr);
    // The same window, not shown; the caller owns it. Null when the slot is not running.
    QDialog *CreateSettingsWindow(int index, QWidget *parent = nullptr);
    // Waits at most waitMs for a new frame and copies it into the device's pixel buffer. Returns
    // that buffer (rows of Width x 3 bytes), or null while no frame has ever arrived.
    unsigned char *GetPixels(int index, bool swapRedBlue, bool flipVertical, int waitMs = 50);
    void StopDevice(int index);
    int GetWidth(int index) const;
    int GetHeight(int index) const;
    int GetSize(int index) const;   // bytes of one frame
    int DeviceCount() const { return m_deviceCount; }

    // The V4L2 standard at a position of the table above; 0 outside it.
    static uint64_t VideoStandardId(int position);
    // The connector a V4L2 input stands for (tuner 1, composite 2, S-video 3, 1394 10, USB 11),
    // from its type and name; 0 when it names none.
    static int PhysicalConnectorOfInput(uint32_t type, const char *name);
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
    bool Setup(int index, int width, int height);
    std::shared_ptr<DirectShow::VideoBackend> m_backend;
    std::unique_ptr<Device> m_devices[MaxDevices];
    // Apart from the records, which StopDevice replaces, so a name handed out stays valid.
    char m_names[MaxDevices][256] = {};
    int m_deviceCount = 0;
    bool m_useCallback = true;
    bool m_callbackChoiceLocked = false;
};
