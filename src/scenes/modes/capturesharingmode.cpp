/*
 * Runs a scene with a single capture item and the button that changes what it captures. GetScene
 * makes scene and item through OneCaptureScene and remembers the item, on which both the mouse
 * handlers and SelectWindow depend. A press records the item under the mouse, and the following
 * moves and release are judged by that record.
 */
#include "scenes/modes/capturesharingmode.h"

#include "scenes/modes/basicpreview.h"

#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The choice button is never narrower than 70 pixels nor than its text in the style sheet's font
// and padding: a fixed least width told the tool row it could squeeze "Choose screen" below its text.
class ChoiceButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Only the width is raised: a hint of 52 x 25 becomes 70 x 25, while 110 x 25 stays as it is.
    QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(QSize(70, 0)); }
    QSize minimumSizeHint() const override { return QPushButton::minimumSizeHint().expandedTo(sizeHint()); }
};

} // namespace

CaptureSharingMode::CaptureSharingMode(SceneManage *scenes, const Capture &capture, QObject *parent)
    : IMode(scenes, parent), capture(capture)
{
    choiceButton = new ChoiceButton;
    choiceButton->setCheckable(false);
    choiceButton->setFixedHeight(25);
    choiceButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(choiceButton, &QPushButton::clicked, this, &CaptureSharingMode::SelectWindow);
}

// The button belongs to whoever placed it; a button never placed is the mode's to delete.
CaptureSharingMode::~CaptureSharingMode()
{
    if (choiceButton && !choiceButton->parent())
        delete choiceButton;
}

void CaptureSharingMode::SetChoiceButton(const QString &text, const QString &toolTip, const QString &objectName)
{
    choiceButton->setText(text);
    choiceButton->setToolTip(toolTip);
    choiceButton->setObjectName(objectName);
}

SceneBase *OneCaptureScene(SceneManage *scenes, const CaptureScene &capture, std::optional<SceneItem *> &made)
{
    // Leaves `made` without a value, which tells the caller to keep the item it already knows.
    if (SceneBase *scene = scenes->GetScene(capture.sceneName))
        return scene;
    SceneBase *scene = scenes->CreateScene(capture.sceneName, capture.sceneTitle);
    if (!scene)
        return nullptr;
    SceneItem *item = scene->AddItem(capture.itemName, capture.itemTitle);
    if (item) {
        item->BindSource(CreateUniqueSource(capture.sourceId));
        item->FitToCanvas();
    }
    // Set even when the item is null, so "scene made without an item" differs from "scene existed
    // before".
    made = item;
    return scene;
}

SceneBase *CaptureSharingMode::GetScene()
{
    std::optional<SceneItem *> made;
    SceneBase *scene = OneCaptureScene(Scenes(), capture, made);
    // Tests whether the scene is new, not whether the item exists; the pointer inside is checked
    // separately.
    if (made) {
        captureItem = *made;
        if (captureItem)
            captureItem->CenterInCanvas();
    }
    return scene;
}

QList<QWidget *> CaptureSharingMode::ToolWidgets() { return {choiceButton.data()}; }

bool CaptureSharingMode::mousePressEvent(QMouseEvent *event)
{
    SceneBase *scene = Scenes()->CurrentScene();
    pressedItem = scene ? scene->ItemAt(MouseEventCanvasPoint(event)) : nullptr;
    // The first test keeps a press on empty canvas from matching a capture item that is null too.
    return pressedItem && pressedItem == captureItem;
}

// Uses the item of the last press, not the one now under the mouse, so a gesture stays with
// whoever got its press.
bool CaptureSharingMode::mouseReleaseEvent(QMouseEvent *) { return pressedItem && pressedItem == captureItem; }
bool CaptureSharingMode::mouseMoveEvent(QMouseEvent *) { return pressedItem && pressedItem == captureItem; }
bool CaptureSharingMode::mouseDoubleClickEvent(QMouseEvent *) { return true; }

void CaptureSharingMode::SelectWindow()
{
    // There is no item to choose for until GetScene has made one.
    if (!captureItem)
        return;
    const std::unique_ptr<QDialog> dialog = ChoiceDialog(captureItem);
    dialog->exec();
}
