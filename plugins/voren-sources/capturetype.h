#pragma once
// The source type of a capture that draws its own video (the screen and the window captures): what
// libobs asks of every such type, filled from the capture's callbacks. Callbacks a capture does not
// need stay null.

#include <obs-module.h>

struct CaptureCallbacks {
    const char *(*name)(void *type_data);
    void *(*create)(obs_data_t *settings, obs_source_t *source);
    void (*destroy)(void *data);
    void (*update)(void *data, obs_data_t *settings);
    void (*defaults)(obs_data_t *settings);
    obs_properties_t *(*properties)(void *data);
    uint32_t (*width)(void *data);
    uint32_t (*height)(void *data);
    void (*render)(void *data, gs_effect_t *effect);
    void (*tick)(void *data, float seconds) = nullptr;
    // A capture that shows a child source names it for both of libobs's walks.
    void (*enumSources)(void *data, obs_source_enum_proc_t callback, void *param) = nullptr;
};

inline void RegisterCaptureType(const char *id, obs_icon_type icon, const CaptureCallbacks &callbacks)
{
    obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    info.icon_type = icon;
    info.get_name = callbacks.name;
    info.create = callbacks.create;
    info.destroy = callbacks.destroy;
    info.update = callbacks.update;
    info.get_defaults = callbacks.defaults;
    info.get_properties = callbacks.properties;
    info.get_width = callbacks.width;
    info.get_height = callbacks.height;
    info.video_render = callbacks.render;
    info.video_tick = callbacks.tick;
    info.enum_active_sources = callbacks.enumSources;
    info.enum_all_sources = callbacks.enumSources;
    obs_register_source(&info);
}
