#pragma once
// A compact volume strip for one libobs audio source: name, fader level in dB, a level meter, a
// volume slider on a libobs fader and a mute box. libobs reports on its own threads; the reports
// reach the strip's slots on the GUI thread. GUI thread only.

#include <QCheckBox>
#include <QColor>
#include <QProxyStyle>
#include <QTimer>
#include <QWidget>

#include <obs.hpp>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class VolumeLevels;

class VolumeMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor bkColor READ getBkColor WRITE setBkColor DESIGNABLE true)
    Q_PROPERTY(QColor magColor READ getMagColor WRITE setMagColor DESIGNABLE true)
    Q_PROPERTY(QColor peakColor READ getPeakColor WRITE setPeakColor DESIGNABLE true)
    Q_PROPERTY(QColor peakHoldColor READ getPeakHoldColor WRITE setPeakHoldColor DESIGNABLE true)
public:
    static constexpr int ResetMs = 1000;   // empty again this long after the last level

    explicit VolumeMeter(QWidget *parent = nullptr);

    // Fractions of the width, 0..1.
    void setLevels(float mag, float peak, float peakHold);
    float Magnitude() const { return mag; }
    float Peak() const { return peak; }
    float PeakHold() const { return peakHold; }

    QColor getBkColor() const { return bkColor; }
    void setBkColor(QColor c) { bkColor = c; }
    QColor getMagColor() const { return magColor; }
    void setMagColor(QColor c) { magColor = c; }
    QColor getPeakColor() const { return peakColor; }
    void setPeakColor(QColor c) { peakColor = c; }
    QColor getPeakHoldColor() const { return peakHoldColor; }
    void setPeakHoldColor(QColor c) { peakHoldColor = c; }

public Q_SLOTS:
    void resetState();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float mag = 0, peak = 0, peakHold = 0;
    QColor bkColor, magColor, peakColor, peakHoldColor;
    QTimer *resetTimer;
};

class MuteCheckBox : public QCheckBox {
    Q_OBJECT
};

// Left and middle clicks set a slider straight to the clicked position.
class SliderAbsoluteSetStyle : public QProxyStyle {
public:
    explicit SliderAbsoluteSetStyle(const QString &baseStyle);
    explicit SliderAbsoluteSetStyle(QStyle *baseStyle = nullptr);
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

class VolControl : public QWidget {
    Q_OBJECT
public:
    explicit VolControl(OBSSource source, bool showConfig = false);
    ~VolControl() override;

    QString DisplayName() const;
    void SetDisplayName(const QString &name);

    obs_fader_t *Fader() const { return fader; }
    VolumeMeter *Meter() const { return volMeter; }

Q_SIGNALS:
    void ConfigClicked();

public Q_SLOTS:
    void VolumeChanged();
    void VolumeMuted(bool muted);
    void VolumeLevel(float mag, float peak, float peakHold, bool muted);
    void SetMuted(bool checked);
    void SliderChanged(int vol);
    void updateText();

private:
    static void OBSVolumeChanged(void *data, float db);
    static void OBSVolumeMuted(void *data, calldata_t *calldata);
    void EmitConfigClicked() { emit ConfigClicked(); }

    OBSSource source;
    QLabel *nameLabel;
    QLabel *volLabel;
    VolumeMeter *volMeter;
    QSlider *slider;
    MuteCheckBox *mute;
    QPushButton *config = nullptr;
    obs_fader_t *fader;
    std::unique_ptr<VolumeLevels> levels;   // the volume meter, over libobs's callback
    OBSSignal muteSignal;
};
