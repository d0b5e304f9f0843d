/*
 * Passes level reports from the audio thread to the GUI thread, with the pending flag as gate.
 */
#include "engine/audiovoltmeter.h"

AudioVoltmeter::AudioVoltmeter(QObject *parent) : QObject(parent) {}

// VolumeLevels' destructor waits for a running report, so none reaches a destroyed voltmeter.
AudioVoltmeter::~AudioVoltmeter() { levels.reset(); }

void AudioVoltmeter::attachSource(obs_source_t *source)
{
    levels.reset();
    if (source)
        levels = std::make_unique<VolumeLevels>(OBSSource(source), OnLevels, this);
}

void AudioVoltmeter::OnLevels(void *data, const VolumeLevels::Report &report)
{
    auto *meter = static_cast<AudioVoltmeter *>(data);
    // exchange returns the old value: true means an earlier report still waits.
    if (meter->pending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        meter,
        [meter, report] {
            // Cleared before the emit, so a report measured while receivers run is queued.
            meter->pending = false;
            emit meter->volumeLevel(report.magnitude, report.level, report.peak, report.muted);
        },
        Qt::QueuedConnection);
}
