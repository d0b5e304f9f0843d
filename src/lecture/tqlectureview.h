#pragma once
// The classroom page of the main frame, one per run: the lecture form with its side panels, the
// class's buttons and boxes over its ClassSession (start and end, recording, the class break, the
// lesson's watch link and rules: the window shows what the session decides), the status bar's
// stream figures, the lecture modes (made on the first arrival on the page, chosen by tab, menu or
// hot key, the last one remembered in the profile) and the lesson's message channel. GUI thread
// only.

#include "lecture/classlifecycle.h"
#include "lecture/streamstatistics.h"

#include <classroom/lessoncontext.h>
#include <frame/pages.h>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QVector>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QString>

#include <memory>

#include <obs.hpp>

class ClassSession;
class CollpasedStackWidget;
struct LectureHeadWidths;
struct SidePanelWidth;
class AudioItemWrap;
class TQChatRoom;
class TQWebsocketClient;
class VideoChatItemWrap;
class DoodleBoardSub;
class IMode;
class LectureFace;
class OBSBasic;
class QAction;
class QDialog;
class QListView;
class QTimer;
class QuizPanel;
class SheetMode;
class SqlBaseModel;
class Ui_TQLectureView;

// State of a device control: 0 not yet known, 1 unavailable, 2 on, 3 off (muted or closed).
using DeviceStatus = int;

class TQLectureView : public LecturePage {
    Q_OBJECT
public:
    static constexpr int StatusIntervalMs = 1000;
    static constexpr int DefaultCameraDelayMs = 1000;   // from an arrival on the page to the default camera

    // engine: not owned; may be null only in tests of the form. lesson: the services the window
    // and what it carries use. session: the class's, made by the program with its server, stream
    // and students (it becomes the window's child "classSession").
    TQLectureView(OBSBasic *engine, const LessonContext &lesson, std::unique_ptr<ClassSession> session,
                  QWidget *parent);
    ~TQLectureView() override;

    QWidget *GetPreview() override;
    void SetTitle(QString title) override;
    bool IsInClass() override;
    // As the session's ConfirmLeave, with the teacher asked in a box.
    bool ConfirmEndClass(bool *mayLeave = nullptr) override;
    void PrepareExit() override;
    void CloseDefaultCamera() override;
    void HideQuizPanels() override;
    void InitClassSession() override;
    void UpdateRecessLocation() override;

    // The current lesson's answer-sheet manager; null before the first lesson set-up. Owned by
    // the window and replaced at every set-up.
    SheetMode *GetSheetMode() const { return sheetMode.get(); }
    void TriggerRecord();   // as a click on the record button (floating tool bar)
    bool CanEndClass();     // false, after the session's notice, while a posted question is open
    bool CanOpenQuiz();     // false, after the session's notice, outside a class

    // The title a mode is registered, shown and selected under, for the key basic.ini keeps
    // ("WINDOW_MODE"...); any other key, the empty one included, gives the document mode's title.
    static QString ModeTitle(const QString &key);
    // Makes the first tab titled `title` the current one; nothing when no tab has that title.
    void SelectModeTab(const QString &title);

    // Runs the source properties dialog for a new item; the item is removed (queued) unless the
    // dialog was accepted (tqlectureview_properties.cpp).
    void ShowPropertiesForNewItem(OBSSceneItem item);
    // Takes the item out of its scene from the event loop, once whoever holds it now is done.
    void RemoveSceneItemLater(OBSSceneItem item);
    // Shows `model` (not owned) in the student list's tree.
    void SetStudentModel(SqlBaseModel *model);

Q_SIGNALS:
    // Device states for the tray mode's floating tool bar; raised by the device controls.
    void MicStatusUpdate(DeviceStatus status);
    void VoiceStatusUpdate(DeviceStatus status);
    void CameraStatusUpdate(DeviceStatus status);
    // Global point just below the recess button, where the class-break widgets keep themselves.
    void emitChangeLocation(QPoint point);
    void recessOver();   // the class break ended (the teacher, its countdown or the class's end)

public Q_SLOTS:
    void copyPlayLinkd() override;
    void AsynInitDevice() override;
    void InitDevice();   // invoked once, queued by name, from the first AsynInitDevice
    void OnWebSktDisconnected();
    void OnWebSktReConnected();
    void UpdataStatusMessage(QString msg);
    void TriggerStartStopClass();
    void UpdateStatusBar();
    void UpdateCPUUsage(double d);
    void UpdateBandwidth();
    void UpdateSessionTime();
    void UpdateDroppedFrames();
    void UpdateDeferTime();
    void Detection();   // the device detection dialog: one at a time, raised when open
    void on_pushButton_test_clicked();
    void on_pushButton_start_stop_clicked();
    void on_pushButton_record_clicked();
    void CollapseChatRoom(bool collapse);
    void on_pushButton_InteractiveSurvey_clicked();

    // Mode selection: every way of choosing a mode ends in SelectMode with the mode's title.
    void SelectMode(QString mode);
    void ModeSelected(QAction *action);
    void on_mode_tabbar_currentChanged(int index);
    void modeSelectRequest(IMode *mode);   // a mode's hot key fired
    void LeaveSystemTrayMode();
    void on_pushButton_select_mode_clicked();
    void on_pushButton_doodleBoard_clicked();
    void ChangeCanvasCursor(QPixmap icon);
    void SelectSceneItem(OBSScene scene, OBSSceneItem item, bool select);
    void RemoveSceneItem(OBSSceneItem item);
    void on_preview_customContextMenuRequested(QPoint pos);
    void actionRemoveSource_triggered();   // removes the selected item, later
    void TogglePreview();

    // Microphone and speaker controls (tqlectureview_devices.cpp). geo: a global rectangle to
    // place the pop-up at (the tray tool bar's button), null for the status bar's own control.
    void ShowSystemVociceCtrl(QRect geo);
    void ShowMicCtrl(QRect geo);
    void ShowSystemVociceListCtrl(QRect geo);
    void ShowMicListCtrl(QRect geo);
    void on_pushButton_system_voice_select_clicked();
    void on_pushButton_input_voice_select_clicked();
    void OutputDeviceSelected(QString name);
    void InputDeviceSelected(QString name);
    void on_pushButton_system_voice_ctrl_clicked();
    void on_pushButton_input_voice_ctrl_clicked();
    void OnAudioOutputActive(QString name);
    void OnAudioOutputDeActive(QString name);
    void OnAudioOutputDeviceInitFalse(QString id);
    void OnAudioInputActive(QString name);
    void OnAudioInputDeActive(QString name);
    void OnAudioInputDeviceInitFalse(QString id);
    // The audio server went away or came back: said in the status bar.
    void OnAudioServerState(bool connected);
    // Camera state from the camera check box: 1 disabled, 2 checked, 3 unchecked; published to
    // the tray tool bar and shown by the box.
    void OnCameraCheckStateChanged();
    // Instant settings (tqlectureview_settings.cpp): one dialog at a time, the button disabled
    // while it exists.
    void on_pushButton_settings_clicked();

    // Camera controls over the camera manager (tqlectureview_cameras.cpp).
    void CameraMangeInited();
    void UpdateVideoCaptureUi();
    void ShowCameraCtrl(QRect geo);
    void ClickCameraButton();   // the tray tool bar's camera button
    // Opens or closes the default camera by the box's checked state, whatever the argument.
    void on_checkBox_close_camera_clicked(bool checked = false);
    void on_pushButton_camera_select_clicked();
    void CameraSelected(QString id);
    void CameraDeviceArrival(QString id);
    void CameraDeviceRemove(QString id);
    void OnDefaultCameraChanged(QString id);

    // Flowers and speaking students (tqlectureview_speaking.cpp).
    void updateFlowerCount(int count);
    void showFlowerEffect(int count);
    void receivedFlower(QList<QPair<QString, int> > flowers);
    void OnOpenSpeeking(int uid);
    void OnStopSpeaking();
    void OnOpenVedio();
    void OnCloseVedio();

    // Class break (tqlectureview_recess.cpp).
    void showRecessWidget();
    void hideRecessWidget();
    bool showOrCancelRecessWidget();
    void setRecessButtonName(QString name);
    void recessWidgetDestroy();

public:
    int FlowerCount() const { return flowerCount; }
    // The lesson's flower total from the server: "giftSum" as text; an error leaves the count.
    void OnGiftListReply(const QJsonObject &reply, const QString &error);
    int SpeakingCount() const { return speakingCount; }
    VideoChatItemWrap *VideoChat() const { return videoChat; }

    // Arrow, tool tip and state of the microphone / speaker control from the device list.
    void UpdateMicDeviceUi();
    void UpdateSpeakerDeviceUi();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FitRecordButton();
    void BuildSidePanels();
    // Narrow screens (tqlectureview_layout.cpp): the side panels' widths and the head's rows.
    void WatchLectureArea();   // constructor
    void FitLectureArea();
    LectureHeadWidths HeadWidths() const;
    bool CloseWhatCannotFit(const QVector<CollpasedStackWidget *> &open, const QVector<SidePanelWidth> &widths,
                            int room);
    void PlaceModeTabs(bool ownRow);
    // What the class session reports, shown (the constructor connects them).
    void ConnectSession();
    void ShowClassState(ClassButtonState state);
    void ShowFiguresLive(bool live);
    void ShowPullAddress(const QString &address);
    void ShowStopNotice(const StreamStopNotice &notice);
    void ShowClassEnded();
    void ShowBreakEnded();
    void ShowRecording(bool on);
    void ToggleQuizPanel(QuizPanel *panel, QWidget *ownButton, QWidget *otherButton);
    void PlaceModeTools();
    // Every mode the teacher picks (dialog, tab, menu, hot key) comes here: a mode that is not
    // available is announced and changes nothing.
    void PickMode(const QString &title);
    void AnnounceModeUnavailable(const QString &title);
    void PlaceDefaultCamera();
    void ShowChannelNotice(const QString &text, bool lost);
    void ConnectAudioControls();   // constructor
    void ConnectCameraControls();  // constructor
    void ConnectFace();            // constructor
    void CreateAudioSources();     // first arrival on the page
    void ReleaseAudioSources();    // before the media library shuts down
    // Device notices take turns: the microphone's and the speaker's buttons sit side by side, so
    // two notices at once would cover each other. Each button has at most one notice waiting.
    void ShowDeviceNotice(QWidget *anchor, const QString &text);
    void ShowNextDeviceNotice();
    // The microphone's noise suppression, "NoiseGate" and listen filters, in that order; one that
    // cannot be made is logged and skipped.
    void addAudioInputFilters(OBSSource source);
    void AddSpeakerSuppressFilter(OBSSource source);   // made switched off
    // Closes the settings dialog now, so that an edit it still holds is applied while the engine stands.
    void CloseSettings();
    void ConnectSpeaking();                      // constructor
    void CreateChatVideoSource();                // first arrival on the page
    void SetUpFlowersAndSpeaking(TQWebsocketClient *client, int planId);   // lesson set-up
    void EndSpeaking();                          // the class stream stopped

    OBSBasic *engine;
    const LessonContext lesson;
    ClassSession *session;   // the class's start, end and recording; a child named "classSession"
    Ui_TQLectureView *ui;
    LectureFace *face;   // what the tray mode and its tool bar use of this window; a child
    QTimer *statusTimer;
    StreamStatistics statistics;
    // Side panel contents (see BuildSidePanels).
    TQChatRoom *chatRoom = nullptr;
    QWidget *cameraList = nullptr;
    QListView *pageList = nullptr;
    DoodleBoardSub *doodleBoard = nullptr;   // the whiteboard over any mode, made on first entry
    QWidget *studentList = nullptr;
    std::unique_ptr<SheetMode> sheetMode;
    QPointer<QuizPanel> surveyFrame;
    QPointer<QuizPanel> quickTestFrame;
    QPointer<QDialog> detectionDialog;
    AudioItemWrap *inputAudio = nullptr;    // microphone, on output channel 3
    AudioItemWrap *outputAudio = nullptr;   // speaker capture, on output channel 1
    VideoChatItemWrap *videoChat = nullptr;
    int flowerCount = 0;
    QTimer *flowerTimer = nullptr;
    int speakingCount = 0;          // never below 0; reset at lesson set-up and class end
    bool mutedForSpeaking = false;  // the speaker capture was muted by the first speaker
    QPointer<QWidget> recessBox;    // the open minutes box; one at a time
    QPointer<QWidget> deviceNotice;   // the device notice on screen
    QList<QPair<QPointer<QWidget>, QString>> waitingDeviceNotices;
    bool fittingLectureArea = false;   // its own width changes ask for the fit again
    QList<CollpasedStackWidget *> panelOpenOrder;   // the open side panels, the one opened longest ago first

    bool devicesInitialised = false;
    bool defaultCameraPending = false;   // placed in the first mode's scene once a mode is current
    QString currentModeName;   // title of the mode selected last
    QString lastModeName;      // title of the last selected mode that is not the tray mode
    OBSSceneItem selectedItem;
    OBSSceneItem lastDeselectedItem;
    // Scene items per source; only lowered (by removals), as nothing in the window raises it.
    QHash<obs_source_t *, int> sourceUseCount;
};
