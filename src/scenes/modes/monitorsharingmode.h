#pragma once
// The lecture mode that shares the teacher's whole screen: the scene "SMonitorCapture" with one
// "monitor_capture" item fitted into the canvas, and a tool button that opens the monitor choice.
// Presses on the screen picture are the mode's, so the preview neither selects nor drags it.
// GUI thread only.

#include "scenes/modes/imode.h"

#include <QPointer>

class QPushButton;
class SceneItem;

class MonitorSharingMode : public IMode {
    Q_OBJECT
public:
    explicit MonitorSharingMode(QObject *parent = nullptr);   // key sequence Ctrl+1
    ~MonitorSharingMode() override;

    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseDoubleClickEvent(QMouseEvent *event) override;
    SceneBase *GetScene() override;
    QList<QWidget *> ToolWidgets() override;

    SceneItem *CaptureItem() const { return captureItem; }

public Q_SLOTS:
    void SelectWindow();   // the monitor choice, run modally

private:
    // Parentless until the lecture window places it; a placed button may go with the window first.
    QPointer<QPushButton> choiceButton;
    SceneItem *captureItem = nullptr;
    SceneItem *pressedItem = nullptr;
};
