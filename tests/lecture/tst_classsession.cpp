// The class session without its window, the engine or a display: start and end of a class against
// the stand-in server through the client's API, the engine's outputs replaced by a double whose
// reports the test raises. What the window would show is read from the session's state and
// signals: the start chain and its server calls, a start the engine refuses or never reports, a
// failing begin-class call, the end, what each stop report tells, late replies after the end, the
// wait for the stop report and its one waiter, the status figures and the class clock, recording,
// and a session that goes while its stop notice is open.
#include "fakestream.h"
#include "lessonstandin.h"

#include <lecture/classsession.h>
#include <lecture/classsessionparts.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <shell/obsapp.h>
#include <testsupport.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

QString Locale(const char *key) { return QString::fromUtf8(LocaleText(key)); }

// The student who speaks, as the session's end sees it.
class CountingSpeaker : public SpeakingStudent {
public:
    explicit CountingSpeaker(int *stops) : m_stops(stops) {}
    void StopSpeaking() override { ++*m_stops; }

private:
    int *m_stops;
};

bool BeginClassReleased()
{
    if (!TQHttpFnc::Instance()->BeginRequest("BeginClass"))
        return false;
    TQHttpFnc::Instance()->EndRequest("BeginClass");
    return true;
}

} // namespace

class TestClassSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startChain();
    void startRefusedByTheEngine();
    void startThatNeverReportsIsGivenUp();
    void beginClassFailureStopsTheStream();
    void endAndTheNextStart();
    void stopReports_data();
    void stopReports();
    void lateRepliesLeaveTheClassEnding();
    void waitForTheStopReport();
    void oneWaiterAtATime();
    void noWaitWithoutAnEnd();
    void figuresAndClock();
    void recording();
    void sessionGoneWhileItsNoticeIsOpen();

private:
    int requestsTo(const QString &path) const { return m_server->recorder().requestsTo(path).size(); }
    void goRunning();

    std::unique_ptr<standin::StandinServer> m_server;
    QPointer<ClassSession> m_session;
    lecturetest::FakeStream *m_engine = nullptr;   // owned by the session; the engine's reports come from it
    std::shared_ptr<lecturetest::FakeStreamState> m_stream;
    int m_speakerStops = 0;
    std::unique_ptr<QSignalSpy> m_states;
    std::unique_ptr<QSignalSpy> m_warnings;
    std::unique_ptr<QSignalSpy> m_notices;
    std::unique_ptr<QSignalSpy> m_ended;
};

void TestClassSession::initTestCase()
{
    qRegisterMetaType<ClassButtonState>();
    qRegisterMetaType<StreamStopNotice>();
    QString error;
    QVERIFY2(lecturetest::StartStandin(m_server, "rtmp://127.0.0.1:1/live", &error), qPrintable(error));
}

void TestClassSession::cleanupTestCase() { TQHttpFnc::Release(); }

void TestClassSession::init()
{
    SetCurrentPlanId(lecturetest::PlanId);
    m_stream = std::make_shared<lecturetest::FakeStreamState>();
    auto stream = std::make_unique<lecturetest::FakeStream>(m_stream);
    m_engine = stream.get();
    m_speakerStops = 0;
    m_session = new ClassSession(std::move(stream), CreateApiClassServer(),
                                 std::make_unique<CountingSpeaker>(&m_speakerStops), nullptr);
    m_states = std::make_unique<QSignalSpy>(m_session.data(), &ClassSession::StateChanged);
    m_warnings = std::make_unique<QSignalSpy>(m_session.data(), &ClassSession::Warning);
    m_notices = std::make_unique<QSignalSpy>(m_session.data(), &ClassSession::StopNotice);
    m_ended = std::make_unique<QSignalSpy>(m_session.data(), &ClassSession::ClassEnded);
    m_server->recorder().clear();
}

void TestClassSession::cleanup()
{
    m_states.reset();
    m_warnings.reset();
    m_notices.reset();
    m_ended.reset();
    delete m_session;
    QTRY_VERIFY_WITH_TIMEOUT(BeginClassReleased(), 30000);   // no reply of this test is still out
}

void TestClassSession::goRunning()
{
    const int starts = m_stream->starts;
    m_session->StartOrEnd();
    QTRY_COMPARE(m_stream->starts, starts + 1);
    m_stream->active = true;
    emit m_engine->StreamingStarted();
    QTRY_COMPARE(m_session->State(), ClassButtonState::Running);
}

void TestClassSession::startChain()
{
    QSignalSpy figures(m_session.data(), &ClassSession::FiguresLive);
    QSignalSpy live(m_session.data(), &ClassSession::StreamLive);
    QSignalSpy pull(m_session.data(), &ClassSession::PullAddressReady);
    m_session->StartOrEnd();
    QCOMPARE(m_stream->starts, 0);   // from the event loop, after the caller
    QTRY_COMPARE(m_stream->starts, 1);
    QCOMPARE(m_session->State(), ClassButtonState::Starting);
    QCOMPARE(figures.count(), 1);
    QCOMPARE(figures.at(0).at(0).toBool(), true);
    QVERIFY(!m_session->InClass());   // only the engine's active output makes a class

    m_stream->active = true;
    QVERIFY(m_session->InClass());
    emit m_engine->StreamingStarted();
    QCOMPARE(live.count(), 1);
    QTRY_COMPARE(m_session->State(), ClassButtonState::Running);
    QCOMPARE(lecturetest::RequestPaths(*m_server), (QStringList{"plan/StartPlay", "play/stream"}));
    QCOMPARE(m_server->recorder().requestsTo("plan/StartPlay").at(0).toObject().value("params").toObject()
                 .value("planId").toInt(),
             lecturetest::PlanId);
    QCOMPARE(pull.count(), 1);
    const QString address = pull.at(0).at(0).toString();
    QCOMPARE(address, m_session->PullAddress());
    QVERIFY2(address.startsWith("rtmp://127.0.0.1") && address.endsWith("/speak-501?token=" + lecturetest::Token + "&planid=501"),
             qPrintable(address));
    // The address came before the class showed as running: the window has it when its buttons change.
    QCOMPARE(m_states->last().at(0).value<ClassButtonState>(), ClassButtonState::Running);
    QVERIFY(BeginClassReleased());
    QVERIFY(m_warnings->isEmpty());
}

void TestClassSession::startRefusedByTheEngine()
{
    m_stream->startResult = false;
    QSignalSpy figures(m_session.data(), &ClassSession::FiguresLive);
    m_session->StartOrEnd();
    QTRY_COMPARE(m_warnings->count(), 1);
    QCOMPARE(m_warnings->at(0).at(0).toString(), QString("error"));
    QVERIFY(m_warnings->at(0).at(1).toString().contains("could not go live"));
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);
    QCOMPARE(m_states->count(), 1);   // the window's disabled button comes back
    QCOMPARE(figures.count(), 1);
    QCOMPARE(figures.at(0).at(0).toBool(), false);
    QCOMPARE(m_stream->starts, 1);
}

void TestClassSession::startThatNeverReportsIsGivenUp()
{
    m_session->SetStartTimeoutMs(300);
    m_session->StartOrEnd();
    QTRY_COMPARE(m_session->State(), ClassButtonState::Starting);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not report started within 300 ms"));
    QTRY_COMPARE(m_warnings->count(), 1);
    QVERIFY(m_warnings->at(0).at(1).toString().contains("did not go live in time"));
    QCOMPARE(m_stream->stops, 1);
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);

    // The given-up output's late reports begin no class and tell nothing.
    emit m_engine->StreamingStarted();
    emit m_engine->StreamingStopped(OBS_OUTPUT_CONNECT_FAILED);
    QVERIFY(BeginClassReleased());   // a begin-class call would hold it from its start
    QCOMPARE(m_notices->count(), 0);
    QCOMPARE(m_warnings->count(), 1);
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);

    // The next output's lost stream is told again.
    goRunning();
    m_stream->active = false;
    emit m_engine->StreamingStopped(OBS_OUTPUT_CONNECT_FAILED);
    QCOMPARE(m_notices->count(), 1);
}

void TestClassSession::beginClassFailureStopsTheStream()
{
    SetCurrentPlanId(lecturetest::UnknownPlanId);
    m_session->StartOrEnd();
    QTRY_COMPARE(m_stream->starts, 1);
    m_stream->active = true;
    emit m_engine->StreamingStarted();
    QTRY_COMPARE(m_warnings->count(), 1);
    const QString text = m_warnings->at(0).at(1).toString();
    QVERIFY2(text.contains("Visit class interface failed") && text.contains(QString::fromUtf8("课程不存在")), qPrintable(text));
    QCOMPARE(m_session->State(), ClassButtonState::Running);   // for a moment, until the stop report
    QTRY_COMPARE(m_stream->stops, 1);
    QCOMPARE(requestsTo("play/stream"), 0);
    QVERIFY(BeginClassReleased());
    m_stream->active = false;
    emit m_engine->StreamingStopped(OBS_OUTPUT_SUCCESS);
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);
    QCOMPARE(m_warnings->count(), 1);
}

void TestClassSession::endAndTheNextStart()
{
    goRunning();
    m_server->recorder().clear();
    m_session->StartOrEnd();
    // The end-class call at once; the stream's stop from the event loop.
    QCOMPARE(lecturetest::RequestPaths(*m_server), QStringList{"plan/ClosePlay"});
    const QJsonObject params = m_server->recorder().requestsTo("plan/ClosePlay").at(0).toObject().value("params").toObject();
    QCOMPARE(params.value("planId").toInt(), lecturetest::PlanId);
    QCOMPARE(m_session->State(), ClassButtonState::Ending);
    QCOMPARE(m_speakerStops, 1);   // the speaking student is silenced with the end
    QCOMPARE(m_stream->stops, 0);
    QTRY_COMPARE(m_stream->stops, 1);

    // A stop the teacher asked for is silent whatever its code; the class is over before libobs
    // clears the output's active flag.
    emit m_engine->StreamingStopped(OBS_OUTPUT_DISCONNECTED);
    QCOMPARE(m_notices->count(), 0);
    QCOMPARE(m_ended->count(), 1);
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);
    QVERIFY(!m_session->InClass());

    // So the next request is a start, never a second end.
    m_session->StartOrEnd();
    QTRY_COMPARE(m_stream->starts, 2);
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
}

void TestClassSession::stopReports_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");   // StreamStopNotice::Kind; None: no notice
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("teacherEnds");   // the answer to a notice that asks
    QTest::addColumn<int>("endClassCalls");
    using Kind = StreamStopNotice::Kind;
    QTest::newRow("success") << 0 << int(Kind::None) << "" << false << 0;
    QTest::newRow("connect failed") << int(OBS_OUTPUT_CONNECT_FAILED) << int(Kind::Information)
                                    << Locale("Output.ConnectFail.ConnectFailed") << false << 0;
    QTest::newRow("disconnected") << int(OBS_OUTPUT_DISCONNECTED) << int(Kind::Information)
                                  << Locale("Output.ConnectFail.Disconnected") << false << 0;
    QTest::newRow("still in class, ended") << int(OBS_OUTPUT_INVALID_STREAM) << int(Kind::AskEndClass)
                                           << QString::fromUtf8("您的账号在上课中，是否下课！") << true << 1;
    QTest::newRow("still in class, kept") << int(OBS_OUTPUT_INVALID_STREAM) << int(Kind::AskEndClass)
                                          << QString::fromUtf8("您的账号在上课中，是否下课！") << false << 0;
    QTest::newRow("beyond the table") << -42 << int(Kind::Information)
                                      << "The class stream stopped (code -42). Check the network and start the class again."
                                      << false << 0;
}
// A stream lost while the class runs: its notice comes while the class still shows as running
// (the window's box waits for the teacher), then the class ends.
void TestClassSession::stopReports()
{
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, teacherEnds);
    QFETCH(int, endClassCalls);
    goRunning();
    m_server->recorder().clear();
    QList<ClassButtonState> stateAtNotice;
    connect(m_session, &ClassSession::StopNotice, this, [&](const StreamStopNotice &notice) {
        stateAtNotice << m_session->State();
        if (notice.kind == StreamStopNotice::Kind::AskEndClass && teacherEnds)
            m_session->EndClassOnServer();
    });
    m_stream->active = false;
    emit m_engine->StreamingStopped(code);
    if (kind == int(StreamStopNotice::Kind::None)) {
        QCOMPARE(m_notices->count(), 0);
    } else {
        QCOMPARE(m_notices->count(), 1);
        const auto notice = m_notices->at(0).at(0).value<StreamStopNotice>();
        QCOMPARE(int(notice.kind), kind);
        QCOMPARE(notice.title, Locale("Output.ConnectFail.Title"));
        QCOMPARE(notice.text, text);
        QCOMPARE(stateAtNotice, QList<ClassButtonState>{ClassButtonState::Running});
    }
    QCOMPARE(requestsTo("plan/ClosePlay"), endClassCalls);
    QCOMPARE(m_ended->count(), 1);
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);
}

// The end asked for while the class still starts: the begin-class and play-stream replies that come
// after it leave the class ending, with no pull address and no second end-class call.
void TestClassSession::lateRepliesLeaveTheClassEnding()
{
    QSignalSpy pull(m_session.data(), &ClassSession::PullAddressReady);
    m_session->SetEndWaitMs(200);
    m_session->StartOrEnd();
    QTRY_COMPARE(m_stream->starts, 1);
    m_stream->active = true;
    emit m_engine->StreamingStarted();   // the begin-class request goes out
    QCOMPARE(m_session->State(), ClassButtonState::Starting);
    m_session->StartOrEnd();
    QCOMPARE(m_session->State(), ClassButtonState::Ending);
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(BeginClassReleased(), 30000);   // the late replies are through
    QCOMPARE(requestsTo("plan/StartPlay"), 1);
    QCOMPARE(requestsTo("play/stream"), 0);   // the late begin-class reply asked for no stream to play
    QCOMPARE(m_session->State(), ClassButtonState::Ending);
    QCOMPARE(pull.count(), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no stream stop report within 200 ms"));
    QVERIFY(!m_session->WaitForStopReport());
    QCOMPARE(m_stream->stops, 1);
    m_stream->active = false;
    emit m_engine->StreamingStopped(OBS_OUTPUT_SUCCESS);
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);
    QVERIFY(m_warnings->isEmpty());
    QVERIFY(m_notices->isEmpty());
}

void TestClassSession::waitForTheStopReport()
{
    QVERIFY(m_session->WaitForStopReport());   // no class: nothing to wait for
    goRunning();
    m_session->StartOrEnd();
    QTRY_COMPARE(m_stream->stops, 1);
    bool waitingMeanwhile = false;
    QTimer::singleShot(50, this, [this, &waitingMeanwhile] {
        waitingMeanwhile = m_session->IsWaitingForStop();
        emit m_engine->StreamingStopped(OBS_OUTPUT_SUCCESS);
        m_stream->active = false;
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_session->WaitForStopReport());
    QVERIFY(waitingMeanwhile);
    QVERIFY(!m_session->IsWaitingForStop());
    QVERIFY2(clock.elapsed() < ClassSession::DefaultEndWaitMs / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);
}

// A second waiter while one waits gets false at once and runs no loop of its own: a nested loop
// would keep the first waiter's caller waiting until the second returned. The first still
// learns of the stop.
void TestClassSession::oneWaiterAtATime()
{
    goRunning();
    m_session->StartOrEnd();
    QTRY_COMPARE(m_stream->stops, 1);
    bool secondResult = true;
    bool loopRanForSecond = false;
    QTimer::singleShot(0, this, [&] {
        const auto tick = std::make_shared<bool>(false);
        QTimer::singleShot(0, this, [tick] { *tick = true; });
        secondResult = m_session->WaitForStopReport();
        loopRanForSecond = *tick;
        m_stream->active = false;
        emit m_engine->StreamingStopped(OBS_OUTPUT_SUCCESS);
    });
    QVERIFY(m_session->WaitForStopReport());
    QVERIFY(!secondResult);
    QVERIFY(!loopRanForSecond);
    QCOMPARE(m_session->State(), ClassButtonState::NotStarted);
}

// Without an end under way there is no stop report to wait for: false at once for a class that
// runs or starts, without running the event loop.
void TestClassSession::noWaitWithoutAnEnd()
{
    m_session->SetEndWaitMs(5000);
    const auto waitRunsNoLoop = [this] {
        const auto tick = std::make_shared<bool>(false);
        QTimer::singleShot(0, this, [tick] { *tick = true; });
        const bool waited = m_session->WaitForStopReport();
        return !waited && !*tick;
    };
    m_session->StartOrEnd();
    QTRY_COMPARE(m_session->State(), ClassButtonState::Starting);
    QVERIFY(waitRunsNoLoop());
    m_stream->active = true;
    emit m_engine->StreamingStarted();
    QTRY_COMPARE(m_session->State(), ClassButtonState::Running);
    QVERIFY(waitRunsNoLoop());
    QVERIFY(!m_session->IsWaitingForStop());
}

// The status figures are live from the stream's start while the engine streams, until the stop
// request; the class clock counts from the start, for the window and the channel's messages, and a
// new start counts from zero again.
void TestClassSession::figuresAndClock()
{
    QVERIFY(!m_session->FiguresAreLive());
    QCOMPARE(m_session->LiveSeconds(), qint64(0));
    m_session->StartOrEnd();
    QTRY_COMPARE(m_stream->starts, 1);
    QVERIFY(!m_session->FiguresAreLive());   // the engine does not stream yet
    m_stream->active = true;
    QVERIFY(m_session->FiguresAreLive());
    QTRY_VERIFY_WITH_TIMEOUT(m_session->LiveSeconds() >= 1, 10000);
    QVERIFY(GetLiveTime()->elapsed() >= 1000);

    m_session->StopStreaming();
    QVERIFY(m_stream->active);   // the engine may stream a moment after the request
    QVERIFY(!m_session->FiguresAreLive());
    QCOMPARE(m_session->LiveSeconds(), qint64(0));

    m_session->StartStreaming();
    QVERIFY(m_session->FiguresAreLive());
    QVERIFY(m_session->LiveSeconds() < 1);
    QVERIFY(GetLiveTime()->elapsed() < 1000);
    emit m_engine->StreamingStopped(OBS_OUTPUT_SUCCESS);   // a lost stream ends the figures too
    QVERIFY(!m_session->FiguresAreLive());
}

void TestClassSession::recording()
{
    QSignalSpy changed(m_session.data(), &ClassSession::RecordingChanged);
    m_session->StartOrStopRecording();
    QCOMPARE(m_stream->recordingStarts, 1);
    QVERIFY(!m_session->Recording());   // until the engine reports it
    emit m_engine->RecordingStarted();
    QVERIFY(m_session->Recording());
    m_stream->recordingActive = true;
    m_session->StartOrStopRecording();
    QCOMPARE(m_stream->recordingStops, 1);
    QCOMPARE(m_stream->recordingStarts, 1);
    emit m_engine->RecordingStopped(OBS_OUTPUT_SUCCESS);
    QVERIFY(!m_session->Recording());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    QVERIFY(m_warnings->isEmpty());   // an asked-for stop tells nothing
}

// The window (and its session) may go while the notice's box runs its own loop: what the report
// does after the notice must not touch the session any more.
void TestClassSession::sessionGoneWhileItsNoticeIsOpen()
{
    goRunning();
    connect(m_session, &ClassSession::StopNotice, this, [this] {
        m_states.reset();
        m_warnings.reset();
        m_notices.reset();
        m_ended.reset();
        delete m_session;
    });
    m_stream->active = false;
    emit m_engine->StreamingStopped(OBS_OUTPUT_DISCONNECTED);
    QVERIFY(m_session.isNull());
}

// The application object for the engine's texts and the client's configuration, on Qt's offscreen
// platform: no engine is started and no display is needed.
int main(int argc, char **argv)
{
    testsupport::TempProfile profile;
    profile.applyToThisProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OBSApp app(argc, argv);
    try {
        app.InitEnvironment();
    } catch (const char *text) {
        fprintf(stderr, "environment set-up failed: %s\n", text);
        return 1;
    }
    // until the stand-in starts, the API is a closed loopback port, never a name
    config_set_string(TQGlobalValue::GetGlobalConfig(), "HttpUrl", "HostUrl", "127.0.0.1:1");
    TestClassSession test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_classsession.moc"
