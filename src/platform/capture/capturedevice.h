#pragma once
// The capture path of one device: configure a V4L2 node (format choice, or the device's current
// format), connect it to the capture sink, run it on a capture thread of its own and hand every
// sample to the caller's callback. Transport-stream devices are demultiplexed with FFmpeg; sound
// from the sound server is recorded by SoundSourceCapture. A lost device asks its owner for a
// rebuild. Configuring calls come from one owner thread; callbacks run on the capture thread.

#include "capturefilter.h"
#include "capturetypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DirectShow {

class VideoBackend;
struct VideoCaptureSettings;
struct AudioCaptureSettings;

using VideoCallback = std::function<void(const VideoCaptureSettings &config, const uint8_t *data, size_t size,
                                         int64_t startTime, int64_t stopTime)>;
using AudioCallback = std::function<void(const AudioCaptureSettings &config, const uint8_t *data, size_t size,
                                         int64_t startTime, int64_t stopTime)>;

// A device as the listing names it.
struct DeviceId {
    std::string name, path;
};

struct VideoCaptureSettings {
    std::string name, path;
    bool keepDeviceFormat = false;   // take the device's current format
    VideoCallback callback;
    int cx = 0, cy = 0;
    int64_t frameInterval = 0;       // 100 ns units
    int deviceFormat = 0;            // what the device delivers; 0: any
    int format = 0;                  // what the caller wants; 0: any
    // Line length in bytes of the device's frames (the first plane of planar ones), padding
    // included; 0 or too short for the width: lines without padding.
    int bytesPerLine = 0;
};

// Audio comes from the video device (fromVideoDevice): a transport-stream device's own stream, or a
// camera's own microphone, the PulseAudio source on the camera's USB device; or from an audio
// device of its own, a PulseAudio capture source found by name and path. Sources are recorded as
// 16-bit (or float) PCM. outputMode 1 or 2 plays the source on the default sink instead of handing
// it to the callback.
struct AudioCaptureSettings {
    std::string name, path;
    bool keepDeviceFormat = false;
    AudioCallback callback;
    bool fromVideoDevice = false;
    int sampleRate = 0, channels = 0;
    int format = 0;
    int outputMode = 0;
};

// The capability chosen for a request, with the size and interval set where the request lies
// inside its ranges (sizes snapped to the capability's grid).
struct ClosestVideoType {
    VideoInfo cap;
    int cx = 0, cy = 0;
    int64_t frameInterval = 0;
    int format = 0;
};

struct ClosestAudioType {
    AudioInfo cap;
    int sampleRate = 0, channels = 0;
    int format = 0;
};
// The audio capability closest to the request: distances outside the rate and channel ranges
// summed, the earlier one winning ties, capabilities of another non-zero format skipped; values
// inside a range snapped to its grid, outside it the nearest bound.
bool GetClosestAudioMediaType(const std::vector<AudioInfo> &caps, const AudioCaptureSettings &config,
                              ClosestAudioType &result);

// Penalty of a format kind in the choice: 0 planar YUV, 5 packed YUV, 10 compressed, 15 the rest.
int FormatPenalty(int format);
// The capability closest to the request: summed distances outside the ranges plus the format
// penalty, the earlier one winning ties; capabilities of another non-zero deviceFormat are skipped.
bool GetClosestVideoMediaType(const std::vector<VideoInfo> &caps, const VideoCaptureSettings &config,
                              ClosestVideoType &result);

// Reassembles a compressed stream into packets: a sample with times starts a new packet and hands
// the bytes gathered before it over with their times; raw streams hand over only timed samples.
class PacketReassembler {
public:
    using Sink = std::function<void(const uint8_t *data, size_t size, int64_t start, int64_t stop)>;
    void Receive(bool compressed, const MediaSample &sample, const Sink &sink);

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_start = 0, m_stop = 0;
};

struct VideoControl {
    uint32_t id = 0;
    std::string name;
    int type = 0;   // V4L2 control type
    int minimum = 0, maximum = 0, step = 1, defaultValue = 0, value = 0;
    std::vector<std::string> items;   // the entries of a menu, by value
};

// The two settings of a capture card's crossbar page (property dialog type 2): which input the
// card captures from and the analogue standard of that input. Outside V4L2's control ids.
constexpr uint32_t CrossbarInputControl = 0x00f00001;
constexpr uint32_t CrossbarStandardControl = 0x00f00002;

class HDevice;

class CaptureDevice {
public:
    // backend: null uses the process's backend (test patterns and V4L2).
    explicit CaptureDevice(bool createGraph = true, std::shared_ptr<VideoBackend> backend = nullptr);
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice &) = delete;
    CaptureDevice &operator=(const CaptureDevice &) = delete;

    bool RebuildGraph();   // a fresh device, ready to configure
    void DropGraph();      // a fresh device without graph
    bool IsValid() const;

    bool SetVideoConfig(VideoCaptureSettings *config);
    bool SetAudioConfig(AudioCaptureSettings *config);
    bool ConnectFilters();
    int Start();           // 0 running, 1 the device is in use, 2 another failure
    void Stop();

    bool VideoSettingsOf(VideoCaptureSettings &settings) const;
    bool AudioSettingsOf(AudioCaptureSettings &settings) const;
    // The device ids in the current settings; false without that stream.
    bool VideoDeviceIdOf(DeviceId &id) const;
    bool AudioDeviceIdOf(DeviceId &id) const;

    // A descriptor that becomes readable when the device has events (a duplicate the caller
    // closes); -1 without graph.
    int EventHandle() const;
    // Processes pending events; when they asked for a reset, rebuilds and returns the result.
    bool HandleEvents();
    bool RebuildWanted() const;
    // Called on the capture thread when the device has events for HandleEvents: it was lost, or
    // its sound from the sound server ended by error (both take the device down and rebuild it).
    // Set before Start; kept across rebuilds.
    void SetEventNotify(std::function<void()> notify);

    // The device's own controls, as its property dialog shows them (type 0: the video device), or
    // (type 2) the crossbar page of a device with an input switch: menus of its inputs (VIDIOC_S_INPUT)
    // and, when the current input has them, its standards (VIDIOC_S_STD). A V4L2 node has no
    // second switch in front of the first (type 3). Drivers may refuse crossbar changes while running.
    std::vector<VideoControl> PropertyControls(int type) const;
    bool SetPropertyControl(int type, uint32_t id, int value);

    // The sink of the video stream (null before SetVideoConfig), for tests.
    std::shared_ptr<CaptureFilter> VideoCaptureFilter() const;

    // How long a device with an encoder is given before it runs and before it is switched off.
    static constexpr int EncoderSettleMs = 5000;

private:
    std::shared_ptr<VideoBackend> m_backend;
    std::function<void()> m_notify;
    std::unique_ptr<HDevice> m_device;
};

// The FFmpeg-side log of the demultiplexer and the codecs is quiet unless asked.
} // namespace DirectShow
