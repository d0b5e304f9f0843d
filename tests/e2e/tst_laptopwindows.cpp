// The main frame with its real pages on a laptop's screen (the size own-display.sh gives this run)
// under a window manager, in the language this run starts in (VOREN_CHECK_LANGUAGE, "en" or
// "zh_CN": the pages take their texts when they are built): the course list's calendar and
// courses, and the lecture window with its side panels closed, open, and with the class started,
// with the quiz panels and the detection assistant, read whole and fit the screen; the lecture
// window at its normal 1200x700 with every side panel open and two cameras in its camera list. The
// pictures are kept as artefacts. The detection assistant runs its one-key check to the report without devices,
// then with one test-pattern camera for the picture-quality dialog and the camera check window.
// A table reads the lecture window in every view (each mode, the whiteboard's tools, each quiz page)
// with its side panels in each arrangement that lays it out differently, maximised and at 1200x700:
// texts whole, laid-out controls apart, no sideways scroll bar, the preview's native window in its place;
// and the region mode's windows (tool bar, its panel on each tab, crop marks) the same way, the bar
// and the panel inside the screen's free area and apart.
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
#include <frame/tqbasicframe.h>
#include <lecture/cameralist.h>
#include <lecture/classsession.h>
#include <lecture/lecturestream.h>
#include <lecture/settings/settingpanel.h>
#include <lecture/settings/settingsdialog.h>
#include <lecture/tqlectureview.h>
#include <lecture/tray/autohidepanel.h>
#include <lecture/tray/cropareawidget.h>
#include <lecture/tray/floatingtoolbar.h>
#include <lecture/tray/interactionpanel.h>
#include <lecture/tray/systemtraymode.h>
#include <lecture/widgetrecess.h>
#include <platform/capture/videobackend.h>
#include <presentationfile.h>
#include <programparts.h>
#include <quiz/preparedquestion.h>
#include <quiz/quicktest.h>
#include <quiz/surveypage.h>
#include <quiz/testframe.h>
#include <quiz/testpage.h>
#include <scenes/documents/officeconverter.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/whiteboard/documentmode.h>
#include <scenes/whiteboard/doodleboard.h>
#include <screencheck.h>
#include <widgets/collpasedstackwidget.h>
#include <windowwait.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <iterator>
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

// The region mode's bar and, when it is shown, its side panel slid in and standing still where the
// X server shows them. Both slide away when a slide in ends without the mouse over them, and the
// bar after a few seconds: they are called back as the tray icon's click calls them (kept once
// against the mouse) until both stand still in view, and the bar's countdown starts anew at the
// end, so that it stays while the caller reads them.
bool TrayInView(AutoHidePanel *bar, AutoHidePanel *side, QRect *barPlace, QRect *sidePlace)
{
    const bool withSide = side->isVisible();
    const auto callBack = [](AutoHidePanel *panel) {
        if (!panel->IsCollapsed())
            return;
        panel->SkipNextCollapse();
        panel->ShowPanel();
    };
    const bool still = QTest::qWaitFor([&] {
        callBack(bar);
        if (withSide)
            callBack(side);
        if (bar->SlideAnimation()->state() == QAbstractAnimation::Running
            || (withSide && side->SlideAnimation()->state() == QAbstractAnimation::Running))
            return false;
        // The server's read is of the window itself, so it is held against the widget's own area:
        // Qt's frame around it is measured from the window manager's frame, which the manager
        // makes anew at each show, 1x1 until it is sized.
        *barPlace = testsupport::WindowGeometryOnServer(bar->winId());
        *sidePlace = withSide ? testsupport::WindowGeometryOnServer(side->winId()) : QRect();
        return !bar->IsCollapsed() && *barPlace == bar->geometry()
            && (!withSide || (!side->IsCollapsed() && *sidePlace == side->geometry()));
    }, 20000);
    bar->ShowPanel();
    return still && !bar->IsCollapsed();
}

const char *const SidePanels[] = {"student_stack", "document_stack", "camera_list_stack", "widget_chat_room_stack"};
// The region mode's tool bar buttons that open its own sliding panel on a tab each.
const char *const TrayPanels[] = {"pushButton_show_student_list", "pushButton_show_chat_view"};

// A panel's short name in a row's name.
QString PanelTag(const QString &panel)
{
    if (panel == QLatin1String("student_stack"))
        return QStringLiteral("students");
    if (panel == QLatin1String("document_stack"))
        return QStringLiteral("documents");
    if (panel == QLatin1String("camera_list_stack"))
        return QStringLiteral("cameras");
    if (panel == QLatin1String("widget_chat_room_stack"))
        return QStringLiteral("chat");
    if (panel == QLatin1String("pushButton_show_student_list"))
        return QStringLiteral("students");
    if (panel == QLatin1String("pushButton_show_chat_view"))
        return QStringLiteral("chat");
    return panel;
}

// A control as a finding names it: its place among its window's widgets, and its text if it has one.
QString Named(const QWidget *widget)
{
    QStringList parts;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        if (w->isWindow() || parts.size() == 4)
            break;
    }
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text().isEmpty() ? button->toolTip() : button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    return text.isEmpty() ? parts.join(QLatin1Char('/'))
                          : QStringLiteral("%1 \"%2\"").arg(parts.join(QLatin1Char('/')), text.left(40));
}

// The widgets a layout places side by side, its nested layouts' too. A stacked layout's pages lie on
// top of each other by design (one shows at a time): they are not laid out beside anything.
void LaidOut(QLayout *layout, QList<QWidget *> &widgets)
{
    if (qobject_cast<QStackedLayout *>(layout))
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            widgets << widget;
        else if (QLayout *inner = item->layout())
            LaidOut(inner, widgets);
    }
}

// Shown controls that one layout places beside each other yet cover each other where their parent
// shows them: a layout squeezed below what its controls need leaves each its least size, so they
// slide over one another. One shared pixel row or column is a joined border, not cover.
QStringList Overlaps(QWidget *window)
{
    QStringList found;
    QList<QWidget *> parents = window->findChildren<QWidget *>();
    parents.prepend(window);
    for (QWidget *parent : qAsConst(parents)) {
        if (parent->window() != window || !parent->isVisible() || !parent->layout())
            continue;
        QList<QWidget *> laidOut;
        LaidOut(parent->layout(), laidOut);
        laidOut.erase(std::remove_if(laidOut.begin(), laidOut.end(),
                                     [](QWidget *w) { return !w->isVisible() || w->isWindow() || w->geometry().isEmpty(); }),
                      laidOut.end());
        for (int i = 0; i < laidOut.size(); ++i) {
            for (int j = i + 1; j < laidOut.size(); ++j) {
                const QRect both = laidOut[i]->geometry() & laidOut[j]->geometry() & parent->rect();
                if (both.width() > 1 && both.height() > 1)
                    found << QStringLiteral("%1 and %2 overlap by %3x%4 (at %5, %6)")
                                 .arg(Named(laidOut[i]), Named(laidOut[j]))
                                 .arg(both.width()).arg(both.height())
                                 .arg(Describe(laidOut[i]->geometry()), Describe(laidOut[j]->geometry()));
            }
        }
    }
    return found;
}

// Shown sideways scroll bars of areas whose content was meant to fit their width. Views that scroll
// sideways by design (a scroll bar always on, text kept on unwrapped lines, a strip of items flowing
// left to right) are left out by their settings.
QStringList SidewaysScrollBars(QWidget *window)
{
    QStringList found;
    for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
        if (area->window() != window || !area->isVisible() || area->visibleRegion().isEmpty())
            continue;
        const QScrollBar *bar = area->horizontalScrollBar();
        if (!bar || !bar->isVisible() || area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            continue;
        if (const auto *edit = qobject_cast<const QTextEdit *>(area); edit && edit->lineWrapMode() == QTextEdit::NoWrap)
            continue;
        if (const auto *edit = qobject_cast<const QPlainTextEdit *>(area);
            edit && edit->lineWrapMode() == QPlainTextEdit::NoWrap)
            continue;
        if (const auto *list = qobject_cast<const QListView *>(area);
            list && list->flow() == QListView::LeftToRight && !list->isWrapping())
            continue;
        found << QStringLiteral("%1: a sideways scroll bar (its content is %2 px wider than its %3 px)")
                     .arg(Named(area)).arg(bar->maximum()).arg(area->viewport()->width());
    }
    return found;
}

// A PDF of `pages` landscape pages, each filled with its own colour.
bool WritePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(1280, 720), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 1280, 720), QColor::fromHsv(i * 360 / pages, 200, 220));
    }
    return painter.end();
}

// A zipped two-slide presentation as an office program saves one, each slide with a square.
bool WritePresentation(const QString &path)
{
    return presentationfile::writePackage(
        path, QStringLiteral("<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\"><draw:rect draw:style-name=\"red\" "
                             "svg:x=\"2cm\" svg:y=\"5cm\" svg:width=\"4cm\" svg:height=\"4cm\"/></draw:page>"
                             "<draw:page draw:name=\"p2\" draw:master-page-name=\"Default\"><draw:rect draw:style-name=\"red\" "
                             "svg:x=\"20cm\" svg:y=\"5cm\" svg:width=\"4cm\" svg:height=\"4cm\"/></draw:page>"));
}

} // namespace

class TestLaptopWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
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
    void layoutTable_data();
    void layoutTable();

private:
    void keep(QWidget *window, const QString &state);
    void setPanels(bool open);
    QString name() const;
    bool arrive();
    bool startClass();
    bool placeNormal(const QRect &placed);
    DialogDetectionAssistantFromTQDialog *openDetection();
    bool placeWindow(const QString &window);
    bool enterView(const QString &view);
    bool startDocument(const QString &kind);
    bool loadDocument(const QString &kind);
    bool openPanels(const QStringList &sequence);
    QVector<CollpasedStackWidget *> shownPanels() const;
    QList<QStringList> closingSequences();
    SystemTrayMode *trayMode() const;
    bool inRegion() const;
    bool leaveRegion();
    bool openTrayPanels(const QStringList &sequence);
    QList<QStringList> trayClosingSequences();
    QStringList layoutFindings();
    bool quizOverPreview(TestFrame *quiz, QRect *place, QRect *wanted);

    QString m_document;      // the document the document mode shows: "pdf", "presentation"
    QString m_opening;       // the one it is converting
    QString m_regionFrom;    // the frame's state ("maximised", "1200x700") when the table entered the region mode
    QTemporaryDir m_documents;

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
    // At least the free area: a frame that cannot shrink to it is the checks' to report. The
    // window has no frame of its own, so its own area is what fills the screen.
    const auto filled = [this, free] {
        return m_frame->geometry().width() >= free.width() && m_frame->geometry().height() >= free.height();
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
    QVERIFY2(filled(), qPrintable(QString("the lecture window at %1 (on the server %2, maximised %3), the free area %4")
                                      .arg(Describe(m_frame->geometry()),
                                           Describe(testsupport::WindowGeometryOnServer(m_frame->winId())))
                                      .arg(m_frame->isMaximized())
                                      .arg(Describe(free))));
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->windowOpacity(), 1.0, 20000);   // the fade-in
}

void TestLaptopWindows::cleanupTestCase()
{
    if (!leaveRegion())
        qWarning("the region mode did not give the lecture window back");
    m_boxes.reset();
    TQHttpFnc::Release();
    m_openbox.reset();
}

// Every case but the table (whose rows put the window into their own states) starts from the
// lecture window shown and maximised, whatever ran before it: the table leaves the region mode or
// the window at 1200x700, and a case may run alone.
void TestLaptopWindows::init()
{
    if (qstrcmp(QTest::currentTestFunction(), "layoutTable") == 0)
        return;
    QVERIFY(leaveRegion());
    QVERIFY(placeWindow(QStringLiteral("maximised")));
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
    if (QTest::qWaitFor([this, stack] { return stack->currentWidget() == m_view && !pending("GoToCourseList"); }, 20000))
        return true;
    qWarning("the lecture window did not come up: %s, the lesson's opening %s",
             stack->currentWidget() == m_view ? "shown" : "not shown", pending("GoToCourseList") ? "still running" : "done");
    return false;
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
    if (QTest::qWaitFor(
            [this, start] { return m_view->IsInClass() && start->property("status").toString() == QLatin1String("end_class"); }, 20000))
        return true;
    qWarning("the class did not start: %s, its button's status \"%s\"", m_view->IsInClass() ? "in class" : "not in class",
             qPrintable(start->property("status").toString()));
    return false;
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
        if (testsupport::WindowGeometryOnServer(id) == placed)
            return true;
        PlaceOnServer(id, placed);
        return false;
    }, 20000);
    if (!moved)
        qWarning().noquote() << "the window manager keeps the frame at" << Describe(testsupport::WindowGeometryOnServer(id));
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
    const auto maximiseAgain = qScopeGuard([this, modeName, region] {
        if (modeName() == region)
            m_view->LeaveSystemTrayMode();
        if (!placeWindow(QStringLiteral("maximised")))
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
                 if (testsupport::WindowGeometryOnServer(id) == placed)
                     return true;
                 PlaceOnServer(id, placed);
                 return false;
             }, 20000),
             qPrintable(Describe(testsupport::WindowGeometryOnServer(id))));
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
    QTRY_COMPARE_WITH_TIMEOUT(Describe(testsupport::WindowGeometryOnServer(id)), Describe(placed), 20000);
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
    QCOMPARE(Describe(testsupport::WindowGeometryOnServer(id)), Describe(placed));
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
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowGeometryOnServer(frame->winId()) == frame->geometry()
                                 && testsupport::WindowGeometryOnServer(quality->winId()) == quality->geometry(), 20000);
    const QRect assistant = testsupport::WindowGeometryOnServer(frame->winId());
    const QRect placed = testsupport::WindowGeometryOnServer(quality->winId());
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
    const auto leave = qScopeGuard([this, preview, region] {
        if (preview->CurrentMode() && preview->CurrentMode()->Name() == region)
            m_view->LeaveSystemTrayMode();
        if (!placeWindow(QStringLiteral("maximised")))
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
            // Both slid in and where the X server shows them.
            QRect barPlace, sidePlace;
            QVERIFY2(TrayInView(bar, side, &barPlace, &sidePlace),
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
    const auto maximiseAgain = qScopeGuard([this] {
        if (!placeWindow(QStringLiteral("maximised")))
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
    // The panel opens on the kind of question chosen last (the table chooses others).
    for (QAbstractButton *type : panel->widget_type_select->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QuickTest *>(panel->CurrentPage()))
            break;
        QTest::mouseClick(type, Qt::LeftButton);
    }
    QVERIFY(qobject_cast<QuickTest *>(panel->CurrentPage()));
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
    const auto restore = qScopeGuard([this, share] {
        m_view->SelectMode(share);
        if (!placeWindow(QStringLiteral("maximised")))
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

// The frame in one of the table's states, unless it is in it already: maximised on the screen's free
// area, or at its normal 1200x700.
bool TestLaptopWindows::placeWindow(const QString &window)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    if (window == QLatin1String("maximised")) {
        const auto filled = [this, free] { return m_frame->isMaximized() && m_frame->geometry().size() == free.size(); };
        if (filled())
            return true;
        m_frame->showMaximized();
        return QTest::qWaitFor(filled, 20000);
    }
    const QRect normal(QPoint(20, 20), QSize(1200, 700));
    if (!m_frame->isMaximized() && m_frame->geometry() == normal && testsupport::WindowGeometryOnServer(m_frame->winId()) == normal)
        return true;
    return placeNormal(normal);
}

// The side panels the lecture window shows now (the camera list only in the camera mode).
QVector<CollpasedStackWidget *> TestLaptopWindows::shownPanels() const
{
    QVector<CollpasedStackWidget *> shown;
    for (const char *name : SidePanels) {
        auto *panel = m_view->findChild<CollpasedStackWidget *>(name);
        if (panel && panel->isVisible())
            shown << panel;
    }
    return shown;
}

namespace {

// Waits until the lecture window's layout stands still: the panels' widths, the preview's and the
// quiz panels' places the same over a few turns of the event loop (its layout answers a panel
// within the turn that delivers the request, so the turns are short).
bool Settle(QWidget *frame, QWidget *preview)
{
    QString last;
    int same = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QString now = Describe(frame->geometry()) + Describe(QRect(preview->mapTo(frame, QPoint()), preview->size()));
        for (CollpasedStackWidget *panel : frame->findChildren<CollpasedStackWidget *>())
            now += QString::number(panel->isVisible() ? panel->width() : -1) + QLatin1Char(',');
        for (TestFrame *quiz : frame->findChildren<TestFrame *>())
            now += quiz->isVisible() ? Describe(quiz->geometry()) : QStringLiteral("-");
        same = now == last ? same + 1 : 0;
        last = now;
        if (same >= 3)
            return true;
        QTest::qSleep(5);
    }
    return false;
}

} // namespace

// Every shown side panel closed, then the sequence's panels opened one after another, each once the
// layout has answered the one before (the order decides which the window closes where they do not
// fit); "*" opens them all at once.
bool TestLaptopWindows::openPanels(const QStringList &sequence)
{
    const QVector<CollpasedStackWidget *> shown = shownPanels();
    for (CollpasedStackWidget *panel : shown)
        panel->SetCollapsed(true);
    if (!Settle(m_frame, m_view->GetPreview()))
        return false;
    if (sequence == QStringList{QStringLiteral("*")}) {
        for (CollpasedStackWidget *panel : shown)
            panel->SetCollapsed(false);
        return Settle(m_frame, m_view->GetPreview());
    }
    for (const QString &name : sequence) {
        auto *panel = m_view->findChild<CollpasedStackWidget *>(name);
        if (!panel || !shown.contains(panel)) {
            qWarning().noquote() << name << "is not shown in this view";
            return false;
        }
        panel->SetCollapsed(false);
        if (!Settle(m_frame, m_view->GetPreview()))
            return false;
    }
    return true;
}

// The panel sequences whose last opening closes a panel opened before, as the window decides it in
// its present state: for every set of panels that stand open together and every panel whose opening
// beside them closes one, a sequence for each panel of the set that can be the one opened longest
// ago (the one the rule closes first).
QList<QStringList> TestLaptopWindows::closingSequences()
{
    QList<QStringList> closing;
    const QVector<CollpasedStackWidget *> shown = shownPanels();
    QList<QVector<CollpasedStackWidget *>> open{{}};   // sets that stand open together, in the panels' order
    QList<QVector<CollpasedStackWidget *>> seen{{}};
    while (!open.isEmpty()) {
        const QVector<CollpasedStackWidget *> set = open.takeFirst();
        for (CollpasedStackWidget *next : shown) {
            if (set.contains(next))
                continue;
            QStringList sequence;
            for (CollpasedStackWidget *panel : set)
                sequence << panel->objectName();
            if (!openPanels(sequence + QStringList{next->objectName()}))
                continue;
            bool closed = false;
            for (CollpasedStackWidget *panel : set)
                closed = closed || panel->width() <= CollpasedStackWidget::CollapsedWidth;
            if (closed) {
                for (int first = 0; first < sequence.size(); ++first) {
                    QStringList ordered = sequence;
                    ordered.move(first, 0);
                    closing << ordered + QStringList{next->objectName()};
                }
                continue;
            }
            QVector<CollpasedStackWidget *> larger;
            for (CollpasedStackWidget *panel : shown)
                if (set.contains(panel) || panel == next)
                    larger << panel;
            if (!seen.contains(larger)) {
                seen << larger;
                open << larger;
            }
        }
    }
    return closing;
}

SystemTrayMode *TestLaptopWindows::trayMode() const
{
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    return preview ? qobject_cast<SystemTrayMode *>(preview->GetMode(TQLectureView::ModeTitle("SYSTEM_TRAY_MODE"))) : nullptr;
}

bool TestLaptopWindows::inRegion() const
{
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    return preview && preview->CurrentMode()
        && preview->CurrentMode()->Name() == TQLectureView::ModeTitle("SYSTEM_TRAY_MODE");
}

// Out of the region mode by the lecture window's way back, the window shown again. The bar's panel
// is closed first: the mode shows it again on the next entry, where a case that opens it by its
// button would close it instead.
bool TestLaptopWindows::leaveRegion()
{
    if (!inRegion())
        return true;
    FloatingToolBar *tools = trayMode()->ToolBar();
    AutoHidePanel *side = tools->SidePanel();
    if (side->isVisible()) {
        trayMode()->TopPanel()->ShowPanel();
        tools->findChild<QPushButton *>(TrayPanels[tools->Interaction()->CurrentIndex() == 0 ? 0 : 1])->click();
        if (!QTest::qWaitFor([side] { return !side->isVisible(); }, 10000))
            return false;
    }
    m_view->LeaveSystemTrayMode();
    return QTest::qWaitFor([this] {
        return !inRegion() && m_frame->isVisible() && testsupport::ViewableOnServer(m_frame->winId());
    }, 20000);
}

// The region mode's panel closed by the button of the tab it shows, then opened by the sequence's
// buttons on the tool bar one after another, as the teacher clicks them; at the end the bar and the
// panel stand in view.
bool TestLaptopWindows::openTrayPanels(const QStringList &sequence)
{
    SystemTrayMode *mode = trayMode();
    if (!mode || !inRegion())
        return false;
    FloatingToolBar *tools = mode->ToolBar();
    AutoHidePanel *bar = mode->TopPanel();
    AutoHidePanel *side = tools->SidePanel();
    const auto click = [tools, bar](const QString &name) {
        auto *button = tools->findChild<QPushButton *>(name);
        if (!button)
            return false;
        bar->ShowPanel();
        button->click();
        return true;
    };
    // Closed first by the button of the tab it shows.
    if (side->isVisible()
        && (!click(QString::fromLatin1(TrayPanels[tools->Interaction()->CurrentIndex() == 0 ? 0 : 1]))
            || !QTest::qWaitFor([side] { return !side->isVisible(); }, 10000))) {
        qWarning().noquote() << "the region mode's panel did not close on tab" << tools->Interaction()->CurrentIndex()
                             << "collapsed" << side->IsCollapsed();
        return false;
    }
    for (const QString &name : sequence) {
        const int tab = name == QLatin1String(TrayPanels[0]) ? 0 : 1;
        const bool opened = click(name) && QTest::qWaitFor([side, tools, tab] {
            return side->isVisible() && tools->Interaction()->CurrentIndex() == tab
                && testsupport::ViewableOnServer(side->winId());
        }, 20000);
        if (!opened) {
            qWarning().noquote() << "the region mode's panel did not open on" << name;
            return false;
        }
    }
    QRect barPlace, sidePlace;
    if (!TrayInView(bar, side, &barPlace, &sidePlace)) {
        qWarning().noquote() << "the region mode's bar and panel did not come to rest in view: bar" << barPlace
                             << bar->geometry() << "collapsed" << bar->IsCollapsed() << "panel" << sidePlace
                             << side->geometry() << "collapsed" << side->IsCollapsed();
        return false;
    }
    return true;
}

// The region mode's panel sequences whose last opening closes the tab opened before, as the tool
// bar decides it: the earlier tab's button no longer checked and the panel on another tab.
QList<QStringList> TestLaptopWindows::trayClosingSequences()
{
    QList<QStringList> closing;
    FloatingToolBar *tools = trayMode()->ToolBar();
    for (int first = 0; first < int(std::size(TrayPanels)); ++first) {
        for (const char *next : TrayPanels) {
            const QStringList sequence{QString::fromLatin1(TrayPanels[first]), QString::fromLatin1(next)};
            if (sequence[0] == sequence[1] || !openTrayPanels(sequence))
                continue;
            if (!tools->findChild<QPushButton *>(sequence[0])->isChecked() && tools->Interaction()->CurrentIndex() != first)
                closing << sequence;
        }
    }
    return closing;
}

// How long an opening may take: a presentation's conversion is given up by the converter itself
// at its own limit (whose box the answerer logs), never earlier by the test.
namespace {
int OpeningBoundMs() { return OfficeConverter::TimeLimitMs() + 60000; }
} // namespace

// Opens a document of that kind ("pdf": three pages; "presentation": two slides, converted by the
// office program) through the document mode's open button and its file dialog; the pages come
// later (loadDocument waits for them).
bool TestLaptopWindows::startDocument(const QString &kind)
{
    if (m_document == kind || m_opening == kind)
        return true;
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    auto *mode = preview ? qobject_cast<DocumentMode *>(preview->GetMode(TQLectureView::ModeTitle("DOCUMENT_MODE"))) : nullptr;
    if (!mode || !mode->GetDoodleBoard() || !m_documents.isValid())
        return false;
    QPushButton *open = mode->GetDoodleBoard()->Button(QStringLiteral("docBtn"));
    // One document at a time: the one under way first.
    if (!open || !QTest::qWaitFor([open] { return open->isEnabled(); }, OpeningBoundMs()))
        return false;
    const bool pdf = kind == QLatin1String("pdf");
    const QString path = m_documents.filePath(pdf ? QStringLiteral("lesson.pdf") : QStringLiteral("talk.odp"));
    if (!QFileInfo::exists(path) && !(pdf ? WritePdf(path, 3) : WritePresentation(path)))
        return false;
    // The file dialog is answered here, not by the box answerer (which would cancel it).
    m_boxes.reset();
    const auto answerAgain = qScopeGuard([this] { m_boxes = std::make_unique<lecturetest::BoxAnswerer>(); });
    bool chosen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (chosen || !dialog || !dialog->isVisible())
            return;
        chosen = true;
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start(10);
    open->click();   // returns once the dialog is closed
    poll.stop();
    if (chosen) {
        m_opening = kind;
        m_document.clear();
    }
    return chosen;
}

// The document mode shows the document of that kind with all its pages.
bool TestLaptopWindows::loadDocument(const QString &kind)
{
    if (m_document == kind)
        return true;
    if (!startDocument(kind))
        return false;
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    auto *mode = qobject_cast<DocumentMode *>(preview->GetMode(TQLectureView::ModeTitle("DOCUMENT_MODE")));
    QPushButton *open = mode->GetDoodleBoard()->Button(QStringLiteral("docBtn"));
    auto *pages = m_view->findChild<QAbstractItemView *>(QStringLiteral("pageList"));
    const int count = kind == QLatin1String("pdf") ? 3 : 2;
    const bool loaded = pages && QTest::qWaitFor([&] {
        return open->isEnabled() && pages->model() && pages->model()->rowCount() == count
            && pages->model()->index(0, 0).data(Qt::DisplayRole).isValid();
    }, OpeningBoundMs());
    m_opening.clear();
    if (loaded)
        m_document = kind;
    return loaded;
}

// The lecture window showing the view: a mode ("camera", "screen", "window", "document-pdf",
// "document-presentation"), the whiteboard's tools over the shared screen ("whiteboard"), a
// quiz page over the camera mode ("quicktest", "prepared", "survey"), or the region mode, in which
// the window hides behind the floating tool bar ("region"). What the last view opened closes first.
bool TestLaptopWindows::enterView(const QString &view)
{
    auto *preview = qobject_cast<BasicPreview *>(m_view->GetPreview());
    if (!preview)
        return false;
    // A quiz panel open closes by its own button (the survey's holds the survey page).
    for (TestFrame *frame : m_view->findChildren<TestFrame *>()) {
        if (!frame->isVisible())
            continue;
        const bool survey = !frame->findChildren<SurveyPage *>().isEmpty();
        auto *button = m_view->findChild<QPushButton *>(survey ? "pushButton_InteractiveSurvey" : "pushButton_test");
        if (!button)
            return false;
        button->click();
        if (!QTest::qWaitFor([frame] { return !frame->isVisible(); }, 10000))
            return false;
    }
    auto *tools = m_view->findChild<QWidget *>(QStringLiteral("widget_doodle_toolbar"));
    auto *board = m_view->findChild<QPushButton *>(QStringLiteral("pushButton_doodleBoard"));
    if (!tools || !board)
        return false;
    const bool whiteboard = view == QLatin1String("whiteboard");
    if (!whiteboard && tools->isVisible())
        board->click();

    const bool survey = view == QLatin1String("survey");
    const bool quiz = survey || view == QLatin1String("quicktest") || view == QLatin1String("prepared");
    QString key = QStringLiteral("SCREEN_SHARE_MODE");
    if (view == QLatin1String("region"))
        key = QStringLiteral("SYSTEM_TRAY_MODE");
    else if (view == QLatin1String("camera") || quiz)
        key = QStringLiteral("CAMERA_MODE");
    else if (view == QLatin1String("window"))
        key = QStringLiteral("WINDOW_MODE");
    else if (view.startsWith(QLatin1String("document-")))
        key = QStringLiteral("DOCUMENT_MODE");
    const QString title = TQLectureView::ModeTitle(key);
    if (!preview->CurrentMode() || preview->CurrentMode()->Name() != title)
        m_view->SelectMode(title);
    if (!QTest::qWaitFor([preview, title] { return preview->CurrentMode() && preview->CurrentMode()->Name() == title; }, 20000))
        return false;
    if (view.startsWith(QLatin1String("document-")))
        return loadDocument(view.mid(9));
    if (key == QLatin1String("SYSTEM_TRAY_MODE")) {
        // The lecture window gone and the bar up.
        AutoHidePanel *bar = trayMode()->TopPanel();
        return QTest::qWaitFor([this, bar] {
            return !m_frame->isVisible() && bar->isVisible() && testsupport::ViewableOnServer(bar->winId());
        }, 20000);
    }
    if (whiteboard) {
        if (!tools->isVisible())
            board->click();
        return QTest::qWaitFor([tools] { return tools->isVisible(); }, 10000);
    }
    if (!quiz)
        return true;
    auto *button = m_view->findChild<QPushButton *>(survey ? "pushButton_InteractiveSurvey" : "pushButton_test");
    if (!button || !button->isEnabled())
        return false;
    button->click();
    TestFrame *panel = nullptr;
    if (!QTest::qWaitFor([&] {
            for (TestFrame *frame : m_view->findChildren<TestFrame *>())
                if (frame->isVisible())
                    panel = frame;
            return panel != nullptr;
        }, 10000))
        return false;
    const auto wanted = [view, survey](TestPage *page) {
        if (survey)
            return qobject_cast<SurveyPage *>(page) != nullptr;
        if (view == QLatin1String("quicktest"))
            return qobject_cast<QuickTest *>(page) != nullptr;
        return qobject_cast<PreparedQuestion *>(page) != nullptr;
    };
    if (wanted(panel->CurrentPage()))
        return true;
    for (QAbstractButton *type : panel->widget_type_select->findChildren<QAbstractButton *>()) {
        QTest::mouseClick(type, Qt::LeftButton);
        if (wanted(panel->CurrentPage()))
            return true;
    }
    return false;
}

// Whether a quiz panel lies over the preview's place, as the X server has them both: a window moved
// by the window manager takes its place a little later; a wrong place stays wrong.
bool TestLaptopWindows::quizOverPreview(TestFrame *quiz, QRect *place, QRect *wanted)
{
    QWidget *preview = m_view->GetPreview();
    return QTest::qWaitFor([&] {
        const QRect previewPlace(testsupport::WindowGeometryOnServer(m_frame->winId()).topLeft() + preview->mapTo(m_frame, QPoint()),
                                 preview->size());
        *wanted = TestFrame::FrameGeometry(previewPlace);
        *place = testsupport::WindowGeometryOnServer(quiz->winId());
        // Qt's record of the panel too: it takes the server's reports in turn, and one of an
        // earlier request may still be on its way after the last (the checks read that record).
        return *place == *wanted && quiz->geometry() == *wanted;
    }, 5000);
}

// What the table checks in each row: every window shown reads whole, its laid-out controls
// do not cover each other, no scroll bar sideways where the content was meant to fit, and the
// preview's native window lies inside its widget's place, as the X server has them both; in the
// region mode, its bar and panel inside the free area and apart.
QStringList TestLaptopWindows::layoutFindings()
{
    QStringList found;
    // In the region mode: its bar and its panel slid in first, where they are read (the bar stays
    // for a few seconds from here), each inside the screen's free area and the panel beside the
    // bar, not over it.
    if (inRegion()) {
        AutoHidePanel *bar = trayMode()->TopPanel();
        AutoHidePanel *side = trayMode()->ToolBar()->SidePanel();
        QRect barPlace, sidePlace;
        const bool still = TrayInView(bar, side, &barPlace, &sidePlace);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        const QString where = QStringLiteral("tool bar %1, panel %2, free area %3")
                                  .arg(Describe(barPlace), side->isVisible() ? Describe(sidePlace) : QStringLiteral("closed"),
                                       Describe(free));
        if (!still)
            found << QStringLiteral("region mode: the tool bar or its panel never stood still in view (%1)").arg(where);
        if (!free.contains(barPlace))
            found << QStringLiteral("region mode: the tool bar leaves the screen's free area (%1)").arg(where);
        if (side->isVisible() && !free.contains(sidePlace))
            found << QStringLiteral("region mode: the panel leaves the screen's free area (%1)").arg(where);
        if (side->isVisible() && sidePlace.intersects(barPlace))
            found << QStringLiteral("region mode: the panel lies over the tool bar (%1)").arg(where);
        // Read below with the other windows.
        if (!trayMode()->CropMarks()->isVisible())
            found << QStringLiteral("region mode: the crop marks are not shown");
    }
    QList<QWidget *> windows;
    if (m_frame->isVisible())
        windows << m_frame;
    for (QWidget *other : QApplication::topLevelWidgets())
        if (other != m_frame && other->isVisible() && other->windowType() != Qt::Popup
            && other->windowType() != Qt::ToolTip)
            windows << other;
    for (QWidget *window : qAsConst(windows)) {
        // A quiz panel follows the preview a little after the panels moved it, and the checks of the
        // windows before it let events in: it is read once the server and Qt have it there (where
        // it stays wrong, that is found below).
        if (auto *quiz = qobject_cast<TestFrame *>(window)) {
            QRect place, wanted;
            quizOverPreview(quiz, &place, &wanted);
        }
        found << screencheck::check(window);
        // The check opens the window's lists, and what came in meanwhile (a late report of the
        // window's size, a widget shown again) may have asked for layouts that are still posted: the
        // places are read as they are painted, once those have run.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        found << Overlaps(window);
        found << SidewaysScrollBars(window);
    }
    found << m_warnings->take();

    QWidget *preview = m_view->GetPreview();
    if (preview->isVisible()) {
        // Both from the X server: the frame's own window, the preview's place in it by the layout,
        // and where the preview's native window is.
        QRect place, native;
        const bool inside = QTest::qWaitFor([&] {
            place = QRect(testsupport::WindowGeometryOnServer(m_frame->winId()).topLeft() + preview->mapTo(m_frame, QPoint()), preview->size());
            native = testsupport::WindowGeometryOnServer(preview->winId());
            return place.contains(native);
        }, 500);
        if (!inside)
            found << QStringLiteral("preview: its native window is at %1, outside its place %2").arg(Describe(native), Describe(place));
    }
    // A quiz panel lies over the preview's place however the panels moved the preview, as the X
    // server has them both; closed and opened again by its button, it comes back there.
    for (TestFrame *quiz : m_view->findChildren<TestFrame *>()) {
        if (!quiz->isVisible())
            continue;
        const bool survey = !quiz->findChildren<SurveyPage *>().isEmpty();
        auto *button = m_view->findChild<QPushButton *>(survey ? "pushButton_InteractiveSurvey" : "pushButton_test");
        for (const QString &when : {QStringLiteral("after the panels moved the preview"), QStringLiteral("opened again")}) {
            if (when != QLatin1String("after the panels moved the preview")) {
                button->click();
                button->click();
                if (!quiz->isVisible()) {
                    found << QStringLiteral("quiz panel: not shown again by its button");
                    break;
                }
            }
            QRect place, wanted;
            if (!quizOverPreview(quiz, &place, &wanted))
                found << QStringLiteral("quiz panel %1: at %2 (Qt has it at %3), not over the preview at %4")
                             .arg(when, Describe(place), Describe(quiz->geometry()), Describe(wanted));
        }
    }
    return found;
}

// The lecture window's layouts as a table: each view (mode, whiteboard tools, quiz page) with the
// side panels closed, each alone, all opened at once, and each sequence whose last opening closes
// a panel opened before, in the maximised frame and at its normal 1200x700, during the class; and
// the region mode entered from either state with its tool bar's own panel in each arrangement.
// One frame serves every row; each row puts it into its state from whatever the last one left.
void TestLaptopWindows::layoutTable_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("panels");
    QVERIFY(arrive() && startClass());
    // The quiz pages lie over the camera mode, whose four panels leave the preview least room.
    const QStringList cameraViews{"camera", "quicktest", "prepared", "survey"};
    // The presentation's rows convert it through the office program; a run of this program may
    // hold those alone or all the others.
    const QString presentation = QStringLiteral("document-presentation");
    const bool otherRows = testsupport::officeRowHere(false);
    if (testsupport::officeRowHere(true)) {
        // The presentation's conversion (the office program's start) runs while the panels are
        // tried; the documents come in an order that converts it once.
        QVERIFY(leaveRegion());
        QVERIFY(enterView(QStringLiteral("screen")));
        m_view->SelectMode(TQLectureView::ModeTitle("DOCUMENT_MODE"));
        QVERIFY(startDocument(QStringLiteral("presentation")));
    }
    const QStringList documentsFirst{presentation, "document-pdf"};
    for (const QString &window : {QStringLiteral("maximised"), QStringLiteral("1200x700")}) {
        const QStringList documents = window == QLatin1String("maximised") ? documentsFirst
                                                                           : QStringList{documentsFirst[1], documentsFirst[0]};
        const QStringList others = QStringList{"screen", "window", "whiteboard"} + documents;
        QVERIFY2(placeWindow(window), qPrintable(window));
        // The camera mode shows the camera list beside the other panels; the other views do not.
        for (const QString &probe : {QStringLiteral("camera"), QStringLiteral("screen")}) {
            if (probe == QLatin1String("camera") && !otherRows)
                continue;
            QVERIFY(enterView(probe));
            QList<QStringList> sequences{QStringList()};
            for (CollpasedStackWidget *panel : shownPanels())
                sequences << QStringList{panel->objectName()};
            sequences << QStringList{QStringLiteral("*")};
            sequences << closingSequences();
            // The openings after which teachers found a quiz panel left where the preview had been:
            // the last one moves the preview without changing its size.
            for (const QStringList &moving : {QStringList{"student_stack", "widget_chat_room_stack", "document_stack", "camera_list_stack"},
                                              QStringList{"student_stack", "document_stack", "widget_chat_room_stack", "camera_list_stack"}})
                if (probe == QLatin1String("camera") && !sequences.contains(moving))
                    sequences << moving;
            for (const QString &view : probe == QLatin1String("camera") ? cameraViews : others) {
                if (!testsupport::officeRowHere(view == presentation))
                    continue;
                for (const QStringList &sequence : qAsConst(sequences)) {
                    QStringList tags;
                    for (const QString &panel : sequence)
                        tags << (panel == QLatin1String("*") ? QStringLiteral("all") : PanelTag(panel));
                    const QString panels = sequence.isEmpty() ? QStringLiteral("none") : tags.join(QStringLiteral(" then "));
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(view, window, panels)))
                        << window << view << sequence;
                }
            }
        }
        // The region mode entered from the window in this state: the tool bar's own panel closed,
        // on each tab, and each opening after another that closes that one's tab.
        if (!otherRows)
            continue;
        QVERIFY(enterView(QStringLiteral("region")));
        QList<QStringList> traySequences{QStringList()};
        for (const char *panel : TrayPanels)
            traySequences << QStringList{QString::fromLatin1(panel)};
        traySequences << trayClosingSequences();
        QVERIFY(leaveRegion());
        for (const QStringList &sequence : qAsConst(traySequences)) {
            QStringList tags;
            for (const QString &panel : sequence)
                tags << PanelTag(panel);
            const QString panels = sequence.isEmpty() ? QStringLiteral("none") : tags.join(QStringLiteral(" then "));
            QTest::newRow(qPrintable(QStringLiteral("region %1 %2").arg(window, panels))) << window << QStringLiteral("region")
                                                                                       << sequence;
        }
    }
}

void TestLaptopWindows::layoutTable()
{
    QFETCH(QString, window);
    QFETCH(QString, view);
    QFETCH(QStringList, panels);
    QVERIFY(arrive() && startClass());
    // The region mode hides the window: it stays in it only for a row of the same window state.
    const bool region = view == QLatin1String("region");
    if (inRegion() && (!region || m_regionFrom != window))
        QVERIFY(leaveRegion());
    if (!inRegion()) {
        QVERIFY2(placeWindow(window), qPrintable(window));
        QVERIFY2(enterView(view), qPrintable(view));
        if (region)
            m_regionFrom = window;
    }
    QVERIFY2(region ? openTrayPanels(panels) : openPanels(panels), qPrintable(panels.join(QLatin1Char(' '))));
    const QStringList found = layoutFindings();
    // Kept for the eye: the quick test over the preview after the openings that move it most.
    if (view == QLatin1String("quicktest") && panels.size() == 4 && panels.last() == QLatin1String("camera_list_stack")) {
        // Once the panel has painted its title bar where it stands.
        TestFrame *quiz = nullptr;
        for (TestFrame *frame : m_view->findChildren<TestFrame *>())
            if (frame->isVisible())
                quiz = frame;
        const QPoint title = quiz ? testsupport::WindowGeometryOnServer(quiz->winId()).topLeft() + QPoint(5, 5) : QPoint();
        testsupport::screenshotWhen(name() + QStringLiteral("-quicktest-moved-")
                                        + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                                    [title](const QImage &image) { return image.pixelColor(title) == QColor(0x44, 0x44, 0x44); });
    }
    if (!found.isEmpty())
        testsupport::takeScreenshot(name() + QStringLiteral("-table-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

VOREN_LECTURE_TEST_MAIN(TestLaptopWindows, MakeFrame)
#include "tst_laptopwindows.moc"
