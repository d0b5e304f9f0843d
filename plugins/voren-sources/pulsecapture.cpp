// "wasapi_input_capture" and "wasapi_output_capture": a PulseAudio source, or the monitor of a
// PulseAudio sink. The sound comes from the stock "pulse_input_capture" / "pulse_output_capture"
// held as a private child and is passed on as this source's own, so that mute, volume, filters
// and the output channel act on this source. Around it: the client's device list with "default",
// the device volume as "level_db", and the device signals from the server's events. When the
// server goes away the child is dropped (its stream is dead and the stock capture does not come
// back by itself); when the server is back a new child opens the chosen device again, and
// "audio_server_state" tells the client both times.
#include "voren-sources.h"
#include "pulseconnection.h"

#include <obs-module.h>

#include <mutex>
#include <string>

namespace {

struct PulseCapture {
    obs_source_t *self = nullptr;
    pulse::Kind kind = pulse::Kind::Source;
    pulse::Connection *connection = nullptr;   // null without a server
    int listener = 0;
    std::mutex updating;              // one update or reopening at a time
    std::mutex mutex;                 // guards child, childDevice, deviceId, resolved
    obs_source_t *child = nullptr;    // made once, kept until the source is destroyed
    std::string childDevice;          // what the child was told to open
    std::string deviceId;             // the chosen id, "default" included
    std::string resolved;             // the server's device the chosen id stands for
};

const char *ChildId(pulse::Kind kind)
{
    return kind == pulse::Kind::Source ? "pulse_input_capture" : "pulse_output_capture";
}

void Signal(obs_source_t *source, const char *name, const std::string &deviceId)
{
    calldata_t cd = {};
    calldata_set_string(&cd, "deviceId", deviceId.c_str());
    signal_handler_signal(obs_source_get_signal_handler(source), name, &cd);
    calldata_free(&cd);
}

void ServerChanged(PulseCapture *capture, bool connected);

// Pulse thread: announce the device of our kind that came or went, and follow our device's volume.
void OnDeviceEvent(PulseCapture *capture, pulse::Kind kind, pulse::Event event, const pulse::Device &device)
{
    if (event == pulse::Event::ServerLost || event == pulse::Event::ServerBack) {
        ServerChanged(capture, event == pulse::Event::ServerBack);
        return;
    }
    if (kind != capture->kind)
        return;
    switch (event) {
    case pulse::Event::Added:
        Signal(capture->self, "wasapi_device_active", device.name);
        break;
    case pulse::Event::Removed:
        Signal(capture->self, "wasapi_device_deactive", device.name);
        break;
    case pulse::Event::VolumeChanged: {
        bool ours;
        {
            std::lock_guard<std::mutex> lock(capture->mutex);
            ours = device.id == capture->resolved;
        }
        if (!ours)
            break;
        calldata_t cd = {};
        calldata_set_float(&cd, "volumelevel", device.volumeDb);
        signal_handler_signal(obs_source_get_signal_handler(capture->self), "wasapi_volume_level_changed", &cd);
        calldata_free(&cd);
        break;
    }
    default:
        break;
    }
}

// The child's thread: its sound becomes ours.
void PassAudio(void *param, obs_source_t *, const struct audio_data *data, bool muted)
{
    auto *capture = static_cast<PulseCapture *>(param);
    if (muted || !data->frames)
        return;
    obs_audio_info info = {};
    if (!obs_get_audio_info(&info))
        return;
    obs_source_audio out = {};
    for (size_t i = 0; i < MAX_AV_PLANES; ++i)
        out.data[i] = data->data[i];
    out.frames = data->frames;
    out.speakers = info.speakers;
    out.format = AUDIO_FORMAT_FLOAT_PLANAR;
    out.samples_per_sec = info.samples_per_sec;
    out.timestamp = data->timestamp;
    obs_source_output_audio(capture->self, &out);
}

void ReplaceChild(PulseCapture *capture, obs_source_t *child)
{
    obs_source_t *old;
    {
        std::lock_guard<std::mutex> lock(capture->mutex);
        old = capture->child;
        capture->child = child;
    }
    if (old) {
        obs_source_remove_audio_capture_callback(old, PassAudio, capture);
        obs_source_release(old);
    }
    if (child)
        obs_source_add_audio_capture_callback(child, PassAudio, capture);
}

// Audio thread (a queued task): a chosen device that the server does not have.
struct InitFailure {
    obs_weak_source_t *source;
    std::string deviceId;
};

void ReportInitFailure(void *param)
{
    auto *failure = static_cast<InitFailure *>(param);
    if (obs_source_t *source = obs_weak_source_get_source(failure->source)) {
        Signal(source, "wasapi_device_init_false", failure->deviceId);
        obs_source_release(source);
    }
    obs_weak_source_release(failure->source);
    delete failure;
}

void CaptureUpdate(void *data, obs_data_t *settings);

// The destruction thread (a queued task, in the order the server's news came): drop the child of a
// lost server, or open the chosen device again on the server that is back.
struct ServerNews {
    obs_weak_source_t *source;
    bool connected;
};

void ApplyServerNews(void *param)
{
    auto *news = static_cast<ServerNews *>(param);
    if (obs_source_t *source = obs_weak_source_get_source(news->source)) {
        auto *capture = static_cast<PulseCapture *>(obs_obj_get_data(source));
        if (news->connected) {
            obs_data_t *settings = obs_source_get_settings(source);
            CaptureUpdate(capture, settings);
            obs_data_release(settings);
        } else {
            std::lock_guard<std::mutex> updating(capture->updating);
            ReplaceChild(capture, nullptr);
        }
        obs_source_release(source);
    }
    obs_weak_source_release(news->source);
    delete news;
}

// Pulse thread.
void ServerChanged(PulseCapture *capture, bool connected)
{
    calldata_t cd = {};
    calldata_set_bool(&cd, "connected", connected);
    signal_handler_signal(obs_source_get_signal_handler(capture->self), "audio_server_state", &cd);
    calldata_free(&cd);
    obs_queue_task(OBS_TASK_DESTROY, ApplyServerNews, new ServerNews{obs_source_get_weak_source(capture->self), connected},
                   false);
}

void CaptureUpdate(void *data, obs_data_t *settings)
{
    auto *capture = static_cast<PulseCapture *>(data);
    std::lock_guard<std::mutex> updating(capture->updating);
    const char *chosen = obs_data_get_string(settings, "device_id");
    const std::string deviceId = chosen && *chosen ? chosen : "default";

    std::string resolved;
    std::string childDevice = "default";
    double levelDb = -1000;
    bool listed = false;
    if (capture->connection) {
        resolved = deviceId == "default" ? capture->connection->DefaultDevice(capture->kind) : deviceId;
        for (const pulse::Device &device : capture->connection->Devices(capture->kind)) {
            if (device.id != resolved)
                continue;
            listed = true;
            levelDb = device.volumeDb;
            if (deviceId != "default")
                childDevice = capture->kind == pulse::Kind::Sink ? device.monitor : device.id;
        }
    }
    obs_data_set_bool(settings, "level_db_enable", listed);
    obs_data_set_double(settings, "level_db", levelDb);

    // The stock capture is made once and only retargeted afterwards: making and dropping it while
    // sound flows can abort inside it. "default" follows the server's default device by itself, so
    // re-applying the settings to read the level (after the default changed or not) touches nothing.
    bool make;
    bool retarget;
    obs_source_t *child = nullptr;
    {
        std::lock_guard<std::mutex> lock(capture->mutex);
        // Without the server a child would hold on to a dead connection; the server's return makes it.
        make = capture->child == nullptr && (!capture->connection || capture->connection->Connected());
        retarget = !make && capture->child && capture->childDevice != childDevice;
        capture->childDevice = childDevice;
        capture->deviceId = deviceId;
        capture->resolved = resolved;
        if (retarget)
            child = obs_source_get_ref(capture->child);
    }
    if (make || retarget) {
        obs_data_t *childSettings = obs_data_create();
        obs_data_set_string(childSettings, "device_id", childDevice.c_str());
        if (make)
            ReplaceChild(capture, obs_source_create_private(ChildId(capture->kind), "pulse capture", childSettings));
        else
            obs_source_update(child, childSettings);
        obs_data_release(childSettings);
    }
    obs_source_release(child);
    if (deviceId != "default" && !listed && (!capture->connection || capture->connection->Connected())) {
        // Reported off this call: a receiver falling back to "default" updates the source again.
        auto *failure = new InitFailure{obs_source_get_weak_source(capture->self), deviceId};
        obs_queue_task(OBS_TASK_AUDIO, ReportInitFailure, failure, false);
    }
}

void *CaptureCreate(obs_data_t *settings, obs_source_t *source, pulse::Kind kind)
{
    auto *capture = new PulseCapture;
    capture->self = source;
    capture->kind = kind;
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    signal_handler_add(handler, "void wasapi_device_active(string deviceId)");
    signal_handler_add(handler, "void wasapi_device_deactive(string deviceId)");
    signal_handler_add(handler, "void wasapi_device_init_false(string deviceId)");
    signal_handler_add(handler, "void wasapi_volume_level_changed(float volumelevel)");
    signal_handler_add(handler, "void audio_server_state(bool connected)");
    capture->connection = pulse::Connection::Acquire();
    if (capture->connection) {
        capture->listener = capture->connection->AddListener(
            [capture](pulse::Kind kind, pulse::Event event, const pulse::Device &device) {
                OnDeviceEvent(capture, kind, event, device);
            });
    }
    CaptureUpdate(capture, settings);
    return capture;
}

void *InputCreate(obs_data_t *settings, obs_source_t *source) { return CaptureCreate(settings, source, pulse::Kind::Source); }
void *OutputCreate(obs_data_t *settings, obs_source_t *source) { return CaptureCreate(settings, source, pulse::Kind::Sink); }

void CaptureDestroy(void *data)
{
    auto *capture = static_cast<PulseCapture *>(data);
    if (capture->connection) {
        capture->connection->RemoveListener(capture->listener);
        pulse::Connection::Release();
    }
    ReplaceChild(capture, nullptr);
    delete capture;
}

void CaptureDefaults(obs_data_t *settings)
{
    obs_data_set_default_string(settings, "device_id", "default");
    obs_data_set_default_bool(settings, "level_db_enable", false);
    obs_data_set_default_double(settings, "level_db", -1000);
}

// "default" first, then the server's devices by their unique names; nothing at all without a
// device, so that an empty list means "no device".
obs_properties_t *CaptureProperties(void *, pulse::Kind kind)
{
    obs_properties_t *props = obs_properties_create();
    obs_property_t *list = obs_properties_add_list(props, "device_id", obs_module_text("Device"), OBS_COMBO_TYPE_LIST,
                                                   OBS_COMBO_FORMAT_STRING);
    pulse::Connection *connection = pulse::Connection::Acquire();
    if (!connection)
        return props;
    const std::vector<pulse::Device> devices = connection->Devices(kind);
    pulse::Connection::Release();
    if (devices.empty())
        return props;
    obs_property_list_add_string(list, "default", "default");
    for (const pulse::Device &device : devices)
        obs_property_list_add_string(list, device.name.c_str(), device.id.c_str());
    return props;
}

obs_properties_t *InputProperties(void *data) { return CaptureProperties(data, pulse::Kind::Source); }
obs_properties_t *OutputProperties(void *data) { return CaptureProperties(data, pulse::Kind::Sink); }

const char *InputName(void *) { return obs_module_text("MicrophoneCapture"); }
const char *OutputName(void *) { return obs_module_text("SpeakerCapture"); }

void Register(const char *id, bool output)
{
    obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE;
    info.get_name = output ? OutputName : InputName;
    info.create = output ? OutputCreate : InputCreate;
    info.destroy = CaptureDestroy;
    info.update = CaptureUpdate;
    info.get_defaults = CaptureDefaults;
    info.get_properties = output ? OutputProperties : InputProperties;
    info.icon_type = output ? OBS_ICON_TYPE_AUDIO_OUTPUT : OBS_ICON_TYPE_AUDIO_INPUT;
    obs_register_source(&info);
}

} // namespace

void RegisterPulseCaptures()
{
    Register(MicrophoneCaptureId, false);
    Register(SpeakerCaptureId, true);
}
