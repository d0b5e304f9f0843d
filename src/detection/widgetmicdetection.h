#pragma once
// The microphone check: lists the microphones, plays the chosen one back through the default
// output (AudioDetection) and animates a picture after its level every 50 ms; the microphone is
// "normal" once any sound came in since the check started. The listing runs on the engine's thread
// and the 50 ms tick takes its result, so a sound server that does not answer never holds the GUI;
// one that stalls or goes away under the check ends it as a check that finds no microphone does.
// GUI thread only.

#include "detection/audiodetection.h"
#include "detection/pageinterface.h"

class DetectionLabel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class WidgetMicDetection : public PageInterface {
    Q_OBJECT
public:
    explicit WidgetMicDetection(QWidget *parent = nullptr);
    ~WidgetMicDetection() override;

    QString IconPath() override;
    QString ButtonText() override;
    void Start(bool self) override;
    void Stop(bool self) override;
    QString ReportHtml() override;

    // The picture's style sheet for a level.
    static QString PictureStyle(int level);
    AudioDetection *Engine() const { return engine.get(); }
    qint64 LevelSum() const { return levelSum; }

    QLabel *labelDesc;
    QLabel *labelPicture;
    QLabel *labelIsExistMic;
    QComboBox *comboBoxMicList;
    DetectionLabel *labelHear;
    QSlider *horizontalSliderVolume;
    QLabel *labelNormal;
    QCheckBox *checkBoxAuto;
    QWidget *widgetNextPushButton;
    QPushButton *pushButtonYes;
    QPushButton *pushButtonNo;
    QPushButton *pushButtonNext;

Q_SIGNALS:
    void detectioncomplete();
    void currentdetectiontype(int detectionType);

public Q_SLOTS:
    void SendCurrentDetectionType();
    void ChangeDevice(QString str);
    void SliderValueChanged(int value);
    void PaintMicIcon();
    void DetectionComplete();

private:
    void StartMicDetection();
    void StopMicDetection();
    void ApplyDeviceList(const QStringList &names);
    void ShowNoMicrophone();

    QTimer *timer;
    bool oneKey = false;
    bool listing = false;   // a listing is under way; the level is not this check's until it is taken
    qint64 levelSum = 0;
    bool micPresent = false;
    CountedRef<AudioDetection> engine;
};
