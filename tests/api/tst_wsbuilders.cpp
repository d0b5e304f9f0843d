// Channel builders: frames captured through the holder's client interface, member by member.

#include "apitestconfig.h"

#include <api/messagechannelclient.h>
#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>

#include <QtTest>

namespace {

// Runs the channel builders of TQHttpFnc against a client that stores frames instead of sending
// them, and compares the stored JSON with expected objects. init gives each row a fresh ini, an
// empty frame list, a new recorder and a positive plan id, which together let frames through. One
// table of builders and expected objects serves two tests: frames runs it with sending possible,
// sendGate with the client or the plan id taken away. A message handler gathers the api category's
// log lines, so the tests can also check what is logged and what is not.
class FrameRecorder : public MessageChannelClient {
public:
    explicit FrameRecorder(QList<QByteArray> *frames) : m_frames(frames) {}
    void SendBinaryMessage(const QByteArray &bytes) override { m_frames->append(bytes); }

private:
    // Not owned: it points at the test's own list, which stays readable after the recorder is
    // handed over and must outlive it.
    QList<QByteArray> *m_frames;
};

QStringList g_apiLog;
QtMessageHandler g_previousHandler = nullptr;

// Collects the lines of one category and passes every message on to the handler installed before,
// so the test output stays complete.
void captureApiLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The QByteArray makes this a comparison of characters; two plain pointers would be compared
    // by address.
    if (context.category && QByteArray(context.category) == "voren.api")
        g_apiLog << message;
    g_previousHandler(type, context, message);
}

const QString Token = "t0k-teacher";
constexpr int PlanId = 501;

using Builder = std::function<void(TQHttpFnc *)>;

// The members every channel message carries.
QJsonObject base() { return {{"plan_id", PlanId}, {"user_from_id", 10001}, {"user_from_token", Token}}; }

// Members of more replace those of the same name in base.
QJsonObject with(const QJsonObject &more)
{
    QJsonObject object = base();
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The target is fixed to user 7 with token 0a1f3. An undefined content leaves the member out
// altogether, which is not equal to an empty string when the objects are compared.
QJsonObject toStudent(int type, const QJsonValue &content)
{
    QJsonObject object = with({{"user_to_id", 7}, {"user_to_token", "0a1f3"}, {"message_type", "signal"}, {"type", type}});
    if (!content.isUndefined())
        object.insert("content", content);
    return object;
}

// A message to the whole class carries no user_to_id and no user_to_token.
QJsonObject toClass(int type, const QString &content)
{
    return with({{"message_type", "signal"}, {"type", type}, {"content", content}});
}

// Starts from the fixed target of toStudent and overwrites it, since insert replaces a member that
// exists.
QJsonObject rollCall(int toId, const char *toToken)
{
    QJsonObject object = toStudent(6, QJsonValue::Undefined);
    object.insert("user_to_id", toId);
    object.insert("user_to_token", toToken);
    return object;
}

QJsonObject micTest(int toId, const char *toToken)
{
    QJsonObject object = toStudent(700, "free");
    object.insert("user_to_id", toId);
    object.insert("user_to_token", toToken);
    return object;
}

QJsonObject good(int toId) { return with({{"user_to_id", toId}, {"message_type", "good"}, {"type", 100}, {"content", "1"}}); }

} // namespace

// Needed before Builder can be a test data column. The macro has to stand at global scope, hence
// its place after the unnamed namespace.
Q_DECLARE_METATYPE(Builder)

class TestWsBuilders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void frames_data();
    void frames();
    void sendGate_data();
    void sendGate();
    void nonNumericUidSendsZero();
    void thumbsUpForAList();
    void framesLeaveInCallOrder();

private:
    void allBuilders();
    std::unique_ptr<TempGlobalIni> m_ini;
    QList<QByteArray> m_frames;
};

void TestWsBuilders::initTestCase()
{
    // Turns debug lines on, so the empty log demanded by sendGate covers them as well.
    QLoggingCategory::setFilterRules("voren.api.debug=true");
    g_previousHandler = qInstallMessageHandler(captureApiLog);
}

// QtTest calls this before each data row, not just once for each test function, so no row sees the
// frames or log lines of another.
void TestWsBuilders::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->signIn(Token, "10001");
    m_frames.clear();
    g_apiLog.clear();
    SetWebsocketClient(new FrameRecorder(&m_frames));
    SetCurrentPlanId(PlanId);
    RestartLiveTime();
}

// Removing the ini here matters for the order: assigning over a living one in init would build the
// new file before the old one is gone.
void TestWsBuilders::cleanup() { m_ini.reset(); }

// Both frames_data and sendGate_data use this table, so a builder added here is tested with
// sending possible and with sending blocked.
void TestWsBuilders::allBuilders()
{
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QList<QJsonObject>>("expected");
    QTest::addColumn<bool>("liveSecond");
    auto row = [](const char *name, Builder builder, QList<QJsonObject> expected, bool liveSecond = false) {
        QTest::newRow(name) << builder << expected << liveSecond;
    };
    using H = TQHttpFnc *;
    // Type 1044 is also what WsRecess sends, but this general call adds live_second and the recess
    // rows expect none.
    row("WsSendMessage", [](H c) { c->WsSendMessage(1044, "signal", "5"); },
        {with({{"message_type", "signal"}, {"type", 1044}, {"content", "5"}})}, true);
    row("WsSendText", [](H c) { c->WsSendText("大家好"); }, {with({{"message_type", "text"}, {"type", 1}, {"content", "大家好"}})}, true);
    row("WsSendAnnoucement", [](H c) { c->WsSendAnnoucement("公告"); },
        {with({{"message_type", "signal"}, {"type", 1030}, {"content", "公告"}})}, true);
    // An empty announcement still makes a frame, with an empty content member.
    row("WsSendAnnoucement deleted", [](H c) { c->WsSendAnnoucement(""); },
        {with({{"message_type", "signal"}, {"type", 1030}, {"content", ""}})}, true);
    row("WsHideMessage content is text", [](H c) { c->WsHideMessage(42); }, {toClass(1022, "42")});
    row("WsSendStopSignal", [](H c) { c->WsSendStopSignal(); }, {toClass(1020, "stop")});
    row("WsInviteSpeaking agree", [](H c) { c->WsInviteSpeaking(7, "0a1f3", "agree"); }, {toStudent(1004, "agree")});
    row("WsInviteSpeaking asking", [](H c) { c->WsInviteSpeaking(7, "0a1f3", "asking"); }, {toStudent(1004, "asking")});
    row("WsStopSpeaking", [](H c) { c->WsStopSpeaking(7, "0a1f3"); }, {toStudent(1004, "stop")});
    row("WsUpGood has no target token", [](H c) { c->WsUpGood(7); }, {good(7)});
    row("WsCallStudent has no content", [](H c) { c->WsCallStudent(7, "0a1f3"); }, {toStudent(6, QJsonValue::Undefined)});
    // Given as 7, 3, 5 and expected as 3, 5, 7: one frame for each student, in ascending id.
    row("WsCallStudents in id order", [](H c) { c->WsCallStudents({{7, "0a1f3"}, {3, "00003"}, {5, "00005"}}); },
        {rollCall(3, "00003"), rollCall(5, "00005"), rollCall(7, "0a1f3")});
    row("WsTestMics in id order", [](H c) { c->WsTestMics({{9, "00009"}, {2, "00002"}}); },
        {micTest(2, "00002"), micTest(9, "00009")});
    row("WsForbidChat", [](H c) { c->WsForbidChat(7, "0a1f3"); }, {toStudent(1014, "forbid")});
    row("WsFreeChat", [](H c) { c->WsFreeChat(7, "0a1f3"); }, {toStudent(1014, "free")});
    row("WsTestMic", [](H c) { c->WsTestMic(7, "0a1f3"); }, {toStudent(700, "free")});
    row("WsIntoNotalkMode", [](H c) { c->WsIntoNotalkMode(); }, {toClass(1010, "notalk")});
    row("WsIntoReplyMode", [](H c) { c->WsIntoReplyMode(); }, {toClass(1010, "reply")});
    row("WsIntoNormalMode", [](H c) { c->WsIntoNormalMode(); }, {toClass(1010, "normal")});
    row("WsRecess start", [](H c) { c->WsRecess("10"); }, {toClass(1044, "10")});
    row("WsRecess over", [](H c) { c->WsRecess("over"); }, {toClass(1044, "over")});
    row("WsPostQuestion", [](H c) { c->WsPostQuestion(R"({"id":1})"); }, {toClass(1016, R"({"id":1})")});
    row("WsPublishedAnswer", [](H c) { c->WsPublishedAnswer("{}"); }, {toClass(1017, "{}")});
    row("WsTakebackAnswer", [](H c) { c->WsTakebackAnswer("{}"); }, {toClass(1019, "{}")});
    row("WsTakebackQuickTest", [](H c) { c->WsTakebackQuickTest("[2]"); }, {toClass(1019, "[2]")});
}

void TestWsBuilders::frames_data()
{
    allBuilders();
}

void TestWsBuilders::frames()
{
    QFETCH(Builder, builder);
    QFETCH(QList<QJsonObject>, expected);
    QFETCH(bool, liveSecond);
    builder(TQHttpFnc::Instance());
    QCOMPARE(m_frames.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // Compact JSON, one object per frame.
        QJsonParseError error;
        QJsonObject frame = QJsonDocument::fromJson(m_frames[i], &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Written out again and compared byte for byte, which catches white space that a
        // comparison of parsed objects would not see.
        QCOMPARE(QJsonDocument(frame).toJson(QJsonDocument::Compact), m_frames[i]);
        QCOMPARE(frame.contains("live_second"), liveSecond);
        // The value depends on the clock, so it cannot stand in the expected object. It is checked
        // for type and range, with init having restarted the time just before, and then removed
        // for the exact comparison.
        if (liveSecond) {
            QVERIFY(frame.value("live_second").isDouble());
            QVERIFY(frame.value("live_second").toDouble() >= 0.0 && frame.value("live_second").toDouble() < 60.0);
            frame.remove("live_second");
        }
        QCOMPARE(frame, expected[i]);
    }
}

void TestWsBuilders::sendGate_data()
{
    allBuilders();
}

void TestWsBuilders::sendGate()
{
    QFETCH(Builder, builder);
    struct Gate {
        bool client;
        int planId;
    };
    // Three ways to block sending: no client with a good plan id, then a client with plan id 0 and
    // with -3. A plan id has to be positive.
    const QList<Gate> closed{{false, PlanId}, {true, 0}, {true, -3}};
    for (const Gate &gate : closed) {
        SetCurrentPlanId(gate.planId);
        if (!gate.client)
            SetWebsocketClient(nullptr);
        QVERIFY(HasWebsocketClient() == gate.client);
        builder(TQHttpFnc::Instance());
        // This call sends one array for a whole list and has no row in the table, so it is tried
        // here beside each builder.
        TQHttpFnc::Instance()->WsUpGoodAllOnline({1, 2});
        QVERIFY(m_frames.isEmpty());
        // Blocked sending is silent: no frame and no log line either.
        QVERIFY2(g_apiLog.isEmpty(), qPrintable(g_apiLog.join('\n')));
        // The next pass needs a client again, or it would test the missing client a second time
        // instead of the plan id.
        if (!gate.client)
            SetWebsocketClient(new FrameRecorder(&m_frames));
    }
}

void TestWsBuilders::nonNumericUidSendsZero()
{
    m_ini->set("UserData", "uid", "u-17");
    TQHttpFnc::Instance()->WsSendStopSignal();
    QCOMPARE(m_frames.size(), 1);
    const QJsonObject frame = QJsonDocument::fromJson(m_frames.first()).object();
    // toInt gives 0 for a missing member or a string too, so the type is checked first.
    QVERIFY(frame.value("user_from_id").isDouble());
    QCOMPARE(frame.value("user_from_id").toInt(), 0);
}

void TestWsBuilders::thumbsUpForAList()
{
    // The list's own order 5, 3, 9 is kept, unlike the frames of WsCallStudents, and all three go
    // out in a single frame.
    TQHttpFnc::Instance()->WsUpGoodAllOnline({5, 3, 9});
    QCOMPARE(m_frames.size(), 1);
    const QJsonArray array = QJsonDocument::fromJson(m_frames.first()).array();
    QCOMPARE(array, (QJsonArray{good(5), good(3), good(9)}));
    QCOMPARE(QJsonDocument(array).toJson(QJsonDocument::Compact), m_frames.first());
    // The warning line names the array, without the teacher's token.
    QCOMPARE(g_apiLog.size(), 1);
    QVERIFY(g_apiLog.first().startsWith("WsUpGoodAllOnline:"));
    QVERIFY(!g_apiLog.first().contains(Token));

    m_frames.clear();
    // An empty list is not skipped: it leaves as an empty array.
    TQHttpFnc::Instance()->WsUpGoodAllOnline({});
    QCOMPARE(m_frames, QList<QByteArray>{"[]"});
}

void TestWsBuilders::framesLeaveInCallOrder()
{
    TQHttpFnc::Instance()->WsIntoNotalkMode();
    TQHttpFnc::Instance()->WsIntoNormalMode();
    QCOMPARE(m_frames.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(m_frames[0]).object().value("content").toString(), QString("notalk"));
    QCOMPARE(QJsonDocument::fromJson(m_frames[1]).object().value("content").toString(), QString("normal"));
}

QTEST_GUILESS_MAIN(TestWsBuilders)
#include "tst_wsbuilders.moc"
