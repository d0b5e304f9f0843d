/*
 * Reads and changes a capture source's device choice through its libobs properties and settings,
 * and re-emits the source's signals as Qt signals. The device lists are built afresh from the
 * "device_id" property on each call, so nothing is cached here. The connections carry a raw
 * pointer to the wrapper, so they must end before the held source changes or the wrapper goes.
 */
#include "engine/audioitemwrap.h"

#include <obs-ext/obs-ext.h>

namespace {

// The key is unique, and a later entry replaces an earlier one: two devices named "Mic" with ids a
// and b give two entries when keyed by id, but only Mic -> b when keyed by name.
QMap<QString, QString> DeviceList(obs_source_t *source, bool byId)
{
    QMap<QString, QString> devices;
    if (!source)
        return devices;
    obs_properties_t *props = obs_source_properties(source);
    obs_property_t *list = obs_properties_get(props, "device_id");
    // A source without a "device_id" property counts as zero devices, so the map stays empty and
    // the properties are still destroyed below.
    const size_t count = list ? obs_property_list_item_count(list) : 0;
    for (size_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(obs_property_list_item_name(list, i));
        const QString id = QString::fromUtf8(obs_property_list_item_string(list, i));
        if (byId)
            devices.insert(id, name);
        else
            devices.insert(name, id);
    }
    obs_properties_destroy(props);
    return devices;
}

} // namespace

AudioItemWrap::AudioItemWrap(OBSSource source_, QObject *parent) : QObject(parent)
{
    SetSource(source_);
}

AudioItemWrap::~AudioItemWrap()
{
    // The source can outlive this object through other references, and its signals would then call
    // back into freed memory.
    Disconnect();
}

void AudioItemWrap::SetSource(OBSSource newSource)
{
    // Disconnect works on the held source, so it has to run before the assignment; afterwards the
    // old source's signal handler could no longer be reached from here.
    Disconnect();
    source = newSource;
    Connect();
}

void AudioItemWrap::Connect()
{
    if (!source)
        return;
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    signal_handler_connect(handler, "wasapi_device_active", DeviceActive, this);
    signal_handler_connect(handler, "wasapi_device_deactive", DeviceDeActive, this);
    signal_handler_connect(handler, "wasapi_device_init_false", DeviceInitFalse, this);
    signal_handler_connect(handler, "wasapi_volume_level_changed", VolumeLevelChanged, this);
    signal_handler_connect(handler, "audio_server_state", ServerState, this);
}

void AudioItemWrap::Disconnect()
{
    if (!source)
        return;
    // libobs finds a connection by signal name, callback and data together, so these lines must
    // mirror Connect exactly; a signal added there needs its line here.
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    signal_handler_disconnect(handler, "wasapi_device_active", DeviceActive, this);
    signal_handler_disconnect(handler, "wasapi_device_deactive", DeviceDeActive, this);
    signal_handler_disconnect(handler, "wasapi_device_init_false", DeviceInitFalse, this);
    signal_handler_disconnect(handler, "wasapi_volume_level_changed", VolumeLevelChanged, this);
    signal_handler_disconnect(handler, "audio_server_state", ServerState, this);
}

QMap<QString, QString> AudioItemWrap::GetDevices() const { return DeviceList(source, true); }
QMap<QString, QString> AudioItemWrap::GetDeviceIds() const { return DeviceList(source, false); }

void AudioItemWrap::SetDevice(const QString &name)
{
    if (!source)
        return;
    const QString id = name == QLatin1String("default") ? name : GetDeviceIds().value(name);
    // This call adds a reference to the settings, which the auto-release wrapper gives back on
    // return.
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    obs_data_set_string(settings, "device_id", id.toLocal8Bit().constData());
    obs_properties_t *props = obs_source_properties(source);
    // Runs the property's modified callback, if it has one, on settings that already hold the new
    // id, so it comes after the string is set and before the properties are destroyed.
    if (obs_property_t *list = obs_properties_get(props, "device_id"))
        obs_property_modified(list, settings);
    obs_properties_destroy(props);
    obs_source_update(source, settings);
}

void AudioItemWrap::SetDefaultDevice() { SetDevice(QStringLiteral("default")); }

QString AudioItemWrap::GetCurrentDevice() const
{
    if (!source)
        return QString();
    return GetDevices().value(GetCurrentDeviceId());
}

QString AudioItemWrap::GetCurrentDeviceId() const
{
    if (!source)
        return QString();
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    // Decodes with the same local 8-bit encoding that SetDevice writes the id in; the two must
    // change together.
    return QString::fromLocal8Bit(obs_data_get_string(settings, "device_id"));
}

void AudioItemWrap::Refresh() const
{
    // Hands the source its own settings again, so no choice changes. There is no null check here:
    // both callers return early without a source.
    obs_source_update(source, obs_source_get_settings_not_addref(source));
}

bool AudioItemWrap::IsLevelDbEnabled() const
{
    if (!source)
        return false;
    // The update comes before the read; the other way round, the flag would be the one left by the
    // previous update.
    Refresh();
    return obs_data_get_bool(obs_source_get_settings_not_addref(source), "level_db_enable");
}

float AudioItemWrap::GetLevelDb() const
{
    if (!source)
        return -1000;
    Refresh();
    return float(obs_data_get_double(obs_source_get_settings_not_addref(source), "level_db"));
}

void AudioItemWrap::DeviceActive(void *data, calldata_t *cd)
{
    // The id is copied into a QString because the signal's string lasts only for this call, while
    // a queued receiver reads it later.
    emit static_cast<AudioItemWrap *>(data)->audioDeviceActive(QString::fromUtf8(calldata_string(cd, "deviceId")));
}

void AudioItemWrap::DeviceDeActive(void *data, calldata_t *cd)
{
    emit static_cast<AudioItemWrap *>(data)->audioDeviceDeActive(QString::fromUtf8(calldata_string(cd, "deviceId")));
}

void AudioItemWrap::DeviceInitFalse(void *data, calldata_t *cd)
{
    emit static_cast<AudioItemWrap *>(data)->audioDeviceInitFalse(QString::fromUtf8(calldata_string(cd, "deviceId")));
}

void AudioItemWrap::VolumeLevelChanged(void *data, calldata_t *cd)
{
    emit static_cast<AudioItemWrap *>(data)->audioDeviceVolumeLevelChanged(float(calldata_float(cd, "volumelevel")));
}

void AudioItemWrap::ServerState(void *data, calldata_t *cd)
{
    emit static_cast<AudioItemWrap *>(data)->audioServerState(calldata_bool(cd, "connected"));
}
