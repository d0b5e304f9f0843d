// The transport against a real HTTP server on a loopback port, scripted per test.

#include "apitestconfig.h"

#include <api/tqhttpfnc.h>
#include <api/tqnetworkcookiejar.h>
#include <compressedbodies.h>
#include <hostilereplies.h>
#include <httpserver.h>
#include <testsupport.h>

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using standin::HttpRequest;
using standin::HttpResponse;
using standin::HttpServer;
using testsupport::BodyServer;
using standin::Packing;

namespace {

// The synchronous GetResult() reports this one text for every kind of failed post: an HTTP error,
// silence, a cut reply, a refused connection. Callbacks are checked differently, since they
// receive the network layer's own wording.
const QString NetworkFailure = QString::fromUtf8("网络连接失败，请检查网络并退出重连");

// Answers every request, once it is in whole (a server that answered earlier could close while the
// client still sends, which the client takes for a lost connection and sends again), with headers
// at once and then its body a piece per interval (a byte by default, so no idle time-out ever
// fires), its length announced or not.
class TricklingServer : public QObject {
public:
    // One newConnection signal can stand for several waiting clients, so the slot loops until
    // nextPendingConnection() returns null. Nothing is accepted until listen() has been called.
    TricklingServer(QByteArray body, int intervalMs, int pieceBytes = 1, bool announceLength = true)
        : m_body(std::move(body)), m_intervalMs(intervalMs), m_pieceBytes(pieceBytes), m_announceLength(announceLength)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    // No port is given, so the system picks a free one. port() is therefore only meaningful after
    // this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    // Counts requests received whole, not connections, so a test can compare it directly with the
    // number of posts the client should have made.
    int requests() const { return m_requests; }

private:
    // Handles one connection in two phases: readyRead gathers bytes until headers and body are
    // complete, then a timer pays the reply out. The "answered" property marks the switch between
    // them.
    void serve(QTcpSocket *socket)
    {
        socket->setParent(this);
        // The request may arrive over several readyRead signals, so the bytes gathered so far must
        // outlive each call of the slot. The buffer lives on the heap and is freed when the socket
        // is destroyed.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            // Without this check, bytes arriving after the request would start a second timer and
            // mix a second reply into the first.
            if (socket->property("answered").toBool())
                return;
            *buffer += socket->readAll();
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // A request without a Content-Length header counts as having no body and is answered
            // as soon as its headers end.
            qint64 length = 0;
            // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes.
            // "Content-Length: 42\r" loses its first 15 characters, the name and colon, and the
            // remaining " 42\r" becomes 42.
            for (const QByteArray &line : buffer->left(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line "\r\n\r\n" itself. With headers ending at 200 and a length
            // of 42, the request is whole once 246 bytes are in.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            socket->setProperty("answered", true);
            ++m_requests;
            // "Connection: close" lets a reply without an announced length be valid: its end is
            // then marked by the closing of the connection.
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
            if (m_announceLength)
                head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
            socket->write(head + "\r\n");
            // The timer is a child of the socket, so when the client cuts the connection and the
            // socket is deleted, the dripping stops with it.
            auto *drip = new QTimer(socket);
            // The lambda's own captures are const, so the position is kept behind a shared pointer
            // that every tick reads and advances.
            auto sent = std::make_shared<int>(0);
            connect(drip, &QTimer::timeout, socket, [this, socket, drip, sent] {
                // The connection closes on the tick after the last piece. A body of 1 MiB in
                // pieces of 64 KiB takes 16 ticks to write, and the 17th closes.
                if (*sent >= m_body.size()) {
                    drip->stop();
                    socket->disconnectFromHost();
                    return;
                }
                // mid() stops at the end of the body, so the last piece may be short while the
                // position still moves by a full piece. That is why the end test uses >= and not
                // ==.
                socket->write(m_body.mid(*sent, m_pieceBytes));
                *sent += m_pieceBytes;
            });
            drip->start(m_intervalMs);
        });
    }

    QTcpServer m_server;
    QByteArray m_body;
    int m_intervalMs;
    int m_pieceBytes;
    bool m_announceLength;
    int m_requests = 0;
};

// What one asynchronous call delivered. The count is kept beside the values so that a test can
// tell a callback that never ran from one that ran with an empty reply.
struct CallbackResult {
    int calls = 0;
    QJsonObject reply;
    QString error;
};

} // namespace

// Drives the shared TQHttpFnc client through its two ways of waiting, GetResult() for synchronous
// calls and RegisterCallback() for asynchronous ones, and compares reply, error text and number of
// posts. Most tests script m_server through startServer(), which logs requests in m_received;
// tests of slow, large or compressed bodies run a server of their own. The client is a singleton,
// so init() sets its limits anew and cleanup() releases it around each test function and data row.
class TestTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void replies_data();
    void replies();
    void requestCarriesRawJsonBody();
    void httpErrorIsPostedFourTimesSync();
    void httpErrorIsPostedFourTimesAsync();
    void silentServerSync();
    void silentServerAsyncTimesOut();
    void refusedConnection();
    void tricklingServer_data();
    void tricklingServer();
    void oversizedReply_data();
    void oversizedReply();
    void compressedReply_data();
    void compressedReply();
    void releaseAbandonsPendingRequests();
    void twoAsyncCallsGetTheirOwnReplies();
    void busyList();
    void resultReaders_data();
    void resultReaders();
    void cookieJarListsCookies();

private:
    void startServer(HttpServer::Handler handler);
    QString url(const QString &path = "plan/check") const;
    CallbackResult *callAsync(const QString &url);

    std::unique_ptr<TempGlobalIni> m_ini;
    std::unique_ptr<HttpServer> m_server;
    // Every request that reached m_server, in order of arrival and including re-posts, so its size
    // is the number of posts made.
    QList<HttpRequest> m_received;
    // Callbacks hold raw pointers to these results. Each one is allocated separately so that its
    // address stays the same when the vector grows.
    std::vector<std::unique_ptr<CallbackResult>> m_results;
};

// The limits are set on every run because tests shorten them. The synchronous interval of 10 s is
// long enough that a server which answers at once is not cut off.
void TestTransport::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->set("HttpParameters", "Md5Salt", "ab1234567");
    m_received.clear();
    TQHttpFnc::Instance()->SetSyncIntervalMs(10000);
    TQHttpFnc::Instance()->SetDeadlineMs(TQHttpFnc::DefaultDeadlineMs);
    TQHttpFnc::Instance()->SetMaxReplyBytes(TQHttpFnc::DefaultMaxReplyBytes);
}

// The order matters: the client is released first, while the results its pending callbacks point
// to still exist. Clearing m_results earlier would leave those callbacks with dangling pointers.
void TestTransport::cleanup()
{
    TQHttpFnc::Release();   // drops what a failed test left pending
    m_server.reset();
    m_ini.reset();
    m_results.clear();
}

// Each request is logged before the handler answers it, so by the time a client sees a reply, its
// request is already in m_received.
void TestTransport::startServer(HttpServer::Handler handler)
{
    m_server = std::make_unique<HttpServer>([this, handler](const HttpRequest &request) {
        m_received.append(request);
        return handler(request);
    });
    QVERIFY(m_server->listen());
}

// Reads the port from the running server, so startServer() must come first and the address must be
// taken before m_server is reset.
QString TestTransport::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/interface/%2").arg(m_server->port()).arg(path);
}

// Posts and returns at once; the result is filled in later, when the event loop runs, so callers
// wait on its call count with QTRY_COMPARE. The pointer stays valid until cleanup().
CallbackResult *TestTransport::callAsync(const QString &target)
{
    m_results.push_back(std::make_unique<CallbackResult>());
    CallbackResult *result = m_results.back().get();
    TQHttpFnc *client = TQHttpFnc::Instance();
    client->RegisterCallback(client->CallHttpPost(target, "tok", {{"planId", 1}}),
                             [result](const QJsonObject &reply, const QString &error) {
                                 ++result->calls;
                                 result->reply = reply;
                                 result->error = error;
                             },
                             TQHttpFnc::RepostTimes);
    return result;
}

void TestTransport::replies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<QByteArray>("expectedReply");
    QJsonParseError parseError;
    // The expected text for broken JSON is taken from Qt's parser at run time, so the "invalid
    // JSON" row does not depend on the wording of one Qt version.
    QJsonDocument::fromJson("{\"code\":", &parseError);
    QTest::newRow("success") << QByteArray(R"({"code":0,"errMsg":"","result":{"a":1}})") << ""
                             << QByteArray(R"({"code":0,"errMsg":"","result":{"a":1}})");
    QTest::newRow("no code is success") << QByteArray(R"({"result":[1]})") << "" << QByteArray(R"({"result":[1]})");
    QTest::newRow("refusal keeps the reply") << QByteArray(R"({"code":1,"errMsg":"bad","result":{"x":2}})") << "bad"
                                             << QByteArray(R"({"code":1,"errMsg":"bad","result":{"x":2}})");
    QTest::newRow("refusal without a message is still a failure")
        << QByteArray(R"({"code":7})") << QString::fromUtf8("服务器返回错误（7）") << QByteArray(R"({"code":7})");
    QTest::newRow("invalid JSON") << QByteArray("{\"code\":") << parseError.errorString() << QByteArray("{}");
    // An array is valid JSON but not an object. It counts as success with an empty reply, not as a
    // parse error.
    QTest::newRow("array body") << QByteArray("[1,2]") << "" << QByteArray("{}");
}

// Sends each body through both kinds of call and expects the same outcome. Exactly two requests in
// total also shows that a refusal or unreadable JSON is not posted again, unlike a network
// failure.
void TestTransport::replies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expectedError);
    QFETCH(QByteArray, expectedReply);
    startServer([body](const HttpRequest &) { return HttpResponse::json(body); });
    const QJsonObject expected = QJsonDocument::fromJson(expectedReply).object();

    // Starting from a non-empty text proves that GetResult() clears the error on success instead
    // of leaving the caller's old value in place.
    QString error = "stale";
    const QJsonObject reply = TQHttpFnc::Instance()->GetResult(TQHttpFnc::Instance()->CallHttpPost(url(), "tok", {}), error);
    QCOMPARE(error, expectedError);
    QCOMPARE(reply, expected);

    CallbackResult *async = callAsync(url());
    // QTRY_COMPARE runs the event loop while it waits, which is what lets both the server and the
    // callback make progress.
    QTRY_COMPARE(async->calls, 1);
    QCOMPARE(async->error, expectedError);
    QCOMPARE(async->reply, expected);
    QCOMPARE(m_received.size(), 2);
}

// Pins the wire format. The body is plain JSON even though the content type names a form, and the
// check on its first bytes would fail if it were percent-encoded.
void TestTransport::requestCarriesRawJsonBody()
{
    startServer([](const HttpRequest &) { return HttpResponse::json("{}"); });
    QString error;
    TQHttpFnc::Instance()->GetResult(TQHttpFnc::Instance()->CallHttpPost(url("login"), "tok", {{"name", "demo"}}), error);
    QCOMPARE(m_received.size(), 1);
    const HttpRequest &request = m_received.first();
    QCOMPARE(request.method, QString("POST"));
    QCOMPARE(request.path, QString("/interface/login"));
    QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(request.body.startsWith(R"({"dinfo":{)"));
    const QJsonObject envelope = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(envelope.value("params").toObject(), (QJsonObject{{"name", "demo"}}));
    QCOMPARE(envelope.value("token").toString(), QString("tok"));
}

// The body says code 0, yet the call must fail: the HTTP status decides before the JSON is looked
// at. Four requests are the first post and three re-posts, each with an identical body.
void TestTransport::httpErrorIsPostedFourTimesSync()
{
    startServer([](const HttpRequest &) { return HttpResponse::json(R"({"code":0})", 500); });
    QString error;
    const QJsonObject reply = TQHttpFnc::Instance()->GetResult(TQHttpFnc::Instance()->CallHttpPost(url(), "tok", {{"planId", 3}}), error);
    QCOMPARE(error, NetworkFailure);
    QVERIFY(reply.isEmpty());
    QCOMPARE(m_received.size(), 4);
    for (const HttpRequest &request : m_received)
        QCOMPARE(request.body, m_received.first().body);
}

// Same server as in the synchronous case, but the callback must run only once, after the last
// re-post, and not once per failed attempt.
void TestTransport::httpErrorIsPostedFourTimesAsync()
{
    startServer([](const HttpRequest &) { return HttpResponse::json(R"({"code":0})", 500); });
    CallbackResult *result = callAsync(url());
    QTRY_COMPARE(result->calls, 1);
    QCOMPARE(m_received.size(), 4);
    // The network layer's own wording reaches the callback.
    QVERIFY2(result->error.contains("Internal Server Error"), qPrintable(result->error));
    QVERIFY(result->reply.isEmpty());
    for (const HttpRequest &request : m_received)
        QCOMPARE(request.body, m_received.first().body);
}

void TestTransport::silentServerSync()
{
    HttpResponse silent;
    silent.silent = true;
    startServer([silent](const HttpRequest &) { return silent; });
    // With four attempts of 300 ms the wait should end near 1200 ms. The check below accepts 1150
    // ms up to 4200 ms, leaving 50 ms for timer rounding and 3 s for a slow machine.
    TQHttpFnc::Instance()->SetSyncIntervalMs(300);
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QJsonObject reply = TQHttpFnc::Instance()->GetResult(TQHttpFnc::Instance()->CallHttpPost(url(), "tok", {}), error);
    QCOMPARE(error, NetworkFailure);
    QVERIFY(reply.isEmpty());
    QCOMPARE(m_received.size(), 4);
    // Attempts are cut by one repeating timer: the wait ends at the fourth tick.
    QVERIFY2(clock.elapsed() >= 4 * 300 - 50 && clock.elapsed() < 4 * 300 + 3000, qPrintable(QString::number(clock.elapsed())));
    for (const HttpRequest &request : m_received)
        QCOMPARE(request.body, m_received.first().body);
}

// The deadline applies to each post, so four posts of 200 ms need about 800 ms, well inside the 10
// s allowed for the callback.
void TestTransport::silentServerAsyncTimesOut()
{
    HttpResponse silent;
    silent.silent = true;
    startServer([silent](const HttpRequest &) { return silent; });
    TQHttpFnc *client = TQHttpFnc::Instance();
    client->SetDeadlineMs(200);
    // The name is held across the whole call, re-posts included, and given back by the callback.
    // That mirrors a caller which blocks a second request until the first is settled.
    QVERIFY(client->BeginRequest("GoToCourseList"));
    int calls = 0;
    QString error;
    client->RegisterCallback(client->CallHttpPost(url(), "tok", {}),
                             [&](const QJsonObject &, const QString &text) {
                                 ++calls;
                                 error = text;
                                 client->EndRequest("GoToCourseList");
                             },
                             TQHttpFnc::RepostTimes);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    QCOMPARE(m_received.size(), 4);
    QVERIFY(!error.isEmpty());
    // The busy name is free again: the error path ran as for any network error.
    QVERIFY(client->BeginRequest("GoToCourseList"));
}

void TestTransport::tricklingServer_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<bool>("completes");
    // A byte every 40 ms: a body of 1000 bytes takes 40 s, far past the shortened deadline of one
    // post; 10 bytes arrive well inside it.
    QTest::newRow("sync, never ends") << true << 1000 << false;
    QTest::newRow("async, never ends") << false << 1000 << false;
    QTest::newRow("sync, slow but whole") << true << 10 << true;
    QTest::newRow("async, slow but whole") << false << 10 << true;
}

void TestTransport::tricklingServer()
{
    QFETCH(bool, synchronous);
    QFETCH(int, bodyBytes);
    QFETCH(bool, completes);
    QByteArray body = R"({"code":0,"result":")";
    // The opening text is 20 bytes and the closing quote and brace 2, so 1000 asks for 978 filler
    // characters. For 10 the filler would be -12; qMax makes it 0, and the body is 22 bytes, which
    // take about 880 ms at one byte per 40 ms.
    body += QByteArray(qMax(0, bodyBytes - body.size() - 2), 'x') + "\"}";
    TricklingServer server(body, 40);
    QVERIFY(server.listen());
    const QString target = QStringLiteral("http://127.0.0.1:%1/interface/course/getname").arg(server.port());
    TQHttpFnc *client = TQHttpFnc::Instance();
    // Synchronous posts are cut by their wait's interval, asynchronous ones by the deadline.
    client->SetSyncIntervalMs(1500);
    // In the synchronous case the deadline is moved out to 60 s, so that only the interval of 1500
    // ms can cut a post and the test shows which limit is at work.
    client->SetDeadlineMs(synchronous ? 60000 : 1500);

    QString error;
    QJsonObject reply;
    if (synchronous) {
        reply = client->GetResult(client->CallHttpPost(target, "tok", {{"planId", 501}}), error);
    } else {
        // silentServerAsyncTimesOut() ends with this name still held, so this check counts on
        // cleanup() having released the client in between.
        QVERIFY(client->BeginRequest("GoToCourseList"));
        int calls = 0;
        client->RegisterCallback(client->CallHttpPost(target, "tok", {{"planId", 501}}),
                                 [&](const QJsonObject &result, const QString &text) {
                                     ++calls;
                                     reply = result;
                                     error = text;
                                     client->EndRequest("GoToCourseList");
                                 },
                                 TQHttpFnc::RepostTimes);
        // Four cut posts of 1500 ms take about 6 s, so the wait has to be much longer than
        // QTRY_COMPARE's default of 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QVERIFY(client->BeginRequest("GoToCourseList"));   // the busy name is free again
        client->EndRequest("GoToCourseList");
    }
    if (completes) {
        QCOMPARE(error, QString());
        // The 22 bytes taken off are the JSON around the filler, so the comparison proves that no
        // byte of the slow body was lost.
        QCOMPARE(reply.value("result").toString().size(), body.size() - 22);
        // A single request shows that a reply which is slow but arrives in time is not mistaken
        // for a failure and posted again.
        QCOMPARE(server.requests(), 1);
    } else {
        QVERIFY(!error.isEmpty());
        if (synchronous)
            QCOMPARE(error, NetworkFailure);
        QVERIFY(reply.isEmpty());
        QCOMPARE(server.requests(), 1 + TQHttpFnc::RepostTimes);   // each post cut, then the error path
    }
}

// The two smaller rows are exactly 1 MiB, equal to the limit set in the test, so they also pin
// that the limit itself is still allowed.
void TestTransport::oversizedReply_data()
{
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("completes");
    // Against a limit of 1 MiB. An unannounced body is measured as it arrives.
    QTest::newRow("just within, announced") << 1024 * 1024 << true << true;
    QTest::newRow("just within, not announced") << 1024 * 1024 << false << true;
    QTest::newRow("far past, announced") << 8 * 1024 * 1024 << true << false;
    QTest::newRow("far past, not announced") << 8 * 1024 * 1024 << false << false;
}

// A reply larger than the limit is cut as it arrives and takes the error path of a network
// failure, in both kinds of call; one within it is read whole.
void TestTransport::oversizedReply()
{
    QFETCH(int, bodyBytes);
    QFETCH(bool, announced);
    QFETCH(bool, completes);
    QByteArray body = R"({"code":0,"result":")";
    body += QByteArray(bodyBytes - body.size() - 2, 'x') + "\"}";
    // Pieces of 64 KiB every millisecond split 8 MiB into 128 writes, so an unannounced body
    // passes the limit while most of it is still to come.
    TricklingServer server(body, 1, 64 * 1024, announced);
    QVERIFY(server.listen());
    const QString target = QStringLiteral("http://127.0.0.1:%1/interface/plan/check").arg(server.port());
    TQHttpFnc::Instance()->SetMaxReplyBytes(1024 * 1024);

    QString error = "stale";
    const QJsonObject reply = TQHttpFnc::Instance()->GetResult(TQHttpFnc::Instance()->CallHttpPost(target, "tok", {}), error);
    CallbackResult *async = callAsync(target);
    QTRY_COMPARE_WITH_TIMEOUT(async->calls, 1, 30000);
    if (completes) {
        QCOMPARE(error, QString());
        QCOMPARE(reply.value("result").toString().size(), bodyBytes - 22);
        QCOMPARE(async->error, QString());
        QCOMPARE(async->reply, reply);
        QCOMPARE(server.requests(), 2);
    } else {
        QCOMPARE(error, NetworkFailure);
        QVERIFY(reply.isEmpty());
        QVERIFY(!async->error.isEmpty());
        QVERIFY(async->reply.isEmpty());
        // Both calls fail on their own, each with one post and three re-posts, which makes eight
        // requests.
        QCOMPARE(server.requests(), 2 * (1 + TQHttpFnc::RepostTimes));   // each post cut, then the error path
    }
}

void TestTransport::compressedReply_data()
{
    // Stored as int and not as Packing, because -1 for an uncompressed body is not a value of that
    // type.
    QTest::addColumn<int>("packing");   // -1: not compressed
    QTest::addColumn<qint64>("inflatedBytes");
    QTest::addColumn<qint64>("announced");   // -2: the body's size on the wire
    QTest::addColumn<QString>("outcome");
    const auto gzip = int(Packing::Gzip), zlib = int(Packing::Zlib), bare = int(Packing::RawDeflate);
    const qint64 bomb = qint64(256) * 1024 * 1024;
    // Against a limit of 1 MiB. A compressed reply within it is read as the server meant it; a bomb
    // is cut once what it inflates to passes the limit, its few hundred KB on the wire (within the
    // limit, as its Content-Length says) notwithstanding.
    QTest::newRow("gzip within") << gzip << qint64(512 * 1024) << qint64(-2) << "whole";
    QTest::newRow("deflate within") << zlib << qint64(512 * 1024) << qint64(-2) << "whole";
    QTest::newRow("bare deflate within") << bare << qint64(512 * 1024) << qint64(-2) << "whole";
    QTest::newRow("gzip bomb") << gzip << bomb << qint64(-2) << "cut";
    QTest::newRow("deflate bomb") << zlib << bomb << qint64(-2) << "cut";
    QTest::newRow("bare deflate bomb") << bare << bomb << qint64(-2) << "cut";
    QTest::newRow("gzip bomb, no length") << gzip << bomb << qint64(-1) << "cut";
    // A length that lies the other way: 1000 bytes announced, then an endless body. The reply
    // ends where its length says, unreadable, and nothing past it is taken in.
    QTest::newRow("plain, announced short") << -1 << bomb << qint64(1000) << "unreadable";
}

// A compressed reply is held to the limit by its size as read, in both kinds of call, and the
// client's memory with it: the network layer never inflates a whole reply before the limit speaks.
void TestTransport::compressedReply()
{
    QFETCH(int, packing);
    QFETCH(qint64, inflatedBytes);
    QFETCH(qint64, announced);
    QFETCH(QString, outcome);
    BodyServer server;
    BodyServer::Body body;
    QByteArray json = R"({"code":0,"result":")";
    // The JSON is capped at 1 MiB because the bomb rows never send it; building 256 MiB of text
    // here would distort the memory measured below. For 512 KiB the filler is 524288 - 20 - 2 =
    // 524266 characters.
    json += QByteArray(int(qMin<qint64>(inflatedBytes, 1024 * 1024)) - json.size() - 2, 'x') + "\"}";
    // The uncompressed case repeats a 64 KiB block without end and sends no encoding header, so
    // only the announced length can end the reply.
    if (packing < 0) {
        body.data = QByteArray(64 * 1024, 'x');
        body.endless = true;
        body.chunkBytes = 64 * 1024;
    } else {
        body.data = outcome == "whole" ? standin::packed(json, Packing(packing))
                                       : standin::compressedBomb(inflatedBytes, Packing(packing));
        body.headers = standin::encodingHeader(Packing(packing));
    }
    body.announced = announced;
    server.serve("/interface/plan/check", body);
    const QString target = server.base() + "/interface/plan/check";
    TQHttpFnc::Instance()->SetMaxReplyBytes(1024 * 1024);

    // The peak is reset and the baseline read only after the body has been built, so the test's
    // own data is not counted as growth.
    QVERIFY(testsupport::resetPeakResident());
    const double before = testsupport::residentMib();
    QString error = "stale";
    const QJsonObject reply = TQHttpFnc::Instance()->GetResult(TQHttpFnc::Instance()->CallHttpPost(target, "tok", {}), error);
    CallbackResult *async = callAsync(target);
    QTRY_COMPARE_WITH_TIMEOUT(async->calls, 1, 60000);
    // The peak is used because memory that was taken and freed again would not show in the current
    // size. It is read after both calls, so one figure covers the synchronous and the asynchronous
    // path.
    const double grownMib = testsupport::peakResidentMib() - before;
    qInfo("peak resident memory grew by %.1f MiB", grownMib);
    if (outcome == "whole") {
        QCOMPARE(error, QString());
        QCOMPARE(reply.value("result").toString().size(), json.size() - 22);
        QCOMPARE(async->error, QString());
        QCOMPARE(async->reply, reply);
        QCOMPARE(server.requested.size(), 2);
    } else if (outcome == "cut") {
        QCOMPARE(error, NetworkFailure);
        QVERIFY(reply.isEmpty());
        QVERIFY(!async->error.isEmpty());
        QVERIFY(async->reply.isEmpty());
        QCOMPARE(server.requested.size(), 2 * (1 + TQHttpFnc::RepostTimes));   // each post cut, then the error path
    } else {
        // The reply ended normally at its announced length, so the error comes from the JSON
        // parser and not from the network. Such a reply is not posted again, hence only two
        // requests.
        QVERIFY(!error.isEmpty() && error != NetworkFailure);   // read, and not JSON
        QVERIFY(reply.isEmpty());
        QVERIFY(!async->error.isEmpty());
        QCOMPARE(server.requested.size(), 2);
    }
    // Eight replies of 1 MiB at most, their pieces, and the sanitizer's quarantine of 32 MB; a
    // bomb inflated whole takes 256 MB at once.
    QVERIFY2(grownMib < 96, qPrintable(QString("peak resident memory grew by %1 MiB").arg(grownMib)));
}

void TestTransport::refusedConnection()
{
    // Bind a port, then free it: nothing listens there any more.
    startServer([](const HttpRequest &) { return HttpResponse::json("{}"); });
    // The address must be built before the server goes, since url() asks it for its port.
    const QString target = url();
    m_server.reset();

    QString error;
    const QJsonObject reply = TQHttpFnc::Instance()->GetResult(TQHttpFnc::Instance()->CallHttpPost(target, "tok", {}), error);
    QCOMPARE(error, NetworkFailure);
    QVERIFY(reply.isEmpty());

    CallbackResult *result = callAsync(target);
    QTRY_COMPARE(result->calls, 1);
    // Compared without regard to case and only by one word, because the rest of the text belongs
    // to the network layer.
    QVERIFY2(result->error.contains("refused", Qt::CaseInsensitive), qPrintable(result->error));
}

// Shows that Release() drops requests in flight for good: no callback runs and nothing is posted
// again.
void TestTransport::releaseAbandonsPendingRequests()
{
    HttpResponse silent;
    silent.silent = true;
    startServer([silent](const HttpRequest &) { return silent; });
    TQHttpFnc *client = TQHttpFnc::Instance();
    // Long enough that a busy machine still releases before the limit re-posts them.
    client->SetDeadlineMs(1000);
    CallbackResult *first = callAsync(url());
    CallbackResult *second = callAsync(url());
    // Release() must find both requests under way, so the test first waits until the server has
    // them. Otherwise it could pass without anything having been sent.
    QTRY_COMPARE(m_received.size(), 2);
    TQHttpFnc::Release();
    // Long enough for the transfer limit to have fired and re-posted had the requests survived.
    QTest::qWait(2000);
    QCOMPARE(first->calls, 0);
    QCOMPARE(second->calls, 0);
    QCOMPARE(m_received.size(), 2);
    // After a release the next Instance() call must supply a usable client again, which cleanup()
    // and init() rely on between tests.
    QVERIFY(TQHttpFnc::Instance() != nullptr);
}

// The server sends each request's own params back as the result, so a reply handed to the wrong
// callback shows up as a different planId.
void TestTransport::twoAsyncCallsGetTheirOwnReplies()
{
    startServer([](const HttpRequest &request) {
        const QJsonObject params = QJsonDocument::fromJson(request.body).object().value("params").toObject();
        return HttpResponse::json(QJsonDocument(QJsonObject{{"result", params}}).toJson(QJsonDocument::Compact));
    });
    TQHttpFnc *client = TQHttpFnc::Instance();
    QList<int> seen;
    for (int planId : {11, 22})
        client->RegisterCallback(client->CallHttpPost(url(), "tok", {{"planId", planId}}),
                                 [&seen, planId](const QJsonObject &reply, const QString &) {
                                     // A failed comparison returns from the lambda before the id
                                     // is recorded, so a mismatch also keeps the list from
                                     // reaching two entries.
                                     QCOMPARE(TQHttpFnc::GetResultObject(reply).value("planId").toInt(), planId);
                                     seen << planId;
                                 },
                                 TQHttpFnc::RepostTimes);
    QTRY_COMPARE(seen.size(), 2);
    // The two replies may arrive in either order, so the ids are sorted before they are compared.
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, (QList<int>{11, 22}));
}

// The list works as a set of names: BeginRequest() returns false for a name already held, and
// EndRequest() returns false for one that is not, whether already ended or never begun.
void TestTransport::busyList()
{
    TQHttpFnc *client = TQHttpFnc::Instance();
    QVERIFY(client->BeginRequest("BeginClass"));
    QVERIFY(!client->BeginRequest("BeginClass"));
    QVERIFY(client->BeginRequest("beginclass"));   // names are case-sensitive
    QVERIFY(client->EndRequest("BeginClass"));
    QVERIFY(!client->EndRequest("BeginClass"));
    QVERIFY(client->BeginRequest("BeginClass"));
    QVERIFY(!client->EndRequest("CopyLinkRequest"));
}

// The readers go by the JSON type of "result". A value of another type, or none at all, yields an
// empty object or array and not an error.
void TestTransport::resultReaders_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QByteArray>("array");
    QTest::newRow("object result") << QByteArray(R"({"result":{"a":1}})") << QByteArray(R"({"a":1})") << QByteArray("[]");
    QTest::newRow("array result") << QByteArray(R"({"result":[1,2]})") << QByteArray("{}") << QByteArray("[1,2]");
    QTest::newRow("text result") << QByteArray(R"({"result":"x"})") << QByteArray("{}") << QByteArray("[]");
    QTest::newRow("no result") << QByteArray("{}") << QByteArray("{}") << QByteArray("[]");
}

void TestTransport::resultReaders()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, object);
    QFETCH(QByteArray, array);
    const QJsonObject replyObject = QJsonDocument::fromJson(reply).object();
    QCOMPARE(TQHttpFnc::GetResultObject(replyObject), QJsonDocument::fromJson(object).object());
    QCOMPARE(TQHttpFnc::GetResultArray(replyObject), QJsonDocument::fromJson(array).array());
}

void TestTransport::cookieJarListsCookies()
{
    auto *jar = qobject_cast<TQNetworkCookieJar *>(TQHttpFnc::Instance()->CookieJar());
    QVERIFY(jar);
    // The cookie has no domain or path of its own, so the jar fills them in from the URL. For /x
    // the path becomes "/", which is why the cookie is also found for /y below.
    QVERIFY(jar->setCookiesFromUrl({QNetworkCookie("language", "en")}, QUrl("http://127.0.0.1:1/x")));
    QCOMPARE(jar->allCookies().size(), 1);
    QCOMPARE(jar->allCookies().first().value(), QByteArray("en"));
    QCOMPARE(jar->cookiesForUrl(QUrl("http://127.0.0.1:1/y")).size(), 1);

    auto *other = new TQNetworkCookieJar;
    TQHttpFnc::Instance()->SetCookieJar(other);
    // Compares pointers, so the client must hand back the very jar it was given and not a copy.
    QCOMPARE(TQHttpFnc::Instance()->CookieJar(), other);
}

// Runs the tests with a QCoreApplication, which gives the sockets and timers their event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
