#pragma once
// A V4L2 backend for tests that answers from recorded descriptions of devices (what a driver said
// to QUERYCAP, ENUM_FMT, ENUM_FRAMESIZES and ENUM_FRAMEINTERVALS), streams canned chunks, and can
// be made busy or lost.

#include <platform/capture/videobackend.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace fakev4l2 {

struct FrameSize {
    uint32_t type = V4L2_FRMSIZE_TYPE_DISCRETE;
    uint32_t width = 0, height = 0;                  // discrete
    uint32_t minW = 0, maxW = 0, stepW = 0;          // stepwise / continuous
    uint32_t minH = 0, maxH = 0, stepH = 0;
    std::vector<std::pair<uint32_t, uint32_t>> intervals;   // discrete fractions num/den
    bool stepwiseIntervals = false;                          // then intervals[0] min, [1] max
};

struct Format {
    uint32_t pixelFormat = 0;
    std::vector<FrameSize> sizes;
};

struct Device {
    std::string path;
    std::string card;
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    int enumFormatError = 0;   // answered by ENUM_FMT at index 0 instead of the list
    std::vector<Format> formats;
    std::vector<std::vector<uint8_t>> chunks;   // streamed in a loop
    bool busy = false;                          // STREAMON answers EBUSY
    int startError = 0;                         // or this error
    std::shared_ptr<std::atomic<bool>> present = std::make_shared<std::atomic<bool>>(true);
    std::vector<v4l2_queryctrl> controls;       // in id order
    int setControlError = 0;                    // answered by S_CTRL instead of taking the value
    std::vector<std::string> inputs;            // names of its inputs (none: no input requests)
    int inputError = 0;                         // answered by G_INPUT and S_INPUT instead
    std::shared_ptr<int> input = std::make_shared<int>(0);   // -1: none chosen yet (G_INPUT fails)
    // what the capture path asked for
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<v4l2_format> lastSetFormat = std::make_shared<v4l2_format>();
    std::shared_ptr<std::vector<v4l2_control>> setControls = std::make_shared<std::vector<v4l2_control>>();
};

class Backend : public DirectShow::VideoBackend {
public:
    explicit Backend(std::vector<Device> devices) : m_devices(std::move(devices)) {}
    std::vector<std::string> NodePaths() override;
    std::unique_ptr<DirectShow::VideoNode> OpenNode(const std::string &path, int &error) override;
    Device *find(const std::string &path);
    int opens() const { return m_opens; }

private:
    std::vector<Device> m_devices;
    std::atomic<int> m_opens{0};
};

} // namespace fakev4l2
