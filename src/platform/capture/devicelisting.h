#pragma once
// Lists the video capture devices with their capabilities (V4L2 requests turned into the device
// model). Listings are serialised process-wide. Any thread.

#include "capturetypes.h"

#include <vector>

#include <linux/videodev2.h>

namespace DirectShow {

class VideoBackend;
class VideoNode;

// Clears the list, then lists the devices of the backend in use.
bool ListVideoDevices(std::vector<VideoDevice> &devices);
bool ListVideoDevices(VideoBackend &backend, std::vector<VideoDevice> &devices);

// The capabilities of one open node: one per (pixel format, frame size) the node offers, in the
// node's order; pixel formats this layer cannot deliver are skipped. False when the node cannot
// list its formats at all.
bool CollectVideoCaps(VideoNode &node, std::vector<VideoInfo> &caps);
// The device's card name; false when the node cannot capture video.
bool QueryCaptureName(VideoNode &node, std::string &name);
// Whether the node offers V4L2's MPEG (transport-stream) format.
bool OffersTransportStream(VideoNode &node);
// The node's inputs (VIDIOC_ENUMINPUT) in index order; empty for a node without an input switch.
std::vector<v4l2_input> EnumerateInputs(VideoNode &node);
// The standards the node's current input offers (VIDIOC_ENUMSTD) in the node's order; empty
// without any.
std::vector<v4l2_standard> EnumerateStandards(VideoNode &node);

// The sound server's capture sources in its order, sink monitors left out and no name rule applied;
// false when no server answers.
bool ListSoundSources(std::vector<AudioDevice> &sources);
// Clears the list, then lists the sound server's capture sources (no sink monitors) in its order.
// Sources of a Decklink card are listed only when a Decklink video device is present.
bool ListAudioDevices(std::vector<AudioDevice> &devices);
// The rule for an audio device's name, given whether a Decklink video device exists.
bool AcceptAudioDeviceName(const std::string &name, bool decklinkVideoPresent);
// The capture source that belongs to the USB device usbDevice ("/devices/..."): a camera's own
// microphone. usbBusPath, when known, is the same device as udev's ID_PATH names it
// ("pci-0000:00:14.0-usb-0:4"), for sources that give only their bus path. False when there is none.
bool FindDeviceMicrophone(const std::string &usbDevice, AudioDevice &microphone);
bool FindDeviceMicrophone(const std::string &usbDevice, const std::string &usbBusPath, AudioDevice &microphone);
// Whether the source sits below that USB device: its kernel path under the device's (with or
// without "/sys" in front), else its bus path on one of the device's interfaces.
bool SourceOnUsbDevice(const std::string &usbDevice, const std::string &usbBusPath, const AudioDevice &source);
// Whether a video device of the backend in use is a Decklink card.
bool DecklinkVideoPresent();

// The three debug lines of one listed capability, to the media library's log.
void LogVideoCapability(const VideoInfo &info);

// One capability for a transport-stream row: its size and interval, fixed.
VideoInfo FixedFormatCapability(const FixedFormatDevice &row);

} // namespace DirectShow
