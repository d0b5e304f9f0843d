#pragma once
// The speaker check: a toggle plays the test sound through the default output while a bar follows
// its peak; the user's answer decides the report line. A sound server that stalls or goes away
// under the sound releases the button as a pause does. GUI thread only.

#include "detection/audiodetection.h"
#include "detection/pageinterface.h"
#include "detection/playaudio.h"

class DetectionProgressBar;
class QLabel;
class QPushButton;
class QTimer;

class WidgetSpeakerDetection : public PageInterface {
    Q_OBJECT
public:
    explicit WidgetSpeakerDetection(QWidget *parent = nullptr);
    ~WidgetSpeakerDetection() override;

    QString IconPath() override;
    QString ButtonText() override;
    void Start(bool self) override;
    void Stop(bool self) override;
    QString ReportHtml() override;

    PlayAudio *Player() const { return player.get(); }
    int Heard() const { return heard; }

    QPushButton *pushButtonSpeaker;
    DetectionProgressBar *progressBarSpeak;
    QLabel *labelDesc;
    QPushButton *pushButtonYes;
    QPushButton *pushButtonNo;

public Q_SLOTS:
    void ClickPushButtonDetection();
    void PaintBar();
    void HearYes();
    void HearNo();

private:
    void StartTestSound();
    void PauseTestSound();

    QTimer *timer;
    bool oneKey = false;
    CountedRef<PlayAudio> player;
    int heard = 0;
};
