/*
 * Sets up the common capture mode for a single window: the base class receives the names and the
 * "window_capture" source type, and the constructor adds the shortcut and the choice button.
 */
#include "scenes/modes/windowmode.h"

#include "scenes/modes/basicpreview.h"

#include <engine/tqwindowcappropertydlg.h>
#include <scenes/sceneitem.h>

WindowMode::WindowMode(SceneManage *scenes, QObject *parent)
    : CaptureSharingMode(scenes,
                         {QStringLiteral("SWindowCapture"), QStringLiteral("窗口捕获"), QStringLiteral("IWindowCapture"),
                          QStringLiteral("捕获窗口"), "window_capture"},
                         parent)
{
    SetShortcut(QKeySequence(Qt::CTRL + Qt::Key_5));
    SetChoiceButton(QStringLiteral("选择窗口"), tr("Selection Window"), QStringLiteral("openWndBtn"));
}

// The caller owns the returned dialog, and the item must not be null. The dialog class comes from
// the engine.
std::unique_ptr<QDialog> WindowMode::ChoiceDialog(SceneItem *item)
{
    return std::make_unique<TQWindowCapPropertyDlg>(GetGlobalBasic(), item->GetOBSSceneItem());
}
