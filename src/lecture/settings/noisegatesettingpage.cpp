/*
 * Keeps the gate filter's settings, the page's controls and the saved choices in step. The form's
 * widgets reach the on_... slots through their object names; the slots write into the gate
 * wrapper, while a slider and its spin box mirror each other with signals blocked. InitAudioItem
 * binds both filter wrappers or neither, and the pointers stay null until then, which the slots
 * test. With Auto on, a new device level goes to the wrapper, which resets thresholds and times,
 * and UpdateControls copies them into the controls. The level meter has its own path from the
 * voltmeter and needs only a source.
 */
#include "lecture/settings/noisegatesettingpage.h"

#include "lecture/settings/listentosourcefilterwrap.h"
#include "lecture/settings/noisegatefilterwrap.h"
#include "lecture/settings/placedwarning.h"
#include "lecture/settings/settingform_p.h"
#include "lecture/settings/settingpagestyle_p.h"

#include <api/sharedholders.h>
#include <engine/audiovoltmeter.h>
#include <platform/plugininterface.h>
#include <widgets/tqvolumemeter_1.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// These texts name stored settings, so their spelling must stay: under another key a saved choice
// is not found and the default applies (Auto on, listening off).
constexpr const char *Section = "NoiseGate";
constexpr const char *ListenSign = "ListenSign";
constexpr const char *AutoChangeKey = "AutoChangeByVolumLevel";

} // namespace

using settingform::Placed;

// The widgets of the page, built by hand. It stays outside the unnamed namespace because the
// header forward declares it under this global name. The struct does not own the widgets: each has
// a Qt parent that deletes it.
class Ui_NoiseGateSettingPage {
public:
    QVBoxLayout *verticalLayout;
    QScrollArea *scrollArea_Voice;
    QWidget *scrollAreaWidgetContents;
    QWidget *pan;
    QLabel *label_12;
    TQVolumeMeter_1 *VolumeMeter;
    QLabel *label_13;
    QSpinBox *SpinBoxAttackTime;
    QLabel *label_14;
    QSpinBox *SpinBoxHoldTime;
    QLabel *label_11;
    QSpinBox *SpinBoxReleaseTime;
    QLabel *labelUpperthreshold;
    QSlider *openThreshold;
    QDoubleSpinBox *spinBoxOpenThreshold;
    QLabel *labelDownhtreshold;
    QSlider *closeThreshold;
    QDoubleSpinBox *spinBoxCloseThreshold;
    QCheckBox *CheckBoxAutoChange;
    QCheckBox *listen;
    QCheckBox *CheckBoxOpen;
    QCheckBox *recording;

    void setupUi(QWidget *page)
    {
        page->setObjectName(QStringLiteral("NoiseGateSettingPage"));
        page->resize(671, 572);
        page->setStyleSheet(QStringLiteral("#NoiseGateSettingPage{background-color:#ffffff;border:none;}") + SettingPageStyle());
        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        scrollArea_Voice = new QScrollArea(page);
        scrollArea_Voice->setObjectName(QStringLiteral("scrollArea_Voice"));
        scrollArea_Voice->setMinimumSize(200, 0);
        scrollArea_Voice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        scrollArea_Voice->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scrollArea_Voice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area sizes the contents widget to its viewport, so the geometry set below is
        // only a starting size; the minimum height still holds.
        scrollArea_Voice->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget;
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollAreaWidgetContents->setGeometry(0, 0, 653, 554);
        scrollAreaWidgetContents->setMinimumHeight(300);

        // The gate's own controls sit on pan so that one setEnabled call covers them all; the
        // check boxes further down are outside it and stay usable while the gate is off. Places on
        // pan are relative to it: x 43 here shows at 33 in the contents, since pan starts at -10.
        pan = Placed<QWidget>(scrollAreaWidgetContents, "pan", QRect(-10, -10, 621, 331));
        label_12 = Placed<QLabel>(pan, "label_12", QRect(43, 50, 111, 20));
        VolumeMeter = Placed<TQVolumeMeter_1>(pan, "VolumeMeter", QRect(170, 40, 361, 31));
        label_13 = Placed<QLabel>(pan, "label_13", QRect(43, 100, 111, 20));
        SpinBoxAttackTime = Placed<QSpinBox>(pan, "SpinBoxAttackTime", QRect(170, 100, 131, 31));
        SpinBoxAttackTime->setRange(1, 10000);
        label_14 = Placed<QLabel>(pan, "label_14", QRect(43, 150, 111, 20));
        SpinBoxHoldTime = Placed<QSpinBox>(pan, "SpinBoxHoldTime", QRect(170, 150, 131, 31));
        SpinBoxHoldTime->setRange(1, 10000);
        SpinBoxHoldTime->setCursor(Qt::ArrowCursor);
        label_11 = Placed<QLabel>(pan, "label_11", QRect(43, 200, 111, 20));
        SpinBoxReleaseTime = Placed<QSpinBox>(pan, "SpinBoxReleaseTime", QRect(170, 200, 131, 31));
        SpinBoxReleaseTime->setRange(1, 10000);
        labelUpperthreshold = Placed<QLabel>(pan, "labelUpperthreshold", QRect(30, 250, 101, 20));
        openThreshold = Placed<QSlider>(pan, "openThreshold", QRect(170, 250, 241, 20));
        openThreshold->setOrientation(Qt::Horizontal);
        // Tenths of a decibel, because a slider holds whole numbers: -960 to 0 covers the same
        // span as the spin box's -96 to 0.
        openThreshold->setRange(-960, 0);
        spinBoxOpenThreshold = Placed<QDoubleSpinBox>(pan, "spinBoxOpenThreshold", QRect(450, 240, 101, 31));
        spinBoxOpenThreshold->setRange(-96, 0);
        spinBoxOpenThreshold->setSingleStep(0.1);
        labelDownhtreshold = Placed<QLabel>(pan, "labelDownhtreshold", QRect(30, 300, 111, 20));
        closeThreshold = Placed<QSlider>(pan, "closeThreshold", QRect(170, 300, 241, 20));
        closeThreshold->setOrientation(Qt::Horizontal);
        closeThreshold->setRange(-960, 0);
        closeThreshold->setValue(0);
        spinBoxCloseThreshold = Placed<QDoubleSpinBox>(pan, "spinBoxCloseThreshold", QRect(450, 290, 101, 31));
        spinBoxCloseThreshold->setRange(-96, 0);
        spinBoxCloseThreshold->setSingleStep(0.1);

        CheckBoxAutoChange = Placed<QCheckBox>(scrollAreaWidgetContents, "CheckBoxAutoChange", QRect(140, 340, 111, 16));
        listen = Placed<QCheckBox>(scrollAreaWidgetContents, "listen", QRect(140, 370, 141, 16));
        listen->setMouseTracking(true);
        listen->setAcceptDrops(false);
        CheckBoxOpen = Placed<QCheckBox>(scrollAreaWidgetContents, "CheckBoxOpen", QRect(140, 400, 141, 16));
        CheckBoxOpen->setCheckable(true);
        CheckBoxOpen->setChecked(false);
        recording = Placed<QCheckBox>(scrollAreaWidgetContents, "recording", QRect(140, 430, 91, 16));

        scrollArea_Voice->setWidget(scrollAreaWidgetContents);
        verticalLayout->addWidget(scrollArea_Voice);
        retranslateUi(page);
        // Connects by name: the signal valueChanged of the object "openThreshold" goes to
        // on_openThreshold_valueChanged. Renaming an object or a slot alone breaks the link
        // without a compile error. It runs last because the names must be set by then, and so that
        // the changes made above, such as a time box rising from 0 to its minimum 1, do not reach
        // the slots.
        QMetaObject::connectSlotsByName(page);
    }

    void retranslateUi(QWidget *page)
    {
        // The context must match the one in the translation files; without a translation the
        // source text itself is shown.
        auto tr = [](const char *text) { return QCoreApplication::translate("NoiseGateSettingPage", text); };
        page->setWindowTitle(tr("Form"));
        label_12->setText(tr("Voice Volume:"));
        label_13->setText(tr("Attack Time:"));
        label_14->setText(tr("Hold Time:"));
        label_11->setText(tr("Release Time："));
        labelUpperthreshold->setText(tr("Input Threshold:"));
        labelDownhtreshold->setText(tr("Output Threshold:"));
        CheckBoxAutoChange->setText(tr("Auto"));
        listen->setText(tr("Monitor"));
        CheckBoxOpen->setText(tr("Open/Close"));
        recording->setText(tr("录音"));
    }
};

// Both wrapper pointers start as null because the slots are connected as soon as setupUi returns.
// The form and the voltmeter's connection come before InitAudioItem, which fills the controls and
// starts the metering.
NoiseGateSettingPage::NoiseGateSettingPage(OBSSource &source, QWidget *parent)
    : QWidget(parent), ui(new Ui_NoiseGateSettingPage), noiseGate(nullptr), listenToSource(nullptr),
      voltmeter(new AudioVoltmeter(this))
{
    ui->setupUi(this);
    ui->recording->hide();
    connect(voltmeter, &AudioVoltmeter::volumeLevel, this, &NoiseGateSettingPage::VolumeLevel);
    InitAudioItem(source);
}

NoiseGateSettingPage::~NoiseGateSettingPage()
{
    // Frees only the struct of pointers; the widgets and the wrappers are children of the page and
    // go later, in the base class destructor. That is why listenToSource can still be used here.
    delete ui;
    if (listenToSource)
        listenToSource->CloseListen();   // listening never outlives the page; "ListenSign" stays
}

// Without a source nothing happens at all. With a source but a missing filter a warning is logged
// and neither wrapper is made, yet the voltmeter is still attached, so the meter works on an
// unbound page.
void NoiseGateSettingPage::InitAudioItem(OBSSource &source)
{
    if (!source)
        return;
    // The lookup returns a reference of its own, which the auto-release holder drops at the end of
    // this function; the OBSSource passed to the wrapper takes another one.
    OBSSourceAutoRelease gate = obs_source_get_filter_by_name(source, "NoiseGate");
    OBSSourceAutoRelease listenFilter = obs_source_get_filter_by_name(source, LISTEN_TO_SOURCE_NAME);
    if (!gate || !listenFilter) {
        PlacedWarning(__FILE__, __LINE__, "NoiseGateSettingPage::InitAudioItem", "dont add noise or listen filter!");
    } else {
        noiseGate = new NoiseGateFilterWrap(OBSSource(gate.Get()), this);
        listenToSource = new ListenToSourceFilterWrap(OBSSource(listenFilter.Get()), this);
        UpdateControls();
        // setChecked does not emit clicked, so restoring the box neither opens listening nor saves
        // the choice again; the opening is requested separately below.
        ui->listen->setChecked(GetConfigBool(Section, ListenSign, false));
        if (ui->listen->isChecked())
            QMetaObject::invokeMethod(listenToSource, "OpenListen", Qt::QueuedConnection);
        // Auto counts as on when nothing is saved. As setChecked emits no clicked, the slot is
        // called by hand: it applies the automatic values, disables the manual controls and stores
        // the choice.
        ui->CheckBoxAutoChange->setChecked(GetConfigBool(Section, AutoChangeKey, true));
        on_CheckBoxAutoChange_clicked(ui->CheckBoxAutoChange->isChecked());
        ui->CheckBoxOpen->setChecked(noiseGate->IsEnabled());
        ui->pan->setEnabled(noiseGate->IsEnabled());
    }
    voltmeter->attachSource(source);
}

void NoiseGateSettingPage::OnAudioDeviceVolumeLevelChanged(float level)
{
    // The level is kept even with Auto off, so that switching Auto on later starts from the latest
    // one.
    if (noiseGate)
        SetVolumeLevel(level);
    if (GetConfigBool(Section, AutoChangeKey, true))
        AutoChange();
}

// Whole decibels: the remainder of the division by ten is dropped.
void NoiseGateSettingPage::on_openThreshold_valueChanged(int value)
{
    // The division rounds toward zero: slider -255 gives -25 dB, and -9 gives 0. The slider itself
    // stays at -255. Without the blocker the spin box's slot would write the threshold again and
    // pull the slider to -250 during the drag.
    if (!noiseGate)
        return;
    noiseGate->SetOpenThreshold(float(value / 10));
    const QSignalBlocker block(ui->spinBoxOpenThreshold);
    ui->spinBoxOpenThreshold->setValue(value / 10);
}

void NoiseGateSettingPage::on_closeThreshold_valueChanged(int value)
{
    // Same path as the open threshold. Nothing here compares the two thresholds, so each moves
    // independently of the other.
    if (!noiseGate)
        return;
    noiseGate->SetCloseThreshold(float(value / 10));
    const QSignalBlocker block(ui->spinBoxCloseThreshold);
    ui->spinBoxCloseThreshold->setValue(value / 10);
}

void NoiseGateSettingPage::on_spinBoxOpenThreshold_valueChanged(double d)
{
    // The filter gets the typed value with its fraction: -25.5 is written as it is and the slider
    // goes to -255. The blocker protects that fraction, since the slider's slot would cut it to
    // -25 and write this to the filter and the box.
    if (!noiseGate)
        return;
    noiseGate->SetOpenThreshold(float(d));
    const QSignalBlocker block(ui->openThreshold);
    ui->openThreshold->setValue(int(d * 10));
}

void NoiseGateSettingPage::on_spinBoxCloseThreshold_valueChanged(double d)
{
    if (!noiseGate)
        return;
    noiseGate->SetCloseThreshold(float(d));
    const QSignalBlocker block(ui->closeThreshold);
    ui->closeThreshold->setValue(int(d * 10));
}

void NoiseGateSettingPage::on_SpinBoxAttackTime_valueChanged(int d)
{
    if (noiseGate)
        noiseGate->SetAttackTime(d);
}

void NoiseGateSettingPage::on_SpinBoxHoldTime_valueChanged(int d)
{
    if (noiseGate)
        noiseGate->SetHoldTime(d);
}

void NoiseGateSettingPage::on_SpinBoxReleaseTime_valueChanged(int d)
{
    if (noiseGate)
        noiseGate->SetReleaseTime(d);
}

void NoiseGateSettingPage::on_listen_clicked(bool checked)
{
    if (!listenToSource)
        return;
    if (checked)
        listenToSource->OpenListen();
    else
        listenToSource->CloseListen();
    // Saved only on a click with a bound page. The destructor closes listening without touching
    // this value, which lets the next page restore it.
    SetConfigBool(Section, ListenSign, checked);
}

void NoiseGateSettingPage::on_recording_clicked(bool checked)
{
    if (!listenToSource)
        return;
    if (checked)
        listenToSource->OpenRecord();
    else
        listenToSource->CloseRecord();
}

// Runs on a user's click and from InitAudioItem. Switching Auto off changes nothing in the filter:
// the last automatic values remain as the starting point for manual changes.
void NoiseGateSettingPage::on_CheckBoxAutoChange_clicked(bool checked)
{
    SetConfigBool(Section, AutoChangeKey, checked);
    if (checked)
        AutoChange();
    // The casts give the list one element type. This state combines with that of pan: a control is
    // usable only when Auto is off and the gate is on.
    for (QWidget *control : {static_cast<QWidget *>(ui->openThreshold), static_cast<QWidget *>(ui->spinBoxOpenThreshold),
                             static_cast<QWidget *>(ui->closeThreshold), static_cast<QWidget *>(ui->spinBoxCloseThreshold),
                             static_cast<QWidget *>(ui->SpinBoxAttackTime), static_cast<QWidget *>(ui->SpinBoxHoldTime),
                             static_cast<QWidget *>(ui->SpinBoxReleaseTime)})
        control->setEnabled(!checked);
}

void NoiseGateSettingPage::on_CheckBoxOpen_clicked(bool checked)
{
    if (!noiseGate)
        return;
    noiseGate->SetEnabled(checked);
    // Follows the state read back from the filter, not the click.
    ui->pan->setEnabled(noiseGate->IsEnabled());
}

void NoiseGateSettingPage::VolumeLevel(float mag, float peak, float peakHold, bool muted)
{
    if (muted)
        mag = peak = peakHold = 0.0f;
    ui->VolumeMeter->setLevels(mag, peak, peakHold);
}

// The order matters: the wrapper first writes the new values into the filter, then UpdateControls
// reads them from there.
void NoiseGateSettingPage::AutoChange()
{
    if (!noiseGate)
        return;
    noiseGate->ApplyVolumeLevel();
    UpdateControls();
}

// Signals are not blocked: each control that moves writes its value back, so the thresholds end
// in whole decibels (the sliders' unit) whenever the page shows them.
void NoiseGateSettingPage::UpdateControls()
{
    if (!noiseGate)
        return;
    // A threshold of -26.5 moves the slider to -265, whose slot writes -26 to the filter and the
    // spin box. The next line therefore reads the filter again instead of reusing the first value.
    ui->openThreshold->setValue(int(noiseGate->GetOpenThreshold() * 10.0f));
    ui->spinBoxOpenThreshold->setValue(noiseGate->GetOpenThreshold());
    ui->closeThreshold->setValue(int(noiseGate->GetCloseThreshold() * 10.0f));
    ui->spinBoxCloseThreshold->setValue(noiseGate->GetCloseThreshold());
    // The boxes clamp to 1..10000, and a changed box writes back: a stored 20000 shows as 10000
    // and becomes 10000 in the filter too.
    ui->SpinBoxAttackTime->setValue(noiseGate->GetAttackTime());
    ui->SpinBoxHoldTime->setValue(noiseGate->GetHoldTime());
    ui->SpinBoxReleaseTime->setValue(noiseGate->GetReleaseTime());
}

void NoiseGateSettingPage::SetVolumeLevel(double level)
{
    if (noiseGate)
        noiseGate->SetVolumeLevel(level);
}
