#pragma once
// A lecture mode: one way of presenting the lesson (camera, screen, window, document, tray). It
// owns one scene, offers widgets for the lecture window's tool area, may take over the preview's
// input, and has a key sequence that switches to it. The preview keeps the modes and switches
// between them (BasicPreview). GUI thread only.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QShortcut;
class QWheelEvent;
class QWidget;
class QxtGlobalShortcut;
class SceneBase;
class SceneManage;

// The items that follow the teacher from mode to mode, moved in this order on every switch.
constexpr const char *SharedItemNames[] = {"tq_ffmpeg_rtmp", "defaultCamera", "doodleBoard"};

class IMode : public QObject {
    Q_OBJECT
public:
    // scenes: the scene manager (not owned) that keeps the mode's scene and makes it the current
    // one on activation.
    explicit IMode(SceneManage *scenes, QObject *parent = nullptr);

    // Input hooks the preview asks before its own handling; true means the mode consumed the event.
    virtual bool mousePressEvent(QMouseEvent *event);
    virtual bool mouseReleaseEvent(QMouseEvent *event);
    virtual bool mouseMoveEvent(QMouseEvent *event);
    virtual bool mouseDoubleClickEvent(QMouseEvent *event);
    virtual bool enterEvent(QEvent *event);
    virtual bool leaveEvent(QEvent *event);
    virtual bool wheelEvent(QWheelEvent *event);
    virtual bool focusInEvent(QFocusEvent *event);
    virtual bool focusOutEvent(QFocusEvent *event);
    virtual bool keyPressEvent(QKeyEvent *event);
    virtual bool keyReleaseEvent(QKeyEvent *event);
    virtual bool PreviewEvent(QEvent *event);

    // The mode's scene, made on the first call by the concrete modes; null in the base.
    virtual SceneBase *GetScene();
    // Switch-in: carries the shared items over from the previous mode's scene (null on the first
    // activation) and makes this mode's scene the one streamed and recorded.
    virtual void Activate(IMode *previous);
    virtual int Deactivate();
    // Widgets for the lecture window's tool area while the mode is current; not owned by the list.
    virtual QList<QWidget *> ToolWidgets();
    virtual QString Name() const;

    void SetName(const QString &name);   // by BasicPreview::AddMode only
    SceneManage *Scenes() const { return m_scenes; }
    QKeySequence GetShortcut() const;
    // The system-wide hot key of the key sequence, made once; a child of the mode.
    void CreateGlobalShortcut();
    // An application-wide shortcut on the widget (its parent), or null for an empty key sequence.
    QShortcut *CreateShortcut(QWidget *widget);

Q_SIGNALS:
    void modeTriggered();

protected:
    void SetShortcut(const QKeySequence &shortcut) { m_shortcut = shortcut; }

private:
    SceneManage *m_scenes;
    QString m_name;
    QKeySequence m_shortcut;
    QxtGlobalShortcut *m_globalShortcut = nullptr;
};
