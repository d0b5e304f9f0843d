#pragma once
// Helpers of the preview and mode tests: input delivered as the window system would (spontaneous,
// so QGuiApplication's modifier state follows it), libobs log capture, and item placement.

#include <engine/obsbasic.h>
#include <obslogcatcher.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>
#include <QWidget>


namespace modestest {

inline vec2 V2(float x, float y)
{
    vec2 v;
    vec2_set(&v, x, y);
    return v;
}

// Sends a mouse event to the widget as if it came from the display; modifiers become the
// application's current ones, as with real input.
inline void Mouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      modifiers);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
}

inline void Press(QWidget *w, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonPress, p, b, m);
}
inline void Move(QWidget *w, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { Mouse(w, QEvent::MouseMove, p, Qt::LeftButton, m); }
inline void Release(QWidget *w, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonRelease, p, b, m);
}
// Press, moves in steps, release: a drag as the window system delivers it.
inline void Drag(QWidget *w, QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier, int steps = 4)
{
    Press(w, from, m);
    for (int i = 1; i <= steps; ++i)
        Move(w, from + (to - from) * i / steps, m);
    Release(w, to, m);
}

using LogCatcher = testsupport::ObsLogCatcher;

// The preview tests' window: a frameless 1282 x 722 frame filled by a preview of the engine, which
// this starts. The caller waits for the frame to show.
inline BasicPreview *BuildPreviewWindow(QWidget &frame, OBSBasic &engine)
{
    frame.setWindowFlag(Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *preview = new BasicPreview(&frame);
    layout->addWidget(preview);
    frame.setGeometry(20, 20, 1282, 722);
    engine.SetPreview(preview);
    engine.SetMainWidget(&frame);
    engine.Init();
    SetPreviewGlobals(preview, &engine);
    preview->SetScenes(SceneManage::Instance());
    return preview;
}

// Puts an item's box at (x, y)-(x + w, y + h), top-left aligned, with stretch bounds.
inline void PlaceBox(SceneItem *item, float x, float y, float w, float h)
{
    obs_sceneitem_t *raw = item->GetOBSSceneItem();
    obs_sceneitem_set_alignment(raw, OBS_ALIGN_LEFT | OBS_ALIGN_TOP);
    obs_sceneitem_set_bounds_type(raw, OBS_BOUNDS_STRETCH);
    item->SetBounds(V2(w, h));
    item->SetPos(V2(x, y));
}

// A mode over an existing scene: somewhere to go from the mode under test, and back.
class SceneMode : public IMode {
public:
    SceneMode(SceneBase *scene, QObject *parent) : IMode(SceneManage::Instance(), parent), m_scene(scene) {}
    SceneBase *GetScene() override { return m_scene; }

private:
    SceneBase *m_scene;
};

} // namespace modestest
