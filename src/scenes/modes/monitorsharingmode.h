#pragma once
// The lecture mode that shares the teacher's whole screen: the scene "SMonitorCapture" with one
// "monitor_capture" item, and a tool button that opens the monitor choice. GUI thread only.

#include "scenes/modes/capturesharingmode.h"

class MonitorSharingMode : public CaptureSharingMode {
    Q_OBJECT
public:
    explicit MonitorSharingMode(SceneManage *scenes, QObject *parent = nullptr);   // key sequence Ctrl+1

protected:
    std::unique_ptr<QDialog> ChoiceDialog(SceneItem *item) override;
};
