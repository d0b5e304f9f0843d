#pragma once
// The "声音" page of the instant settings: the microphone's noise gate (thresholds, times, on and
// off, or thresholds that follow the device volume level: "Auto"), listening to the microphone,
// and the microphone's level meter. Bound to the gate and listen filters found by name on the
// microphone source, or unbound (controls inert) when either is missing. Listening is closed when
// the page goes and restored by the next page ("ListenSign"). GUI thread.

#include <QWidget>

#include <obs.hpp>

class AudioVoltmeter;
class ListenToSourceFilterWrap;
class NoiseGateFilterWrap;
class Ui_NoiseGateSettingPage;

class NoiseGateSettingPage : public QWidget {
    Q_OBJECT
public:
    NoiseGateSettingPage(OBSSource &source, QWidget *parent);
    ~NoiseGateSettingPage() override;

    void InitAudioItem(OBSSource &source);
    bool IsBound() const { return noiseGate != nullptr; }

public Q_SLOTS:
    void OnAudioDeviceVolumeLevelChanged(float level);   // dB
    void on_openThreshold_valueChanged(int value);       // tenths of a dB
    void on_closeThreshold_valueChanged(int value);
    void on_spinBoxOpenThreshold_valueChanged(double d);
    void on_spinBoxCloseThreshold_valueChanged(double d);
    void on_SpinBoxAttackTime_valueChanged(int d);
    void on_SpinBoxHoldTime_valueChanged(int d);
    void on_SpinBoxReleaseTime_valueChanged(int d);
    void on_listen_clicked(bool checked);
    void on_recording_clicked(bool checked);
    void on_CheckBoxAutoChange_clicked(bool checked);
    void on_CheckBoxOpen_clicked(bool checked);
    void VolumeLevel(float mag, float peak, float peakHold, bool muted);

private:
    void AutoChange();
    void UpdateControls();
    void SetVolumeLevel(double level);

    Ui_NoiseGateSettingPage *ui;
    NoiseGateFilterWrap *noiseGate;
    ListenToSourceFilterWrap *listenToSource;
    AudioVoltmeter *voltmeter;
};
