// The preview's modes and its input routing: whiteboard first, then the current mode, then the
// preview's own handling.
#include "scenes/modes/basicpreview.h"

#include "scenes/modes/imode.h"
#include "scenes/modes/previewinput.h"

#include <engine/obsbasic.h>
#include <scenes/previewicons.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/obsapp.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// QPointer turns null when the object is destroyed, so the getters below return null instead of a
// dangling pointer.
QPointer<BasicPreview> globalPreview;
QPointer<OBSBasic> globalBasic;

// Device pixel ratio of the main window, which the engine's preview layout is measured in.
qreal MainWindowPixelRatio(const QWidget *fallback)
{
    QWidget *main = GetApp() ? GetApp()->GetMainWindow() : nullptr;
    if (main)
        return main->devicePixelRatioF();
    return fallback ? fallback->devicePixelRatioF() : 1.0;
}

} // namespace

void SetPreviewGlobals(BasicPreview *preview, OBSBasic *basic)
{
    globalPreview = preview;
    globalBasic = basic;
}

BasicPreview *GetGlobalPreview() { return globalPreview; }

// Prefers the registered window and otherwise asks the application; null before either exists, so
// callers have to check.
OBSBasic *GetGlobalBasic()
{
    if (globalBasic)
        return globalBasic;
    return GetApp() ? GetApp()->GetBasic() : nullptr;
}

// Converts a mouse position to whole canvas units; (0, 0) also stands for "not possible", for
// instance while the scale is still 0.
vec2 MouseEventCanvasPoint(QMouseEvent *event)
{
    vec2 point = {};
    OBSBasic *basic = GetGlobalBasic();
    if (!basic || !event || basic->previewScale <= 0.0f)
        return point;
    const float dpr = float(MainWindowPixelRatio(GetGlobalPreview()));
    // Qt reports mouse positions in device-independent pixels, while the preview's offset and
    // scale are in physical ones, so both are divided by the ratio. With ratio 1.5, left 30 and
    // scale 0.75, an x of 120 gives (120 - 20) / 0.5 = 200.
    const float scale = basic->previewScale / dpr;
    vec2_set(&point, std::round((float(event->x()) - float(basic->previewLeft) / dpr) / scale),
             std::round((float(event->y()) - float(basic->previewTop) / dpr) / scale));
    return point;
}

BasicPreview::BasicPreview(QWidget *parent, Qt::WindowFlags flags) : OBSQTDisplay(parent, flags)
{
    matrix4_identity(&canvasToGrip);
    matrix4_identity(&gripToCanvas);
    // Moves are then delivered without a pressed button too, so a mode can follow the bare
    // pointer.
    setMouseTracking(true);
    setFocus();
    setFocusPolicy(Qt::StrongFocus);
}

BasicPreview::~BasicPreview()
{
    // The engine calls the drawing hooks from the graphics thread until its callback is gone;
    // removing it waits for a frame being drawn, so no hook runs on a half-destroyed preview.
    OBSBasic *basic = GetGlobalBasic();
    if (basic && GetDisplay())
        obs_display_remove_draw_callback(GetDisplay(), OBSBasic::RenderPreview, basic);
    // Only after the callback is gone, because DrawItemIcons uses these icons while drawing.
    ReleasePreviewIcons();
}

// Registers a mode under a name, replacing the one already there. Adding the same object again
// under its name changes nothing.
void BasicPreview::AddMode(const QString &name, IMode *mode)
{
    if (!mode)
        return;
    if (IMode *old = modes.value(name)) {
        if (old == mode)
            return;
        blog(LOG_WARNING, "%s(%d)-<%s>: this Mode %s is ready existed!", __FILE__, __LINE__, "BasicPreview::AddMode",
             name.toLocal8Bit().constData());
        // Never keep pointing at a mode scheduled for deletion.
        if (old == currentMode)
            ClearMode();
        // Deletion waits for the event loop; until then the replaced mode must no longer reach
        // modeTriggered.
        disconnect(old, nullptr, this, nullptr);
        old->deleteLater();
    }
    modes.insert(name, mode);
    mode->SetName(name);
    mode->CreateGlobalShortcut();
    // Unique, so a mode registered under two names still reports each trigger once.
    connect(mode, &IMode::modeTriggered, this, &BasicPreview::modeTriggered, Qt::UniqueConnection);
}

// An unknown name leaves the current mode active, and selecting the active mode does not restart
// it.
void BasicPreview::SelectMode(const QString &name)
{
    IMode *mode = modes.value(name);
    if (!mode) {
        blog(LOG_WARNING, "%s(%d)-<%s>: Not Have this mode = %s\n", __FILE__, __LINE__, "BasicPreview::SelectMode",
             name.toLocal8Bit().constData());
        return;
    }
    if (mode == currentMode)
        return;
    if (currentMode)
        currentMode->Deactivate();
    // The old mode is deactivated while still current. The new one is already current when
    // Activate runs, and it receives its predecessor, null if there was none.
    IMode *previous = currentMode;
    currentMode = mode;
    mode->Activate(previous);
}

// Deactivates before clearing, so the mode can still find itself as the current one while it shuts
// down.
void BasicPreview::ClearMode()
{
    if (currentMode)
        currentMode->Deactivate();
    currentMode = nullptr;
}

IMode *BasicPreview::GetMode(const QString &name) const { return modes.value(name); }
bool BasicPreview::HasMode(const QString &name) const { return modes.contains(name); }
QStringList BasicPreview::ModeNames() const { return modes.keys(); }
void BasicPreview::SetDoodleBoard(PreviewInputTarget *board) { doodleBoard = board; }

// Finds the mode through sender(), so it works only as a slot called by a mode's signal. It only
// passes the request on; the mode is not switched here.
void BasicPreview::modeTriggered()
{
    if (auto *mode = qobject_cast<IMode *>(sender()))
        emit modeSelectRequest(mode);
}

qreal BasicPreview::PixelRatio() const { return MainWindowPixelRatio(this); }

// False without a board, so the handlers may use `doodleBoard` unchecked after this returns true.
bool BasicPreview::BoardOpen() const { return doodleBoard && doodleBoard->IsOpen(); }

SceneBase *BasicPreview::CurrentScene() const { return m_scenes ? m_scenes->CurrentScene() : nullptr; }

bool BasicPreview::event(QEvent *event)
{
    // Runs before Qt splits events into the handlers below. An event the mode claims here reaches
    // neither those handlers nor the whiteboard.
    if (currentMode && currentMode->PreviewEvent(event))
        return true;
    return OBSQTDisplay::event(event);
}

// Decides what the following moves will do: BeginStretch sets the grip, pressedItem and pressPoint
// prepare a drag, and a press on the close button ends here.
void BasicPreview::mousePressEvent(QMouseEvent *event)
{
    if (BoardOpen()) {
        doodleBoard->mousePressEvent(event);
        return;
    }
    if (currentMode && currentMode->mousePressEvent(event))
        return;
    OBSQTDisplay::mousePressEvent(event);
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    OBSBasic *basic = GetGlobalBasic();
    if (!basic || basic->previewScale <= 0.0f)
        return;
    const float dpr = float(PixelRatio());
    const float scale = basic->previewScale / dpr;
    vec2 point;
    vec2_set(&point, float(event->x()) - float(basic->previewLeft) / dpr,
             float(event->y()) - float(basic->previewTop) / dpr);
    // Called before the division by the scale, because the grip test takes the scale itself;
    // pressPoint then holds the canvas position.
    BeginStretch(point);
    vec2_set(&pressPoint, std::round(point.x / scale), std::round(point.y / scale));

    SceneBase *scene = CurrentScene();
    if (!scene)
        return;
    // Tested before the item below it, so pressing the button neither selects that item nor makes
    // it the pressed one.
    if (SceneItem *button = scene->CloseButtonAt(pressPoint)) {
        emit itemClosePressed(button);
        return;
    }
    pressedItem = scene->ItemAt(pressPoint);
    // The drag distance is counted from this press, so the amount left from the previous drag has
    // to go.
    vec2_zero(&appliedDrag);
    // Pressing the grip leaves the selection unchanged, otherwise the item being stretched could
    // lose it.
    if (!gripHandle)
        ClickAt(pressPoint);
}

void BasicPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (BoardOpen()) {
        doodleBoard->mouseReleaseEvent(event);
        return;
    }
    if (currentMode && currentMode->mouseReleaseEvent(event))
        return;
    // Emitted before the pointer is cleared, and also when the grip was pressed but not moved.
    if (gripItem)
        emit stretchItemEvent(gripItem);
    gripItem = nullptr;
    pressedItem = nullptr;
}

void BasicPreview::mouseMoveEvent(QMouseEvent *event)
{
    if (BoardOpen()) {
        doodleBoard->mouseMoveEvent(event);
        return;
    }
    if (currentMode && currentMode->mouseMoveEvent(event))
        return;
    // Mouse tracking delivers moves without a button; the press sets this item and the release
    // clears it, so hovering ends here.
    if (!pressedItem)
        return;
    OBSBasic *basic = GetGlobalBasic();
    if (!basic || basic->previewScale <= 0.0f)
        return;
    const float dpr = float(PixelRatio());
    vec2 point;
    // The same conversion as in MouseEventCanvasPoint: multiplying by the ratio and dividing by
    // the scale equals dividing by scale / ratio. StretchTo and DragTo both expect canvas units.
    vec2_set(&point, std::round((float(event->x()) - float(basic->previewLeft) / dpr) * dpr / basic->previewScale),
             std::round((float(event->y()) - float(basic->previewTop) / dpr) * dpr / basic->previewScale));
    // The handle found at the press decides for the whole gesture, even if the pointer leaves the
    // grip.
    if (gripHandle)
        StretchTo(point);
    else
        DragTo(point);
}

// The remaining handlers: whiteboard, mode, then the widget's own handling.
#define VOREN_ROUTE(Handler, EventType)                                                                \
    void BasicPreview::Handler(EventType *event)                                                       \
    {                                                                                                  \
        if (BoardOpen()) {                                                                             \
            doodleBoard->Handler(event);                                                               \
            return;                                                                                    \
        }                                                                                              \
        if (currentMode && currentMode->Handler(event))                                                \
            return;                                                                                    \
        OBSQTDisplay::Handler(event);                                                                  \
    }
// Each line defines one handler. The base class sees the event only if the board is closed and no
// mode claims it; the board, once open, takes it without passing it on.
VOREN_ROUTE(mouseDoubleClickEvent, QMouseEvent)
VOREN_ROUTE(wheelEvent, QWheelEvent)
VOREN_ROUTE(keyPressEvent, QKeyEvent)
VOREN_ROUTE(keyReleaseEvent, QKeyEvent)
VOREN_ROUTE(focusInEvent, QFocusEvent)
VOREN_ROUTE(focusOutEvent, QFocusEvent)
VOREN_ROUTE(enterEvent, QEvent)
VOREN_ROUTE(leaveEvent, QEvent)
#undef VOREN_ROUTE

void BasicPreview::resizeEvent(QResizeEvent *event)
{
    OBSQTDisplay::resizeEvent(event);
    obs_video_info ovi;
    OBSBasic *basic = GetGlobalBasic();
    // Passes the canvas size, not the widget's, so that the scale and offsets used by the mouse
    // conversions can follow the new widget size. Skipped while libobs has no video, when `ovi`
    // would be unset.
    if (basic && obs_get_video_info(&ovi))
        basic->ResizePreview(ovi.base_width, ovi.base_height);
}
