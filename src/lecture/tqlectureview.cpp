#include "lecture/tqlectureview.h"

#include "lecture/cameralist.h"
#include "lecture/classsession.h"
#include "lecture/lecturelog.h"
#include "lecture/lecturestream.h"
#include "lecture/lecturewindow.h"
#include "lecture/pushbuttonrecess.h"
#include "lecture/tqlectureviewform.h"
#include "lecture/tqmiccontrolbtn.h"
#include "lecture/tray/lectureface.h"
#include "lecture/tray/systemtraymode.h"
#include "lecture/widgetrecess.h"
#include "lecture/widgetrecesstime.h"

#include <api/sharedholders.h>
#include <chat/tqchatroom.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqltreemodel.h>
#include <classroom/studentinfolist.h>
#include <classroom/studenttreeview.h>
#include <classroom/tqwebsocketclient.h>
#include <engine/camera/cameramanage.h>
#include <engine/obsbasic.h>
#include <engine/videochatitemwrap.h>
#include <frame/tqbasicframe.h>
#include <quiz/quizseam.h>
#include <quiz/sheetmode.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/cameramode.h>
#include <scenes/modes/imode.h>
#include <scenes/modes/modeselectdialog.h>
#include <scenes/modes/monitorsharingmode.h>
#include <scenes/modes/windowmode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <scenes/documents/docpagenavigation.h>
#include <scenes/whiteboard/doodleboard.h>
#include <scenes/whiteboard/documentmode.h>
#include <widgets/collpasedstackwidget.h>
#include <widgets/placefollower.h>
#include <widgets/stylesheet.h>
#include <widgets/tqmessagebox.h>
#include <widgets/tqpopupmenubutton.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

#include <util/platform.h>

namespace {

// Style rules select on dynamic properties and texts, which are read only at polish time.
void Repolish(QWidget *widget)
{
    widget->setStyleSheet(widget->styleSheet());
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// The modes' keys in basic.ini and the titles (context TQLectureView) they are registered under.
struct ModeName {
    const char *key;
    const char *title;
};
constexpr ModeName ModeTable[] = {
    {"WINDOW_MODE", QT_TRANSLATE_NOOP("TQLectureView", "Window mode")},
    {"CAMERA_MODE", QT_TRANSLATE_NOOP("TQLectureView", "Camera mode")},
    {"DOCUMENT_MODE", QT_TRANSLATE_NOOP("TQLectureView", "Share document")},
    {"SCREEN_SHARE_MODE", QT_TRANSLATE_NOOP("TQLectureView", "Share screen")},
    {"SYSTEM_TRAY_MODE", QT_TRANSLATE_NOOP("TQLectureView", "System tray")},
};
const char *const SystemTrayModeKey = "SYSTEM_TRAY_MODE";

QString TranslatedTitle(const ModeName &name) { return TQLectureView::tr(name.title); }

// The key of a mode title, compared with the translated titles in table order; empty when none.
QString ModeKeyOf(const QString &title)
{
    for (const ModeName &name : ModeTable)
        if (title == TranslatedTitle(name))
            return QString::fromLatin1(name.key);
    return QString();
}

} // namespace

TQLectureView::TQLectureView(OBSBasic *engine, const LessonContext &services, std::unique_ptr<ClassSession> classSession,
                             QWidget *parent)
    : LecturePage(parent), engine(engine), lesson(services), session(classSession.release()), ui(new Ui_TQLectureView),
      face(new LectureFace(this, engine, this))
{
    session->setParent(this);
    session->setObjectName(QStringLiteral("classSession"));
    session->SetQuestionPosted([this] { return sheetMode && sheetMode->IsQuestionPosted(); });
    ui->setupUi(this);
    ui->label_network_status->hide();
    ui->pushButton_select_mode->hide();
    LoadStyleSheet(this);
    FitRecordButton();
    // Kept for the preview's menu; nothing shows or triggers it.
    QAction *refresh = ui->toolbar_preview_menu->addAction(tr("Refresh students speaking"));
    refresh->setVisible(false);

    ui->previewDisabledLabel->hide();
    ConnectAudioControls();

    if (engine) {
        connect(engine, &OBSBasic::CPUUsage, this, &TQLectureView::UpdateCPUUsage);
        connect(engine, &OBSBasic::SceneItemRemoved, this, &TQLectureView::RemoveSceneItem);
        connect(engine, &OBSBasic::SceneItemSelected, this, &TQLectureView::SelectSceneItem);
        connect(engine, &OBSBasic::SceneItemDeselected, this, &TQLectureView::SelectSceneItem);
    }
    ConnectSpeaking();
    ConnectFace();

    statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &TQLectureView::UpdateStatusBar);
    UpdateStatusBar();
    ConnectSession();

    BuildSidePanels();
    WatchLectureArea();

    const QList<QWidget *> hoverButtons{ui->pushButton_test, ui->pushButton_camera_select, ui->pushButton_system_voice_ctrl,
                                        ui->pushButton_input_voice_select, ui->pushButton_system_voice_select};
    for (QWidget *button : hoverButtons) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    }
    // Device controls: the three menu buttons' triggered(QString) go to CameraSelected,
    // OutputDeviceSelected and InputDeviceSelected.
    connect(chatRoom, &TQChatRoom::Collapsed, this, &TQLectureView::CollapseChatRoom);

    Repolish(ui->pushButton_start_stop);
    ui->label_bln->hide();
    ui->label_status->hide();
    ui->label_status->setStyleSheet(QStringLiteral("color: #fe8135;"));   // a warning while it shows
    // Device controls: the buttons' DeviceStatusUpdate relay to MicStatusUpdate and
    // VoiceStatusUpdate; checkBox_close_camera's stateChanged goes to OnCameraCheckStateChanged
    // and pushButtonDetection's clicked to Detection.
    connect(ui->pushButtonRecess, &QPushButton::clicked, this, &TQLectureView::showOrCancelRecessWidget);
    ui->pushButtonRecess->hide();      // shown once a class runs
    // The class break's box and countdown stand under the button wherever it goes.
    connect(new PlaceFollower(ui->pushButtonRecess, this), &PlaceFollower::PlaceChanged, this,
            &TQLectureView::UpdateRecessLocation);
    ui->label_flower_effect->hide();   // shown while a flower effect runs, not as an empty gap

    SetPreviewGlobals(ui->preview, engine);
    ui->preview->SetScenes(lesson.scenes);
    connect(ui->preview, &BasicPreview::modeSelectRequest, this, &TQLectureView::modeSelectRequest);
    // A tab bar always has a current tab, also while no mode is: a click on that tab, which
    // changes no tab, must still pick its mode.
    connect(ui->mode_tabbar, &QTabBar::tabBarClicked, this, [this](int index) {
        const QString title = ui->mode_tabbar->tabText(index);
        if (index >= 0 && index == ui->mode_tabbar->currentIndex() && title != currentModeName)
            PickMode(title);
    });

    // The media library shuts down with the application object, and a quit by signal leaves the
    // frame (and this window) standing: the scenes go first, because a capture source still alive
    // at the shutdown is destroyed after the private source it holds, and the release crashes.
    // The settings dialog goes before them, while the engine its pending edit is applied to stands
    // (the frame deletes the engine before its child windows).
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        CloseSettings();
        ReleaseAudioSources();
        ui->preview->ClearMode();
        selectedItem = OBSSceneItem();
        lastDeselectedItem = OBSSceneItem();
        lesson.scenes->Clear();
    });
}

TQLectureView::~TQLectureView()
{
    // A countdown still open tells the window when it goes: it must go while the window stands.
    qDeleteAll(findChildren<WidgetRecessTime *>(QString(), Qt::FindDirectChildrenOnly));
    statusTimer->stop();
    ReleaseAudioSources();
    delete ui;
    ui = nullptr;
    lesson.scenes->Clear();
}

void TQLectureView::BuildSidePanels()
{
    chatRoom = new TQChatRoom(lesson);
    connect(ui->widget_chat_room_stack->FunctionButton(), &QPushButton::clicked, chatRoom,
            &TQChatRoom::ShowAnnouncementEditor);
    ui->widget_chat_room_stack->Init(QString::fromUtf8("课堂讨论"), chatRoom, false, QString::fromUtf8("发布公告"));

    cameraList = new CameraList(lesson.cameras);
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
    pageList->setItemDelegate(new DocPageNavigationDelegate(pageList));
    ui->document_stack->Init(QString::fromUtf8("课件列表"), pageList, true, QString());
    ui->document_stack->SetExpandWidth(220);
    ui->document_stack->SetCollapsed(true);

    // Student list; its tree gets the roster model at every lesson set-up.
    studentList = new StudentInfoList;
    ui->student_stack->Init(QString::fromUtf8("学生列表"), studentList, true, QString());
    ui->student_stack->SetExpandWidth(250);
}

// ---- operations of the main frame -----------------------------------------------------------------

QWidget *TQLectureView::GetPreview() { return ui->preview; }

void TQLectureView::SetTitle(QString title) { emit TitleChanged(title); }

bool TQLectureView::IsInClass() { return session->InClass(); }

void TQLectureView::copyPlayLinkd() { session->RequestWatchLink(); }

bool TQLectureView::ConfirmEndClass(bool *mayLeave)
{
    return session->ConfirmLeave(mayLeave, [] {
        return TQMessageBox::question(nullptr, tr("Classs Over"), tr("Are you sure?"),
                                      TQMessageBox::Ok | TQMessageBox::Cancel, TQMessageBox::Ok) == TQMessageBox::Ok;
    });
}

void TQLectureView::PrepareExit()
{
    ui->preview->ClearMode();
    CloseDefaultCamera();
}

void TQLectureView::CloseDefaultCamera() { lesson.cameras->closeDefaultCamera(); }

void TQLectureView::HideQuizPanels()
{
    if (surveyFrame)
        surveyFrame->hide();
    if (quickTestFrame)
        quickTestFrame->hide();
    // The panels' toggles go with them: both buttons as before either panel was opened.
    for (QWidget *button : {static_cast<QWidget *>(ui->pushButton_test), static_cast<QWidget *>(ui->pushButton_InteractiveSurvey)}) {
        button->setEnabled(true);
        if (button->property("progress").toBool()) {
            button->setProperty("progress", false);
            Repolish(button);
        }
    }
}

void TQLectureView::InitClassSession()
{
    const int planId = GetCurrentPlanId();
    // The channel client is made on the first lesson (with the roster store and both roster
    // models hooked to it) and re-targeted on every later one.
    const LessonChannel channel = PrepareLessonChannel();
    if (channel.created)
        chatRoom->ConnectWebsocketClient();
    // Unique connections: the one window of a run is hooked once, whichever lesson comes first.
    connect(channel.client, &TQWebsocketClient::disconnected, this, &TQLectureView::OnWebSktDisconnected,
            Qt::UniqueConnection);
    connect(channel.client, &TQWebsocketClient::reConnected, this, &TQLectureView::OnWebSktReConnected,
            Qt::UniqueConnection);
    if (auto *students = qobject_cast<StudentInfoList *>(studentList))
        students->GetTreeView()->SetSourceModel(lesson.students);
    channel.client->ReLoad();

    // The previous lesson's manager goes; a manager of this lesson replaces it.
    sheetMode.reset();
    sheetMode = std::make_unique<SheetMode>(lesson, channel.client, planId, nullptr);
    const QuizFactories &quiz = GetQuizFactories();

    // New quiz panels over the preview. The previous lesson's panels are hidden and kept: their
    // pages may still wait for server replies.
    HideQuizPanels();
    surveyFrame = quiz.surveyFrame ? quiz.surveyFrame(ui->preview, sheetMode.get()) : nullptr;
    if (surveyFrame)
        connect(surveyFrame, &QuizPanel::collpaseRequest, this, &TQLectureView::on_pushButton_InteractiveSurvey_clicked,
                Qt::UniqueConnection);
    quickTestFrame = quiz.quickTestFrame ? quiz.quickTestFrame(ui->preview, sheetMode.get()) : nullptr;
    if (quickTestFrame)
        connect(quickTestFrame, &QuizPanel::collpaseRequest, this, &TQLectureView::on_pushButton_test_clicked,
                Qt::UniqueConnection);

    if (doodleBoard)
        doodleBoard->Clear();
    SetUpFlowersAndSpeaking(channel.client, planId);
    chatRoom->RefreshAnnoucement();
    qCInfo(lcLecture) << "lesson set up, plan" << planId;
}

void TQLectureView::UpdateRecessLocation()
{
    const QWidget *button = ui->pushButtonRecess;
    QPoint point = button->parentWidget()->mapToGlobal(button->pos());
    point.ry() += button->height();
    emit emitChangeLocation(point);
}

void TQLectureView::AsynInitDevice()
{
    CameraManage *cameras = lesson.cameras;
    if (!devicesInitialised) {
        connect(cameras, &CameraManage::cameraInited, this, &TQLectureView::CameraMangeInited, Qt::UniqueConnection);
        // A manager started before this window reports no start again.
        if (cameras->isInited())
            QMetaObject::invokeMethod(this, &TQLectureView::CameraMangeInited, Qt::QueuedConnection);
        cameras->Inited();
        QMetaObject::invokeMethod(this, "InitDevice", Qt::QueuedConnection);
        devicesInitialised = true;
    }
    cameras->openDefaultCameraLater(DefaultCameraDelayMs);
}

void TQLectureView::InitDevice()
{
    BasicPreview *preview = ui->preview;
    preview->AddMode(tr("Share screen"), new MonitorSharingMode(lesson.scenes, this));
    preview->AddMode(tr("Window mode"), new WindowMode(lesson.scenes, this));
    preview->AddMode(tr("System tray"), new SystemTrayMode(face, lesson, ui->widget_chat_room_stack, chatRoom, this));
    auto *documentMode = new DocumentMode(lesson.scenes, pageList, this);
    preview->AddMode(tr("Share document"), documentMode);
    connect(documentMode->GetDoodleBoard(), &DoodleBoard::ChangeCursorShape, this, &TQLectureView::ChangeCanvasCursor);
    preview->AddMode(tr("Camera mode"), new CameraMode(lesson.scenes, lesson.cameras, this));
    connect(preview, &BasicPreview::stretchItemEvent, lesson.cameras, &CameraManage::onStretchItemEvent,
            Qt::UniqueConnection);

    {
        const QSignalBlocker blocker(ui->mode_tabbar);
        for (const QString &title : preview->ModeNames()) {
            const int index = ui->mode_tabbar->addTab(title);
            ui->mode_tabbar->setTabToolTip(index, title);   // the whole title of a shortened tab
        }
    }
    FitLectureArea();   // the tabs' titles now ask for their room

    const QString stored = GetConfigString("Preview", "CurrentMode", "");

    // The document mode is current while the rest is built, so that the shared items land in a
    // mode's scene and follow the teacher from there. No other mode stands in for it: a mode
    // put on air by default would share what the teacher never chose.
    if (preview->HasMode(tr("Share document")))
        SelectMode(tr("Share document"));

    doodleBoard = new DoodleBoardSub(this);
    doodleBoard->AttachToCurrentScene();
    if (!ui->widget_doodle_toolbar->layout())
        new QHBoxLayout(ui->widget_doodle_toolbar);
    for (QWidget *widget : doodleBoard->ToolButtons())
        ui->widget_doodle_toolbar->layout()->addWidget(widget);
    ui->widget_doodle_toolbar->hide();
    preview->SetDoodleBoard(doodleBoard);
    connect(doodleBoard, &DoodleBoard::ChangeCursorShape, this, &TQLectureView::ChangeCanvasCursor);

    // The default camera's place; the camera manager binds the camera into it.
    defaultCameraPending = true;
    PlaceDefaultCamera();

    CreateChatVideoSource();
    CreateAudioSources();

    // The first mode: the remembered one, or the teacher's choice. The tray mode is never restored.
    const bool ask = stored.isEmpty() || stored == QLatin1String(SystemTrayModeKey) || !preview->HasMode(ModeTitle(stored));
    if (!ask) {
        QAction action(ModeTitle(stored));
        ModeSelected(&action);
        return;
    }
    QAction document(tr("Share document"));
    ModeSelected(&document);
    const QPointer<TQLectureView> self(this);
    ModeSelectDialog dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!self)
        return;
    if (accepted) {
        PickMode(ModeTitle(dialog.SelectedMode()));
        return;
    }
    QAction chosen(tr("Share document"));
    ModeSelected(&chosen);
}

// The tray mode's tools reach the window's own controls through its face.
void TQLectureView::ConnectFace()
{
    connect(face, &LectureFace::StartOrEndClass, this, &TQLectureView::TriggerStartStopClass);
    connect(face, &LectureFace::StartOrStopRecording, this, &TQLectureView::TriggerRecord);
    connect(face, &LectureFace::LeaveTrayMode, this, &TQLectureView::LeaveSystemTrayMode);
    connect(face, &LectureFace::ToggleCamera, this, &TQLectureView::ClickCameraButton);
    connect(face, &LectureFace::ShowCameraList, this, &TQLectureView::ShowCameraCtrl);
    connect(face, &LectureFace::ShowMicControl, this, &TQLectureView::ShowMicCtrl);
    connect(face, &LectureFace::ShowMicList, this, &TQLectureView::ShowMicListCtrl);
    connect(face, &LectureFace::ShowSpeakerControl, this, &TQLectureView::ShowSystemVociceCtrl);
    connect(face, &LectureFace::ShowSpeakerList, this, &TQLectureView::ShowSystemVociceListCtrl);
    connect(this, &TQLectureView::MicStatusUpdate, face, &LectureFace::MicStatusUpdate);
    connect(this, &TQLectureView::VoiceStatusUpdate, face, &LectureFace::VoiceStatusUpdate);
    connect(this, &TQLectureView::CameraStatusUpdate, face, &LectureFace::CameraStatusUpdate);
}

// The first mode's scene gets the default camera's place; later modes carry it over.
void TQLectureView::PlaceDefaultCamera()
{
    IMode *current = ui->preview->CurrentMode();
    SceneBase *scene = current ? current->GetScene() : nullptr;
    if (!defaultCameraPending || !scene)
        return;
    defaultCameraPending = false;
    if (SceneItem *camera = scene->AddItem(QStringLiteral("defaultCamera"), QString::fromUtf8("默认摄像头")))
        camera->PlaceAtTopRight();
}

void TQLectureView::OnWebSktDisconnected() { ShowChannelNotice(tr("Chatting link disconnected"), true); }
void TQLectureView::OnWebSktReConnected() { ShowChannelNotice(tr("Chatting link connected"), false); }
void TQLectureView::UpdataStatusMessage(QString msg) { ui->label_status->setText(msg); }

void TQLectureView::ShowChannelNotice(const QString &text, bool lost)
{
    UpdataStatusMessage(text);
    ui->label_status->setVisible(lost);
}

// ---- mode selection ------------------------------------------------------------------------------

QString TQLectureView::ModeTitle(const QString &key)
{
    for (const ModeName &name : ModeTable)
        if (key == QLatin1String(name.key))
            return TranslatedTitle(name);
    return tr("Share document");
}

void TQLectureView::SelectModeTab(const QString &title)
{
    for (int index = 0; index < ui->mode_tabbar->count(); ++index) {
        if (ui->mode_tabbar->tabText(index) == title) {
            ui->mode_tabbar->setCurrentIndex(index);
            return;
        }
    }
}

void TQLectureView::SelectMode(QString mode)
{
    BasicPreview *preview = ui->preview;
    if (!preview->HasMode(mode)) {
        blog(LOG_WARNING, "%s(%d)-<%s>: dont Contains this mode %s!", __FILE__, __LINE__, "TQLectureView::SelectMode",
             mode.toLocal8Bit().constData());
        return;
    }
    // First, so that the tab bar's echo of this selection selects nothing again.
    currentModeName = mode;
    const bool document = mode == tr("Share document");
    ui->pushButton_doodleBoard->setVisible(!document);
    ui->pushButton_doodleBoard->setToolTip(document ? tr("Disabled in document mode.") : tr("Doodle board"));
    if (mode != tr("System tray"))
        lastModeName = mode;

    if (document && doodleBoard && doodleBoard->IsOpen())
        on_pushButton_doodleBoard_clicked();
    const QString key = ModeKeyOf(mode);
    if (!key.isEmpty()) {
        preview->SelectMode(mode);
        SetConfigString("Preview", "CurrentMode", key.toLocal8Bit().constData());
    }

    const bool camera = key == QLatin1String("CAMERA_MODE");
    ui->checkBox_close_camera->setVisible(!camera);
    // Without a camera the arrow stays hidden, as the camera controls keep it.
    ui->pushButton_camera_select->setVisible(!camera && !lesson.cameras->cameraIdList().isEmpty());
    PlaceModeTools();
    ui->camera_list_stack->setVisible(camera);
    PlaceDefaultCamera();

    if (IMode *current = preview->CurrentMode())
        SelectModeTab(current->Name());
}

// A mode's tool widgets are the window's only while the mode is current; otherwise they have no
// parent and stay with their mode.
void TQLectureView::PlaceModeTools()
{
    QLayout *layout = ui->widget_mode_tools->layout();
    for (QWidget *tool : ui->widget_mode_tools->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        layout->removeWidget(tool);
        tool->setParent(nullptr);
        tool->hide();
    }
    IMode *current = ui->preview->CurrentMode();
    if (!current)
        return;
    for (QWidget *tool : current->ToolWidgets()) {
        if (!tool)
            continue;
        layout->addWidget(tool);
        tool->show();
    }
}

void TQLectureView::ModeSelected(QAction *action)
{
    if (action)
        SelectMode(action->text());
}

void TQLectureView::PickMode(const QString &title)
{
    if (!ui->preview->HasMode(title)) {
        AnnounceModeUnavailable(title);
        return;
    }
    SelectMode(title);
}

// From the event loop: the pick may come from inside a menu or a hot key's handler.
void TQLectureView::AnnounceModeUnavailable(const QString &title)
{
    qCWarning(lcLecture) << "mode not available:" << title << "; the current mode stays"
                         << (currentModeName.isEmpty() ? QStringLiteral("(none)") : currentModeName);
    QTimer::singleShot(0, this, [title] {
        TQMessageBox::information(nullptr, tr("Mode not available"),
                                  PlainBoxText(tr("\"%1\" is not available here. Pick another mode; until then the "
                                               "current one stays.").arg(title)),
                                  TQMessageBox::Ok);
    });
}

void TQLectureView::on_mode_tabbar_currentChanged(int index)
{
    const QString title = ui->mode_tabbar->tabText(index);
    if (title != currentModeName)
        PickMode(title);
}

void TQLectureView::modeSelectRequest(IMode *mode)
{
    if (mode)
        PickMode(mode->Name());
}

void TQLectureView::LeaveSystemTrayMode() { PickMode(lastModeName.isEmpty() ? tr("Share document") : lastModeName); }

void TQLectureView::on_pushButton_select_mode_clicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    BasicPreview *preview = ui->preview;
    QMenu menu(this);
    for (const QString &name : preview->ModeNames()) {
        QAction *action = menu.addAction(name);
        IMode *mode = preview->GetMode(name);
        action->setShortcut(mode ? mode->GetShortcut() : QKeySequence());
    }
    connect(&menu, &QMenu::triggered, this, [this](QAction *action) { PickMode(action->text()); });
    const QPoint centre = button->mapToGlobal(button->rect().center());
    const QScreen *screen = QGuiApplication::primaryScreen();
    QPoint at;
    if (screen && centre.y() > screen->geometry().height() / 2) {
        at = button->mapToGlobal(QPoint(0, 0));
        at.ry() -= menu.sizeHint().height();
    } else {
        at = button->mapToGlobal(button->rect().bottomLeft());
    }
    menu.exec(at);
}

void TQLectureView::on_pushButton_doodleBoard_clicked()
{
    // Until the whiteboard exists there is nothing to open.
    IMode *current = ui->preview->CurrentMode();
    if (!doodleBoard || (current && current->Name() == tr("Share document"))) {
        ui->pushButton_doodleBoard->setChecked(false);
        if (doodleBoard)
            doodleBoard->Close();
        return;
    }
    const bool open = !doodleBoard->IsOpen();
    ui->pushButton_doodleBoard->setChecked(open);
    if (open)
        doodleBoard->Open();
    else
        doodleBoard->Close();
    ui->widget_doodle_toolbar->setVisible(open);
}

void TQLectureView::ChangeCanvasCursor(QPixmap icon)
{
    if (icon.isNull())
        ui->preview->setCursor(Qt::ArrowCursor);
    else
        ui->preview->setCursor(QCursor(icon, -1, -1));   // hot spot at the pixmap's centre
}

void TQLectureView::SelectSceneItem(OBSScene, OBSSceneItem item, bool select)
{
    if (select) {
        selectedItem = item;
        return;
    }
    lastDeselectedItem = item;
    selectedItem = OBSSceneItem();
}

void TQLectureView::RemoveSceneItem(OBSSceneItem item)
{
    obs_source_t *source = obs_sceneitem_get_source(item);
    sourceUseCount[source] = sourceUseCount.value(source, 0) - 1;
}

void TQLectureView::on_preview_customContextMenuRequested(QPoint) {}   // a right click shows no menu

void TQLectureView::SetStudentModel(SqlBaseModel *model)
{
    if (auto *students = qobject_cast<StudentInfoList *>(studentList))
        students->GetTreeView()->SetSourceModel(model);
}

void TQLectureView::TogglePreview()
{
    obs_display_t *display = ui->preview->GetDisplay();
    const bool enable = !obs_display_enabled(display);
    obs_display_set_enabled(display, enable);
    ui->preview->setVisible(enable);
    ui->previewDisabledLabel->setVisible(!enable);
}

// ---- class start and end ------------------------------------------------------------------------

void TQLectureView::ConnectSession()
{
    connect(session, &ClassSession::StateChanged, this, &TQLectureView::ShowClassState);
    connect(session, &ClassSession::FiguresLive, this, &TQLectureView::ShowFiguresLive);
    connect(session, &ClassSession::StreamLive, ui->label_network_status, &QWidget::show);
    connect(session, &ClassSession::PullAddressReady, this, &TQLectureView::ShowPullAddress);
    connect(session, &ClassSession::StopNotice, this, &TQLectureView::ShowStopNotice);
    connect(session, &ClassSession::ClassEnded, this, &TQLectureView::ShowClassEnded);
    connect(session, &ClassSession::RecordingChanged, this, &TQLectureView::ShowRecording);
    connect(session, &ClassSession::Warning, this,
            [](const QString &title, const QString &text) { TQMessageBox::warning(nullptr, title, text, TQMessageBox::Ok); });
    connect(session, &ClassSession::Refusal, this, [](const QString &title, const QString &text) {
        TQMessageBox::information(nullptr, title, text, TQMessageBox::Ok);
    });
    connect(session, &ClassSession::BreakEnded, this, &TQLectureView::ShowBreakEnded);
    connect(session, &ClassSession::WatchLinkReady, this,
            [](const QString &link) { QGuiApplication::clipboard()->setText(link, QClipboard::Clipboard); });
}

void TQLectureView::ShowClassState(ClassButtonState state)
{
    const ClassButtonLook look = LookOf(state);
    QPushButton *button = ui->pushButton_start_stop;
    button->setProperty("status", look.status);
    button->setEnabled(look.enabled);
    button->setText(look.text);
    Repolish(button);
    // The form's 120 px hold the original font's texts; a longer state text widens the button.
    button->setMaximumWidth(qMax(120, button->sizeHint().width()));
}

// As a click: a button disabled while the class starts or ends takes no second request.
void TQLectureView::TriggerStartStopClass() { ui->pushButton_start_stop->click(); }

void TQLectureView::on_pushButton_start_stop_clicked()
{
    if (!session->MayStartOrEnd())
        return;
    ui->pushButton_start_stop->setEnabled(false);
    session->StartOrEnd();
}

void TQLectureView::ShowFiguresLive(bool live)
{
    if (live) {
        statistics.ResetBandwidth(os_gettime_ns());
        statusTimer->start(StatusIntervalMs);
        return;
    }
    statusTimer->stop();
    UpdateStatusBar();
}

void TQLectureView::ShowPullAddress(const QString &address)
{
    videoChat->SetRtmpUrl(address);
    if (session->StreamingActive())
        ui->pushButtonRecess->show();
}

void TQLectureView::ShowStopNotice(const StreamStopNotice &notice)
{
    ui->label_network_status->hide();
    if (notice.kind == StreamStopNotice::Kind::AskEndClass) {
        const QPointer<ClassSession> asking(session);   // the window may go while the box is open
        if (TQMessageBox::information(nullptr, notice.title, notice.text, TQMessageBox::Ok | TQMessageBox::Cancel,
                                      TQMessageBox::Cancel) == TQMessageBox::Ok && asking)
            asking->EndClassOnServer();
    } else {
        TQMessageBox::information(nullptr, notice.title, notice.text, TQMessageBox::Ok);
    }
}

void TQLectureView::ShowClassEnded()
{
    ui->label_network_status->hide();
    UpdateStatusBar();
    ui->pushButtonRecess->hide();
    // A minutes box left open would start a break outside any class.
    auto *box = qobject_cast<WidgetRecess *>(recessBox.data());
    if (box && box->isVisible())
        box->clickCancel();
    EndSpeaking();
}

// ---- recording ----------------------------------------------------------------------------------

void TQLectureView::TriggerRecord() { on_pushButton_record_clicked(); }

void TQLectureView::on_pushButton_record_clicked()
{
    if (session->Recording()) {
        session->StartOrStopRecording();
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, tr("selecting saving_path failed"),
                                                             GetConfigString("SimpleOutput", "FilePath"),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        ui->pushButton_record->setChecked(false);
        return;
    }
    SetConfigString("SimpleOutput", "FilePath", folder.toUtf8().constData());
    session->StartOrStopRecording();
}

// The record button is as wide as the widest text it takes, so none is cut and it keeps its width
// as they change.
void TQLectureView::FitRecordButton()
{
    QPushButton *button = ui->pushButton_record;
    button->ensurePolished();
    const QString shown = button->text();
    int widest = button->minimumWidth();
    for (const QString &text : {shown, tr("Stop recording"), tr("Video recording")}) {
        button->setText(text);
        widest = qMax(widest, button->sizeHint().width());
    }
    button->setText(shown);
    button->setMinimumWidth(widest);
    button->setMaximumWidth(qMax(button->maximumWidth(), widest));
}

// Also unchecked when the recording stopped on its own.
void TQLectureView::ShowRecording(bool on)
{
    ui->pushButton_record->setText(on ? tr("Stop recording") : tr("Video recording"));
    ui->pushButton_record->setChecked(on);
    Repolish(ui->pushButton_record);
    ui->label_bln->setVisible(on);
}

// ---- quiz panels --------------------------------------------------------------------------------

bool TQLectureView::CanEndClass() { return session->MayEndClass(); }
bool TQLectureView::CanOpenQuiz() { return session->MayOpenQuiz(); }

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
    QLabel *label = ui->label_cpu_usage;
    label->setText(StreamStatistics::CpuText(d));
    // Never narrower than before (the bar does not jitter), and wide enough for the new figure.
    label->setMinimumWidth(qMin(label->maximumWidth(), qMax(label->width(), label->sizeHint().width())));
}

void TQLectureView::UpdateBandwidth()
{
    StreamCounters counters;
    const bool streaming = session->FiguresAreLive() && session->ReadCounters(counters);
    const std::optional<double> rate = statistics.SampleBandwidth(streaming, counters.totalBytes, os_gettime_ns());
    if (rate)
        ui->label_kbps->setText(StreamStatistics::BandwidthText(*rate));
}

void TQLectureView::UpdateSessionTime()
{
    ui->label_record_time->setText(StreamStatistics::SessionTimeText(session->LiveSeconds()));
}

void TQLectureView::UpdateDroppedFrames()
{
    StreamCounters counters;
    if (session->FiguresAreLive() && session->ReadCounters(counters)) {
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
    const bool streaming = session->FiguresAreLive() && session->ReadCounters(counters);
    const double defer = streaming ? double(counters.deferTimeUs) / 1000000.0 : 0.0;
    ui->label_defer->setText(StreamStatistics::DeferText(defer));
    if (const char *icon = StreamStatistics::NetworkIconPath(statistics.SampleDefer(streaming, defer)))
        ui->label_network_status->setPixmap(QPixmap(QString::fromLatin1(icon)));
}

LecturePage *CreateLectureWindow(OBSBasic *engine, const LessonContext &lesson, std::unique_ptr<ClassSession> session)
{
    return new TQLectureView(engine, lesson, std::move(session), nullptr);
}

// The frame knows its lecture page only through LecturePage; the typed accessor lives with the page.
TQLectureView *TQBasicFrame::GetLectureView() const { return qobject_cast<TQLectureView *>(m_lectureView); }
