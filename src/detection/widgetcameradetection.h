#pragma once
// The camera check: the chosen camera's "tq_dshow" source drawn on a libobs display, a grey card
// with the no-camera picture while no camera is live, a camera list, the picture-quality dialog
// and the Visible / Not visible answer. Cameras are opened and closed through CameraManage.
// GUI thread, except DrawCameraPicture (libobs graphics thread).

#include "detection/dialogpicturequality.h"
#include "detection/pageinterface.h"

#include <QImage>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <mutex>

#include <obs.hpp>

class DetectionLabel;

class OBSQTDisplay;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The widgets of the camera check's form, built into a page's check view (texts in the context
// WidgetCameraDetection). Both camera page classes use it; the picture goes into displayLayout.
struct CameraCheckForm {
    QPushButton *pushButtonBack = nullptr;
    QLabel *labelDesc = nullptr;
    QWidget *widgetDisplay = nullptr;
    QVBoxLayout *displayLayout = nullptr;
    DetectionLabel *labelUnnormal = nullptr;
    QComboBox *comboBoxCameraList = nullptr;
    QPushButton *pushButtonPictureAdjust = nullptr;
    DetectionLabel *labelVisible = nullptr;
    QPushButton *pushButtonVisibleYes = nullptr;
    QPushButton *pushButtonVisibleNo = nullptr;
};
CameraCheckForm BuildCameraCheckForm(QWidget *checkView);
// The camera check's texts: one context for both pages.
QString CameraCheckText(const char *key);

// The no-camera card: opaque #E9E9E9 with the picture centred, in BGRA bytes for a texture.
class NoCameraPicture {
public:
    NoCameraPicture(int width, int height) : width(width), height(height) {}
    void Paint(const QString &picturePath);
    const QImage &Image() const { return image; }
    int width;
    int height;
private:
    QImage image;
};

class WidgetCameraDetection : public PageInterface {
    Q_OBJECT
public:
    explicit WidgetCameraDetection(QWidget *parent = nullptr);
    ~WidgetCameraDetection() override;

    QString IconPath() override;
    QString ButtonText() override;
    void Start(bool self) override;
    void Stop(bool self) override;
    QString ReportHtml() override;

    void OpenPictureQualityDialog();
    void CloseAllCameras();
    static void DrawCameraPicture(void *data, uint32_t cx, uint32_t cy);

    OBSSource Source() const;
    DialogPictureQualityFromTQDialog *Dialog() const { return dialog; }
    OBSQTDisplay *Display() const { return display; }
    int Answer() const { return answer; }

    QPushButton *pushButtonBack;
    QLabel *labelDesc;
    QWidget *widgetDisplay;
    DetectionLabel *labelUnnormal;
    QComboBox *comboBoxCameraList;
    QPushButton *pushButtonPictureAdjust;
    DetectionLabel *labelVisible;
    QPushButton *pushButtonVisibleYes;
    QPushButton *pushButtonVisibleNo;

public Q_SLOTS:
    void SendCurrentDetectionTypeY();
    void SendCurrentDetectionTypeN();
    void SetSource();
    void DeviceSwitch(QString str);
    void makeDialogNULL();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void SetLive(bool live);   // GUI thread: the label follows the draw callback
    void ReplaceSource(const OBSSource &newSource);

    mutable std::mutex sourceMutex;   // guards source against the draw callback
    OBSSource source;
    OBSQTDisplay *display;
    gs_texture_t *texture = nullptr;
    int answer = 0;
    QPointer<DialogPictureQualityFromTQDialog> dialog;
    int openIndex = 0;
    NoCameraPicture noCamera;
    std::atomic<int> lastLive{-1};
};
