// global.ini and basic.ini as the media library's configuration files: the stores the API client
// and its holders read and write through (settingsstore.h), saved through the client's guarded
// file access. Apart from the rest of the API, so that only what opens those files links libobs.

#include "settingsstore.h"
#include "sharedholders.h"
#include "tqglobalvalue.h"

#include <platform/configfiles.h>

#include <memory>

#include <util/config-file.h>

namespace {

class ConfigFileStore : public SettingsStore {
public:
    explicit ConfigFileStore(config_t *config) : config(config) {}
    config_t *Config() const { return config; }

    const char *String(const char *section, const char *key) const override
    {
        return config_get_string(config, section, key);
    }
    bool HasUserValue(const char *section, const char *key) const override
    {
        return config_has_user_value(config, section, key);
    }
    bool Bool(const char *section, const char *key) const override { return config_get_bool(config, section, key); }
    void SetString(const char *section, const char *key, const char *value) override
    {
        config_set_string(config, section, key, value);
    }
    void SetBool(const char *section, const char *key, bool value) override
    {
        config_set_bool(config, section, key, value);
    }
    bool Save() override { return platform::SaveConfigFile(config); }

private:
    config_t *config;
};

std::unique_ptr<ConfigFileStore> globalFile;
std::unique_ptr<ConfigFileStore> basicFile;

// The file's store becomes the one in use (none for a null handle); the previous one goes after.
void Install(std::unique_ptr<ConfigFileStore> &held, config_t *config, void (*use)(SettingsStore *))
{
    std::unique_ptr<ConfigFileStore> next = config ? std::make_unique<ConfigFileStore>(config) : nullptr;
    use(next.get());
    held = std::move(next);
}

// The handle of the store in use, when it is the file's.
config_t *HandleInUse(const std::unique_ptr<ConfigFileStore> &held, const SettingsStore *inUse)
{
    return held && held.get() == inUse ? held->Config() : nullptr;
}

} // namespace

void TQGlobalValue::SetGlobalConfig(config_t *config) { Install(globalFile, config, &TQGlobalValue::SetGlobalStore); }
config_t *TQGlobalValue::GetGlobalConfig() { return HandleInUse(globalFile, TQGlobalValue::GlobalStore()); }

void SetBasicConfig(config_t *config) { Install(basicFile, config, &SetBasicStore); }
config_t *GetBasicConfig() { return HandleInUse(basicFile, BasicStore()); }
