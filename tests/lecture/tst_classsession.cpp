// The class session without its window, the engine or a display: start and end of a class against
// the stand-in server through the client's API, the engine's outputs replaced by a double whose
// reports the test raises. What the window would show is read from the session's state and
// signals: the start chain and its server calls, a start the engine refuses or never reports, a
// failing begin-class call, the end, what each stop report tells, late replies after the end, the
// wait for the stop report and its one waiter, the status figures and the class clock, recording,
// a session that goes while its stop notice is open, and the lesson's rules as tables: when a class
// may end and a quiz open, how leaving the lesson ends the class, the class break and the watch link.
// The engine's texts are handed in and the client's global values kept in memory: the program
// links neither libobs nor widgets.
#include "fakestream.h"
#include "lessonstandin.h"

#include <lecture/classsession.h>
#include <lecture/classsessionparts.h>

#include <api/settingsstore.h>
#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The engine's texts as the session is handed them: each key's own, so that a notice shows which one it quotes.
QString EngineText(const char *key) { return QStringLiteral("engine text %1").arg(QString::fromLatin1(key)); }

// The client's global values for the session's calls, kept in memory: the session's subject is the
// class, not global.ini (libobs's configuration files and their tests are the shell's).
class MemorySettings : public SettingsStore {
public:
    const char *String(const char *section, const char *key) const override
    {
        const auto value = m_values.constFind(Key(section, key));
        return value == m_values.constEnd() ? nullptr : value->constData();
    }
    bool HasUserValue(const char *section, const char *key) const override
    {
        return m_values.contains(Key(section, key));
    }
    bool Bool(const char *section, const char *key) const override
    {
        const QByteArray value = m_values.value(Key(section, key));
        return value == "true" || value.toInt() > 0;
    }
    void SetString(const char *section, const char *key, const char *value) override
    {
        m_values.insert(Key(section, key), QByteArray(value));
    }
    void SetBool(const char *section, const char *key, bool value) override
    {
        SetString(section, key, value ? "true" : "false");
    }
    bool Save() override { return true; }

private:
    static QByteArray Key(const char *section, const char *key) { return QByteArray(section) + '/' + key; }
    QHash<QByteArray, QByteArray> m_values;
};

// The lesson's students as the session reaches them: the speaking student's stops and the break's
// words, counted.
class CountingStudents : public ClassStudents {
public:
    CountingStudents(int *stops, QStringList *recess) : m_stops(stops), m_recess(recess) {}
    void StopSpeaking() override { ++*m_stops; }
    void SendRecess(const QString &state) override { *m_recess << state; }

private:
    int *m_stops;
    QStringList *m_recess;
};

// The API's server calls, with the copy-link calls the session made counted.
class CountingServer : public ClassServer {
public:
    explicit CountingServer(int *watchLinkCalls) : m_calls(watchLinkCalls) {}
    QString EndClass() override { return m_api->EndClass(); }
    bool ClaimBeginClass() override { return m_api->ClaimBeginClass(); }
    void ReleaseBeginClass() override { m_api->ReleaseBeginClass(); }
    void BeginClass(std::function<void(const QString &)> done) override { m_api->BeginClass(std::move(done)); }
    void GetPullAddress(std::function<void(const QString &, const QString &)> done) override
    {
        m_api->GetPullAddress(std::move(done));
    }
    void RestartMessageClock() override { m_api->RestartMessageClock(); }
    bool ClaimWatchLink() override { return m_api->ClaimWatchLink(); }
    void ReleaseWatchLink() override { m_api->ReleaseWatchLink(); }
    void GetWatchLink(std::function<void(const QString &, const QString &)> done) override
    {
        ++*m_calls;
        m_api->GetWatchLink(std::move(done));
    }

private:
    std::unique_ptr<ClassServer> m_api = CreateApiClassServer(TQHttpFnc::Instance());
    int *m_calls;
};

bool Released(const QString &busy)
{
    if (!TQHttpFnc::Instance()->BeginRequest(busy))
        return false;
    TQHttpFnc::Instance()->EndRequest(busy);
    return true;
}

bool BeginClassReleased() { return Released("BeginClass"); }

const QString Hint = QString::fromUtf8("提示");
const QString QuestionOpen = QString::fromUtf8("课堂答题正在进行中，请结束后再下课。");
const QString NoClassNoQuiz = QString::fromUtf8("请上课后再展开答题卡功能。");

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
    void sessionGoneWhileTheEndIsAsked_data();
    void sessionGoneWhileTheEndIsAsked();
    void rules_data();
    void rules();
    void leavingTheLesson_data();
    void leavingTheLesson();
    void classBreak_data();
    void classBreak();
    void watchLink_data();
    void watchLink();

private:
    int requestsTo(const QString &path) const { return m_server->recorder().requestsTo(path).size(); }
    void goRunning();

    std::unique_ptr<standin::StandinServer> m_server;
    QPointer<ClassSession> m_session;
    lecturetest::FakeStream *m_engine = nullptr;   // owned by the session; the engine's reports come from it
    std::shared_ptr<lecturetest::FakeStreamState> m_stream;
    int m_speakerStops = 0;
    QStringList m_recess;        // the break's words the students were told
    int m_watchLinkCalls = 0;
    bool m_questionPosted = false;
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
    m_recess.clear();
    m_watchLinkCalls = 0;
    m_questionPosted = false;
    m_session = new ClassSession(std::move(stream), std::make_unique<CountingServer>(&m_watchLinkCalls),
                                 std::make_unique<CountingStudents>(&m_speakerStops, &m_recess), EngineText, nullptr);
    m_session->SetQuestionPosted([this] { return m_questionPosted; });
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
    QTRY_VERIFY_WITH_TIMEOUT(Released("CopyLinkRequest"), 30000);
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
                                    << EngineText("Output.ConnectFail.ConnectFailed") << false << 0;
    QTest::newRow("disconnected") << int(OBS_OUTPUT_DISCONNECTED) << int(Kind::Information)
                                  << EngineText("Output.ConnectFail.Disconnected") << false << 0;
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
        QCOMPARE(notice.title, EngineText("Output.ConnectFail.Title"));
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

// The window (and its session) may go while the end-class call waits for its reply, which runs the
// event loop (a quit by signal): what the end does after the call must not touch the session, a
// failed call included.
void TestClassSession::sessionGoneWhileTheEndIsAsked_data()
{
    QTest::addColumn<int>("planId");
    QTest::newRow("ended") << lecturetest::PlanId;
    QTest::newRow("refused by the server") << lecturetest::UnknownPlanId;
}

void TestClassSession::sessionGoneWhileTheEndIsAsked()
{
    QFETCH(int, planId);
    goRunning();
    SetCurrentPlanId(planId);
    ClassSession *session = m_session;
    QTimer::singleShot(0, this, [this] {
        m_states.reset();
        m_warnings.reset();
        m_notices.reset();
        m_ended.reset();
        delete m_session;
    });
    session->StartOrEnd();
    QVERIFY(m_session.isNull());
    QCOMPARE(requestsTo("plan/ClosePlay"), 1);
    QCOMPARE(m_speakerStops, 0);   // nothing of the end ran after the session went
}

// The lesson's rules, asked by the window's buttons: a class may not end while a posted question
// is open, and the class button then refuses the end (never a start); quiz panels open only in
// class. Every refusal is told once, with the box's title and text.
void TestClassSession::rules_data()
{
    QTest::addColumn<bool>("inClass");
    QTest::addColumn<bool>("posted");
    QTest::addColumn<bool>("mayEnd");
    QTest::addColumn<bool>("mayStartOrEnd");
    QTest::addColumn<bool>("mayOpenQuiz");
    QTest::addColumn<QStringList>("refusals");   // the texts told, in the order asked
    QTest::newRow("no class") << false << false << true << true << false << QStringList{NoClassNoQuiz};
    QTest::newRow("no class, a question posted") << false << true << false << true << false
                                                 << QStringList{QuestionOpen, NoClassNoQuiz};
    QTest::newRow("class") << true << false << true << true << true << QStringList{};
    QTest::newRow("class, a question posted") << true << true << false << false << true
                                              << QStringList{QuestionOpen, QuestionOpen};
}

void TestClassSession::rules()
{
    QFETCH(bool, inClass);
    QFETCH(bool, posted);
    QFETCH(bool, mayEnd);
    QFETCH(bool, mayStartOrEnd);
    QFETCH(bool, mayOpenQuiz);
    QFETCH(QStringList, refusals);
    if (inClass)
        goRunning();
    m_questionPosted = posted;
    QSignalSpy told(m_session.data(), &ClassSession::Refusal);
    QCOMPARE(m_session->MayEndClass(), mayEnd);
    QCOMPARE(m_session->MayStartOrEnd(), mayStartOrEnd);
    QCOMPARE(m_session->MayOpenQuiz(), mayOpenQuiz);
    QStringList texts;
    for (const QList<QVariant> &refusal : told) {
        QCOMPARE(refusal.at(0).toString(), Hint);
        texts << refusal.at(1).toString();
    }
    QCOMPARE(texts, refusals);
    QCOMPARE(m_session->State(), inClass ? ClassButtonState::Running : ClassButtonState::NotStarted);
    QCOMPARE(requestsTo("plan/ClosePlay"), 0);   // the rules end nothing
}

// Leaving the lesson (the frame's close and back): outside a class at once; in class the teacher
// is asked, and a yes ends the class and waits for its stop report, unless a posted question keeps
// it on; an end already under way is waited for without a question.
void TestClassSession::leavingTheLesson_data()
{
    QTest::addColumn<QString>("before");   // "none", "class", "ending": the class when the teacher leaves
    QTest::addColumn<bool>("posted");
    QTest::addColumn<QString>("answer");   // "yes", "no", "yes, stream gone": the stream stops while asked
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("mayLeave");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("endClassCalls");
    QTest::addColumn<int>("refusals");
    QTest::newRow("no class") << "none" << false << "yes" << true << true << 0 << 0 << 0;
    QTest::newRow("class, no") << "class" << false << "no" << false << false << 1 << 0 << 0;
    QTest::newRow("class, yes") << "class" << false << "yes" << true << false << 1 << 1 << 0;
    QTest::newRow("class, yes, a question posted") << "class" << true << "yes" << false << false << 1 << 0 << 1;
    QTest::newRow("class, yes, the stream went meanwhile") << "class" << false << "yes, stream gone" << true << false << 1
                                                           << 0 << 0;
    QTest::newRow("an end under way") << "ending" << false << "yes" << true << false << 0 << 1 << 0;
}

void TestClassSession::leavingTheLesson()
{
    QFETCH(QString, before);
    QFETCH(bool, posted);
    QFETCH(QString, answer);
    QFETCH(bool, left);
    QFETCH(bool, mayLeave);
    QFETCH(int, asked);
    QFETCH(int, endClassCalls);
    QFETCH(int, refusals);
    m_stream->reportStops = true;
    if (before != "none")
        goRunning();
    if (before == "ending") {
        m_session->StartOrEnd();
        QCOMPARE(m_session->State(), ClassButtonState::Ending);
    }
    m_questionPosted = posted;
    QSignalSpy told(m_session.data(), &ClassSession::Refusal);
    int questions = 0;
    bool mayLeaveNow = !mayLeave;
    const bool result = m_session->ConfirmLeave(&mayLeaveNow, [&] {
        ++questions;
        if (answer == "yes, stream gone") {
            m_stream->active = false;
            emit m_engine->StreamingStopped(OBS_OUTPUT_DISCONNECTED);
        }
        return answer != "no";
    });
    QCOMPARE(result, left);
    QCOMPARE(mayLeaveNow, mayLeave);
    QCOMPARE(questions, asked);
    QCOMPARE(requestsTo("plan/ClosePlay"), endClassCalls);
    QCOMPARE(told.count(), refusals);
    if (left)
        QCOMPARE(m_session->State(), ClassButtonState::NotStarted);   // the caller may leave at once
    else
        QCOMPARE(m_session->State(), ClassButtonState::Running);
}

// The class break runs only in class: its start tells the students the minutes as typed, the
// teacher's end (or its countdown's) tells them "over"; the class's end and a countdown gone
// without an end end it untold. Every end is reported once.
void TestClassSession::classBreak_data()
{
    QTest::addColumn<QString>("steps");   // "class", "start:<minutes>", "end", "drop", "stop" (the stream stops)
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<int>("ends");
    QTest::addColumn<bool>("running");
    QTest::newRow("started") << "class,start:10" << QStringList{"10"} << 0 << true;
    QTest::newRow("the minutes as typed") << "class,start: 7" << QStringList{" 7"} << 0 << true;
    QTest::newRow("ended by the teacher") << "class,start:5,end" << QStringList{"5", "over"} << 1 << false;
    QTest::newRow("ended once") << "class,start:5,end,end" << QStringList{"5", "over"} << 1 << false;
    QTest::newRow("one at a time") << "class,start:5,start:6" << QStringList{"5"} << 0 << true;
    QTest::newRow("ends with the class") << "class,start:10,stop" << QStringList{"10"} << 1 << false;
    QTest::newRow("its countdown gone") << "class,start:3,drop" << QStringList{"3"} << 1 << false;
    QTest::newRow("a new one after an end") << "class,start:5,end,start:2" << QStringList{"5", "over", "2"} << 1
                                            << true;
    QTest::newRow("outside a class") << "start:3,end,drop" << QStringList{} << 0 << false;
    QTest::newRow("a class ended without one") << "class,stop" << QStringList{} << 0 << false;
}

void TestClassSession::classBreak()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, told);
    QFETCH(int, ends);
    QFETCH(bool, running);
    QSignalSpy ended(m_session.data(), &ClassSession::BreakEnded);
    for (const QString &step : steps.split(',')) {
        if (step == "class") {
            goRunning();
        } else if (step.startsWith("start:")) {
            m_session->StartBreak(step.mid(6));
        } else if (step == "end") {
            m_session->EndBreak();
        } else if (step == "drop") {
            m_session->DropBreak();
        } else if (step == "stop") {
            m_stream->active = false;
            emit m_engine->StreamingStopped(OBS_OUTPUT_SUCCESS);
            QCOMPARE(m_ended->count(), 1);
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }
    QCOMPARE(m_recess, told);
    QCOMPARE(ended.count(), ends);
    QCOMPARE(m_session->BreakRunning(), running);
}

// The lesson's watch link from the copy-link call: one request at a time, a failure told as a
// warning, and the call's slot given back after its reply.
void TestClassSession::watchLink_data()
{
    QTest::addColumn<int>("planId");
    QTest::addColumn<bool>("busy");   // another copy-link request is out
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("link");   // after the server's base address; empty: none
    QTest::addColumn<QString>("warning");
    QTest::newRow("link") << lecturetest::PlanId << false << 1 << "/play/501/course.plan.play/501" << "";
    QTest::newRow("one at a time") << lecturetest::PlanId << true << 0 << "" << "";
    QTest::newRow("refused by the server") << lecturetest::UnknownPlanId << false << 1 << ""
                                           << "copying starting_class link interface failed";
}

void TestClassSession::watchLink()
{
    QFETCH(int, planId);
    QFETCH(bool, busy);
    QFETCH(int, calls);
    QFETCH(QString, link);
    QFETCH(QString, warning);
    SetCurrentPlanId(planId);
    QSignalSpy ready(m_session.data(), &ClassSession::WatchLinkReady);
    if (busy)
        QVERIFY(TQHttpFnc::Instance()->BeginRequest("CopyLinkRequest"));
    m_session->RequestWatchLink();
    QCOMPARE(m_watchLinkCalls, calls);
    if (busy) {
        TQHttpFnc::Instance()->EndRequest("CopyLinkRequest");
        QVERIFY(ready.isEmpty());
        return;
    }
    QVERIFY(!Released("CopyLinkRequest"));   // held while the reply is out
    m_session->RequestWatchLink();
    QCOMPARE(m_watchLinkCalls, calls);   // a second click meanwhile asks nothing
    QTRY_VERIFY(Released("CopyLinkRequest"));
    QCOMPARE(requestsTo("plan/copyUrl"), 1);
    if (link.isEmpty()) {
        QVERIFY(ready.isEmpty());
        QCOMPARE(m_warnings->count(), 1);
        QCOMPARE(m_warnings->at(0).at(0).toString(), QString("error"));
        QCOMPARE(m_warnings->at(0).at(1).toString(), warning);
    } else {
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toString(), m_server->baseUrl() + link);
        QVERIFY(m_warnings->isEmpty());
    }
}

// A core application object: no engine, no widgets and no display.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MemorySettings global;
    global.SetString("HttpUrl", "HostUrl", "127.0.0.1:1");   // until the stand-in starts, a closed loopback port
    TQGlobalValue::SetGlobalStore(&global);
    TestClassSession test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&test, argc, argv);
    TQGlobalValue::SetGlobalStore(nullptr);
    return result;
}

#include "tst_classsession.moc"
