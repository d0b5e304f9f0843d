// The stand-in server's own behaviour: envelope and signature checks, fixture answers, the
// message-channel relay, the record, and the program's command line.

#include <envelope.h>
#include <recorder.h>
#include <standinserver.h>
#include <testsupport.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QByteArray Salt = "ss1234567";
const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

// An envelope signed by this test's own code (not the client's), so the server is checked alone.
QByteArray envelope(const QJsonObject &params, const QString &token, const QByteArray &salt = Salt, qint64 time = 1700000000)
{
    const QByteArray raw = QJsonDocument(params).toJson(QJsonDocument::Compact);
    QJsonObject dinfo;
    for (const char *text : {"os", "osv", "udid", "mac", "ip", "imsi", "imei", "phone", "p", "m", "d", "cv"})
        dinfo.insert(text, "");
    for (const char *number : {"osvc", "n", "o", "rw", "rh", "jb", "cvc", "uid"})
        dinfo.insert(number, 0);
    const QJsonObject body{{"u", "p"}, {"v", "1.9.0"}, {"time", time}, {"token", token}, {"dinfo", dinfo},
                           {"params", params}, {"key", QString::fromLatin1(standin::signature(raw, time, salt))}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

class TestStandinServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rejections_data();
    void rejections();
    void fixtureAnswers();
    void announcementsKeepEdits();
    void pagesForBrowsers();
    void recordEndpoint();
    void relayWithinALesson();
    void programPrintsPortsAndConfiguresClient();

private:
    QJsonObject post(const QString &path, const QByteArray &body, int *status = nullptr);
    QJsonObject call(const QString &path, const QJsonObject &params, const QString &token = Token);

    std::unique_ptr<standin::StandinServer> m_server;
    QNetworkAccessManager m_network;
};

void TestStandinServer::initTestCase()
{
    standin::StandinOptions options;
    options.salt = Salt;
    options.rtmpUrl = "rtmp://127.0.0.1:19999/live";
    m_server = std::make_unique<standin::StandinServer>(options);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

QJsonObject TestStandinServer::post(const QString &path, const QByteArray &body, int *status)
{
    QNetworkRequest request(QUrl(m_server->baseUrl() + "/interface/" + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = m_network.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return object;
}

QJsonObject TestStandinServer::call(const QString &path, const QJsonObject &params, const QString &token)
{
    return post(path, envelope(params, token));
}

void TestStandinServer::rejections_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("errMsg");
    const QJsonObject planParams{{"planId", 501}};
    QByteArray tampered = envelope(planParams, Token);
    tampered.replace("501", "502");
    QByteArray spaced = envelope(planParams, Token);
    spaced.replace(R"("params":{"planId":501})", R"("params":{ "planId":501})");
    QTest::newRow("params changed after signing") << "course/getname" << tampered << 1001 << "signature mismatch";
    QTest::newRow("params bytes differ from the signed text") << "course/getname" << spaced << 1001 << "signature mismatch";
    QTest::newRow("another salt") << "course/getname" << envelope(planParams, Token, "xx0000000") << 1001 << "signature mismatch";
    QTest::newRow("not JSON") << "course/getname" << QByteArray("planId=501") << 1000 << "bad request: the body is not a JSON object";
    QTest::newRow("unknown token") << "course/getname" << envelope(planParams, "nope") << 1002 << "invalid token";
    QTest::newRow("empty token") << "course/getname" << envelope(planParams, "") << 1002 << "invalid token";
    QTest::newRow("missing parameter") << "course/getname" << envelope({}, Token) << 1003 << "missing parameter: planId";
    QTest::newRow("number sent as text") << "course/getname" << envelope({{"planId", "501"}}, Token) << 1003
                                         << "parameter planId must be a number";
    QTest::newRow("text sent as number") << "plan/check" << envelope({{"planId", 501}, {"uid", 10001}}, Token) << 1003
                                         << "parameter uid must be a text";
    QTest::newRow("unexpected parameter") << "course/getname" << envelope({{"planId", 501}, {"x", 1}}, Token) << 1003
                                          << "unexpected parameter: x";
    QTest::newRow("wrong password") << "login"
                                    << envelope({{"name", "demo"}, {"password", "x"}, {"streamInfo", "yes"}}, "") << 1
                                    << QString::fromUtf8("用户名或密码错误");
    QTest::newRow("message sender is not the token's account")
        << "message/add"
        << envelope({{"uid", "30001"}, {"user_from_id", "30001"}, {"userToken", Token}, {"plan_id", 501}, {"type", 1}, {"content", "x"}}, Token)
        << 1002 << "sender id does not match the request token";
    QTest::newRow("message type does not fit its members")
        << "message/add"
        << envelope({{"uid", "10001"}, {"user_from_id", "10001"}, {"userToken", Token}, {"plan_id", 501}, {"type", 100}, {"content", "1"}}, Token)
        << 3 << "type 100 does not fit the members of the message";
}

void TestStandinServer::rejections()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, errMsg);
    const QJsonObject reply = post(path, body);
    QCOMPARE(reply.value("code").toInt(), code);
    QCOMPARE(reply.value("errMsg").toString(), errMsg);
    const QJsonObject record = m_server->recorder().requests().last().toObject();
    QCOMPARE(record.value("code").toInt(), code);
}

void TestStandinServer::fixtureAnswers()
{
    const QJsonObject login = call("login", {{"name", "demo"}, {"password", "demo-pass-2024"}, {"streamInfo", "yes"}}, "");
    QCOMPARE(login.value("code").toInt(), 0);
    const QJsonObject account = login.value("result").toObject();
    QCOMPARE(account.value("token").toString(), Token);
    QCOMPARE(account.value("uid").toString(), QString("10001"));
    QCOMPARE(account.value("types").toObject().value("teacher").toBool(), true);
    QCOMPARE(account.value("streamInfo").toObject().value("server").toString(), QString("rtmp://127.0.0.1:19999/live"));
    QCOMPARE(account.value("streamInfo").toObject().value("stream").toString(), QString("demo-10001-live"));
    QCOMPARE(account.value("imgHost").toString(), m_server->baseUrl() + "/images/");

    const QJsonObject byToken = call("login", {{"name", "demo"}, {"token", Token}, {"streamInfo", "no"}}, "");
    QCOMPARE(byToken.value("code").toInt(), 0);
    QVERIFY(!byToken.value("result").toObject().contains("streamInfo"));

    const QJsonObject info = call("course/getname", {{"planId", 501}}).value("result").toObject();
    QCOMPARE(info.value("courseId").toInt(), 101);
    QCOMPARE(info.value("classId").toInt(), 201);
    QCOMPARE(info.value("courseName").toString(), QString::fromUtf8("初二数学（上）"));

    const QJsonArray students = call("course/student", {{"courseId", 101}, {"classId", 201}}).value("result").toArray();
    QCOMPARE(students.size(), 3);
    QCOMPARE(students.first().toObject().value("token").toString(), QString("0a1f3"));

    const QJsonObject stream = call("play/stream", {{"planId", 501}}).value("result").toObject();
    QCOMPARE(stream.value("url").toString(), QString("rtmp://127.0.0.1:19999/live"));
    QCOMPARE(stream.value("stream").toString(), QString("demo-10001-live"));

    QCOMPARE(call("gift/getGiftList", {{"fkPlan", 501}, {"teacherId", 10001}}).value("result").toArray().size(), 3);
    const QJsonArray questions = call("plan/getPlanExam", {{"planId", 501}, {"uid", "10001"}}).value("result").toArray();
    QCOMPARE(questions.size(), 4);
    QCOMPARE(questions.first().toObject().value("plan_exam_id").toString(), QString("7001"));
    QCOMPARE(call("course/PlanList", {{"teacherId", "10001"}, {"year", 2024}, {"month", 3}}).value("result").toArray().size(), 3);
    const QJsonObject courses = call("teacher/PcCourseList", {{"teacherId", "10001"}, {"page", 1}, {"length", 1}, {"type", 0},
                                                              {"sort", 0}, {"keywords", ""}, {"status", 0}})
                                    .value("result").toObject();
    QCOMPARE(courses.value("total").toInt(), 2);
    QCOMPARE(courses.value("list").toArray().size(), 1);

    const QJsonObject user = call("/user/UserBasicInfo", {{"uid", "30002"}}).value("result").toObject();
    QCOMPARE(user.value("name").toString(), QString::fromUtf8("李华"));
    QVERIFY(!user.contains("token"));

    int status = 0;
    QCOMPARE(post("no/such/path", envelope({}, Token), &status).value("code").toInt(), 404);
    QCOMPARE(status, 404);
}

void TestStandinServer::announcementsKeepEdits()
{
    auto current = [this] {
        return call("announcement/GetAnnouncement", {{"fkPlan", 501}}).value("result").toObject().value("content").toString();
    };
    QCOMPARE(current(), QString::fromUtf8("本节课请准备好草稿纸和直尺。"));
    QCOMPARE(call("announcement/Announcement", {{"status", 1}, {"fkPlan", 501}, {"content", "new"}}).value("code").toInt(), 0);
    QCOMPARE(current(), QString("new"));
    QCOMPARE(call("announcement/Announcement", {{"status", 2}, {"fkPlan", 501}}).value("code").toInt(), 0);
    QCOMPARE(current(), QString());
    QCOMPARE(call("announcement/Announcement", {{"status", 2}, {"fkPlan", 501}, {"content", "x"}}).value("code").toInt(), 3);
}

void TestStandinServer::pagesForBrowsers()
{
    QNetworkRequest request(QUrl(m_server->baseUrl() + "/interface/course/student"));
    request.setRawHeader("Accept", "text/html,application/xhtml+xml");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = m_network.post(request, envelope({{"courseId", 101}, {"classId", 201}}, Token));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html"));
    const QString page = QString::fromUtf8(reply->readAll());
    QVERIFY(page.contains(QString::fromUtf8("<li>王小明</li>")));
    reply->deleteLater();
}

void TestStandinServer::recordEndpoint()
{
    call("plan/check", {{"planId", 502}, {"uid", "10001"}});
    QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(m_server->baseUrl() + "/__recorded")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    const QJsonObject recorded = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    const QJsonObject last = recorded.value("requests").toArray().last().toObject();
    QCOMPARE(last.value("path").toString(), QString("plan/check"));
    QCOMPARE(last.value("params").toObject(), (QJsonObject{{"planId", 502}, {"uid", "10001"}}));
    QCOMPARE(last.value("contentType").toString(), QString("application/x-www-form-urlencoded"));
    QVERIFY(last.value("verified").toBool());
}

void TestStandinServer::relayWithinALesson()
{
    const QString address = QStringLiteral("ws://127.0.0.1:%1/msg/ws").arg(m_server->wsPort());
    QWebSocket teacher, student, otherLesson, wrongPath;
    QSignalSpy studentGot(&student, &QWebSocket::textMessageReceived);
    QSignalSpy otherGot(&otherLesson, &QWebSocket::textMessageReceived);
    QSignalSpy teacherGot(&teacher, &QWebSocket::textMessageReceived);
    QSignalSpy refused(&wrongPath, &QWebSocket::disconnected);
    for (auto [socket, url] : {std::pair{&teacher, address}, std::pair{&student, address}, std::pair{&otherLesson, address},
                               std::pair{&wrongPath, address + "x"}}) {
        QSignalSpy connected(socket, &QWebSocket::connected);
        socket->open(QUrl(url));
        QVERIFY(connected.wait(5000));
    }
    QVERIFY(refused.wait(5000) || refused.count() == 1);

    auto poll = [](int planId, int uid, const char *flag) {
        return QJsonDocument(QJsonObject{{"MessageType", "get"}, {"PlanId", planId}, {"UserIdFrom", uid}, {"UserFlagFrom", flag},
                                         {"StartTextId", 0}, {"TextLimit", -1}, {"StartSignalId", 0}, {"StartGoodId", 0}})
            .toJson(QJsonDocument::Compact);
    };
    auto entries = [](QSignalSpy &spy, int i) { return QJsonDocument::fromJson(spy.at(i).first().toString().toUtf8()).array(); };

    standin::Recorder &recorder = m_server->recorder();
    recorder.clear();
    teacher.sendBinaryMessage(poll(503, 10001, "6f1d0"));
    QVERIFY(teacherGot.wait(5000));
    otherLesson.sendBinaryMessage(poll(501, 30004, "0b7a9"));   // a student of another class, as a visitor
    QTRY_COMPARE(otherGot.count(), 2);                           // the answer, then its own coming online
    // The student comes online with its poll; the teacher of the lesson sees it.
    student.sendBinaryMessage(poll(503, 30004, "0b7a9"));
    QVERIFY(teacherGot.wait(5000));
    const QJsonObject online = entries(teacherGot, 1).first().toObject();
    QCOMPARE(online.value("mt").toString(), QString("signal"));
    QCOMPARE(online.value("ct").toInt(), 1006);
    QCOMPARE(online.value("c").toString(), QString("online"));
    QCOMPARE(online.value("uf").toInt(), 30004);
    QCOMPARE(online.value("uff").toString(), QString("0b7a9"));

    const QByteArray frame = QJsonDocument(QJsonObject{{"plan_id", 503}, {"user_from_id", 10001}, {"user_from_token", Token},
                                                       {"message_type", "signal"}, {"type", 1020}, {"content", "stop"}})
                                 .toJson(QJsonDocument::Compact);
    teacher.sendBinaryMessage(frame);
    QTRY_COMPARE(studentGot.count(), 3);   // its poll's answer, its own coming online, the class message
    const QJsonObject stop = entries(studentGot, 2).first().toObject();
    QCOMPARE(stop.value("ct").toInt(), 1020);
    QCOMPARE(stop.value("uf").toInt(), 10001);
    QCOMPARE(stop.value("uff").toString(), Token.left(5));
    QCOMPARE(stop.value("pid").toInt(), 503);

    const QByteArray forged = QByteArray(frame).replace(Token.toUtf8(), "forged-token");
    teacherGot.clear();
    teacher.sendBinaryMessage(forged);
    QVERIFY(teacherGot.wait(5000));
    QCOMPARE(QJsonDocument::fromJson(teacherGot.first().first().toString().toUtf8()).object(),
             (QJsonObject{{"value", 0}, {"info", QJsonObject{{"result", false}, {"code", 1003}, {"code_msg", "unknown sender token"}}}}));
    const QJsonArray frames = recorder.frames();
    QCOMPARE(frames.last().toObject().value("accepted").toBool(), false);
    QCOMPARE(frames.last().toObject().value("reason").toString(), QString("unknown sender token"));
    QCOMPARE(frames.at(frames.size() - 2).toObject().value("relayed").toInt(), 2);
    QCOMPARE(otherGot.count(), 2);   // nothing of lesson 503 reached lesson 501
}

void TestStandinServer::programPrintsPortsAndConfiguresClient()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("global.ini");
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(testsupport::binPath("standin-server"),
                  {"--port", "0", "--ws-port", "0", "--rtmp-url", "rtmp://127.0.0.1:1/x", "--configure-client", ini});
    QVERIFY(program.waitForStarted(5000));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput()).contains("ws-port="), 10000);
    const QRegularExpressionMatch http = QRegularExpression("http-port=(\\d+)").match(QString::fromLatin1(out));
    const QRegularExpressionMatch ws = QRegularExpression("ws-port=(\\d+)").match(QString::fromLatin1(out));
    QVERIFY(http.hasMatch() && ws.hasMatch());

    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("HostUrl=127.0.0.1:" + http.captured(1).toLatin1()), text.constData());
    QVERIFY(text.contains("wsPort=" + ws.captured(1).toLatin1()));
    QVERIFY(text.contains("http=http://"));
    QVERIFY(text.contains("Md5Salt="));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(ini).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl("http://127.0.0.1:" + http.captured(1) + "/__recorded")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("requests").toArray().size(), 0);
    reply->deleteLater();
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestStandinServer)
#include "tst_standinserver.moc"
