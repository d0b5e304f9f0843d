#pragma once
// Functions the client needs beyond stock libobs, built over its public API only.
//
// Scene items without a source: each such item shows a private "slot" source of ours that draws,
// sizes and mixes whatever source is bound to it. The item's window flags and stretch mark live in
// that slot too, so they travel with it when the item moves to another scene. Run-time properties
// go through each source's procedure handler. State is kept in libobs objects, so the copy of this
// library inside our module and the one in the client agree; the scene locks and tick lists are
// the exception (only the client uses them).

#include <obs.h>
#include <callback/calldata.h>
#include <graphics/matrix4.h>

#include <cstdint>
#include <string>

// ---- scene items -------------------------------------------------------------------------------

// Id of the private source that stands in for the source of a source-less item.
constexpr const char *ItemSlotSourceId = "voren_item_slot";

// Registers the slot source type once per process; later calls do nothing. Needs obs_startup.
void obs_ext_register_types();

// A new item without a source, at the top of the scene; the scene holds it (add a reference to keep
// it). Transform, visibility, selection and flags work before a source is bound. Null on failure.
obs_sceneitem_t *obs_scene_add_without_source(obs_scene_t *scene);

// Puts an item that was removed from (or still sits in) another scene into this one, at the top,
// keeping its transform, crop, visibility, selection, lock, flags and bound source. libobs cannot
// re-parent an item, so the result is a new item that stands for the old one; the scene holds it.
obs_sceneitem_t *obs_scene_add_item(obs_scene_t *scene, obs_sceneitem_t *item);

// Makes the item show the source (the slot takes its own reference); null unbinds. Emits the scene
// signal "item_settings_added". Only source-less items can be bound; others are left alone.
void bind_item_source(obs_sceneitem_t *item, obs_source_t *source);
void unbind_item_source(obs_sceneitem_t *item);
// The source bound to a source-less item (a new reference), or for an ordinary item its own source
// (a new reference); null when nothing is bound.
obs_source_t *item_get_bound_source(obs_sceneitem_t *item);
bool item_is_sourceless(obs_sceneitem_t *item);

// Window flags: 1 framed, 2 closable, 4 locked, 8 video-chat item. Any thread.
void item_set_window_flag(obs_sceneitem_t *item, uint32_t flag);
void item_clear_window_flag(obs_sceneitem_t *item, uint32_t flag);
bool item_has_window_flag(obs_sceneitem_t *item, uint32_t flag);

// Matrix mapping the unit square onto the item's button box: width x height canvas units with its
// top-left corner at (position.x - bounds.x, position.y), the top-left corner of a top-right
// aligned item, where the preview draws the button icon.
void item_closebtn_box_transfom(struct matrix4 *out, obs_sceneitem_t *item, float width, float height);

void obs_sceneitem_set_can_strech(obs_sceneitem_t *item, bool stretch);
bool obs_sceneitem_can_strech(obs_sceneitem_t *item);

// The scene's lock, re-entrant; guards the client's own lists of the scene's items. It does not
// stop libobs from rendering the scene, which libobs guards itself.
void obs_scene_lock(obs_scene_t *scene);
void obs_scene_unlock(obs_scene_t *scene);

// Keeps a source alive and ticking for as long as the scene has it. 0 on success, -1 when the
// source is already there (add) or absent (remove), or an argument is null.
int add_tick_source(obs_scene_t *scene, obs_source_t *source);
int remove_tick_source(obs_scene_t *scene, obs_source_t *source);

// Declares the scene signal "item_settings_added" (calldata "scene", "item") on a scene; harmless
// when it is there already. Call before connecting to it.
void obs_scene_declare_ext_signals(obs_scene_t *scene);

// ---- run-time properties of sources ------------------------------------------------------------

enum class RuntimePropertyType { Int, Bool, String, Function };

// A source answers its run-time properties through this procedure; it runs on the caller's thread,
// serialised with the source's other procedures. Calldata: bool "set" (write or read), and "value"
// (int, bool or string); a read stores "value"; a function is called with "set" false and no value.
typedef void (*runtime_property_proc_t)(void *data, calldata_t *cd);

// Declares a property on a source (usually in its create callback). data must outlive the source.
void obs_source_declare_property(obs_source_t *source, const char *name, RuntimePropertyType type,
                                 runtime_property_proc_t proc, void *data);

struct obs_runtime_property;
typedef struct obs_runtime_property obs_runtime_property_t;

// A handle on a declared property (holds the source weakly), or null when the source has none of
// that name. Free it with property_destroy. The calls below are safe from any thread; on a handle of
// another type, or once the source is gone, reads give 0 / false / "" and writes do nothing.
obs_runtime_property_t *obs_source_get_property(obs_source_t *source, const char *name);
void property_destroy(obs_runtime_property_t *property);
RuntimePropertyType property_type(const obs_runtime_property_t *property);
long long property_int_get(obs_runtime_property_t *property);
void property_int_set(obs_runtime_property_t *property, long long value);
bool property_bool_get(obs_runtime_property_t *property);
void property_bool_set(obs_runtime_property_t *property, bool value);
std::string property_str_get(obs_runtime_property_t *property);   // UTF-8, may be empty
void property_str_set(obs_runtime_property_t *property, const char *value);
bool property_func_process(obs_runtime_property_t *property);      // false: nothing ran

// Global libobs signal by which a camera source ("tq_dshow") asks the camera manager's thread to run
// its "ProcessEvent" property; calldata ptr "source", valid while the signal runs. Declared by our
// module when it loads. In-process only: nothing outside the process can raise it.
constexpr const char *CameraProcessEventSignal = "voren_camera_process_event";

// ---- sources -----------------------------------------------------------------------------------

// The source's settings without a new reference (the source keeps its own).
obs_data_t *obs_source_get_settings_not_addref(obs_source_t *source);
// The property set of the source (with its instance data); destroy it with obs_properties_destroy.
obs_properties_t *obs_source_default_properties(obs_source_t *source);
// Tells the source's property of that name that its setting changed (its modified callback runs).
void obs_source_property_modified(obs_source_t *source, const char *name);
// Hands the source an opaque pointer; sources that want one declare the procedure below.
void obs_source_set_parameter(obs_source_t *source, void *parameter);
constexpr const char *SetParameterProc = "voren_set_parameter";   // calldata ptr "parameter"

// Whether an id is registered, checked against libobs's type lists (an unknown id would otherwise
// give a placeholder object).
bool obs_source_type_exists(const char *id);
bool obs_encoder_type_exists(const char *id);
bool obs_output_type_exists(const char *id);
bool obs_service_type_exists(const char *id);

// ---- video -------------------------------------------------------------------------------------

// Frames per second really rendered, rounded.
int get_video_real_render_rate();
// A texture to draw under the main view in a draw callback. This build has none: always null.
gs_texture_t *obs_current_render_tex();
