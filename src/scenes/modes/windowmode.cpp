#include "scenes/modes/windowmode.h"

#include "scenes/modes/basicpreview.h"

#include <engine/tqwindowcappropertydlg.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QMouseEvent>
#include <QPushButton>

#include <memory>

WindowMode::WindowMode(QObject *parent) : IMode(parent)
{
    SetShortcut(QKeySequence(Qt::CTRL + Qt::Key_5));
    choiceButton = new QPushButton(QStringLiteral("选择窗口"));
    choiceButton->setToolTip(tr("Selection Window"));
    choiceButton->setCheckable(false);
    // 70 wide suits the original font; the text decides once the window's style sheet applies.
    choiceButton->setFixedHeight(25);
    choiceButton->setMinimumWidth(70);
    choiceButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    choiceButton->setObjectName(QStringLiteral("openWndBtn"));
    connect(choiceButton, &QPushButton::clicked, this, &WindowMode::SelectWindow);
}

// The button belongs to whoever placed it; a button never placed is the mode's to delete.
WindowMode::~WindowMode()
{
    if (choiceButton && !choiceButton->parent())
        delete choiceButton;
}

SceneBase *WindowMode::GetScene()
{
    SceneManage *manager = SceneManage::Instance();
    if (SceneBase *scene = manager->GetScene(QStringLiteral("SWindowCapture")))
        return scene;
    SceneBase *scene = manager->CreateScene(QStringLiteral("SWindowCapture"), QStringLiteral("窗口捕获"));
    if (!scene)
        return nullptr;
    captureItem = scene->AddItem(QStringLiteral("IWindowCapture"), QStringLiteral("捕获窗口"));
    captureItem->BindSource(CreateUniqueSource("window_capture"));
    captureItem->FitToCanvas();
    captureItem->CenterInCanvas();
    return scene;
}

QList<QWidget *> WindowMode::ToolWidgets() { return {choiceButton.data()}; }

bool WindowMode::mousePressEvent(QMouseEvent *event)
{
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    pressedItem = scene ? scene->ItemAt(MouseEventCanvasPoint(event)) : nullptr;
    return pressedItem && pressedItem == captureItem;
}

bool WindowMode::mouseReleaseEvent(QMouseEvent *) { return pressedItem && pressedItem == captureItem; }
bool WindowMode::mouseMoveEvent(QMouseEvent *) { return pressedItem && pressedItem == captureItem; }
bool WindowMode::mouseDoubleClickEvent(QMouseEvent *) { return true; }

void WindowMode::SelectWindow()
{
    if (!captureItem)
        return;
    auto dialog = std::make_unique<TQWindowCapPropertyDlg>(GetGlobalBasic(), captureItem->GetOBSSceneItem());
    dialog->exec();
}
