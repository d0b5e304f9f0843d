#pragma once
// The "监控" page of the instant settings: the stream's upload rate, dropped frames and delay
// (sampled by the lecture window's status tick), the CPU usage (the engine's report), the real
// render rate (the page's own timer, which runs only while the page is shown) and the target
// render rate (the configured frame rate). GUI thread.

#include <lecture/streamstatistics.h>

#include <QWidget>

#include <memory>

class LectureStream;
struct StreamCounters;
class OBSBasic;
class QTimer;
class Ui_MonitorSettingPage;

class MonitorSettingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int RenderRateIntervalMs = 1000;

    explicit MonitorSettingPage(QWidget *parent);
    ~MonitorSettingPage() override;

    bool IsRenderRateTimerActive() const;

public Q_SLOTS:
    void UpdateStatus();
    void UpdateCPUUsage(double d);
    void UpdateRealRenderRate();
    void UpdateBandwidth();
    void UpdateDroppedFrames();
    void UpdateDeferTime();
    void StartTimer(bool start);
    void OnRenderRateChanged(QString value);

private:
    bool ReadCounters(StreamCounters &counters) const;

    Ui_MonitorSettingPage *ui;
    // The upload rate: the first tick of a stream only takes the baseline, every second tick after
    // it gives the mean rate since the last figure.
    StreamStatistics bandwidth;
    bool hasBaseline = false;
    QTimer *renderRateTimer;
    OBSBasic *engine;
    std::unique_ptr<LectureStream> stream;
};
