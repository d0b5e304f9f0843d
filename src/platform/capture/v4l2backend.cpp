// The plain V4L2 backend: nodes under /dev, requests by ioctl, capture by memory-mapped buffers.
#include "v4l2backend.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DirectShow {

namespace {

// Folds ioctl's -1 and errno into one result, 0 or a negative error number such as -EINVAL. A
// request broken off by a signal is made again, so callers never see -EINTR.
int Xioctl(int fd, unsigned long request, void *arg)
{
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result == -1 ? -errno : 0;
}

// The links of a node found under one /dev/v4l folder.
void LinksIn(const std::string &folder, const std::string &devnode, std::vector<std::string> &links)
{
    // A folder that cannot be opened adds no links and is not an error.
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    char target[PATH_MAX];
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string link = folder + "/" + entry->d_name;
        // A dangling link does not resolve and is passed over.
        if (!realpath(link.c_str(), target))
            continue;
        if (devnode == target)
            links.push_back(link);
    }
    closedir(dir);
}

// Owns the descriptor it is given. The request methods hand the caller's structure straight to the
// driver, which fills it in place. While streaming, at most one buffer is out with the caller, and
// m_held remembers which.
class V4l2Node : public VideoNode {
public:
    explicit V4l2Node(int fd) : m_fd(fd) {}
    ~V4l2Node() override
    {
        // Stopping the stream still sends requests through the descriptor, so closing it comes
        // last.
        StopStreaming();
        close(m_fd);
    }

    int QueryCap(v4l2_capability &cap) override { return Xioctl(m_fd, VIDIOC_QUERYCAP, &cap); }
    int EnumFormat(v4l2_fmtdesc &desc) override { return Xioctl(m_fd, VIDIOC_ENUM_FMT, &desc); }
    int EnumFrameSizes(v4l2_frmsizeenum &size) override { return Xioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size); }
    int EnumFrameIntervals(v4l2_frmivalenum &ival) override { return Xioctl(m_fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival); }
    int GetFormat(v4l2_format &format) override { return Xioctl(m_fd, VIDIOC_G_FMT, &format); }
    int SetFormat(v4l2_format &format) override { return Xioctl(m_fd, VIDIOC_S_FMT, &format); }
    int GetParm(v4l2_streamparm &parm) override { return Xioctl(m_fd, VIDIOC_G_PARM, &parm); }
    int SetParm(v4l2_streamparm &parm) override { return Xioctl(m_fd, VIDIOC_S_PARM, &parm); }
    int QueryControl(v4l2_queryctrl &control) override { return Xioctl(m_fd, VIDIOC_QUERYCTRL, &control); }
    int GetControl(v4l2_control &control) override { return Xioctl(m_fd, VIDIOC_G_CTRL, &control); }
    int SetControl(v4l2_control &control) override { return Xioctl(m_fd, VIDIOC_S_CTRL, &control); }
    int QueryMenu(v4l2_querymenu &item) override { return Xioctl(m_fd, VIDIOC_QUERYMENU, &item); }
    int EnumInput(v4l2_input &input) override { return Xioctl(m_fd, VIDIOC_ENUMINPUT, &input); }
    int GetInput(int &index) override { return Xioctl(m_fd, VIDIOC_G_INPUT, &index); }
    int SetInput(int index) override { return Xioctl(m_fd, VIDIOC_S_INPUT, &index); }
    int EnumStd(v4l2_standard &standard) override { return Xioctl(m_fd, VIDIOC_ENUMSTD, &standard); }
    int GetStd(v4l2_std_id &id) override { return Xioctl(m_fd, VIDIOC_G_STD, &id); }
    int SetStd(v4l2_std_id id) override { return Xioctl(m_fd, VIDIOC_S_STD, &id); }

    int StartStreaming() override
    {
        if (m_streaming)
            return 0;
        v4l2_requestbuffers request = {};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (int error = Xioctl(m_fd, VIDIOC_REQBUFS, &request))
            return error;
        // REQBUFS wrote back the number of buffers the driver granted, which may differ from the 4
        // asked for.
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer = {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (int error = Xioctl(m_fd, VIDIOC_QUERYBUF, &buffer)) {
                FreeBuffers();
                return error;
            }
            void *start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buffer.m.offset);
            if (start == MAP_FAILED) {
                // Saved first, because the calls in FreeBuffers may change errno.
                const int error = -errno;
                FreeBuffers();
                return error;
            }
            // Pushed in the order of the driver's indices, which NextFrame relies on to find a
            // buffer. It happens before the queueing, so that FreeBuffers also unmaps this one if
            // that fails.
            m_buffers.push_back({start, buffer.length});
            if (int error = Xioctl(m_fd, VIDIOC_QBUF, &buffer)) {
                FreeBuffers();
                return error;
            }
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (int error = Xioctl(m_fd, VIDIOC_STREAMON, &type)) {
            FreeBuffers();
            return error;
        }
        m_streaming = true;
        return 0;
    }

    // Lends the caller a mapped buffer instead of copying it: frame.data holds only until the next
    // NextFrame or StopStreaming. -EAGAIN means no frame came in time and the call can be
    // repeated; other negative results are errors.
    int NextFrame(CapturedFrame &frame, int timeoutMs) override
    {
        if (!m_streaming)
            return -EINVAL;
        // The buffer lent out last goes back before the wait, so the driver can fill it again.
        Requeue();
        pollfd fds = {m_fd, POLLIN, 0};
        const int ready = poll(&fds, 1, timeoutMs);
        if (ready < 0)
            return errno == EINTR ? -EAGAIN : -errno;
        if (ready == 0)
            return -EAGAIN;
        if (fds.revents & (POLLERR | POLLHUP))
            return -ENODEV;
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        // OpenNode opens with O_NONBLOCK, so if no buffer is ready after all this returns -EAGAIN
        // instead of blocking.
        if (int error = Xioctl(m_fd, VIDIOC_DQBUF, &buffer))
            return error;
        m_held = int(buffer.index);
        frame.data = static_cast<const uint8_t *>(m_buffers[buffer.index].start);
        frame.size = buffer.bytesused;
        frame.hasTimestamp = true;
        // Seconds and microseconds become 100 ns units: 2 s and 500000 us give 20000000 + 5000000
        // = 25000000. The casts widen before the multiplication, so it does not overflow a 32-bit
        // type.
        frame.timestamp = int64_t(buffer.timestamp.tv_sec) * 10000000 + int64_t(buffer.timestamp.tv_usec) * 10;
        return 0;
    }

    void StopStreaming() override
    {
        if (!m_streaming)
            return;
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // This takes all buffers away from the driver's queues, so the lent one need not be queued
        // again and m_held is simply reset. It must come before the buffers are released.
        Xioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_held = -1;
        FreeBuffers();
        m_streaming = false;
    }

private:
    struct Buffer {
        void *start;
        size_t length;
    };

    void Requeue()
    {
        if (m_held < 0)
            return;
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = uint32_t(m_held);
        Xioctl(m_fd, VIDIOC_QBUF, &buffer);
        m_held = -1;
    }

    // Unmaps first, since a driver may refuse to release buffers that are still mapped; the
    // request for 0 buffers then frees them on its side. It also serves a StartStreaming that
    // failed halfway, when m_buffers holds only those mapped so far.
    void FreeBuffers()
    {
        for (const Buffer &buffer : m_buffers)
            munmap(buffer.start, buffer.length);
        m_buffers.clear();
        v4l2_requestbuffers request = {};
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        Xioctl(m_fd, VIDIOC_REQBUFS, &request);
    }

    int m_fd;
    bool m_streaming = false;
    // Index of the buffer lent to the caller, or -1 for none. Set by NextFrame and handed back by
    // Requeue.
    int m_held = -1;
    std::vector<Buffer> m_buffers;
};

// The kernel name of a node ("video0"): by-id and by-path links name the node they point at.
std::string KernelNameOf(const std::string &node)
{
    char target[PATH_MAX];
    // A path that does not resolve is cut as it stands, so "/dev/video0" still gives "video0" when
    // the node is gone.
    const std::string path = realpath(node.c_str(), target) ? std::string(target) : node;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A deleter for unique_ptr that calls libudev's unref function. The function is a template
// argument, so the deleter stores nothing.
template <typename T, T *(*Unref)(T *)> struct UdevUnref {
    void operator()(T *p) const { Unref(p); }
};
using UdevRef = std::unique_ptr<udev, UdevUnref<udev, udev_unref>>;
using UdevDeviceRef = std::unique_ptr<udev_device, UdevUnref<udev_device, udev_device_unref>>;

// Answers with whatever udev knows of a node; a field that was not found stays empty, and
// UsbPlaceOf tests for that.
class UdevLookup : public NodeDeviceLookup {
public:
    NodeDeviceInfo Find(const std::string &kernelName) const override
    {
        NodeDeviceInfo info;
        // A context per look-up: libudev's objects are not for several threads at once.
        UdevRef context{udev_new()};
        if (!context || kernelName.empty())
            return info;
        // Declared after the context, so it is released before it.
        UdevDeviceRef node{udev_device_new_from_subsystem_sysname(context.get(), "video4linux", kernelName.c_str())};
        if (!node)
            return info;
        // Parents belong to the node: not unreferenced apart.
        if (udev_device *usb = udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_device"))
            info.usbDevice = TextOf(udev_device_get_devpath(usb));
        // The interface's name, such as "1-4:1.0", carries the ending that UsbDeviceBusPath cuts
        // off the ID_PATH.
        if (udev_device *usb = udev_device_get_parent_with_subsystem_devtype(node.get(), "usb", "usb_interface"))
            info.usbInterface = TextOf(udev_device_get_sysname(usb));
        info.idPath = TextOf(udev_device_get_property_value(node.get(), "ID_PATH"));
        return info;
    }

private:
    // libudev answers null for a missing value, and a std::string must not be built from null.
    static std::string TextOf(const char *text) { return text ? std::string(text) : std::string(); }
};

// Lists and opens the nodes of one device folder; every path it returns from NodePaths starts with
// m_dev. The look-up serves UsbPlaceOf alone, which gives an empty place without one.
class V4l2Backend : public VideoBackend {
public:
    V4l2Backend(std::string devFolder, std::shared_ptr<const NodeDeviceLookup> lookup)
        : m_dev(std::move(devFolder)), m_lookup(std::move(lookup))
    {
    }

    // The node's parent in the device tree that is a whole USB device, and its bus path.
    UsbPlace UsbPlaceOf(const std::string &path) override
    {
        if (!m_lookup)
            return {};
        const NodeDeviceInfo info = m_lookup->Find(KernelNameOf(path));
        UsbPlace place;
        place.devicePath = info.usbDevice;
        if (!info.usbInterface.empty() && !info.idPath.empty())
            place.busPath = UsbDeviceBusPath(info.idPath, info.usbInterface);
        return place;
    }

    // Collects the names that begin with "video", drops links to nodes that are listed anyway, and
    // replaces each node left by its most lasting name. A folder that cannot be opened gives an
    // empty list.
    std::vector<std::string> NodePaths() override
    {
        std::vector<std::string> names;
        if (DIR *dir = opendir(m_dev.c_str())) {
            while (dirent *entry = readdir(dir)) {
                const std::string name = entry->d_name;
                // A bare "video" is left out; "video0" and "video-front" both pass, and the second
                // is judged below.
                if (name.compare(0, 5, "video") == 0 && name.size() > 5)
                    names.push_back(name);
            }
            closedir(dir);
        }
        // A udev link such as video-front names a node that is listed under its own name already.
        std::vector<std::string> real;
        for (const std::string &name : names) {
            const std::string node = m_dev + "/" + name;
            struct stat info = {};
            // lstat looks at the entry itself; stat would follow a link and report the node behind
            // it. This pass must come before names is moved from below.
            if (lstat(node.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
                real.push_back(node);
        }
        std::vector<std::string> nodes;
        for (const std::string &name : SortedVideoNodeNames(std::move(names))) {
            const std::string node = m_dev + "/" + name;
            char target[PATH_MAX];
            // Dropped only if its target is one of the real nodes: with video0 and video-front
            // pointing to it, video0 alone remains. A link that leads elsewhere or does not
            // resolve stays in the list.
            if (std::find(real.begin(), real.end(), node) == real.end() && realpath(node.c_str(), target) &&
                std::find(real.begin(), real.end(), std::string(target)) != real.end())
                continue;
            nodes.push_back(node);
        }
        std::vector<std::string> paths;
        for (const std::string &node : nodes) {
            std::vector<std::string> links;
            LinksIn(m_dev + "/v4l/by-id", node, links);
            LinksIn(m_dev + "/v4l/by-path", node, links);
            paths.push_back(StableNodePath(node, links, m_dev));
        }
        return paths;
    }

    std::unique_ptr<VideoNode> OpenNode(const std::string &path, int &error) override
    {
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = -errno;
            return nullptr;
        }
        struct stat info = {};
        // Tests the open descriptor rather than the path, so the file judged is the one that was
        // opened. Anything but a character device is turned down.
        if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
            close(fd);
            error = -ENODEV;
            return nullptr;
        }
        error = 0;
        // From here the node owns the descriptor and closes it.
        return std::make_unique<V4l2Node>(fd);
    }

private:
    std::string m_dev;
    std::shared_ptr<const NodeDeviceLookup> m_lookup;
};

} // namespace

// Prefers a by-id link, then a by-path link, and falls back to the node's own path when it has
// neither.
std::string StableNodePath(const std::string &devnode, const std::vector<std::string> &links, const std::string &devFolder)
{
    for (const char *kind : {"/v4l/by-id/", "/v4l/by-path/"}) {
        const std::string prefix = devFolder + kind;
        std::vector<std::string> matching;
        for (const std::string &link : links)
            if (link.compare(0, prefix.size(), prefix) == 0)
                matching.push_back(link);
        // Folders list their entries in no fixed order; taking the smallest name gives the same
        // link each time.
        if (!matching.empty())
            return *std::min_element(matching.begin(), matching.end());
    }
    return devnode;
}

// Cuts the configuration and interface off a node's ID_PATH, so that all interfaces of a device
// share the result. "pci-0000:00:14.0-usb-0:4:1.0" with "1-4:1.0" loses ":1.0" and becomes
// "pci-0000:00:14.0-usb-0:4". Empty when the two do not fit together.
std::string UsbDeviceBusPath(const std::string &nodeIdPath, const std::string &interfaceName)
{
    // "1-4:1.0": the device "1-4", configuration 1, interface 0; ID_PATH ends in "usb-0:4:1.0".
    const size_t colon = interfaceName.find(':');
    if (colon == std::string::npos || colon + 1 >= interfaceName.size())
        return {};
    const std::string suffix = interfaceName.substr(colon);
    // The length test comes first, as the subtraction after it would wrap around for a shorter
    // path. Equal lengths are refused too, since nothing would be left.
    if (nodeIdPath.size() <= suffix.size() ||
        nodeIdPath.compare(nodeIdPath.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    return nodeIdPath.substr(0, nodeIdPath.size() - suffix.size());
}

// Puts numbered nodes first, in numeric order, then the other names as text: video10, video-front,
// video2 become video2, video10, video-front.
std::vector<std::string> SortedVideoNodeNames(std::vector<std::string> names)
{
    struct Key {
        bool numbered;
        std::string digits;   // without leading zeros, so length then text is numeric order
        // Points into names, which must stay unchanged until the sorted copy is made.
        const std::string *name;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (const std::string &name : names) {
        Key key{false, std::string(), &name};
        if (name.size() > 5 && name.compare(0, 5, "video") == 0 &&
            std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            key.numbered = true;
            // "video007" gives "7". "video0" gives an empty text, which is shorter than any other
            // number and so sorts first.
            const size_t first = name.find_first_not_of('0', 5);
            key.digits = first == std::string::npos ? std::string() : name.substr(first);
        }
        keys.push_back(std::move(key));
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.numbered != b.numbered)
            return a.numbered;
        if (a.numbered && a.digits != b.digits) {
            // With no leading zeros, fewer digits mean a smaller number: "9" comes before "10".
            // Nothing is converted, so a long number cannot overflow.
            if (a.digits.size() != b.digits.size())
                return a.digits.size() < b.digits.size();
            return a.digits < b.digits;
        }
        // Also decides between names of equal number such as "video1" and "video01", so their
        // order does not depend on the folder's.
        return *a.name < *b.name;
    });
    std::vector<std::string> sorted;
    sorted.reserve(keys.size());
    for (const Key &key : keys)
        sorted.push_back(*key.name);
    return sorted;
}

std::shared_ptr<const NodeDeviceLookup> CreateUdevLookup() { return std::make_shared<UdevLookup>(); }

std::shared_ptr<VideoBackend> CreateV4l2Backend(const std::string &devFolder,
                                                std::shared_ptr<const NodeDeviceLookup> lookup)
{
    return std::make_shared<V4l2Backend>(devFolder, std::move(lookup));
}

// The form for callers without a look-up of their own: USB places are then found through udev.
std::shared_ptr<VideoBackend> CreateV4l2Backend(const std::string &devFolder)
{
    return CreateV4l2Backend(devFolder, CreateUdevLookup());
}

} // namespace DirectShow
