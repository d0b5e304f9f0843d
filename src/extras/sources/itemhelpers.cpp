/*
 * Small operations on libobs sources and scene items, in two groups. The capture helpers work
 * through a source's properties: they write a choice into the settings, run the property's
 * modified callback so that dependent lists can follow, and then update the source; starting and
 * stopping go through its "activate" button. The item helpers read, move, save and transform scene
 * items, and those taking a scene, an item and a param are steps for obs_scene_enum_items. The two
 * select classes do their work in the constructor and hold the properties until they are
 * destroyed.
 */
#include "itemhelpers.h"

#include <obs-ext/obs-ext.h>
#include <scenes/scenebase.h>
#include <scenes/scenemanage.h>
#include <widgets/tqmessagebox.h>

#include <QMessageBox>

#include <graphics/matrix4.h>

#include <cfloat>
#include <cstdio>
#include <memory>

namespace {
using PropertiesPtr = std::unique_ptr<obs_properties_t, decltype(&obs_properties_destroy)>;
// The properties go with the returned pointer, and so does an obs_property_t taken from them, so
// callers keep the pointer in a named local.
PropertiesPtr PropertiesOf(obs_source_t *source)
{
    return PropertiesPtr(obs_source_default_properties(source), obs_properties_destroy);
}
// This is a reference to the source's own settings object, not a copy: a value set through it is
// there before any update call.
OBSDataAutoRelease SettingsOf(obs_source_t *source) { return obs_source_get_settings(source); }

bool IsActive(obs_source_t *source) { return obs_data_get_bool(SettingsOf(source), "active"); }

// The same button is used to start and to stop, so callers look at IsActive first. False when
// there is no such button or its callback returns false.
bool ClickActivate(obs_source_t *source)
{
    PropertiesPtr props = PropertiesOf(source);
    obs_property_t *button = obs_properties_get(props.get(), "activate");
    return button && obs_property_button_clicked(button, source);
}

// Hands the source its own settings unchanged; what counts is the update call, which has it act on
// them again.
void Apply(obs_source_t *source)
{
    OBSDataAutoRelease settings = SettingsOf(source);
    obs_source_update(source, settings);
}

// A first entry of "1280x720" gives 1280 and 720. A missing or empty list leaves both numbers
// alone, so RefreshedResolution presets them to 0.
bool FirstResolution(obs_property_t *resolution, int &width, int &height)
{
    if (!resolution || obs_property_list_item_count(resolution) == 0)
        return false;
    const char *text = obs_property_list_item_string(resolution, 0);
    return text && sscanf(text, "%dx%d", &width, &height) == 2;
}

// Resolutions after the device property's refresh: {width, height}, both 0 without a change.
QSize RefreshedResolution(obs_source_t *source)
{
    if (!source)
        return QSize(0, 0);
    PropertiesPtr props = PropertiesOf(source);
    OBSDataAutoRelease settings = SettingsOf(source);
    obs_property_t *devices = obs_properties_get(props.get(), "video_device_id");
    // The callback may change the resolution list of these same properties, so that list is read
    // afterwards and from the same object.
    if (!devices || !obs_property_modified(devices, settings))
        return QSize(0, 0);
    int width = 0, height = 0;
    FirstResolution(obs_properties_get(props.get(), "resolution"), width, height);
    return QSize(width, height);
}

// Position, rotation and scale go back to neutral, so a scaling bounds type alone decides the
// size: 1920 by 1080 fits the picture to that box, centred in it. With OBS_BOUNDS_NONE the item
// shows at its own size.
void ApplyTransform(obs_sceneitem_t *item, obs_bounds_type boundsType, float boundsWidth, float boundsHeight)
{
    obs_transform_info info;
    vec2_set(&info.pos, 0.0f, 0.0f);
    info.rot = 0.0f;
    vec2_set(&info.scale, 1.0f, 1.0f);
    info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
    info.bounds_type = boundsType;
    info.bounds_alignment = OBS_ALIGN_CENTER;
    vec2_set(&info.bounds, boundsWidth, boundsHeight);
    obs_sceneitem_set_info(item, &info);
}

// The step gets unselected items too and has to test the selection itself; returning false would
// end the walk early. Its param is null.
void ForSelectedOfCurrentScene(bool (*step)(obs_scene_t *, obs_sceneitem_t *, void *))
{
    SceneBase *current = SceneManage::Instance()->CurrentScene();
    if (!current)
        return;
    OBSScene scene = current->GetOBSScene();
    obs_scene_enum_items(scene, step, nullptr);
}
} // namespace

namespace TQDShowInputProcess {

// Gives -1 without a source and 0 without a device property; ActivateVideo treats both as no
// camera.
int GetVideoDeviceCount(obs_source_t *source)
{
    if (!source)
        return -1;
    PropertiesPtr props = PropertiesOf(source);
    obs_property_t *devices = obs_properties_get(props.get(), "video_device_id");
    return devices ? int(obs_property_list_item_count(devices)) : 0;
}

QStringList GetVideoDeviceList(obs_source_t *source)
{
    QStringList list;
    if (!source)
        return list;
    PropertiesPtr props = PropertiesOf(source);
    obs_property_t *devices = obs_properties_get(props.get(), "video_device_id");
    // These are the entries' values, the form SetVideoDevice writes to the settings, not their
    // display names.
    for (size_t i = 0; devices && i < obs_property_list_item_count(devices); ++i)
        list << QString::fromUtf8(obs_property_list_item_string(devices, i));
    return list;
}

bool SetVideoDevice(obs_source_t *source, const QString &device)
{
    if (!source)
        return false;
    PropertiesPtr props = PropertiesOf(source);
    OBSDataAutoRelease settings = SettingsOf(source);
    obs_property_t *devices = obs_properties_get(props.get(), "video_device_id");
    if (!devices)
        return false;
    // Written first because the modified callback is handed these settings. If it returns false,
    // the source gets no update.
    obs_data_set_string(settings, obs_property_name(devices), device.toUtf8().constData());
    if (!obs_property_modified(devices, settings))
        return false;
    // A running device needs only the update to switch; an idle one is started first and updated
    // after.
    if (IsActive(source)) {
        obs_source_update(source, settings);
        return true;
    }
    if (!ClickActivate(source))
        return false;
    Apply(source);
    return true;
}

bool OpenVideo(obs_source_t *source)
{
    if (!source)
        return false;
    if (IsActive(source)) {
        Apply(source);
        return true;
    }
    if (!ClickActivate(source))
        return false;
    Apply(source);
    return true;
}

bool ActivateVideo(obs_source_t *source)
{
    // A null source counts as -1 and gets the same message. Unlike OpenVideo, the steps below
    // activate without an update.
    if (GetVideoDeviceCount(source) < 1) {
        TQMessageBox::information(nullptr, QString::fromUtf8("提示！"), QString::fromUtf8("没有找到摄像头"),
                                  TQMessageBox::Ok);
        return false;
    }
    if (IsActive(source))
        return true;
    if (ClickActivate(source))
        return true;
    blog(LOG_WARNING, "TQDShowInputProcess::ActivateVideo activate false!");
    return false;
}

void CloseVideo(obs_source_t *source)
{
    if (!source)
        return;
    // Pressed only while running, as the button could otherwise start the device. An idle source
    // still gets the update below; a failed stop does not.
    if (IsActive(source) && !ClickActivate(source)) {
        blog(LOG_WARNING, "TQDShowInputProcess::CloseVideo close false!");
        return;
    }
    Apply(source);
}

void DeActivateVideoclose(obs_source_t *source)
{
    if (source && IsActive(source) && !ClickActivate(source))
        blog(LOG_WARNING, "TQDShowInputProcess::DeActivateVideoclose false!");
}

bool IsVideoActive(obs_source_t *source) { return source && IsActive(source); }
// Each getter builds the properties and runs the device refresh anew, so reading both costs two
// refreshes.
int GetResolutionWidth(obs_source_t *source) { return RefreshedResolution(source).width(); }
int GetResolutionHeight(obs_source_t *source) { return RefreshedResolution(source).height(); }

} // namespace TQDShowInputProcess

// Keeps the device in the settings if it is still listed, else takes the first: with A and B
// listed, a saved B stays and a saved C becomes A. Without devices the source is not updated.
DShowDeviceSelect::DShowDeviceSelect(obs_source_t *source_) : source(source_)
{
    if (!source)
        return;
    OBSDataAutoRelease settings = SettingsOf(source);
    properties = obs_source_default_properties(source);
    obs_property_t *devices = obs_properties_get(properties, "video_device_id");
    const size_t count = devices ? obs_property_list_item_count(devices) : 0;
    if (count == 0)
        return;
    const char *name = obs_property_name(devices);
    const QString current = QString::fromUtf8(obs_data_get_string(settings, name));
    bool listed = false;
    for (size_t i = 0; i < count; ++i)
        listed = listed || current == QString::fromUtf8(obs_property_list_item_string(devices, i));
    // The temporary byte array lives until this whole call ends, so its constData stays valid
    // during it.
    obs_data_set_string(settings, name,
                        !current.isEmpty() && listed ? current.toUtf8().constData()
                                                     : obs_property_list_item_string(devices, 0));
    obs_property_modified(devices, settings);
    FirstResolution(obs_properties_get(properties, "resolution"), width, height);
    obs_source_update(source, settings);
    ok = true;
}

DShowDeviceSelect::~DShowDeviceSelect() { obs_properties_destroy(properties); }

MonitorCaptureSelect::MonitorCaptureSelect(obs_source_t *source_, int index) : source(source_)
{
    if (!source)
        return;
    OBSDataAutoRelease settings = SettingsOf(source);
    properties = obs_source_properties(source);
    obs_property_t *monitors = obs_properties_get(properties, "monitor");
    if (monitors && obs_property_list_item_count(monitors) < 2)
        return;
    // A missing list or an index outside it gives 0, which is refused below; past that check
    // monitors cannot be null.
    const long long monitor = monitors && index >= 0 && size_t(index) < obs_property_list_item_count(monitors)
                                  ? obs_property_list_item_int(monitors, size_t(index))
                                  : 0;
    if (monitor == 0) {
        QMessageBox::warning(nullptr, QString::fromUtf8("号!"), QString::number(monitor), QMessageBox::Ok);
        return;
    }
    obs_data_set_int(settings, obs_property_name(monitors), monitor);
    obs_property_modified(monitors, settings);
    obs_source_update(source, settings);
    ok = true;
}

MonitorCaptureSelect::~MonitorCaptureSelect() { obs_properties_destroy(properties); }

void MoveItemToTop(OBSSceneItem item)
{
    if (item)
        obs_sceneitem_set_order(item, OBS_ORDER_MOVE_TOP);
}

void SetItemPos(OBSSceneItem item, const QPoint &pos)
{
    if (!item)
        return;
    vec2 position;
    vec2_set(&position, float(pos.x()), float(pos.y()));
    obs_sceneitem_set_pos(item, &position);
}

void UpdateItemPos(OBSSceneItem item, const QPoint &pos) { SetItemPos(item, pos); }

// Fractions are cut towards zero: 10.9 becomes 10 and -0.5 becomes 0, so writing the result back
// can shift the item. Without an item the answer is (0, 0), the same as for one at the origin.
QPoint GetItemPos(OBSSceneItem item)
{
    if (!item)
        return {};
    vec2 position;
    obs_sceneitem_get_pos(item, &position);
    return QPoint(int(position.x), int(position.y));
}

void SetItemBounds(OBSSceneItem item, int width, int height)
{
    // A hidden item keeps the bounds it has.
    if (!item || !obs_sceneitem_visible(item))
        return;
    vec2 bounds;
    vec2_set(&bounds, float(width), float(height));
    obs_sceneitem_set_bounds(item, &bounds);
}

QSize GetItemBounds(OBSSceneItem item)
{
    // The default QSize is -1 by -1, so isValid tells a missing item from real bounds.
    if (!item)
        return {};
    vec2 bounds;
    obs_sceneitem_get_bounds(item, &bounds);
    return QSize(int(bounds.x), int(bounds.y));
}

OBSSceneItem NextItem(OBSSceneItem item)
{
    if (!item)
        return nullptr;
    // libobs has no "next item": walk the scene and take the one after this.
    struct Walk {
        obs_sceneitem_t *target;
        bool found = false;
        obs_sceneitem_t *next = nullptr;
    } walk{item};
    obs_scene_enum_items(obs_sceneitem_get_scene(item), [](obs_scene_t *, obs_sceneitem_t *each, void *param) {
        auto *w = static_cast<Walk *>(param);
        // Tested before the comparison, so the target itself is not taken: for A, B, C and target
        // B, B sets found, then C is stored and ends the walk. After the last item next stays
        // null.
        if (w->found) {
            w->next = each;
            return false;
        }
        w->found = each == w->target;
        return true;
    }, &walk);
    return OBSSceneItem(walk.next);
}

void GetItemBoundingBox(OBSSceneItem item, vec3 &tl, vec3 &br)
{
    matrix4 boxTransform;
    obs_sceneitem_get_box_transform(item, &boxTransform);
    // The limits start reversed, so the first corner replaces both.
    vec3_set(&tl, FLT_MAX, FLT_MAX, 0.0f);
    vec3_set(&br, -FLT_MAX, -FLT_MAX, 0.0f);
    // The box transform maps the unit square onto the item's box in the scene, so its corners
    // cover rotation too: 100 by 50 at (200, 100), aligned top-left and turned by 90 degrees,
    // gives tl (150, 100) and br (200, 200).
    for (const auto &corner : {std::pair<float, float>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        vec3 point;
        vec3_set(&point, corner.first, corner.second, 0.0f);
        vec3_transform(&point, &point, &boxTransform);
        vec3_min(&tl, &tl, &point);
        vec3_max(&br, &br, &point);
    }
}

vec3 GetItemTopLeft(OBSSceneItem item)
{
    vec3 tl, br;
    GetItemBoundingBox(item, tl, br);
    return tl;
}

void MoveItemToTopLeft(OBSSceneItem item)
{
    const vec3 tl = GetItemTopLeft(item);
    vec2 position;
    vec2_set(&position, tl.x, tl.y);
    obs_sceneitem_set_pos(item, &position);
}

// Appends one object that names the source but holds none of its settings; SaveSource stores those
// under the same name.
void SaveSceneItem(OBSSceneItem item, OBSDataArray array)
{
    OBSDataAutoRelease data = obs_data_create();
    obs_source_t *source = obs_sceneitem_get_source(item);
    vec2 pos, scale, bounds;
    obs_sceneitem_get_pos(item, &pos);
    obs_sceneitem_get_scale(item, &scale);
    obs_sceneitem_get_bounds(item, &bounds);
    obs_data_set_string(data, "name", obs_source_get_name(source));
    obs_data_set_bool(data, "visible", obs_sceneitem_visible(item));
    obs_data_set_bool(data, "selected", obs_sceneitem_selected(item));
    obs_data_set_double(data, "rot", obs_sceneitem_get_rot(item));
    obs_data_set_vec2(data, "pos", &pos);
    obs_data_set_vec2(data, "scale", &scale);
    obs_data_set_int(data, "align", obs_sceneitem_get_alignment(item));
    obs_data_set_int(data, "bounds_type", obs_sceneitem_get_bounds_type(item));
    obs_data_set_int(data, "bounds_align", obs_sceneitem_get_bounds_alignment(item));
    obs_data_set_vec2(data, "bounds", &bounds);
    obs_data_array_push_back(array, data);
}

void SaveSource(OBSSource source, OBSDataArray array)
{
    OBSDataAutoRelease data = obs_data_create();
    OBSDataAutoRelease settings = obs_data_create();
    OBSDataAutoRelease current = obs_source_get_settings(source);
    // current is the source's live object; storing it directly would let later changes to the
    // source show up in the array.
    obs_data_apply(settings, current);
    const char *name = obs_source_get_name(source);
    const char *id = obs_source_get_id(source);
    obs_source_save(source);
    obs_data_set_string(data, "name", name);
    obs_data_set_string(data, "id", id);
    obs_data_set_obj(data, "settings", settings);
    obs_data_array_push_back(array, data);
}

bool FitSelectedItem(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
    if (!obs_sceneitem_selected(item))
        return true;
    obs_video_info video;
    obs_get_video_info(&video);
    // param points to the bounds type and must not be null. The box is the base canvas, not the
    // scaled output size.
    ApplyTransform(item, *static_cast<obs_bounds_type *>(param), float(video.base_width), float(video.base_height));
    return true;
}

bool RotateSelectedItem(obs_scene_t *, obs_sceneitem_t *item, void *param)
{
    if (!obs_sceneitem_selected(item))
        return true;
    float rotation = *static_cast<float *>(param) + obs_sceneitem_get_rot(item);
    // One turn is enough while both parts stay within 360 either way: 270 + 180 gives 90, and -300
    // - 90 gives -30.
    if (rotation >= 360.0f)
        rotation -= 360.0f;
    else if (rotation <= -360.0f)
        rotation += 360.0f;
    obs_sceneitem_set_rot(item, rotation);
    MoveItemToTopLeft(OBSSceneItem(item));
    return true;
}

// Works on the current scene's selection; the item passed in is not used.
void CenterSelectedItems(OBSSceneItem)
{
    ForSelectedOfCurrentScene([](obs_scene_t *, obs_sceneitem_t *item, void *) {
        if (!obs_sceneitem_selected(item))
            return true;
        obs_video_info video;
        obs_get_video_info(&video);
        vec3 tl, br;
        GetItemBoundingBox(OBSSceneItem(item), tl, br);
        // Move the item by how far its box is from the centred box.
        const float targetX = float(video.base_width) / 2.0f - (br.x - tl.x) / 2.0f;
        // On a 1920x1080 canvas a 400x200 box at (100, 100) has its target at (760, 440), so pos
        // moves by 660 and 340. Adding the difference also works for rotated items and other
        // alignments, where pos is not the box's top-left corner.
        const float targetY = float(video.base_height) / 2.0f - (br.y - tl.y) / 2.0f;
        vec2 pos;
        obs_sceneitem_get_pos(item, &pos);
        pos.x += targetX - tl.x;
        pos.y += targetY - tl.y;
        obs_sceneitem_set_pos(item, &pos);
        return true;
    });
}

// Here too the argument is unused. With OBS_BOUNDS_NONE the two zeros have no effect on the size.
void ResetSelectedItems(OBSSceneItem)
{
    ForSelectedOfCurrentScene([](obs_scene_t *, obs_sceneitem_t *item, void *) {
        if (obs_sceneitem_selected(item))
            ApplyTransform(item, OBS_BOUNDS_NONE, 0.0f, 0.0f);
        return true;
    });
}
