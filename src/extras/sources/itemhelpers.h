#pragma once
// Helpers over libobs objects: a camera source driven through its properties ("video_device_id",
// "resolution", the "activate" button and the "active" setting), the monitor choice of a screen
// source, and scene items (order, position, bounds, bounding box, rotation, fitting, centring,
// resetting, saving). GUI thread: some show a modal box.

#include <QPoint>
#include <QSize>
#include <QStringList>

#include <obs.hpp>

namespace TQDShowInputProcess {
int GetVideoDeviceCount(obs_source_t *source);          // -1 for a null source
QStringList GetVideoDeviceList(obs_source_t *source);
bool SetVideoDevice(obs_source_t *source, const QString &device);
bool OpenVideo(obs_source_t *source);
bool ActivateVideo(obs_source_t *source);
void CloseVideo(obs_source_t *source);
void DeActivateVideoclose(obs_source_t *source);
bool IsVideoActive(obs_source_t *source);
int GetResolutionWidth(obs_source_t *source);
int GetResolutionHeight(obs_source_t *source);
} // namespace TQDShowInputProcess

// Picks a still-listed device (else the first), applies it and reads its first size, at once.
class DShowDeviceSelect {
public:
    explicit DShowDeviceSelect(obs_source_t *source);
    ~DShowDeviceSelect();
    DShowDeviceSelect(const DShowDeviceSelect &) = delete;
    DShowDeviceSelect &operator=(const DShowDeviceSelect &) = delete;
    bool IsOk() const { return ok; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    obs_source_t *source;
    obs_properties_t *properties = nullptr;
    bool ok = false;
    int width = 0;
    int height = 0;
};

// Chooses the monitor at an index of the source's list, when there are two or more.
class MonitorCaptureSelect {
public:
    MonitorCaptureSelect(obs_source_t *source, int index);
    ~MonitorCaptureSelect();
    MonitorCaptureSelect(const MonitorCaptureSelect &) = delete;
    MonitorCaptureSelect &operator=(const MonitorCaptureSelect &) = delete;
    bool IsOk() const { return ok; }

private:
    obs_source_t *source;
    obs_properties_t *properties = nullptr;
    bool ok = false;
};

void MoveItemToTop(OBSSceneItem item);
void SetItemPos(OBSSceneItem item, const QPoint &pos);
void UpdateItemPos(OBSSceneItem item, const QPoint &pos);
QPoint GetItemPos(OBSSceneItem item);
void SetItemBounds(OBSSceneItem item, int width, int height);   // only for a visible item
QSize GetItemBounds(OBSSceneItem item);
OBSSceneItem NextItem(OBSSceneItem item);                       // the next one up in its scene
void GetItemBoundingBox(OBSSceneItem item, vec3 &tl, vec3 &br);
vec3 GetItemTopLeft(OBSSceneItem item);
void MoveItemToTopLeft(OBSSceneItem item);
void SaveSceneItem(OBSSceneItem item, OBSDataArray array);
void SaveSource(OBSSource source, OBSDataArray array);

// Scene enumeration steps (libobs's signature); each skips items that are not selected.
bool FitSelectedItem(obs_scene_t *scene, obs_sceneitem_t *item, void *param);     // param: obs_bounds_type*
bool RotateSelectedItem(obs_scene_t *scene, obs_sceneitem_t *item, void *param);  // param: float* degrees
// Over the selected items of the current scene; the argument is not used.
void CenterSelectedItems(OBSSceneItem item);
void ResetSelectedItems(OBSSceneItem item);
