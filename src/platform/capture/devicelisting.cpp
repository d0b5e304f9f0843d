/*
 * Builds the list of capture devices with their capabilities by asking each video node of a
 * backend. ListVideoDevices opens the nodes one after another, drops those that do not open or do
 * not capture, and gives a device either the capability of a fixed-format row or the sizes and
 * intervals its driver lists. The audio flag comes from that row or from a sound source on the
 * same USB device. The whole listing runs under one recursive mutex; the helpers for a single node
 * take no lock.
 */
#include "devicelisting.h"

#include "videobackend.h"

#include <util/base.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace DirectShow {

// Every listing, video or audio, holds it from start to end (the audio listing's video pre-scan
// runs inside it).
std::recursive_mutex &listingMutex()
{
    // Recursive, so a thread already inside a listing can start another one without blocking on
    // itself.
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

// Windows' "%I64d" is C's "%lld": the lines keep their text, printf gets its own spelling.
std::string PortableFormat(const char *format)
{
    std::string text(format);
    for (size_t at = text.find("%I64d"); at != std::string::npos; at = text.find("%I64d", at))
        text.replace(at, 5, "%lld");
    return text;
}

constexpr int64_t DefaultInterval = 166833;   // 59.94 frames per second

int64_t IntervalOf(const v4l2_fract &fraction)   // 100 ns units
{
    if (fraction.denominator == 0)
        return DefaultInterval;
    // Widened before the multiplication, as 1001 * 10000000 does not fit in 32 bits; 1001/60000 s
    // gives 166833, the fraction being cut off.
    return int64_t(fraction.numerator) * 10000000 / fraction.denominator;
}

// Bounds of the input and standard lists, against a driver that never ends one.
constexpr uint32_t MaxInputs = 64;
constexpr uint32_t MaxStandards = 256;

// Steps 0 and 1 both become 1, so a stepwise range does not end up with a zero granularity; 16
// stays 16.
int Granularity(uint32_t step) { return step < 2 ? 1 : int(step); }

// The interval range of one size; without an answer the default interval.
void IntervalsOf(VideoNode &node, uint32_t pixelFormat, uint32_t width, uint32_t height, VideoInfo &info)
{
    info.minInterval = info.maxInterval = 0;
    for (uint32_t index = 0;; ++index) {
        v4l2_frmivalenum ival = {};
        ival.index = index;
        ival.pixel_format = pixelFormat;
        ival.width = width;
        ival.height = height;
        if (node.EnumFrameIntervals(ival) != 0)
            break;
        if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const int64_t interval = IntervalOf(ival.discrete);
            // 0 stands for nothing found yet. Intervals of 1/30 and 1/60 s give 333333 and 166666,
            // so the range becomes 166666 to 333333.
            if (info.minInterval == 0 || interval < info.minInterval)
                info.minInterval = interval;
            if (interval > info.maxInterval)
                info.maxInterval = interval;
            continue;
        }
        // A stepwise or continuous answer covers the whole range in one entry, so the loop ends
        // here.
        info.minInterval = IntervalOf(ival.stepwise.min);
        info.maxInterval = IntervalOf(ival.stepwise.max);
        break;
    }
    // Still 0 when the first query failed or the driver reported a zero interval; both ends are
    // then replaced together.
    if (info.minInterval == 0)
        info.minInterval = info.maxInterval = DefaultInterval;
}

} // namespace

void LogVideoCapability(const VideoInfo &info)
{
    static const char function[] = "DirectShow::EnumVideoCap";
    blog(LOG_DEBUG, "%s(%d)-<%s>: format=%d, granularityCX=%d, granularityCY=%d, minCX=%d, maxCX=%d, minCY=%d, maxCY=%d\n",
         __FILE__, __LINE__, function, info.format, info.granularityCX, info.granularityCY, info.minCX, info.maxCX,
         info.minCY, info.maxCY);
    // Built once, on the first call. The values are cast because %lld expects long long, while
    // int64_t is plain long on some platforms.
    static const std::string intervals = PortableFormat("%s(%d)-<%s>: minInterval=%I64d , maxInterval=%I64d");
    blog(LOG_DEBUG, intervals.c_str(), __FILE__, __LINE__, function, (long long)info.minInterval,
         (long long)info.maxInterval);
    blog(LOG_DEBUG, "%s(%d)-<%s>: minInterval=%lld, maxInterval=%lld \n", __FILE__, __LINE__, function,
         (long long)info.minInterval, (long long)info.maxInterval);
}

VideoInfo FixedFormatCapability(const FixedFormatDevice &row)
{
    VideoInfo info;
    // One fixed size and rate, so both ends of each range are equal: the "C875" row gives 720x480
    // at interval 166833 without asking the driver.
    info.minCX = info.maxCX = row.cx;
    info.minCY = info.maxCY = row.cy;
    info.granularityCX = info.granularityCY = 1;
    info.minInterval = info.maxInterval = row.frameInterval;
    info.format = row.videoFormat;
    return info;
}

bool QueryCaptureName(VideoNode &node, std::string &name)
{
    v4l2_capability cap = {};
    if (node.QueryCap(cap) != 0)
        return false;
    // capabilities describes the whole physical device, device_caps this node alone. Using the
    // first where the second is given would let a metadata node beside a camera pass as a capture
    // node.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
        return false;   // metadata nodes, outputs, radio...
    // card is a fixed-size field; strnlen stops at its end even when no terminator is there.
    name.assign(reinterpret_cast<const char *>(cap.card), strnlen(reinterpret_cast<const char *>(cap.card), sizeof cap.card));
    return true;
}

bool OffersTransportStream(VideoNode &node)
{
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc desc = {};
        desc.index = index;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (node.EnumFormat(desc) != 0)
            return false;
        if (desc.pixelformat == V4L2_PIX_FMT_MPEG)
            return true;
    }
}

std::vector<v4l2_input> EnumerateInputs(VideoNode &node)
{
    std::vector<v4l2_input> inputs;
    for (uint32_t index = 0; index < MaxInputs; ++index) {
        v4l2_input input = {};
        input.index = index;
        // Any error ends the list and the inputs found so far are returned; EnumerateStandards
        // works the same way.
        if (node.EnumInput(input) != 0)
            break;
        inputs.push_back(input);
    }
    return inputs;
}

std::vector<v4l2_standard> EnumerateStandards(VideoNode &node)
{
    std::vector<v4l2_standard> standards;
    for (uint32_t index = 0; index < MaxStandards; ++index) {
        v4l2_standard standard = {};
        standard.index = index;
        if (node.EnumStd(standard) != 0)
            break;
        standards.push_back(standard);
    }
    return standards;
}

bool CollectVideoCaps(VideoNode &node, std::vector<VideoInfo> &caps)
{
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc desc = {};
        desc.index = index;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        const int error = node.EnumFormat(desc);
        if (error == -EINVAL)
            return true;   // the end of the list
        // A failure on the first format refuses the node; a later one, say at index 2, keeps what
        // the first two gave. The -EINVAL case above answers true even at index 0, with nothing
        // added.
        if (error != 0)
            return index > 0;
        int format = 0;
        if (!VideoFormatOfV4l2(desc.pixelformat, format))
            continue;
        for (uint32_t sizeIndex = 0;; ++sizeIndex) {
            v4l2_frmsizeenum size = {};
            size.index = sizeIndex;
            size.pixel_format = desc.pixelformat;
            if (node.EnumFrameSizes(size) != 0) {
                if (sizeIndex == 0) {
                    // A node that lists no sizes offers its current one.
                    v4l2_format current = {};
                    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                    // The current format counts for its own pixel format alone: a node set to YUYV
                    // at 640x480 gets one YUYV capability here and none for an MJPEG entry without
                    // sizes.
                    if (node.GetFormat(current) == 0 && current.fmt.pix.pixelformat == desc.pixelformat &&
                        current.fmt.pix.width && current.fmt.pix.height) {
                        VideoInfo info;
                        info.minCX = info.maxCX = int(current.fmt.pix.width);
                        info.minCY = info.maxCY = int(current.fmt.pix.height);
                        info.granularityCX = info.granularityCY = 1;
                        info.format = format;
                        IntervalsOf(node, desc.pixelformat, current.fmt.pix.width, current.fmt.pix.height, info);
                        caps.push_back(info);
                        LogVideoCapability(info);
                    }
                }
                break;
            }
            VideoInfo info;
            info.format = format;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                info.minCX = info.maxCX = int(size.discrete.width);
                info.minCY = info.maxCY = int(size.discrete.height);
                info.granularityCX = info.granularityCY = 1;
                IntervalsOf(node, desc.pixelformat, size.discrete.width, size.discrete.height, info);
                caps.push_back(info);
                LogVideoCapability(info);
                continue;
            }
            // A range of sizes is one capability; its intervals are those of its smallest size.
            info.minCX = int(size.stepwise.min_width);
            info.maxCX = int(size.stepwise.max_width);
            info.minCY = int(size.stepwise.min_height);
            info.maxCY = int(size.stepwise.max_height);
            const bool continuous = size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
            info.granularityCX = continuous ? 1 : Granularity(size.stepwise.step_width);
            info.granularityCY = continuous ? 1 : Granularity(size.stepwise.step_height);
            IntervalsOf(node, desc.pixelformat, size.stepwise.min_width, size.stepwise.min_height, info);
            caps.push_back(info);
            LogVideoCapability(info);
            // A range fills index 0 alone, so there is no next size to ask for.
            break;
        }
    }
}

bool ListVideoDevices(VideoBackend &backend, std::vector<VideoDevice> &devices)
{
    std::lock_guard<std::recursive_mutex> lock(listingMutex());
    devices.clear();
    // A camera's own microphone is its audio pin. The sound server is asked once per listing, and
    // only when a camera sits on a USB device.
    bool soundListed = false;
    std::vector<AudioDevice> sources;
    const auto hasOwnMicrophone = [&](const std::string &path) {
        const UsbPlace usb = backend.UsbPlaceOf(path);
        if (usb.devicePath.empty() && usb.busPath.empty())
            return false;
        // A flag rather than a test for empty sources, so a sound server that lists none is not
        // asked again for the next camera.
        if (!soundListed) {
            ListSoundSources(sources);
            soundListed = true;
        }
        for (const AudioDevice &source : sources)
            if (SourceOnUsbDevice(usb.devicePath, usb.busPath, source))
                return true;
        return false;
    };
    for (const std::string &path : backend.NodePaths()) {
        int error = 0;
        std::unique_ptr<VideoNode> node = backend.OpenNode(path, error);
        if (!node) {
            LogMessage(LogDebug, "ListVideoDevices: cannot open %s (%d)", path.c_str(), error);
            continue;
        }
        VideoDevice device;
        if (!QueryCaptureName(*node, device.name))
            continue;
        device.path = path;
        const FixedFormatDevice *row = FixedFormatRowOf(device.name, true);
        // A capture node whose name matches no row but which lists MPEG gets the "TS Out" row,
        // found by its exact name.
        if (!row && OffersTransportStream(*node))
            row = FixedFormatRowOf("TS Out", true);
        if (row) {
            device.hasAudioPin = true;
            device.caps.push_back(FixedFormatCapability(*row));
            devices.push_back(device);
            continue;
        }
        // Refused nodes are left out of the list; a node without mappable formats still gets in,
        // with empty caps.
        if (!CollectVideoCaps(*node, device.caps))
            continue;
        device.hasAudioPin = hasOwnMicrophone(path);
        devices.push_back(device);
    }
    // Finding no camera is a success too and leaves devices empty.
    return true;
}

bool ListVideoDevices(std::vector<VideoDevice> &devices)
{
    // The local shared pointer keeps the backend alive until the listing returns.
    std::shared_ptr<VideoBackend> backend = CurrentVideoBackend();
    return ListVideoDevices(*backend, devices);
}

} // namespace DirectShow
