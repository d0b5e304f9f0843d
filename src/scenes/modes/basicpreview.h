#pragma once
// The lecture window's live picture of the canvas, on which the teacher works. It keeps the
// registered lecture modes and switches between them; routes every input event first to the open
// whiteboard, then to the current mode, then to its own item editing (select, drag, stretch, the
// items' button); and draws the editing overlays over the rendered scene. GUI thread, except the
// two drawing hooks, which run on the graphics thread.

#include <engine/qtdisplay.h>

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <graphics/matrix4.h>
#include <graphics/vec2.h>

class IMode;
class OBSBasic;
class PreviewInputTarget;
class QMouseEvent;
class SceneBase;
class SceneItem;
class SceneManage;

class BasicPreview : public OBSQTDisplay {
    Q_OBJECT
public:
    explicit BasicPreview(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~BasicPreview() override;   // releases the preview icons; the modes are not deleted

    // Registers the mode under the name (the mode's name from now on) with its global hot key. A
    // mode already under the name is scheduled for deletion; if it is the current one the preview
    // clears it first. A null mode: nothing.
    void AddMode(const QString &name, IMode *mode);
    // Deactivates the current mode and activates the named one, which carries the shared items
    // over and puts its scene on the stream. Unknown names are logged and change nothing.
    void SelectMode(const QString &name);
    void ClearMode();
    IMode *GetMode(const QString &name) const;
    bool HasMode(const QString &name) const;
    IMode *CurrentMode() const { return currentMode; }
    QStringList ModeNames() const;   // ascending
    // The whiteboard controller that takes all input while it is open; not owned.
    void SetDoodleBoard(PreviewInputTarget *board);
    // The scene manager whose current scene the preview edits; not owned. Without one there is
    // nothing to edit.
    void SetScenes(SceneManage *scenes) { m_scenes = scenes; }

    void DrawOverlay() override;
    void DrawItemIcons() override;

Q_SIGNALS:
    void itemClosePressed(const SceneItem *item);
    void stretchItemEvent(const SceneItem *item);
    void modeSelectRequest(IMode *mode);

public Q_SLOTS:
    void modeTriggered();   // a mode's shortcut fired: asks the lecture window to switch

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool BoardOpen() const;
    SceneBase *CurrentScene() const;   // the scene manager's, or null
    qreal PixelRatio() const;   // of the main window, in which the engine measures the layout

    // Item editing (own handling of the mouse when nothing consumed the event).
    void BeginStretch(const vec2 &point);
    void ClickAt(const vec2 &point);
    void DragTo(const vec2 &point);
    void SnapDrag(vec2 &step);
    void StretchTo(const vec2 &point);
    void KeepAspect(vec2 &tl, vec2 &br, vec2 &size, const vec2 &baseSize) const;
    vec2 AnchorPosition(const vec2 &tl, const vec2 &br) const;
    void SnapStretchEdges(vec2 &tl, vec2 &br) const;

    SceneItem *pressedItem = nullptr;
    SceneItem *gripItem = nullptr;
    int gripHandle = 0;
    vec2 gripItemSize = {};
    matrix4 canvasToGrip = {};
    matrix4 gripToCanvas = {};
    vec2 pressPoint = {};
    vec2 appliedDrag = {};
    IMode *currentMode = nullptr;
    PreviewInputTarget *doodleBoard = nullptr;
    QMap<QString, IMode *> modes;
    SceneManage *m_scenes = nullptr;
};

// Set once by the lecture window: its preview and the engine the modes reach through them.
void SetPreviewGlobals(BasicPreview *preview, OBSBasic *basic);
BasicPreview *GetGlobalPreview();
// The engine set above, or the application's engine when none was set.
OBSBasic *GetGlobalBasic();

// The canvas point under a mouse event on the preview, each coordinate rounded half away from zero.
vec2 MouseEventCanvasPoint(QMouseEvent *event);

// Free helpers of the item editing, in canvas units.
void SelectItemAt(SceneBase *scene, const vec2 &point);   // nothing without a scene
// The offset that puts the box A..B onto a canvas border within 10 preview pixels; left and top
// borders win over right and bottom.
vec2 CanvasEdgeSnap(const vec2 &min, const vec2 &max);
vec2 CanvasSize();   // base size of the video, (0, 0) when video is not running
