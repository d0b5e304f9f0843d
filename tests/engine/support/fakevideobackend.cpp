/*
 * Answers V4L2 requests from device descriptions held in memory, reporting failures as negative
 * errno values. Backend lists the devices that are present and opens one by copying its Device
 * into a new Node, which then serves formats, controls, inputs and frames. The copy freezes the
 * plain fields at opening, but the shared_ptr members still point at the same objects. Through
 * those a test can unplug a device that is already open and read back the format and controls that
 * were asked for.
 */
#include "fakevideobackend.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace fakev4l2 {

namespace {

class Node : public DirectShow::VideoNode {
public:
    // Changing a plain field such as busy or chunks on the Backend's Device does not reach a node
    // that is already open; flipping *present does.
    explicit Node(const Device &device) : m_device(device) {}

    int QueryCap(v4l2_capability &cap) override
    {
        // Presence is tested here and in NextFrame. The enumeration, control and input requests go
        // on answering from the description after the device is gone.
        if (!*m_device.present)
            return -ENODEV;
        // Clearing first and copying at most one byte less than the field holds keeps card
        // terminated: a longer name is cut at 31 characters.
        cap = {};
        strncpy(reinterpret_cast<char *>(cap.card), m_device.card.c_str(), sizeof cap.card - 1);
        cap.device_caps = m_device.deviceCaps;
        // V4L2_CAP_DEVICE_CAPS tells the caller that device_caps is filled in and may be read
        // instead of capabilities.
        cap.capabilities = m_device.deviceCaps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    int EnumFormat(v4l2_fmtdesc &desc) override
    {
        // Tested before the index, so a set error is the answer at any index and the list is not
        // reached.
        if (m_device.enumFormatError)
            return m_device.enumFormatError;
        // -EINVAL just past the last entry is how a V4L2 enumeration ends; callers count the index
        // up from 0 until they get it.
        if (desc.index >= m_device.formats.size())
            return -EINVAL;
        desc.pixelformat = m_device.formats[desc.index].pixelFormat;
        return 0;
    }
    int EnumFrameSizes(v4l2_frmsizeenum &size) override
    {
        const Format *format = find(size.pixel_format);
        if (!format || size.index >= format->sizes.size())
            return -EINVAL;
        const FrameSize &s = format->sizes[size.index];
        size.type = s.type;
        if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            size.discrete.width = s.width;
            size.discrete.height = s.height;
        } else {
            // The order is that of v4l2_frmsize_stepwise: minimum, maximum and step of the width,
            // then the same for the height.
            size.stepwise = {s.minW, s.maxW, s.stepW, s.minH, s.maxH, s.stepH};
        }
        return 0;
    }
    int EnumFrameIntervals(v4l2_frmivalenum &ival) override
    {
        const Format *format = find(ival.pixel_format);
        if (!format)
            return -EINVAL;
        for (const FrameSize &s : format->sizes) {
            // A ranged size is matched by its smallest corner only. With a minimum of 160x120,
            // asking for 160x120 finds the intervals, while 320x240 gets -EINVAL even if the range
            // covers it.
            const bool match = s.type == V4L2_FRMSIZE_TYPE_DISCRETE ? (s.width == ival.width && s.height == ival.height)
                                                                   : (s.minW == ival.width && s.minH == ival.height);
            if (!match)
                continue;
            if (s.stepwiseIntervals) {
                // A stepwise range is a single answer, given at index 0, and it needs both its
                // minimum and its maximum in intervals.
                if (ival.index > 0 || s.intervals.size() < 2)
                    return -EINVAL;
                ival.type = V4L2_FRMIVAL_TYPE_STEPWISE;
                ival.stepwise.min = {s.intervals[0].first, s.intervals[0].second};
                ival.stepwise.max = {s.intervals[1].first, s.intervals[1].second};
                ival.stepwise.step = {1, 1};
                return 0;
            }
            if (ival.index >= s.intervals.size())
                return -EINVAL;
            ival.type = V4L2_FRMIVAL_TYPE_DISCRETE;
            // Intervals are seconds per frame, so the pair {1, 30} means 30 frames a second.
            ival.discrete = {s.intervals[ival.index].first, s.intervals[ival.index].second};
            return 0;
        }
        return -EINVAL;
    }
    int GetFormat(v4l2_format &format) override
    {
        std::lock_guard<std::mutex> lock(*m_device.mutex);
        // A zero width means that no format has been set yet. The first size of the first format
        // then stands in as the current one, and the caller's other fields are left as they were.
        if (m_device.lastSetFormat->fmt.pix.width == 0 && !m_device.formats.empty() &&
            !m_device.formats[0].sizes.empty()) {
            format.fmt.pix.pixelformat = m_device.formats[0].pixelFormat;
            format.fmt.pix.width = m_device.formats[0].sizes[0].width;
            format.fmt.pix.height = m_device.formats[0].sizes[0].height;
            return 0;
        }
        format = *m_device.lastSetFormat;
        return 0;
    }
    int SetFormat(v4l2_format &format) override
    {
        // The request is taken as it is, without a check against the formats list, and GetFormat
        // returns it from then on. The lock pairs with a test reading lastSetFormat from its own
        // thread.
        std::lock_guard<std::mutex> lock(*m_device.mutex);
        *m_device.lastSetFormat = format;
        return 0;
    }
    int GetParm(v4l2_streamparm &) override { return -ENOTTY; }
    int SetParm(v4l2_streamparm &) override { return -ENOTTY; }
    int QueryControl(v4l2_queryctrl &control) override
    {
        // With the NEXT_CTRL flag the answer is the first control whose id is greater than the one
        // given, so controls must be in ascending order. With ids 10 and 20, asking after 10 gives
        // 20, and asking after 20 ends the walk with -EINVAL.
        const bool next = control.id & V4L2_CTRL_FLAG_NEXT_CTRL;
        const uint32_t id = control.id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
        for (const v4l2_queryctrl &known : m_device.controls) {
            if (next ? known.id > id : known.id == id) {
                control = known;
                return 0;
            }
        }
        return -EINVAL;
    }
    int GetControl(v4l2_control &control) override
    {
        std::lock_guard<std::mutex> lock(*m_device.mutex);
        // SetControl appends, so searching from the back finds the latest value: after 5 and then
        // 7 for one id, this gives 7.
        for (auto it = m_device.setControls->rbegin(); it != m_device.setControls->rend(); ++it)
            if (it->id == control.id) {
                control.value = it->value;
                return 0;
            }
        // A control that was never set reports its default value.
        for (const v4l2_queryctrl &known : m_device.controls)
            if (known.id == control.id) {
                control.value = known.default_value;
                return 0;
            }
        return -EINVAL;
    }
    int SetControl(v4l2_control &control) override
    {
        std::lock_guard<std::mutex> lock(*m_device.mutex);
        bool known = false;
        for (const v4l2_queryctrl &c : m_device.controls)
            known = known || c.id == control.id;
        // An id the device does not list is turned down before it is recorded, so setControls
        // holds known ids only.
        if (!known)
            return -EINVAL;
        m_device.setControls->push_back(control);   // asked, whether taken or refused
        return m_device.setControlError;
    }
    int EnumInput(v4l2_input &input) override
    {
        // -ENOTTY says the device has no input requests at all, unlike -EINVAL, which marks a bad
        // index or the end of the list.
        if (m_device.inputs.empty())
            return -ENOTTY;
        if (input.index >= m_device.inputs.size())
            return -EINVAL;
        strncpy(reinterpret_cast<char *>(input.name), m_device.inputs[input.index].c_str(), sizeof input.name - 1);
        input.type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    int GetInput(int &index) override
    {
        if (m_device.inputs.empty())
            return -ENOTTY;
        if (m_device.inputError)
            return m_device.inputError;
        // A negative shared value stands for no input chosen yet; a successful SetInput ends that
        // state.
        if (*m_device.input < 0)
            return -EINVAL;
        index = *m_device.input;
        return 0;
    }
    int SetInput(int index) override
    {
        if (m_device.inputs.empty())
            return -ENOTTY;
        if (m_device.inputError)
            return m_device.inputError;
        if (index < 0 || size_t(index) >= m_device.inputs.size())
            return -EINVAL;
        *m_device.input = index;
        return 0;
    }
    int StartStreaming() override
    {
        if (m_device.busy)
            return -EBUSY;
        if (m_device.startError)
            return m_device.startError;
        m_streaming = true;
        return 0;
    }
    int NextFrame(DirectShow::CapturedFrame &frame, int timeoutMs) override
    {
        // Checked on every call, so a device unplugged in mid-stream shows up as -ENODEV at the
        // next frame.
        if (!*m_device.present)
            return -ENODEV;
        // A device without chunks behaves like a silent camera: the whole timeout passes, then
        // -EAGAIN. The test also keeps the modulo below from dividing by zero.
        if (m_device.chunks.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return -EAGAIN;
        }
        // About real time for a stream of 30 chunks a second, so a reader is not flooded.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The counter moves on here, before the timestamp is computed. With three chunks the
        // indexes run 0, 1, 2, 0, while the stamps start at 333333 and go on to 666666.
        const std::vector<uint8_t> &chunk = m_device.chunks[m_next++ % m_device.chunks.size()];
        // The frame points into this node's own chunks and owns nothing, so its data must not be
        // used after the node is destroyed.
        frame.data = chunk.data();
        frame.size = chunk.size();
        frame.hasTimestamp = true;
        frame.timestamp = int64_t(m_next) * 333333;
        return 0;
    }
    void StopStreaming() override { m_streaming = false; }

private:
    // The first entry with this pixel format wins; null means the device does not offer it, which
    // the callers turn into -EINVAL.
    const Format *find(uint32_t pixelFormat) const
    {
        for (const Format &format : m_device.formats)
            if (format.pixelFormat == pixelFormat)
                return &format;
        return nullptr;
    }

    Device m_device;
    bool m_streaming = false;
    // Not reset when streaming stops, so a restart on the same node goes on with the next chunk
    // and with rising timestamps.
    size_t m_next = 0;
};

} // namespace

// Absent devices are left out, so a test imitates plugging and unplugging by flipping present
// between two calls.
std::vector<std::string> Backend::NodePaths()
{
    std::vector<std::string> paths;
    for (const Device &device : m_devices)
        if (*device.present)
            paths.push_back(device.path);
    return paths;
}

std::unique_ptr<DirectShow::VideoNode> Backend::OpenNode(const std::string &path, int &error)
{
    // Counted before the lookup, so opens() includes the attempts that fail.
    ++m_opens;
    Device *device = find(path);
    if (!device || !*device->present) {
        error = -ENOENT;
        return nullptr;
    }
    error = 0;
    return std::make_unique<Node>(*device);
}

// Finds absent devices too, so a test can bring one back. The pointer leads to the stored Device,
// and plain fields changed through it apply to nodes opened afterwards.
Device *Backend::find(const std::string &path)
{
    for (Device &device : m_devices)
        if (device.path == path)
            return &device;
    return nullptr;
}

} // namespace fakev4l2
