// The stand-in server's own behaviour: envelope and signature checks, fixture answers, the
// message-channel relay, the record, and the program's command line.

#include "replyshape.h"

#include <compressedbodies.h>
#include <envelope.h>
#include <fixtures.h>
#include <messagerelay.h>
#include <recorder.h>
#include <standinserver.h>
#include <testsupport.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QCryptographicHash>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <sys/stat.h>

#include <zlib.h>

namespace {

// Given to the server in initTestCase() and used by envelope() as its default, so requests verify
// unless a row passes another salt.
const QByteArray Salt = "ss1234567";
// The session token of account 10001, which the login in fixtureAnswers() must return. Its first
// five characters, 6f1d0, are the flag the teacher's channel polls send.
const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

// An envelope signed by this test's own code (not the client's), so the server is checked alone.
QByteArray envelope(const QJsonObject &params, const QString &token, const QByteArray &salt = Salt, qint64 time = 1700000000)
{
    // This text is what gets signed. It has to reappear byte for byte inside the body, which holds
    // because the whole body is also written compactly and QJsonObject sorts its members the same
    // way both times.
    const QByteArray raw = QJsonDocument(params).toJson(QJsonDocument::Compact);
    QJsonObject dinfo;
    // The device members are all present with neutral values of the right kind: empty texts in
    // this list, zeros in the next.
    for (const char *text : {"os", "osv", "udid", "mac", "ip", "imsi", "imei", "phone", "p", "m", "d", "cv"})
        dinfo.insert(text, "");
    for (const char *number : {"osvc", "n", "o", "rw", "rh", "jb", "cvc", "uid"})
        dinfo.insert(number, 0);
    // The same time value goes into the body and into the signature; with two different ones the
    // server could not recompute the key.
    const QJsonObject body{{"u", "p"}, {"v", "1.9.0"}, {"time", time}, {"token", token}, {"dinfo", dinfo},
                           {"params", params}, {"key", QString::fromLatin1(standin::signature(raw, time, salt))}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

// One server, started in initTestCase(), serves most of the slots, so what they change stays
// changed: the state of lesson 601, the announcement of lesson 501, the list of recorded requests.
// Slots that need other options, another day or the real program build their own instance instead.
class TestStandinServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rejections_data();
    void rejections();
    void fixtureAnswers();
    void courseListPages_data();
    void courseListPages();
    void lessonStateFollowsTheClass();
    void lessonDates_data();
    void lessonDates();
    void badLessonDateIsRefused();
    void filesStayInTheirTree_data();
    void filesStayInTheirTree();
    void updateFilesMatchTheirList();
    void everyPictureTheFixturesNameIsServed();
    void compressedBombsInflateWhole_data();
    void compressedBombsInflateWhole();
    void bombPathsAreAnsweredWithABomb();
    void announcementsKeepEdits();
    void pagesForBrowsers();
    void recordEndpoint();
    void relayWithinALesson();
    void channelEntryShapes_data();
    void channelEntryShapes();
    void programPrintsPortsAndConfiguresClient();

private:
    // Returns the reply's JSON object, which is empty when the body is not one. The HTTP status is
    // written only if a pointer is passed.
    QJsonObject post(const QString &path, const QByteArray &body, int *status = nullptr);
    QJsonObject call(const QString &path, const QJsonObject &params, const QString &token = Token);

    // Declared before the network manager, so the manager and its connections are destroyed first
    // and the server last.
    std::unique_ptr<standin::StandinServer> m_server;
    QNetworkAccessManager m_network;
};

void TestStandinServer::initTestCase()
{
    // No ports are set here, so the tests ask the running server through baseUrl(), httpPort() and
    // wsPort(). The stream address must match the one fixtureAnswers() expects in the login and
    // play/stream replies.
    standin::StandinOptions options;
    options.salt = Salt;
    options.rtmpUrl = "rtmp://127.0.0.1:19999/live";
    m_server = std::make_unique<standin::StandinServer>(options);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

QJsonObject TestStandinServer::post(const QString &path, const QByteArray &body, int *status)
{
    // The path is simply appended, so a call with /user/UserBasicInfo requests
    // /interface//user/UserBasicInfo, and the server has to answer that double slash as well.
    QNetworkRequest request(QUrl(m_server->baseUrl() + "/interface/" + path));
    // The body is JSON although the header announces a form; recordEndpoint() checks that the
    // server notes this type.
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = m_network.post(request, body);
    // Attaching the spy after sending loses nothing, as the reply finishes only once the event
    // loop runs. The check below avoids waiting the full ten seconds for a reply that is already
    // done.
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

// The rows follow the request through the server's checks: 1000 for a body that is no JSON object,
// 1001 for the signature, 1002 for the token, 1003 for the parameters, and small codes from the
// single calls.
void TestStandinServer::rejections_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("errMsg");
    const QJsonObject planParams{{"planId", 501}};
    // Signed for lesson 501 and then changed to 502 with the key left alone, so the key no longer
    // fits the params.
    QByteArray tampered = envelope(planParams, Token);
    tampered.replace("501", "502");
    QByteArray spaced = envelope(planParams, Token);
    // The extra space changes no value, only the bytes. The request is refused only if the server
    // hashes the params as received; parsing and rewriting them first would hide the difference.
    // The replacement works because envelope() writes exactly the text searched for.
    spaced.replace(R"("params":{"planId":501})", R"("params":{ "planId":501})");
    QTest::newRow("params changed after signing") << "course/getname" << tampered << 1001 << "signature mismatch";
    QTest::newRow("params bytes differ from the signed text") << "course/getname" << spaced << 1001 << "signature mismatch";
    // Well formed and signed correctly, but with a salt the server does not use.
    QTest::newRow("another salt") << "course/getname" << envelope(planParams, Token, "xx0000000") << 1001 << "signature mismatch";
    QTest::newRow("not JSON") << "course/getname" << QByteArray("planId=501") << 1000 << "bad request: the body is not a JSON object";
    QTest::newRow("unknown token") << "course/getname" << envelope(planParams, "nope") << 1002 << "invalid token";
    // An empty token is refused like an unknown one. Only login goes without a token: the wrong
    // password row below sends none and gets the login's own code 1, not 1002.
    QTest::newRow("empty token") << "course/getname" << envelope(planParams, "") << 1002 << "invalid token";
    QTest::newRow("missing parameter") << "course/getname" << envelope({}, Token) << 1003 << "missing parameter: planId";
    // Kinds are strict in both directions: the text "501" is not converted to a number here, nor
    // the number 10001 to a text in the next row.
    QTest::newRow("number sent as text") << "course/getname" << envelope({{"planId", "501"}}, Token) << 1003
                                         << "parameter planId must be a number";
    QTest::newRow("text sent as number") << "plan/check" << envelope({{"planId", 501}, {"uid", 10001}}, Token) << 1003
                                         << "parameter uid must be a text";
    // A member the call does not know is refused, not ignored, so a misspelt optional parameter
    // cannot pass unnoticed.
    QTest::newRow("unexpected parameter") << "course/getname" << envelope({{"planId", 501}, {"x", 1}}, Token) << 1003
                                          << "unexpected parameter: x";
    QTest::newRow("wrong password") << "login"
                                    << envelope({{"name", "demo"}, {"password", "x"}, {"streamInfo", "yes"}}, "") << 1
                                    << QString::fromUtf8("用户名或密码错误");
    // The signature and the token are both good, but the token belongs to account 10001 while the
    // message names 30001 as its sender.
    QTest::newRow("message sender is not the token's account")
        << "message/add"
        << envelope({{"uid", "30001"}, {"user_from_id", "30001"}, {"userToken", Token}, {"plan_id", 501}, {"type", 1}, {"content", "x"}}, Token)
        << 1002 << "sender id does not match the request token";
    // The thumb-up in channelEntryShapes_data() sends the same type together with a message_type
    // and a receiver; both are absent here.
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
    // Refused requests are recorded too. The last record is this one, because post() has already
    // waited for its answer.
    const QJsonObject record = m_server->recorder().requests().last().toObject();
    QCOMPARE(record.value("code").toInt(), code);
}

void TestStandinServer::fixtureAnswers()
{
    // Signing in needs no token; the reply supplies it. The stream address and name are included
    // because streamInfo asks for them with yes.
    const QJsonObject login = call("login", {{"name", "demo"}, {"password", "demo-pass-2024"}, {"streamInfo", "yes"}}, "");
    QCOMPARE(login.value("code").toInt(), 0);
    const QJsonObject account = login.value("result").toObject();
    QCOMPARE(account.value("token").toString(), Token);
    QCOMPARE(account.value("uid").toString(), QString("10001"));
    QCOMPARE(account.value("types").toObject().value("teacher").toBool(), true);
    QCOMPARE(account.value("streamInfo").toObject().value("server").toString(), QString("rtmp://127.0.0.1:19999/live"));
    QCOMPARE(account.value("streamInfo").toObject().value("stream").toString(), QString("demo-10001-live"));
    // The image host is built from the server's own address, which is known only once it has
    // started.
    QCOMPARE(account.value("imgHost").toString(), m_server->baseUrl() + "/images/");

    // A kept token can stand in for the password. With streamInfo set to no, the member is missing
    // altogether, not present and empty.
    const QJsonObject byToken = call("login", {{"name", "demo"}, {"token", Token}, {"streamInfo", "no"}}, "");
    QCOMPARE(byToken.value("code").toInt(), 0);
    QVERIFY(!byToken.value("result").toObject().contains("streamInfo"));

    // The lesson's names, as the frame puts them into its title.
    const QJsonObject info = call("course/getname", {{"planId", 501}}).value("result").toObject();
    // The whole object is compared, so an additional member would fail as well as a wrong name.
    QCOMPARE(info, (QJsonObject{{"courseName", QString::fromUtf8("初二数学（上）")}, {"className", QString::fromUtf8("一班")},
                                {"sectionName", QString::fromUtf8("第1章")}}));

    // The roster never carries the students' session tokens.
    const QJsonArray students = call("course/student", {{"courseId", 101}, {"classId", 201}}).value("result").toArray();
    QCOMPARE(students.size(), 3);
    QCOMPARE(students.first().toObject(), (QJsonObject{{"uid", "30001"}, {"name", QString::fromUtf8("王小明")},
                                                       {"thumb", m_server->baseUrl() + "/images/avatar/30001-small.png"}}));

    const QJsonObject stream = call("play/stream", {{"planId", 501}}).value("result").toObject();
    QCOMPARE(stream.value("url").toString(), QString("rtmp://127.0.0.1:19999/live"));
    // The stream's name carries the lesson's id, here 501.
    QCOMPARE(stream.value("stream").toString(), QString("speak-501"));

    QCOMPARE(call("gift/getGiftList", {{"fkPlan", 501}, {"teacherId", 10001}}).value("result").toObject(),
             (QJsonObject{{"giftSum", "12"}}));
    // A lesson without flowers answers with the text "0", so the member keeps its kind and is
    // never missing.
    QCOMPARE(call("gift/getGiftList", {{"fkPlan", 502}, {"teacherId", 10001}}).value("result").toObject(),
             (QJsonObject{{"giftSum", "0"}}));
    const QJsonArray questions = call("plan/getPlanExam", {{"planId", 501}, {"uid", "10001"}}).value("result").toArray();
    QCOMPARE(questions.size(), 4);
    QCOMPARE(questions.first().toObject().value("plan_exam_id").toString(), QString("7001"));

    const QJsonObject user = call("/user/UserBasicInfo", {{"uid", "30002"}}).value("result").toObject();
    QCOMPARE(user.value("realName").toString(), QString::fromUtf8("李华"));
    QCOMPARE(call("/user/UserBasicInfo", {{"uid", "10001"}}).value("result").toObject().value("realName").toString(),
             QString::fromUtf8("陈静"));
    // An account that does not exist is an error of this call, code 2, and not an empty result.
    QCOMPARE(call("/user/UserBasicInfo", {{"uid", "99999"}}).value("code").toInt(), 2);

    // An unknown path is the one case here where the HTTP status is read; it must say 404 just as
    // the code in the body does.
    int status = 0;
    QCOMPARE(post("no/such/path", envelope({}, Token), &status).value("code").toInt(), 404);
    QCOMPARE(status, 404);
}

void TestStandinServer::courseListPages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("totalPage");
    QTest::addColumn<QString>("totalSize");
    const QString maths = QString::fromUtf8("初二数学（上）"), english = "Reading & Writing <English>",
                  physics = QString::fromUtf8("物理实验精讲（录播）"), calligraphy = QString::fromUtf8("书法入门（线下）");
    const QString history = QString::fromUtf8("历史故事精讲（录播）"), seals = QString::fromUtf8("篆刻体验（线下）");
    // 22 courses: 11 live, 6 recorded, 5 offline, listed in the fixture's order.
    QTest::newRow("all, first page") << 0 << "" << 1 << 2 << QStringList{maths, english} << 11 << "22";
    // With two courses a page, the second page starts at the third course, and 22 / 2 gives 11
    // pages.
    QTest::newRow("all, second page") << 0 << "" << 2 << 2 << QStringList{physics, calligraphy} << 11 << "22";
    // A page past the end is no error: the list is empty while the totals stay the same.
    QTest::newRow("beyond the last page") << 0 << "" << 12 << 2 << QStringList{} << 11 << "22";
    // 22 courses at 20 a page leave two for the second page.
    QTest::newRow("all, second page of 20") << 0 << "" << 2 << 20
                                            << QStringList{QString::fromUtf8("乒乓球周末营（线下）"), QString::fromUtf8("陶艺手作（线下）")}
                                            << 2 << "22";
    // Page counts round up: 11 live courses at two a page take 6 pages, and the 5 offline ones
    // take 3.
    QTest::newRow("live courses") << 1 << "" << 1 << 2 << QStringList{maths, english} << 6 << "11";
    QTest::newRow("recorded courses") << 2 << "" << 1 << 2 << QStringList{physics, history} << 3 << "6";
    QTest::newRow("offline courses") << 3 << "" << 1 << 2 << QStringList{calligraphy, seals} << 3 << "5";
    // The lower-case keyword has to find the title that is written with a capital E.
    QTest::newRow("keywords in any case") << 0 << "english" << 1 << 20 << QStringList{english} << 1 << "1";
    // Nothing found means zero pages, not one empty page.
    QTest::newRow("nothing found") << 0 << "chemistry" << 1 << 20 << QStringList{} << 0 << "0";
}

void TestStandinServer::courseListPages()
{
    QFETCH(int, type);
    QFETCH(QString, keywords);
    QFETCH(int, page);
    QFETCH(int, length);
    QFETCH(QStringList, names);
    QFETCH(int, totalPage);
    QFETCH(QString, totalSize);
    const QJsonObject result = call("teacher/PcCourseList", {{"teacherId", "10001"}, {"page", page}, {"length", length}, {"type", type},
                                                             {"sort", 1000}, {"keywords", keywords}, {"status", 0}})
                                   .value("result").toObject();
    // The counts cover all of the teacher's courses, whatever the page shows.
    QCOMPARE(result.value("nums").toObject(),
             (QJsonObject{{"livingNum", 11}, {"recordNum", 6}, {"underNum", 5}, {"total", 22}}));
    const QJsonObject list = result.value("list").toObject();
    QStringList shown;
    for (const QJsonValue &course : list.value("data").toArray())
        shown << course.toObject().value("courseName").toString();
    // Comparing the lists checks the order of the courses as well as which ones are shown.
    QCOMPARE(shown, names);
    QCOMPARE(list.value("totalPage").toInt(), totalPage);
    QCOMPARE(list.value("totalSize").toString(), totalSize);
    // The page number comes back as a text, although it was sent as a number, and repeats the
    // request even past the last page.
    QCOMPARE(list.value("page").toString(), QString::number(page));
}

void TestStandinServer::lessonStateFollowsTheClass()
{
    // Lesson 601 is today's: the calendar offers to start it and the lesson list to enter it, until
    // the class runs (continue) and then ends. Today is the server's, which the clock may have
    // left since it started; the lists go by start time, so the lesson is found by its id.
    const QDate today = m_server->today();
    // The month's reply is an object keyed by day number, for example "14", each day holding its
    // lessons under data. The id is the text plan_id here, unlike the number planId in the lesson
    // list. If the lesson is not found the result is an empty object, whose members read as empty
    // texts and fail the comparisons.
    auto calendarEntry = [&] {
        const QJsonObject days = call("course/PlanList", {{"teacherId", "10001"}, {"year", today.year()}, {"month", today.month()}})
                                     .value("result").toObject();
        for (const QJsonValue &lesson : days.value(QString::number(today.day())).toObject().value("data").toArray()) {
            if (lesson.toObject().value("plan_id").toString() == QLatin1String("601"))
                return lesson.toObject();
        }
        return QJsonObject();
    };
    // Reads the same lesson from the class's lesson list. The -1 for a missing lesson is none of
    // the states expected below, so it cannot pass as one.
    auto sectionStatus = [&] {
        const QJsonArray lessons = call("teacher/plans", {{"teacherId", 0}, {"lecturerId", 10001}, {"classId", 203}, {"courseId", 102}})
                                       .value("result").toObject().value("data").toArray();
        for (const QJsonValue &lesson : lessons) {
            if (lesson.toObject().value("planId").toInt() == 601)
                return lesson.toObject().value("status").toInt();
        }
        return -1;
    };
    QCOMPARE(calendarEntry().value("start_time").toString(), today.toString("yyyy-MM-dd") + " 18:30:00");
    QCOMPARE(calendarEntry().value("type").toString(), QString("1"));
    QCOMPARE(sectionStatus(), 1);
    // The two lists number the states differently. Over the lesson's course the calendar's type
    // goes 1, 2, 5, while the list's status goes 1, 2, 4. The steps depend on each other and leave
    // lesson 601 ended on the shared server.
    QCOMPARE(call("plan/StartPlay", {{"planId", 601}}).value("code").toInt(), 0);
    QCOMPARE(calendarEntry().value("type").toString(), QString("2"));
    QCOMPARE(calendarEntry().value("status").toString(), QString::fromUtf8("继续上课"));
    QCOMPARE(sectionStatus(), 2);
    // This call takes the account and token among its parameters as well, besides the token of the
    // envelope.
    QCOMPARE(call("plan/ClosePlay", {{"planId", 601}, {"uid", "10001"}, {"token", Token}}).value("code").toInt(), 0);
    QCOMPARE(calendarEntry().value("type").toString(), QString("5"));
    QCOMPARE(sectionStatus(), 4);

    // A month without lessons is an empty object.
    QCOMPARE(call("course/PlanList", {{"teacherId", "10001"}, {"year", 2019}, {"month", 1}}).value("result"), QJsonValue(QJsonObject()));
}

void TestStandinServer::lessonDates_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("planId");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("endTime");
    QTest::newRow("today") << QDate(2026, 5, 14) << 501 << "2026-05-14 19:00:00" << "2026-05-14 20:00:00";
    // Lesson 503 is placed one day before today; 2026 is no leap year, so 1 March leads back to 28
    // February.
    QTest::newRow("the day before, across a month") << QDate(2026, 3, 1) << 503 << "2026-02-28 19:00:00" << "2026-02-28 20:00:00";
    // The same lesson and the same day of the year, but 2024 has a 29 February.
    QTest::newRow("the day before, a leap day") << QDate(2024, 3, 1) << 503 << "2024-02-29 19:00:00" << "2024-02-29 20:00:00";
    // This lesson is tied to the third of the month, not to a distance from today, so on the 31st
    // it lies four weeks back.
    QTest::newRow("a day of the current month") << QDate(2026, 12, 31) << 504 << "2026-12-03 19:00:00" << "2026-12-03 19:45:00";
    // Ninety minutes from 09:30 end at 11:00, so the end time is not a fixed hour after the start.
    QTest::newRow("a lesson of ninety minutes") << QDate(2026, 1, 2) << 801 << "2026-01-15 09:30:00" << "2026-01-15 11:00:00";
    // 31 days of January and 4 of February make it 35 days after 31 December.
    QTest::newRow("weeks ahead, across the New Year") << QDate(2026, 12, 31) << 603 << "2027-02-04 18:30:00" << "2027-02-04 19:30:00";
    // 7 days left in January and 29 in February make it 36 days after the 24th.
    QTest::newRow("weeks ahead, onto a leap day") << QDate(2024, 1, 24) << 605 << "2024-02-29 18:30:00" << "2024-02-29 19:30:00";
}

void TestStandinServer::lessonDates()
{
    QFETCH(QDate, today);
    QFETCH(int, planId);
    QFETCH(QString, startTime);
    QFETCH(QString, endTime);
    // Loads the fixtures directly with the row's day, so neither the running server nor the real
    // date has a say in the result.
    standin::Fixtures fixtures;
    QString error;
    QVERIFY2(fixtures.load(standin::StandinServer::defaultFixturesDir(), &error, today), qPrintable(error));
    QCOMPARE(fixtures.today(), today);
    QCOMPARE(fixtures.plan(planId).value("startTime").toString(), startTime);
    QCOMPARE(fixtures.plan(planId).value("endTime").toString(), endTime);
    // The calendar's month holds the lessons of that month only, in order of start.
    const QJsonArray month = fixtures.plansInMonth(today.year(), today.month());
    // Times are compared as texts. That gives the order in time because they are written year
    // first with fixed widths; the empty start value sorts before them all.
    QString previous;
    for (const QJsonValue &plan : month) {
        const QString start = plan.toObject().value("startTime").toString();
        QVERIFY(start.startsWith(today.toString("yyyy-MM-")));
        QVERIFY(previous <= start);
        previous = start;
    }
}

void TestStandinServer::badLessonDateIsRefused()
{
    QTemporaryDir dir;
    const QDir fixtures(standin::StandinServer::defaultFixturesDir());
    // The complete set is copied, so the changed date is the only reason left for loading to fail,
    // and the real fixtures stay untouched.
    for (const QString &name : fixtures.entryList({"*.json"}, QDir::Files))
        QVERIFY(QFile::copy(fixtures.filePath(name), dir.filePath(name)));
    QFile courses(dir.filePath("courses.json"));
    QVERIFY(courses.open(QIODevice::ReadOnly));
    // The quotes are part of the search, so only a whole value of today-1 is replaced. The new
    // word is not understood as a date, and the error must name the lesson it belongs to.
    const QByteArray text = courses.readAll().replace("\"today-1\"", "\"yesterday\"");
    courses.close();
    QVERIFY(courses.open(QIODevice::WriteOnly | QIODevice::Truncate));
    courses.write(text);
    courses.close();
    standin::Fixtures loaded;
    QString error;
    QVERIFY(!loaded.load(dir.path(), &error));
    QCOMPARE(error, QString("lesson 503: bad date or start time"));
}

void TestStandinServer::filesStayInTheirTree_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    // The query is not part of the file's name: the manifest is found with it.
    QTest::newRow("the version manifest") << QByteArray("/files/pc/version_info.json?version=1.9.0") << 200;
    QTest::newRow("release notes") << QByteArray("/files/pc/logs/1.9.1.txt") << 200;
    QTest::newRow("notes of an unknown version") << QByteArray("/files/pc/logs/9.9.9.txt") << 404;
    QTest::newRow("a folder") << QByteArray("/files/pc/logs") << 404;
    QTest::newRow("the tree itself") << QByteArray("/files/") << 404;
    // Two steps up from files/pc leave the served tree.
    QTest::newRow("dot-dot out of the tree") << QByteArray("/files/pc/../../accounts.json") << 404;
    // The same path with its dots percent-encoded; a check that ran before decoding would miss it.
    QTest::newRow("encoded dot-dot") << QByteArray("/files/pc/%2e%2e/%2e%2e/accounts.json") << 404;
    // After the prefix /files/ the rest is /etc/passwd, which must not be taken as a path from the
    // root of the disk.
    QTest::newRow("an absolute path") << QByteArray("/files//etc/passwd") << 404;
    QTest::newRow("a picture") << QByteArray("/images/course/101.png") << 200;
    QTest::newRow("out of the pictures") << QByteArray("/images/../accounts.json") << 404;
    // The manifest is served under /files, as the first row shows, but may not be reached by way
    // of the other tree.
    QTest::newRow("from the pictures into the files") << QByteArray("/images/../files/pc/version_info.json") << 404;
}

void TestStandinServer::filesStayInTheirTree()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    // A raw request: a browser-like client would normalise the dot-dots away before sending.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->httpPort());
    QVERIFY(socket.waitForConnected(5000));
    // Connection: close makes the server end the connection after its answer, which tells the test
    // that the body is complete.
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The condition is evaluated again and again, each time adding what has arrived, until the
    // headers are in and the socket has left the connected state.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n") && socket.state() != QAbstractSocket::ConnectedState,
                             10000);
    // Picks up whatever came in together with the close.
    answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(40).constData());
    const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
    // Checked for refused paths too, so account data inside an error answer would also be noticed.
    QVERIFY(!body.contains("password"));
    // The stored manifest holds {base} where the address belongs; the served one must have it
    // replaced by this server's address, port included.
    if (status == 200 && target.contains("version_info.json")) {
        QVERIFY(!body.contains("{base}"));
        QVERIFY(body.contains(m_server->baseUrl().toUtf8() + "/files/pc/installer/"));
    }
}

void TestStandinServer::updateFilesMatchTheirList()
{
    // Gives an empty array on an error, which the isEmpty() check below turns into a failure.
    // Reading after deleteLater() works because the reply is deleted only when control is back in
    // the event loop.
    auto get = [this](const QString &path) {
        QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(m_server->baseUrl() + path)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    };
    // The SHA-1 list of a version, read as the downloader reads it, names files the server has.
    QTemporaryDir dir;
    // QSettings reads from a path, so the downloaded list has to be put on disk first.
    QFile list(dir.filePath("1_9_1.sha1"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(get("/files/pc/hash/1_9_1.sha1"));
    list.close();
    QSettings entries(list.fileName(), QSettings::IniFormat);
    // In the INI format a section and its key are joined with a slash, so settings.ini in the
    // section plugins is the relative path plugins/settings.ini.
    QCOMPARE(entries.allKeys(), (QStringList{"plugins/settings.ini", "readme.txt"}));
    for (const QString &key : entries.allKeys()) {
        // A value is the size and the SHA-1 sum with a comma between them, which QSettings splits
        // into a list.
        const QStringList entry = entries.value(key).toStringList();
        QCOMPARE(entry.size(), 2);
        const QByteArray file = get("/files/pc/data/1_9_1/" + key);
        QVERIFY(!file.isEmpty());
        // Blanks around the comma may stay in the parts, hence the trimming before the number is
        // read.
        QCOMPARE(entry.at(0).trimmed().toInt(), file.size());
        QCOMPARE(entry.at(1).trimmed(), QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha1).toHex()));
    }
}

void TestStandinServer::everyPictureTheFixturesNameIsServed()
{
    const QDir fixtures(standin::StandinServer::defaultFixturesDir());
    // Captures what follows {base} up to the closing quote: "{base}/images/avatar/30001-small.png"
    // yields /images/avatar/30001-small.png.
    const QRegularExpression picture(R"(\{base\}(/images/[^"]+))");
    QStringList paths;
    for (const QString &name : fixtures.entryList({"*.json"}, QDir::Files)) {
        QFile file(fixtures.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (auto it = picture.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();)
            paths << it.next().captured(1);
    }
    paths.removeDuplicates();
    paths.removeAll("/images/");   // the image host itself
    // Should the pattern stop matching the fixtures, the loop below would have nothing to check
    // and the test would pass; this minimum prevents that.
    QVERIFY(paths.size() >= 10);
    for (const QString &path : paths) {
        QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(m_server->baseUrl() + path)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            QVERIFY(finished.wait(10000));
        reply->deleteLater();
        QVERIFY2(reply->error() == QNetworkReply::NoError, qPrintable(path));
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QString("image/png"));
        // The answer has to start like a PNG file; the content type alone would not show what the
        // body holds.
        QVERIFY(reply->readAll().startsWith("\x89PNG\r\n"));
    }
}

void TestStandinServer::compressedBombsInflateWhole_data()
{
    QTest::addColumn<int>("packing");
    QTest::addColumn<int>("windowBits");
    // zlib selects the wrapper through this number: 15 expects a zlib header, adding 16 a gzip
    // header, and a negative value no header at all.
    QTest::newRow("gzip") << int(standin::Packing::Gzip) << 15 + 16;
    QTest::newRow("deflate") << int(standin::Packing::Zlib) << 15;
    QTest::newRow("bare deflate") << int(standin::Packing::RawDeflate) << -15;
}

// A bomb is a whole, valid stream: it inflates to its size of white space, its check sum and
// length holding (zlib checks them at the end), from about a thousandth of that on the wire.
void TestStandinServer::compressedBombsInflateWhole()
{
    QFETCH(int, packing);
    QFETCH(int, windowBits);
    // 64 MiB and 77 bytes, 67108941 in all. The odd remainder makes sure a size that is no
    // multiple of a large block is still met exactly.
    const qint64 size = 64LL * 1024 * 1024 + 77;
    QByteArray bomb = standin::compressedBomb(size, standin::Packing(packing));
    // An upper limit of 134217 bytes for this size, about twice the thousandth that is expected.
    QVERIFY2(bomb.size() < size / 500, qPrintable(QString::number(bomb.size())));
    z_stream stream = z_stream();
    QCOMPARE(inflateInit2(&stream, windowBits), Z_OK);
    // zlib reads straight from the array, so bomb has to stay alive and unchanged until the loop
    // is done.
    stream.next_in = reinterpret_cast<Bytef *>(bomb.data());
    stream.avail_in = uInt(bomb.size());
    // One buffer of 1 MiB is reused for each round, so the inflated data is never held as a whole.
    QByteArray out(1024 * 1024, '\0');
    qint64 inflated = 0;
    bool spaces = true;
    int result = Z_OK;
    // Runs until zlib reports the end of the stream or an error; the result is judged after the
    // loop.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        // What zlib left unused of the buffer is subtracted. After 64 full rounds a last one
        // yields the remaining 77 bytes.
        const int produced = out.size() - int(stream.avail_out);
        spaces = spaces && out.left(produced).count(' ') == produced;
        inflated += produced;
    }
    inflateEnd(&stream);
    QCOMPARE(result, Z_STREAM_END);
    QCOMPARE(inflated, size);
    QVERIFY(spaces);
    // Nothing may follow the end of the stream. The count is still readable here, as inflateEnd()
    // only frees zlib's internal state.
    QCOMPARE(int(stream.avail_in), 0);
}

// The paths named as bombs get the bomb, encoded as named, to any method; the others as before.
void TestStandinServer::bombPathsAreAnsweredWithABomb()
{
    // A server of its own, so the shared one keeps answering these two paths normally.
    standin::StandinOptions options;
    options.salt = Salt;
    // A file is named by its full path, but an interface call without the /interface/ in front of
    // it.
    options.bombPaths = QStringList{"/images/avatar/10001-large.png", "course/student"};
    standin::StandinServer server(options);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    // 4 GiB once inflated, while only the small compressed form is kept in memory. The shift is
    // done in 64 bits, where an int would overflow.
    const QByteArray bomb = standin::compressedBomb(qint64(4) << 30, standin::Packing::Gzip);
    const auto fetch = [&](const QString &path, bool post) {
        QNetworkRequest request(QUrl(server.baseUrl() + path));
        // Setting this header by hand also turns off Qt's automatic decompression, without which
        // readAll() would start inflating the body.
        request.setRawHeader("Accept-Encoding", "identity");   // the body as sent
        QNetworkReply *reply = post ? m_network.post(request, envelope({{"courseId", 101}, {"classId", 201}}, Token))
                                    : m_network.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        // The caller gets a reply already marked for deletion. It stays valid until the event loop
        // runs again, so it must be read before the next fetch.
        reply->deleteLater();
        return reply;
    };
    for (const QString &path : {QString("/images/avatar/10001-large.png"), QString("/interface/course/student")}) {
        QNetworkReply *reply = fetch(path, path.startsWith("/interface"));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->rawHeader("Content-Encoding"), QByteArray("gzip"));
        QVERIFY(reply->readAll() == bomb);
    }
    // A picture of the same kind that is not on the list must arrive as a plain PNG.
    QNetworkReply *other = fetch("/images/avatar/30001-large.png", false);
    QVERIFY(other->rawHeader("Content-Encoding").isEmpty());
    QVERIFY(other->readAll().startsWith("\x89PNG\r\n"));
}

void TestStandinServer::announcementsKeepEdits()
{
    // Reads the text back through the public call, so each step below checks what a client would
    // see.
    auto current = [this] {
        return call("announcement/GetAnnouncement", {{"fkPlan", 501}}).value("result").toObject().value("content").toString();
    };
    QCOMPARE(current(), QString::fromUtf8("本节课请准备好草稿纸和直尺。"));
    // Status 1 stores the text given for the lesson.
    QCOMPARE(call("announcement/Announcement", {{"status", 1}, {"fkPlan", 501}, {"content", "new"}}).value("code").toInt(), 0);
    QCOMPARE(current(), QString("new"));
    // Status 2 removes the announcement and takes no text; afterwards the content reads as empty.
    // The last call shows that a text sent along with it is refused with code 3.
    QCOMPARE(call("announcement/Announcement", {{"status", 2}, {"fkPlan", 501}}).value("code").toInt(), 0);
    QCOMPARE(current(), QString());
    QCOMPARE(call("announcement/Announcement", {{"status", 2}, {"fkPlan", 501}, {"content", "x"}}).value("code").toInt(), 3);
}

void TestStandinServer::pagesForBrowsers()
{
    // Built by hand because post() sends no Accept header. The signed envelope is the same as for
    // any other call, and only that header turns the JSON roster into an HTML page.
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
    // Sends a known request first. The last entry must still be this one, so fetching the record
    // does not list itself ahead of it.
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
    // The spies exist before the sockets are opened, so no early message can be missed.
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
    // The socket on the wrong path does connect and is closed afterwards. That close may arrive
    // before this line, in which case the wait runs out and the count decides.
    QVERIFY(refused.wait(5000) || refused.count() == 1);

    // A client's first poll also tells the channel which lesson and which account the connection
    // belongs to. The flag is the beginning of the account's token.
    auto poll = [](int planId, int uid, const char *flag) {
        return QJsonDocument(QJsonObject{{"MessageType", "get"}, {"PlanId", planId}, {"UserIdFrom", uid}, {"UserFlagFrom", flag},
                                         {"StartTextId", 0}, {"TextLimit", -1}, {"StartSignalId", 0}, {"StartGoodId", 0}})
            .toJson(QJsonDocument::Compact);
    };
    // Turns the i-th message of a spy into its array of entries; the text is the signal's only
    // argument.
    auto entries = [](QSignalSpy &spy, int i) { return QJsonDocument::fromJson(spy.at(i).first().toString().toUtf8()).array(); };

    standin::Recorder &recorder = m_server->recorder();
    // The recorder belongs to the shared server, so what earlier connections left in it is dropped
    // before the frames are looked at.
    recorder.clear();
    teacher.sendBinaryMessage(poll(503, 10001, "6f1d0"));
    QVERIFY(teacherGot.wait(5000));
    otherLesson.sendBinaryMessage(poll(501, 30004, "0b7a9"));   // a student of another class, as a visitor
    QTRY_COMPARE(otherGot.count(), 2);                           // the answer, then its own coming online
    // The student comes online with its poll; the teacher of the lesson sees it.
    student.sendBinaryMessage(poll(503, 30004, "0b7a9"));
    // The teacher's second message, after the answer to its own poll, is the student's arrival;
    // its index below is therefore 1.
    QVERIFY(teacherGot.wait(5000));
    const QJsonObject online = entries(teacherGot, 1).first().toObject();
    QCOMPARE(online.value("mt").toString(), QString("signal"));
    QCOMPARE(online.value("ct").toInt(), 1006);
    QCOMPARE(online.value("c").toString(), QString("online"));
    QCOMPARE(online.value("uf").toInt(), 30004);
    QCOMPARE(online.value("uff").toString(), QString("0b7a9"));

    // The sender proves itself with the full token, but the entry handed on to the others holds
    // only its first five characters.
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
    // The teacher gets its own class message too; it must be in before the refusal is waited for.
    QTRY_COMPARE(teacherGot.count(), 3);
    QCOMPARE(entries(teacherGot, 2).first().toObject().value("ct").toInt(), 1020);

    // The same frame with nothing changed but the sender's token.
    const QByteArray forged = QByteArray(frame).replace(Token.toUtf8(), "forged-token");
    // From here the teacher's messages are counted anew: the refusal is the first, the prepared
    // frame further down the second.
    teacherGot.clear();
    teacher.sendBinaryMessage(forged);
    QVERIFY(teacherGot.wait(5000));
    // A refusal is an object, where entries come as an array. Code 1003 means an unknown sender
    // here, while the HTTP calls use it for bad parameters.
    QCOMPARE(QJsonDocument::fromJson(teacherGot.first().first().toString().toUtf8()).object(),
             (QJsonObject{{"value", 0}, {"info", QJsonObject{{"result", false}, {"code", 1003}, {"code_msg", "unknown sender token"}}}}));
    const QJsonArray frames = recorder.frames();
    QCOMPARE(frames.last().toObject().value("accepted").toBool(), false);
    QCOMPARE(frames.last().toObject().value("reason").toString(), QString("unknown sender token"));
    // The frame before the refused one is the class message, relayed to two connections: the
    // teacher's own and the student's.
    QCOMPARE(frames.at(frames.size() - 2).toObject().value("relayed").toInt(), 2);
    QCOMPARE(otherGot.count(), 2);   // nothing of lesson 503 reached lesson 501

    // A prepared frame reaches the lesson's connections as it is and becomes no entry of it.
    standin::MessageRelay &relay = m_server->relay();
    // Counted before the push, so the check at the end can show that the lesson's entries did not
    // grow.
    const int entryCount = relay.entries(503).size();
    const QString prepared = QStringLiteral("[{\"mt\":\"signal\",\"ss\":9000,\"ct\":1018,\"pid\":503}]");
    // Returns how many connections got the frame: the teacher and the student of lesson 503, but
    // not the visitor of 501.
    QCOMPARE(relay.pushFrame(503, prepared), 2);
    QTRY_COMPARE(studentGot.count(), 4);
    // Compared as text, so even parsing and rewriting the frame on the way would fail.
    QCOMPARE(studentGot.last().first().toString(), prepared);
    QTRY_COMPARE(teacherGot.count(), 2);
    QCOMPARE(teacherGot.last().first().toString(), prepared);
    QCOMPARE(relay.entries(503).size(), entryCount);
    QCOMPARE(otherGot.count(), 2);
}

// What the message channel hands the teacher's client for each kind of class message, in the
// members and kinds the channel client, the roster store, the flower list and the answer sheets read.
void TestStandinServer::channelEntryShapes_data()
{
    QTest::addColumn<bool>("fromTeacher");
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("shape");
    // The part shared by the entries of the accepted messages; each of those rows puts the members
    // of its own kind in front of it.
    const QString from = "dt:N, lu:T, uf:N, uff:H, uf_n:T, uf_t:U, pid:N";
    const QJsonObject student{{"plan_id", 502}, {"user_from_id", 30001}, {"user_from_token", "0a1f3"}};
    const QJsonObject teacher{{"plan_id", 502}, {"user_from_id", 10001}, {"user_from_token", Token}};
    // Works on a copy of the base, and a member given in more replaces the one in the base. The
    // refused row uses that to swap in a forged token.
    auto with = [](QJsonObject base, const QJsonObject &more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            base.insert(it.key(), it.value());
        return base;
    };
    QTest::newRow("a student's chat text") << false
        << with(student, {{"message_type", "text"}, {"type", 1}, {"content", QString::fromUtf8("老师好")}})
        << "{mt:T, st:N, c:T, " + from + "}";
    QTest::newRow("a raised hand") << false << with(student, {{"message_type", "signal"}, {"type", 1002}, {"content", "ask"}})
                                   << "{mt:T, ss:N, ct:N, c:T, " + from + "}";
    // The content is JSON carried as a text. The entry must hand it on as that same text, since
    // the lookup in channelEntryShapes() compares it with what was sent.
    QTest::newRow("flowers") << false
        << with(student, {{"message_type", "signal"}, {"type", 1040}, {"content", R"({"gift":"FLOWER","number":2})"}})
        << "{mt:T, ss:N, ct:N, c:J{gift:T, number:N}, " + from + "}";
    // A message to one student names its receiver by id and token, and both come back in the
    // entry. The thumb-up below gives only the id, so its entry has only ut.
    QTest::newRow("an invitation to speak") << true
        << with(teacher, {{"message_type", "signal"}, {"type", 1004}, {"content", "asking"}, {"user_to_id", 30001},
                          {"user_to_token", "0a1f3"}})
        << "{mt:T, ss:N, ct:N, c:T, ut:N, uft:H, " + from + "}";
    QTest::newRow("a thumb-up") << true
        << with(teacher, {{"message_type", "good"}, {"type", 100}, {"content", "1"}, {"user_to_id", 30001}})
        << "{mt:T, sg:N, ct:N, c:D, ut:N, " + from + "}";
    // Nothing of the message comes back here: the shape is that of the refusal object.
    QTest::newRow("a message the channel refuses") << true
        << with(teacher, {{"user_from_token", "forged"}, {"message_type", "signal"}, {"type", 1010}, {"content", "notalk"}})
        << "{value:N, info:{result:B, code:N, code_msg:T}}";
}

void TestStandinServer::channelEntryShapes()
{
    QFETCH(bool, fromTeacher);
    QFETCH(QJsonObject, message);
    QFETCH(QString, shape);
    const QUrl address(QStringLiteral("ws://127.0.0.1:%1/msg/ws").arg(m_server->wsPort()));
    QWebSocket teacher, student;
    QSignalSpy teacherGot(&teacher, &QWebSocket::textMessageReceived);
    QSignalSpy studentGot(&student, &QWebSocket::textMessageReceived);
    auto poll = [](int uid, const char *flag) {
        return QJsonDocument(QJsonObject{{"MessageType", "get"}, {"PlanId", 502}, {"UserIdFrom", uid}, {"UserFlagFrom", flag},
                                         {"StartTextId", 0}, {"TextLimit", -1}, {"StartSignalId", 0}, {"StartGoodId", 0}})
            .toJson(QJsonDocument::Compact);
    };
    for (QWebSocket *socket : {&teacher, &student}) {
        QSignalSpy connected(socket, &QWebSocket::connected);
        socket->open(address);
        QVERIFY(connected.wait(5000));
    }
    // The teacher polls first and waits, so it is already on the lesson when the student joins and
    // writes.
    teacher.sendBinaryMessage(poll(10001, "6f1d0"));
    QVERIFY(teacherGot.wait(5000));
    student.sendBinaryMessage(poll(30001, "0a1f3"));
    QVERIFY(studentGot.wait(5000));

    // The teacher's client gets every entry of the lesson, its own included, and the refusal of its
    // own messages. Connections of earlier rows may still report going offline meanwhile, so the
    // entry is found by what was sent.
    const int mark = int(teacherGot.count());
    (fromTeacher ? teacher : student).sendBinaryMessage(QJsonDocument(message).toJson(QJsonDocument::Compact));
    // Looks through the frames that came after the message was sent. An object can only be the
    // refusal; in arrays the entry is recognised by its kind, content and sender together.
    // Undefined means not there yet, which lets the check below try again.
    auto answer = [&]() -> QJsonValue {
        for (int i = mark; i < teacherGot.count(); ++i) {
            const QJsonDocument frame = QJsonDocument::fromJson(teacherGot.at(i).first().toString().toUtf8());
            if (frame.isObject())
                return frame.object();
            for (const QJsonValue &entry : frame.array()) {
                const QJsonObject e = entry.toObject();
                if (e.value("mt") == message.value("message_type") && e.value("c") == message.value("content") &&
                    e.value("uf") == message.value("user_from_id"))
                    return e;
            }
        }
        return QJsonValue(QJsonValue::Undefined);
    };
    QTRY_VERIFY(!answer().isUndefined());
    const QJsonValue got = answer();
    // The returned text is empty when the entry fits the shape; otherwise it becomes the failure
    // message.
    const QString mismatch = replyshape::mismatch(shape, got, "entry");
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestStandinServer::programPrintsPortsAndConfiguresClient()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("global.ini");
    testsupport::TiedProcess program;
    // Keeps the error output out of the text that is searched for the ports below.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system choose free ports, so the real numbers are known only from what the
    // program prints.
    program.start(testsupport::binPath("standin-server"),
                  {"--port", "0", "--ws-port", "0", "--rtmp-url", "rtmp://127.0.0.1:1/x", "--configure-client", ini});
    QVERIFY(program.waitForStarted(5000));
    QByteArray out;
    // Output arrives in pieces and is collected across the retries. The second wait is for the end
    // of the line, since the date could otherwise be cut off in the middle.
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput()).contains("\ntoday="), 10000);
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput()).endsWith("\n"), 10000);
    const QRegularExpressionMatch http = QRegularExpression("http-port=(\\d+)").match(QString::fromLatin1(out));
    const QRegularExpressionMatch ws = QRegularExpression("ws-port=(\\d+)").match(QString::fromLatin1(out));
    QVERIFY(http.hasMatch() && ws.hasMatch());
    // The day its lessons are placed on, by which tests of a program find "today's" lessons. Its
    // clock is its own: near midnight it may be a day off this one's.
    const QRegularExpressionMatch day = QRegularExpression("\ntoday=(\\S+)\n").match(QString::fromLatin1(out));
    QVERIFY2(day.hasMatch(), out.constData());
    const QDate today = QDate::fromString(day.captured(1), Qt::ISODate);
    QVERIFY2(today.isValid() && qAbs(today.daysTo(QDate::currentDate())) <= 1, qPrintable(day.captured(1)));

    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The client's settings must name the very port that was printed, not the 0 from the command
    // line.
    QVERIFY2(text.contains("HostUrl=127.0.0.1:" + http.captured(1).toLatin1()), text.constData());
    QVERIFY(text.contains("wsPort=" + ws.captured(1).toLatin1()));
    // The line end is part of the search, so nothing may follow the folder in this value.
    QVERIFY(text.contains("VersionInfoHostUrl=http://127.0.0.1:" + http.captured(1).toLatin1() + "/files/pc\n"));
    QVERIFY(text.contains("http=http://"));
    QVERIFY(text.contains("Md5Salt="));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(ini).constData(), &info), 0);
    // The mask leaves only the permission bits. The file holds the signing salt, and nobody but
    // its owner may read or write it.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // Shows that the printed port really answers. The record is still empty, so this request does
    // not count itself.
    QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl("http://127.0.0.1:" + http.captured(1) + "/__recorded")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("requests").toArray().size(), 0);
    reply->deleteLater();
    // The program has to react to the request to end by exiting within five seconds; it is not
    // killed.
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
}

// Sockets, timers and processes need an event loop but no display, so the core application is
// enough.
QTEST_GUILESS_MAIN(TestStandinServer)
#include "tst_standinserver.moc"
