// "listen_to_source_filter": an audio filter that passes its source's sound through unchanged and,
// while its "listen" setting is on, has libobs play that source on the monitoring device as well
// as into the outputs. "recording" is kept as a setting only.
#include "voren-sources.h"

#include <obs-module.h>

namespace {

struct ListenFilter {
    obs_source_t *context = nullptr;
    bool listening = false;   // the parent's monitoring was turned on by this filter
};

// GUI thread (update) or the thread that removes the filter.
void ApplyListening(ListenFilter *filter, obs_source_t *parent, bool listen)
{
    if (!parent || listen == filter->listening)
        return;
    obs_source_set_monitoring_type(parent, listen ? OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT : OBS_MONITORING_TYPE_NONE);
    filter->listening = listen;
}

void *Create(obs_data_t *settings, obs_source_t *source)
{
    auto *filter = new ListenFilter;
    filter->context = source;
    // Before the filter is added there is no parent yet: listening starts with the next update.
    ApplyListening(filter, obs_filter_get_parent(source), obs_data_get_bool(settings, ListenSetting));
    return filter;
}

void Destroy(void *data) { delete static_cast<ListenFilter *>(data); }

void Update(void *data, obs_data_t *settings)
{
    auto *filter = static_cast<ListenFilter *>(data);
    ApplyListening(filter, obs_filter_get_parent(filter->context), obs_data_get_bool(settings, ListenSetting));
}

void FilterRemove(void *data, obs_source_t *parent) { ApplyListening(static_cast<ListenFilter *>(data), parent, false); }

obs_audio_data *FilterAudio(void *, obs_audio_data *audio) { return audio; }

void Defaults(obs_data_t *settings)
{
    obs_data_set_default_bool(settings, ListenSetting, false);
    obs_data_set_default_bool(settings, RecordingSetting, false);
}

obs_properties_t *Properties(void *)
{
    obs_properties_t *props = obs_properties_create();
    obs_properties_add_bool(props, ListenSetting, obs_module_text("Listen"));
    obs_properties_add_bool(props, RecordingSetting, obs_module_text("Recording"));
    return props;
}

} // namespace

void RegisterListenFilter()
{
    obs_source_info info = {};
    info.id = ListenFilterId;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_AUDIO;
    info.get_name = [](void *) { return obs_module_text("ListenFilter"); };
    info.create = Create;
    info.destroy = Destroy;
    info.update = Update;
    info.filter_remove = FilterRemove;
    info.filter_audio = FilterAudio;
    info.get_defaults = Defaults;
    info.get_properties = Properties;
    obs_register_source(&info);
}
