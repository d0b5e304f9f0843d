/*
 * Checks TQGlobalValue against a temporary ini configuration: reading with defaults, building
 * request, web socket and lecture page addresses, opening a classroom, and saving. Tests put
 * values in through m_ini, call the static TQGlobalValue functions, then compare the result and
 * often what was left in the configuration or in the file text. The configuration and the
 * classroom hooks are state shared through TQGlobalValue, so init() and cleanup() renew them
 * around each test run. Table-driven tests take their rows from the matching _data function.
 */
#include "apitestconfig.h"

#include <QtTest>

#include <sys/stat.h>

using Getter = QString (*)();
// Lets the function pointer type travel through QVariant, which the Getter column in
// pathGetters_data() and its QFETCH rely on.
Q_DECLARE_METATYPE(Getter)

class TestGlobalValue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test recognises init and cleanup by name and runs them around each test function and each
    // data row, not as tests of their own.
    void init();
    void cleanup();

    void getWithDefault_data();
    void getWithDefault();
    void noConfigurationWritesNothing();
    void firstRequestUrlWritesItsKeys();
    void pathGetters_data();
    void pathGetters();
    void userInfoPathKeepsDoubleSlash();
    void userDataReads();
    void hostPrefix_data();
    void hostPrefix();
    void webSocketUrl_data();
    void webSocketUrl();
    void lecturePagesAppendCurrentToken();
    void obsVersionsMarker();
    void goToClassRoom_data();
    void goToClassRoom();
    void savedFileIsOwnerOnly();

private:
    // Replaced for each data row, so a default written by one row cannot turn into a present value
    // for the next.
    std::unique_ptr<TempGlobalIni> m_ini;
};

void TestGlobalValue::init() { m_ini = std::make_unique<TempGlobalIni>(); }
void TestGlobalValue::cleanup()
{
    m_ini.reset();
    // The hooks set in goToClassRoom() capture that function's locals by reference, so they must
    // not stay registered once it has returned.
    TQGlobalValue::SetClassRoomHooks({});
}

void TestGlobalValue::getWithDefault_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("writtenToFile");
    // The stored column is ignored here because present is false; the test never sets the key.
    QTest::newRow("missing key: default written and saved") << false << QString() << "dflt" << true;
    QTest::newRow("present value kept") << true << "mine" << "mine" << false;
    // Presence decides, not content: an empty stored value must not be replaced by the default.
    QTest::newRow("present but empty stays empty") << true << "" << "" << false;
}

void TestGlobalValue::getWithDefault()
{
    QFETCH(bool, present);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(bool, writtenToFile);
    if (present)
        m_ini->set("Sec", "Key", stored);
    QCOMPARE(TQGlobalValue::GetConfigValue("Sec", "Key", "dflt"), expected);
    // Reading back through m_ini shows the configuration itself now holds the value; for the
    // missing key this means the getter inserted "dflt".
    QCOMPARE(m_ini->get("Sec", "Key"), expected);
    // Looks at the text on disk, so the missing key row also proves that the default was saved and
    // not just held in memory.
    QCOMPARE(m_ini->fileText().contains("Key=dflt"), writtenToFile);
}

void TestGlobalValue::noConfigurationWritesNothing()
{
    // Detaches the configuration while m_ini stays alive, so the checks at the end can still
    // inspect it for stray writes.
    TQGlobalValue::SetGlobalConfig(nullptr);
    QCOMPARE(TQGlobalValue::GetConfigValue("Sec", "Key", "dflt"), QString("dflt"));
    QCOMPARE(TQGlobalValue::GetLoginUrl(), QString("https://www.voren.example/interface/login"));
    QVERIFY(TQGlobalValue::GetToken().isNull());
    QVERIFY(!TQGlobalValue::IsObsVersions());
    // With no configuration attached this call must leave no trace, which the check on
    // General/versions confirms.
    TQGlobalValue::SetObsVersions();
    QVERIFY(!m_ini->has("Sec", "Key"));
    QVERIFY(!m_ini->has("General", "versions"));
    QVERIFY(m_ini->fileText().isEmpty());
}

void TestGlobalValue::firstRequestUrlWritesItsKeys()
{
    QCOMPARE(TQGlobalValue::GetLoginUrl(), QString("https://www.voren.example/interface/login"));
    const QByteArray text = m_ini->fileText();
    for (const char *line : {"http=https://", "HostUrl=www.voren.example", "SecondPathUrl=interface/", "LoginUrl=login"})
        QVERIFY2(text.contains(line), line);
}

void TestGlobalValue::pathGetters_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultPath");
    // The key is listed separately because it does not follow the getter's name in a fixed way:
    // GetCourseInfoUrl reads "GetCourseInfo", while GetLoginUrl reads "LoginUrl".
    auto row = [](const char *name, Getter getter, const char *key, const char *path) {
        QTest::newRow(name) << getter << QString(key) << QString(path);
    };
    row("VersionInfo", &TQGlobalValue::GetVersionInfoUrl, "VersionInfoUrl", "version/pc");
    row("Login", &TQGlobalValue::GetLoginUrl, "LoginUrl", "login");
    row("CheckBeginClass", &TQGlobalValue::GetCheckBeginClassUrl, "CheckBeginClassUrl", "plan/check");
    row("BeginClass", &TQGlobalValue::GetBeginClassUrl, "BeginClassUrl", "plan/StartPlay");
    row("EndClass", &TQGlobalValue::GetEndClassUrl, "EndClassUrl", "plan/ClosePlay");
    row("PlayStream", &TQGlobalValue::GetPlayStreamUrl, "PlayStreamUrl", "play/stream");
    row("CourseInfo", &TQGlobalValue::GetCourseInfoUrl, "GetCourseInfo", "course/getname");
    row("GiftList", &TQGlobalValue::GetGiftListUrl, "GetGiftList", "gift/getGiftList");
    row("CourseList", &TQGlobalValue::GetCourseListUrl, "CourseListUrl", "course/getteachercourselist");
    row("PlanList", &TQGlobalValue::GetPlanListUrl, "GetPlanListUrl", "course/PlanList");
    row("SendAnswer", &TQGlobalValue::GetSendAnswerUrl, "SendAnswer", "plan/sendExam");
    row("PublishAnswer", &TQGlobalValue::GetPublishAnswerUrl, "PublishAnswer", "plan/publishAnswer");
    row("QuestionType", &TQGlobalValue::GetQuestionTypeUrl, "QuestionType", "plan/questionType");
    row("QuestionId", &TQGlobalValue::GetQuestionIdUrl, "GetQuestionId", "plan/getQuestionId");
    row("AddAnswerLog", &TQGlobalValue::GetAddAnswerLogUrl, "AddAnswerLog", "plan/addAnswerLog");
    row("AddQuestionLog", &TQGlobalValue::GetAddQuestionLogUrl, "AddQuestionLog", "plan/AddQuestionLog");
    row("MyCourselist", &TQGlobalValue::GetMyCourselistUrl, "MyCourselist", "teacher/PcCourseList");
    row("CourseNum", &TQGlobalValue::GetCourseNumUrl, "CourseNum", "teacher/classcourselist");
    row("CourseSection", &TQGlobalValue::GetCourseSectionUrl, "CourseSection", "teacher/plans");
    row("StudentInfo", &TQGlobalValue::GetStudentInfoUrl, "StudentInfo", "teacher/students");
    // Differs from the SendAnswer path only in the capital S of "SendExam"; the comparison is
    // case-sensitive, so the two must not be merged.
    row("SendSurvey", &TQGlobalValue::GetSendSurveyUrl, "SendSurvey", "plan/SendExam");
    row("Mymessages", &TQGlobalValue::GetMymessagesUrl, "MymessagesUrl", "course/Mymessages");
    row("Mystudents", &TQGlobalValue::GetMystudentsUrl, "MystudentsUrl", "course/Mystudents");
    row("StudentList", &TQGlobalValue::GetStudentListUrl, "StudentList", "course/student");
    row("ChatRoom", &TQGlobalValue::GetChatRoomUrl, "ChatRoom", "course/comment");
    row("SendMessage", &TQGlobalValue::GetSendMessageUrl, "SendMessage", "message/add");
    // The leading slash is part of the default, so the full address contains "interface//user".
    row("UserInfo", &TQGlobalValue::GetUserInfoUrl, "GetUserInfo", "/user/UserBasicInfo");
    row("CopyUrl", &TQGlobalValue::GetCopyUrl, "CopyUrl", "plan/copyUrl");
    row("Annoucement", &TQGlobalValue::GetAnnoucementUrl, "GetAnnoucement", "announcement/GetAnnouncement");
    row("DelAnnoucement", &TQGlobalValue::GetDelAnnoucementUrl, "DelAnnoucement", "announcement/Announcement");
    row("PlanExam", &TQGlobalValue::GetPlanExamUrl, "GetPlanExam", "plan/getPlanExam");
}

void TestGlobalValue::pathGetters()
{
    QFETCH(Getter, getter);
    QFETCH(QString, key);
    QFETCH(QString, defaultPath);
    // Scheme and host are set first, leaving only the second path and the getter's own path to
    // come from defaults.
    m_ini->set("HttpUrl", "http", "http://");
    m_ini->set("HttpUrl", "HostUrl", "127.0.0.1:18080");
    QCOMPARE(getter(), "http://127.0.0.1:18080/interface/" + defaultPath);
    QCOMPARE(m_ini->get("HttpUrl", key.toUtf8().constData()), defaultPath);
    // The key is read again on every call.
    m_ini->set("HttpUrl", key.toUtf8().constData(), "moved/here");
    // Changes the shared middle part as well, so the second call proves that neither part is
    // cached from the first.
    m_ini->set("HttpUrl", "SecondPathUrl", "api/v2/");
    QCOMPARE(getter(), QString("http://127.0.0.1:18080/api/v2/moved/here"));
}

void TestGlobalValue::userInfoPathKeepsDoubleSlash()
{
    // Pins the doubled slash that comes from "interface/" followed by "/user/UserBasicInfo";
    // tidying the join would change the address requested.
    QCOMPARE(TQGlobalValue::GetUserInfoUrl(), QString("https://www.voren.example/interface//user/UserBasicInfo"));
}

void TestGlobalValue::userDataReads()
{
    // Tests for null rather than empty, since an empty string that is not null would also pass
    // isEmpty().
    QVERIFY(TQGlobalValue::GetToken().isNull());
    QVERIFY(TQGlobalValue::GetUid().isNull());
    QVERIFY(TQGlobalValue::GetImageUrl().isNull());
    QVERIFY(!m_ini->has("UserData", "token"));   // plain reads write nothing
    m_ini->set("UserData", "token", "t1");
    m_ini->set("UserData", "uid", "10001");
    m_ini->set("UserData", "name", "demo");
    m_ini->set("UserData", "mobile", "138");
    m_ini->set("UserData", "imageUrl", "http://img/");
    QCOMPARE(TQGlobalValue::GetToken(), QString("t1"));
    QCOMPARE(TQGlobalValue::GetUid(), QString("10001"));
    QCOMPARE(TQGlobalValue::GetUsername(), QString("demo"));
    QCOMPARE(TQGlobalValue::GetMobile(), QString("138"));
    QCOMPARE(TQGlobalValue::GetImageUrl(), QString("http://img/"));
    // No value was set for this one, so "10" is the default, returned as text.
    QCOMPARE(TQGlobalValue::GetWebsocketReconnectTime(), QString("10"));
}

void TestGlobalValue::hostPrefix_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("dotted name") << "dev.voren.example" << "dev";
    // Without a dot the whole host is the prefix; otherwise it is the part before the dot.
    QTest::newRow("no dot") << "localhost" << "localhost";
}

void TestGlobalValue::hostPrefix()
{
    QFETCH(QString, host);
    QFETCH(QString, prefix);
    m_ini->set("HttpUrl", "HostUrl", host);
    QCOMPARE(TQGlobalValue::GetHostPrefix(), prefix);
}

void TestGlobalValue::webSocketUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("wsPort");
    QTest::addColumn<QString>("scheme");   // HttpUrl/WebSocketScheme; empty: not set
    QTest::addColumn<QString>("expected");
    // For the www host both settings are ignored: the port 9999 does not appear and "ws" does not
    // lower the scheme from wss.
    QTest::newRow("production") << "www.voren.example" << "9999" << "ws" << "wss://msg.voren.example/message.plan.ws";
    // The match is on the leading letters "www", with no dot required after them.
    QTest::newRow("www without a dot") << "wwwlocal" << "" << "" << "wss://msg.voren.example/message.plan.ws";
    QTest::newRow("dev ignores wsPort") << "dev.voren.example" << "9999" << "" << "wss://dev.voren.example:8001/message.plan.ws";
    QTest::newRow("dev allowed plain") << "dev.voren.example" << "" << "ws" << "ws://dev.voren.example:8001/message.plan.ws";
    QTest::newRow("test") << "test.voren.example" << "" << "" << "wss://test.voren.example:8001/message.plan.ws";
    QTest::newRow("self-hosted address: encrypted by default") << "10.1.2.3" << "" << "" << "wss://10.1.2.3:8001/msg/ws";
    QTest::newRow("self-hosted allowed plain") << "10.1.2.3" << "" << "ws" << "ws://10.1.2.3:8001/msg/ws";
    // The API port 18080 is dropped and wsPort 18081 takes its place. A loopback host gets plain
    // ws without WebSocketScheme being set.
    QTest::newRow("loopback with API port") << "127.0.0.1:18080" << "18081" << "" << "ws://127.0.0.1:18081/msg/ws";
    QTest::newRow("localhost") << "localhost" << "" << "" << "ws://localhost:8001/msg/ws";
    // The port has to be cut after the closing bracket; cutting at the first colon would destroy
    // the address.
    QTest::newRow("IPv6 loopback with port") << "[::1]:18080" << "" << "" << "ws://[::1]:8001/msg/ws";
    // The scheme value is compared with case, so "WS" does not count as permission for a plain
    // connection. The host's own port 443 is replaced by the default 8001.
    QTest::newRow("other scheme value stays encrypted") << "chat.school.example:443" << "" << "WS" << "wss://chat.school.example:8001/msg/ws";
}

void TestGlobalValue::webSocketUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, wsPort);
    QFETCH(QString, scheme);
    QFETCH(QString, expected);
    m_ini->set("HttpUrl", "HostUrl", host);
    // An empty column leaves the key unset, because a present but empty value is a different case
    // from a missing one.
    if (!wsPort.isEmpty())
        m_ini->set("HttpUrl", "wsPort", wsPort);
    if (!scheme.isEmpty())
        m_ini->set("HttpUrl", "WebSocketScheme", scheme);
    QCOMPARE(TQGlobalValue::GetWebSocketUrl(), expected);
}

void TestGlobalValue::lecturePagesAppendCurrentToken()
{
    m_ini->set("HttpUrl", "HostUrl", "school.example");
    const QUrl first = TQGlobalValue::GetLectureStuendListUrl("a b&c");
    // The space becomes %20 and the ampersand %26; a bare ampersand would end the token and start
    // another parameter. FullyEncoded is needed to see this, as the default toString() form
    // decodes the space.
    QCOMPARE(first.toString(QUrl::FullyEncoded), QString("https://school.example/interface/course/student?token=a%20b%26c"));
    // Only the base is stored, and it is saved; the next session's token replaces the first.
    QCOMPARE(m_ini->get("url", "lecture_student_list_url"), QString("https://school.example/interface/course/student"));
    QVERIFY(m_ini->fileText().contains("lecture_student_list_url="));
    QCOMPARE(TQGlobalValue::GetLectureStuendListUrl("second").toString(),
             QString("https://school.example/interface/course/student?token=second"));

    QCOMPARE(TQGlobalValue::GetLectureChatRoomUrl("t9").toString(), QString("https://school.example/interface/course/comment?token=t9"));
    QCOMPARE(m_ini->get("url", "lecture_chat_room_url"), QString("https://school.example/interface/course/comment"));

    // A stored base wins over the one built from HostUrl. As it already has a query, the token
    // must be joined with "&" and room=1 must survive.
    m_ini->set("url", "lecture_chat_room_url", "http://pages.example/chat?room=1");
    QCOMPARE(TQGlobalValue::GetLectureChatRoomUrl("t9").toString(), QString("http://pages.example/chat?room=1&token=t9"));
}

void TestGlobalValue::obsVersionsMarker()
{
    QVERIFY(!TQGlobalValue::IsObsVersions());
    TQGlobalValue::SetObsVersions();
    QVERIFY(TQGlobalValue::IsObsVersions());
    QCOMPARE(m_ini->get("General", "versions"), QString("obs"));
}

void TestGlobalValue::goToClassRoom_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("courseId");
    QTest::addColumn<int>("planId");
    QTest::addColumn<QString>("expected");
    // The zero course id alone is enough for refusal, although class 3 and plan 7 are valid.
    QTest::newRow("course 0 refused") << 3 << 0 << 7 << "box 错误 Id错误";
    QTest::newRow("all zero refused") << 0 << 0 << 0 << "box 错误 Id错误";
    QTest::newRow("negative plan refused") << 3 << 2 << -1 << "box 错误 Id错误";
    // GoToClassRoom takes class, course, plan, but the hook receives course, class, plan: 3, 2, 7
    // arrives as 2, 3, 7. Distinct numbers make a swapped pair visible.
    QTest::newRow("course first on the frame") << 3 << 2 << 7 << "go 2 3 7";
    // One is the smallest id accepted, next to the refused zero.
    QTest::newRow("all ones") << 1 << 1 << 1 << "go 1 1 1";
}

void TestGlobalValue::goToClassRoom()
{
    QFETCH(int, classId);
    QFETCH(int, courseId);
    QFETCH(int, planId);
    QFETCH(QString, expected);
    QStringList calls;
    TQGlobalValue::ClassRoomHooks hooks;
    hooks.goToCourseList = [&](int course, int klass, int plan) { calls << QString("go %1 %2 %3").arg(course).arg(klass).arg(plan); };
    hooks.warningBox = [&](const QString &title, const QString &text) { calls << "box " + title + " " + text; };
    TQGlobalValue::SetClassRoomHooks(hooks);
    TQGlobalValue::GoToClassRoom(classId, courseId, planId);
    // Comparing the whole list also proves that nothing else was called: a refusal shows one box
    // and never reaches goToCourseList.
    QCOMPARE(calls, QStringList{expected});
}

void TestGlobalValue::savedFileIsOwnerOnly()
{
    // Puts a token in first, so the permissions are checked on a file that really holds user data.
    m_ini->set("UserData", "token", "secret-token");
    QVERIFY(TQGlobalValue::SaveGlobalConfig());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(m_ini->path()).constData(), &info), 0);
    // The mask removes the file type bits from st_mode; 0600 leaves read and write for the owner
    // and nothing for group or others.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QVERIFY(m_ini->fileText().contains("token=secret-token"));
}

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestGlobalValue)
#include "tst_tqglobalvalue.moc"
