#include "scenes/modes/monitorsharingmode.h"

#include "scenes/modes/basicpreview.h"
#include "scenes/modes/monitorpropertydlg.h"

#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QMouseEvent>
#include <QPushButton>

#include <memory>

MonitorSharingMode::MonitorSharingMode(QObject *parent) : IMode(parent)
{
    SetShortcut(QKeySequence(Qt::CTRL + Qt::Key_1));
    choiceButton = new QPushButton(tr("Choose screen"));
    choiceButton->setToolTip(tr("Choose screen"));
    choiceButton->setCheckable(false);
    // 70 wide suits the original font; the text decides once the window's style sheet applies.
    choiceButton->setFixedHeight(25);
    choiceButton->setMinimumWidth(70);
    choiceButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    choiceButton->setObjectName(QStringLiteral("selectMonitorPbt"));
    connect(choiceButton, &QPushButton::clicked, this, &MonitorSharingMode::SelectWindow);
}

// The button belongs to whoever placed it; a button never placed is the mode's to delete.
MonitorSharingMode::~MonitorSharingMode()
{
    if (choiceButton && !choiceButton->parent())
        delete choiceButton;
}

SceneBase *MonitorSharingMode::GetScene()
{
    SceneManage *manager = SceneManage::Instance();
    if (SceneBase *scene = manager->GetScene(QStringLiteral("SMonitorCapture")))
        return scene;
    SceneBase *scene = manager->CreateScene(QStringLiteral("SMonitorCapture"), QStringLiteral("显示器捕获"));
    if (!scene)
        return nullptr;
    captureItem = scene->AddItem(QStringLiteral("IMonitorCapture"), QStringLiteral("捕获显示器"));
    captureItem->BindSource(CreateUniqueSource("monitor_capture"));
    captureItem->FitToCanvas();
    captureItem->CenterInCanvas();
    return scene;
}

QList<QWidget *> MonitorSharingMode::ToolWidgets() { return {choiceButton.data()}; }

bool MonitorSharingMode::mousePressEvent(QMouseEvent *event)
{
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    pressedItem = scene ? scene->ItemAt(MouseEventCanvasPoint(event)) : nullptr;
    return pressedItem && pressedItem == captureItem;
}

bool MonitorSharingMode::mouseReleaseEvent(QMouseEvent *) { return pressedItem && pressedItem == captureItem; }
bool MonitorSharingMode::mouseMoveEvent(QMouseEvent *) { return pressedItem && pressedItem == captureItem; }
bool MonitorSharingMode::mouseDoubleClickEvent(QMouseEvent *) { return true; }

void MonitorSharingMode::SelectWindow()
{
    if (!captureItem)
        return;
    auto dialog = std::make_unique<MonitorPropertyDlg>(GetGlobalBasic(), captureItem->GetOBSSceneItem());
    dialog->exec();
}
