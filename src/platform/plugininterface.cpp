/*
 * Maps property keys onto a libobs filter and reads or writes one of them per call. Three groups
 * of keys take different paths: "active" goes to the source's enabled state, the level keys share
 * one integer setting, and the listen and recording keys are boolean settings under their own
 * names. An unknown key or an empty source changes nothing and gives false or 0.
 */
#include "platform/plugininterface.h"

#include <cstring>

const char *const NOISE_SUPPRESS_FILTER_ID = "noise_suppress_filter_v2";
const char *const NOISE_SUPPRESS_FILTER_NAME = "NoiseSuppress";
const char *const LISTEN_TO_SOURCE_ID = "listen_to_source_filter";
const char *const LISTEN_TO_SOURCE_NAME = "ListenToSource";

const char *const SUPPRESS_LEVEL_PEOPERTY = "suppress_level";
const char *const SUPPRESS_LEFT_LEVEL_PEOPERTY = "suppress_left_level";
const char *const SUPPRESS_RIGHT_LEVEL_PEOPERTY = "suppress_right_level";
const char *const SUPPRESS_ACTIVE_PEOPERTY = "active";
const char *const LISTEN_TO_SOURCE_PEOPERTY = "listen";
const char *const RECORDING_PEOPERTY = "recording";

namespace {

// Compares the text, not the pointers; a null key matches nothing.
bool Is(const char *key, const char *name) { return key && std::strcmp(key, name) == 0; }

// The stock filter's setting behind a level key; null for keys that are not levels.
const char *LevelSetting(const char *key)
{
    // All three keys lead to one setting, so writing the left level changes what the right one
    // reads.
    if (Is(key, SUPPRESS_LEVEL_PEOPERTY) || Is(key, SUPPRESS_LEFT_LEVEL_PEOPERTY) || Is(key, SUPPRESS_RIGHT_LEVEL_PEOPERTY))
        return "suppress_level";
    return nullptr;
}

bool IsBoolSetting(const char *key) { return Is(key, LISTEN_TO_SOURCE_PEOPERTY) || Is(key, RECORDING_PEOPERTY); }

} // namespace

PluginPropertyControl::PluginPropertyControl(OBSSource source_) : source(source_) {}

bool PluginPropertyControl::setValue(const char *key, const bool &value)
{
    if (!source)
        return false;
    // The enabled state is kept by the source itself, outside its settings, so this key must be
    // caught before the settings path.
    if (Is(key, SUPPRESS_ACTIVE_PEOPERTY)) {
        obs_source_set_enabled(source, value);
        return true;
    }
    if (!IsBoolSetting(key))
        return false;
    // Holds just the one key: obs_source_update merges it into the filter's settings and leaves
    // the others as they are.
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_bool(settings, key, value);
    obs_source_update(source, settings);
    return true;
}

bool PluginPropertyControl::GetValue(const char *key) const
{
    if (!source)
        return false;
    if (Is(key, SUPPRESS_ACTIVE_PEOPERTY))
        return obs_source_enabled(source);
    if (!IsBoolSetting(key))
        return false;
    // obs_source_get_settings hands out a counted reference, which the wrapper releases on return.
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    return obs_data_get_bool(settings, key);
}

bool PluginPropertyControl::setValue(const char *key, const int &value, slider_attribute attribute)
{
    const char *setting = LevelSetting(key);
    if (!source || !setting || attribute != slider_value)
        return false;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, setting, value);
    obs_source_update(source, settings);
    return true;
}

int PluginPropertyControl::GetValue(const char *key, slider_attribute attribute) const
{
    const char *setting = LevelSetting(key);
    if (!source || !setting)
        return 0;
    // Defaults belong to the filter type, so they are looked up by the source's id and do not
    // depend on its current level.
    if (attribute == slider_default) {
        OBSDataAutoRelease defaults = obs_get_source_defaults(obs_source_get_id(source));
        return int(obs_data_get_int(defaults, setting));
    }
    if (attribute != slider_value)
        return 0;
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    return int(obs_data_get_int(settings, setting));
}
