/*
 * Builds the camera scene on demand and keeps its items in step with the camera manager. GetScene
 * makes one tile per known camera and a background for the default one, and from then on the
 * manager's signals drive the slots that bind, show and hide them. The tile map, the background
 * and shownDefaultId are the state these slots share. A press on a tile's button only changes the
 * manager's default camera; the picture itself is rearranged in defaultCameraChanged.
 */
#include "scenes/modes/cameramode.h"

#include "scenes/modes/basicpreview.h"

#include <engine/camera/cameramanage.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QLoggingCategory>
#include <QMouseEvent>

namespace {
const QString SceneName = QStringLiteral("SCameraScene");
const QString BackgroundName = QStringLiteral("defaultCameraId");
const QString SharedCameraName = QStringLiteral("defaultCamera");
} // namespace

CameraMode::CameraMode(SceneManage *scenes, CameraManage *cameras, QObject *parent)
    : IMode(scenes, parent), cameras(cameras)
{
    SetShortcut(QKeySequence(Qt::CTRL + Qt::Key_3));
    if (BasicPreview *preview = GetGlobalPreview())
        connect(preview, &BasicPreview::itemClosePressed, this, &CameraMode::OnItemClosePressed);
}

// Both values are offsets for the top-right corner, so x starts at the tile's width to keep its
// left edge at 0 or more. With a 320 x 180 tile, r1 = 5000 and r2 = 1000 give x = 5000 % 960 + 320
// = 520 and y = 1000 % 540 = 460, so the tile spans 200..520 by 460..640. The tile must be smaller
// than 1280 x 720, because an equal side makes the divisor zero.
void CameraMode::TilePosition(int r1, int r2, float w, float h, float &x, float &y)
{
    x = float(r1 % (1280 - int(w)) + int(w));
    y = float(r2 % (720 - int(h)));
}

SceneBase *CameraMode::GetScene()
{
    SceneManage *scenes = Scenes();
    if (SceneBase *scene = scenes->GetScene(SceneName))
        return scene;
    SceneBase *scene = scenes->CreateScene(SceneName, QString::fromUtf8("摄像头场景"));
    if (!scene)
        return nullptr;
    // Reached only when the scene has just been made, so these signals have no effect on the mode
    // before its first GetScene.
    connect(cameras, &CameraManage::cameraOpened, this, &CameraMode::cameraOpened, Qt::UniqueConnection);
    connect(cameras, &CameraManage::cameraClosed, this, &CameraMode::cameraClosed, Qt::UniqueConnection);
    connect(cameras, &CameraManage::defaultCameraChanged, this, &CameraMode::defaultCameraChanged, Qt::UniqueConnection);
    connect(cameras, &CameraManage::deviceArrival, this, &CameraMode::CameraDeviceAdd, Qt::UniqueConnection);
    connect(cameras, &CameraManage::deviceMoveComplete, this, &CameraMode::CameraDeviceDelete, Qt::UniqueConnection);
    for (const QString &id : cameras->cameraIdList())
        CreateTile(scene, id);

    background = scene->AddItem(BackgroundName, BackgroundName);
    background->PlaceAtTopRight();
    background->BindSource(cameras->defaultCameraSource());
    // The background is added after the tiles, so it has to be moved to the bottom or it would
    // cover them.
    background->SetOrder(OrderMoveBottom);
    background->FitToCanvas();
    background->CenterInCanvas();
    // Remembered so that the next change of default knows which tile to swap with.
    shownDefaultId = cameras->defaultCameraId();
    background->SetVisible(!shownDefaultId.isEmpty() && cameras->isOpened(shownDefaultId));
    background->SetLocked(true);
    if (SceneItem *tile = tiles.value(shownDefaultId))
        tile->SetVisible(false);   // the background shows that camera already
    return scene;
}

SceneItem *CameraMode::CreateTile(SceneBase *scene, const QString &id)
{
    SceneItem *tile = scene->AddItem(id, id);
    if (!tile)
        return nullptr;
    // Makes the position mean the top-right corner, which is what TilePosition computes.
    tile->PlaceAtTopRight();
    tile->BindSource(cameras->cameraSource(id));
    tile->SetVisible(cameras->isOpened(id));
    tile->SetClosable(true);
    const vec2 bounds = tile->GetBounds();
    // Drawn in two statements because the order in which call arguments are evaluated is
    // unspecified.
    const int r1 = qrand();
    const int r2 = qrand();
    vec2 pos;
    TilePosition(r1, r2, bounds.x, bounds.y, pos.x, pos.y);
    tile->SetPos(pos);
    tiles.insert(id, tile);
    return tile;
}

// Looks the scene up by name instead of calling GetScene, so a camera signal never creates it.
// While the mode is inactive the shared item is left alone.
void CameraMode::HideSharedDefaultCamera()
{
    SceneBase *scene = Scenes()->GetScene(SceneName);
    if (!active || !scene)
        return;
    if (SceneItem *shared = scene->FindItem(SharedCameraName))
        shared->SetVisible(false);
}

void CameraMode::Activate(IMode *previous)
{
    // The base call moves the shared items into this scene, and the hiding below finds the camera
    // item only after that. The flag must be set first too, or HideSharedDefaultCamera returns at
    // once.
    IMode::Activate(previous);
    active = true;
    HideSharedDefaultCamera();   // the background shows the default camera here
}

int CameraMode::Deactivate()
{
    // Undoes the hiding while the item is still in this scene, so the next mode receives it
    // visible if the default camera is open.
    if (SceneBase *scene = Scenes()->GetScene(SceneName))
        if (SceneItem *shared = scene->FindItem(SharedCameraName))
            shared->SetVisible(cameras->isOpened(cameras->defaultCameraId()));
    const int result = IMode::Deactivate();
    active = false;
    return result;
}

QList<QWidget *> CameraMode::ToolWidgets() { return {}; }

void CameraMode::cameraOpened(QString id)
{
    HideSharedDefaultCamera();
    if (id == cameras->defaultCameraId()) {
        // No binding is needed here, since cameraClosed hides the background but leaves its source
        // bound.
        if (background)
            background->SetVisible(true);
        return;
    }
    if (SceneItem *tile = tiles.value(id)) {
        // cameraClosed unbound the tile, so the source has to be bound again before the tile is
        // shown.
        tile->BindSource(cameras->cameraSource(id));
        tile->SetVisible(true);
        return;
    }
    qWarning().noquote() << "Unsolved camera : " + id;
}

void CameraMode::cameraClosed(QString id)
{
    if (id == cameras->defaultCameraId()) {
        if (background)
            background->SetVisible(false);
        return;
    }
    if (SceneItem *tile = tiles.value(id)) {
        tile->UnbindSource();
        tile->SetVisible(false);
        return;
    }
    qWarning().noquote() << "Unsolved camera : " + id;
}

// Also serves as a refresh: when the default is unchanged both tile pointers are equal, the swap
// is skipped, and only sources and visibility are renewed.
void CameraMode::defaultCameraChanged()
{
    const QString next = cameras->defaultCameraId();
    if (next.isEmpty()) {
        if (background) {
            background->UnbindSource();
            background->SetVisible(false);
        }
        shownDefaultId.clear();
        return;
    }
    // The tiles of the new and the previous default camera swap places; with either tile missing
    // there is nothing to swap.
    SceneItem *nextTile = tiles.value(next);
    SceneItem *previousTile = tiles.value(shownDefaultId);
    if (!shownDefaultId.isEmpty() && nextTile && previousTile && nextTile != previousTile) {
        // Both boxes are read before either is written. If camera A is the default and B's tile at
        // (500, 100) is chosen, A's tile appears at (500, 100) and B's hidden tile keeps A's old
        // place for a later swap back.
        const vec2 nextBounds = nextTile->GetBounds(), nextPos = nextTile->GetPos();
        const vec2 previousBounds = previousTile->GetBounds(), previousPos = previousTile->GetPos();
        nextTile->SetBounds(previousBounds);
        nextTile->SetPos(previousPos);
        previousTile->SetBounds(nextBounds);
        previousTile->SetPos(nextPos);
    }
    if (background) {
        background->BindSource(cameras->defaultCameraSource());
        background->SetVisible(cameras->isOpened(next));
    }
    // Updated only after the swap, which needs the previous id.
    shownDefaultId = next;
    for (auto it = tiles.cbegin(); it != tiles.cend(); ++it) {
        if (it.key() == next) {
            it.value()->SetVisible(false);
            continue;
        }
        it.value()->SetVisible(cameras->isOpened(it.key()));
        it.value()->BindSource(cameras->cameraSource(it.key()));
    }
}

void CameraMode::CameraDeviceAdd(QString s)
{
    HideSharedDefaultCamera();
    if (s.isEmpty())
        return;
    // A camera that comes back reuses its old tile and so keeps the place and size it had.
    if (SceneItem *tile = tiles.value(s)) {
        tile->BindSource(cameras->cameraSource(s));
        tile->SetVisible(cameras->isOpened(s));
    } else if (SceneBase *scene = Scenes()->GetScene(SceneName)) {
        CreateTile(scene, s);
    }
    // Needed even when the default stays the same: it binds the background again after a removal
    // and hides the default camera's tile, which the lines above may have shown.
    defaultCameraChanged();
}

void CameraMode::CameraDeviceDelete(QString s)
{
    if (s.isEmpty())
        return;
    if (s == cameras->defaultCameraId() && background) {
        background->UnbindSource();
        background->SetVisible(false);
    }
    // The tile stays in the map, unbound and hidden, ready for the device's return.
    if (SceneItem *tile = tiles.value(s)) {
        tile->UnbindSource();
        tile->SetVisible(false);
    }
}

void CameraMode::OnItemClosePressed(const SceneItem *item)
{
    if (item)
        cameras->setDefaultCamera(item->Name());
}

bool CameraMode::mousePressEvent(QMouseEvent *event)
{
    SceneBase *scene = Scenes()->CurrentScene();
    SceneItem *item = scene ? scene->ItemAt(MouseEventCanvasPoint(event)) : nullptr;
    // Only the background consumes the press; tiles are left to the preview for selecting and
    // dragging. The null test matters because before the scene is made the background is null as
    // well.
    return item && item == background;
}

// Moves and releases are passed on so that a tile drag begun in the preview can continue and end
// there.
bool CameraMode::mouseReleaseEvent(QMouseEvent *) { return false; }
bool CameraMode::mouseMoveEvent(QMouseEvent *) { return false; }
