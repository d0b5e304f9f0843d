#pragma once
// The capture device model shared by the camera manager and the camera source: devices with their
// capabilities, the format numbers both sides store in settings, and the devices that deliver a
// transport stream. Filled from V4L2 (or a test-pattern device) by ListVideoDevices. Plain values,
// free of Qt, so our libobs module uses the same code. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace DirectShow {

// Format numbers; the hundreds group the kinds: 100s RGB, 200s planar YUV, 300s packed YUV,
// 400s compressed. Stored as plain integers in the camera source's settings.
enum CaptureVideoFormat : int {
    VideoFormatAny = 0,
    VideoFormatUnknown = 1,
    VideoFormatARGB = 100,
    VideoFormatXRGB = 101,
    VideoFormatI420 = 200,
    VideoFormatNV12 = 201,
    VideoFormatYV12 = 202,
    VideoFormatYVYU = 300,
    VideoFormatYUY2 = 301,
    VideoFormatUYVY = 302,
    VideoFormatHDYC = 303,
    VideoFormatMJPEG = 400,
    VideoFormatH264 = 401,
};

enum CaptureAudioFormat : int {
    AudioFormatAny = 0,
    AudioFormatPcm16 = 100,
    AudioFormatPcmFloat = 101,
    AudioFormatAac = 200,
    AudioFormatAc3 = 201,
    AudioFormatMpeg = 202,
};

// One capability: a size range, a frame-interval range (100 ns units) and a pixel format.
struct VideoInfo {
    int minCX = 0, minCY = 0;
    int maxCX = 0, maxCY = 0;
    int granularityCX = 0, granularityCY = 0;
    int64_t minInterval = 0, maxInterval = 0;
    int format = 0;
    bool operator==(const VideoInfo &o) const
    {
        return minCX == o.minCX && minCY == o.minCY && maxCX == o.maxCX && maxCY == o.maxCY &&
               granularityCX == o.granularityCX && granularityCY == o.granularityCY &&
               minInterval == o.minInterval && maxInterval == o.maxInterval && format == o.format;
    }
};

// A video capture device. name: the card name (UTF-8); path: a device path that stays the same
// across scans and replugs.
struct VideoDevice {
    std::string name;
    std::string path;
    bool hasAudioPin = false;
    std::vector<VideoInfo> caps;
};

// One audio capability: channel and sample-rate ranges and a sample format (CaptureAudioFormat,
// 0 when the device's format is none of them).
struct AudioInfo {
    int channelsMin = 0, channelsMax = 0, channelsStep = 0;
    int rateMin = 0, rateMax = 0, rateStep = 0;
    int format = 0;
};

// An audio capture device. name: what the user sees (UTF-8); path: the sound server's id of it,
// stable across scans; sysfsPath: the kernel device it belongs to ("/devices/..." or
// "/sys/devices/..."), busPath: where it sits on its bus, as udev's ID_PATH names it
// ("pci-0000:00:14.0-usb-0:4:1.3"); both empty for devices that are no hardware.
struct AudioDevice {
    std::string name;
    std::string path;
    std::string sysfsPath;
    std::string busPath;
    std::vector<AudioInfo> caps;
};

// Devices that deliver an MPEG transport stream instead of raw video, with the packet ids of their
// elementary streams.
struct FixedFormatDevice {
    const char *match;   // text in the device name (or the output name for the last two rows)
    bool byOutputName;
    int videoFormat;
    int videoPid;
    int cx, cy;
    int64_t frameInterval;
    int audioFormat;
    int audioPid;
    int sampleRate;
};

// The rows of the device graph, in the order they are tried. The listing knows all but IT9910.
const std::vector<FixedFormatDevice> &FixedFormatDevices();
// The row whose name rule matches the device name (or output name); null when none.
const FixedFormatDevice *FixedFormatRowOf(const std::string &name, bool forListing);

// 'I420' etc., first character in the lowest byte.
constexpr uint32_t Fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// The DirectShow compression code of a format: 'I420' -> 200 ... 'H264' -> 401. False otherwise.
bool VideoFormatOfFourcc(uint32_t code, int &format);
// A V4L2 pixel format mapped onto the same numbers through its DirectShow code (YUYV as YUY2,
// YU12 as I420, ...). False for formats this layer cannot deliver.
bool VideoFormatOfV4l2(uint32_t pixelFormat, int &format);
// The V4L2 pixel format that delivers a format number; 0 when none.
uint32_t V4l2PixelFormatOf(int format);

// Camera ids: name ":" path, each part escaped ("#" -> "#22", then ":" -> "#3A") so either may
// hold colons or number signs. Decoding undoes it; false for an empty id or one without ":".
std::string EncodeIdPart(const std::string &part);
std::string DecodeIdPart(const std::string &part);
std::string EncodeDeviceId(const std::string &name, const std::string &path);
bool DecodeDeviceId(const std::string &id, std::string &name, std::string &path);

// Log hook of the layer; levels 0 error, 1 warning, 2 info, 3 debug. Without a hook lines are
// dropped. The hook is process-wide (the camera source and the manager share this library).
enum LogLevel { LogError = 0, LogWarning = 1, LogInfo = 2, LogDebug = 3 };
using LogHook = void (*)(int level, const char *text, void *param);
void SetLogHook(LogHook hook, void *param);
void LogMessage(int level, const char *format, ...);
// The system's text for an errno value (negative as the V4L2 layer answers, or positive); empty
// when the system has none.
std::string SystemErrorText(int error);
// "message (0x0000000N): text" with the errno value and its text.
void LogHResult(int level, const char *message, int error);

} // namespace DirectShow
