#pragma once
// The lecture mode that shows the teacher's cameras: the scene "SCameraScene", in which the default
// camera fills the canvas as a locked background and every other camera is a tile the teacher can
// move and stretch. A tile's button makes its camera the default camera. The mode follows the
// camera manager so each item shows the right camera exactly while it is open. GUI thread only.

#include "scenes/modes/imode.h"

#include <QMap>
#include <QString>

class CameraManage;
class SceneItem;

class CameraMode : public IMode {
    Q_OBJECT
public:
    // The preview globals must be set: the tiles' button presses come from the global preview.
    // cameras: the camera manager (not owned) whose cameras the mode shows.
    CameraMode(SceneManage *scenes, CameraManage *cameras, QObject *parent = nullptr);   // key sequence Ctrl+3

    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    SceneBase *GetScene() override;
    void Activate(IMode *previous) override;
    int Deactivate() override;
    QList<QWidget *> ToolWidgets() override;

    // For tests and the window: the tile of a camera (null when none) and the background item.
    SceneItem *Tile(const QString &id) const { return tiles.value(id); }
    SceneItem *Background() const { return background; }
    QString ShownDefaultId() const { return shownDefaultId; }

    // The tile's place: its top-right corner, from two successive pseudo-random values, inside a
    // fixed 1280 x 720 area.
    static void TilePosition(int r1, int r2, float w, float h, float &x, float &y);

public Q_SLOTS:
    void cameraOpened(QString id);
    void cameraClosed(QString id);
    void defaultCameraChanged();
    void CameraDeviceAdd(QString s);
    void CameraDeviceDelete(QString s);
    void OnItemClosePressed(const SceneItem *item);

private:
    SceneItem *CreateTile(SceneBase *scene, const QString &id);
    void HideSharedDefaultCamera();

    CameraManage *cameras;
    QMap<QString, SceneItem *> tiles;   // never shrinks
    SceneItem *background = nullptr;
    QString shownDefaultId;
    bool active = false;
};
