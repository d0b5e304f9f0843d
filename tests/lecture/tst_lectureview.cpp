// The lecture window with the engine's stream and recording signals driven by the test (the
// engine's outputs replaced by a double) against the stand-in server and its message channel (one
// scripted student), and a channel server of the test's own that goes away: the form, the
// start/stop button's states, every stream stop code and its message, ending a class (with a
// speaking student), the refusal while a question is posted, the quiz buttons, recording, the
// watch link, the channel-loss notice and the status bar's labels.
#include <mediatest.h>

#include "fakestream.h"
#include "lecturetest.h"

#include <lecture/classsession.h>
#include <lecture/lecturestream.h>
#include <quiz/quizseam.h>
#include <lecture/lineeditrecess.h>
#include <lecture/tqlectureview.h>
#include <lecture/tqmiccontrolbtn.h>
#include <lecture/widgetrecess.h>
#include <lecture/widgetrecesstime.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <chat/annoucementpanel.h>
#include <chat/tqchatroom.h>
#include <classroom/lessonchannel.h>
#include <classroom/tqwebsocketclient.h>
#include <engine/obsbasic.h>
#include <engine/properties/tqbasicproperties.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/studentinfolist.h>
#include <classroom/studenttreeview.h>
#include <quiz/sheetmode.h>
#include <widgets/collpasedstackwidget.h>

#include "channeltestserver.h"

#include <screencheck.h>
#include <windowwait.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabBar>
#include <QTranslator>

using lecturetest::BoxAnswerer;

// The window a window is transient for, as the X server holds it (WM_TRANSIENT_FOR); 0 for none.
unsigned long TransientForOnServer(unsigned long window);

namespace {

class FakePanel : public QuizPanel {
public:
    using QuizPanel::QuizPanel;
    bool testing = false;
    bool IsTesting() const override { return testing; }
};

QuizFactories FakeQuizFactories()
{
    QuizFactories factories;
    factories.surveyFrame = [](QWidget *preview, SheetMode *) {
        auto *panel = new FakePanel(preview);
        panel->setObjectName("surveyFrame");
        panel->hide();
        return panel;
    };
    factories.quickTestFrame = [](QWidget *preview, SheetMode *) {
        auto *panel = new FakePanel(preview);
        panel->setObjectName("quickTestFrame");
        panel->hide();
        return panel;
    };
    return factories;
}

// Share of the widget's pixels within a few steps of the colour.
double ShareOf(QWidget *widget, const QColor &colour)
{
    const QImage image = widget->grab().toImage();
    int near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            near += std::abs(c.red() - colour.red()) <= 6 && std::abs(c.green() - colour.green()) <= 6
                && std::abs(c.blue() - colour.blue()) <= 6;
        }
    return double(near) / double(image.width() * image.height());
}

QString Locale(const char *key) { return QString::fromUtf8(LocaleText(key)); }

} // namespace

class TestLectureView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAfterConstruction();
    void sidePanels();
    void startButtonLook_data();
    void startButtonLook();
    void collapseChatRoom();
    void recessLocationFollowsTheButton();
    void modulesKeepTheirSettingsInTheUserFolder();
    void chatLinkMessages();

    void startChainBeginsTheClassOnTheServer();
    void startIsQueuedOnce();
    void secondStartedReportWhileBusySendsNothing();
    void startRefusedByTheEngine();
    void startThatNeverReportsIsGivenUp();
    void beginClassFailureStopsTheStream();
    void endClassByTheButton();
    void stopCodes_data();
    void stopCodes();
    void stopDuringABreakEndsTheBreak();
    void windowGoneWhileTheStillInClassBoxIsOpen();
    void confirmEndClass();
    void confirmEndClassWithoutAStopReport();
    void closeWhileTheEndIsUnderWay();
    void lateRepliesDoNotReviveAnEndingClass();
    void endingTheClassStopsTheSpeakingStudent_data();
    void endingTheClassStopsTheSpeakingStudent();
    void channelLossIsShownUntilTheLinkIsBack();
    void endRefusedWhileAQuestionIsPosted();
    void answerSheetManagerPerLesson();
    void studentListShowsTheRoster();
    void quizPanels_data();
    void quizPanels();
    void recording();
    void watchLink();
    void statusBarWhileStreaming();
    void statusBarAfterALostStream();
    void newItemPropertiesKeepOrRemove_data();
    void newItemPropertiesKeepOrRemove();
    void removeSelectedSourceLater();
    void studentModelIsSettable();

    void chatRoomInTheSidePanel();
    void minutesCheck_data();
    void minutesCheck();
    void refusedMinutesKeepTheBox_data();
    void refusedMinutesKeepTheBox();
    void countdownSendsOverOnTheTickAfterZero();
    void countdownRunsOnItsTimer();
    void continueEndsTheBreakOnce();
    void classEndClosesTheCountdownWithoutOver();
    void classEndClosesAnOpenMinutesBox();
    void keypadEnterStartsOneBreak();
    void oneMinutesBoxAtATime();
    void breakWindowsBelongToTheLesson_data();
    void breakWindowsBelongToTheLesson();
    void readsWhole_data();
    void readsWhole();
    void everyModeTabWholeOnALaptop_data();
    void everyModeTabWholeOnALaptop();

private:
    QPushButton *button(const char *name) const { return m_view->findChild<QPushButton *>(name); }
    QLabel *label(const char *name) const { return m_view->findChild<QLabel *>(name); }
    QString status() const { return button("pushButton_start_stop")->property("status").toString(); }
    bool visible(const char *name) const { return m_view->findChild<QWidget *>(name)->isVisibleTo(m_view); }
    int requestsTo(const QString &path) const { return m_server->recorder().requestsTo(path).size(); }
    void makeView();
    void goRunning();
    void goRunningWithChannel();
    WidgetRecess *openMinutesBox();
    QStringList recessWordsSent();

    std::unique_ptr<standin::StandinServer> m_server;
    OBSBasic *m_engine = nullptr;
    TQLectureView *m_view = nullptr;
    std::shared_ptr<lecturetest::FakeStreamState> m_stream;
    std::unique_ptr<BoxAnswerer> m_boxes;
    QTemporaryDir m_dir;
};

void TestLectureView::initTestCase()
{
    // A student comes online once the teacher's channel has joined the lesson.
    const QString script = m_dir.filePath("students.json");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"plan": 501, "start": "teacher", "steps": [{"uid": "30001", "do": "online"}]})");
    file.close();
    QString error;
    QVERIFY2(lecturetest::StartStandin(m_server, "rtmp://127.0.0.1:1/live", &error, script), qPrintable(error));
    m_engine = GetApp()->GetBasic();
    QVERIFY(m_engine);
    QVERIFY(Locale("Output.ConnectFail.Title") != "Output.ConnectFail.Title");   // the locale texts are there
}

void TestLectureView::cleanupTestCase() { TQHttpFnc::Release(); }

void TestLectureView::makeView()
{
    delete m_view;
    m_view = lecturetest::MakeLectureView(m_engine);
    m_stream = std::make_shared<lecturetest::FakeStreamState>();
    auto fake = std::make_unique<lecturetest::FakeStream>(m_stream);
    lecturetest::ForwardEngineReports(m_engine, fake.get());
    lecturetest::SessionOf(m_view)->SetStreamForTesting(std::move(fake));
    m_view->setGeometry(40, 40, 1246, 640);
    m_view->show();
    QVERIFY(testsupport::WaitForExposed(m_view));
}

void TestLectureView::init()
{
    SetCurrentCourseId(lecturetest::CourseId);
    SetCurrentClassId(lecturetest::ClassId);
    SetCurrentPlanId(lecturetest::PlanId);
    m_boxes = std::make_unique<BoxAnswerer>();
    makeView();
    m_server->recorder().clear();
}

void TestLectureView::cleanup()
{
    delete m_view;
    m_view = nullptr;
    m_boxes.reset();
    SetQuizFactories({});
    TQHttpFnc::Instance()->EndRequest("BeginClass");
    TQHttpFnc::Instance()->EndRequest("CopyLinkRequest");
}

// Start click, the engine's reports and the stand-in's replies: the button shows "class over".
void TestLectureView::goRunning()
{
    const int starts = m_stream->starts;
    button("pushButton_start_stop")->click();
    QTRY_COMPARE(m_stream->starts, starts + 1);
    QCOMPARE(status(), QString("starting_class"));
    m_stream->active = true;
    emit m_engine->StreamingStarted();
    QTRY_COMPARE(status(), QString("end_class"));
}

// ---- form ----------------------------------------------------------------------------------------

void TestLectureView::formAfterConstruction()
{
    QCOMPARE(m_view->objectName(), QString("TQLectureView"));
    QCOMPARE(m_view->windowTitle(), QString("Form"));
    for (const char *name : {"previewDisabledLabel", "label_network_status", "pushButton_select_mode", "label_bln",
                             "label_status", "pushButtonRecess"})
        QVERIFY2(!visible(name), name);
    for (const char *name : {"splitter", "student_stack", "document_stack", "camera_list_stack", "widget_chat_room_stack",
                             "widget_lecture_head", "mode_tabbar", "label_record_time", "pushButton_start_stop", "preview",
                             "widget_video_contrl", "toolbar_preview_menu", "widget_mode_tools", "widget_doodle_toolbar",
                             "pushButton_doodleBoard", "pushButton_InteractiveSurvey", "pushButton_test", "widget_status",
                             "label_2", "label_defer", "label_drop_frames", "label_cpu_usage", "label_kbps",
                             "pushButtonDetection", "pushButton_record", "pushButton_settings", "checkBox_close_camera",
                             "pushButton_camera_select", "pushButton_input_voice_ctrl", "pushButton_input_voice_select",
                             "pushButton_system_voice_ctrl", "pushButton_system_voice_select"})
        QVERIFY2(visible(name), name);

    QPushButton *startStop = button("pushButton_start_stop");
    QCOMPARE(startStop->text(), QString("start class"));
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(startStop->isEnabled());
    QCOMPARE(startStop->minimumSize(), QSize(80, 27));
    QCOMPARE(startStop->maximumSize(), QSize(120, 27));
    QCOMPARE(button("pushButton_record")->text(), QString("Record"));
    QVERIFY(button("pushButton_record")->isCheckable());
    // Untranslated, the detection button shows its picture, not the form's placeholder text.
    QCOMPARE(button("pushButtonDetection")->text(), QString());
    QVERIFY(!button("pushButtonDetection")->icon().pixmap(20, 20).isNull());
    QCOMPARE(button("pushButton_test")->toolTip(), QString("Class test"));
    QCOMPARE(button("pushButton_test")->property("iconAlign").toInt(), 32);
    QCOMPARE(button("pushButton_InteractiveSurvey")->toolTip(), QString("Survey"));
    QCOMPARE(button("pushButton_doodleBoard")->toolTip(), QString("Doodle board"));
    QCOMPARE(button("pushButtonRecess")->text(), QString("recess"));
    QCOMPARE(label("previewDisabledLabel")->text(), QString("Basic.Main.PreviewDisabled"));
    QVERIFY(!label("label_2")->pixmap()->isNull());                 // the logo
    QVERIFY(!label("label_network_status")->pixmap()->isNull());

    // The status bar holds the not-streaming figures from the start.
    QCOMPARE(label("label_kbps")->text(), QString("0KB/s"));
    QCOMPARE(label("label_record_time")->text(), QString("00 : 00 : 00"));
    QCOMPARE(label("label_drop_frames")->text(), QString::fromUtf8("丢帧：0(0.0) "));
    QCOMPARE(label("label_defer")->text(), QString::fromUtf8("延迟：0.00 "));

    auto *head = m_view->findChild<QWidget *>("widget_lecture_head");
    QCOMPARE(head->maximumHeight(), 50);
    QCOMPARE(m_view->findChild<QWidget *>("widget_status")->maximumHeight(), 48);
    QCOMPARE(m_view->findChild<QWidget *>("widget_video_contrl")->height(), 46);
    QVERIFY(!m_view->findChild<QSplitter *>("splitter")->childrenCollapsible());
}

void TestLectureView::sidePanels()
{
    auto *students = m_view->findChild<CollpasedStackWidget *>("student_stack");
    auto *documents = m_view->findChild<CollpasedStackWidget *>("document_stack");
    auto *cameras = m_view->findChild<CollpasedStackWidget *>("camera_list_stack");
    auto *chat = m_view->findChild<CollpasedStackWidget *>("widget_chat_room_stack");
    QCOMPARE(students->width(), 250);
    QCOMPARE(documents->width(), CollpasedStackWidget::CollapsedWidth);   // collapsed at construction
    QCOMPARE(cameras->width(), CollpasedStackWidget::CollapsedWidth);
    QCOMPARE(chat->width(), 325);

    auto titleOf = [](QWidget *panel) { return panel->findChild<QLabel *>("label_title")->text(); };
    QCOMPARE(titleOf(students), QString::fromUtf8("学生列表"));
    QCOMPARE(titleOf(documents), QString::fromUtf8("课件列表"));
    QCOMPARE(titleOf(cameras), QString::fromUtf8("摄像头列表"));
    QCOMPARE(titleOf(chat), QString::fromUtf8("课堂讨论"));
    QCOMPARE(chat->FunctionButton()->text(), QString::fromUtf8("发布公告"));
    QVERIFY(chat->FunctionButton()->isVisibleTo(chat));
    QVERIFY(!students->FunctionButton()->isVisibleTo(students));

    // Expanded, the collapsed panels take their own widths; the course list keeps its content.
    documents->SetCollapsed(false);
    cameras->SetCollapsed(false);
    QTRY_COMPARE(documents->width(), 220);
    QTRY_COMPARE(cameras->width(), 200);
    QVERIFY(documents->findChild<QWidget *>("pageList"));
}

void TestLectureView::startButtonLook_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("overText");
    QTest::newRow("English") << "" << "start class" << "class over";
    QTest::newRow("Chinese") << "zh_CN" << QString::fromUtf8("开始上课") << QString::fromUtf8("下课");
}
void TestLectureView::startButtonLook()
{
    QFETCH(QString, language);
    QFETCH(QString, startText);
    QFETCH(QString, overText);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(":/translate/translate/TQTranslate_" + language + ".qm"));
        qApp->installTranslator(&translator);
        makeView();
    }
    QPushButton *startStop = button("pushButton_start_stop");
    QCOMPARE(startStop->text(), startText);
    QTRY_VERIFY2(ShareOf(startStop, QColor("#188fee")) > 0.5, "the blue start look");
    goRunning();
    QCOMPARE(startStop->text(), overText);
    QTRY_VERIFY2(ShareOf(startStop, QColor("#b5b5b5")) > 0.5, "the grey end look");
    QVERIFY(ShareOf(startStop, QColor("#188fee")) < 0.05);
    if (!language.isEmpty()) {
        QCOMPARE(button("pushButton_record")->text(), QString::fromUtf8("录制视频"));
        QCOMPARE(button("pushButtonDetection")->text(), QString::fromUtf8("检测助手"));
        qApp->removeTranslator(&translator);
    }
}

void TestLectureView::collapseChatRoom()
{
    QWidget *chatRoom = m_view->findChild<TQChatRoom *>();
    m_view->CollapseChatRoom(true);
    QCOMPARE(chatRoom->minimumWidth(), 30);
    QCOMPARE(chatRoom->maximumWidth(), 30);
    m_view->CollapseChatRoom(false);
    QCOMPARE(chatRoom->minimumWidth(), 325);
    QCOMPARE(chatRoom->maximumWidth(), 325);
}

void TestLectureView::recessLocationFollowsTheButton()
{
    QSignalSpy locations(m_view, &TQLectureView::emitChangeLocation);
    QPushButton *recess = button("pushButtonRecess");
    QVERIFY(!recess->isVisible());
    m_view->UpdateRecessLocation();
    QCOMPARE(locations.count(), 1);
    QCOMPARE(locations.at(0).at(0).toPoint(), recess->mapToGlobal(QPoint(0, 0)) + QPoint(0, recess->height()));
    m_view->resize(m_view->width() - 20, m_view->height());
    QTRY_VERIFY(locations.count() >= 2);
    // The window moved without a change of size: the box and its countdown go along.
    const int seen = locations.count();
    const QPoint moved = m_view->pos() + QPoint(30, 20);
    m_view->move(moved);
    QTRY_COMPARE(m_view->pos(), moved);
    QTRY_VERIFY(locations.count() > seen);
    QCOMPARE(locations.last().at(0).toPoint(), recess->mapToGlobal(QPoint(0, 0)) + QPoint(0, recess->height()));
}

// The engine's modules keep their configuration in the teacher's configuration folder, where the
// stock text module makes its folder at load; never beside the program or in the working folder.
void TestLectureView::modulesKeepTheirSettingsInTheUserFolder()
{
    obs_module_t *module = obs_get_module("text-freetype2");
    QVERIFY2(module, "the stock text module is not loaded");
    char *path = obs_module_get_config_path(module, "");
    const QString folder = QDir::cleanPath(QString::fromUtf8(path ? path : ""));
    bfree(path);
    const QString expected = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("ze-vovizi/plugin_config/text-freetype2");
    QCOMPARE(folder, expected);
    QVERIFY(QFileInfo(expected).isDir());
}

void TestLectureView::chatLinkMessages()
{
    m_view->OnWebSktDisconnected();
    QCOMPARE(label("label_status")->text(), QString("Chatting link disconnected"));
    QVERIFY(visible("label_status"));
    m_view->OnWebSktReConnected();
    QCOMPARE(label("label_status")->text(), QString("Chatting link connected"));
    QVERIFY(!visible("label_status"));
}

// ---- class start ----------------------------------------------------------------------------------

namespace {

// Every log line written while it exists, debug lines of the lecture window included.
class LogCatcher {
public:
    LogCatcher()
    {
        s_lines.clear();
        QLoggingCategory::setFilterRules("app.lecture.debug=true");
        m_previous = qInstallMessageHandler(&LogCatcher::handle);
    }
    ~LogCatcher()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList s_lines;

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        s_lines << QString("%1: %2").arg(context.category, text);
    }
    QtMessageHandler m_previous;
};
QStringList LogCatcher::s_lines;

} // namespace

void TestLectureView::startChainBeginsTheClassOnTheServer()
{
    LogCatcher logs;
    QPushButton *startStop = button("pushButton_start_stop");
    startStop->click();
    QVERIFY(!startStop->isEnabled());
    QCOMPARE(m_stream->starts, 0);   // queued: the engine starts after the click handler
    QCOMPARE(status(), QString("start_class"));
    QTRY_COMPARE(m_stream->starts, 1);
    QCOMPARE(status(), QString("starting_class"));
    QCOMPARE(startStop->text(), QString("Class is requesting...."));
    QVERIFY(!startStop->isEnabled());
    QVERIFY(!m_view->IsInClass());   // only the engine's active output makes a class

    m_stream->active = true;
    QVERIFY(m_view->IsInClass());
    emit m_engine->StreamingStarted();
    QVERIFY(visible("label_network_status"));
    QTRY_COMPARE(status(), QString("end_class"));
    QCOMPARE(startStop->text(), QString("class over"));
    QVERIFY(startStop->isEnabled());
    QVERIFY(visible("pushButtonRecess"));
    QCOMPARE(lecturetest::RequestPaths(*m_server), (QStringList{"plan/StartPlay", "play/stream"}));
    const QJsonObject begin = m_server->recorder().requestsTo("plan/StartPlay").at(0).toObject();
    QCOMPARE(begin.value("params").toObject().value("planId").toInt(), lecturetest::PlanId);
    QCOMPARE(begin.value("token").toString(), lecturetest::Token);
    QVERIFY(begin.value("verified").toBool());

    // The pull address of the play-stream reply, with the teacher's token and the lesson.
    QVERIFY2(lecturetest::SessionOf(m_view)->PullAddress().startsWith("rtmp://127.0.0.1") &&
                 lecturetest::SessionOf(m_view)->PullAddress().endsWith("/speak-501?token=" + lecturetest::Token + "&planid=501"),
             qPrintable(lecturetest::SessionOf(m_view)->PullAddress()));
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("BeginClass"));   // released after the reply
    QVERIFY(m_boxes->seen.isEmpty());

    // The pull address is logged, its token masked; the token appears in no line at all.
    QVERIFY2(!LogCatcher::s_lines.filter("app.lecture: pull address").isEmpty(), qPrintable(LogCatcher::s_lines.join('\n')));
    QVERIFY2(LogCatcher::s_lines.filter(lecturetest::Token).isEmpty(), qPrintable(LogCatcher::s_lines.join('\n')));
}

void TestLectureView::startIsQueuedOnce()
{
    QPushButton *startStop = button("pushButton_start_stop");
    startStop->click();
    startStop->click();
    m_view->TriggerStartStopClass();   // the floating tool bar's way; the button is disabled already
    QTRY_COMPARE(m_stream->starts, 1);
    QTest::qWait(100);
    QCOMPARE(m_stream->starts, 1);
}

void TestLectureView::secondStartedReportWhileBusySendsNothing()
{
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("BeginClass"));
    button("pushButton_start_stop")->click();
    QTRY_COMPARE(m_stream->starts, 1);
    m_stream->active = true;
    emit m_engine->StreamingStarted();
    QTest::qWait(300);
    QCOMPARE(requestsTo("plan/StartPlay"), 0);
    QCOMPARE(status(), QString("starting_class"));
}

void TestLectureView::startRefusedByTheEngine()
{
    m_stream->startResult = false;
    QPushButton *startStop = button("pushButton_start_stop");
    startStop->click();
    QTRY_COMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString("error"));
    QVERIFY(m_boxes->seen.at(0).text.contains("could not go live"));
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(startStop->isEnabled());   // the teacher can try again
    QCOMPARE(startStop->text(), QString("start class"));
    QCOMPARE(m_stream->starts, 1);
}

void TestLectureView::startThatNeverReportsIsGivenUp()
{
    lecturetest::SessionOf(m_view)->SetStartTimeoutMs(300);
    QPushButton *startStop = button("pushButton_start_stop");
    startStop->click();
    QTRY_COMPARE(status(), QString("starting_class"));
    QTRY_COMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString("error"));
    QVERIFY(m_boxes->seen.at(0).text.contains("did not go live in time"));
    QCOMPARE(m_stream->stops, 1);
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(startStop->isEnabled());

    // The given-up output's late reports neither begin a class nor show another box.
    emit m_engine->StreamingStarted();
    emit m_engine->StreamingStoped(OBS_OUTPUT_CONNECT_FAILED);
    QTest::qWait(300);
    QCOMPARE(requestsTo("plan/StartPlay"), 0);
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(status(), QString("start_class"));
}

void TestLectureView::beginClassFailureStopsTheStream()
{
    SetCurrentPlanId(lecturetest::UnknownPlanId);
    button("pushButton_start_stop")->click();
    QTRY_COMPARE(m_stream->starts, 1);
    m_stream->active = true;
    emit m_engine->StreamingStarted();
    QTRY_COMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString("error"));
    QVERIFY2(m_boxes->seen.at(0).text.contains("Visit class interface failed"), qPrintable(m_boxes->seen.at(0).text));
    QVERIFY2(m_boxes->seen.at(0).text.contains(QString::fromUtf8("课程不存在")), qPrintable(m_boxes->seen.at(0).text));
    QCOMPARE(status(), QString("end_class"));   // for a moment, until the stop report
    QTRY_COMPARE(m_stream->stops, 1);
    QCOMPARE(requestsTo("play/stream"), 0);
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("BeginClass"));
    TQHttpFnc::Instance()->EndRequest("BeginClass");

    m_stream->active = false;
    emit m_engine->StreamingStoped(OBS_OUTPUT_SUCCESS);
    QCOMPARE(status(), QString("start_class"));
    QCOMPARE(m_boxes->seen.size(), 1);
}

// ---- class end ------------------------------------------------------------------------------------

void TestLectureView::endClassByTheButton()
{
    goRunning();
    m_server->recorder().clear();
    QPushButton *startStop = button("pushButton_start_stop");
    startStop->click();
    // The end-class call is synchronous; the stream stop follows from the event loop.
    QCOMPARE(lecturetest::RequestPaths(*m_server), QStringList{"plan/ClosePlay"});
    const QJsonObject params = m_server->recorder().requestsTo("plan/ClosePlay").at(0).toObject().value("params").toObject();
    QCOMPARE(params.value("planId").toInt(), lecturetest::PlanId);
    QCOMPARE(params.value("uid").toString(), lecturetest::Uid);
    QCOMPARE(status(), QString("ending_class"));
    QCOMPARE(startStop->text(), QString("Finishing class is requesting"));
    QVERIFY(!startStop->isEnabled());
    QCOMPARE(m_stream->stops, 0);
    QTRY_COMPARE(m_stream->stops, 1);

    // A stop the teacher asked for is silent whatever its code.
    m_stream->active = false;
    emit m_engine->StreamingStoped(OBS_OUTPUT_DISCONNECTED);
    QCOMPARE(status(), QString("start_class"));
    QCOMPARE(startStop->text(), QString("start class"));
    QVERIFY(startStop->isEnabled());
    QVERIFY(!visible("pushButtonRecess"));
    QVERIFY(!visible("label_network_status"));
    QVERIFY(m_boxes->seen.isEmpty());

    // libobs clears the output's active flag a moment after its stop report: a click then asks
    // for a start (which the still-stopping engine refuses), never for a second end.
    m_stream->active = true;
    m_stream->startResult = false;
    startStop->click();
    QTRY_COMPARE(m_stream->starts, 2);
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(startStop->isEnabled());
}

// "class over" pressed, then the window's close while the stop is still on its way: the close
// waits for that stop and goes on, with no question and no second end-class call.
void TestLectureView::closeWhileTheEndIsUnderWay()
{
    goRunning();
    m_server->recorder().clear();
    button("pushButton_start_stop")->click();
    QCOMPARE(status(), QString("ending_class"));
    QTRY_COMPARE(m_stream->stops, 1);
    QTimer::singleShot(50, m_engine, [this] {
        m_stream->active = false;
        emit m_engine->StreamingStoped(OBS_OUTPUT_SUCCESS);
    });
    bool mayLeave = false;
    QVERIFY(m_view->ConfirmEndClass(&mayLeave));
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(m_boxes->seen.isEmpty());
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
}

// The window closed while the class is still starting: the begin-class and play-stream replies
// that come after the end was asked for leave the class ending, with no break button and no
// second end-class call.
void TestLectureView::lateRepliesDoNotReviveAnEndingClass()
{
    lecturetest::SessionOf(m_view)->SetEndWaitMs(200);
    QPushButton *startStop = button("pushButton_start_stop");
    startStop->click();
    QTRY_COMPARE(m_stream->starts, 1);
    m_stream->active = true;
    emit m_engine->StreamingStarted();   // the begin-class request goes out
    QCOMPARE(status(), QString("starting_class"));
    // What the close does after the teacher's OK, before any reply is in.
    m_view->on_pushButton_start_stop_clicked();
    QCOMPARE(status(), QString("ending_class"));
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    const auto released = [] {   // leaves the request free
        if (!TQHttpFnc::Instance()->BeginRequest("BeginClass"))
            return false;
        TQHttpFnc::Instance()->EndRequest("BeginClass");
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(released(), 30000);   // the late replies are through
    QCOMPARE(requestsTo("plan/StartPlay"), 1);
    QCOMPARE(requestsTo("play/stream"), 0);   // the late begin-class reply asked for no stream to play
    QCOMPARE(status(), QString("ending_class"));
    QVERIFY(!startStop->isEnabled());
    QVERIFY(!visible("pushButtonRecess"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no stream stop report within 200 ms"));
    QVERIFY(!m_view->ConfirmEndClass());
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    QVERIFY(m_boxes->seen.isEmpty());
    QTRY_COMPARE(m_stream->stops, 1);
    m_stream->active = false;
    emit m_engine->StreamingStoped(OBS_OUTPUT_SUCCESS);
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(startStop->isEnabled());
    QVERIFY(!visible("pushButtonRecess"));
    QVERIFY(m_boxes->seen.isEmpty());
}

void TestLectureView::stopCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");   // empty: no box
    QTest::addColumn<int>("endClassCalls");
    QTest::newRow("0 success") << 0 << "" << "" << 0;
    QTest::newRow("-1 bad path") << int(OBS_OUTPUT_BAD_PATH) << "ok" << Locale("Output.ConnectFail.BadPath") << 0;
    QTest::newRow("-2 connect failed") << int(OBS_OUTPUT_CONNECT_FAILED) << "ok" << Locale("Output.ConnectFail.ConnectFailed") << 0;
    QTest::newRow("-3 invalid stream, OK") << int(OBS_OUTPUT_INVALID_STREAM) << "ok"
                                           << QString::fromUtf8("您的账号在上课中，是否下课！") << 1;
    QTest::newRow("-3 invalid stream, Cancel") << int(OBS_OUTPUT_INVALID_STREAM) << "cancel"
                                               << QString::fromUtf8("您的账号在上课中，是否下课！") << 0;
    QTest::newRow("-4 error") << int(OBS_OUTPUT_ERROR) << "ok" << Locale("Output.ConnectFail.Error") << 0;
    QTest::newRow("-5 disconnected") << int(OBS_OUTPUT_DISCONNECTED) << "ok" << Locale("Output.ConnectFail.Disconnected") << 0;
    for (int code : {-6, -7, -8, -42})
        QTest::newRow(qPrintable(QString("%1 beyond the table").arg(code)))
            << code << "ok" << QString("The class stream stopped (code %1). Check the network and start the class again.").arg(code)
            << 0;
}
void TestLectureView::stopCodes()
{
    QFETCH(int, code);
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QFETCH(int, endClassCalls);
    goRunning();
    m_server->recorder().clear();
    if (!answer.isEmpty())
        m_boxes->plan({answer});
    m_stream->active = false;
    emit m_engine->StreamingStoped(code);
    if (text.isEmpty()) {
        QVERIFY(m_boxes->seen.isEmpty());
    } else {
        QCOMPARE(m_boxes->seen.size(), 1);
        QCOMPARE(m_boxes->seen.at(0).title, Locale("Output.ConnectFail.Title"));
        QCOMPARE(m_boxes->seen.at(0).text, text);
        QVERIFY(!text.startsWith("Output."));
    }
    QCOMPARE(requestsTo("plan/ClosePlay"), endClassCalls);
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(button("pushButton_start_stop")->isEnabled());
    QVERIFY(!visible("pushButtonRecess"));
    QVERIFY(!visible("label_network_status"));
}

void TestLectureView::stopDuringABreakEndsTheBreak()
{
    QSignalSpy over(m_view, &TQLectureView::recessOver);
    goRunning();
    m_stream->active = false;
    emit m_engine->StreamingStoped(0);
    QCOMPARE(over.count(), 0);   // no break ran

    goRunning();
    lecturetest::SessionOf(m_view)->StartBreak("5");   // a class break runs
    m_stream->active = false;
    emit m_engine->StreamingStoped(0);
    QCOMPARE(over.count(), 1);
}

// The frame may delete the window while the stop's question runs its own loop (a quit by signal):
// the teacher's answer then touches nothing of the window.
void TestLectureView::windowGoneWhileTheStillInClassBoxIsOpen()
{
    goRunning();
    m_boxes->plan({"ok"});
    QTimer::singleShot(0, this, [this] {
        delete m_view;
        m_view = nullptr;
    });
    m_stream->active = false;
    emit m_engine->StreamingStoped(OBS_OUTPUT_INVALID_STREAM);
    QVERIFY(!m_view);
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).text, QString::fromUtf8("您的账号在上课中，是否下课！"));
}

void TestLectureView::confirmEndClass()
{
    bool mayLeave = false;
    QVERIFY(m_view->ConfirmEndClass(&mayLeave));   // no class: leave without asking
    QVERIFY(mayLeave);
    QVERIFY(m_boxes->seen.isEmpty());

    m_stream->reportStops = true;
    goRunning();
    m_server->recorder().clear();
    m_boxes->plan({"cancel"});
    QVERIFY(!m_view->ConfirmEndClass(&mayLeave));
    QVERIFY(!mayLeave);
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString("Classs Over"));
    QCOMPARE(m_boxes->seen.at(0).text, QString("Are you sure?"));
    QCOMPARE(requestsTo("plan/ClosePlay"), 0);
    QCOMPARE(m_stream->stops, 0);
    QCOMPARE(status(), QString("end_class"));

    // OK: the class is ended and the call returns once the stop has been reported, so the caller
    // can leave with this one answer.
    m_boxes->plan({"ok"});
    QVERIFY(m_view->ConfirmEndClass(&mayLeave));
    QVERIFY(!mayLeave);   // a class was running
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    QCOMPARE(m_stream->stops, 1);
    QCOMPARE(status(), QString("start_class"));
    QVERIFY(!m_view->IsInClass());
    QCOMPARE(m_boxes->seen.size(), 2);   // the stop the teacher asked for is silent

    QVERIFY(m_view->ConfirmEndClass(&mayLeave));
    QVERIFY(mayLeave);
    QCOMPARE(m_boxes->seen.size(), 2);
}

// An engine that never reports the stop: the wait ends, the caller stays, and no second question
// or end-class call follows while the end is under way.
void TestLectureView::confirmEndClassWithoutAStopReport()
{
    lecturetest::SessionOf(m_view)->SetEndWaitMs(200);
    goRunning();
    m_server->recorder().clear();
    m_boxes->plan({"ok"});
    bool mayLeave = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no stream stop report within 200 ms"));
    QVERIFY(!m_view->ConfirmEndClass(&mayLeave));
    QVERIFY(!mayLeave);
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    QCOMPARE(m_stream->stops, 1);
    QCOMPARE(status(), QString("ending_class"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no stream stop report within 200 ms"));
    QVERIFY(!m_view->ConfirmEndClass(&mayLeave));
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);

    emit m_engine->StreamingStoped(0);   // the late report
    QVERIFY(m_view->ConfirmEndClass(&mayLeave));
    QCOMPARE(m_boxes->seen.size(), 1);
}

void TestLectureView::endingTheClassStopsTheSpeakingStudent_data()
{
    QTest::addColumn<bool>("speaking");
    QTest::addColumn<QString>("end");   // "echo first", "stop first" (the stop echo after it), "lost"
    QTest::newRow("nobody speaks") << false << "echo first";
    QTest::newRow("stop echo before the stream's stop") << true << "echo first";
    QTest::newRow("stop echo after the stream's stop") << true << "stop first";
    QTest::newRow("stream lost while a student speaks") << true << "lost";
}
// Against the stand-in's message channel, with one of its students online over its own socket.
// The speaker capture, muted while the student speaks, is on again once the class has ended,
// whichever comes first, and the next speaker mutes and unmutes it as the first did.
void TestLectureView::endingTheClassStopsTheSpeakingStudent()
{
    QFETCH(bool, speaking);
    QFETCH(QString, end);
    const UidToken student(30001, 0x0a1f3);
    auto *speaker = m_view->findChild<TQMicControlBtn *>("pushButton_system_voice_ctrl");
    QVERIFY(speaker);
    speaker->SetSource(mediatest::ColorSource("speaker stand-in", 0xff000000, 16, 16));
    speaker->SetStatus(2);   // on: a speaker capture with its device
    const auto speakerOn = [speaker] { return speaker->Status() == 2 && !obs_source_muted(speaker->Source()); };
    m_view->InitClassSession();   // the lesson's channel, opened anew
    QTRY_VERIFY_WITH_TIMEOUT(HeldWebsocketClient() && HeldWebsocketClient()->IsOpen(), 10000);
    SqlUtil *store = SqlUtil::Instance();
    QTRY_VERIFY_WITH_TIMEOUT(store->ContainOnlineRecord(student), 10000);
    QTRY_VERIFY(!store->GetSpeakingStudent().Valid());
    goRunning();
    if (speaking) {
        SqlTreeModel::Instance()->InviteToSpeak(student.Uid(), student.Token());
        QTRY_COMPARE(store->GetSpeakingStudent(), student);   // the invitation came back over the channel
        QTRY_COMPARE(m_view->SpeakingCount(), 1);
        QCOMPARE(speaker->Status(), 3);
        QVERIFY(obs_source_muted(speaker->Source()));
    }
    m_server->recorder().clear();
    if (end == "lost") {
        m_boxes->plan({"cancel"});   // the class stays begun on the server; the stream is gone
        m_stream->active = false;
        emit m_engine->StreamingStoped(OBS_OUTPUT_DISCONNECTED);
        QCOMPARE(status(), QString("start_class"));
        QCOMPARE(m_view->SpeakingCount(), 0);
        QVERIFY(speakerOn());
        // The teacher stops the student afterwards: its echo changes nothing.
        SqlTreeModel::Instance()->StopSpeaking(student.Uid(), student.Token());
        QTRY_VERIFY(!store->GetSpeakingStudent().Valid());
        QVERIFY(speakerOn());
    } else {
        button("pushButton_start_stop")->click();
        QCOMPARE(requestsTo("plan/ClosePlay"), 1);
        if (end == "stop first") {   // the stream's stop comes before the student's stop echo
            m_stream->active = false;
            emit m_engine->StreamingStoped(0);
            QVERIFY(speakerOn());
        }
        // A marker sent after the end: the channel keeps the order, so what came before it is all.
        SqlTreeModel::Instance()->ThumbUp(student.Uid(), false);

        QJsonArray messages;
        auto sentAfterEnd = [this, &messages] {
            messages = QJsonArray();
            for (const QJsonValue &value : m_server->recorder().frames()) {
                const QJsonObject frame = value.toObject();
                if (frame.value("kind").toString() == "message" && frame.value("accepted").toBool())
                    messages.append(frame.value("json"));
            }
            return messages.size();
        };
        QTRY_COMPARE(sentAfterEnd(), speaking ? 2 : 1);
        const QJsonObject last = messages.last().toObject();
        QVERIFY2(last.value("user_to_id").toInt() == student.Uid() && last.value("type").toInt() != 1004,
                 qPrintable(QJsonDocument(messages).toJson()));
        if (speaking) {
            const QJsonObject stop = messages.first().toObject();
            QCOMPARE(stop.value("type").toInt(), 1004);
            QCOMPARE(stop.value("content").toString(), QString("stop"));
            QCOMPARE(stop.value("user_to_id").toInt(), student.Uid());
            QCOMPARE(stop.value("user_to_token").toString(), QString("0a1f3"));
            QTRY_VERIFY(!store->GetSpeakingStudent().Valid());   // the stop came back to the roster
        }
        if (end == "echo first") {
            m_stream->active = false;
            emit m_engine->StreamingStoped(0);
        }
        QCOMPARE(m_view->SpeakingCount(), 0);
        QVERIFY(speakerOn());
    }
    if (!speaking)
        return;
    // The next speaker, in the next class, mutes the speaker capture and gives it back.
    goRunning();
    SqlTreeModel::Instance()->InviteToSpeak(student.Uid(), student.Token());
    QTRY_COMPARE(m_view->SpeakingCount(), 1);
    QCOMPARE(speaker->Status(), 3);
    QVERIFY(obs_source_muted(speaker->Source()));
    SqlTreeModel::Instance()->StopSpeaking(student.Uid(), student.Token());
    QTRY_COMPARE(m_view->SpeakingCount(), 0);
    QVERIFY(speakerOn());
    button("pushButton_start_stop")->click();
    QCOMPARE(status(), QString("ending_class"));
    m_stream->active = false;
    emit m_engine->StreamingStoped(0);
}

// The link of the lesson's channel to a message server that goes away and comes back.
void TestLectureView::channelLossIsShownUntilTheLinkIsBack()
{
    config_t *config = TQGlobalValue::GetGlobalConfig();
    ChannelTestServer channel;
    const quint16 port = channel.port();
    QVERIFY(port);
    config_set_string(config, "HttpUrl", "wsPort", QByteArray::number(port).constData());
    config_set_string(config, "UserData", "WebsocketReconnectTime", "1");
    SetWebsocketClient(nullptr);   // the next lesson makes its client for this server
    auto restore = qScopeGuard([this, config] {
        SetWebsocketClient(nullptr);
        config_set_string(config, "HttpUrl", "wsPort", QByteArray::number(m_server->wsPort()).constData());
    });

    m_view->InitClassSession();
    QVERIFY(channel.waitForBinary(1, 10000));   // linked: the poll request
    QVERIFY(!visible("label_status"));

    channel.stop();
    QTRY_VERIFY_WITH_TIMEOUT(visible("label_status"), 10000);
    QLabel *notice = label("label_status");
    QCOMPARE(notice->text(), QString("Chatting link disconnected"));
    // On screen, in the window's status bar, readable in full.
    QVERIFY(notice->isVisible());
    QVERIFY(notice->width() >= notice->fontMetrics().horizontalAdvance(notice->text()));
    QVERIFY(m_view->rect().contains(QRect(notice->mapTo(m_view, QPoint(0, 0)), notice->size())));

    QVERIFY(channel.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(channel.connections() == 2, 15000);
    QTRY_VERIFY(!visible("label_status"));
}

void TestLectureView::endRefusedWhileAQuestionIsPosted()
{
    m_view->InitClassSession();
    SheetMode *sheet = m_view->GetSheetMode();
    QVERIFY(sheet);
    qint64 shiftSecs = 0;   // the manager's clock, moved past its post guard
    sheet->SetClockForTesting([&shiftSecs] { return QDateTime::currentDateTime().addSecs(shiftSecs); });
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->GetPreparedQuestions().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(HeldWebsocketClient()->IsOpen(), 10000);
    goRunning();
    m_server->recorder().clear();

    QSignalSpy echoed(sheet, &SheetMode::postQuestion);
    sheet->PostQuestion(0);
    QVERIFY(sheet->IsQuestionPosted());
    QVERIFY(echoed.wait(5000));
    QPushButton *startStop = button("pushButton_start_stop");
    startStop->click();
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString::fromUtf8("提示"));
    QCOMPARE(m_boxes->seen.at(0).text, QString::fromUtf8("课堂答题正在进行中，请结束后再下课。"));
    QCOMPARE(status(), QString("end_class"));
    QVERIFY(startStop->isEnabled());

    // The frame's way asks first, then meets the same refusal.
    m_boxes->plan({"ok"});
    QVERIFY(!m_view->ConfirmEndClass());
    QCOMPARE(m_boxes->seen.size(), 3);
    QCOMPARE(m_boxes->seen.at(2).text, QString::fromUtf8("课堂答题正在进行中，请结束后再下课。"));
    QCOMPARE(m_stream->stops, 0);
    QCOMPARE(requestsTo("plan/ClosePlay"), 0);

    // Published: the channel's echo closes the question, and the class may end.
    shiftSecs = 2;
    QSignalSpy published(sheet, &SheetMode::publishQuestion);
    sheet->PublishedAnswer();
    QVERIFY(published.wait(5000));
    QVERIFY(!sheet->IsQuestionPosted());
    startStop->click();
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    QTRY_COMPARE(m_stream->stops, 1);
}

void TestLectureView::studentListShowsTheRoster()
{
    auto *students = m_view->findChild<CollpasedStackWidget *>("student_stack")->findChild<StudentInfoList *>();
    QVERIFY(students);
    m_view->InitClassSession();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(students->GetTreeView()->model());
    QVERIFY(proxy);
    QCOMPARE(proxy->sourceModel(), static_cast<QAbstractItemModel *>(SqlTreeModel::Instance()));
    QCOMPARE(proxy->rowCount(), 4);   // the four groups
}

void TestLectureView::answerSheetManagerPerLesson()
{
    QVERIFY(!m_view->GetSheetMode());
    m_view->InitClassSession();
    QPointer<SheetMode> first = m_view->GetSheetMode();
    QVERIFY(first);
    QTRY_COMPARE_WITH_TIMEOUT(first->GetPreparedQuestions().size(), 4, 10000);   // the lesson's questions
    SetCurrentPlanId(502);
    m_view->InitClassSession();
    QVERIFY(first.isNull());   // the previous lesson's manager is gone
    SheetMode *second = m_view->GetSheetMode();
    QVERIFY(second);
    QTRY_COMPARE_WITH_TIMEOUT(second->GetPreparedQuestions().size(), 1, 10000);
    QCOMPARE(second->GetPreparedQuestions().first().GetPlanExamId(), QString("7101"));
}

void TestLectureView::quizPanels_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("panelName");
    QTest::newRow("survey") << "pushButton_InteractiveSurvey" << "pushButton_test" << "surveyFrame";
    QTest::newRow("quick test") << "pushButton_test" << "pushButton_InteractiveSurvey" << "quickTestFrame";
}
void TestLectureView::quizPanels()
{
    QFETCH(QString, own);
    QFETCH(QString, other);
    QFETCH(QString, panelName);
    SetQuizFactories(FakeQuizFactories());
    m_view->InitClassSession();
    QPushButton *ownButton = button(qPrintable(own));
    QPushButton *otherButton = button(qPrintable(other));
    auto *panel = m_view->findChild<FakePanel *>(panelName);
    QVERIFY(panel);

    ownButton->click();   // outside a class: a notice, nothing opens
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString::fromUtf8("提示"));
    QCOMPARE(m_boxes->seen.at(0).text, QString::fromUtf8("请上课后再展开答题卡功能。"));
    QVERIFY(!panel->isVisible());
    QVERIFY(otherButton->isEnabled());

    goRunning();
    ownButton->click();
    QVERIFY(panel->isVisible());
    QVERIFY(!otherButton->isEnabled());
    QCOMPARE(ownButton->property("progress").toBool(), true);
    ownButton->click();
    QVERIFY(!panel->isVisible());
    QVERIFY(otherButton->isEnabled());
    QCOMPARE(ownButton->property("progress").toBool(), false);

    // Closed while its page is busy: the twin stays disabled and the button keeps its look.
    ownButton->click();
    panel->testing = true;
    emit panel->collpaseRequest();
    QVERIFY(!panel->isVisible());
    QVERIFY(!otherButton->isEnabled());
    QCOMPARE(ownButton->property("progress").toBool(), true);

    // A new lesson brings new panels; the old ones are hidden, and both buttons are as before.
    m_view->InitClassSession();
    QVERIFY(!panel->isVisible());
    QCOMPARE(m_view->findChildren<FakePanel *>(panelName).size(), 2);
    QVERIFY(otherButton->isEnabled());
    QCOMPARE(ownButton->property("progress").toBool(), false);

    // Open, then hidden by the way back to the course list: the other panel opens at once.
    const auto shown = [this](const QString &name) {
        for (FakePanel *p : m_view->findChildren<FakePanel *>(name))
            if (p->isVisible())
                return true;
        return false;
    };
    const QString otherPanel = panelName == "surveyFrame" ? "quickTestFrame" : "surveyFrame";
    ownButton->click();
    QVERIFY(shown(panelName));
    QVERIFY(!otherButton->isEnabled());
    m_view->HideQuizPanels();
    QVERIFY(!shown(panelName));
    QVERIFY(otherButton->isEnabled());
    QCOMPARE(ownButton->property("progress").toBool(), false);
    otherButton->click();
    QVERIFY(shown(otherPanel));
    QVERIFY(!ownButton->isEnabled());
    m_view->HideQuizPanels();
}

void TestLectureView::recording()
{
    QPushButton *record = button("pushButton_record");
    m_boxes->plan({"cancel"});   // the folder dialog
    record->click();
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString("selecting saving_path failed"));
    QVERIFY(!record->isChecked());
    QCOMPARE(m_stream->recordingStarts, 0);

    emit m_engine->RecordingStarted();
    QCOMPARE(record->text(), QString("Stop recording"));
    QVERIFY(visible("label_bln"));
    m_stream->recordingActive = true;
    record->click();   // recording: no dialog, the recording stops
    QCOMPARE(m_stream->recordingStops, 1);
    QCOMPARE(m_boxes->seen.size(), 1);
    emit m_engine->RecordingStoped();
    QCOMPARE(record->text(), QString("Video recording"));
    QVERIFY(!record->isChecked());
    QVERIFY(!visible("label_bln"));
}

void TestLectureView::watchLink()
{
    QGuiApplication::clipboard()->clear();
    m_view->copyPlayLinkd();
    const QString expected = m_server->baseUrl() + "/play/501/course.plan.play/501";
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(requestsTo("plan/copyUrl"), 1);

    // One request at a time.
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("CopyLinkRequest"));
    m_view->copyPlayLinkd();
    QTest::qWait(300);
    QCOMPARE(requestsTo("plan/copyUrl"), 1);
    TQHttpFnc::Instance()->EndRequest("CopyLinkRequest");

    SetCurrentPlanId(lecturetest::UnknownPlanId);
    m_view->copyPlayLinkd();
    QTRY_COMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.at(0).title, QString("error"));
    QCOMPARE(m_boxes->seen.at(0).text, QString("copying starting_class link interface failed"));
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("CopyLinkRequest"));   // released after the reply
}

void TestLectureView::statusBarWhileStreaming()
{
    emit m_engine->CPUUsage(12.46);
    QCOMPARE(label("label_cpu_usage")->text(), QString::fromUtf8("CPU：12.5% "));

    goRunning();
    m_stream->counters.totalFrames = 0;
    // No frames yet: the dropped-frame label keeps its text.
    QTest::qWait(1200);
    QCOMPARE(label("label_drop_frames")->text(), QString::fromUtf8("丢帧：0(0.0) "));

    m_stream->counters.totalBytes = 5000000;
    m_stream->counters.framesDropped = 12;
    m_stream->counters.totalFrames = 2400;
    m_stream->counters.deferTimeUs = 350000;
    QTRY_COMPARE(label("label_drop_frames")->text(), QString::fromUtf8("丢帧：12(0.5) "));
    QTRY_COMPARE(label("label_defer")->text(), QString::fromUtf8("延迟：0.35 "));
    QTRY_VERIFY_WITH_TIMEOUT(label("label_kbps")->text() != "0KB/s", 4000);
    const QRegularExpressionMatch rate = QRegularExpression("^(\\d+)KB/s$").match(label("label_kbps")->text());
    QVERIFY2(rate.hasMatch(), qPrintable(label("label_kbps")->text()));
    QVERIFY(rate.captured(1).toInt() > 0 && rate.captured(1).toInt() <= 5000);
    QTRY_VERIFY(QRegularExpression("^00 : 00 : 0[1-9]$").match(label("label_record_time")->text()).hasMatch());

    // The stop request ends the figures although the engine still streams for a moment.
    lecturetest::SessionOf(m_view)->StopStreaming();
    QVERIFY(m_stream->active);
    QCOMPARE(label("label_kbps")->text(), QString("0KB/s"));
    QCOMPARE(label("label_record_time")->text(), QString("00 : 00 : 00"));
    QCOMPARE(label("label_drop_frames")->text(), QString::fromUtf8("丢帧：0(0.0) "));
    QCOMPARE(label("label_defer")->text(), QString::fromUtf8("延迟：0.00 "));
}

// A stream lost while the class runs (no stop request): its stop report ends the figures, and the
// timer no longer brings back live ones while libobs still holds the output active.
void TestLectureView::statusBarAfterALostStream()
{
    goRunning();
    m_stream->counters.totalBytes = 5000000;
    m_stream->counters.framesDropped = 12;
    m_stream->counters.totalFrames = 2400;
    m_stream->counters.deferTimeUs = 350000;
    QTRY_COMPARE(label("label_defer")->text(), QString::fromUtf8("延迟：0.35 "));
    QTRY_VERIFY_WITH_TIMEOUT(label("label_kbps")->text() != "0KB/s", 4000);
    QTRY_VERIFY(label("label_record_time")->text() != "00 : 00 : 00");

    m_boxes->plan({"ok"});
    emit m_engine->StreamingStoped(OBS_OUTPUT_DISCONNECTED);   // still "active" at the report
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(label("label_kbps")->text(), QString("0KB/s"));
    QCOMPARE(label("label_record_time")->text(), QString("00 : 00 : 00"));
    QCOMPARE(label("label_drop_frames")->text(), QString::fromUtf8("丢帧：0(0.0) "));
    QCOMPARE(label("label_defer")->text(), QString::fromUtf8("延迟：0.00 "));
    QTest::qWait(2 * TQLectureView::StatusIntervalMs + 200);   // two ticks of the status timer, had it run on
    QCOMPARE(label("label_kbps")->text(), QString("0KB/s"));
    QCOMPARE(label("label_defer")->text(), QString::fromUtf8("延迟：0.00 "));
}

// ---- chat room and class break -------------------------------------------------------------------

// The room sits in the chat panel; the panel's "发布公告" opens its editor, and every lesson set-up
// reads the lesson's announcement from the stand-in.
void TestLectureView::chatRoomInTheSidePanel()
{
    auto *panel = m_view->findChild<CollpasedStackWidget *>("widget_chat_room_stack");
    auto *room = panel->findChild<TQChatRoom *>();
    QVERIFY(room);
    m_view->InitClassSession();
    QTRY_COMPARE_WITH_TIMEOUT(room->Annoucement(), QString::fromUtf8("本节课请准备好草稿纸和直尺。"), 10000);
    QVERIFY(room->findChild<AnnoucementPanel *>()->isVisibleTo(room));
    panel->FunctionButton()->click();
    QTRY_VERIFY(room->findChild<QDialog *>("AnnoucementEditDialog"));
    QVERIFY(!panel->FunctionButton()->isEnabled());
    room->findChild<QDialog *>("AnnoucementEditDialog")->reject();
    QTRY_VERIFY(panel->FunctionButton()->isEnabled());
    // A batch of the lesson's channel reaches the room once, however often the lesson is set up.
    m_view->InitClassSession();
    QTRY_VERIFY_WITH_TIMEOUT(HeldWebsocketClient() && HeldWebsocketClient()->IsOpen(), 10000);
    const int before = room->MessageCount();
    emit HeldWebsocketClient()->rcvTextMsg({MessageRecord()});
    QCOMPARE(room->MessageCount(), before + 1);
}

void TestLectureView::goRunningWithChannel()
{
    m_view->InitClassSession();
    QTRY_VERIFY_WITH_TIMEOUT(HeldWebsocketClient() && HeldWebsocketClient()->IsOpen(), 10000);
    goRunning();
    QTRY_VERIFY(button("pushButtonRecess")->isVisible());
    m_server->recorder().clear();
}

WidgetRecess *TestLectureView::openMinutesBox()
{
    button("pushButtonRecess")->click();
    return m_view->findChild<WidgetRecess *>();
}

// The class-break words the teacher sent since the last clear, in order: a marker sent now comes
// after all of them.
QStringList TestLectureView::recessWordsSent()
{
    static int marker = 800000;
    const QString id = QString::number(++marker);
    TQHttpFnc::Instance()->WsHideMessage(marker);
    QStringList words;
    const bool arrived = testsupport::waitFor([&] {
        words.clear();
        for (const QJsonValue &value : m_server->recorder().frames()) {
            const QJsonObject frame = value.toObject().value("json").toObject();
            if (frame.value("type").toInt() == 1022 && frame.value("content").toString() == id)
                return true;
            if (frame.value("type").toInt() == 1044)
                words << frame.value("content").toString();
        }
        return false;
    }, 10000);
    return arrived ? words : QStringList{"(no marker)"};
}

void TestLectureView::minutesCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("minutes");
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("30") << "30" << true << true;
    QTest::newRow("leading blank") << " 7" << true << true;
    QTest::newRow("leading tab and line feed") << "\t\n9" << true << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("31") << "31" << true << false;
    QTest::newRow("huge") << "99999999999999" << true << false;
    QTest::newRow("letters") << "abc" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blanks only") << "  " << false << false;
    QTest::newRow("trailing blank") << "12 " << false << false;
    QTest::newRow("sign") << "+5" << false << false;
    QTest::newRow("full-width digit") << QString(QChar(0xff15)) << false << false;
}

void TestLectureView::minutesCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(bool, minutes);
    QCOMPARE(isNumberString(text), number);
    QCOMPARE(IsValidRecessMinutes(text), minutes);
}

void TestLectureView::refusedMinutesKeepTheBox_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"0", "31", "abc", "", "12 "})
        QTest::newRow(*text ? text : "empty") << QString(text);
}

void TestLectureView::refusedMinutesKeepTheBox()
{
    QFETCH(QString, text);
    goRunningWithChannel();
    const QPointer<WidgetRecess> box = openMinutesBox();
    QVERIFY(box);
    QCOMPARE(button("pushButtonRecess")->styleSheet(), QString("background:#b9b9b9;border:1px solid #b9b9b9"));
    auto *edit = box->findChild<LineEditRecess *>("lineEditTime");
    QCOMPARE(edit->text(), QString("10"));
    edit->setText(text);
    QCOMPARE(edit->styleSheet(), QString("border:1px solid #ff0000"));
    box->findChild<QPushButton *>("pushButtonOK")->click();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(recessWordsSent(), QStringList());
    QVERIFY(box && box->isVisible());
    QVERIFY(!m_view->findChild<WidgetRecessTime *>());
    QCOMPARE(button("pushButtonRecess")->text(), QString("recess"));
    // Cancel closes it and gives the button its colour back.
    box->findChild<QPushButton *>("pushButtonCancle")->click();
    QTRY_VERIFY(!box);
    QVERIFY(button("pushButtonRecess")->styleSheet().contains("#67b53d"));
}

// "1" starts a break shown as 01:00; 60 ticks later it shows 00:00, and the next tick ends it.
void TestLectureView::countdownSendsOverOnTheTickAfterZero()
{
    WidgetRecessTime::SetTickIntervalForTesting(3600000);   // the test ticks by hand
    goRunningWithChannel();
    WidgetRecess *box = openMinutesBox();
    box->findChild<LineEditRecess *>("lineEditTime")->setText("1");
    box->findChild<QPushButton *>("pushButtonOK")->click();
    const QPointer<WidgetRecessTime> countdown = m_view->findChild<WidgetRecessTime *>();
    QVERIFY(countdown);
    QCOMPARE(countdown->Shown(), QString("01:00"));
    QCOMPARE(button("pushButtonRecess")->text(), QString("continue"));
    QVERIFY(button("pushButtonRecess")->styleSheet().contains("#ff8137"));
    // Near the button: 50 px left of it and 150 px below the box.
    const QPoint below = button("pushButtonRecess")->mapToGlobal(QPoint(0, button("pushButtonRecess")->height()));
    QCOMPARE(countdown->geometry(), QRect(below.x() - 50, below.y() + 150, 200, 150));
    QVERIFY(testsupport::WaitForExposed(countdown));
    QVERIFY(countdown->grab().save(testsupport::artifactsDir() + "/recess_countdown.png"));
    QVERIFY(!testsupport::takeScreenshot("recess_countdown_screen").isEmpty());
    QCOMPARE(recessWordsSent(), QStringList{"1"});
    m_server->recorder().clear();

    for (int tick = 1; tick <= 60; ++tick)
        countdown->changeTime();
    QCOMPARE(countdown->Shown(), QString("00:00"));
    QCOMPARE(recessWordsSent(), QStringList());
    QVERIFY(countdown);
    countdown->changeTime();   // the 61st
    QTRY_VERIFY(!countdown);
    QCOMPARE(recessWordsSent(), QStringList{"over"});
    QCOMPARE(button("pushButtonRecess")->text(), QString("recess"));
    WidgetRecessTime::SetTickIntervalForTesting(WidgetRecessTime::DefaultTickMs);
}

void TestLectureView::countdownRunsOnItsTimer()
{
    WidgetRecessTime::SetTickIntervalForTesting(2);
    goRunningWithChannel();
    WidgetRecess *box = openMinutesBox();
    box->findChild<LineEditRecess *>("lineEditTime")->setText(" 7");
    box->findChild<QPushButton *>("pushButtonOK")->click();
    const QPointer<WidgetRecessTime> countdown = m_view->findChild<WidgetRecessTime *>();
    QVERIFY(countdown);
    QCOMPARE(countdown->Seconds(), 7 * 60);
    QTRY_VERIFY_WITH_TIMEOUT(!countdown, 30000);
    QCOMPARE(recessWordsSent(), (QStringList{" 7", "over"}));   // the minutes as typed, blank and all
    QCOMPARE(button("pushButtonRecess")->text(), QString("recess"));
    WidgetRecessTime::SetTickIntervalForTesting(WidgetRecessTime::DefaultTickMs);
}

void TestLectureView::continueEndsTheBreakOnce()
{
    goRunningWithChannel();
    QSignalSpy over(m_view, &TQLectureView::recessOver);
    WidgetRecess *box = openMinutesBox();
    box->findChild<LineEditRecess *>("lineEditTime")->setText("5");
    box->findChild<QPushButton *>("pushButtonOK")->click();
    const QPointer<WidgetRecessTime> countdown = m_view->findChild<WidgetRecessTime *>();
    QVERIFY(countdown);
    QCOMPARE(button("pushButtonRecess")->text(), QString("continue"));
    button("pushButtonRecess")->click();
    QCOMPARE(over.count(), 1);
    QTRY_VERIFY(!countdown);
    QCOMPARE(button("pushButtonRecess")->text(), QString("recess"));
    QVERIFY(!m_view->findChild<WidgetRecess *>());   // no new box on that click
    QCOMPARE(recessWordsSent(), (QStringList{"5", "over"}));
    // Resizing the window moves an open countdown with the button.
    box = openMinutesBox();
    box->findChild<LineEditRecess *>("lineEditTime")->setText("3");
    box->findChild<QPushButton *>("pushButtonOK")->click();
    WidgetRecessTime *next = m_view->findChild<WidgetRecessTime *>();
    QVERIFY(next);
    m_view->resize(m_view->width() - 100, m_view->height());
    QTRY_COMPARE(next->geometry().topLeft(),
                 button("pushButtonRecess")->mapToGlobal(QPoint(0, button("pushButtonRecess")->height())) + QPoint(-50, 150));
    button("pushButtonRecess")->click();
}

void TestLectureView::classEndClosesTheCountdownWithoutOver()
{
    goRunningWithChannel();
    WidgetRecess *box = openMinutesBox();
    box->findChild<QPushButton *>("pushButtonOK")->click();   // the box's own 10 minutes
    const QPointer<WidgetRecessTime> countdown = m_view->findChild<WidgetRecessTime *>();
    QVERIFY(countdown);
    m_stream->active = false;
    emit m_engine->StreamingStoped(0);
    QTRY_VERIFY(!countdown);
    QCOMPARE(button("pushButtonRecess")->text(), QString("recess"));
    QVERIFY(!button("pushButtonRecess")->isVisible());
    QCOMPARE(recessWordsSent(), QStringList{"10"});
}

void TestLectureView::classEndClosesAnOpenMinutesBox()
{
    goRunningWithChannel();
    const QPointer<WidgetRecess> box = openMinutesBox();
    QVERIFY(box);
    m_stream->active = false;
    emit m_engine->StreamingStoped(0);
    QTRY_VERIFY(!box);
    QVERIFY(button("pushButtonRecess")->styleSheet().contains("#67b53d"));   // no longer grey
    QCOMPARE(recessWordsSent(), QStringList());
}

void TestLectureView::keypadEnterStartsOneBreak()
{
    goRunningWithChannel();
    WidgetRecess *box = openMinutesBox();
    auto *edit = box->findChild<LineEditRecess *>("lineEditTime");
    edit->setText("2");
    QSignalSpy enters(edit, &LineEditRecess::key_enter_pressed);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(enters.count(), 1);
    QCOMPARE(m_view->findChildren<WidgetRecessTime *>().size(), 1);
    QCOMPARE(recessWordsSent(), QStringList{"2"});
    button("pushButtonRecess")->click();
}

// A second click while the box is open raises that box: two boxes would mean two countdowns.
void TestLectureView::oneMinutesBoxAtATime()
{
    QVERIFY(!m_view->showOrCancelRecessWidget());   // not in class: nothing
    QVERIFY(!m_view->findChild<WidgetRecess *>());
    goRunningWithChannel();
    WidgetRecess *first = openMinutesBox();
    QVERIFY(first);
    QVERIFY(m_view->showOrCancelRecessWidget());
    QCOMPARE(m_view->findChildren<WidgetRecess *>().size(), 1);
    first->findChild<QPushButton *>("pushButtonCancle")->click();
}

// The minutes box and the countdown are the lesson window's own for the window manager (transient
// for it, as the X server holds it) and carry titles of their own, translated.
void TestLectureView::breakWindowsBelongToTheLesson_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("countdownTitle");
    QTest::newRow("English") << QString() << "Class break" << "Class break countdown";
    QTest::newRow("Chinese") << "zh_CN" << QString::fromUtf8("课间休息") << QString::fromUtf8("课间休息倒计时");
}
void TestLectureView::breakWindowsBelongToTheLesson()
{
    QFETCH(QString, language);
    QFETCH(QString, boxTitle);
    QFETCH(QString, countdownTitle);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(":/translate/translate/TQTranslate_" + language + ".qm"));
        qApp->installTranslator(&translator);
        makeView();
    }
    const auto untranslate = qScopeGuard([&] { qApp->removeTranslator(&translator); });
    const unsigned long lesson = m_view->window()->winId();
    auto transientFor = [](QWidget *window) { return TransientForOnServer(window->winId()); };

    goRunningWithChannel();
    WidgetRecess *box = openMinutesBox();
    QVERIFY(box);
    QVERIFY(testsupport::WaitForExposed(box));
    QCOMPARE(box->windowTitle(), boxTitle);
    QCOMPARE(box->windowHandle()->title(), boxTitle);
    QTRY_COMPARE(transientFor(box), lesson);

    box->findChild<QLineEdit *>("lineEditTime")->setText("5");
    box->findChild<QPushButton *>("pushButtonOK")->click();
    WidgetRecessTime *countdown = m_view->findChild<WidgetRecessTime *>();
    QVERIFY(countdown);
    QVERIFY(testsupport::WaitForExposed(countdown));
    QCOMPARE(countdown->windowTitle(), countdownTitle);
    QTRY_COMPARE(transientFor(countdown), lesson);
    button("pushButtonRecess")->click();   // the break ends
    QTRY_VERIFY(!m_view->findChild<WidgetRecessTime *>());
}

// The properties step for a new item: OK keeps the item, Cancel takes it out of its scene again.
void TestLectureView::newItemPropertiesKeepOrRemove_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK keeps the item") << true;
    QTest::newRow("Cancel removes it") << false;
}
void TestLectureView::newItemPropertiesKeepOrRemove()
{
    QFETCH(bool, ok);
    m_boxes.reset();   // the dialog is answered through its own buttons below
    OBSSceneAutoRelease privateScene = obs_scene_create_private("new items");
    obs_scene_t *scene = privateScene;
    OBSSource color = mediatest::ColorSource("new item", 0xff3366cc, 320, 180);
    OBSSceneItem item = obs_scene_add(scene, color);
    struct Count {
        obs_source_t *source;
        int items = 0;
    };
    const auto items = [scene, &color] {
        Count count{color};
        obs_scene_enum_items(
            scene,
            [](obs_scene_t *, obs_sceneitem_t *sceneItem, void *param) {
                auto *c = static_cast<Count *>(param);
                c->items += obs_sceneitem_get_source(sceneItem) == c->source ? 1 : 0;
                return true;
            },
            &count);
        return count.items;
    };
    QCOMPARE(items(), 1);
    mediatest::AnswerNextModal<TQBasicProperties>([ok](TQBasicProperties *dialog) {
        auto *box = dialog->findChild<QDialogButtonBox *>("buttonBox");
        box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    m_view->ShowPropertiesForNewItem(item);
    QCOMPARE(items(), 1);   // a removal waits until the dialog is gone
    if (ok) {
        QCoreApplication::processEvents();
        QCOMPARE(items(), 1);
    } else {
        QTRY_COMPARE(items(), 0);
    }
}

// The remove-source action takes out the selected item only, and only from the event loop.
void TestLectureView::removeSelectedSourceLater()
{
    OBSSceneAutoRelease privateScene = obs_scene_create_private("removed items");
    obs_scene_t *scene = privateScene;
    OBSSource color = mediatest::ColorSource("removable", 0xff33cc66, 160, 90);
    OBSSceneItem first = obs_scene_add(scene, color);
    OBSSceneItem second = obs_scene_add(scene, color);
    const auto count = [scene] {
        int items = 0;
        obs_scene_enum_items(
            scene, [](obs_scene_t *, obs_sceneitem_t *, void *param) { return ++*static_cast<int *>(param), true; },
            &items);
        return items;
    };
    QCOMPARE(count(), 2);

    m_view->actionRemoveSource_triggered();   // nothing selected
    QCoreApplication::processEvents();
    QCOMPARE(count(), 2);

    emit m_engine->SceneItemSelected(OBSScene(scene), second, true);
    m_view->actionRemoveSource_triggered();
    QCOMPARE(count(), 2);   // queued, not at once
    QTRY_COMPARE(count(), 1);
    obs_sceneitem_t *left = nullptr;
    obs_scene_enum_items(
        scene, [](obs_scene_t *, obs_sceneitem_t *item, void *param) { return *static_cast<obs_sceneitem_t **>(param) = item, true; },
        &left);
    QCOMPARE(left, static_cast<obs_sceneitem_t *>(first));   // the selected one went

    emit m_engine->SceneItemSelected(OBSScene(scene), first, true);
    emit m_engine->SceneItemDeselected(OBSScene(scene), first, false);
    m_view->actionRemoveSource_triggered();   // deselected again: nothing to remove
    QCoreApplication::processEvents();
    QCOMPARE(count(), 1);

    m_view->RemoveSceneItemLater(first);
    QCOMPARE(count(), 1);
    QTRY_COMPARE(count(), 0);
}

void TestLectureView::studentModelIsSettable()
{
    auto *students = m_view->findChild<CollpasedStackWidget *>("student_stack")->findChild<StudentInfoList *>();
    QVERIFY(students);
    SqlTreeModel own(nullptr, SqlUtil::Instance());
    m_view->SetStudentModel(&own);
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(students->GetTreeView()->model());
    QVERIFY(proxy);
    QCOMPARE(proxy->sourceModel(), static_cast<QAbstractItemModel *>(&own));
    m_view->SetStudentModel(SqlTreeModel::Instance());
    QCOMPARE(proxy->sourceModel(), static_cast<QAbstractItemModel *>(SqlTreeModel::Instance()));
}

// The window during a class at the room it has at the first start, with every side panel open,
// a student online and the class-break box, in English and in Chinese: each text has its room
// and every picture loads.
void TestLectureView::readsWhole_data()
{
    screencheck::addLanguageRows();
}
void TestLectureView::readsWhole()
{
    QFETCH(QString, language);
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    screencheck::PictureWarnings warnings;
    makeView();
    m_view->resize(1200, 665);
    goRunningWithChannel();
    auto *students = m_view->findChild<CollpasedStackWidget *>("student_stack")->findChild<StudentInfoList *>();
    QVERIFY(students);
    QTRY_VERIFY_WITH_TIMEOUT(students->GetTreeView()->model()->rowCount() > 0, 10000);
    students->GetTreeView()->expandAll();
    QStringList findings;
    auto keep = [&](QWidget *window, const QString &name) {
        QCoreApplication::processEvents();
        findings << screencheck::checkAndKeep(window, QStringLiteral("lecture-%1-%2").arg(language, name), warnings);
    };
    keep(m_view, "class");
    // Each of the collapsed side panels opened on its own.
    for (const char *name : {"document_stack", "camera_list_stack"}) {
        auto *panel = m_view->findChild<CollpasedStackWidget *>(name);
        panel->SetCollapsed(false);
        QTRY_VERIFY(panel->width() > CollpasedStackWidget::CollapsedWidth);
        keep(m_view, name);
        panel->SetCollapsed(true);
        QTRY_COMPARE(panel->width(), CollpasedStackWidget::CollapsedWidth);
    }
    WidgetRecess *box = openMinutesBox();
    QVERIFY(box);
    QVERIFY(testsupport::WaitForExposed(box));
    QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);   // a shaped pop-up, no title bar
    keep(box, "break-box");
    box->findChild<QPushButton *>("pushButtonCancle")->click();
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

// A laptop's screen (the window inside the main frame's border and title bar) with the camera mode
// on, every side panel open and the class started: each mode tab shows its whole title in the
// tabs' own font, and nothing of the window lies past its right edge.
void TestLectureView::everyModeTabWholeOnALaptop_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("screen");
    for (const QSize &screen : {QSize(1280, 800), QSize(1366, 768)}) {
        const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        QTest::newRow(qPrintable("English " + size)) << QString() << screen;
        QTest::newRow(qPrintable("Chinese " + size)) << QString("zh_CN") << screen;
    }
}
void TestLectureView::everyModeTabWholeOnALaptop()
{
    QFETCH(QString, language);
    QFETCH(QSize, screen);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(":/translate/translate/TQTranslate_" + language + ".qm"));
        qApp->installTranslator(&translator);
    }
    const auto untranslate = qScopeGuard([&] { qApp->removeTranslator(&translator); });
    SetConfigString("Preview", "CurrentMode", "CAMERA_MODE");
    makeView();
    m_view->resize(screen.width() - 2, screen.height() - 48);
    m_view->AsynInitDevice();
    auto *bar = m_view->findChild<QTabBar *>("mode_tabbar");
    QTRY_COMPARE(bar->count(), 5);
    QTRY_VERIFY(visible("camera_list_stack"));
    const QStringList panelNames{"student_stack", "document_stack", "camera_list_stack", "widget_chat_room_stack"};
    for (const QString &name : panelNames)
        m_view->findChild<CollpasedStackWidget *>(name)->SetCollapsed(false);
    goRunningWithChannel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTRY_COMPARE(m_view->width(), screen.width() - 2);
    m_view->grab().save(QStringLiteral("%1/lecture-laptop-%2-%3x%4.png").arg(testsupport::artifactsDir())
                            .arg(language.isEmpty() ? QStringLiteral("en") : language).arg(screen.width()).arg(screen.height()));

    // Every panel stays open and inside the window.
    for (const QString &name : panelNames) {
        QWidget *panel = m_view->findChild<QWidget *>(name);
        QVERIFY2(panel->width() > CollpasedStackWidget::CollapsedWidth, qPrintable(name));
        const QRect place(panel->mapTo(m_view, QPoint(0, 0)), panel->size());
        QVERIFY2(m_view->rect().contains(place), qPrintable(QString("%1 at %2,%3 %4 wide").arg(name)
                                                                .arg(place.x()).arg(place.y()).arg(place.width())));
    }
    // The tabs' font is the style sheet's: 12 px, the current tab's 13 px, with 2 px of padding and
    // a 1 px border at each side.
    QFont font(QString::fromUtf8("微软雅黑"));
    for (int i = 0; i < bar->count(); ++i) {
        font.setPixelSize(i == bar->currentIndex() ? 13 : 12);
        const int text = QFontMetrics(font).horizontalAdvance(bar->tabText(i));
        const QRect tab = bar->tabRect(i);
        QVERIFY2(tab.width() >= text + 6, qPrintable(QString("%1: %2 px for a %3 px title").arg(bar->tabText(i))
                                                        .arg(tab.width()).arg(text)));
        QVERIFY2(bar->rect().contains(tab), qPrintable(bar->tabText(i)));
        const QRect inWindow(bar->mapTo(m_view, tab.topLeft()), tab.size());
        QVERIFY2(m_view->rect().contains(inWindow), qPrintable(bar->tabText(i)));
    }
    QVERIFY(bar->isVisibleTo(m_view));
    // The student list's buttons: each text clear of its border, each button inside the panel.
    QWidget *students = m_view->findChild<QWidget *>("student_stack");
    const QRect studentPanel(students->mapTo(m_view, QPoint(0, 0)), students->size());
    for (const char *name : {"testMic", "checkAttendence", "thumbUp"}) {
        QPushButton *control = m_view->findChild<QPushButton *>(name);
        QVERIFY2(control, name);
        const int text = control->fontMetrics().horizontalAdvance(control->text());
        QVERIFY2(control->width() >= text + 2 + 8,
                 qPrintable(QString("%1: %2 px for a %3 px text").arg(control->text()).arg(control->width()).arg(text)));
        const QRect place(control->mapTo(m_view, QPoint(0, 0)), control->size());
        QVERIFY2(studentPanel.contains(place), name);
    }
    // The class buttons are whole as well.
    for (const char *name : {"pushButtonRecess", "pushButton_start_stop"}) {
        QPushButton *control = button(name);
        const QRect place(control->mapTo(m_view, QPoint(0, 0)), control->size());
        QVERIFY2(m_view->rect().contains(place), name);
        QVERIFY2(control->width() >= control->fontMetrics().horizontalAdvance(control->text()), name);
    }
}

VOREN_LECTURE_TEST_MAIN(TestLectureView, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_lectureview.moc"

// After everything else: Xlib's macros (Bool, None, Status) would clash with Qt's names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

unsigned long TransientForOnServer(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    Window owner = 0;
    const bool found = XGetTransientForHint(display, window, &owner);
    XCloseDisplay(display);
    return found ? owner : 0;
}
