#pragma once
// The camera check without libobs: the camera check's form with the first camera's picture drawn
// by a WidgetCameraPainter (its own frame grabber) instead of a libobs display. Choosing in the
// camera list opens no camera; leaving the page stops the painter's device. GUI thread only.

#include "detection/pageinterface.h"
#include "detection/widgetcameradetection.h"

class WidgetCameraPainter;

class WidgetCameraDetectionOut : public PageInterface {
    Q_OBJECT
public:
    explicit WidgetCameraDetectionOut(QWidget *parent = nullptr);

    QString IconPath() override;
    QString ButtonText() override;
    void Start(bool self) override;
    void Stop(bool self) override;
    QString ReportHtml() override;

    const CameraCheckForm &Form() const { return form; }
    WidgetCameraPainter *Painter() const { return painter; }
    int Answer() const { return answer; }
    int OpenIndex() const { return openIndex; }

public Q_SLOTS:
    void SendCurrentDetectionTypeY();
    void SendCurrentDetectionTypeN();
    void DeviceSwitch(QString str);

private:
    CameraCheckForm form;
    WidgetCameraPainter *painter;
    int answer = 0;
    int openIndex = 0;
};
