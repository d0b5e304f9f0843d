#pragma once
// The panel in which the teacher sets a camera's output size and frame rate. It reads the camera's
// state when it is built (or refreshed) and sends every choice to the camera manager's queue, which
// applies it on the camera thread. GUI thread only.

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <obs.hpp>

class CameraManage;
class QComboBox;
class QLabel;

class WidgetCameraProperties : public QWidget {
    Q_OBJECT
public:
    // cameras: the camera manager (not owned) that applies the choices.
    WidgetCameraProperties(CameraManage *cameras, const OBSSource &source, QWidget *parent = nullptr);
    ~WidgetCameraProperties() override;

    // "1280x720 (16 : 9)" for a 16:9 size, "640x480 " otherwise.
    static QString ResolutionText(int width, int height);
    // The size of such a text: the part before the first space, split at "x"; 0 for a piece that
    // is not a number.
    static void ReadResolution(const QString &text, int &width, int &height);
    // The standard rates ("30" 333333 ... "5" 2000000) whose interval lies in the range.
    static QList<QPair<QString, int>> RatesWithin(long long minInterval, long long maxInterval);

    void RefreshComboBoxFPS();

public Q_SLOTS:
    void RefreshPropertiess(OBSSource source);
    void OnResolutionCurrentTextChanged(QString text);
    void OnComboBoxFPSChanged(QString text);
    void Close();

private:
    CameraManage *cameras;
    OBSSource source;
    QLabel *labelCameraDeviceName = nullptr;
    QComboBox *comboBoxResolution = nullptr;
    QComboBox *comboBoxFPS = nullptr;
    QLabel *labelVideoFormat = nullptr;
    QComboBox *comboBoxVideoFormat = nullptr;
};
