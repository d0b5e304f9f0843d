/*
 * Plays a test sound and lets the user say whether it was heard. The toggle button's checked state
 * is the state of the check: a click starts or pauses the player, and a timer reads the same state
 * to draw the peak bar and to notice a player that has failed. The two answer buttons store the
 * verdict from which the report line is made; in a run started with self set they also pass
 * control on by emitting next.
 */
#include "detection/widgetspeakerdetection.h"

#include "detection/detectioncomponent.h"
#include "detection/detectiontools.h"

#include <widgets/stylesheet.h>

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

WidgetSpeakerDetection::WidgetSpeakerDetection(QWidget *parent)
    : PageInterface(parent), timer(new QTimer(this)),
      player(new PlayAudio(QFile::encodeName(DetectionDataFile(QStringLiteral("test.mp3"))).constData()))
{
    setObjectName(QStringLiteral("WidgetSpeakerDetection"));
    checkView->setObjectName(QStringLiteral("WidgetSpeakerDetectionForm"));
    auto *outer = new QVBoxLayout(checkView);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *centreRow = new QHBoxLayout;
    centreRow->addStretch();
    auto *column = new QVBoxLayout;
    column->addSpacing(80);
    auto *speakerRow = new QHBoxLayout;
    speakerRow->setContentsMargins(0, 0, 0, 5);
    speakerRow->setSpacing(16);   // the bar's groove starts at its very edge: it keeps off the button
    speakerRow->addSpacing(40);
    pushButtonSpeaker = new QPushButton(tr("click detection"), checkView);
    pushButtonSpeaker->setObjectName(QStringLiteral("pushButtonSpeaker"));
    pushButtonSpeaker->setCheckable(true);
    pushButtonSpeaker->setMinimumSize(112, 33);
    speakerRow->addWidget(pushButtonSpeaker);
    progressBarSpeak = new DetectionProgressBar(checkView);
    progressBarSpeak->setObjectName(QStringLiteral("progressBarSpeak"));
    progressBarSpeak->setMinimumSize(200, 30);
    progressBarSpeak->setValue(0);
    speakerRow->addWidget(progressBarSpeak);
    column->addLayout(speakerRow);
    auto *tipRow = new QHBoxLayout;
    tipRow->addStretch();
    labelDesc = new QLabel(tr("     tip:if you don't hear the voice,please checkout the device "), checkView);
    labelDesc->setObjectName(QStringLiteral("labelDesc"));
    labelDesc->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelDesc->setFixedHeight(30);
    tipRow->addWidget(labelDesc);
    column->addLayout(tipRow);
    column->addStretch();
    auto *answers = new QHBoxLayout;
    answers->setSpacing(30);
    answers->addStretch();
    pushButtonYes = new QPushButton(tr("NoiseY"), checkView);
    pushButtonYes->setObjectName(QStringLiteral("pushButtonYes"));
    answers->addWidget(pushButtonYes);
    pushButtonNo = new QPushButton(tr("NoiseN"), checkView);
    pushButtonNo->setObjectName(QStringLiteral("pushButtonNo"));
    answers->addWidget(pushButtonNo);
    answers->addStretch();
    column->addLayout(answers);
    column->addSpacing(40);
    centreRow->addLayout(column);
    centreRow->addStretch();
    outer->addLayout(centreRow);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/WidgetSpeakerDetection.qss"));

    connect(pushButtonSpeaker, &QPushButton::clicked, this, &WidgetSpeakerDetection::ClickPushButtonDetection);
    connect(timer, &QTimer::timeout, this, &WidgetSpeakerDetection::PaintBar);
    connect(pushButtonYes, &QPushButton::clicked, this, &WidgetSpeakerDetection::HearYes);
    connect(pushButtonNo, &QPushButton::clicked, this, &WidgetSpeakerDetection::HearNo);
    // Twenty ticks a second keep the bar moving. The timer runs from construction on, and Start
    // sets it going again after a Stop.
    timer->start(50);
    pushButtonYes->show();
    pushButtonNo->show();
}

WidgetSpeakerDetection::~WidgetSpeakerDetection()
{
    // The ticks end before the player is handed over, so PaintBar cannot ask it for a peak during
    // its teardown.
    timer->stop();
    EndOnPoolThread(player, &PlayAudio::clearResources);
}

QString WidgetSpeakerDetection::IconPath() { return QStringLiteral(":/detection/images/detection/speaker.png"); }
QString WidgetSpeakerDetection::ButtonText() { return tr("SpeakerDetect"); }

void WidgetSpeakerDetection::Start(bool self)
{
    timer->start(50);
    oneKey = self;
    if (self)
        setCurrentIndex(0);
    if (currentIndex() != 0)
        return;
    // The answer buttons show only when self is set, since only then does an answer emit next.
    pushButtonYes->setVisible(self);
    pushButtonNo->setVisible(self);
}

void WidgetSpeakerDetection::Stop(bool)
{
    PauseTestSound();
    timer->stop();
}

void WidgetSpeakerDetection::ClickPushButtonDetection()
{
    // A checkable button changes over before it emits clicked, so isChecked is already the new
    // state: the first click reads true and starts the sound.
    if (pushButtonSpeaker->isChecked())
        StartTestSound();
    else
        PauseTestSound();
}

void WidgetSpeakerDetection::StartTestSound()
{
    player->startPlay();
    pushButtonSpeaker->setText(tr("Detecting..."));
}

void WidgetSpeakerDetection::PauseTestSound()
{
    player->pausePlay();
    pushButtonSpeaker->setText(tr("clicked detect"));
}

void WidgetSpeakerDetection::PaintBar()
{
    if (pushButtonSpeaker->isChecked() && player->HasFailed()) {
        // The sound server did not take the sound: the check ends as a pause does, the button released.
        pushButtonSpeaker->setChecked(false);
        // setChecked does not emit clicked, so ClickPushButtonDetection does not run and the pause
        // has to be called here.
        PauseTestSound();
    }
    // A released button means 0 whatever the player still reports, so the bar is empty from the
    // first tick after a pause.
    progressBarSpeak->setValue(pushButtonSpeaker->isChecked() ? player->getPeakValue() : 0);
}

void WidgetSpeakerDetection::HearYes()
{
    // Stored before the signal goes out, so a slot that builds the report at once sees this
    // answer.
    heard = 1;
    if (oneKey)
        emit next(Index());
}

void WidgetSpeakerDetection::HearNo()
{
    heard = 0;
    if (oneKey)
        emit next(Index());
}

QString WidgetSpeakerDetection::ReportHtml()
{
    // heard starts at 0, so a check left unanswered reports the same as a No.
    return DeviceReportLine(tr("Speaker:"), heard != 0, tr("normal"), tr("not detect the device"));
}
