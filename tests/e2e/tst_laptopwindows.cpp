// The main frame with its real pages on a laptop's screen (the size own-display.sh gives this run)
// under a window manager, in the language this run starts in (VOREN_CHECK_LANGUAGE, "en" or
// "zh_CN": the pages take their texts when they are built): the course list's calendar and
// courses, and the lecture window with its side panels closed, open, and with the class started,
// with the quiz panels and the detection assistant, read whole and fit the screen; the lecture
// window at its normal 1200x700 with every side panel open and two cameras in its camera list. The
// pictures are kept as artefacts. The detection assistant runs its one-key check to the report without devices,
// then with one test-pattern camera for the picture-quality dialog and the camera check window.
#include "lecturetest.h"

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <courses/livingcourseandteachersectionpages.h>
#include <courses/livingcourselistwidget.h>
#include <detection/dialogdetectionassistant.h>
#include <detection/dialogpicturequality.h>
#include <detection/framegrabber.h>
#include <detection/widgetcameradetection.h>
#include <detection/widgetcameradetectionout.h>
#include <detection/widgetcamerapainter.h>
#include <detection/widgeteverydetection.h>
#include <detection/widgetmicdetection.h>
#include <detection/widgetnetdetection.h>
#include <detection/widgetspeakerdetection.h>
#include <detection/widgetsystemdetection.h>
#include <engine/camera/cameramanage.h>
#include <engine/obsbasic.h>
#include <engine/qtdisplay.h>
#include <lecture/cameralist.h>
#include <lecture/classsession.h>
#include <lecture/lecturestream.h>
#include <lecture/settings/settingpanel.h>
#include <lecture/settings/settingsdialog.h>
#include <lecture/tqlectureview.h>
#include <lecture/widgetrecess.h>
#include <platform/capture/videobackend.h>
#include <programparts.h>
#include <quiz/testframe.h>
#include <quiz/testpage.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/tray/autohidepanel.h>
#include <scenes/tray/floatingtoolbar.h>
#include <scenes/tray/systemtraymode.h>
#include <screencheck.h>
#include <shell/frame/tqbasicframe.h>
#include <widgets/collpasedstackwidget.h>
#include <windowwait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <xinput.h>   // after Qt: X11's macros clash with Qt's names

namespace {

// Whether a request of that name is under way (the client runs one of each at a time).
bool pending(const QString &request)
{
    TQHttpFnc *http = TQHttpFnc::Instance();
    if (!http->BeginRequest(request))
        return true;
    http->EndRequest(request);
    return false;
}

QString checkLanguage() { return qEnvironmentVariable("VOREN_CHECK_LANGUAGE", QStringLiteral("en")); }

OBSMainWindow *MakeFrame(const QString &userName, const QString &latestVersion)
{
    static std::unique_ptr<screencheck::Language> language;
    language = std::make_unique<screencheck::Language>(checkLanguage());
    InstallProgramParts();
    return new TQBasicFrame(userName, latestVersion);
}

// The engine's stream as the window sees it: started at once, never on the wire.
class QuietStream : public LectureStream {
public:
    bool StreamingActive() const override { return m_active; }
    bool StartStreaming() override
    {
        m_active = true;
        emit StreamingInitialize();
        QMetaObject::invokeMethod(this, &LectureStream::StreamingStarted, Qt::QueuedConnection);
        return true;
    }
    void StopStreaming() override { m_active = false; }
    bool RecordingActive() const override { return false; }
    void StartRecording() override {}
    void StopRecording() override {}
    bool ReadCounters(StreamCounters &) const override { return false; }

private:
    bool m_active = false;
};

// A top-level window's place and size as the X server has it (the window manager's, whatever the
// toolkit believes).
QRect ServerGeometry(WId window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return QRect();
    QRect geometry;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes)
        && XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        geometry = QRect(x, y, attributes.width, attributes.height);
    XCloseDisplay(display);
    return geometry;
}

// The window moved and sized by another client, as the window manager does it when the teacher drags
// it: the program itself never names the place.
void PlaceOnServer(WId window, const QRect &place)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // Out of the maximised state first, as a pager asks it: the window manager keeps a maximised
    // window's place.
    XEvent state{};
    state.xclient.type = ClientMessage;
    state.xclient.window = window;
    state.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    state.xclient.format = 32;
    state.xclient.data.l[0] = 0;   // remove
    state.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    state.xclient.data.l[2] = long(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    state.xclient.data.l[3] = 2;   // from a pager
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &state);
    XMoveResizeWindow(display, window, place.x(), place.y(), unsigned(place.width()), unsigned(place.height()));
    XFlush(display);
    XCloseDisplay(display);
}

QString Describe(const QRect &r)
{
    return QStringLiteral("%1x%2%3%4").arg(r.width()).arg(r.height())
        .arg(QString::asprintf("%+d", r.x()), QString::asprintf("%+d", r.y()));
}

const char *const SidePanels[] = {"student_stack", "document_stack", "camera_list_stack", "widget_chat_room_stack"};

} // namespace

class TestLaptopWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void lectureWindow();
    void lectureDialogs();
    void quizPanels();
    void detectionWizard();
    void detectionWithCamera();
    void sourceChoices();
    void courseList();
    void regionModeGivesThePlaceBack_data();
    void regionModeGivesThePlaceBack();
    void pictureQualityLeavesTheAssistantFree();
    void regionModePanelLeavesTheBarFree();
    void quickTestHintWholeInALowWindow();
    void camerasWithEveryPanelInALowWindow();

private:
    void keep(QWidget *window, const QString &state);
    void setPanels(bool open);
    QString name() const;
    bool arrive();
    bool startClass();
    bool placeNormal(const QRect &placed);
    DialogDetectionAssistantFromTQDialog *openDetection();

    std::unique_ptr<testsupport::Daemon> m_openbox;
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    std::unique_ptr<screencheck::PictureWarnings> m_warnings;
    QPointer<TQBasicFrame> m_frame;
    TQLectureView *m_view = nullptr;
    QStringList m_findings;
};



QString TestLaptopWindows::name() const
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("laptop-%1x%2-%3").arg(screen.width()).arg(screen.height()).arg(checkLanguage());
}

void TestLaptopWindows::keep(QWidget *window, const QString &state)
{
    QStringList found = screencheck::checkAndKeep(window, name() + QLatin1Char('-') + state, *m_warnings);
    // The other windows on the screen with it: bubbles and boxes it opened beside itself (the
    // frame is checked in its own states; an open pop-up list belongs to the check).
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other != window && other != m_frame && other->isVisible() && other->windowType() != Qt::Popup)
            found << screencheck::check(other);
    }
    // The window's own rendering leaves out what native child windows (the preview) show: the
    // screen as the teacher sees it is kept beside it.
    testsupport::takeScreenshot(name() + QLatin1Char('-') + state + QStringLiteral("-screen"));
    // On the log as they are found (a failure's own message is cut short, and a later step may fail).
    for (const QString &finding : found) {
        m_findings << state + QStringLiteral(": ") + finding;
        qWarning().noquote() << "finding:" << m_findings.last();
    }
}

void TestLaptopWindows::setPanels(bool open)
{
    for (const char *name : SidePanels) {
        auto *panel = m_view->findChild<CollpasedStackWidget *>(name);
        QVERIFY2(panel, name);
        panel->SetCollapsed(!open);
    }
    for (const char *name : SidePanels) {
        auto *panel = m_view->findChild<CollpasedStackWidget *>(name);
        QTRY_COMPARE(panel->width() > CollpasedStackWidget::CollapsedWidth, open);
    }
}

void TestLaptopWindows::initTestCase()
{
    m_warnings = std::make_unique<screencheck::PictureWarnings>();
    m_openbox = std::make_unique<testsupport::Daemon>("openbox", QStringList{"--sm-disable"});
    QVERIFY(m_openbox->start());
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowManagerRunning(), 10000);
    QString error;
    QVERIFY2(lecturetest::StartStandin(m_server, "rtmp://127.0.0.1:1/live", &error), qPrintable(error));
    SetConfigString("Preview", "CurrentMode", "SCREEN_SHARE_MODE");   // no mode question on arrival
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();

    m_frame = TQBasicFrame::Instance();
    QVERIFY(m_frame);
    m_view = m_frame->GetLectureView();
    QVERIFY(m_view);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // At least the free area: a frame that cannot shrink to it is the checks' to report.
    const auto filled = [this, free] {
        return m_frame->frameGeometry().width() >= free.width() && m_frame->frameGeometry().height() >= free.height();
    };
    // The frame asked to be maximised before the window manager ran: ask again, as a start does.
    // On a loaded machine the window manager may still be taking the window over and drop the
    // ask: it is repeated until the frame fills the screen.
    QElapsedTimer clock;
    clock.start();
    do {
        m_frame->showNormal();
        m_frame->showMaximized();
        QVERIFY(testsupport::WaitForExposed(m_frame));
    } while (!QTest::qWaitFor(filled, 5000) && clock.elapsed() < 30000);
    QVERIFY(filled());
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->windowOpacity(), 1.0, 20000);   // the fade-in
}

void TestLaptopWindows::cleanupTestCase()
{
    m_boxes.reset();
    TQHttpFnc::Release();
    m_openbox.reset();
}

// The lecture window as it arrives, with every side panel closed, with every one open, and with
// the class started and every panel open.
void TestLaptopWindows::lectureWindow()
{
    m_findings.clear();
    QVERIFY(arrive());
    keep(m_frame, "lecture-arrived");
    setPanels(false);
    keep(m_frame, "lecture-panels-closed");
    setPanels(true);
    keep(m_frame, "lecture-panels-open");
    QVERIFY(startClass());
    keep(m_frame, "lecture-class-started");
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

// The lecture window's own dialogs during the class: the instant settings with each of its tabs,
// and the class-break box.
void TestLaptopWindows::lectureDialogs()
{
    m_findings.clear();
    QVERIFY(arrive() && startClass());
    auto *settings = m_view->findChild<QPushButton *>("pushButton_settings");
    QVERIFY(settings && settings->isEnabled());
    settings->click();
    QPointer<SettingsDialog> dialog = m_view->findChild<SettingsDialog *>();
    QVERIFY(dialog);
    QVERIFY(testsupport::WaitForExposed(dialog));
    QList<QPushButton *> tabs;
    for (QPushButton *tab : dialog->Panel()->findChildren<QPushButton *>())
        if (tab->property("TABSTYLE").toString() == QLatin1String("TABSTYLE"))
            tabs << tab;
    QVERIFY(!tabs.isEmpty());
    for (int i = 0; i < tabs.size(); ++i) {
        tabs.at(i)->click();
        keep(dialog, QStringLiteral("instantsettings-%1").arg(i));
    }
    dialog->reject();
    QTRY_VERIFY(!dialog || !dialog->isVisible());

    m_view->findChild<QPushButton *>("pushButtonRecess")->click();
    auto *box = m_view->findChild<WidgetRecess *>();
    QVERIFY(box);
    QVERIFY(testsupport::WaitForExposed(box));
    keep(box, "break-box");
    box->findChild<QPushButton *>("pushButtonCancle")->click();
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

// The survey and the quick-test panels over the preview during the class, each of their pages.
void TestLaptopWindows::quizPanels()
{
    m_findings.clear();
    QVERIFY(arrive() && startClass());
    for (const char *buttonName : {"pushButton_InteractiveSurvey", "pushButton_test"}) {
        auto *button = m_view->findChild<QPushButton *>(buttonName);
        QVERIFY2(button && button->isEnabled(), buttonName);
        button->click();
        TestFrame *panel = nullptr;
        for (TestFrame *frame : m_view->findChildren<TestFrame *>())
            if (frame->isVisible())
                panel = frame;
        QVERIFY2(panel, buttonName);
        const QList<QAbstractButton *> types = panel->widget_type_select->findChildren<QAbstractButton *>();
        QVERIFY(!types.isEmpty());
        for (int i = 0; i < types.size(); ++i) {
            QTest::mouseClick(types.at(i), Qt::LeftButton);
            QCOMPARE(panel->CurrentPage()->GetTypeButton(), types.at(i));
            keep(m_frame, QStringLiteral("quiz-%1-%2").arg(QString::fromLatin1(buttonName).mid(11).toLower()).arg(i));
        }
        button->click();
        QTRY_VERIFY(!panel->isVisible());
    }
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

// The detection assistant from the lecture window's button, shown (null when it did not come).
// The lecture window of the stand-in's lesson on the frame, whatever case ran before.
bool TestLaptopWindows::arrive()
{
    auto *stack = m_frame->findChild<QStackedWidget *>("stackedWidget");
    if (stack->currentWidget() != m_view)
        m_frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    return QTest::qWaitFor([this, stack] { return stack->currentWidget() == m_view && !pending("GoToCourseList"); }, 20000);
}

// The class started on the engine's quiet stream, unless it runs already.
bool TestLaptopWindows::startClass()
{
    if (m_view->IsInClass())
        return true;
    lecturetest::SessionOf(m_view)->SetStreamForTesting(std::make_unique<QuietStream>());
    auto *start = m_view->findChild<QPushButton *>("pushButton_start_stop");
    if (!start)
        return false;
    start->click();
    return QTest::qWaitFor(
        [this, start] { return m_view->IsInClass() && start->property("status").toString() == QLatin1String("end_class"); }, 20000);
}

// The frame out of its maximised state at `placed`, as the window manager has it and the toolkit
// believes it.
bool TestLaptopWindows::placeNormal(const QRect &placed)
{
    m_frame->showNormal();
    if (!QTest::qWaitFor([this] { return !m_frame->isMaximized(); }, 20000))
        return false;
    const WId id = m_frame->winId();
    // Asked again until the window manager has done it (it may still be maximising the window).
    const bool moved = QTest::qWaitFor([&] {
        if (ServerGeometry(id) == placed)
            return true;
        PlaceOnServer(id, placed);
        return false;
    }, 20000);
    if (!moved)
        qWarning().noquote() << "the window manager keeps the frame at" << Describe(ServerGeometry(id));
    return moved && QTest::qWaitFor([&] { return m_frame->geometry() == placed; }, 20000);
}

DialogDetectionAssistantFromTQDialog *TestLaptopWindows::openDetection()
{
    if (!arrive())
        return nullptr;
    m_view->findChild<QPushButton *>("pushButtonDetection")->click();
    QPointer<DialogDetectionAssistantFromTQDialog> frame = m_view->findChild<DialogDetectionAssistantFromTQDialog *>();
    if (!frame)
        return nullptr;
    frame->setProperty("lecturetestAnswered", true);   // modal: the box answerer would close it
    return testsupport::WaitForExposed(frame) ? frame.data() : nullptr;
}

// The detection assistant from the lecture window: its start page and each check's page (the
// system's and the network's with their results: no speed-test server is named, so the network
// check fails as a teacher offline sees it), then the one-key run through to the report as a
// machine without microphone, camera or sound answers it.
void TestLaptopWindows::detectionWizard()
{
    m_findings.clear();
    QPointer<DialogDetectionAssistantFromTQDialog> frame = openDetection();
    QVERIFY(frame);
    DialogDetectionAssistant *wizard = frame->Wizard();
    keep(frame, "detection-start");
    for (int page = 1; page <= 5; ++page) {
        wizard->buttonGroup->button(page)->click();
        QCOMPARE(wizard->stackedWidget->currentIndex(), page);
        if (page == 1)
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<WidgetSystemDetection *>(wizard->Page(1))->currentIndex(), 1, 20000);
        if (page == 2)
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<WidgetNetDetection *>(wizard->Page(2))->currentIndex(), 1, 60000);
        if (page == 4) {
            // The picture is libobs's to draw, on a frame of its own: the grey card of a machine
            // without a camera fills the display once drawn, to each of its corners.
            OBSQTDisplay *display = static_cast<WidgetCameraDetection *>(wizard->Page(4))->Display();
            const QRect inside = display->rect().adjusted(4, 4, -4, -4);
            const QList<QPoint> corners{inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()};
            const auto card = [display, corners](const QImage &screen) {
                for (const QPoint &corner : corners) {
                    const QColor c = screen.pixelColor(display->mapToGlobal(corner));
                    if (qAbs(c.red() - 0xE9) > 2 || qAbs(c.green() - 0xE9) > 2 || qAbs(c.blue() - 0xE9) > 2)
                        return false;
                }
                return true;
            };
            QVERIFY2(card(testsupport::screenshotWhen(name() + QStringLiteral("-detection-camera-card"), card, 60000)),
                     "the camera page's display never showed the no-camera card");
        }
        keep(frame, QStringLiteral("detection-%1").arg(page));
    }

    wizard->pushButtonFirstPage->click();
    QCOMPARE(wizard->stackedWidget->currentIndex(), 0);
    wizard->startPage->pushButtonEveryDetection->click();
    // The system and the network checks hand over by themselves.
    QTRY_COMPARE_WITH_TIMEOUT(wizard->stackedWidget->currentIndex(), 3, 60000);
    auto *mic = static_cast<WidgetMicDetection *>(wizard->Page(3));
    QTRY_VERIFY_WITH_TIMEOUT(mic->pushButtonNext->isVisible(), 20000);
    mic->pushButtonNext->click();
    QCOMPARE(wizard->stackedWidget->currentIndex(), 4);
    auto *camera = static_cast<WidgetCameraDetection *>(wizard->Page(4));
    QVERIFY(camera->pushButtonVisibleNo->isVisible());
    camera->pushButtonVisibleNo->click();
    QCOMPARE(wizard->stackedWidget->currentIndex(), 5);
    auto *speaker = static_cast<WidgetSpeakerDetection *>(wizard->Page(5));
    QVERIFY(speaker->pushButtonNo->isVisible());
    speaker->pushButtonNo->click();
    QCOMPARE(wizard->stackedWidget->currentIndex(), 6);
    QTextDocument cameraLine;   // the report's camera line is the page's answer, "not visible"
    cameraLine.setHtml(camera->ReportHtml());
    QVERIFY(!cameraLine.toPlainText().trimmed().isEmpty());
    QVERIFY(wizard->textBrowserDevice->toPlainText().contains(cameraLine.toPlainText().trimmed()));
    keep(frame, "detection-report");

    frame->findChild<QPushButton *>("btnMenu_Close")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!frame, 20000);
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

// With a camera (one test pattern, plugged while the class runs): the camera check with its
// picture, the picture-quality dialog it opens beside itself, and the camera check window that
// draws the picture without libobs.
void TestLaptopWindows::detectionWithCamera()
{
    m_findings.clear();
    QVERIFY(arrive());
    CameraManage *cameras = CameraManage::instance();
    const std::string pattern = DirectShow::PlugTestPattern(DirectShow::TestPatternSpec{});
    const auto unplug = qScopeGuard([&pattern] { DirectShow::UnplugTestPattern(pattern); });
    QTRY_VERIFY_WITH_TIMEOUT(!cameras->cameraIdList().isEmpty(), 30000);

    QPointer<DialogDetectionAssistantFromTQDialog> frame = openDetection();
    QVERIFY(frame);
    DialogDetectionAssistant *wizard = frame->Wizard();
    wizard->buttonGroup->button(4)->click();
    auto *camera = static_cast<WidgetCameraDetection *>(wizard->Page(4));
    QTRY_VERIFY_WITH_TIMEOUT(camera->Source() && camera->pushButtonPictureAdjust->isVisible(), 30000);
    keep(frame, "detection-camera-live");
    camera->pushButtonPictureAdjust->click();
    QTRY_VERIFY_WITH_TIMEOUT(camera->Dialog(), 20000);
    QPointer<DialogPictureQualityFromTQDialog> quality = camera->Dialog();
    QVERIFY(testsupport::WaitForExposed(quality));
    keep(quality, "picture-quality");
    quality->Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!quality, 20000);
    frame->findChild<QPushButton *>("btnMenu_Close")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!frame, 20000);

    // The window captures the camera itself, which streams to one capture at a time: the lecture
    // window lets it go first, as the camera check does. Its painter opens the camera once, when it
    // is made: it is made again until the camera is free.
    for (const QString &id : cameras->cameraIdList())
        cameras->closeCamera(id);
    std::unique_ptr<WidgetCameraDetectionOut> check;
    QTRY_VERIFY_WITH_TIMEOUT((check = std::make_unique<WidgetCameraDetectionOut>())->Painter()->Grabber()->IsDeviceSetup(0), 30000);
    check->SetIndex(4);
    check->Start(true);
    check->show();
    QVERIFY(testsupport::WaitForExposed(check.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!check->Painter()->CurrentFrame().isNull(), 30000);
    // The whole picture shows in the check's small place, its blue bar (the seventh of eight) too.
    int blueR, blueG, blueB;
    DirectShow::TestPatternBarColour(640 * 13 / 16, 640, blueR, blueG, blueB);
    const QImage painted = check->Painter()->grab().toImage();
    bool blueShown = false;
    for (int y = painted.height() / 8; y < painted.height() * 7 / 8 && !blueShown; y += painted.height() / 8)   // past the moving band
        for (int x = 0; x < painted.width() && !blueShown; ++x) {
            const QColor c = painted.pixelColor(x, y);
            blueShown = qAbs(c.red() - blueR) + qAbs(c.green() - blueG) + qAbs(c.blue() - blueB) < 60;
        }
    if (!blueShown) {
        m_findings << QStringLiteral("camera-check-window: the picture is cut, its right part is not shown");
        qWarning().noquote() << "finding:" << m_findings.last();
    }
    keep(check.get(), "camera-check-window");
    check->Stop(true);
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

// The choice of the window and of the screen to share, each from its mode's button over the
// preview: the dialogs are modal, and are checked here instead of answered.
void TestLaptopWindows::sourceChoices()
{
    m_findings.clear();
    QVERIFY(arrive() && startClass());
    m_boxes.reset();
    const auto answerAgain = qScopeGuard([this] { m_boxes = std::make_unique<lecturetest::BoxAnswerer>(); });
    struct Choice {
        const char *mode;
        const char *button;
        const char *state;
    };
    for (const Choice &choice : {Choice{"WINDOW_MODE", "openWndBtn", "choose-window"},
                                 Choice{"SCREEN_SHARE_MODE", "selectMonitorPbt", "choose-screen"}}) {
        m_view->SelectModeTab(TQLectureView::ModeTitle(choice.mode));
        QAbstractButton *button = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((button = m_view->findChild<QAbstractButton *>(choice.button)) && button->isVisible(), 20000);
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (seen || !modal || !modal->isVisible())
                return;
            seen = true;
            poll.stop();
            if (!testsupport::WaitForExposed(modal))
                m_findings << QStringLiteral("%1: the dialog was never drawn").arg(choice.state);
            keep(modal, QString::fromLatin1(choice.state));
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();   // the source as it was
            else
                modal->close();
        });
        poll.start(10);
        button->click();   // returns once the dialog is closed
        QVERIFY2(seen, choice.state);
    }
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

// The course list's calendar and its courses.
void TestLaptopWindows::courseList()
{
    m_findings.clear();
    m_frame->SetPage(0);
    auto *stack = m_frame->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentIndex(), 0, 20000);
    CourseListPage *page = m_frame->GetCourseListPage();
    const int asked = m_server->recorder().requestsTo("course/PlanList").size();
    page->UpdataCourseOfTeacherInfo();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->recorder().requestsTo("course/PlanList").size() > asked, 20000);
    auto *lessons = m_frame->findChild<QListWidget *>("listWidgetCalender");
    QVERIFY(lessons);
    QTRY_VERIFY_WITH_TIMEOUT(lessons->count() > 0, 20000);   // today's lessons of the stand-in
    keep(m_frame, "courses-calendar");
    auto *courses = m_frame->findChild<QPushButton *>("pushButton_courses");
    QVERIFY(courses);
    courses->click();
    auto *pages = m_frame->findChild<LivingCourseAndTeacherSectionPages *>();
    QVERIFY(pages);
    LivingCourseListWidget *list = pages->GetCourseList();
    // Its first request went out before the test's server was there: the "All" filter asks again.
    list->ClickAllCourse();
    QTRY_VERIFY_WITH_TIMEOUT(!list->IsWaiting() && list->GetCoursePans().size() >= 2, 20000);
    keep(m_frame, "courses-list");
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

// The lecture window in its normal state where the teacher left it, then the region mode (the window
// hides) and back by the bar's button: it comes back to the same place and size, and stays there
// on the course list. Without its place named, the window manager placed it anew at the left edge.
void TestLaptopWindows::regionModeGivesThePlaceBack_data()
{
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("smaller");   // than the window's normal size
    QTest::newRow("+40+50") << QPoint(40, 50) << QSize(0, 0);
    QTest::newRow("+83+34") << QPoint(83, 34) << QSize(60, 40);
    QTest::newRow("+360+190") << QPoint(360, 190) << QSize(0, 0);
}
void TestLaptopWindows::regionModeGivesThePlaceBack()
{
    QFETCH(QPoint, place);
    QFETCH(QSize, smaller);
    QVERIFY(arrive());
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    QVERIFY(preview);
    const QString region = TQLectureView::ModeTitle("SYSTEM_TRAY_MODE");
    SystemTrayMode *mode = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(mode = qobject_cast<SystemTrayMode *>(preview->GetMode(region)), 20000);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const auto modeName = [preview] { return preview->CurrentMode() ? preview->CurrentMode()->Name() : QString(); };
    const auto maximiseAgain = qScopeGuard([this, free, modeName, region] {
        if (modeName() == region)
            m_view->LeaveSystemTrayMode();
        m_frame->showMaximized();
        if (!QTest::qWaitFor([this, free] { return m_frame->frameGeometry().size() == free.size(); }, 20000))
            qWarning("the lecture window was not maximised again");
    });
    m_frame->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isMaximized(), 20000);
    const WId id = m_frame->winId();
    // Inside the screen's free area, no larger than the window opens.
    const QSize size = QSize(1200, 700).boundedTo(free.size() - QSize(place.x(), place.y())) - smaller;
    const QRect placed(place, size.expandedTo(m_frame->minimumSize()));
    // Asked again until the window manager has done it (it may still be maximising the window).
    QVERIFY2(QTest::qWaitFor([&] {
                 if (ServerGeometry(id) == placed)
                     return true;
                 PlaceOnServer(id, placed);
                 return false;
             }, 20000),
             qPrintable(Describe(ServerGeometry(id))));
    QTRY_COMPARE_WITH_TIMEOUT(Describe(m_frame->geometry()), Describe(placed), 20000);

    m_view->SelectMode(region);
    QCOMPARE(modeName(), region);
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isVisible() && !testsupport::ViewableOnServer(id), 20000);
    QTRY_VERIFY(mode->TopPanel()->isVisible());
    auto *back = mode->ToolBar()->findChild<QPushButton *>("pushButton_back");
    QVERIFY(back);
    back->click();
    QVERIFY(modeName() != region);
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->isVisible() && testsupport::ViewableOnServer(id), 20000);
    // The window manager has placed it once it answers a later request.
    QVERIFY(testsupport::WindowManagerAnswerMs(20000) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(Describe(ServerGeometry(id)), Describe(placed), 20000);
    QVERIFY(testsupport::WaitForExposed(m_frame));
    QCOMPARE(Describe(m_frame->geometry()), Describe(placed));
    // Drawn there, as the teacher sees it: its title bar along the top of that place.
    const QPoint titleBar = placed.topLeft() + QPoint(200, 20);
    const QImage shot = testsupport::screenshotWhen(
        name() + QStringLiteral("-region-mode-left") + QTest::currentDataTag(),
        [titleBar](const QImage &screen) { return screen.pixelColor(titleBar) == QColor("#292929"); }, 20000);
    QCOMPARE(shot.pixelColor(titleBar), QColor("#292929"));

    // Out of the lesson, on the course list.
    m_frame->SetPage(0);
    auto *stack = m_frame->findChild<QStackedWidget *>("stackedWidget");
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentIndex(), 0, 20000);
    QVERIFY(testsupport::WindowManagerAnswerMs(20000) >= 0);
    QCOMPARE(Describe(ServerGeometry(id)), Describe(placed));
}

// The picture-quality dialog from the camera check opens where it hides none of the assistant,
// inside the screen's free area: on a laptop's screen there is no room to the assistant's right,
// and fitted into the screen it lay over it.
void TestLaptopWindows::pictureQualityLeavesTheAssistantFree()
{
    QVERIFY(arrive());
    CameraManage *cameras = CameraManage::instance();
    const std::string pattern = DirectShow::PlugTestPattern(DirectShow::TestPatternSpec{});
    const auto unplug = qScopeGuard([&pattern] { DirectShow::UnplugTestPattern(pattern); });
    QTRY_VERIFY_WITH_TIMEOUT(!cameras->cameraIdList().isEmpty(), 30000);

    QPointer<DialogDetectionAssistantFromTQDialog> frame = openDetection();
    QVERIFY(frame);
    const auto close = qScopeGuard([&frame] {
        if (frame)
            frame->findChild<QPushButton *>("btnMenu_Close")->click();
    });
    DialogDetectionAssistant *wizard = frame->Wizard();
    wizard->buttonGroup->button(4)->click();
    auto *camera = static_cast<WidgetCameraDetection *>(wizard->Page(4));
    QTRY_VERIFY_WITH_TIMEOUT(camera->Source() && camera->pushButtonPictureAdjust->isVisible(), 30000);
    camera->pushButtonPictureAdjust->click();
    QTRY_VERIFY_WITH_TIMEOUT(camera->Dialog(), 20000);
    QPointer<DialogPictureQualityFromTQDialog> quality = camera->Dialog();
    QVERIFY(testsupport::WaitForExposed(quality));
    // As the X server shows them, once the window manager has placed them where they asked.
    QVERIFY(testsupport::WindowManagerAnswerMs(20000) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(ServerGeometry(frame->winId()) == frame->frameGeometry()
                                 && ServerGeometry(quality->winId()) == quality->frameGeometry(), 20000);
    const QRect assistant = ServerGeometry(frame->winId());
    const QRect placed = ServerGeometry(quality->winId());
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const QString where = QStringLiteral("assistant %1, picture quality %2, free area %3")
                              .arg(Describe(assistant), Describe(placed), Describe(free));
    qInfo().noquote() << where;
    testsupport::takeScreenshot(name() + QStringLiteral("-picture-quality-placed"));
    QVERIFY2(free.contains(placed), qPrintable(where));
    QVERIFY2(!placed.intersects(assistant), qPrintable(where));
    quality->Cancel();
    QTRY_VERIFY_WITH_TIMEOUT(!quality, 20000);
}

// In the region mode the student list and the discussion open beside the tool bar, not over it: on
// a 1280 pixels wide screen the panel at the right edge lay over the bar's back button.
void TestLaptopWindows::regionModePanelLeavesTheBarFree()
{
    QVERIFY(arrive());
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    QVERIFY(preview);
    const QString region = TQLectureView::ModeTitle("SYSTEM_TRAY_MODE");
    SystemTrayMode *mode = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(mode = qobject_cast<SystemTrayMode *>(preview->GetMode(region)), 20000);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const auto leave = qScopeGuard([this, preview, region, free] {
        if (preview->CurrentMode() && preview->CurrentMode()->Name() == region)
            m_view->LeaveSystemTrayMode();
        m_frame->showMaximized();
        if (!QTest::qWaitFor([this, free] { return m_frame->frameGeometry().size() == free.size(); }, 20000))
            qWarning("the lecture window was not maximised again");
    });
    AutoHidePanel *bar = mode->TopPanel();
    AutoHidePanel *side = mode->ToolBar()->SidePanel();
    auto *back = mode->ToolBar()->findChild<QPushButton *>("pushButton_back");
    QVERIFY(back);
    // The first entry and a later one (the bar laid out once already).
    for (int entry = 1; entry <= 2; ++entry) {
        m_view->SelectMode(region);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 20000);
        for (const char *button : {"pushButton_show_student_list", "pushButton_show_chat_view"}) {
            bar->ShowPanel();
            mode->ToolBar()->findChild<QPushButton *>(button)->click();
            QTRY_VERIFY_WITH_TIMEOUT(side->isVisible() && testsupport::ViewableOnServer(side->winId()), 20000);
            side->ShowPanel();
            // Both slid in and where the X server shows them (the bar slides away again after a while:
            // it is called back until both stand still in view).
            QRect barPlace, sidePlace;
            QVERIFY2(QTest::qWaitFor([&] {
                         if (bar->IsCollapsed())
                             bar->ShowPanel();
                         if (side->IsCollapsed())
                             side->ShowPanel();
                         if (bar->SlideAnimation()->state() == QAbstractAnimation::Running
                             || side->SlideAnimation()->state() == QAbstractAnimation::Running)
                             return false;
                         barPlace = ServerGeometry(bar->winId());
                         sidePlace = ServerGeometry(side->winId());
                         return !bar->IsCollapsed() && !side->IsCollapsed() && barPlace == bar->frameGeometry()
                             && sidePlace == side->frameGeometry();
                     }, 20000),
                     qPrintable(Describe(barPlace) + QLatin1Char(' ') + Describe(sidePlace)));
            const QRect backPlace(back->mapTo(bar, QPoint()) + barPlace.topLeft(), back->size());
            const QString where = QStringLiteral("entry %1, %2: bar %3, back %4, panel %5, free area %6")
                                      .arg(entry)
                                      .arg(QLatin1String(button), Describe(barPlace), Describe(backPlace),
                                           Describe(sidePlace), Describe(free));
            qInfo().noquote() << where;
            // Kept once the panel is drawn, as the teacher sees the two side by side.
            const QPoint inPanel = sidePlace.center();
            const QString shot = name() + QStringLiteral("-region-mode-%1-").arg(entry) + QLatin1String(button).mid(16);
            testsupport::screenshotWhen(
                shot, [inPanel](const QImage &screen) { return screen.pixelColor(inPanel) != Qt::black; }, 10000);
            QVERIFY2(!sidePlace.intersects(barPlace), qPrintable(where));
            QVERIFY2(free.contains(backPlace) && free.contains(sidePlace), qPrintable(where));
            const QStringList found = screencheck::check(bar);
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        }
        back->click();
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible() && m_frame->isVisible(), 20000);
    }
}

// The quick-test panel in the lecture window at 1200x700 (not maximised) with the side panels open:
// its hint line under the question shows whole, not cut by the panel's lower edge.
void TestLaptopWindows::quickTestHintWholeInALowWindow()
{
    QVERIFY(arrive() && startClass());
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const auto maximiseAgain = qScopeGuard([this, free] {
        m_frame->showMaximized();
        if (!QTest::qWaitFor([this, free] { return m_frame->frameGeometry().size() == free.size(); }, 20000))
            qWarning("the lecture window was not maximised again");
    });
    QVERIFY(placeNormal(QRect(QPoint(20, 20), QSize(1200, 700))));
    setPanels(true);

    auto *button = m_view->findChild<QPushButton *>("pushButton_test");
    QVERIFY(button && button->isEnabled());
    button->click();
    const auto close = qScopeGuard([button] { button->click(); });
    TestFrame *panel = nullptr;
    for (TestFrame *frame : m_view->findChildren<TestFrame *>())
        if (frame->isVisible())
            panel = frame;
    QVERIFY(panel);
    QLabel *hint = nullptr;
    for (QLabel *label : panel->findChildren<QLabel *>("label_3"))
        if (label->isVisible())
            hint = label;
    QVERIFY(hint);
    // Whole once the panel's layout has settled: every pixel of the line is inside what its parents
    // show, and on the screen's free area.
    const auto onScreen = [hint] { return QRect(hint->mapToGlobal(QPoint()), hint->size()); };
    const auto whole = [hint, onScreen, free] {
        return hint->visibleRegion() == QRegion(hint->rect()) && free.contains(onScreen());
    };
    (void)QTest::qWaitFor(whole, 5000);   // checked below, after the screenshot
    const QString where = QStringLiteral("hint %1, shown %2 of it")
                              .arg(Describe(onScreen()), Describe(hint->visibleRegion().boundingRect()));
    keep(m_frame, QStringLiteral("quicktest-1200x700"));
    QVERIFY2(whole(), qPrintable(where));
}

// The lecture window at 1200x700 (not maximised) in the camera mode with two cameras and every side
// panel open, before the class and during it: the cameras' names show whole in their list, without
// a sideways scroll bar, and the mode tabs keep their whole titles (on a row of their own when one
// row cannot hold them beside the class buttons).
void TestLaptopWindows::camerasWithEveryPanelInALowWindow()
{
    m_findings.clear();
    QVERIFY(arrive());
    CameraManage *cameras = CameraManage::instance();
    std::vector<std::string> plugged;
    const auto unplug = qScopeGuard([&plugged] {
        for (const std::string &id : plugged)
            DirectShow::UnplugTestPattern(id);
    });
    for (int i = 1; i <= 2; ++i) {
        DirectShow::TestPatternSpec spec;
        spec.name = "Voren Test Pattern " + std::to_string(i);
        plugged.push_back(DirectShow::PlugTestPattern(spec));
    }
    QTRY_COMPARE_WITH_TIMEOUT(cameras->cameraIdList().size(), 2, 30000);
    const QString share = TQLectureView::ModeTitle("SCREEN_SHARE_MODE");
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    const auto restore = qScopeGuard([this, free, share] {
        m_view->SelectMode(share);
        m_frame->showMaximized();
        if (!QTest::qWaitFor([this, free] { return m_frame->frameGeometry().size() == free.size(); }, 20000))
            qWarning("the lecture window was not maximised again");
    });
    m_view->SelectMode(TQLectureView::ModeTitle("CAMERA_MODE"));
    QVERIFY(placeNormal(QRect(QPoint(20, 20), QSize(1200, 700))));
    setPanels(true);
    auto *list = m_view->findChild<CameraList *>();
    QVERIFY(list);
    QTRY_COMPARE_WITH_TIMEOUT(list->majorItems().size() + list->subItems().size(), 2, 20000);
    QTRY_VERIFY(list->isVisible());
    // Where the four panels cannot all stand beside the tabs' own row, the one opened longest ago
    // closes; the camera list, opened just now, stays.
    auto *cameraPanel = m_view->findChild<CollpasedStackWidget *>(QStringLiteral("camera_list_stack"));
    QVERIFY(cameraPanel);
    QTRY_VERIFY(cameraPanel->width() > CollpasedStackWidget::CollapsedWidth);
    keep(m_frame, QStringLiteral("lecture-1200x700-cameras"));
    QVERIFY(startClass());   // the head's wider class buttons
    keep(m_frame, QStringLiteral("lecture-1200x700-cameras-class-started"));
    QVERIFY2(m_findings.isEmpty(), qPrintable(QStringLiteral("%1 finding(s) on the log").arg(m_findings.size())));
}

VOREN_LECTURE_TEST_MAIN(TestLaptopWindows, MakeFrame)
#include "tst_laptopwindows.moc"
