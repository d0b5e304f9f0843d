// "rtmp_custom" and "rtmp_common": where the stream goes, an RTMP server address and a stream key.
// The client only ever streams to the server its lesson names, so these take the address as given;
// the standard services module is not loaded because it fetches a list of public streaming services
// from the internet at every start.
#include "voren-sources.h"

#include <obs-module.h>

#include <string>

namespace {

struct RtmpService {
    std::string server;
    std::string key;
    std::string username;
    std::string password;
};

void Update(void *data, obs_data_t *settings)
{
    auto *service = static_cast<RtmpService *>(data);
    service->server = obs_data_get_string(settings, "server");
    service->key = obs_data_get_string(settings, "key");
    const bool useAuth = obs_data_get_bool(settings, "use_auth");
    service->username = useAuth ? obs_data_get_string(settings, "username") : "";
    service->password = useAuth ? obs_data_get_string(settings, "password") : "";
}

void *Create(obs_data_t *settings, obs_service_t *)
{
    auto *service = new RtmpService;
    Update(service, settings);
    return service;
}

void Destroy(void *data) { delete static_cast<RtmpService *>(data); }

const char *NullIfEmpty(const std::string &text) { return text.empty() ? nullptr : text.c_str(); }

const char *Url(void *data) { return NullIfEmpty(static_cast<RtmpService *>(data)->server); }
const char *Key(void *data) { return NullIfEmpty(static_cast<RtmpService *>(data)->key); }
const char *Username(void *data) { return NullIfEmpty(static_cast<RtmpService *>(data)->username); }
const char *Password(void *data) { return NullIfEmpty(static_cast<RtmpService *>(data)->password); }

const char *OutputType(void *) { return "rtmp_output"; }

obs_properties_t *Properties(void *)
{
    obs_properties_t *props = obs_properties_create();
    obs_properties_add_text(props, "server", obs_module_text("Server"), OBS_TEXT_DEFAULT);
    obs_properties_add_text(props, "key", obs_module_text("StreamKey"), OBS_TEXT_PASSWORD);
    obs_properties_add_bool(props, "use_auth", obs_module_text("UseAuth"));
    obs_properties_add_text(props, "username", obs_module_text("Username"), OBS_TEXT_DEFAULT);
    obs_properties_add_text(props, "password", obs_module_text("Password"), OBS_TEXT_PASSWORD);
    return props;
}

void Register(const char *id, const char *(*name)(void *))
{
    obs_service_info info = {};
    info.id = id;
    info.get_name = name;
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.get_properties = Properties;
    info.get_url = Url;
    info.get_key = Key;
    info.get_username = Username;
    info.get_password = Password;
    info.get_output_type = OutputType;
    obs_register_service(&info);
}

} // namespace

void RegisterRtmpServices()
{
    Register(RtmpCustomServiceId, [](void *) { return obs_module_text("CustomServer"); });
    Register(RtmpCommonServiceId, [](void *) { return obs_module_text("StreamingServer"); });
}
