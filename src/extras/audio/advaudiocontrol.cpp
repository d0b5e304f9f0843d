/*
 * Builds a row of widgets for a source and carries values both ways between the row and libobs. An
 * edit goes from a widget's signal through a slot to an obs_source_set call. A change in the
 * source arrives in a static libobs callback, which takes the value out and passes it by name to a
 * slot on the object's own thread. That slot shows it with the widget's signals blocked, so that
 * showing a value does not count as an edit. Flags and mixers are bit sets: an edit reads the
 * current bits, alters one and writes the set back.
 */
#include "advaudiocontrol.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <cmath>

namespace {
constexpr uint32_t MonoFlag = OBS_SOURCE_FLAG_FORCE_MONO;   // bit value 2
// libobs counts the sync offset in nanoseconds, the spin box in milliseconds.
constexpr int64_t NsPerMs = 1000000;
} // namespace

// With signals blocked, setChecked() emits no toggled or stateChanged to whoever listens to the
// box. The row's own handlers use clicked, which setChecked() does not emit anyway. A null
// pointer, which a QPointer yields once its box is deleted, is passed over.
void SetCheckedQuietly(QCheckBox *checkbox, bool checked)
{
    if (!checkbox)
        return;
    checkbox->blockSignals(true);
    checkbox->setChecked(checked);
    checkbox->blockSignals(false);
}

// mixerIdx counts from 0 and has to stay below 32, the width of the mask. The other bits survive:
// with mixers 5 (bits 0 and 2), enabling index 1 gives 7, and disabling index 0 after that gives
// 6.
void SetSourceMixer(obs_source_t *source, int mixerIdx, bool enabled)
{
    uint32_t mixers = obs_source_get_audio_mixers(source);
    const uint32_t bit = 1u << mixerIdx;
    if (enabled)
        mixers |= bit;
    else
        mixers &= ~bit;
    obs_source_set_audio_mixers(source, mixers);
}

OBSAdvAudioCtrl::OBSAdvAudioCtrl(QGridLayout *layout, obs_source_t *source_) : source(source_)
{
    // A queued call by name can copy its arguments only if their type names are registered, so
    // this has to happen before the first callback. float needs no entry, as Qt knows it already.
    static const bool registered = [] {
        qRegisterMetaType<uint32_t>("uint32_t");
        qRegisterMetaType<int64_t>("int64_t");
        return true;
    }();
    Q_UNUSED(registered);

    signal_handler_t *handler = obs_source_get_signal_handler(source);
    const QString sourceName = QString::fromUtf8(obs_source_get_name(source));
    const float vol = obs_source_get_volume(source);
    const uint32_t flags = obs_source_get_flags(source);
    const uint32_t mixers = obs_source_get_audio_mixers(source);

    forceMonoContainer = new QWidget;
    mixerContainer = new QWidget;
    panningContainer = new QWidget;
    labelL = new QLabel;
    labelR = new QLabel;
    nameLabel = new QLabel;
    volume = new QSpinBox;
    forceMono = new QCheckBox;
    panning = new QSlider(Qt::Horizontal);
    syncOffset = new QSpinBox;
    mixer1 = new QCheckBox;
    mixer2 = new QCheckBox;
    mixer3 = new QCheckBox;
    mixer4 = new QCheckBox;

    // The widgets exist by now, because a signal raised on this thread runs its slot at once and
    // would otherwise find null pointers.
    volChangedSignal.Connect(handler, "volume", OBSSourceVolumeChanged, this);
    syncOffsetSignal.Connect(handler, "audio_sync", OBSSourceSyncChanged, this);
    flagsSignal.Connect(handler, "update_flags", OBSSourceFlagsChanged, this);
    mixersSignal.Connect(handler, "audio_mixers", OBSSourceMixersChanged, this);

    auto *hlayout = new QHBoxLayout;
    hlayout->setContentsMargins(0, 0, 0, 0);
    forceMonoContainer->setLayout(hlayout);
    hlayout = new QHBoxLayout;
    hlayout->setContentsMargins(0, 0, 0, 0);
    mixerContainer->setLayout(hlayout);
    hlayout = new QHBoxLayout;
    hlayout->setContentsMargins(0, 0, 0, 0);
    panningContainer->setLayout(hlayout);
    panningContainer->setMinimumWidth(100);

    labelL->setText("L");
    labelR->setText("R");
    nameLabel->setMinimumWidth(170);
    nameLabel->setText(sourceName);
    nameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    volume->setMinimum(0);
    volume->setMaximum(2000);
    volume->setValue(int(vol * 100.0f));

    forceMono->setChecked((flags & MonoFlag) != 0);
    // Adding a widget to a container's layout makes it the container's child, so it is deleted
    // along with the container. The destructor relies on this for the mono box, the slider with
    // its labels and the four mixer boxes.
    forceMonoContainer->layout()->addWidget(forceMono);
    forceMonoContainer->layout()->setAlignment(forceMono, Qt::AlignHCenter | Qt::AlignVCenter);

    panning->setMinimum(0);
    panning->setMaximum(100);
    panning->setTickPosition(QSlider::TicksAbove);
    panning->setEnabled(false);
    panning->setValue(50);

    syncOffset->setMinimum(-20000);
    syncOffset->setMaximum(20000);
    // Division drops the part below a millisecond: 1,999,999 ns shows as 1. An offset beyond 20
    // seconds shows as the nearest limit, and the source keeps its own value because
    // syncOffsetChanged is not connected yet.
    syncOffset->setValue(int(obs_source_get_sync_offset(source) / NsPerMs));

    mixer1->setText("1");
    mixer1->setChecked(mixers & (1 << 0));
    mixer2->setText("2");
    mixer2->setChecked(mixers & (1 << 1));
    mixer3->setText("3");
    mixer3->setChecked(mixers & (1 << 2));
    mixer4->setText("4");
    mixer4->setChecked(mixers & (1 << 3));

    panningContainer->layout()->addWidget(labelL);
    panningContainer->layout()->addWidget(panning);
    panningContainer->layout()->addWidget(labelR);
    panningContainer->setMaximumWidth(170);

    mixerContainer->layout()->addWidget(mixer1);
    mixerContainer->layout()->addWidget(mixer2);
    mixerContainer->layout()->addWidget(mixer3);
    mixerContainer->layout()->addWidget(mixer4);

    // Connected only after the starting values are in place, so filling the row writes nothing to
    // the source. The spin boxes report each change of value, the check boxes only clicks.
    connect(volume.data(), QOverload<int>::of(&QSpinBox::valueChanged), this, &OBSAdvAudioCtrl::volumeChanged);
    connect(forceMono.data(), &QCheckBox::clicked, this, &OBSAdvAudioCtrl::downmixMonoChanged);
    connect(panning.data(), &QSlider::valueChanged, this, &OBSAdvAudioCtrl::panningChanged);
    connect(syncOffset.data(), QOverload<int>::of(&QSpinBox::valueChanged), this, &OBSAdvAudioCtrl::syncOffsetChanged);
    connect(mixer1.data(), &QCheckBox::clicked, this, &OBSAdvAudioCtrl::mixer1Changed);
    connect(mixer2.data(), &QCheckBox::clicked, this, &OBSAdvAudioCtrl::mixer2Changed);
    connect(mixer3.data(), &QCheckBox::clicked, this, &OBSAdvAudioCtrl::mixer3Changed);
    connect(mixer4.data(), &QCheckBox::clicked, this, &OBSAdvAudioCtrl::mixer4Changed);

    // rowCount() is the first index past the existing rows. It is read once, before the first
    // addWidget(), since each added row raises it.
    const int row = layout->rowCount();
    layout->addWidget(nameLabel, row, 0);
    layout->addWidget(volume, row, 1);
    layout->addWidget(forceMonoContainer, row, 2);
    layout->addWidget(panningContainer, row, 3);
    layout->addWidget(syncOffset, row, 4);
    layout->addWidget(mixerContainer, row, 5);
    layout->setAlignment(mixerContainer.data(), Qt::AlignHCenter | Qt::AlignVCenter);
}

// Deletes only the six widgets placed in the grid; the rest are their children. The QPointers turn
// null if the window deleted the widgets first, hence the test. deleteLater() leaves the deletion
// to the event loop.
OBSAdvAudioCtrl::~OBSAdvAudioCtrl()
{
    for (QWidget *widget : {static_cast<QWidget *>(nameLabel.data()), static_cast<QWidget *>(volume.data()),
                            forceMonoContainer.data(), panningContainer.data(),
                            static_cast<QWidget *>(syncOffset.data()), mixerContainer.data()})
        if (widget)
            widget->deleteLater();
    // The callbacks hold this object as a raw pointer, so they have to be detached before its
    // members go.
    mixersSignal.Disconnect();
    flagsSignal.Disconnect();
    syncOffsetSignal.Disconnect();
    volChangedSignal.Disconnect();
    nameLabel.clear();
    volume.clear();
    forceMonoContainer.clear();
    panningContainer.clear();
    syncOffset.clear();
    mixerContainer.clear();
}

// Index 0 to 3 stands for the boxes labelled 1 to 4. Any other index gives null, and so does a box
// that is already deleted.
QCheckBox *OBSAdvAudioCtrl::MixerBox(int index) const
{
    const QPointer<QCheckBox> boxes[] = {mixer1, mixer2, mixer3, mixer4};
    return index >= 0 && index < 4 ? boxes[index].data() : nullptr;
}

// libobs calls this on whichever thread raised the signal. AutoConnection runs the slot directly
// on the object's own thread and queues it from another. The calldata lasts only for the callback,
// so the value is taken out first. The slot is found by its name at run time: renaming it without
// changing the string still compiles, but the call fails. The three callbacks below work the same
// way.
void OBSAdvAudioCtrl::OBSSourceFlagsChanged(void *param, calldata_t *calldata)
{
    const uint32_t flags = uint32_t(calldata_int(calldata, "flags"));
    QMetaObject::invokeMethod(static_cast<OBSAdvAudioCtrl *>(param), "SourceFlagsChanged", Qt::AutoConnection,
                              Q_ARG(uint32_t, flags));
}

void OBSAdvAudioCtrl::OBSSourceVolumeChanged(void *param, calldata_t *calldata)
{
    const float volume = float(calldata_float(calldata, "volume"));
    QMetaObject::invokeMethod(static_cast<OBSAdvAudioCtrl *>(param), "SourceVolumeChanged", Qt::AutoConnection,
                              Q_ARG(float, volume));
}

void OBSAdvAudioCtrl::OBSSourceSyncChanged(void *param, calldata_t *calldata)
{
    const int64_t offset = calldata_int(calldata, "offset");
    QMetaObject::invokeMethod(static_cast<OBSAdvAudioCtrl *>(param), "SourceSyncChanged", Qt::AutoConnection,
                              Q_ARG(int64_t, offset));
}

void OBSAdvAudioCtrl::OBSSourceMixersChanged(void *param, calldata_t *calldata)
{
    const uint32_t mixers = uint32_t(calldata_int(calldata, "mixers"));
    QMetaObject::invokeMethod(static_cast<OBSAdvAudioCtrl *>(param), "SourceMixersChanged", Qt::AutoConnection,
                              Q_ARG(uint32_t, mixers));
}

void OBSAdvAudioCtrl::SourceFlagsChanged(uint32_t flags) { SetCheckedQuietly(forceMono, (flags & MonoFlag) != 0); }

void OBSAdvAudioCtrl::SourceVolumeChanged(float value)
{
    if (!volume)
        return;
    volume->blockSignals(true);
    // Rounding matters because a float such as 0.29 times 100 can land just under 29, and plain
    // truncation would show 28. Without the block, a source volume of 0.333 would show as 33 and
    // be written back as 0.33.
    volume->setValue(int(std::lround(value * 100)));
    volume->blockSignals(false);
}

void OBSAdvAudioCtrl::SourceSyncChanged(int64_t offset)
{
    // libobs signals before it stores the new offset, so a write-back would compare with the old
    // one and echo: keep the box quiet instead.
    if (!syncOffset)
        return;
    syncOffset->blockSignals(true);
    // Cuts to whole milliseconds just as syncOffsetChanged does, so both agree on what the box
    // shows for a given offset.
    syncOffset->setValue(int(offset / NsPerMs));
    syncOffset->blockSignals(false);
}

// The signal brings the whole mask, so all four boxes are set again. Bits above the fourth have no
// box here and stay as they are when a box is clicked.
void OBSAdvAudioCtrl::SourceMixersChanged(uint32_t mixers)
{
    SetCheckedQuietly(mixer1, mixers & (1 << 0));
    SetCheckedQuietly(mixer2, mixers & (1 << 1));
    SetCheckedQuietly(mixer3, mixers & (1 << 2));
    SetCheckedQuietly(mixer4, mixers & (1 << 3));
}

void OBSAdvAudioCtrl::volumeChanged(int percentage)
{
    obs_source_set_volume(source, float(percentage) / 100.0f);
}

void OBSAdvAudioCtrl::downmixMonoChanged(bool checked)
{
    uint32_t flags = obs_source_get_flags(source);
    const bool monoActive = (flags & MonoFlag) != 0;
    // Nothing is written when the source already agrees with the box, which spares a needless
    // flags signal.
    if (monoActive == checked)
        return;
    if (checked)
        flags |= MonoFlag;
    else
        flags &= ~MonoFlag;
    obs_source_set_flags(source, flags);
}

void OBSAdvAudioCtrl::panningChanged(int) {}

void OBSAdvAudioCtrl::syncOffsetChanged(int milliseconds)
{
    const int64_t current = obs_source_get_sync_offset(source);
    // Compares in whole milliseconds, so an offset of 1,500,000 ns, shown as 1, is not flattened
    // to 1,000,000 when the box reports 1.
    if (current / NsPerMs == milliseconds)
        return;
    // The product needs 64 bits: 20000 ms is 20,000,000,000 ns, more than a 32-bit int holds.
    obs_source_set_sync_offset(source, int64_t(milliseconds) * NsPerMs);
}

// The labels count from 1 and the mask from bit 0, so each slot passes its number less one.
void OBSAdvAudioCtrl::mixer1Changed(bool checked) { SetSourceMixer(source, 0, checked); }
void OBSAdvAudioCtrl::mixer2Changed(bool checked) { SetSourceMixer(source, 1, checked); }
void OBSAdvAudioCtrl::mixer3Changed(bool checked) { SetSourceMixer(source, 2, checked); }
void OBSAdvAudioCtrl::mixer4Changed(bool checked) { SetSourceMixer(source, 3, checked); }
