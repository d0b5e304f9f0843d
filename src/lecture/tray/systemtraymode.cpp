#include "lecture/tray/systemtraymode.h"

#include "lecture/tray/autohidepanel.h"
#include "lecture/tray/cropareawidget.h"
#include "lecture/tray/floatingtoolbar.h"
#include "lecture/tray/lectureface.h"
#include "lecture/tray/screencrop.h"
#include "lecture/tray/traygeometry.h"

#include <classroom/sqlutil.h>
#include <engine/obsbasic.h>
#include <obs-ext/obs-ext.h>
#include <platform/display.h>
#include <scenes/modes/capturesharingmode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <widgets/collpasedstackwidget.h>
#include <widgets/screenfit.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

const char *const TrayIconPath = ":/monitor-share/tq_lecture/monitor-share/system_tray.ico";

// The monitor the capture shows (monitor 0), against which the crop is measured.
QRect CapturedMonitor()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? QRect() : screens.first()->geometry();
}

} // namespace

SystemTrayMode::SystemTrayMode(LectureFace *face, const LessonContext &lesson, CollpasedStackWidget *sidePanel,
                               QWidget *chatRoom, QObject *parent)
    : IMode(lesson.scenes, parent), sidePanel(sidePanel), chatRoom(chatRoom), face(face), students(lesson.students)
{
    trayIcon = new QSystemTrayIcon(QIcon(QString::fromLatin1(TrayIconPath)), this);
    flickerTimer = new QTimer(this);
    SetShortcut(QKeySequence(Qt::CTRL + Qt::Key_2));
    flickerTimer->setInterval(FlickerMs);

    trayMenu = new QMenu;
    QAction *back = trayMenu->addAction(tr("Back"));
    if (face)
        connect(back, &QAction::triggered, face, &LectureFace::LeaveTrayMode);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->hide();

    cropButton = new QPushButton(QStringLiteral("Crop area"));
    cropButton->setFixedSize(35, 35);
    cropButton->setFlat(true);
    trayButton = new QPushButton(QString::fromUtf8("托盘化"));
    trayButton->setCheckable(false);
    trayButton->setToolTip(tr("%1").arg(QString::fromUtf8("托盘化")));
    trayButton->setFixedSize(35, 35);
    trayButton->setObjectName(QStringLiteral("selectMonitorPbt"));
    connect(cropButton, &QPushButton::clicked, this, &SystemTrayMode::SelectCropRect);
    RecordBarEvents();

    connect(trayIcon, &QSystemTrayIcon::activated, this, &SystemTrayMode::IconClicked);
    SqlUtil *roster = lesson.roster;
    connect(roster, &SqlUtil::studentHandsup, this, &SystemTrayMode::StudentHandsup);
    connect(roster, &SqlUtil::receiveMsg, this, &SystemTrayMode::MessageComming);
    connect(flickerTimer, &QTimer::timeout, this, &SystemTrayMode::FlickerIcon);
}

// The desktop windows are the mode's: nothing else deletes top-level widgets. The buttons belong
// to the window that placed them, if any.
SystemTrayMode::~SystemTrayMode()
{
    // The chat room is the lecture window's: it must not go with the side panel.
    if (chatRoom && sidePanel && chatRoom->window() != sidePanel->window())
        sidePanel->AddWidget(chatRoom);
    delete topPanel;   // with the tool bar and, through it, its side panel
    delete cropMarks;
    delete trayMenu;
    for (QPushButton *button : {cropButton.data(), trayButton.data()})
        if (button && !button->parent())
            delete button;
}

// The bar, its side panel with the interaction panel, and the crop marks are built when the mode
// is first entered (or a test asks for them): most lessons never enter it, and building them was a
// part of the lecture window's start.
void SystemTrayMode::BuildWindows()
{
    if (toolBar)
        return;
    toolBar = new FloatingToolBar(face, students, nullptr);
    topPanel = new AutoHidePanel(false, nullptr);
    topPanel->SetAutoCollapse(true);
    topPanel->SetContentWidget(toolBar);
    topPanel->winId();
    barWindow = topPanel->windowHandle();
    if (barWindow)
        barWindow->installEventFilter(this);
    toolBar->hide();
    PlaceTopPanel();
    // The side panel starts clear of the bar; where the teacher drags it later is theirs.
    const QRect workArea = FreeAreaOf(QGuiApplication::primaryScreen());   // without the task bar and docks
    toolBar->SidePanel()->move(PlaceTrayWindows(topPanel->size(), toolBar->SidePanel()->size(), workArea).panel);

    cropMarks = new CropAreaWidget(nullptr);
    cropMarks->hide();
    // The window manager stacks the marks when it maps them or when the teacher clicks them, both
    // after any raise of the bar that came before: the bar goes over them again then.
    cropMarks->installEventFilter(this);
    cropMarks->winId();
    if (QWindow *window = cropMarks->windowHandle())
        window->installEventFilter(this);

    connect(cropMarks, &CropAreaWidget::cropAreaChanged, this, &SystemTrayMode::AdjustCropRect);
    connect(toolBar, &FloatingToolBar::cropShareArea, this, &SystemTrayMode::SelectCropRect);
    connect(toolBar, &FloatingToolBar::cropFullArea, this, &SystemTrayMode::CropFullRect);

    // From here on the bar hears the events itself; those before it was built are told it now.
    for (const QMetaObject::Connection &connection : barRecorders)
        disconnect(connection);
    barRecorders.clear();
    for (const auto &replay : {barEvents.stream, barEvents.record, barEvents.mic, barEvents.voice, barEvents.camera})
        if (replay)
            replay(toolBar);
    barEvents = {};
}

// What the bar shows follows the engine's stream and recording and the lecture window's devices: the
// last event of each kind, kept until the bar exists (its handlers depend on nothing else).
void SystemTrayMode::RecordBarEvents()
{
    if (OBSBasic *engine = face ? face->Engine() : nullptr) {
        barRecorders << connect(engine, &OBSBasic::StreamingInitialize, this,
                                [this] { barEvents.stream = [](FloatingToolBar *bar) { bar->OnStreamingInitialize(); }; });
        barRecorders << connect(engine, &OBSBasic::StreamingStarted, this,
                                [this] { barEvents.stream = [](FloatingToolBar *bar) { bar->OnStreamingStarted(); }; });
        barRecorders << connect(engine, &OBSBasic::StreamingStoped, this, [this](int code) {
            barEvents.stream = [code](FloatingToolBar *bar) { bar->OnStreamingStoped(code); };
        });
        barRecorders << connect(engine, &OBSBasic::RecordingStarted, this,
                                [this] { barEvents.record = [](FloatingToolBar *bar) { bar->OnRecordingStarted(); }; });
        barRecorders << connect(engine, &OBSBasic::RecordingStoped, this,
                                [this] { barEvents.record = [](FloatingToolBar *bar) { bar->OnRecordingStoped(); }; });
    }
    if (face) {
        barRecorders << connect(face, &LectureFace::MicStatusUpdate, this, [this](int status) {
            barEvents.mic = [status](FloatingToolBar *bar) { bar->MicStatusUpdate(status); };
        });
        barRecorders << connect(face, &LectureFace::VoiceStatusUpdate, this, [this](int status) {
            barEvents.voice = [status](FloatingToolBar *bar) { bar->VoiceStatusUpdate(status); };
        });
        barRecorders << connect(face, &LectureFace::CameraStatusUpdate, this, [this](int status) {
            barEvents.camera = [status](FloatingToolBar *bar) { bar->CameraStatusUpdate(status); };
        });
    }
}

FloatingToolBar *SystemTrayMode::ToolBar()
{
    BuildWindows();
    return toolBar;
}

AutoHidePanel *SystemTrayMode::TopPanel()
{
    BuildWindows();
    return topPanel;
}

CropAreaWidget *SystemTrayMode::CropMarks()
{
    BuildWindows();
    return cropMarks;
}

void SystemTrayMode::PlaceTopPanel()
{
    const QRect workArea = FreeAreaOf(QGuiApplication::primaryScreen());
    topPanel->move(PlaceTrayWindows(topPanel->size(), toolBar->SidePanel()->size(), workArea).bar);
}

// ---- the scene -------------------------------------------------------------------------------------

SceneBase *SystemTrayMode::GetScene()
{
    std::optional<SceneItem *> made;
    SceneBase *scene = OneCaptureScene(Scenes(),
                                       {QStringLiteral("SSystemTray"), QString::fromUtf8("屏幕截取场景"),
                                        QStringLiteral("ISystemTray"), QString::fromUtf8("屏幕截取"), "monitor_capture"},
                                       made);
    if (!made)
        return scene;   // made before, or not at all
    item = *made;
    if (item)
        item->SetOrder(OrderMoveBottom);
    const OBSSource source = item ? item->GetSource() : OBSSource();
    cropFilter = nullptr;
    if (source) {
        OBSSourceAutoRelease filter = obs_source_create("crop_filter", "crop_filter_for_system_tray", nullptr, nullptr);
        if (filter) {
            obs_source_filter_add(source, filter);
            cropFilter = OBSGetWeakRef(filter.Get());
        }
    }
    if (item && source) {
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        const OBSSource filter = CropFilter();
        obs_properties_t *properties = filter ? obs_source_default_properties(filter) : nullptr;
        obs_data_set_int(settings, "monitor", 0);
        if (obs_property_t *monitor = properties ? obs_properties_get(properties, "monitor") : nullptr)
            obs_property_modified(monitor, settings);
        obs_source_update(source, settings);
        obs_properties_destroy(properties);
    }
    CropFullRect();
    return scene;
}

OBSSource SystemTrayMode::CropFilter() const { return OBSGetStrongRef(cropFilter); }

bool SystemTrayMode::CropValues(CropMargins *margins) const
{
    const OBSSource filter = CropFilter();
    if (!filter)
        return false;
    OBSDataAutoRelease settings = obs_source_get_settings(filter);
    margins->left = int(obs_data_get_int(settings, "left"));
    margins->top = int(obs_data_get_int(settings, "top"));
    margins->right = int(obs_data_get_int(settings, "right"));
    margins->bottom = int(obs_data_get_int(settings, "bottom"));
    return true;
}

// ---- the shared rectangle ------------------------------------------------------------------------

void SystemTrayMode::CropFullRect() { CropRect(FreeAreaOf(QGuiApplication::primaryScreen())); }

void SystemTrayMode::SelectCropRect()
{
    auto *selector = new ScreenCrop(nullptr);
    connect(selector, &ScreenCrop::RectSelected, this, &SystemTrayMode::CropRect);
    selector->show();
    selector->activateWindow();
}

void SystemTrayMode::CropRect(QRect rect)
{
    if (!CropFilter())
        return;
    AdjustCropRect(rect);
    BuildWindows();
    cropMarks->setGeometry(rect);
}

void SystemTrayMode::AdjustCropRect(QRect rect)
{
    const OBSSource filter = CropFilter();
    if (!filter)
        return;
    OBSDataAutoRelease settings = obs_source_get_settings(filter);
    obs_properties_t *properties = obs_source_default_properties(filter);
    const CropMargins margins = CropMarginsFor(rect, CapturedMonitor());
    obs_data_set_int(settings, "left", margins.left);
    obs_data_set_int(settings, "top", margins.top);
    obs_data_set_int(settings, "right", margins.right);
    obs_data_set_int(settings, "bottom", margins.bottom);
    if (obs_property_t *left = properties ? obs_properties_get(properties, "left") : nullptr)
        obs_property_modified(left, settings);
    obs_source_update(filter, settings);
    obs_properties_destroy(properties);
}

// ---- entering and leaving --------------------------------------------------------------------------

void SystemTrayMode::Activate(IMode *previous)
{
    BuildWindows();
    IMode::Activate(previous);
    EnterTray();
    trayIcon->show();
    toolBar->SetChatWidget(chatRoom);
}

int SystemTrayMode::Deactivate()
{
    LeaveTray();
    trayIcon->hide();
    if (sidePanel && chatRoom)
        sidePanel->AddWidget(chatRoom);
    return 0;
}

void SystemTrayMode::EnterTray()
{
    if (QWidget *frame = face ? face->TopWindow() : nullptr) {
        if (frame->isVisible())
            frameBefore = frame->geometry();
        frame->setVisible(false);
    }
    BuildWindows();
    PlaceTopPanel();
    barShown = true;
    topPanel->show();
    toolBar->ShowToolBar(true);
    cropMarks->show();
    CropRect(cropMarks->geometry());
}

void SystemTrayMode::LeaveTray()
{
    if (QWidget *frame = face ? face->TopWindow() : nullptr) {
        // Hidden, the window is no longer the window manager's, which places it anew when it comes
        // back unless the window names its place. A place the teacher dragged it to is known to the
        // window but was never named by it (an unchanged geometry names nothing): name it on the
        // native window, unless the window fills the screen.
        const bool filling = frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        if (!frame->isVisible() && frameBefore.isValid() && !filling) {
            frame->setGeometry(frameBefore);
            if (QWindow *window = frame->windowHandle())
                window->setGeometry(frameBefore);
        }
        frame->setVisible(true);
    }
    BuildWindows();
    topPanel->hide();
    toolBar->ShowToolBar(false);
    cropMarks->hide();
}

QList<QWidget *> SystemTrayMode::ToolWidgets() { return {cropButton.data(), trayButton.data()}; }

// ---- the preview's input: presses and the drags after them are the mode's ---------------------------

bool SystemTrayMode::mousePressEvent(QMouseEvent *)
{
    pressLatch = true;
    return true;
}

bool SystemTrayMode::mouseReleaseEvent(QMouseEvent *)
{
    if (!pressLatch)
        return false;
    pressLatch = false;
    return true;
}

bool SystemTrayMode::mouseMoveEvent(QMouseEvent *) { return pressLatch; }

bool SystemTrayMode::mouseDoubleClickEvent(QMouseEvent *) { return true; }

// ---- the tray icon ---------------------------------------------------------------------------------

void SystemTrayMode::FlickerIcon()
{
    flickerPhase = !flickerPhase;
    trayIcon->setIcon(flickerPhase ? QIcon(QString()) : QIcon(QString::fromLatin1(TrayIconPath)));
}

void SystemTrayMode::StartFlickerIcon() { flickerTimer->start(); }

void SystemTrayMode::StopFlickerIcon()
{
    flickerTimer->stop();
    trayIcon->setIcon(QIcon(QString::fromLatin1(TrayIconPath)));
    handPending = false;
    messagePending = false;
}

void SystemTrayMode::IconClicked()
{
    BuildWindows();
    if (handPending) {
        toolBar->ShowStudentList();
    } else if (messagePending) {
        toolBar->ShowChatView();
    } else {
        topPanel->SkipNextCollapse();
        topPanel->ShowPanel();
    }
    StopFlickerIcon();
}

void SystemTrayMode::StudentHandsup()
{
    StartFlickerIcon();
    handPending = true;
}

void SystemTrayMode::MessageComming()
{
    StartFlickerIcon();
    messagePending = true;
}

// The marks span the shared area and, with a compositor, take the pointer there: the bar, whose
// strip waits at the top edge, stays above them, or the pointer on it would be on the marks (the
// bar would slide away under it and could not be brought back from the edge).
// The bar asks again to stay above the normal windows once it is shown: left there, it would be
// under the marks, which kept that state, wherever it is raised to.
bool SystemTrayMode::eventFilter(QObject *watched, QEvent *event)
{
    const bool marks = cropMarks && (watched == cropMarks || watched == cropMarks->windowHandle());
    if (marks && (event->type() == QEvent::Expose || event->type() == QEvent::WindowActivate) && topPanel
        && topPanel->isVisible())
        topPanel->raise();
    // The window, not the widget: its last events may come while the widget is being destroyed.
    if (barWindow && watched == barWindow && event->type() == QEvent::Expose && barShown && barWindow->isExposed()) {
        barShown = false;
        platform::KeepAbove(barWindow);
        barWindow->raise();
    }
    return IMode::eventFilter(watched, event);
}
