// The audio side of the device listing: capture sources of the PulseAudio server, read with the
// sound server's bounded query so the listing needs no thread of its own and a stalled server does
// not hold it.
#include "devicelisting.h"

#include "audiooutput.h"
#include "soundserver.h"
#include "videobackend.h"

#include <chrono>
#include <mutex>

#include <pulse/pulseaudio.h>

namespace DirectShow {

std::recursive_mutex &listingMutex();   // devicelisting.cpp

namespace {

constexpr const char *DecklinkText = "Decklink";

int AudioFormatOf(pa_sample_format_t format)
{
    switch (format) {
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
        return AudioFormatPcm16;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE:
        return AudioFormatPcmFloat;
    default:
        return 0;
    }
}

struct Listing {
    std::vector<AudioDevice> devices;
};

void CollectSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *listing = static_cast<Listing *>(data);
    if (eol != 0)
        return;
    if (!info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;   // a sink's monitor is no capture device
    AudioDevice device;
    device.name = info->description ? info->description : (info->name ? info->name : "");
    device.path = info->name ? info->name : "";
    if (const char *sysfs = pa_proplist_gets(info->proplist, "sysfs.path"))
        device.sysfsPath = sysfs;
    if (const char *bus = pa_proplist_gets(info->proplist, "device.bus_path"))
        device.busPath = bus;
    AudioInfo cap;
    cap.channelsMin = cap.channelsMax = int(info->sample_spec.channels);
    cap.channelsStep = 1;
    cap.rateMin = cap.rateMax = int(info->sample_spec.rate);
    cap.rateStep = 1;
    cap.format = AudioFormatOf(info->sample_spec.format);
    device.caps.push_back(cap);
    listing->devices.push_back(std::move(device));
}

} // namespace

bool ListSoundSources(std::vector<AudioDevice> &devices)
{
    Listing listing;
    // As long as a stream's opening may take; no server is started for a listing.
    ServerQuery query(ServerQuery::Clock::now() + std::chrono::milliseconds(AudioOutput::OpenTimeoutMs), nullptr,
                      false, "voren device listing");
    const bool ok = query.ready() && query.run(pa_context_get_source_info_list(query.context(), CollectSource, &listing));
    if (ok)
        devices = std::move(listing.devices);
    else
        LogMessage(LogWarning, "EnumAudioDevices: no sound server answered");
    return ok;
}

bool AcceptAudioDeviceName(const std::string &name, bool decklinkVideoPresent)
{
    return decklinkVideoPresent || name.find(DecklinkText) == std::string::npos;
}

bool DecklinkVideoPresent()
{
    // Names only: a whole video listing would collect (and log) every capability of every camera
    // for each audio listing.
    std::lock_guard<std::recursive_mutex> lock(listingMutex());
    std::shared_ptr<VideoBackend> backend = CurrentVideoBackend();
    for (const std::string &path : backend->NodePaths()) {
        int error = 0;
        std::unique_ptr<VideoNode> node = backend->OpenNode(path, error);
        std::string name;
        if (node && QueryCaptureName(*node, name) && name.find(DecklinkText) != std::string::npos)
            return true;
    }
    return false;
}

namespace {

// "/sys/devices/x/" and "/devices/x" both as "/devices/x".
std::string KernelPath(std::string path)
{
    if (path.compare(0, 13, "/sys/devices/") == 0)
        path.erase(0, 4);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool SourceOnUsbDevice(const std::string &usbDevice, const std::string &usbBusPath, const AudioDevice &source)
{
    // The sound card sits below the USB device: ".../usb1/1-4/1-4:1.3/sound/card2" under ".../usb1/1-4".
    const std::string device = KernelPath(usbDevice);
    if (!device.empty() && device != "/" && !source.sysfsPath.empty())
        return StartsWith(KernelPath(source.sysfsPath), device + "/");
    // Bus paths name the interface after the device: "...-usb-0:4:1.3" on "...-usb-0:4", but not
    // "...-usb-0:4.1:1.0" (a device behind port 4's hub).
    return !usbBusPath.empty() && !source.busPath.empty() && StartsWith(source.busPath, usbBusPath + ":");
}

bool FindDeviceMicrophone(const std::string &usbDevice, AudioDevice &microphone)
{
    return FindDeviceMicrophone(usbDevice, std::string(), microphone);
}

bool FindDeviceMicrophone(const std::string &usbDevice, const std::string &usbBusPath, AudioDevice &microphone)
{
    if (usbDevice.empty() && usbBusPath.empty())
        return false;
    std::vector<AudioDevice> sources;
    if (!ListSoundSources(sources))
        return false;
    for (const AudioDevice &source : sources) {
        if (SourceOnUsbDevice(usbDevice, usbBusPath, source)) {
            microphone = source;
            return true;
        }
    }
    return false;
}

bool ListAudioDevices(std::vector<AudioDevice> &devices)
{
    std::lock_guard<std::recursive_mutex> lock(listingMutex());
    devices.clear();
    const bool decklinkVideo = DecklinkVideoPresent();
    std::vector<AudioDevice> sources;
    if (!ListSoundSources(sources))
        return false;
    for (AudioDevice &source : sources)
        if (AcceptAudioDeviceName(source.name, decklinkVideo))
            devices.push_back(std::move(source));
    return true;
}

} // namespace DirectShow
