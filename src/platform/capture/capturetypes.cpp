/*
 * Translates between the codes capture devices use and the plain values this layer shares. Video
 * formats meet in one set of numbers: a V4L2 code is turned into its DirectShow code and that into
 * the number, and the way back searches the same table. Device ids are built from an escaped name
 * and path, and log lines go through one process-wide hook kept under a mutex.
 */
#include "capturetypes.h"

#include <linux/videodev2.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>

namespace DirectShow {

const std::vector<FixedFormatDevice> &FixedFormatDevices()
{
    // Intervals are in 100 ns units: 10000000 / 166833 is about 59.94 frames per second. The table
    // is static and constant, so row pointers handed out by FixedFormatRowOf stay valid.
    static const std::vector<FixedFormatDevice> rows = {
        {"C875", false, VideoFormatH264, 0x44, 720, 480, 166833, AudioFormatAac, 0x45, 48000},
        {"IT9910", false, VideoFormatH264, 0x7D1, 720, 480, 166833, AudioFormatAac, 0x7D2, 48000},
        {"Hauppauge HD PVR Capture", false, VideoFormatH264, 0x1011, 720, 480, 166833, AudioFormatAc3, 0x1100, 48000},
        {"656", true, VideoFormatH264, 0x1011, 720, 480, 166833, AudioFormatAac, 0x1100, 48000},
        {"TS Out", true, VideoFormatH264, 0x1011, 720, 480, 166833, AudioFormatAac, 0x10F, 48000},
    };
    return rows;
}

const FixedFormatDevice *FixedFormatRowOf(const std::string &name, bool forListing)
{
    for (const FixedFormatDevice &row : FixedFormatDevices()) {
        // The listing does not know the IT9910 row; only the device graph builds it.
        if (forListing && std::string(row.match) == "IT9910")
            continue;
        // The first matching row wins. "656" must be the whole name, while "C875" may stand
        // anywhere in it.
        if (row.byOutputName ? name == row.match : name.find(row.match) != std::string::npos)
            return &row;
    }
    return nullptr;
}

bool VideoFormatOfFourcc(uint32_t code, int &format)
{
    struct Entry {
        uint32_t code;
        int format;
    };
    static const Entry table[] = {
        {Fourcc('I', '4', '2', '0'), VideoFormatI420}, {Fourcc('I', 'Y', 'U', 'V'), VideoFormatI420},
        {Fourcc('N', 'V', '1', '2'), VideoFormatNV12}, {Fourcc('Y', 'V', '1', '2'), VideoFormatYV12},
        {Fourcc('R', 'G', 'B', '2'), VideoFormatXRGB}, {Fourcc('R', 'G', 'B', '4'), VideoFormatXRGB},
        {Fourcc('A', 'R', 'G', 'B'), VideoFormatARGB}, {Fourcc('Y', 'V', 'Y', 'U'), VideoFormatYVYU},
        {Fourcc('Y', 'U', 'Y', '2'), VideoFormatYUY2}, {Fourcc('U', 'Y', 'V', 'Y'), VideoFormatUYVY},
        {Fourcc('H', 'D', 'Y', 'C'), VideoFormatHDYC}, {Fourcc('M', 'J', 'P', 'G'), VideoFormatMJPEG},
        {Fourcc('H', '2', '6', '4'), VideoFormatH264},
    };
    for (const Entry &entry : table) {
        if (entry.code == code) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

namespace {
struct V4l2Name {
    uint32_t pixelFormat;
    uint32_t directShowCode;
};
// V4L2 codes and the DirectShow codes of the same memory layout.
const V4l2Name V4l2Names[] = {
    {V4L2_PIX_FMT_YUYV, Fourcc('Y', 'U', 'Y', '2')},
    {V4L2_PIX_FMT_YUV420, Fourcc('I', '4', '2', '0')},
    {V4L2_PIX_FMT_NV12, Fourcc('N', 'V', '1', '2')},
    {V4L2_PIX_FMT_YVU420, Fourcc('Y', 'V', '1', '2')},
    {V4L2_PIX_FMT_YVYU, Fourcc('Y', 'V', 'Y', 'U')},
    {V4L2_PIX_FMT_UYVY, Fourcc('U', 'Y', 'V', 'Y')},
    {V4L2_PIX_FMT_XBGR32, Fourcc('R', 'G', 'B', '4')},
    {V4L2_PIX_FMT_BGR32, Fourcc('R', 'G', 'B', '4')},
    {V4L2_PIX_FMT_ABGR32, Fourcc('A', 'R', 'G', 'B')},
    {V4L2_PIX_FMT_MJPEG, Fourcc('M', 'J', 'P', 'G')},
    {V4L2_PIX_FMT_JPEG, Fourcc('M', 'J', 'P', 'G')},
    {V4L2_PIX_FMT_H264, Fourcc('H', '2', '6', '4')},
};
} // namespace

bool VideoFormatOfV4l2(uint32_t pixelFormat, int &format)
{
    for (const V4l2Name &name : V4l2Names)
        if (name.pixelFormat == pixelFormat)
            return VideoFormatOfFourcc(name.directShowCode, format);
    return false;
}

uint32_t V4l2PixelFormatOf(int format)
{
    for (const V4l2Name &name : V4l2Names) {
        int mapped = 0;
        // The first row with this number wins, so the order of V4l2Names counts: 101 gives
        // V4L2_PIX_FMT_XBGR32 and 400 gives V4L2_PIX_FMT_MJPEG. 303 has no row and gives 0.
        if (VideoFormatOfFourcc(name.directShowCode, mapped) && mapped == format)
            return name.pixelFormat;
    }
    return 0;
}

namespace {
std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text; otherwise "#" would be found again inside its
    // own "#22" without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

std::string EncodeIdPart(const std::string &part) { return ReplaceAll(ReplaceAll(part, "#", "#22"), ":", "#3A"); }
// Undone in the reverse order of encoding. The text "#3A" is stored as "#223A"; undoing "#22"
// first would give "#3A" and then a wrong ":".
std::string DecodeIdPart(const std::string &part) { return ReplaceAll(ReplaceAll(part, "#3A", ":"), "#22", "#"); }

std::string EncodeDeviceId(const std::string &name, const std::string &path)
{
    return EncodeIdPart(name) + ":" + EncodeIdPart(path);
}

bool DecodeDeviceId(const std::string &id, std::string &name, std::string &path)
{
    // Encoded parts hold no colon, so the first one is the separator. An id without one leaves
    // name and path untouched.
    const size_t colon = id.find(':');
    if (id.empty() || colon == std::string::npos)
        return false;
    name = DecodeIdPart(id.substr(0, colon));
    path = DecodeIdPart(id.substr(colon + 1));
    return true;
}

namespace {
std::mutex logMutex;   // guards the hook and its value
LogHook logHook = nullptr;
void *logParam = nullptr;
} // namespace

void SetLogHook(LogHook hook, void *param)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logHook = hook;
    logParam = param;
}

void LogMessage(int level, const char *format, ...)
{
    LogHook hook;
    void *param;
    {
        // Hook and value are copied as a pair and the call comes after the lock is released, so a
        // hook may itself log or call SetLogHook without a deadlock.
        std::lock_guard<std::mutex> lock(logMutex);
        hook = logHook;
        param = logParam;
    }
    if (!hook)
        return;
    char text[4096];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 4095 characters plus the terminator.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hook(level, text, param);
}

std::string SystemErrorText(int error)
{
    const int code = std::abs(error);
    char buffer[256] = {};
    // The GNU strerror_r: its answer may be a static text rather than the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    // Code 0 would give a success text and unknown codes a generic one; both count as no text.
    if (!text || code == 0 || std::strncmp(text, "Unknown error", 13) == 0)
        return {};
    return text;
}

void LogHResult(int level, const char *message, int error)
{
    // An errno of -22 is printed as 0x00000016, the same as 22.
    LogMessage(level, "%s (0x%08lX): %s", message, static_cast<unsigned long>(std::abs(error)),
               SystemErrorText(error).c_str());
}

} // namespace DirectShow
