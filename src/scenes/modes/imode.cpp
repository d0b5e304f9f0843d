/*
 * Supplies the neutral behaviour of a lecture mode and the shared switch-in step. Input hooks
 * decline every event, so a concrete mode overrides just those it wants. Both kinds of shortcut
 * end in the modeTriggered signal; they do not switch the mode themselves.
 */
#include "scenes/modes/imode.h"

#include "scenes/modes/qxtglobalshortcut.h"

#include <scenes/scenebase.h>
#include <scenes/scenemanage.h>

#include <QShortcut>
#include <QWidget>

IMode::IMode(SceneManage *scenes, QObject *parent) : QObject(parent), m_scenes(scenes) {}

bool IMode::mousePressEvent(QMouseEvent *) { return false; }
bool IMode::mouseReleaseEvent(QMouseEvent *) { return false; }
bool IMode::mouseMoveEvent(QMouseEvent *) { return false; }
bool IMode::mouseDoubleClickEvent(QMouseEvent *) { return false; }
bool IMode::enterEvent(QEvent *) { return false; }
bool IMode::leaveEvent(QEvent *) { return false; }
bool IMode::wheelEvent(QWheelEvent *) { return false; }
bool IMode::focusInEvent(QFocusEvent *) { return false; }
bool IMode::focusOutEvent(QFocusEvent *) { return false; }
bool IMode::keyPressEvent(QKeyEvent *) { return false; }
bool IMode::keyReleaseEvent(QKeyEvent *) { return false; }
bool IMode::PreviewEvent(QEvent *) { return false; }

SceneBase *IMode::GetScene() { return nullptr; }

void IMode::Activate(IMode *previous)
{
    SceneBase *scene = GetScene();
    SceneBase *from = previous ? previous->GetScene() : nullptr;
    // Nothing is moved on the first activation, when either mode has no scene, or when both use
    // the same one.
    if (scene && from && from != scene)
        for (const char *name : SharedItemNames)
            from->MoveItemTo(scene, QString::fromUtf8(name));   // a name the old scene lacks is skipped
    // Comes after the moves so that the scene becomes current with the shared items already in it.
    // A mode without a scene passes null here.
    m_scenes->SetCurrentScene(scene);
}

int IMode::Deactivate() { return 0; }

QList<QWidget *> IMode::ToolWidgets() { return {}; }

QString IMode::Name() const { return m_name; }

void IMode::SetName(const QString &name) { m_name = name; }

QKeySequence IMode::GetShortcut() const { return m_shortcut; }

void IMode::CreateGlobalShortcut()
{
    if (m_globalShortcut)
        return;
    // Takes the key sequence as it is now, so SetShortcut must have run before.
    m_globalShortcut = new QxtGlobalShortcut(GetShortcut(), this);
    connect(m_globalShortcut, &QxtGlobalShortcut::activated, this, &IMode::modeTriggered);
}

QShortcut *IMode::CreateShortcut(QWidget *widget)
{
    if (m_shortcut.isEmpty() || !widget)
        return nullptr;
    auto *shortcut = new QShortcut(m_shortcut, widget);
    // Lets the keys work from whichever window of the application is active, not just the widget's
    // own.
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, &IMode::modeTriggered);
    return shortcut;
}
