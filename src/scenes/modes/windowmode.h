#pragma once
// The lecture mode that shares one application window: the scene "SWindowCapture" with one
// "window_capture" item, and a tool button that opens the window choice. GUI thread only.

#include "scenes/modes/capturesharingmode.h"

class WindowMode : public CaptureSharingMode {
    Q_OBJECT
public:
    explicit WindowMode(SceneManage *scenes, QObject *parent = nullptr);   // key sequence Ctrl+5

protected:
    std::unique_ptr<QDialog> ChoiceDialog(SceneItem *item) override;
};
