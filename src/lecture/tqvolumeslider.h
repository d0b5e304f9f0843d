#pragma once
// The volume pop-up's vertical slider: value 0..100 for the fader, a live level column of the
// watched source under its handle, and a mute toggle at its bottom. TQVolumeMeter is a small
// horizontal level meter with the same feed. GUI thread only; the level feed arrives queued.

#include <QRect>
#include <QSlider>
#include <QWidget>

#include <memory>

#include <obs.hpp>

class QPushButton;
class QTimer;
class VolumeLevels;

class TQVolumeSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int ResetIntervalMs = 1000;   // no report for this long empties the column

    explicit TQVolumeSlider(QWidget *parent = nullptr);
    ~TQVolumeSlider() override;

    void SetSource(OBSSource source);   // once, right after construction
    void SetMuteChecked(bool checked);  // emits MuteButtonToggled only when the state changes
    bool MuteChecked() const;

    float Magnitude() const { return mag; }
    float Peak() const { return peak; }
    float PeakHold() const { return peakHold; }

    // The painted level column inside the groove, and its filled part for a level (not clamped).
    static QRect LevelColumn(const QRect &groove);
    static QRect FillRect(const QRect &column, float level);
    QRect GrooveRect() const;
    QRect HandleRect() const;

Q_SIGNALS:
    void MuteButtonToggled(bool checked);

public Q_SLOTS:
    void resetState();
    void setLevels(float nmag, float npeak, float npeakHold);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *muteButton;
    float mag = 0;
    float peak = 0;
    float peakHold = 0;
    QTimer *resetTimer;
    OBSSource source;
    std::unique_ptr<VolumeLevels> volmeter;
};

class TQVolumeMeter : public QWidget {
    Q_OBJECT
public:
    explicit TQVolumeMeter(QWidget *parent = nullptr);
    ~TQVolumeMeter() override;

    void SetSource(OBSSource source);
    float Magnitude() const { return mag; }
    float Peak() const { return peak; }

public Q_SLOTS:
    void resetState();
    void setLevels(float nmag, float npeak, float npeakHold);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float mag = 0;
    float peak = 0;
    float peakHold = 0;
    QTimer *resetTimer;
    OBSSource source;
    std::unique_ptr<VolumeLevels> volmeter;
};
