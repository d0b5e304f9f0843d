#pragma once
// The strip of lesson controls at the top of the screen while the tray mode hides the main window:
// start and stop, partial and full crop, camera, microphone and speaker with their device lists,
// recording, and the buttons of the side panel (student list, discussion) and of going back. Its
// buttons act on the lecture window through the face it is given; the engine and that face report
// the states back. The bar owns the side panel, a movable auto-hide panel holding the interaction
// panel. GUI thread only.

#include <QPointer>
#include <QWidget>

class AutoHidePanel;
class InteractionPanel;
class LectureFace;
class QButtonGroup;
class QPushButton;
class QTimer;
class SqlTreeModel;

class FloatingToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int FlashMs = 500;

    // face: the lecture window's (not owned); without one the bar's lesson buttons do nothing.
    // `students`: the roster tree its side panel lists (not owned; null for none).
    explicit FloatingToolBar(LectureFace *face = nullptr, SqlTreeModel *students = nullptr, QWidget *parent = nullptr);
    ~FloatingToolBar() override;

    void ShowToolBar(bool show);   // the side panel comes back with the bar when it went with it
    void SetChatWidget(QWidget *widget);
    void ShowStudentList();   // from the tray icon
    void ShowChatView();
    void KeepPanelOpen();   // a pop-up outside the bar must not make it slide away
    void SetRecordIndicator(bool on);

    AutoHidePanel *SidePanel() const { return sidePanel; }
    InteractionPanel *Interaction() const { return interactionPanel; }
    QTimer *FlashTimer() const { return flashTimer; }

Q_SIGNALS:
    void cropShareArea();
    void cropFullArea();

public Q_SLOTS:
    void on_pushButton_play_clicked();
    void on_pushButton_crop_clicked();
    void on_pushButton_crop_full_clicked();
    void on_pushButton_camera_clicked();
    void on_pushButton_camera_list_clicked();
    void on_pushButton_mic_clicked();
    void on_pushButton_mic_list_clicked();
    void on_pushButton_voice_clicked();
    void on_pushButton_voice_list_clicked();
    void on_pushButton_record_clicked();
    void on_pushButton_show_student_list_clicked();
    void on_pushButton_show_chat_view_clicked();
    void OnCheckAlterChecked(bool checked);
    void OnStreamingInitialize();
    void OnStreamingStarted();
    void OnStreamingStoped(int code);
    void OnRecordingStarted();
    void OnRecordingStoped();
    void RecordFlash();
    // 1 unavailable, 2 on, 3 off (on and off look alike on the bar); other values change nothing.
    void MicStatusUpdate(int status);
    void VoiceStatusUpdate(int status);
    void CameraStatusUpdate(int status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void BuildForm();
    void ConnectFace();
    void ShowDeviceStatus(QPushButton *button, QPushButton *arrow, const char *stem, int status);
    void OpenSideTab(int index);
    void ShowTabFromTray(QPushButton *button, void (FloatingToolBar::*open)());
    QPushButton *Button(const char *name) const;

    QPointer<LectureFace> face;
    AutoHidePanel *sidePanel;
    InteractionPanel *interactionPanel = nullptr;
    bool sidePanelWasVisible = false;
    QTimer *flashTimer;
    bool flashPhase = true;   // flips on every tick; the first tick shows the plain picture
    QButtonGroup *buttonGroup = nullptr;
};
