#pragma once
// What the tray mode and its floating tool bar use of the lecture window that carries them, as
// signals both ways: the tools ask for the class's start and end, the recording, the way back out
// of the mode and the devices' pop-ups; the window tells the devices' states. The window makes
// one, connects its own controls to it and hands it to the mode, which hands it to the bar;
// neither reaches the window itself. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class OBSBasic;

class LectureFace : public QObject {
    Q_OBJECT
public:
    // `window`: the lecture window, whose top-level the tools hide while they are out; `engine`:
    // the engine whose stream and recording the bar shows. Either may be null (tools without them).
    LectureFace(QWidget *window, OBSBasic *engine, QObject *parent = nullptr)
        : QObject(parent), lectureWindow(window), engine(engine)
    {
    }

    QWidget *TopWindow() const { return lectureWindow ? lectureWindow->window() : nullptr; }
    OBSBasic *Engine() const { return engine; }

Q_SIGNALS:
    // Asked by the tools.
    void StartOrEndClass();        // as a click on the window's class button
    void StartOrStopRecording();   // as a click on the window's record button
    void LeaveTrayMode();          // back to the mode chosen before the tray mode
    void ToggleCamera();           // opens or closes the default camera
    // The device pop-ups, placed at `at` (a global rectangle: the bar's button).
    void ShowCameraList(const QRect &at);
    void ShowMicControl(const QRect &at);
    void ShowMicList(const QRect &at);
    void ShowSpeakerControl(const QRect &at);
    void ShowSpeakerList(const QRect &at);

    // Told by the window. Device states: 1 unavailable, 2 on, 3 off (muted or closed).
    void MicStatusUpdate(int status);
    void VoiceStatusUpdate(int status);
    void CameraStatusUpdate(int status);

private:
    QPointer<QWidget> lectureWindow;
    OBSBasic *engine;
};
