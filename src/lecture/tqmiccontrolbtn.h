#pragma once
// The status bar's microphone and speaker buttons (one audio capture source each: state icons,
// mute, a volume pop-up driving a fader) and the camera check box whose indicator follows the
// camera state. GUI thread only.

#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QRect>

#include <array>

#include <obs.hpp>

class AudioItemWrap;
class TQVolumeSlider;

// State of a device control: 0 not yet known, 1 unavailable, 2 on, 3 off (muted or closed).
using DeviceStatus = int;

class TQMicControlBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TQMicControlBtn(QWidget *parent = nullptr);
    ~TQMicControlBtn() override;

    // By index: off, on, unavailable, then the same three hovered.
    void SetStatusPixmaps(const QPixmap &off, const QPixmap &on, const QPixmap &unavailable, const QPixmap &offHover,
                          const QPixmap &onHover, const QPixmap &unavailableHover);
    void SetSource(OBSSource source);   // once per button
    void SetStatus(DeviceStatus status);   // always announces the state, changed or not
    void RefreshStatus();
    void SetUnavailable();
    DeviceStatus Status() const { return status; }
    OBSSource Source() const { return source; }
    float Deflection() const;

    // Where the pop-up goes: centred above the button for a null geo, else centred below a
    // rectangle in the upper half of the screen, centred above one in the lower half.
    static QPoint PopupPosition(const QRect &buttonGlobal, const QRect &geo, const QSize &popup, const QRect &screen);
    // The pixmap index shown for a state, plain or hovered; -1 keeps the icon.
    static int IconIndex(DeviceStatus status, bool hovered);

Q_SIGNALS:
    void DeviceStatusUpdate(DeviceStatus status);

public Q_SLOTS:
    void SliderChanged(int vol);
    // Runs the volume pop-up modally; returns when it closes.
    void PopupWidget(QRect geo = QRect());
    void on_MuteButtonToggled(bool checked);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void ShowIcon(bool hovered);

    TQVolumeSlider *slider = nullptr;
    DeviceStatus status = 0;
    obs_fader_t *fader = nullptr;
    OBSSource source;
    std::array<QPixmap, 6> statusPixmaps;
};

class CheckBoxCamera : public QCheckBox {
public:
    explicit CheckBoxCamera(QWidget *parent = nullptr);
    void SetStatus(DeviceStatus status);
    DeviceStatus Status() const { return status; }
    // The style sheet for a state: its plain and hovered indicator images.
    static QString StyleFor(DeviceStatus status);

private:
    DeviceStatus status = 1;
};

// The window's refresh of one audio control from its source's device list: nothing without a
// source; the arrow shows with two or more devices; the tool tip names the current device; no
// device makes the button unavailable, two or more take the state from mute, one leaves it.
void UpdateAudioDeviceUi(AudioItemWrap *audio, QWidget *arrow, TQMicControlBtn *button);
