/*
 * Draws a level bar and keeps a slider, a dB text and a mute box in step with one libobs source.
 * User input goes straight down: a slider move sets the fader, a click on the box mutes the
 * source. Reports come up from libobs through plain callbacks that get the control as a raw
 * pointer and invoke its slots by name, so Qt queues them when they start on another thread. The
 * fader holds the volume; slider and text are read back from it. The callbacks have to be gone
 * before the control is, which sets the order in the destructor.
 */
#include "volcontrol.h"

#include <engine/volumelevels.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QVariant>

VolumeMeter::VolumeMeter(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(1, 3);
    bkColor.setRgb(221, 221, 221);
    magColor.setRgb(32, 125, 23);
    peakColor.setRgb(62, 241, 43);
    peakHoldColor.setRgb(0, 0, 0);
    // The timer has to exist before resetState below, which uses it through setLevels.
    resetTimer = new QTimer(this);
    connect(resetTimer, &QTimer::timeout, this, &VolumeMeter::resetState);
    resetState();
}

// Each call moves the deadline ResetMs ahead, so the bar stays up while reports keep coming and
// empties 1000 ms after the last one.
void VolumeMeter::setLevels(float newMag, float newPeak, float newPeakHold)
{
    mag = newMag;
    peak = newPeak;
    peakHold = newPeakHold;
    update();
    if (resetTimer->isActive())
        resetTimer->stop();
    resetTimer->start(ResetMs);
}

void VolumeMeter::resetState()
{
    setLevels(0.0f, 0.0f, 0.0f);
    // setLevels has just started the timer again; without this stop an idle meter would wake and
    // repaint once a second.
    if (resetTimer->isActive())
        resetTimer->stop();
}

void VolumeMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int width = size().width();
    const int height = size().height();
    const int scaledMag = int(float(width) * mag);
    const int scaledPeak = int(float(width) * peak);
    int scaledPeakHold = int(float(width) * peakHold);

    // Three stretches side by side: at width 200 with mag 0.5 and peak 0.75, solid magColor covers
    // columns 0 to 99, the gradient 100 to 150 and bkColor 150 to 199. The gradient's last column,
    // here 150, is painted over by the background.
    QLinearGradient gradient(scaledMag, 0, scaledPeak, 0);
    gradient.setColorAt(0, magColor);
    gradient.setColorAt(1, peakColor);
    painter.fillRect(0, 0, scaledMag, height, magColor);
    painter.fillRect(scaledMag, 0, scaledPeak - scaledMag + 1, height, QBrush(gradient));
    painter.fillRect(scaledPeak, 0, width - scaledPeak, height, bkColor);
    // A hold of 1.0 maps to x = width, one past the last column, so the line steps back to stay
    // visible.
    if (peakHold == 1.0f)
        scaledPeakHold--;
    painter.setPen(peakHoldColor);
    painter.drawLine(scaledPeakHold, 0, scaledPeakHold, height);
}

SliderAbsoluteSetStyle::SliderAbsoluteSetStyle(const QString &baseStyle) : QProxyStyle(baseStyle) {}
SliderAbsoluteSetStyle::SliderAbsoluteSetStyle(QStyle *baseStyle) : QProxyStyle(baseStyle) {}

int SliderAbsoluteSetStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                      QStyleHintReturn *returnData) const
{
    // The hint's value is a mask of mouse buttons; other hints fall through to the base style.
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
        return int(Qt::LeftButton | Qt::MiddleButton);
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

namespace {
// The meter's reports as the control's slot takes them (libobs's audio thread).
void OnLevels(void *data, const VolumeLevels::Report &report)
{
    // The report's level becomes the slot's peak, and its peak the slot's peakHold. The slot is
    // looked up by name at run time, so renaming it or changing an argument type still compiles
    // but stops the delivery.
    QMetaObject::invokeMethod(static_cast<VolControl *>(data), "VolumeLevel", Qt::AutoConnection,
                              Q_ARG(float, report.magnitude), Q_ARG(float, report.level), Q_ARG(float, report.peak),
                              Q_ARG(bool, report.muted));
}
} // namespace

// The level passed in is ignored: VolumeChanged asks the fader when it runs, so queued calls show
// the newest value.
void VolControl::OBSVolumeChanged(void *data, float)
{
    QMetaObject::invokeMethod(static_cast<VolControl *>(data), "VolumeChanged", Qt::AutoConnection);
}

void VolControl::OBSVolumeMuted(void *data, calldata_t *calldata)
{
    const bool muted = calldata_bool(calldata, "muted");
    QMetaObject::invokeMethod(static_cast<VolControl *>(data), "VolumeMuted", Qt::AutoConnection, Q_ARG(bool, muted));
}

VolControl::VolControl(OBSSource source_, bool showConfig) : source(std::move(source_))
{
    fader = obs_fader_create(OBS_FADER_CUBIC);
    nameLabel = new QLabel;
    volLabel = new QLabel;
    volMeter = new VolumeMeter;
    mute = new MuteCheckBox;
    slider = new QSlider(Qt::Horizontal);

    QFont font = nameLabel->font();
    font.setPointSize(font.pointSize() - 1);
    nameLabel->setFont(font);
    volLabel->setFont(font);
    // Read once; a later rename of the source shows only after SetDisplayName, which changes the
    // label and not the source.
    nameLabel->setText(QString::fromUtf8(obs_source_get_name(source)));
    slider->setMinimum(0);
    slider->setMaximum(100);

    auto *textLayout = new QHBoxLayout;
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(nameLabel);
    textLayout->addWidget(volLabel);
    textLayout->setAlignment(nameLabel, Qt::AlignLeft);
    textLayout->setAlignment(volLabel, Qt::AlignRight);

    mute->setChecked(obs_source_muted(source));

    auto *volLayout = new QHBoxLayout;
    volLayout->addWidget(slider);
    volLayout->addWidget(mute);
    volLayout->setSpacing(5);

    auto *botLayout = new QHBoxLayout;
    botLayout->setContentsMargins(0, 0, 0, 0);
    botLayout->setSpacing(0);
    botLayout->addLayout(volLayout);
    if (showConfig) {
        config = new QPushButton(this);
        config->setProperty("themeID", QStringLiteral("configIconSmall"));
        config->setFlat(true);
        config->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        config->setMaximumSize(22, 22);
        config->setAutoDefault(false);
        connect(config, &QAbstractButton::clicked, this, &VolControl::EmitConfigClicked);
        botLayout->addWidget(config);
    }

    auto *mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(4, 4, 4, 4);
    mainLayout->setSpacing(2);
    mainLayout->addItem(textLayout);
    mainLayout->addWidget(volMeter);
    mainLayout->addItem(botLayout);
    setLayout(mainLayout);

    obs_fader_add_callback(fader, OBSVolumeChanged, this);
    muteSignal.Connect(obs_source_get_signal_handler(source), "mute", OBSVolumeMuted, this);

    connect(slider, &QSlider::valueChanged, this, &VolControl::SliderChanged);
    // clicked comes from the user and not from setChecked, so a mute reported by libobs updates
    // the box without being sent back to the source.
    connect(mute, &QCheckBox::clicked, this, &VolControl::SetMuted);

    obs_fader_attach_source(fader, source);
    levels = std::make_unique<VolumeLevels>(source, OnLevels, this);

    // The proxy takes a style of its own: the application's style must not be handed over.
    auto *style = new SliderAbsoluteSetStyle(QStyleFactory::create(slider->style()->objectName()));
    style->setParent(this);   // after the slider among the children, so it outlives it
    slider->setStyle(style);

    // Takes over the level the attached source already has.
    VolumeChanged();
}

VolControl::~VolControl()
{
    // The libobs callbacks hold a raw this: gone before anything else.
    obs_fader_remove_callback(fader, OBSVolumeChanged, this);
    levels.reset();
    muteSignal.Disconnect();
    obs_fader_destroy(fader);
}

QString VolControl::DisplayName() const { return nameLabel->text(); }
void VolControl::SetDisplayName(const QString &name) { nameLabel->setText(name); }

void VolControl::VolumeChanged()
{
    // With signals on, setValue would call SliderChanged and write the whole-number position back:
    // a deflection of 0.505 shows as 50 and would become 0.50. As SliderChanged does not run, the
    // text is refreshed here.
    slider->blockSignals(true);
    slider->setValue(int(obs_fader_get_deflection(fader) * 100.0f));
    slider->blockSignals(false);
    updateText();
}

void VolControl::VolumeMuted(bool muted)
{
    if (mute->isChecked() != muted)
        mute->setChecked(muted);
}

void VolControl::SetMuted(bool checked) { obs_source_set_muted(source, checked); }

void VolControl::VolumeLevel(float mag, float peak, float peakHold, bool muted)
{
    if (muted)
        volMeter->setLevels(0.0f, 0.0f, 0.0f);
    else
        volMeter->setLevels(mag, peak, peakHold);
}

void VolControl::SliderChanged(int vol)
{
    // Slider steps are hundredths of the fader's deflection, so 75 sets 0.75.
    obs_fader_set_deflection(fader, float(vol) * 0.01f);
    updateText();
}

void VolControl::updateText()
{
    volLabel->setText(QString::number(obs_fader_get_db(fader), 'f', 1).append(" dB"));
}
