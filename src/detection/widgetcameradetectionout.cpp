/*
 * Serves as a wizard page that shows the first camera's picture and asks whether it can be seen.
 * The constructor places a WidgetCameraPainter in the shared form, and the painter draws by its
 * own timer, so nothing here passes frames on. Yes and No set answer and emit next, and ReportHtml
 * turns that answer into the report line.
 */
#include "detection/widgetcameradetectionout.h"

#include "detection/detectioncomponent.h"
#include "detection/framegrabber.h"
#include "detection/widgetcamerapainter.h"

#include <widgets/stylesheet.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

WidgetCameraDetectionOut::WidgetCameraDetectionOut(QWidget *parent) : PageInterface(parent)
{
    setObjectName(QStringLiteral("WidgetCameraDetection"));
    form = BuildCameraCheckForm(checkView);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/WidgetCameraDetection.qss"));
    painter = new WidgetCameraPainter;
    // The painter is created without a parent; adding it to the layout makes it a child widget
    // that is destroyed with the form.
    form.displayLayout->addWidget(painter);
    connect(form.pushButtonVisibleYes, &QPushButton::clicked, this, &WidgetCameraDetectionOut::SendCurrentDetectionTypeY);
    connect(form.pushButtonVisibleNo, &QPushButton::clicked, this, &WidgetCameraDetectionOut::SendCurrentDetectionTypeN);
    connect(form.comboBoxCameraList, &QComboBox::currentTextChanged, this, &WidgetCameraDetectionOut::DeviceSwitch);
    form.pushButtonBack->hide();
    form.labelVisible->SetPaintMode(1);
    form.labelUnnormal->SetPaintMode(1);
}

QString WidgetCameraDetectionOut::IconPath() { return QStringLiteral(":/detection/images/detection/Camera.png"); }
QString WidgetCameraDetectionOut::ButtonText() { return CameraCheckText("CameraDetect"); }

void WidgetCameraDetectionOut::Start(bool self)
{
    if (self)
        setCurrentIndex(0);
    // A page that shows another index than the check view is left as it is.
    if (currentIndex() != 0)
        return;
    form.pushButtonVisibleYes->setVisible(self);
    form.pushButtonVisibleNo->setVisible(self);
}

void WidgetCameraDetectionOut::Stop(bool) { painter->Grabber()->StopDevice(0); }

// The painter always shows device 0: the choice is remembered, nothing is opened.
void WidgetCameraDetectionOut::DeviceSwitch(QString) { openIndex = form.comboBoxCameraList->currentIndex(); }

void WidgetCameraDetectionOut::SendCurrentDetectionTypeY()
{
    // Set before next is emitted, because a slot on that signal may ask for ReportHtml at once.
    answer = 1;
    emit next(Index());
}

void WidgetCameraDetectionOut::SendCurrentDetectionTypeN()
{
    answer = 0;
    emit next(Index());
}

QString WidgetCameraDetectionOut::ReportHtml()
{
    return DeviceReportLine(CameraCheckText("Camera:"), answer == 1, CameraCheckText("normal"), CameraCheckText("not detect the device")).mid(1);
}
