/*
 * Small helpers around libobs sources and type lists. Settings are handed out as borrowed
 * pointers, properties are built anew for each call, and a parameter reaches a source through its
 * proc handler. The type checks walk a libobs enumeration through Listed.
 */
#include "obs-ext/obs-ext.h"

#include <cmath>
#include <cstring>

namespace {

bool Listed(bool (*enumerate)(size_t, const char **), const char *id)
{
    if (!id)
        return false;
    const char *listed = nullptr;
    // The enumerator returns false once the index is past its last entry, which ends the loop.
    for (size_t i = 0; enumerate(i, &listed); ++i)
        if (listed && strcmp(listed, id) == 0)
            return true;
    return false;
}

} // namespace

obs_data_t *obs_source_get_settings_not_addref(obs_source_t *source)
{
    obs_data_t *settings = obs_source_get_settings(source);
    obs_data_release(settings);   // the source keeps its own reference
    return settings;
}

obs_properties_t *obs_source_default_properties(obs_source_t *source)
{
    return source ? obs_source_properties(source) : nullptr;
}

void obs_source_property_modified(obs_source_t *source, const char *name)
{
    obs_properties_t *properties = obs_source_default_properties(source);
    if (!properties)
        return;
    if (obs_property_t *property = obs_properties_get(properties, name))
        obs_property_modified(property, obs_source_get_settings_not_addref(source));
    // The properties object was made for this call and is owned here, while the settings passed to
    // the modified callback are borrowed and must not be released.
    obs_properties_destroy(properties);
}

void obs_source_set_parameter(obs_source_t *source, void *parameter)
{
    if (!source)
        return;
    calldata_t cd = {};
    calldata_set_ptr(&cd, "parameter", parameter);
    proc_handler_call(obs_source_get_proc_handler(source), SetParameterProc, &cd);
    calldata_free(&cd);
}

bool obs_source_type_exists(const char *id) { return Listed(obs_enum_source_types, id); }
bool obs_encoder_type_exists(const char *id) { return Listed(obs_enum_encoder_types, id); }
bool obs_output_type_exists(const char *id) { return Listed(obs_enum_output_types, id); }
bool obs_service_type_exists(const char *id) { return Listed(obs_enum_service_types, id); }

// Rounded to the nearest whole number: 59.94 frames per second gives 60, where a plain cast would
// give 59.
int get_video_real_render_rate() { return int(std::lround(obs_get_active_fps())); }

gs_texture_t *obs_current_render_tex() { return nullptr; }
