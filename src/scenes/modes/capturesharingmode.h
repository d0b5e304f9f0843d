#pragma once
// The lecture modes that share a captured picture (the whole screen, one window): a scene of their
// own with one capture item fitted into the canvas, and a tool button that opens the choice of what
// it captures. Presses on the captured picture are the mode's, so the preview neither selects nor
// drags it. GUI thread only.

#include "scenes/modes/imode.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QPushButton;
class SceneBase;
class SceneItem;
class SceneManage;

// A scene of one capture item: the scene and its item, each with its key name and the name the
// teacher sees, and the kind of capture source.
struct CaptureScene {
    QString sceneName;
    QString sceneTitle;
    QString itemName;
    QString itemTitle;
    const char *sourceId;
};

// The scene of `capture` in the scene manager: the existing one, or a new one whose one item shows a
// new source of the kind, fitted into the canvas. `made` gets a value only when the scene is made
// now: its item (null when the item could not be made). Null when no scene could be made. GUI
// thread only.
SceneBase *OneCaptureScene(SceneManage *scenes, const CaptureScene &capture, std::optional<SceneItem *> &made);

class CaptureSharingMode : public IMode {
    Q_OBJECT
public:
    ~CaptureSharingMode() override;

    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseDoubleClickEvent(QMouseEvent *event) override;
    SceneBase *GetScene() override;
    QList<QWidget *> ToolWidgets() override;

    SceneItem *CaptureItem() const { return captureItem; }

public Q_SLOTS:
    void SelectWindow();   // the choice, run modally

protected:
    // The mode's scene and its one item.
    using Capture = CaptureScene;
    CaptureSharingMode(SceneManage *scenes, const Capture &capture, QObject *parent);

    // The choice button's words and the name its style sheet knows it by.
    void SetChoiceButton(const QString &text, const QString &toolTip, const QString &objectName);
    // The dialog that chooses what `item` captures.
    virtual std::unique_ptr<QDialog> ChoiceDialog(SceneItem *item) = 0;

private:
    const Capture capture;
    // Parentless until the lecture window places it; a placed button may go with the window first.
    QPointer<QPushButton> choiceButton;
    SceneItem *captureItem = nullptr;
    SceneItem *pressedItem = nullptr;
};
