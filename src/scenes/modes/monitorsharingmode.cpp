/*
 * Sets up the common capture mode for whole screens: the base class receives the names and the
 * "monitor_capture" source type, and the constructor adds the shortcut and the choice button.
 */
#include "scenes/modes/monitorsharingmode.h"

#include "scenes/modes/basicpreview.h"
#include "scenes/modes/monitorpropertydlg.h"

#include <scenes/sceneitem.h>

MonitorSharingMode::MonitorSharingMode(SceneManage *scenes, QObject *parent)
    : CaptureSharingMode(scenes,
                         {QStringLiteral("SMonitorCapture"), QStringLiteral("显示器捕获"), QStringLiteral("IMonitorCapture"),
                          QStringLiteral("捕获显示器"), "monitor_capture"},
                         parent)
{
    SetShortcut(QKeySequence(Qt::CTRL + Qt::Key_1));
    SetChoiceButton(tr("Choose screen"), tr("Choose screen"), QStringLiteral("selectMonitorPbt"));
}

// The caller owns the returned dialog. The item must not be null, because its scene item is read
// here.
std::unique_ptr<QDialog> MonitorSharingMode::ChoiceDialog(SceneItem *item)
{
    return std::make_unique<MonitorPropertyDlg>(GetGlobalBasic(), item->GetOBSSceneItem());
}
