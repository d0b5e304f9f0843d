#include "lecture/tqlectureview.h"

#include "lecture/lecturelog.h"
#include "lecture/lecturestream.h"
#include "lecture/pushbuttonrecess.h"
#include "lecture/quizseam.h"
#include "lecture/tqlectureviewform.h"

#include <api/logredaction.h>
#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <engine/obsbasic.h>
#include <engine/qtdisplay.h>
#include <scenes/scenemanage.h>
#include <shell/frame/tqbasicframe.h>
#include <widgets/collpasedstackwidget.h>
#include <widgets/stylesheet.h>
#include <widgets/tqmessagebox.h>
#include <widgets/tqpopupmenubutton.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include <util/platform.h>

namespace {

const QString BeginClassBusy = QStringLiteral("BeginClass");
const QString CopyLinkBusy = QStringLiteral("CopyLinkRequest");

// Style rules select on dynamic properties and texts, which are read only at polish time.
void Repolish(QWidget *widget)
{
    widget->setStyleSheet(widget->styleSheet());
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Server texts go into boxes that render rich text: shown as they stand, never as markup.
QString PlainText(const QString &text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

} // namespace

TQLectureView::TQLectureView(OBSBasic *engine, QWidget *parent)
    : LecturePage(parent), engine(engine), stream(CreateEngineStream(engine)), ui(new Ui_TQLectureView)
{
    ui->setupUi(this);
    ui->label_network_status->hide();
    ui->pushButton_select_mode->hide();
    LoadStyleSheet(this);
    // Kept for the preview's menu; nothing shows or triggers it.
    QAction *refresh = ui->toolbar_preview_menu->addAction(tr("Refresh students speaking"));
    refresh->setVisible(false);

    ui->previewDisabledLabel->hide();
    // Device controls: the microphone and speaker buttons receive their six state images
    // (TQMicControlBtn::SetStatusPixmaps) when those buttons arrive with the device controls.

    if (engine) {
        connect(engine, &OBSBasic::CPUUsage, this, &TQLectureView::UpdateCPUUsage);
        connect(engine, &OBSBasic::StreamingInitialize, this, &TQLectureView::onStreamingInitialize);
        connect(engine, &OBSBasic::StreamingStarted, this, &TQLectureView::onStreamingStarted);
        connect(engine, &OBSBasic::StreamingStoped, this, &TQLectureView::onStreamingStoped);
        connect(engine, &OBSBasic::RecordingStarted, this, &TQLectureView::onRecordingStarted);
        connect(engine, &OBSBasic::RecordingStoped, this, &TQLectureView::onRecordingStoped);
        // Mode selection (scenes subsystem) connects SceneItemRemoved, SceneItemSelected and
        // SceneItemDeselected to RemoveSceneItem and SelectSceneItem here.
    }
    // Media wrappers (engine subsystem): outputAudio and inputAudio (AudioItemWrap) with their
    // device signals, and videoChat (VideoChatItemWrap) for the speaking student's stream.
    // Roster store (classroom subsystem): SqlUtil's openSpeaking, stopSpeaking, openVedio and
    // closeVedio go to the speaking-student slots.

    statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &TQLectureView::UpdateStatusBar);
    UpdateStatusBar();
    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    startTimer->setInterval(DefaultStartTimeoutMs);
    connect(startTimer, &QTimer::timeout, this, &TQLectureView::OnStartTimedOut);

    BuildSidePanels();

    const QList<QWidget *> hoverButtons{ui->pushButton_test, ui->pushButton_camera_select, ui->pushButton_system_voice_ctrl,
                                        ui->pushButton_input_voice_select, ui->pushButton_system_voice_select};
    for (QWidget *button : hoverButtons) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    }
    // Device controls: the three menu buttons' triggered(QString) go to CameraSelected,
    // OutputDeviceSelected and InputDeviceSelected; the chat room's Collapsed(bool) goes to
    // CollapseChatRoom once the chat room is the classroom subsystem's TQChatRoom.

    Repolish(ui->pushButton_start_stop);
    ui->label_bln->hide();
    ui->label_status->hide();
    // Device controls: the buttons' DeviceStatusUpdate relay to MicStatusUpdate and
    // VoiceStatusUpdate; checkBox_close_camera's stateChanged goes to OnCameraCheckStateChanged
    // and pushButtonDetection's clicked to Detection. Class break: pushButtonRecess's clicked
    // goes to showOrCancelRecessWidget.
    ui->pushButtonRecess->hide();   // shown once a class runs

    // Scenes subsystem: SetPreviewGlobals(preview, engine), and the preview's stretchItemEvent
    // and modeSelectRequest to the camera manager and the mode selection, once the preview is
    // the interactive BasicPreview.
}

TQLectureView::~TQLectureView()
{
    statusTimer->stop();
    startTimer->stop();
    delete ui;
    ui = nullptr;
    SceneManage::Instance()->Clear();
}

void TQLectureView::BuildSidePanels()
{
    // Class discussion: the classroom subsystem's TQChatRoom goes here, its panel's function
    // button ("发布公告") opening TQChatRoom::ShowAnnouncementEditor.
    chatRoom = new QWidget;
    chatRoom->setObjectName(QStringLiteral("chatRoom"));
    ui->widget_chat_room_stack->Init(QString::fromUtf8("课堂讨论"), chatRoom, false, QString::fromUtf8("发布公告"));

    // Camera list (CameraList, with the camera manager).
    cameraList = new QWidget;
    cameraList->setObjectName(QStringLiteral("cameraList"));
    ui->camera_list_stack->Init(QString::fromUtf8("摄像头列表"), cameraList, true, QString());
    ui->camera_list_stack->SetExpandWidth(200);
    ui->camera_list_stack->SetCollapsed(true);

    // Courseware pages, handed to the document mode; the scenes subsystem's
    // DocPageNavigationDelegate paints its items.
    pageList = new QListView;
    pageList->setObjectName(QStringLiteral("pageList"));
    pageList->setStyleSheet(QStringLiteral("background: #292929; border: none;"));
    pageList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    pageList->setSelectionMode(QAbstractItemView::SingleSelection);
    pageList->verticalScrollBar()->setStyleSheet(QStringLiteral("width: 12px;"));
    ui->document_stack->Init(QString::fromUtf8("课件列表"), pageList, true, QString());
    ui->document_stack->SetExpandWidth(220);
    ui->document_stack->SetCollapsed(true);

    // Student list (the classroom subsystem's StudentInfoList).
    studentList = new QWidget;
    studentList->setObjectName(QStringLiteral("studentList"));
    ui->student_stack->Init(QString::fromUtf8("学生列表"), studentList, true, QString());
    ui->student_stack->SetExpandWidth(250);
}

// ---- operations of the main frame -----------------------------------------------------------------

QWidget *TQLectureView::GetPreview() { return ui->preview; }

void TQLectureView::SetTitle(QString title)
{
    if (TQBasicFrame *frame = TQBasicFrame::Instance())
        frame->SetTitle(title);
}

bool TQLectureView::IsInClass() { return stream->StreamingActive(); }

bool TQLectureView::ConfirmEndClass(bool *mayLeave)
{
    if (!IsInClass()) {
        if (mayLeave)
            *mayLeave = true;
        return true;
    }
    if (mayLeave)
        *mayLeave = false;
    // An end already on its way needs no second question nor a second end-class call.
    if (CurrentClassState() == ClassButtonState::Ending)
        return false;
    const auto answer = TQMessageBox::question(nullptr, tr("Classs Over"), tr("Are you sure?"),
                                               TQMessageBox::Ok | TQMessageBox::Cancel, TQMessageBox::Ok);
    if (answer != TQMessageBox::Ok)
        return false;
    if (stream->StreamingActive())
        on_pushButton_start_stop_clicked();
    return !stream->StreamingActive();
}

void TQLectureView::PrepareExit()
{
    // Scenes subsystem: BasicPreview::ClearMode deactivates and forgets the current mode here.
    CloseDefaultCamera();
}

void TQLectureView::CloseDefaultCamera()
{
    // Camera manager (engine subsystem): CameraManage::closeDefaultCamera closes the camera of the
    // current scene's "defaultCamera" item and hides the item.
}

void TQLectureView::HideQuizPanels()
{
    if (surveyFrame)
        surveyFrame->hide();
    if (quickTestFrame)
        quickTestFrame->hide();
}

void TQLectureView::InitClassSession()
{
    const int planId = GetCurrentPlanId();
    // Message channel (classroom subsystem): on the first lesson a TQWebsocketClient (url
    // TQGlobalValue::GetWebSocketUrl, uid, token as user flag, plan id) goes into the holder and
    // SqlUtil, both roster models and the chat room are hooked to it; on later lessons the held
    // client is re-targeted (SetUserFlag, SetUserId, SetPlanId). Then the student tree view gets
    // SqlTreeModel::Instance and the client reloads (ReLoad).

    // The previous lesson's manager goes; a manager of this lesson replaces it.
    sheetMode.reset();
    const QuizFactories &quiz = GetQuizFactories();
    if (quiz.sheetMode)
        sheetMode = quiz.sheetMode(GetWebsocketClient(), planId);

    // New quiz panels over the preview. The previous lesson's panels are hidden and kept: their
    // pages may still wait for server replies.
    HideQuizPanels();
    surveyFrame = quiz.surveyFrame ? quiz.surveyFrame(ui->preview) : nullptr;
    if (surveyFrame)
        connect(surveyFrame, &QuizPanel::collpaseRequest, this, &TQLectureView::on_pushButton_InteractiveSurvey_clicked,
                Qt::UniqueConnection);
    quickTestFrame = quiz.quickTestFrame ? quiz.quickTestFrame(ui->preview) : nullptr;
    if (quickTestFrame)
        connect(quickTestFrame, &QuizPanel::collpaseRequest, this, &TQLectureView::on_pushButton_test_clicked,
                Qt::UniqueConnection);

    // Scenes subsystem: the whiteboard (doodleBoard) is wiped here once it exists.
    // Flowers: flowerCount back to 0 in the frame, the lesson's gift list requested
    // (TQHttpFnc::GetGiftList) and the client's receiveFlower connected to receivedFlower.
    // Announcements (classroom subsystem): TQChatRoom::RefreshAnnoucement.
    qCInfo(lcLecture) << "lesson set up, plan" << planId;
}

void TQLectureView::UpdateRecessLocation()
{
    const QWidget *button = ui->pushButtonRecess;
    QPoint point = button->parentWidget()->mapToGlobal(button->pos());
    point.ry() += button->height();
    emit emitChangeLocation(point);
}

void TQLectureView::resizeEvent(QResizeEvent *event)
{
    LecturePage::resizeEvent(event);
    UpdateRecessLocation();
}

void TQLectureView::AsynInitDevice()
{
    // Device and media initialisation (modes, whiteboard, camera manager, audio sources and
    // their filters) runs here on the first arrival; it comes with the scenes subsystem's modes
    // and the device controls.
}

void TQLectureView::OnWebSktDisconnected() { UpdataStatusMessage(tr("Chatting link disconnected")); }
void TQLectureView::OnWebSktReConnected() { UpdataStatusMessage(tr("Chatting link connected")); }
void TQLectureView::UpdataStatusMessage(QString msg) { ui->label_status->setText(msg); }

void TQLectureView::SetStreamForTesting(std::unique_ptr<LectureStream> replacement)
{
    if (replacement)
        stream = std::move(replacement);
}

void TQLectureView::SetStartTimeoutMs(int ms) { startTimer->setInterval(ms); }

// ---- class start and end ------------------------------------------------------------------------

ClassButtonState TQLectureView::CurrentClassState() const
{
    return StateOfStatus(ui->pushButton_start_stop->property("status").toString());
}

void TQLectureView::SetClassButtonState(ClassButtonState state)
{
    const ClassButtonLook look = LookOf(state);
    QPushButton *button = ui->pushButton_start_stop;
    button->setProperty("status", look.status);
    button->setEnabled(look.enabled);
    button->setText(look.text);
    Repolish(button);
}

// As a click: a button disabled while the class starts or ends takes no second request.
void TQLectureView::TriggerStartStopClass() { ui->pushButton_start_stop->click(); }

void TQLectureView::on_pushButton_start_stop_clicked()
{
    // libobs reports the stop before it clears the output's active flag: a click on "start class"
    // right after a stop report starts a class, it never ends the one that just ended.
    const bool streaming = stream->StreamingActive() && CurrentClassState() != ClassButtonState::NotStarted;
    if (streaming && !CanEndClass())
        return;
    ui->pushButton_start_stop->setEnabled(false);
    if (!streaming) {
        InvokeStartStreaming();
        return;
    }
    SetClassButtonState(ClassButtonState::Ending);
    EndClassOnServer();   // the class ends here even when the server call fails
    InvokeStopStreaming();
    // Roster (classroom subsystem): a speaking student (SqlUtil::GetSpeakingStudent) is told to
    // stop with SqlBaseModel::StopSpeaking here.
}

void TQLectureView::EndClassOnServer()
{
    QString error;
    TQHttpFnc::Instance()->EndClass(GetCurrentPlanId(), error);
    if (!error.isEmpty())
        TQMessageBox::warning(nullptr, tr("visiting ending_class interface failed"), PlainText(error), TQMessageBox::Ok);
}

// The engine is driven from the event loop, after the click handler (with its synchronous server
// call) has returned.
void TQLectureView::InvokeStartStreaming() { QMetaObject::invokeMethod(this, "WrapStartStreaming", Qt::QueuedConnection); }
void TQLectureView::InvokeStopStreaming() { QMetaObject::invokeMethod(this, "WrapStopStreaming", Qt::QueuedConnection); }

void TQLectureView::WrapStartStreaming()
{
    startAbandoned = false;
    const bool started = stream->StartStreaming();
    RestartLiveTime();
    statistics.ResetBandwidth(os_gettime_ns());
    if (!started) {
        qCWarning(lcLecture) << "the engine did not start the stream output";
        SetClassButtonState(ClassButtonState::NotStarted);
        UpdateStatusBar();
        TQMessageBox::warning(nullptr, tr("error"),
                              tr("The class could not go live. Check the network and the stream settings, then start the class again."),
                              TQMessageBox::Ok);
        return;
    }
    statusTimer->start(StatusIntervalMs);
    startTimer->start();
}

void TQLectureView::WrapStopStreaming()
{
    stream->StopStreaming();
    statusTimer->stop();
    UpdateStatusBar();
}

void TQLectureView::OnStartTimedOut()
{
    if (stream->StreamingActive() || CurrentClassState() != ClassButtonState::Starting)
        return;
    qCWarning(lcLecture) << "the stream output did not report started within" << startTimer->interval() << "ms; given up";
    startAbandoned = true;
    stream->StopStreaming();
    statusTimer->stop();
    UpdateStatusBar();
    SetClassButtonState(ClassButtonState::NotStarted);
    TQMessageBox::warning(nullptr, tr("error"),
                          tr("The class did not go live in time. Check the network, then start the class again."),
                          TQMessageBox::Ok);
}

void TQLectureView::onStreamingInitialize() { SetClassButtonState(ClassButtonState::Starting); }

void TQLectureView::onStreamingStarted()
{
    startTimer->stop();
    if (startAbandoned)
        return;   // its stop is on the way
    ui->label_network_status->show();
    TQHttpFnc *api = TQHttpFnc::Instance();
    if (!api->BeginRequest(BeginClassBusy))
        return;
    const QPointer<TQLectureView> self(this);
    api->BeginClass(GetCurrentPlanId(), [self](const QJsonObject &, const QString &error) {
        if (self)
            self->OnBeginClassReply(error);
        else
            TQHttpFnc::Instance()->EndRequest(BeginClassBusy);
    });
}

void TQLectureView::OnBeginClassReply(const QString &error)
{
    TQHttpFnc *api = TQHttpFnc::Instance();
    if (!error.isEmpty()) {
        qCWarning(lcLecture) << "begin class failed:" << error;
        TQMessageBox::warning(nullptr, tr("error"), PlainText(tr("Visit class interface failed ") + error), TQMessageBox::Ok);
        // A stream that stopped meanwhile reports nothing more: the button must not wait for it.
        SetClassButtonState(stream->StreamingActive() ? ClassButtonState::Running : ClassButtonState::NotStarted);
        InvokeStopStreaming();
        api->EndRequest(BeginClassBusy);
        return;
    }
    const QPointer<TQLectureView> self(this);
    api->GetPlayStream(GetCurrentPlanId(), [self](const QJsonObject &reply, const QString &playError) {
        if (self)
            self->OnPlayStreamReply(reply, playError);
        else
            TQHttpFnc::Instance()->EndRequest(BeginClassBusy);
    });
}

void TQLectureView::OnPlayStreamReply(const QJsonObject &reply, const QString &error)
{
    const int planId = GetCurrentPlanId();
    const bool streaming = stream->StreamingActive();
    if (error.isEmpty()) {
        pullAddress = MakePullAddress(TQHttpFnc::GetResultObject(reply), TQGlobalValue::GetToken(), planId);
        qCDebug(lcLecture) << "pull address" << logredaction::RedactUrl(pullAddress);
        // Speaking students (engine subsystem): videoChat->SetRtmpUrl(pullAddress) here.
        if (streaming)
            ui->pushButtonRecess->show();
    } else {
        qCWarning(lcLecture) << "play stream failed:" << error;
        TQMessageBox::warning(nullptr, QString::fromUtf8("语音聊天接口获取失败！不能语音聊天"), PlainText(error),
                              TQMessageBox::Ok);
    }
    SetClassButtonState(streaming ? ClassButtonState::Running : ClassButtonState::NotStarted);
    TQHttpFnc::Instance()->EndRequest(BeginClassBusy);
}

void TQLectureView::onStreamingStoped(int errorcode)
{
    startTimer->stop();
    ui->label_network_status->hide();
    qCInfo(lcLecture) << "stream stopped, code" << errorcode;
    const bool silent = startAbandoned;
    startAbandoned = false;
    const StreamStopNotice notice = StopNoticeFor(errorcode, CurrentClassState() == ClassButtonState::Ending);
    if (!silent && notice.kind == StreamStopNotice::Kind::AskEndClass) {
        if (TQMessageBox::information(nullptr, notice.title, notice.text, TQMessageBox::Ok | TQMessageBox::Cancel,
                                      TQMessageBox::Cancel) == TQMessageBox::Ok)
            EndClassOnServer();
    } else if (!silent && notice.kind == StreamStopNotice::Kind::Information) {
        TQMessageBox::information(nullptr, notice.title, notice.text, TQMessageBox::Ok);
    }
    SetClassButtonState(ClassButtonState::NotStarted);
    ui->pushButtonRecess->hide();
    if (ui->pushButtonRecess->text() == tr("continue"))
        emit recessOver();
    // Speaking students (engine subsystem): videoChat->DisconnectRtmp() here.
}

// ---- recording ----------------------------------------------------------------------------------

void TQLectureView::TriggerRecord() { on_pushButton_record_clicked(); }

void TQLectureView::StartOrStopRecording()
{
    if (stream->RecordingActive())
        stream->StopRecording();
    else
        stream->StartRecording();
}

void TQLectureView::on_pushButton_record_clicked()
{
    if (recording) {
        StartOrStopRecording();
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, tr("selecting saving_path failed"),
                                                             GetConfigString("SimpleOutput", "FilePath"),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        recording = false;
        ui->pushButton_record->setChecked(false);
        return;
    }
    SetConfigString("SimpleOutput", "FilePath", folder.toUtf8().constData());
    StartOrStopRecording();
}

void TQLectureView::onRecordingStarted()
{
    ui->pushButton_record->setText(tr("Stop recording"));
    Repolish(ui->pushButton_record);
    ui->label_bln->show();
    recording = true;
}

void TQLectureView::onRecordingStoped()
{
    ui->pushButton_record->setText(tr("Video recording"));
    Repolish(ui->pushButton_record);
    ui->label_bln->hide();
    recording = false;
}

// ---- watch link ---------------------------------------------------------------------------------

void TQLectureView::copyPlayLinkd()
{
    TQHttpFnc *api = TQHttpFnc::Instance();
    if (!api->BeginRequest(CopyLinkBusy))
        return;
    const int planId = GetCurrentPlanId();
    api->GetCopyUrl(planId, [planId](const QJsonObject &reply, const QString &error) {
        if (error.isEmpty()) {
            QGuiApplication::clipboard()->setText(MakeWatchLink(TQHttpFnc::GetResultObject(reply), planId),
                                                  QClipboard::Clipboard);
        } else {
            TQMessageBox::warning(nullptr, tr("error"), tr("copying starting_class link interface failed"),
                                  TQMessageBox::Ok);
        }
        TQHttpFnc::Instance()->EndRequest(CopyLinkBusy);
    });
}

// ---- quiz panels --------------------------------------------------------------------------------

bool TQLectureView::CanEndClass()
{
    if (sheetMode && sheetMode->IsQuestionPosted()) {
        TQMessageBox::information(nullptr, QString::fromUtf8("提示"),
                                  QString::fromUtf8("课堂答题正在进行中，请结束后再下课。"), TQMessageBox::Ok);
        return false;
    }
    return true;
}

bool TQLectureView::CanOpenQuiz()
{
    if (IsInClass())
        return true;
    TQMessageBox::information(nullptr, QString::fromUtf8("提示"), QString::fromUtf8("请上课后再展开答题卡功能。"),
                              TQMessageBox::Ok);
    return false;
}

// The survey and quick-test buttons are twins: an open panel disables the other button, and a
// panel hidden while its page is busy keeps it so.
void TQLectureView::ToggleQuizPanel(QuizPanel *panel, QWidget *ownButton, QWidget *otherButton)
{
    if (panel && panel->isVisible()) {
        panel->hide();
        if (panel->IsTesting())
            return;
        otherButton->setEnabled(true);
        ownButton->setProperty("progress", false);
        Repolish(ownButton);
        return;
    }
    if (!CanOpenQuiz() || !panel)
        return;
    panel->show();
    panel->raise();
    otherButton->setEnabled(false);
    ownButton->setProperty("progress", true);
    Repolish(ownButton);
}

void TQLectureView::on_pushButton_test_clicked()
{
    ToggleQuizPanel(quickTestFrame, ui->pushButton_test, ui->pushButton_InteractiveSurvey);
}

void TQLectureView::on_pushButton_InteractiveSurvey_clicked()
{
    ToggleQuizPanel(surveyFrame, ui->pushButton_InteractiveSurvey, ui->pushButton_test);
}

void TQLectureView::CollapseChatRoom(bool collapse) { chatRoom->setFixedWidth(collapse ? 30 : 325); }

// ---- status bar ---------------------------------------------------------------------------------

void TQLectureView::UpdateStatusBar()
{
    UpdateBandwidth();
    UpdateSessionTime();
    UpdateDroppedFrames();
    UpdateDeferTime();
}

void TQLectureView::UpdateCPUUsage(double d)
{
    ui->label_cpu_usage->setText(StreamStatistics::CpuText(d));
    ui->label_cpu_usage->setMinimumWidth(ui->label_cpu_usage->width());
}

void TQLectureView::UpdateBandwidth()
{
    StreamCounters counters;
    const bool streaming = stream->StreamingActive() && stream->ReadCounters(counters);
    const std::optional<double> rate = statistics.SampleBandwidth(streaming, counters.totalBytes, os_gettime_ns());
    if (rate)
        ui->label_kbps->setText(StreamStatistics::BandwidthText(*rate));
}

void TQLectureView::UpdateSessionTime()
{
    const QTime *clock = GetLiveTime();
    const qint64 seconds = stream->StreamingActive() && clock && clock->isValid() ? clock->elapsed() / 1000 : 0;
    ui->label_record_time->setText(StreamStatistics::SessionTimeText(seconds));
}

void TQLectureView::UpdateDroppedFrames()
{
    StreamCounters counters;
    if (stream->StreamingActive() && stream->ReadCounters(counters)) {
        if (counters.totalFrames == 0)
            return;
        ui->label_drop_frames->setText(StreamStatistics::DroppedFramesText(counters.framesDropped, counters.totalFrames));
        return;
    }
    ui->label_drop_frames->setText(StreamStatistics::DroppedFramesText(0, 0));
}

void TQLectureView::UpdateDeferTime()
{
    StreamCounters counters;
    const bool streaming = stream->StreamingActive() && stream->ReadCounters(counters);
    const double defer = streaming ? double(counters.deferTimeUs) / 1000000.0 : 0.0;
    ui->label_defer->setText(StreamStatistics::DeferText(defer));
    if (const char *icon = StreamStatistics::NetworkIconPath(statistics.SampleDefer(streaming, defer)))
        ui->label_network_status->setPixmap(QPixmap(QString::fromLatin1(icon)));
}

// The frame knows its lecture page only through LecturePage; the typed accessor lives with the page.
TQLectureView *TQBasicFrame::GetLectureView() const { return qobject_cast<TQLectureView *>(m_lectureView); }
