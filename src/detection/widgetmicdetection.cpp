/*
 * Runs the microphone check as a small state machine driven by one 50 ms timer. Start clears the
 * level sum, asks the engine for the device list and sets listing; PaintMicIcon then polls until
 * the list is there, fills the combo box and starts the engine on the chosen name. From then on
 * each tick adds the engine's level to levelSum, and a sum other than zero counts as a normal
 * microphone, on the label as in the report. Stop halts the timer and the engine but keeps the
 * sum, so the report can still be made after the page is left.
 */
#include "detection/widgetmicdetection.h"

#include "detection/detectioncomponent.h"

#include <widgets/stylesheet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

WidgetMicDetection::WidgetMicDetection(QWidget *parent)
    : PageInterface(parent), timer(new QTimer(this)), engine(new AudioDetection)
{
    setObjectName(QStringLiteral("WidgetMicDetection"));
    checkView->setObjectName(QStringLiteral("WidgetMicDetectionForm"));
    auto *layout = new QVBoxLayout(checkView);
    layout->addSpacing(50);
    // Adds a widget in a row of its own between two stretches, which keeps it centred at every
    // page width; top and bottom are extra margins of that row.
    auto centred = [layout](QWidget *widget, int top = 0, int bottom = 0) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, top, 0, bottom);
        row->addStretch();
        row->addWidget(widget);
        row->addStretch();
        layout->addLayout(row);
        return row;
    };
    labelDesc = new QLabel(tr("Please read those words:weather is good."), checkView);
    labelDesc->setObjectName(QStringLiteral("labelDesc"));
    labelDesc->setMinimumSize(30, 0);
    centred(labelDesc, 0, 15);
    labelPicture = new QLabel(checkView);
    labelPicture->setObjectName(QStringLiteral("labelPicture"));
    labelPicture->setFixedSize(100, 80);
    centred(labelPicture);
    auto *listWidget = new QWidget(checkView);
    listWidget->setObjectName(QStringLiteral("widget"));
    listWidget->setMinimumSize(150, 30);
    auto *listRow = new QHBoxLayout(listWidget);
    listRow->setSpacing(0);
    listRow->setContentsMargins(0, 0, 0, 0);
    labelIsExistMic = new QLabel(tr("There is not existing mic"), listWidget);
    labelIsExistMic->setObjectName(QStringLiteral("labelIsExistMic"));
    listRow->addWidget(labelIsExistMic);
    comboBoxMicList = new QComboBox(listWidget);
    comboBoxMicList->setObjectName(QStringLiteral("comboBoxMicList"));
    comboBoxMicList->setMinimumSize(114, 30);
    listRow->addWidget(comboBoxMicList);
    centred(listWidget, 10, 0);
    labelHear = new DetectionLabel(checkView);
    labelHear->setObjectName(QStringLiteral("labelHear"));
    labelHear->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    labelHear->setMinimumSize(126, 18);
    labelHear->setMaximumHeight(18);
    centred(labelHear);
    auto *sliderRow = new QHBoxLayout;
    horizontalSliderVolume = new QSlider(Qt::Horizontal, checkView);
    horizontalSliderVolume->setObjectName(QStringLiteral("horizontalSliderVolume"));
    horizontalSliderVolume->setRange(0, 100);
    horizontalSliderVolume->setMinimumWidth(300);
    sliderRow->addWidget(horizontalSliderVolume);
    labelNormal = new QLabel(checkView);
    labelNormal->setObjectName(QStringLiteral("labelNormal"));
    sliderRow->addWidget(labelNormal);
    layout->addLayout(sliderRow);
    checkBoxAuto = new QCheckBox(tr("auto adjust mic"), checkView);
    checkBoxAuto->setObjectName(QStringLiteral("checkBoxAuto"));
    layout->addWidget(checkBoxAuto);
    widgetNextPushButton = new QWidget(checkView);
    widgetNextPushButton->setObjectName(QStringLiteral("widgetNextPushButton"));
    widgetNextPushButton->setMaximumHeight(37);
    layout->addWidget(widgetNextPushButton);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->setContentsMargins(0, 0, 26, 24);
    pushButtonYes = new QPushButton(tr("Available"), checkView);
    pushButtonYes->setObjectName(QStringLiteral("pushButtonYes"));
    pushButtonYes->setMinimumSize(110, 35);
    buttons->addWidget(pushButtonYes);
    pushButtonNo = new QPushButton(tr("No"), checkView);
    pushButtonNo->setObjectName(QStringLiteral("pushButtonNo"));
    buttons->addWidget(pushButtonNo);
    buttons->addStretch();
    pushButtonNext = new QPushButton(tr("Next"), checkView);
    pushButtonNext->setObjectName(QStringLiteral("pushButtonNext"));
    pushButtonNext->setMinimumSize(110, 35);
    buttons->addWidget(pushButtonNext);
    layout->addLayout(buttons);
    layout->addStretch();
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/WidgetMicDetection.qss"));

    connect(timer, &QTimer::timeout, this, &WidgetMicDetection::PaintMicIcon);
    // Ticks before the first Start are harmless: listing and micPresent are both false, so
    // PaintMicIcon hides labelHear and returns without reading the level.
    timer->start(50);
    widgetNextPushButton->hide();
    horizontalSliderVolume->hide();
    connect(pushButtonNext, &QPushButton::clicked, this, &WidgetMicDetection::DetectionComplete);
    pushButtonYes->hide();
    pushButtonNo->hide();
    checkBoxAuto->hide();
    labelHear->SetPaintMode(0);
    labelHear->hide();
}

WidgetMicDetection::~WidgetMicDetection()
{
    // The list's signals and the timer are cut before the engine is handed over for release, so
    // neither ChangeDevice nor PaintMicIcon can call into it while the page is being destroyed.
    disconnect(comboBoxMicList, nullptr, this, nullptr);
    timer->stop();
    EndOnPoolThread(engine, &AudioDetection::ReleaseAudio);
}

QString WidgetMicDetection::IconPath() { return QStringLiteral(":/detection/images/detection/mic.png"); }
QString WidgetMicDetection::ButtonText() { return tr("MicDetect"); }

void WidgetMicDetection::Start(bool self)
{
    // Recorded even when the method returns early below; DetectionComplete reads it to decide
    // whether the Next button moves the wizard on.
    oneKey = self;
    if (self) {
        setCurrentIndex(0);
        pushButtonNext->show();
    }
    if (currentIndex() != 0)
        return;
    // Every start judges afresh: a microphone heard earlier must not vouch for this one.
    levelSum = 0;
    // Start can come twice without a Stop between. The unique connection keeps a single link, so
    // one choice in the list restarts the engine once and not twice.
    connect(comboBoxMicList, &QComboBox::currentTextChanged, this, &WidgetMicDetection::ChangeDevice,
            Qt::UniqueConnection);
    StartMicDetection();
    PaintMicIcon();   // the verdict of an earlier run must not linger on the label
    timer->start(50);
    pushButtonNext->setVisible(self);
}

// The combo box is disconnected first, so changes to the list while the page is stopped do not
// restart the engine. levelSum is left alone because ReportHtml still needs it.
void WidgetMicDetection::Stop(bool)
{
    disconnect(comboBoxMicList, &QComboBox::currentTextChanged, this, &WidgetMicDetection::ChangeDevice);
    StopMicDetection();
}

void WidgetMicDetection::StartMicDetection()
{
    timer->start(50);
    comboBoxMicList->clear();
    // Nothing is judged while the list is made: neither "no microphone" nor a verdict.
    listing = true;
    // While this is false and listing is true, PaintMicIcon neither checks the engine for failure
    // nor adds up levels. ApplyDeviceList sets it again once a microphone has been found.
    micPresent = false;
    labelIsExistMic->hide();
    labelHear->hide();
    engine->StartDeviceList();
}

// Common end for an empty device list and for an engine that failed during the check. Clearing
// micPresent sends the following ticks into the early return of PaintMicIcon, so this state lasts
// until the next listing.
void WidgetMicDetection::ShowNoMicrophone()
{
    comboBoxMicList->hide();
    pushButtonYes->hide();
    pushButtonNo->hide();
    labelHear->hide();
    labelIsExistMic->show();
    micPresent = false;
}

// Runs from the tick that takes the finished list, on a combo box that StartMicDetection has
// emptied. An empty list starts no playback.
void WidgetMicDetection::ApplyDeviceList(const QStringList &names)
{
    if (names.isEmpty()) {
        ShowNoMicrophone();
        return;
    }
    // With one microphone there is nothing to choose: the box is disabled and loses its drop-down
    // arrow. Both must be undone for a longer list, since the number of microphones can change
    // between two starts.
    if (names.size() == 1) {
        comboBoxMicList->setEnabled(false);
        comboBoxMicList->setStyleSheet(QString());
    } else {
        comboBoxMicList->setEnabled(true);
        comboBoxMicList->setStyleSheet(
            QStringLiteral("#comboBoxMicList::drop-down{image: url(:/detection/images/detection/down.png);}"));
    }
    labelIsExistMic->hide();
    comboBoxMicList->show();
    // Filled with the change signal blocked: the one start below is the engine's only restart.
    comboBoxMicList->blockSignals(true);
    for (const QString &name : names)
        comboBoxMicList->addItem(name, QString());
    comboBoxMicList->blockSignals(false);
    micPresent = true;
    // Adding to an empty combo box selects the first item, so the check begins with the first name
    // of the list. The engine is started by hand here because the blocked signal did not reach
    // ChangeDevice.
    engine->AudioDetectionThread(comboBoxMicList->currentText());
}

void WidgetMicDetection::StopMicDetection()
{
    timer->stop();
    engine->CloseAudioThread();
}

void WidgetMicDetection::SendCurrentDetectionType() { emit currentdetectiontype(2); }

void WidgetMicDetection::ChangeDevice(QString str)
{
    // The sum belongs to the microphone chosen before. Without the reset, sound heard from that
    // one would make the new one count as normal without a sound of its own.
    levelSum = 0;
    engine->AudioDetectionThread(str);
    PaintMicIcon();
}

void WidgetMicDetection::SliderValueChanged(int value) { engine->SetVolume(float(value)); }

// Each upper bound belongs to the lower picture: 0 gives picture 0, 1 to 33 picture 1, 34 to 66
// picture 2, and 67 or more picture 3.
QString WidgetMicDetection::PictureStyle(int level)
{
    if (level <= 0)
        return QStringLiteral("image:url(:/detection/images/detection/mic_animation0.png);");
    if (level <= 33)
        return QStringLiteral("image:url(:/detection/images/detection/mic_animation1.png);");
    if (level <= 66)
        return QStringLiteral("image:url(:/detection/images/detection/mic_animation2.png);");
    return QStringLiteral("image:url(:/detection/images/detection/mic_animation3.png)");
}

// The order of the tests matters. The list is taken first, because it decides micPresent; then a
// failed engine is turned into the no-microphone state; only what is left after both reads the
// level.
void WidgetMicDetection::PaintMicIcon()
{
    if (listing) {
        QStringList names;
        if (!engine->TakeDeviceList(names))
            return;   // until then the level is the paused engine's, not this check's
        listing = false;
        ApplyDeviceList(names);
    }
    if (micPresent && engine->HasFailed()) {
        // The sound server stalled or went away: no microphone can be heard, and none was.
        ShowNoMicrophone();
        // The sum is wiped as well, or ReportHtml would still call the microphone normal on the
        // strength of sound heard before the failure.
        levelSum = 0;
        return;
    }
    if (!micPresent) {
        // The level is the last one read before the microphone went: it vouches for nothing.
        labelHear->hide();
        return;
    }
    const int level = engine->level;
    // A sum and not the current level, so that silence after speech does not take the verdict
    // back: levels of 0, 0, 12 and 0 give sums of 0, 0, 12 and 12, and the label reads normal from
    // the third tick on. The picture below follows the current level and does drop back.
    levelSum += level;
    labelHear->show();
    if (levelSum != 0) {
        labelHear->SetDeviceNormal(true);
        labelHear->setText(tr("mic is normal"));
    } else {
        labelHear->SetDeviceNormal(false);
        labelHear->setText(tr("mic is not normal"));
    }
    labelPicture->setStyleSheet(PictureStyle(level));
}

void WidgetMicDetection::DetectionComplete()
{
    // Outside a one-key run there is no next page to go to, so the click has no effect.
    if (oneKey)
        emit next(Index());
}

QString WidgetMicDetection::ReportHtml()
{
    // Uses the same test as the label in PaintMicIcon, so page and report agree. Without a
    // microphone the sum is 0 and the line says that no device was detected.
    return DeviceReportLine(tr("Mic:"), levelSum != 0, tr("normal"), tr("not detect the device"));
}
