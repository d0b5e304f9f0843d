// The message channel client against a real websocket server on 127.0.0.1: the bytes of the poll,
// history and heartbeat frames, routing and batching of replies, the first-reply rule, the error
// reply, reconnection and the report of unsent class messages.

#include "channeltestserver.h"

#include <apitestconfig.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/channelprotocol.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <classroom/wrapwebsocket.h>
#include <guiwork.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <limits>

namespace {

const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
constexpr int Uid = 10001;
constexpr int PlanId = 501;

QString json(const QJsonArray &array) { return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)); }

QJsonObject text(int st, int uf = 30001, const QString &message = "hi")
{
    return {{"mt", "text"}, {"st", st}, {"c", message}, {"dt", 41}, {"lu", "2024-03-04 19:05:06"}, {"uf", uf},
            {"uff", "0a1f3"}, {"uf_n", "王小明"}, {"uf_t", ""}};
}

QJsonObject signal(int ss, int ct, const QString &content = QString())
{
    return {{"mt", "signal"}, {"ss", ss}, {"ct", ct}, {"c", content}, {"uf", 30001}, {"uff", "0a1f3"}, {"uf_n", "王小明"}};
}

QJsonObject good(int sg) { return {{"mt", "good"}, {"sg", sg}, {"ct", 100}, {"c", "1"}, {"ut", 30001}}; }

QByteArray pollBytes(int startText, int textLimit, int startSignal = 0, int startGood = 0)
{
    return QStringLiteral("{\"MessageType\":\"get\",\"PlanId\":%1,\"StartGoodId\":%2,\"StartSignalId\":%3,"
                          "\"StartTextId\":%4,\"TextLimit\":%5,\"UserFlagFrom\":\"6f1d0\",\"UserIdFrom\":%6}")
        .arg(PlanId).arg(startGood).arg(startSignal).arg(startText).arg(textLimit).arg(Uid)
        .toUtf8();
}

QStringList g_log;
QtMessageHandler g_previous = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "voren.classroom")
        g_log << message;
    g_previous(type, context, message);
}

} // namespace

class TestChannelClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void reconnectDelay_data();
    void reconnectDelay();
    void openingAndReloading();
    void pollHistoryAndHeartbeatBytes_data();
    void pollHistoryAndHeartbeatBytes();
    void routing();
    void flowerList_data();
    void flowerList();
    void batching_data();
    void batching();
    void textsThatAskForAttention_data();
    void textsThatAskForAttention();
    void textsAreBoundedWhereTheyEnter_data();
    void textsAreBoundedWhereTheyEnter();
    void manyTextsInOneFrame_data();
    void manyTextsInOneFrame();
    void backlogOfRepliesIsReadInSlices();
    void oversizedMessagesAreRefused_data();
    void oversizedMessagesAreRefused();
    void nestedReplyIsNeverTheFirst();
    void errorReply_data();
    void errorReply();
    void invalidReplyIsLoggedMasked();
    void reconnectsAfterTheConfiguredDelay_data();
    void reconnectsAfterTheConfiguredDelay();
    void unsentMessagesAreReported();

private:
    std::unique_ptr<TQWebsocketClient> connectedClient(ChannelTestServer &server, TQWebsocketClient::Timings timings = {});
    std::unique_ptr<TempGlobalIni> m_ini;
};

void TestChannelClient::initTestCase()
{
    QLoggingCategory::setFilterRules("voren.classroom.debug=true");
    g_previous = qInstallMessageHandler(captureLog);
}

void TestChannelClient::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->signIn(Token, QString::number(Uid));
    m_ini->set("UserData", "WebsocketReconnectTime", "1");
    SetCurrentPlanId(PlanId);
    g_log.clear();
}

void TestChannelClient::cleanup() { m_ini.reset(); }

std::unique_ptr<TQWebsocketClient> TestChannelClient::connectedClient(ChannelTestServer &server, TQWebsocketClient::Timings timings)
{
    auto client = std::make_unique<TQWebsocketClient>(server.url(), Uid, Token, PlanId);
    timings.openDelayMs = 10;
    client->SetTimingsForTesting(timings);
    client->ReLoad();
    if (!server.waitForBinary(1))
        return nullptr;
    return client;
}

void TestChannelClient::reconnectDelay_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("default") << "10" << 10000;
    QTest::newRow("capped at a minute") << "90" << 60000;
    QTest::newRow("zero gets the floor") << "0" << 1000;
    QTest::newRow("text gets the floor") << "abc" << 1000;
    QTest::newRow("negative gets the floor") << "-5" << 1000;
    QTest::newRow("empty gets the floor") << "" << 1000;
}

void TestChannelClient::reconnectDelay()
{
    QFETCH(QString, setting);
    QFETCH(int, expectedMs);
    QCOMPARE(channelprotocol::ReconnectDelayMs(setting), expectedMs);
}

void TestChannelClient::openingAndReloading()
{
    ChannelTestServer server;
    TQWebsocketClient client(server.url(), Uid, Token, PlanId);
    QSignalSpy connected(&server, &ChannelTestServer::clientConnected);
    QVERIFY(!connected.wait(300));   // creation opens nothing

    QElapsedTimer clock;
    clock.start();
    client.ReLoad();
    QVERIFY(server.waitForBinary(1, 5000));
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));   // opens after a second

    // A second ReLoad drops the socket and opens another on the same worker thread.
    QPointer<QWebSocket> first = server.client();
    QSignalSpy firstClosed(first.data(), &QWebSocket::disconnected);
    client.SetTimingsForTesting({10, 10000, 200});
    client.ReLoad();
    QVERIFY(server.waitForBinary(2));
    QVERIFY(firstClosed.count() == 1 || firstClosed.wait(5000));
    QCOMPARE(server.connections(), 2);
    QCOMPARE(client.findChildren<QThread *>().size(), 1);
    QCOMPARE(server.binaryFrames.at(1), pollBytes(0, -1));
}

void TestChannelClient::pollHistoryAndHeartbeatBytes_data()
{
    QTest::addColumn<QJsonArray>("firstReply");
    QTest::addColumn<QByteArray>("history");
    QTest::newRow("empty first reply") << QJsonArray() << pollBytes(1, -200);
    QTest::newRow("texts out of order: the last one wins")
        << QJsonArray{text(5), text(3), signal(9, 1002, "ask"), good(4)} << pollBytes(4, -200, 9, 4);
}

void TestChannelClient::pollHistoryAndHeartbeatBytes()
{
    QFETCH(QJsonArray, firstReply);
    QFETCH(QByteArray, history);
    ChannelTestServer server;
    auto client = connectedClient(server, {10, 150, 200});
    QVERIFY(client);
    QCOMPARE(server.binaryFrames.first(), pollBytes(0, -1));

    QSignalSpy first(client.get(), &TQWebsocketClient::firstReceive);
    QSignalSpy texts(client.get(), &TQWebsocketClient::rcvTextMsg);
    server.send(json(firstReply));
    QVERIFY(server.waitForBinary(2));
    QCOMPARE(server.binaryFrames.at(1), history);
    QCOMPARE(first.count(), 1);
    QTest::qWait(300);
    QCOMPARE(texts.count(), 0);   // the first reply's texts are replaced by the history

    // Heartbeats: the text "{}" while connected.
    QTRY_VERIFY_WITH_TIMEOUT(server.textFrames.size() >= 2, 3000);
    for (const QString &frame : qAsConst(server.textFrames))
        QCOMPARE(frame, QString("{}"));
    QCOMPARE(server.binaryFrames.size(), 2);   // no further polls
}

void TestChannelClient::routing()
{
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    QSignalSpy signalEntries(client.get(), &TQWebsocketClient::receiveSignalMsg);
    QSignalSpy goods(client.get(), &TQWebsocketClient::receiveGoodMsg);
    QSignalSpy questions(client.get(), &TQWebsocketClient::receiveQuestionMsg);
    QSignalSpy flowers(client.get(), &TQWebsocketClient::receiveFlower);

    QJsonObject flower = signal(7, 1040, R"({"gift":"Flower","number":3})");
    QJsonObject otherGift = signal(8, 1040, R"({"gift":"rocket","number":9})");
    QJsonObject notJson = signal(9, 1040, "not json");
    const QJsonArray reply{signal(1, 1006, "online"), signal(2, 1016, "{}"), signal(3, 1017), signal(4, 1018),
                           signal(5, 1019), signal(6, 1030, "notice"), flower, otherGift, notJson,
                           QJsonObject{{"mt", "signal"}, {"ss", 10}}, good(1), QJsonObject{{"mt", "other"}}, 42};
    server.send(json(reply));
    QVERIFY(signalEntries.wait(5000));

    QCOMPARE(signalEntries.count(), 1);
    const QJsonArray roster = signalEntries.first().first().toJsonArray();
    QCOMPARE(roster.size(), 2);   // 1006, and the entry without "ct" (code 0) for the store to ignore
    QCOMPARE(roster.at(0).toObject().value("ct").toInt(), 1006);
    QVERIFY(!roster.at(1).toObject().contains("ct"));
    QCOMPARE(questions.count(), 1);
    QCOMPARE(questions.first().first().toJsonArray().size(), 4);
    QCOMPARE(goods.count(), 1);
    QCOMPARE(flowers.count(), 1);
    const auto list = flowers.first().first().value<QList<QPair<QString, int>>>();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first(), qMakePair(QString("王小明"), 3));

    // A reply whose only flower entry is unreadable still delivers the (empty) list.
    server.send(json({signal(11, 1040, "not json")}));
    QVERIFY(flowers.wait(5000));
    QCOMPARE(flowers.count(), 2);
    const auto second = flowers.at(1).first().value<QList<QPair<QString, int>>>();
    QVERIFY(second.isEmpty());
    // The ids reached travel in the next poll: the history request went out after the first reply.
    QVERIFY(server.waitForBinary(2));
    QCOMPARE(server.binaryFrames.at(1), pollBytes(1, -200, 10, 1));
}

// The reader on its own: only a whole count a student can give reaches the lesson's total and the
// chat; the views would hide a wrong count (the total clamps at 0), so they cannot tell.
void TestChannelClient::flowerList_data()
{
    using Flowers = QList<QPair<QString, int>>;
    QTest::addColumn<QString>("content");   // the entry's "c"
    QTest::addColumn<Flowers>("expected");
    const QString name = QString::fromUtf8("王小明");
    const QString most = QString::number(std::numeric_limits<int>::max());
    QTest::newRow("a count") << R"({"gift":"flower","number":3})" << Flowers{{name, 3}};
    QTest::newRow("the gift in capitals") << R"({"gift":"FLOWER","number":2})" << Flowers{{name, 2}};
    QTest::newRow("one") << R"({"gift":"flower","number":1})" << Flowers{{name, 1}};
    QTest::newRow("the greatest int") << R"({"gift":"flower","number":)" + most + "}" << Flowers{{name, std::numeric_limits<int>::max()}};
    QTest::newRow("a whole number written as a fraction") << R"({"gift":"flower","number":4.0})" << Flowers{{name, 4}};
    QTest::newRow("zero") << R"({"gift":"flower","number":0})" << Flowers{};
    QTest::newRow("negative") << R"({"gift":"flower","number":-5})" << Flowers{};
    QTest::newRow("the least int") << R"({"gift":"flower","number":-2147483648})" << Flowers{};
    QTest::newRow("one past int") << R"({"gift":"flower","number":2147483648})" << Flowers{};
    QTest::newRow("a fraction") << R"({"gift":"flower","number":2.5})" << Flowers{};
    QTest::newRow("a tiny fraction") << R"({"gift":"flower","number":0.5})" << Flowers{};
    QTest::newRow("beyond double") << R"({"gift":"flower","number":1e400})" << Flowers{};
    QTest::newRow("a number as text") << R"({"gift":"flower","number":"3"})" << Flowers{};
    QTest::newRow("text") << R"({"gift":"flower","number":"many"})" << Flowers{};
    QTest::newRow("null") << R"({"gift":"flower","number":null})" << Flowers{};
    QTest::newRow("a list") << R"({"gift":"flower","number":[3]})" << Flowers{};
    QTest::newRow("no number") << R"({"gift":"flower"})" << Flowers{};
    QTest::newRow("another gift") << R"({"gift":"rocket","number":9})" << Flowers{};
    QTest::newRow("not json") << "not json" << Flowers{};
    QTest::newRow("a list of gifts") << R"([{"gift":"flower","number":3}])" << Flowers{};
}

void TestChannelClient::flowerList()
{
    using Flowers = QList<QPair<QString, int>>;
    QFETCH(QString, content);
    QFETCH(Flowers, expected);
    // Between two good entries, so a dropped entry cannot take its neighbours with it.
    const QJsonArray entries{signal(1, 1040, R"({"gift":"flower","number":7})"), signal(2, 1040, content),
                             signal(3, 1040, R"({"gift":"flower","number":8})")};
    const Flowers expectedAll = Flowers{{QString::fromUtf8("王小明"), 7}} + expected + Flowers{{QString::fromUtf8("王小明"), 8}};
    QCOMPARE(channelprotocol::MakeFlowerList(entries), expectedAll);
    QCOMPARE(channelprotocol::MakeFlowerList({signal(2, 1040, content)}), expected);
}

void TestChannelClient::batching_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("atOnce");      // batches out while the reply is handled
    QTest::addColumn<QList<int>>("afterTimer");  // batches out once the timer has run
    QTest::newRow("49 wait for the timer") << 49 << QList<int>{} << QList<int>{49};
    QTest::newRow("50 leave at once") << 50 << QList<int>{50} << QList<int>{50};
    QTest::newRow("the 51st starts a new batch") << 51 << QList<int>{50} << QList<int>{50, 1};
}

void TestChannelClient::batching()
{
    QFETCH(int, count);
    QFETCH(QList<int>, atOnce);
    QFETCH(QList<int>, afterTimer);
    ChannelTestServer server;
    auto client = connectedClient(server, {10, 10000, 600});
    QVERIFY(client);
    QSignalSpy goods(client.get(), &TQWebsocketClient::receiveGoodMsg);
    server.send("[]");
    QVERIFY(server.waitForBinary(2));   // first reply handled

    QSignalSpy batches(client.get(), &TQWebsocketClient::rcvTextMsg);
    QJsonArray reply;
    for (int i = 0; i < count; ++i)
        reply.append(text(100 + i));
    reply.append(good(1));   // emitted after the texts were queued: marks the end of the handling
    server.send(json(reply));
    QVERIFY(goods.wait(5000));
    auto sizes = [&batches] {
        QList<int> result;
        for (const QList<QVariant> &batch : qAsConst(batches))
            result << batch.first().value<QVector<MessageRecord>>().size();
        return result;
    };
    QCOMPARE(sizes(), atOnce);
    QTRY_COMPARE_WITH_TIMEOUT(sizes(), afterTimer, 3000);
    const MessageRecord last = batches.last().first().value<QVector<MessageRecord>>().last();
    QCOMPARE(last.st, 100 + count - 1);
    QCOMPARE(last.type, 2);
}

// The texts passed on to the roster store (whose notice makes the tray icon blink): those others
// write while the teacher is in the lesson; not the first reply's, not the history asked for on
// joining, not the teacher's own coming back.
void TestChannelClient::textsThatAskForAttention_data()
{
    QTest::addColumn<QJsonArray>("firstReply");
    QTest::addColumn<QJsonArray>("reply");
    QTest::addColumn<QList<int>>("passedOn");   // "st" of the texts passed on, in one array
    QTest::newRow("a student's text") << QJsonArray{text(5)} << QJsonArray{text(6)} << QList<int>{6};
    QTest::newRow("the history asked for on joining") << QJsonArray{text(5)} << QJsonArray{text(3), text(4), text(5)}
                                                      << QList<int>{};
    QTest::newRow("the teacher's own text") << QJsonArray{text(5)} << QJsonArray{text(6, Uid)} << QList<int>{};
    QTest::newRow("own and others' in one reply") << QJsonArray{text(5)} << QJsonArray{text(6, Uid), text(7), text(8, 30002)}
                                                  << QList<int>{7, 8};
    QTest::newRow("a lesson without chat so far") << QJsonArray{signal(1, 1006, "online")} << QJsonArray{text(1)}
                                                  << QList<int>{1};
}

void TestChannelClient::textsThatAskForAttention()
{
    QFETCH(QJsonArray, firstReply);
    QFETCH(QJsonArray, reply);
    QFETCH(QList<int>, passedOn);
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    QSignalSpy texts(client.get(), &TQWebsocketClient::receiveTextMsg);
    QSignalSpy goods(client.get(), &TQWebsocketClient::receiveGoodMsg);
    QSignalSpy batches(client.get(), &TQWebsocketClient::rcvTextMsg);
    server.send(json(firstReply));
    QVERIFY(server.waitForBinary(2));   // first reply handled, history asked for
    QJsonArray withEnd = reply;
    withEnd.append(good(1));   // emitted after the texts: marks the end of the handling
    server.send(json(withEnd));
    QVERIFY(goods.wait(5000));
    QList<int> seen;
    for (const QList<QVariant> &arguments : qAsConst(texts))
        for (const QJsonValue &entry : arguments.first().toJsonArray())
            seen << entry.toObject().value("st").toInt();
    QCOMPARE(seen, passedOn);
    QCOMPARE(texts.count(), passedOn.isEmpty() ? 0 : 1);
    // The chat room gets every one of them all the same.
    QTRY_COMPARE(batches.count(), 1);
    QCOMPARE(batches.first().first().value<QVector<MessageRecord>>().size(), reply.size());
}

void TestChannelClient::textsAreBoundedWhereTheyEnter_data()
{
    const int limit = channelprotocol::MaxTextEntryChars;
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a whole input of quotes, escaped") << QString("&quot;").repeated(200) << QString("&quot;").repeated(200);
    QTest::newRow("at the limit") << QString(limit, 'a') << QString(limit, 'a');
    QTest::newRow("one over") << QString(limit + 1, 'a') << QString(limit - 1, 'a') + QChar(0x2026);
    QTest::newRow("a million characters") << QString(1000000, QChar(0x4e2d)) << QString(limit - 1, QChar(0x4e2d)) + QChar(0x2026);
    QTest::newRow("not inside a surrogate pair") << QString(limit - 2, 'a') + smile.repeated(100)
                                                 << QString(limit - 2, 'a') + QChar(0x2026);
    QTest::newRow("after a surrogate pair") << QString(limit - 3, 'a') + smile.repeated(100)
                                            << QString(limit - 3, 'a') + smile + QChar(0x2026);
}

void TestChannelClient::textsAreBoundedWhereTheyEnter()
{
    QFETCH(QString, sent);
    QFETCH(QString, kept);
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    QSignalSpy goods(client.get(), &TQWebsocketClient::receiveGoodMsg);
    server.send("[]");
    QVERIFY(server.waitForBinary(2));   // first reply handled
    QSignalSpy batches(client.get(), &TQWebsocketClient::rcvTextMsg);
    server.send(json({text(100, 30001, sent), good(1)}));
    QVERIFY(goods.wait(15000));
    QTRY_COMPARE(batches.count(), 1);
    const QVector<MessageRecord> records = batches.first().first().value<QVector<MessageRecord>>();
    QCOMPARE(records.size(), 1);
    QVERIFY(records.first().message.size() <= channelprotocol::MaxTextEntryChars);
    QCOMPARE(records.first().message, kept);
}

// One frame of many texts: the newest ones are read, in their order, the older ones dropped with a
// log line; the poll still moves past all of them; the work is linear and bounded.
void TestChannelClient::manyTextsInOneFrame_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("bare");   // texts of "mt" and "st" only: the most a message can hold
    const int most = TQWebsocketClient::MaxTextsPerFrame;
    QTest::newRow("as many as are read") << most << false;
    QTest::newRow("one more") << most + 1 << false;
    QTest::newRow("ten thousand") << 10000 << false;
    // {"mt":"text","st":1000000}, and a comma
    QTest::newRow("bare texts filling the largest message") << int(WrapWebSocket::MaxMessageBytes / 28) << true;
}

void TestChannelClient::manyTextsInOneFrame()
{
    // The client's log as it runs in the lesson: no frame dumped into the debug log.
    QLoggingCategory::setFilterRules("voren.classroom.debug=false");
    auto debugAgain = qScopeGuard([] { QLoggingCategory::setFilterRules("voren.classroom.debug=true"); });
    QFETCH(int, count);
    QFETCH(bool, bare);
    const int kept = qMin(count, int(TQWebsocketClient::MaxTextsPerFrame));
    constexpr int FirstSt = 1000000;
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    server.send("[]");
    QVERIFY(server.waitForBinary(2));   // first reply handled
    QSignalSpy goods(client.get(), &TQWebsocketClient::receiveGoodMsg);
    QSignalSpy fresh(client.get(), &TQWebsocketClient::receiveTextMsg);
    QSignalSpy batches(client.get(), &TQWebsocketClient::rcvTextMsg);
    QJsonArray reply;
    for (int i = 0; i < count; ++i)
        reply.append(bare ? QJsonObject{{"mt", "text"}, {"st", FirstSt + i}} : text(FirstSt + i, 30001 + i % 7, QString("text %1").arg(i)));
    reply.append(good(1));   // emitted after the texts: marks the end of the handling
    const QString frame = json(reply);
    reply = QJsonArray();
    QVERIFY(frame.toUtf8().size() <= WrapWebSocket::MaxMessageBytes);
    server.send(frame);
    g_log.clear();

    testsupport::GuiWorkMeter meter;
    meter.start();
    QVERIFY(goods.wait(60000));
    meter.stop();
    qInfo("%d texts in one frame: the GUI thread worked %lld ms at a stretch", count, meter.longestMs());
    QVERIFY2(meter.longestMs() <= 200, qPrintable(QString::number(meter.longestMs())));

    QList<int> passedOn;
    for (const QList<QVariant> &arguments : qAsConst(fresh))
        for (const QJsonValue &entry : arguments.first().toJsonArray())
            passedOn << entry.toObject().value("st").toInt();
    QList<int> newest;
    for (int st = FirstSt + count - kept; st < FirstSt + count; ++st)
        newest << st;
    QCOMPARE(passedOn, newest);
    QList<int> shown;
    QTRY_VERIFY_WITH_TIMEOUT(!batches.isEmpty() && batches.last().first().value<QVector<MessageRecord>>().last().st == newest.last(), 5000);
    for (const QList<QVariant> &arguments : qAsConst(batches))
        for (const MessageRecord &record : arguments.first().value<QVector<MessageRecord>>())
            shown << record.st;
    QCOMPARE(shown, newest);
    QCOMPARE(g_log.filter("chat entries in one frame").size(), count > kept ? 1 : 0);

    // A new connection polls from the last text of the frame, not from the last one read.
    server.client()->close();
    QVERIFY(server.waitForBinary(3, 10000));
    QCOMPARE(server.binaryFrames.at(2), pollBytes(FirstSt + count - 1, 0, 0, 1));
}

// A message over the channel's limit, in one frame or in fragments, is refused as it arrives: the
// connection closes with a log line and comes back as after any error, and the GUI thread never
// sees the message. One at the limit is taken.
// Replies that pile up while the GUI thread is busy elsewhere (as on a machine too loaded to give it
// a turn) are read a slice at a time once it is free: no long stretch of work, every reply in order.
void TestChannelClient::backlogOfRepliesIsReadInSlices()
{
    QLoggingCategory::setFilterRules("voren.classroom.debug=false");
    auto debugAgain = qScopeGuard([] { QLoggingCategory::setFilterRules("voren.classroom.debug=true"); });
    constexpr int Replies = 40000;
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    server.send("[]");
    QVERIFY(server.waitForBinary(2));   // first reply handled
    QList<int> goods;
    connect(client.get(), &TQWebsocketClient::receiveGoodMsg, this, [&goods](const QJsonArray &entries) {
        for (const QJsonValue &entry : entries)
            goods << entry.toObject().value("sg").toInt();
        // A listener that takes its time over each reply, as the lecture window's do: the backlog
        // then holds far more work than one slice, however fast the machine.
        const double until = testsupport::threadCpuMs() + 0.01;
        while (testsupport::threadCpuMs() < until) {
        }
    });
    for (int sg = 1; sg <= Replies; ++sg)
        server.send(json({good(sg)}));
    // The GUI thread is held while the replies go out and the client's worker reads them.
    QElapsedTimer held;
    held.start();
    while (!held.hasExpired(1500))
        server.client()->flush();

    testsupport::GuiWorkMeter meter;
    meter.start();
    const double cpuBefore = testsupport::threadCpuMs();
    QTRY_VERIFY_WITH_TIMEOUT(goods.size() >= Replies, 120000);
    const double cpuMs = testsupport::threadCpuMs() - cpuBefore;
    meter.stop();
    qInfo("%d replies waiting: the GUI thread worked %lld ms at a stretch, %.0f ms in all", Replies, meter.longestMs(), cpuMs);
    // Each reply costs its reading a fixed share, not one growing with the replies behind it.
    QVERIFY2(cpuMs < 10000, qPrintable(QString::number(cpuMs)));
    // A slice lasts InboxSliceMs of wall time, so it cannot take more of the thread's time than that
    // (and the reply it ends on). Under the address sanitizer, the thread that frees memory also
    // recycles the whole process's quarantine (unmapping pages, waiting for every core to drop
    // them), which on a busy machine took one slice past 100 ms; reading the replies in one go
    // would still take the thread for about the time counted in all.
    const qint64 sliceBound = (testsupport::UnderAddressSanitizer ? 8 : 4) * TQWebsocketClient::InboxSliceMs;
    QVERIFY2(meter.longestMs() <= sliceBound, qPrintable(QString::number(meter.longestMs())));
    QCOMPARE(goods.size(), Replies);
    for (int i = 0; i < Replies; ++i)
        QCOMPARE(goods.at(i), i + 1);
}

void TestChannelClient::oversizedMessagesAreRefused_data()
{
    QTest::addColumn<qint64>("bytes");        // the whole message
    QTest::addColumn<qint64>("frameBytes");   // the server's frames: smaller ones make fragments
    QTest::addColumn<bool>("taken");
    const qint64 most = WrapWebSocket::MaxMessageBytes;
    QTest::newRow("the largest message") << most << most << true;
    QTest::newRow("one byte over") << most + 1 << most + 1 << false;
    QTest::newRow("one byte over, in fragments") << most + 1 << qint64(1024 * 1024) << false;
    QTest::newRow("64 MiB of chat text") << qint64(64) * 1024 * 1024 << qint64(64) * 1024 * 1024 << false;
}

void TestChannelClient::oversizedMessagesAreRefused()
{
    // The client's log as it runs in the lesson: no frame dumped into the debug log.
    QLoggingCategory::setFilterRules("voren.classroom.debug=false");
    auto debugAgain = qScopeGuard([] { QLoggingCategory::setFilterRules("voren.classroom.debug=true"); });
    QFETCH(qint64, bytes);
    QFETCH(qint64, frameBytes);
    QFETCH(bool, taken);
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    server.send("[]");
    QVERIFY(server.waitForBinary(2));   // first reply handled
    QSignalSpy fresh(client.get(), &TQWebsocketClient::receiveTextMsg);
    QSignalSpy lost(client.get(), &TQWebsocketClient::disconnected);

    // One chat text padded to the size, all ASCII: the socket counts a text message's earlier
    // fragments in characters.
    QJsonObject entry = text(100, 30001, QString());
    entry.insert("uf_n", "Wang Xiaoming");
    const QString frame = json({entry});
    const int at = frame.indexOf(QLatin1String("\"c\":\"\"")) + 5;
    QVERIFY(at > 5);
    QString message = frame;
    message.insert(at, QString(int(bytes - frame.size()), QLatin1Char('x')));
    QCOMPARE(qint64(message.toUtf8().size()), bytes);
    server.client()->setOutgoingFrameSize(quint64(frameBytes));
    server.send(message);
    message.clear();
    g_log.clear();

    testsupport::GuiWorkMeter meter;
    meter.start();
    if (taken) {
        QVERIFY(fresh.wait(60000));
    } else {
        QVERIFY2(lost.wait(60000), qPrintable(QString("texts passed on: %1").arg(fresh.count())));
        // Back as after any error, and the channel works on.
        QVERIFY(server.waitForBinary(3, 20000));
    }
    meter.stop();
    qInfo("a message of %lld bytes in frames of %lld: the GUI thread worked %lld ms at a stretch", bytes, frameBytes,
          meter.longestMs());
    QVERIFY2(meter.longestMs() <= 200, qPrintable(QString::number(meter.longestMs())));
    if (taken) {
        QCOMPARE(lost.count(), 0);
        QCOMPARE(fresh.count(), 1);
        return;
    }
    QCOMPARE(fresh.count(), 0);
    QVERIFY2(g_log.filter(QString("channel: a message over %1 bytes was refused").arg(WrapWebSocket::MaxMessageBytes)).size() == 1,
             qPrintable(g_log.join('\n')));
    server.send(json({text(101, 30001, "after")}));
    QVERIFY(fresh.wait(10000));
    QCOMPARE(fresh.first().first().toJsonArray().first().toObject().value("c").toString(), QString("after"));
}

void TestChannelClient::nestedReplyIsNeverTheFirst()
{
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    QStringList events;
    QSignalSpy goods(client.get(), &TQWebsocketClient::receiveGoodMsg);
    connect(client.get(), &TQWebsocketClient::receiveGoodMsg, this, [&events](const QJsonArray &) { events << "good"; });
    connect(client.get(), &TQWebsocketClient::firstReceive, this, [&events] { events << "first"; });
    // A listener of the first reply runs a local event loop until the second reply has been handled.
    bool nested = false;
    connect(client.get(), &TQWebsocketClient::receiveSignalMsg, this, [&](const QJsonArray &) {
        events << "signal";
        if (nested)
            return;
        nested = true;
        server.send(json({good(1)}));
        QEventLoop loop;
        connect(client.get(), &TQWebsocketClient::receiveGoodMsg, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    });
    server.send(json({signal(1, 1002, "ask")}));
    QVERIFY(server.waitForBinary(2));
    QTest::qWait(100);
    QCOMPARE(events, (QStringList{"signal", "good", "first"}));
    QCOMPARE(server.binaryFrames.size(), 2);   // one history request
    QCOMPARE(server.binaryFrames.at(1), pollBytes(1, -200, 1, 1));
}

void TestChannelClient::errorReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty object") << "{}" << "send msg err! result:false code:0 code_msg:";
    QTest::newRow("with details, escaped")
        << R"({"value":0,"info":{"result":true,"code":1003,"code_msg":"<b>bad</b>"}})"
        << "send msg err! result:true code:1003 code_msg:&lt;b&gt;bad&lt;/b&gt;";
    QTest::newRow("not an error") << R"({"value":1,"info":{"code":5}})" << QString();
}

void TestChannelClient::errorReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, line);
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    SqlUtil::Instance()->OnFirstReceive();   // unforced system lines are shown
    QSignalSpy lines(SqlUtil::Instance(), &SqlUtil::systemTextMsg);
    QSignalSpy batches(client.get(), &TQWebsocketClient::rcvTextMsg);
    server.send(reply);
    server.send("[]");   // a reply after it, to know the error reply was handled
    QVERIFY(server.waitForBinary(2));
    QCOMPARE(lines.count(), line.isEmpty() ? 0 : 1);
    if (!line.isEmpty()) {
        QCOMPARE(lines.first().first().value<MessageRecord>().message, line);
        QVERIFY(g_log.join('\n').contains("send message is invalid! error Response:"));
    }
}

void TestChannelClient::invalidReplyIsLoggedMasked()
{
    ChannelTestServer server;
    auto client = connectedClient(server);
    QVERIFY(client);
    server.send(R"({"user_from_token":"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1", broken)");
    server.send("[]");
    QVERIFY(server.waitForBinary(2));
    const QString log = g_log.join('\n');
    QVERIFY(log.contains("reveive a invalid message :"));
    QVERIFY(!log.contains(Token));

    // A class message as the builders make it: logged with the token masked.
    SetWebsocketClient(client.release());
    TQHttpFnc::Instance()->WsSendText("hello");
    QVERIFY(server.waitForBinary(3));
    QVERIFY(server.binaryFrames.at(2).contains(Token.toUtf8()));   // the server gets the token
    QVERIFY(g_log.join('\n').contains("send message:"));
    QVERIFY(!g_log.join('\n').contains(Token));
    SetWebsocketClient(nullptr);
}

void TestChannelClient::reconnectsAfterTheConfiguredDelay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("server closes without an error") << "close";
    QTest::newRow("connection breaks") << "abort";
    QTest::newRow("server restarts") << "restart";
}

void TestChannelClient::reconnectsAfterTheConfiguredDelay()
{
    QFETCH(QString, how);
    ChannelTestServer server;
    auto client = connectedClient(server, {10, 100, 200});
    QVERIFY(client);
    server.send(json({text(3), signal(4, 1006, "online")}));
    QVERIFY(server.waitForBinary(2));   // history request
    server.send(json({text(6), good(2)}));
    QSignalSpy batches(client.get(), &TQWebsocketClient::rcvTextMsg);
    QVERIFY(batches.wait(5000));

    QSignalSpy lost(client.get(), &TQWebsocketClient::disconnected);
    QSignalSpy reconnected(client.get(), &TQWebsocketClient::reConnected);
    QElapsedTimer clock;
    clock.start();
    const quint16 port = server.port();
    if (how == "close") {
        server.client()->close();
    } else if (how == "abort") {
        server.client()->abort();
    } else {
        server.stop();
        QTest::qWait(300);
        QVERIFY(server.listen(port));
    }
    QVERIFY(lost.count() == 1 || lost.wait(5000));
    const int heartbeats = server.textFrames.size();
    QVERIFY(server.waitForBinary(3, 5000));
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(reconnected.count(), 1);
    QVERIFY(server.textFrames.size() <= heartbeats + 1);   // no heartbeat into the closed socket
    // The poll resumes from the ids reached, with the history already done.
    QCOMPARE(server.binaryFrames.at(2), pollBytes(6, 0, 4, 2));

    // Messages after the reconnection arrive.
    server.send(json({text(7, 30002, "after")}));
    QVERIFY(batches.wait(5000));
    QCOMPARE(batches.last().first().value<QVector<MessageRecord>>().last().message, QString("after"));
    QTRY_VERIFY_WITH_TIMEOUT(server.textFrames.size() > heartbeats, 3000);   // heartbeat again
}

void TestChannelClient::unsentMessagesAreReported()
{
    ChannelTestServer server;
    TQWebsocketClient client(server.url(), Uid, Token, PlanId);
    QSignalSpy failed(&client, &TQWebsocketClient::sendFailed);
    QVERIFY(!client.IsOpen());
    client.SendBinaryMessage("{\"plan_id\":501}");
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toByteArray(), QByteArray("{\"plan_id\":501}"));

    client.SetTimingsForTesting({10, 10000, 200});
    client.ReLoad();
    QVERIFY(server.waitForBinary(1));
    QVERIFY(client.IsOpen());
    client.SendBinaryMessage("{\"plan_id\":501,\"x\":1}");
    QVERIFY(server.waitForBinary(2));
    QCOMPARE(failed.count(), 1);
}

QTEST_GUILESS_MAIN(TestChannelClient)
#include "tst_channelclient.moc"
