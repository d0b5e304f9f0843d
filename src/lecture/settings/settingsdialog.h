#pragma once
// The instant settings dialog of a lesson: the microphone's noise gate and listening ("声音"), its
// noise suppression ("噪声抑制"), the stream's encoding ("编码") and the stream's figures ("监控"),
// on one panel. It forwards the microphone's device level, the lecture window's status tick and
// the engine's CPU report to the pages that show them, and runs the monitor page's render-rate
// timer only while that page is shown. Every opening builds fresh pages. GUI thread.

#include <widgets/tqdialog.h>

#include <obs.hpp>

class EncodingSettingPage;
class MonitorSettingPage;
class NoiseGateSettingPage;
class NoiseSuppressSettingPage;
class SettingPanel;

class SettingsDialog : public TQDialog {
    Q_OBJECT
public:
    // speaker: passed by the lecture window; no page uses it.
    SettingsDialog(OBSSource &microphone, OBSSource &speaker, QWidget *parent);

    SettingPanel *Panel() const { return panel; }
    NoiseGateSettingPage *NoiseGatePage() const { return noiseGatePage; }
    EncodingSettingPage *EncodingPage() const { return encodingPage; }
    MonitorSettingPage *MonitorPage() const { return monitorPage; }

public Q_SLOTS:
    void OnAudioDeviceVolumeLevelChanged(float level);
    void UpdateStatus();
    void UpdateCPUUsage(double d);
    void CurrentPageChanged(QWidget *page);

private:
    SettingPanel *panel = nullptr;
    NoiseGateSettingPage *noiseGatePage = nullptr;
    NoiseSuppressSettingPage *noiseSuppressPage = nullptr;
    EncodingSettingPage *encodingPage = nullptr;
    MonitorSettingPage *monitorPage = nullptr;
};
