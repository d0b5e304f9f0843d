// "monitor_capture": one screen of the X display, or nothing for monitor -1. The picture comes from
// the stock "xshm_input" held as a private child; this source keeps the client's setting name and
// list ("monitor") and shows or hides the child when the choice changes.
#include "voren-sources.h"

#include "capturetype.h"

#include <obs-module.h>

#include <mutex>

namespace {

constexpr const char *ScreenSourceId = "xshm_input";

struct MonitorCapture {
    obs_source_t *self = nullptr;
    std::mutex mutex;                 // guards child; held while it renders
    obs_source_t *child = nullptr;    // private xshm_input, null for "no monitor"
    long long monitor = -2;           // the applied choice; -2 before the first update
};

obs_source_t *ChildRef(MonitorCapture *capture)
{
    std::lock_guard<std::mutex> lock(capture->mutex);
    return capture->child ? obs_source_get_ref(capture->child) : nullptr;
}

void ReplaceChild(MonitorCapture *capture, obs_source_t *child)
{
    obs_source_t *old;
    {
        std::lock_guard<std::mutex> lock(capture->mutex);
        old = capture->child;
        capture->child = child;
    }
    if (child)
        obs_source_add_active_child(capture->self, child);
    if (old) {
        obs_source_remove_active_child(capture->self, old);
        obs_source_release(old);
    }
}

const char *MonitorName(void *) { return obs_module_text("MonitorCapture"); }

void MonitorUpdate(void *data, obs_data_t *settings)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    const long long monitor = obs_data_get_int(settings, "monitor");
    if (monitor == capture->monitor)
        return;   // applying the same choice again must not restart the capture
    capture->monitor = monitor;
    if (monitor < 0) {
        ReplaceChild(capture, nullptr);
        return;
    }
    obs_data_t *childSettings = obs_data_create();
    obs_data_set_int(childSettings, "screen", monitor);
    obs_data_set_bool(childSettings, "show_cursor", true);
    if (obs_source_t *child = ChildRef(capture)) {
        obs_source_update(child, childSettings);
        obs_source_release(child);
    } else {
        ReplaceChild(capture, obs_source_create_private(ScreenSourceId, "monitor_capture screen", childSettings));
    }
    obs_data_release(childSettings);
}

void *MonitorCreate(obs_data_t *settings, obs_source_t *source)
{
    auto *capture = new MonitorCapture;
    capture->self = source;
    MonitorUpdate(capture, settings);
    return capture;
}

void MonitorDestroy(void *data)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    ReplaceChild(capture, nullptr);
    delete capture;
}

void MonitorDefaults(obs_data_t *settings) { obs_data_set_default_int(settings, "monitor", 0); }

// The screens the stock capture finds, under the client's name. The stock capture lists them only
// from a live instance: without a child (monitor -1) a short-lived one is asked.
obs_properties_t *MonitorProperties(void *data)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    obs_properties_t *props = obs_properties_create();
    obs_property_t *list = obs_properties_add_list(props, "monitor", obs_module_text("Monitor"), OBS_COMBO_TYPE_LIST,
                                                   OBS_COMBO_FORMAT_INT);
    obs_source_t *screen = capture ? ChildRef(capture) : nullptr;
    if (!screen)
        screen = obs_source_create_private(ScreenSourceId, "monitor_capture screens", nullptr);
    obs_properties_t *screenProps = obs_source_properties(screen);
    obs_source_release(screen);
    obs_property_t *screens = obs_properties_get(screenProps, "screen");
    const size_t count = obs_property_list_item_count(screens);
    for (size_t i = 0; i < count; ++i) {
        // The stock capture also lists its own stored screen when it is gone ("not found"),
        // disabled: that one is not a screen to choose.
        if (obs_property_list_item_disabled(screens, i))
            continue;
        obs_property_list_add_int(list, obs_property_list_item_name(screens, i),
                                  obs_property_list_item_int(screens, i));
    }
    obs_properties_destroy(screenProps);
    return props;
}

uint32_t MonitorWidth(void *data)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    std::lock_guard<std::mutex> lock(capture->mutex);
    return capture->child ? obs_source_get_width(capture->child) : 0;
}

uint32_t MonitorHeight(void *data)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    std::lock_guard<std::mutex> lock(capture->mutex);
    return capture->child ? obs_source_get_height(capture->child) : 0;
}

void MonitorRender(void *data, gs_effect_t *)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    std::lock_guard<std::mutex> lock(capture->mutex);
    if (capture->child)
        obs_source_video_render(capture->child);
}

void MonitorEnumSources(void *data, obs_source_enum_proc_t callback, void *param)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    std::lock_guard<std::mutex> lock(capture->mutex);
    if (capture->child)
        callback(capture->self, capture->child, param);
}

} // namespace

void RegisterMonitorCapture()
{
    CaptureCallbacks callbacks{MonitorName,       MonitorCreate, MonitorDestroy, MonitorUpdate, MonitorDefaults,
                               MonitorProperties, MonitorWidth,  MonitorHeight,  MonitorRender};
    callbacks.enumSources = MonitorEnumSources;
    RegisterCaptureType(MonitorCaptureId, OBS_ICON_TYPE_DESKTOP_CAPTURE, callbacks);
}
