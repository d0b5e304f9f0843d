#pragma once
// The plain V4L2 backend with the look-up it asks where a node sits: udev's (libudev) on a running
// system, a table of a made-up machine in tests.

#include "videobackend.h"

#include <memory>
#include <string>

namespace DirectShow {

// What the device manager knows of a video node.
struct NodeDeviceInfo {
    std::string usbDevice;      // kernel path ("/devices/...") of the USB device the node is on; empty: none
    std::string usbInterface;   // name of its USB interface ("1-4:1.0"); empty: none
    std::string idPath;         // the node's ID_PATH ("pci-0000:00:14.0-usb-0:4:1.0"); empty: none recorded
};

class NodeDeviceLookup {
public:
    virtual ~NodeDeviceLookup() = default;
    // The node of that kernel name ("video0"); all empty when the system knows none. Any thread.
    virtual NodeDeviceInfo Find(const std::string &kernelName) const = 0;
};

// Asks libudev, which reads sysfs and udev's database.
std::shared_ptr<const NodeDeviceLookup> CreateUdevLookup();

// The plain V4L2 backend over the nodes video* of devFolder, which asks lookup where they sit.
std::shared_ptr<VideoBackend> CreateV4l2Backend(const std::string &devFolder,
                                                std::shared_ptr<const NodeDeviceLookup> lookup);

} // namespace DirectShow
