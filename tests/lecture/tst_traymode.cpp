// The tray mode in the client on a desktop as teachers have it: the main frame with the real
// lecture window and libobs under Xvfb, a window manager (openbox), a tray host with a 40-pixel
// dock at the bottom (trayer) and a compositor (xcompmgr); the stand-in server for the lesson and
// its students. Entering hides the frame and shows the bar, the marks and the tray icon; a region
// chosen with the selector is what a recording shows (decoded with ffmpeg); "Full Crop", the crop
// values, leaving and coming back, the side panel dragged and docked, the icon blinking on a raised
// hand and on a student's chat message over the lesson's channel (not on the chat from before the
// teacher came, nor on the teacher's own). Screenshots of the desktop are kept as test artefacts.
#include "livelessontest.h"

#include <chat/tqchatroom.h>
#include <lessonservices.h>
#include <lecture/tqlectureview.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <engine/basicoutputhandler.h>
#include <frame/tqbasicframe.h>
#include <lecture/tray/autohidepanel.h>
#include <lecture/tray/cropareawidget.h>
#include <lecture/tray/floatingtoolbar.h>
#include <lecture/tray/interactionpanel.h>
#include <lecture/tray/lectureface.h>
#include <lecture/tray/screencrop.h>
#include <lecture/tray/systemtraymode.h>
#include <lecture/tray/traygeometry.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <widgets/translucency.h>
#include <messagerelay.h>
#include <scriptedstudent.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPropertyAnimation>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWebFrame>
#include <QWebPage>

#include <util/config-file.h>
#include <xinput.h>   // X11 headers last: they define None and Status
#include <windowwait.h>

namespace {

// Four coloured quadrants of 640 x 360 each: red, green / blue, yellow.
class Quadrants : public QWidget {
public:
    Quadrants()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(300, 200, 1280, 720);
    }
    static QColor Colour(int quadrant)
    {
        static const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 60, 220), QColor(230, 210, 30)};
        return colours[quadrant];
    }
    QRect Quadrant(int index) const
    {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        return QRect(origin + QPoint((index % 2) * 640, (index / 2) * 360), QSize(640, 360));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int i = 0; i < 4; ++i)
            painter.fillRect(QRect(QPoint((i % 2) * 640, (i / 2) * 360), QSize(640, 360)), Colour(i));
    }
};

using testsupport::Near;
constexpr int Tolerance = 40;   // per colour channel

// The tray icon's middle on the screen: Qt reports its place inside the tray host's window.
QPoint IconCentre()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible())
            return testsupport::WindowOriginOnServer(widget->winId()) + widget->rect().center();
    return QPoint(-1, -1);
}

// Clicks the blinking icon until it stands still. Half the time the blinking icon is away from the
// dock, and on a loaded machine a click can meet that gap: it is pressed again.
bool ClickBlinkingIcon(SystemTrayMode *tray)
{
    return testsupport::waitFor([tray] {
        testsupport::ClickOnServer(IconCentre());
        return testsupport::waitFor([tray] { return !tray->FlickerTimer()->isActive(); }, 2000);
    }, 20000);
}

QString Describe(const CropMargins &m) { return QString("%1 %2 %3 %4").arg(m.left).arg(m.top).arg(m.right).arg(m.bottom); }

constexpr int StudentUid = 30001;
const QString StudentToken = QStringLiteral("0a1f3");
const QString EarlyQuestion = QStringLiteral("a question from before class");

// Whether the chat room's page shows the text: the channel's reply that held it has been handled.
bool ChatShows(TQChatRoom *room, const QString &text) { return room->Page()->mainFrame()->toPlainText().contains(text); }

} // namespace

class TestTrayMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void enteringHidesTheWindowAndShowsTheTools();
    void aChosenRegionIsWhatTheStudentsSee();
    void leavingAndComingBackKeepTheRectangle();
    void theSidePanelIsDraggedAndDocks();
    void aRaisedHandMakesTheIconBlink();
    void theToolsShowWhatCameBeforeTheyWereBuilt();
    void theBarStaysUnderAPointerComingDownSlowly_data();
    void theBarStaysUnderAPointerComingDownSlowly();

private:
    QString trayTitle() const { return TQLectureView::ModeTitle("SYSTEM_TRAY_MODE"); }
    BasicPreview *preview() const { return qobject_cast<BasicPreview *>(m_view->GetPreview()); }
    QString currentMode() const { return preview()->CurrentMode() ? preview()->CurrentMode()->Name() : QString(); }
    SystemTrayMode *mode() const { return qobject_cast<SystemTrayMode *>(preview()->GetMode(trayTitle())); }
    QPushButton *barButton(const char *name) const { return mode()->ToolBar()->findChild<QPushButton *>(name); }
    CropMargins cropValues() const
    {
        CropMargins margins;
        margins.left = -1;
        mode()->CropValues(&margins);
        return margins;
    }
    void enterTray();

    std::unique_ptr<testsupport::Daemon> m_openbox;
    std::unique_ptr<testsupport::Daemon> m_trayer;
    std::unique_ptr<testsupport::Daemon> m_compositor;
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<standin::ScriptedStudent> m_student;
    QPointer<TQBasicFrame> m_frame;
    TQLectureView *m_view = nullptr;
    OBSBasic *m_engine = nullptr;
    QString m_windowMode;
};

void TestTrayMode::initTestCase()
{
    m_openbox = std::make_unique<testsupport::Daemon>("openbox", QStringList{"--sm-disable"});
    QVERIFY(m_openbox->start());
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowManagerRunning(), 10000);
    // A dock of 40 pixels along the bottom that hosts the tray icons; the window manager takes it
    // out of the work area.
    m_trayer = std::make_unique<testsupport::Daemon>(
        "trayer", QStringList{"--edge", "bottom", "--align", "center", "--widthtype", "percent", "--width", "100",
                              "--heighttype", "pixel", "--height", "40", "--SetDockType", "true", "--SetPartialStrut",
                              "true", "--expand", "false", "--transparent", "false", "--tint", "0x303030"});
    QVERIFY(m_trayer->start());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1040), 10000);
    m_compositor = std::make_unique<testsupport::Daemon>("xcompmgr", QStringList{});
    QVERIFY(m_compositor->start());
    QTRY_VERIFY_WITH_TIMEOUT(TranslucentWindowsShown(), 10000);

    m_frame = TQBasicFrame::Instance();
    QVERIFY(m_frame);
    m_view = m_frame->GetLectureView();
    m_engine = m_frame->GetBasic();
    QVERIFY(testsupport::WaitForExposed(m_frame));
    QString error;
    QVERIFY2(lecturetest::StartStandin(m_server, QString(), &error), qPrintable(error));
    SetConfigString("Preview", "CurrentMode", "WINDOW_MODE");
    // A student has asked something in the lesson's chat before the teacher comes.
    m_server->relay().postAs(StudentToken, QJsonObject{{"plan_id", lecturetest::PlanId}, {"message_type", "text"},
                                                       {"type", 1}, {"content", EarlyQuestion}});
    QVERIFY(QJsonDocument(m_server->relay().entries(lecturetest::PlanId)).toJson().contains(EarlyQuestion.toUtf8()));

    m_frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    auto *stack = m_frame->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget(), static_cast<QWidget *>(m_view), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(preview()->CurrentMode(), 10000);
    m_windowMode = TQLectureView::ModeTitle("WINDOW_MODE");
    QCOMPARE(currentMode(), m_windowMode);
    QVERIFY(mode());
    QCOMPARE(trayTitle(), QString::fromUtf8("屏幕截取模式"));
    // The chat from before the teacher came is history: shown, but nothing to blink for.
    QTRY_VERIFY_WITH_TIMEOUT(ChatShows(m_view->findChild<TQChatRoom *>(), EarlyQuestion), 20000);
    QVERIFY(!mode()->MessagePending());
    QVERIFY(!mode()->FlickerTimer()->isActive());
    // The pointer stays out of the picture (the capture shows it) and off the tools.
    QCursor::setPos(1915, 1075);
}

void TestTrayMode::cleanupTestCase()
{
    m_student.reset();
    if (m_view && currentMode() == trayTitle())
        m_view->LeaveSystemTrayMode();
    TQHttpFnc::Release();
    m_compositor.reset();
    m_trayer.reset();
    m_openbox.reset();
}

void TestTrayMode::enterTray()
{
    m_view->SelectMode(trayTitle());
    QCOMPARE(currentMode(), trayTitle());
    QTRY_VERIFY(!m_frame->isVisible());
    QTRY_VERIFY(mode()->TopPanel()->isVisible());
}

void TestTrayMode::enteringHidesTheWindowAndShowsTheTools()
{
    QVERIFY(m_frame->isVisible());
    enterTray();
    SystemTrayMode *tray = mode();
    // The bar centred at the top edge, the marks over the work area, the icon in the tray.
    QVERIFY(tray->ToolBar()->isVisible());
    QCOMPARE(tray->TopPanel()->pos(), QPoint((1920 - tray->ToolBar()->width()) / 2, 0));
    QCOMPARE(tray->ToolBar()->width(), 700);
    QVERIFY(tray->CropMarks()->isVisible());
    QCOMPARE(tray->CropMarks()->geometry(), QRect(0, 0, 1920, 1040));
    QVERIFY(tray->TrayIcon()->isVisible());
    QTRY_VERIFY(tray->TrayIcon()->geometry().isValid());
    QTRY_VERIFY(QRect(0, 1040, 1920, 40).contains(IconCentre()));   // in the dock

    // The scene: monitor 0 at the bottom, cut by the filter to the work area above the dock.
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    QCOMPARE(scene, SceneManage::Instance()->GetScene("SSystemTray"));
    QCOMPARE(scene->ItemAtIndex(0)->Name(), QString("ISystemTray"));
    OBSSource capture = scene->ItemAtIndex(0)->GetSource();
    QCOMPARE(QString(obs_source_get_id(capture)), QString("monitor_capture"));
    OBSDataAutoRelease captureSettings = obs_source_get_settings(capture);
    QCOMPARE(obs_data_get_int(captureSettings, "monitor"), 0);
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(capture, "crop_filter_for_system_tray");
    QVERIFY(filter);
    QCOMPARE(QString(obs_source_get_id(filter)), QString("crop_filter"));
    QCOMPARE(Describe(cropValues()), Describe({0, 0, 1, 41}));

    // The desktop as the teacher sees it: the bar's dark strip at the top, the dock below.
    const QPoint barPoint(tray->TopPanel()->pos() + QPoint(300, 25));
    const QImage shot = testsupport::screenshotWhen("tray-bar-and-marks", [&](const QImage &image) {
        return image.pixelColor(barPoint) == QColor("#2e3138");
    });
    QVERIFY(!shot.isNull());
    QCOMPARE(shot.pixelColor(barPoint), QColor("#2e3138"));
}

// The teacher opens the selector from the bar, drags over the green quadrant and presses OK: the
// recording shows green across the frame. "Full Crop" brings the work area back.
void TestTrayMode::aChosenRegionIsWhatTheStudentsSee()
{
    if (currentMode() != trayTitle())
        enterTray();
    Quadrants quadrants;
    quadrants.show();
    QVERIFY(testsupport::WaitForExposed(&quadrants));
    const QRect green = quadrants.Quadrant(1);
    // 16:9 like the canvas, well inside the quadrant.
    const QRect chosen(green.center() - QPoint(288, 162), QSize(576, 324));
    QVERIFY(green.contains(chosen));

    barButton("pushButton_crop")->click();
    ScreenCrop *selector = nullptr;
    QTRY_VERIFY([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<ScreenCrop *>(widget); found && found->isVisible())
                selector = found;
        return selector != nullptr;
    }());
    QVERIFY(testsupport::WaitForExposed(selector));
    QTest::mousePress(selector, Qt::LeftButton, Qt::NoModifier, chosen.topLeft());
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = chosen.topLeft() + (chosen.bottomRight() - chosen.topLeft()) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at, selector->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(selector, &move);
    }
    QTest::mouseRelease(selector, Qt::LeftButton, Qt::NoModifier, chosen.bottomRight());
    QTest::mouseClick(selector->OkButton(), Qt::LeftButton);
    QCOMPARE(mode()->CropMarks()->geometry(), chosen);
    QCOMPARE(Describe(cropValues()), Describe(CropMarginsFor(chosen, QRect(0, 0, 1920, 1080))));

    // The program output, then a recording of it.
    mediatest::Rgb seen;
    for (const QPointF &at : {QPointF(0.1, 0.1), QPointF(0.5, 0.5), QPointF(0.9, 0.9)}) {
        obs_video_info ovi = {};
        QVERIFY(obs_get_video_info(&ovi));
        const QColor want = Quadrants::Colour(1);
        QVERIFY2(mediatest::WaitForOutputPixel(int(at.x() * ovi.output_width), int(at.y() * ovi.output_height),
                                               want.red(), want.green(), want.blue(), seen),
                 qPrintable(QString("%1,%2 is %3 %4 %5").arg(at.x()).arg(at.y()).arg(seen.r).arg(seen.g).arg(seen.b)));
    }
    QTemporaryDir folder;
    config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
    QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
    QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
    m_engine->StartRecording();
    QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 10000);
    QVERIFY(mode()->ToolBar()->FlashTimer()->isActive());   // the bar's recording indicator
    obs_output_t *recorder = m_engine->Outputs()->RecordOutput();
    QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(recorder) > 45, 30000);
    m_engine->StopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 10000);
    QVERIFY(!mode()->ToolBar()->FlashTimer()->isActive());
    config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    obs_video_info ovi = {};
    QVERIFY(obs_get_video_info(&ovi));
    const QRect whole(0, 0, int(ovi.output_width), int(ovi.output_height));
    const QByteArray frame = mediatest::VideoFrameArea(folder.path() + "/" + files.first(), 1.0, whole);
    QCOMPARE(frame.size(), whole.width() * whole.height() * 3);
    for (int y = whole.height() / 10; y < whole.height(); y += whole.height() / 5) {
        for (int x = whole.width() / 10; x < whole.width(); x += whole.width() / 5) {
            const auto *pixel = reinterpret_cast<const uchar *>(frame.constData()) + (y * whole.width() + x) * 3;
            QVERIFY2(Near(QColor(pixel[0], pixel[1], pixel[2]), Quadrants::Colour(1), Tolerance),
                     qPrintable(QString("%1,%2 is %3 %4 %5").arg(x).arg(y).arg(pixel[0]).arg(pixel[1]).arg(pixel[2])));
        }
    }

    // The whole work area again: the red quadrant shows where it lies on the screen.
    barButton("pushButton_crop_full")->click();
    QCOMPARE(Describe(cropValues()), Describe({0, 0, 1, 41}));
    QCOMPARE(mode()->CropMarks()->geometry(), QRect(0, 0, 1920, 1040));
    // The 1919 x 1039 picture fitted into the output from its top left corner.
    const QPoint red = quadrants.Quadrant(0).center();
    const QColor want = Quadrants::Colour(0);
    const double scale = std::min(ovi.output_width / 1919.0, ovi.output_height / 1039.0);
    QVERIFY2(mediatest::WaitForOutputPixel(int(red.x() * scale), int(red.y() * scale), want.red(), want.green(),
                                           want.blue(), seen),
             qPrintable(QString("%1 %2 %3").arg(seen.r).arg(seen.g).arg(seen.b)));
}

// Back through the bar and through the tray menu; the rectangle and the marks come back with the mode.
void TestTrayMode::leavingAndComingBackKeepTheRectangle()
{
    if (currentMode() != trayTitle())
        enterTray();
    mode()->CropRect(QRect(100, 100, 800, 600));
    QCOMPARE(Describe(cropValues()), Describe({100, 100, 1021, 381}));

    QWidget *chatRoom = mode()->ToolBar()->Interaction()->findChild<TQChatRoom *>();
    QVERIFY(chatRoom);
    // In the bar's side panel while the mode is on.
    QCOMPARE(chatRoom->window(), static_cast<QWidget *>(mode()->ToolBar()->SidePanel()));

    barButton("pushButton_back")->click();
    QCOMPARE(currentMode(), m_windowMode);
    QTRY_VERIFY(m_frame->isVisible());
    QVERIFY(!mode()->TopPanel()->isVisible());
    QVERIFY(!mode()->CropMarks()->isVisible());
    QVERIFY(!mode()->TrayIcon()->isVisible());
    QCOMPARE(chatRoom->window(), static_cast<QWidget *>(m_frame));
    QCOMPARE(GetConfigString("Preview", "CurrentMode"), QString("WINDOW_MODE"));

    enterTray();
    QCOMPARE(mode()->CropMarks()->geometry(), QRect(100, 100, 800, 600));
    QVERIFY(mode()->CropMarks()->isVisible());
    QCOMPARE(Describe(cropValues()), Describe({100, 100, 1021, 381}));

    // "返回" in the tray icon's menu.
    QList<QAction *> actions = mode()->TrayMenu()->actions();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first()->text(), QString::fromUtf8("返回"));
    actions.first()->trigger();
    QCOMPARE(currentMode(), m_windowMode);
    QTRY_VERIFY(m_frame->isVisible());
    QVERIFY(!mode()->CropMarks()->isVisible());
}

// The side panel with the student list: dragged away from the edges it stays in view; dragged to
// the right edge it docks there and hides to a 3-pixel strip when the pointer leaves.
void TestTrayMode::theSidePanelIsDraggedAndDocks()
{
    if (currentMode() != trayTitle())
        enterTray();
    barButton("pushButton_show_student_list")->click();
    AutoHidePanel *side = mode()->ToolBar()->SidePanel();
    QTRY_VERIFY(side->isVisible());
    QVERIFY(testsupport::WaitForExposed(side));
    QCOMPARE(mode()->ToolBar()->Interaction()->CurrentIndex(), 0);
    const QImage shot = testsupport::screenshotWhen("tray-side-panel", [&](const QImage &image) {
        return image.pixelColor(side->geometry().center()) != image.pixelColor(QPoint(5, 600));
    });
    QVERIFY(!shot.isNull());

    auto drag = [&](const QPoint &from, const QPoint &to) {
        testsupport::MovePointerOnServer(from);
        QTRY_COMPARE(QCursor::pos(), from);
        testsupport::LeftButtonOnServer(true);
        for (int step = 1; step <= 8; ++step) {
            const QPoint at = from + (to - from) * step / 8;
            testsupport::MovePointerOnServer(at);
            QTRY_COMPARE(QCursor::pos(), at);
        }
        testsupport::LeftButtonOnServer(false);
    };
    // The empty part of the tab row, left of the centred tabs, is the panel's own.
    const QPoint grip(10, 14);
    QPoint start = side->pos() + grip;
    drag(start, QPoint(800, 300) + grip);
    QTRY_COMPARE_WITH_TIMEOUT(side->pos(), QPoint(800, 300), 10000);
    // The pointer leaves (twice: a skipped leave first) and the panel floats where it is.
    for (int i = 0; i < 2; ++i) {
        testsupport::MovePointerOnServer(QPoint(500, 700));
        QTRY_COMPARE(QCursor::pos(), QPoint(500, 700));
        testsupport::MovePointerOnServer(side->geometry().center());
        QTRY_COMPARE(QCursor::pos(), side->geometry().center());
    }
    testsupport::MovePointerOnServer(QPoint(500, 700));
    QTest::qWait(700);   // a slide would have ended by now
    QCOMPARE(side->pos(), QPoint(800, 300));
    QVERIFY(!side->IsCollapsed());

    // Near the right edge: it docks flush there and slides out to the strip.
    start = side->pos() + grip;
    const int width = side->width();
    drag(start, QPoint(1920 - width + 1, 300) + grip);
    QTRY_VERIFY_WITH_TIMEOUT(side->pos().x() >= 1920 - width - 3, 10000);
    testsupport::MovePointerOnServer(QPoint(500, 700));
    QTRY_VERIFY_WITH_TIMEOUT(side->IsCollapsed(), 10000);
    // The slide ends 3 pixels from the edge; a window manager may keep a little more of a window on
    // the screen (openbox sometimes keeps 31 pixels), which the strip's opacity makes invisible.
    QCOMPARE(side->SlideAnimation()->endValue().toPoint(), QPoint(1920 - 3, 300));
    QTRY_COMPARE_WITH_TIMEOUT(side->SlideAnimation()->state(), QAbstractAnimation::Stopped, 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(side->pos().y() == 300 && side->pos().x() >= 1920 - 32,
                              qPrintable(QString("at %1,%2").arg(side->pos().x()).arg(side->pos().y())), 10000);
    QTRY_VERIFY(side->windowOpacity() < 0.05);
    // Touching the strip brings it back.
    testsupport::MovePointerOnServer(QPoint(1919, 500));
    QTRY_COMPARE_WITH_TIMEOUT(side->pos(), QPoint(1920 - width, 300), 10000);
    testsupport::MovePointerOnServer(QPoint(1915, 1075));
}

// A student raises a hand: the icon goes off and on every 300 ms until it is clicked, which opens
// the student list; the student's chat message makes it blink again, and a click opens the
// discussion. The teacher's answer coming back over the channel does not.
void TestTrayMode::aRaisedHandMakesTheIconBlink()
{
    if (currentMode() != trayTitle())
        enterTray();
    SystemTrayMode *tray = mode();
    // The teacher closes the side panel with the button of the tab on view.
    if (tray->ToolBar()->SidePanel()->isVisible())
        barButton(tray->ToolBar()->Interaction()->CurrentIndex() == 0 ? "pushButton_show_student_list"
                                                                       : "pushButton_show_chat_view")
            ->click();
    QVERIFY(!tray->ToolBar()->SidePanel()->isVisible());
    QVERIFY(!tray->FlickerTimer()->isActive());
    m_student = std::make_unique<standin::ScriptedStudent>(QUrl(m_server->relay().channelUrl()), lecturetest::PlanId,
                                                           StudentUid, StudentToken);
    QSignalSpy online(m_student.get(), &standin::ScriptedStudent::online);
    m_student->comeOnline();
    QVERIFY(online.wait(10000));
    m_student->raiseHand();
    QTRY_VERIFY_WITH_TIMEOUT(tray->HandPending(), 10000);
    QVERIFY(tray->FlickerTimer()->isActive());
    QCOMPARE(tray->FlickerTimer()->interval(), 300);
    QSignalSpy ticks(tray->FlickerTimer(), &QTimer::timeout);
    QList<bool> shown;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(ticks.wait(5000));
        shown << !tray->TrayIcon()->icon().isNull();
    }
    QCOMPARE(shown[0], !shown[1]);
    QCOMPARE(shown[1], !shown[2]);
    QCOMPARE(shown[2], !shown[3]);

    // A click on the icon in the dock.
    QVERIFY(ClickBlinkingIcon(tray));
    QVERIFY(!tray->HandPending());
    QVERIFY(!tray->TrayIcon()->icon().isNull());
    AutoHidePanel *side = tray->ToolBar()->SidePanel();
    QTRY_VERIFY(side->isVisible());
    QCOMPARE(tray->ToolBar()->Interaction()->CurrentIndex(), 0);

    // The student writes in the chat: the message comes over the lesson's channel, the icon blinks,
    // and a click opens the discussion.
    m_student->chat(QStringLiteral("hello"));
    QTRY_VERIFY_WITH_TIMEOUT(tray->MessagePending(), 10000);
    QVERIFY(tray->FlickerTimer()->isActive());
    QVERIFY(!tray->HandPending());
    QVERIFY(ClickBlinkingIcon(tray));
    QVERIFY(!tray->MessagePending());
    QTRY_COMPARE(tray->ToolBar()->Interaction()->CurrentIndex(), 1);
    QVERIFY(side->isVisible());

    // The teacher answers from the bar's chat; the answer comes back over the channel and shows,
    // and the icon stays still.
    auto *room = tray->ToolBar()->Interaction()->findChild<TQChatRoom *>();
    QVERIFY(room);
    QTRY_VERIFY(ChatShows(room, QStringLiteral("hello")));
    const QString answer = QStringLiteral("an answer from the teacher");
    room->findChild<QTextEdit *>("textEdit")->setPlainText(answer);
    room->findChild<QPushButton *>("pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(ChatShows(room, answer), 10000);
    QVERIFY(!tray->MessagePending());
    QVERIFY(!tray->FlickerTimer()->isActive());
    testsupport::MovePointerOnServer(QPoint(1915, 1075));
}

// The mode's desktop windows are built when it is first entered, not with the lecture window; what
// the bar shows of the recording and the devices from before is told to it then.
void TestTrayMode::theToolsShowWhatCameBeforeTheyWereBuilt()
{
    const auto bars = [] {
        int count = 0;
        for (QWidget *widget : QApplication::allWidgets())
            count += qobject_cast<FloatingToolBar *>(widget) != nullptr;
        return count;
    };
    const int before = bars();
    LessonContext lesson = testsupport::RosterLesson();
    lesson.scenes = SceneManage::Instance();
    SystemTrayMode fresh(m_view->findChild<LectureFace *>(), lesson, nullptr, nullptr);   // as the window makes it
    QCOMPARE(bars(), before);

    QTemporaryDir folder;
    config_set_string(m_engine->Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
    QSignalSpy started(m_engine, &OBSBasic::RecordingStarted);
    QSignalSpy stopped(m_engine, &OBSBasic::RecordingStoped);
    m_engine->StartRecording();
    QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 10000);
    emit m_view->MicStatusUpdate(1);      // no microphone
    emit m_view->CameraStatusUpdate(2);   // a camera, shown

    FloatingToolBar *bar = fresh.ToolBar();
    QCOMPARE(bars(), before + 1);
    QVERIFY(bar->FlashTimer()->isActive());
    QVERIFY(!bar->findChild<QPushButton *>("pushButton_mic")->isEnabled());
    QVERIFY(bar->findChild<QPushButton *>("pushButton_mic_list")->isHidden());
    QVERIFY(bar->findChild<QPushButton *>("pushButton_camera")->isEnabled());
    QVERIFY(!bar->findChild<QPushButton *>("pushButton_camera_list")->isHidden());

    // Built, it hears them itself.
    m_engine->StopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 10000);
    config_remove_value(m_engine->Config(), "SimpleOutput", "FilePath");
    QVERIFY(!bar->FlashTimer()->isActive());
    emit m_view->MicStatusUpdate(2);
    QVERIFY(bar->findChild<QPushButton *>("pushButton_mic")->isEnabled());
}

// The teacher comes down from the top edge onto the hidden bar at a person's pace, the pointer a
// few pixels lower at each step, and clicks one of its buttons: the bar comes down and stays under
// the pointer, and the click is the button's. Each button once, at two paces.
void TestTrayMode::theBarStaysUnderAPointerComingDownSlowly_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("stepPx");
    QTest::addColumn<int>("paceMs");
    // The device buttons take clicks only with a device and their list arrows show only with more
    // than one, which this desktop lacks; the class and recording buttons start what the other
    // cases here do not expect.
    const char *const buttons[] = {"pushButton_crop", "pushButton_crop_full", "pushButton_show_student_list",
                                   "pushButton_show_chat_view", "pushButton_back"};
    for (const char *button : buttons) {
        QTest::newRow(qPrintable(QString("%1, 3 px every 150 ms").arg(button))) << QString(button) << 3 << 150;
        QTest::newRow(qPrintable(QString("%1, 1 px every 20 ms").arg(button))) << QString(button) << 1 << 20;
    }
}

void TestTrayMode::theBarStaysUnderAPointerComingDownSlowly()
{
    QFETCH(QString, button);
    QFETCH(int, stepPx);
    QFETCH(int, paceMs);
    // The mode entered afresh, as the teacher enters it: the cases before may have clicked the
    // crop marks, which the window manager then raised over the bar.
    if (currentMode() == trayTitle()) {
        m_view->LeaveSystemTrayMode();
        QTRY_VERIFY(currentMode() != trayTitle() && m_frame->isVisible());
    }
    enterTray();
    AutoHidePanel *bar = mode()->TopPanel();
    QPushButton *target = barButton(button.toLatin1().constData());
    QVERIFY(target && target->isVisible() && target->isEnabled());
    // Where the bar stands when it is down (its place on entering), and the button's middle there.
    const QPoint down((1920 - bar->width()) / 2, 0);
    const QPoint middle = down + target->mapTo(bar, target->rect().center());

    // The pointer over the bar and away: the bar hides at the top edge and the window manager has
    // it there. A slide on its way ends first: the bar may be leaving the place the pointer goes to.
    QTRY_COMPARE_WITH_TIMEOUT(bar->SlideAnimation()->state(), QAbstractAnimation::Stopped, 10000);
    if (!bar->IsCollapsed() || bar->pos() == down) {
        testsupport::MovePointerOnServer(middle);
        QTRY_COMPARE(QCursor::pos(), middle);
        QTRY_VERIFY2_WITH_TIMEOUT(!bar->IsCollapsed(),
                                  qPrintable(QString("the bar went with the pointer on it; stacked at %1, the marks at %2")
                                                 .arg(testsupport::StackingIndexOnServer(bar->winId()))
                                                 .arg(testsupport::StackingIndexOnServer(mode()->CropMarks()->winId()))),
                                  10000);
    }
    testsupport::MovePointerOnServer(QPoint(960, 700));
    QTRY_COMPARE(QCursor::pos(), QPoint(960, 700));
    QTRY_VERIFY_WITH_TIMEOUT(bar->IsCollapsed() && bar->SlideAnimation()->state() == QAbstractAnimation::Stopped, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowOriginOnServer(bar->winId()).y() < 0, 10000);

    // Down from the top edge at the row's pace. Once the bar has come down, it never slides away
    // while the pointer is on it before its countdown, after which it may go by force.
    int slidAwayAt = -1;
    bool cameDown = false;
    const auto counting = [bar] { return bar->CollapseTimer() && bar->CollapseTimer()->isActive(); };
    for (int y = 0; y <= middle.y(); y += stepPx) {
        testsupport::MovePointerOnServer(QPoint(middle.x(), y));
        QTRY_COMPARE(QCursor::pos(), QPoint(middle.x(), y));
        // The pointer pushed against the top edge until the bar answers, however busy the machine;
        // a person who sees nothing come moves off the edge and onto it again.
        if (y == 0) {
            const bool answered = testsupport::waitFor([&] {
                if (testsupport::waitFor([bar] { return !bar->IsCollapsed(); }, 3000))
                    return true;
                testsupport::MovePointerOnServer(QPoint(middle.x(), 60));
                testsupport::waitFor([middle] { return QCursor::pos() == QPoint(middle.x(), 60); }, 2000);
                testsupport::MovePointerOnServer(QPoint(middle.x(), 0));
                testsupport::waitFor([middle] { return QCursor::pos() == QPoint(middle.x(), 0); }, 2000);
                return false;
            }, 30000);
            QVERIFY2(answered, qPrintable(QString("the bar never came down from the top edge; the server has it at %1, "
                                                  "stacked at %2 (%4), the marks at %3 (%5)")
                                              .arg(testsupport::WindowOriginOnServer(bar->winId()).y())
                                              .arg(testsupport::StackingIndexOnServer(bar->winId()))
                                              .arg(testsupport::StackingIndexOnServer(mode()->CropMarks()->winId()))
                                              .arg(testsupport::WindowStatesOnServer(bar->winId()).join(' '))
                                              .arg(testsupport::WindowStatesOnServer(mode()->CropMarks()->winId()).join(' '))));
        }
        // The pace of a hand, not a wait for a result: the bar's state is read at every step.
        QElapsedTimer pace;
        pace.start();
        while (pace.elapsed() < paceMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            cameDown = cameDown || !bar->IsCollapsed();
            if (cameDown && bar->IsCollapsed() && counting() && slidAwayAt < 0)
                slidAwayAt = y;
        }
    }
    QVERIFY2(cameDown, "the bar never came down");
    QVERIFY2(slidAwayAt < 0, qPrintable(QString("the bar slid away with the pointer on it at y %1").arg(slidAwayAt)));

    // The click, with the bar down where the window manager has it. A loaded machine may have let
    // the countdown run out on the way: the pointer touches the top edge again, as a person does.
    QSignalSpy clicked(target, &QPushButton::clicked);
    const bool ready = testsupport::waitFor([&] {
        if (bar->IsCollapsed() && bar->SlideAnimation()->state() == QAbstractAnimation::Stopped) {
            testsupport::MovePointerOnServer(QPoint(middle.x(), 0));
            testsupport::waitFor([bar] { return !bar->IsCollapsed(); }, 2000);
        }
        if (QCursor::pos() != middle)
            testsupport::MovePointerOnServer(middle);
        return !bar->IsCollapsed() && bar->SlideAnimation()->state() == QAbstractAnimation::Stopped && QCursor::pos() == middle
               && testsupport::WindowOriginOnServer(bar->winId()) == down;
    }, 20000);
    QVERIFY2(ready, "the bar did not come down under the pointer");
    testsupport::ClickOnServer(middle);
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 10000);

    // What the click opened goes again: the region selector by Escape, the side panel hidden, the
    // mode entered again by the next row.
    if (button == QLatin1String("pushButton_back")) {
        QTRY_VERIFY(currentMode() != trayTitle());
        return;
    }
    QPointer<ScreenCrop> selector;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<ScreenCrop *>(widget); found && found->isVisible())
            selector = found;
    if (selector) {
        QVERIFY(testsupport::WaitForExposed(selector));
        testsupport::TypeOnServer({XK_Escape});
        QTRY_VERIFY(!selector || !selector->isVisible());   // it may delete itself
    }
    AutoHidePanel *side = mode()->ToolBar()->SidePanel();
    if (side->isVisible()) {
        side->hide();
        QTRY_VERIFY(!side->isVisible());
    }
}

VOREN_LECTURE_TEST_MAIN(TestTrayMode, lecturetest::MakeChineseFrame)
#include "tst_traymode.moc"
