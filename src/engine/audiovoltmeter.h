#pragma once
// The level of one audio source for a level meter: magnitude, peak and held peak as fractions of
// the meter's width (libobs's logarithmic fader), with the source's mute state. Lives on the GUI
// thread; libobs measures on its audio thread and the report reaches the GUI thread queued, one
// at a time (reports that come while one waits are dropped).

#include "engine/volumelevels.h"

#include <QObject>

#include <atomic>
#include <memory>

class AudioVoltmeter : public QObject {
    Q_OBJECT
public:
    explicit AudioVoltmeter(QObject *parent = nullptr);
    ~AudioVoltmeter() override;

    // Follows this source from now on (null: none); the voltmeter holds a reference.
    void attachSource(obs_source_t *source);

Q_SIGNALS:
    void volumeLevel(float mag, float peak, float peakHold, bool muted);

private:
    static void OnLevels(void *data, const VolumeLevels::Report &report);   // audio thread

    std::unique_ptr<VolumeLevels> levels;
    std::atomic<bool> pending{false};
};
