// Every operation of the request catalogue and of the message API, sent to the stand-in server:
// its path, the envelope token, every parameter with its JSON kind, the server's acceptance, and
// the reply in the members and kinds the client's readers take from it.

#include "apitestconfig.h"
#include "replyshape.h"

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <recorder.h>
#include <speedtestserver.h>
#include <standinserver.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QImage>
#include <QFile>
#include <QWebView>
#include <QtTest>

namespace {

// Serves as the stored sign-in, the expected envelope token and the token a login must return, so
// a change here has to be matched in the server's fixtures.
const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";   // the demo teacher of the fixtures
// Kept as text because the expected parameters compare JSON kinds: a member sent as the text
// "10001" does not equal one sent as the number 10001.
const QString Uid = "10001";
// initTestCase hands this one value to both the server's options and the client's settings, so the
// two ends cannot drift apart.
const QString Salt = "ts7654321";
// Passed to the operations as an argument and also set as the current plan, because GetQuestionId
// gets no plan id and must still send this one.
constexpr int PlanId = 501;

// Tells operation() how a row finishes: Sync has its reply when the call returns, Async waits for
// the callback, Page waits for the web view, and Get bypasses the client with a plain download.
enum class Form { Sync, Async, Page, Get };

// Runs one operation; sync forms fill `error` and `reply`, async forms call `done`.
using Operation =
    std::function<void(TQHttpFnc *client, QWebView *view, QString *error, QJsonObject *reply, TQHttpFnc::Callback done)>;

// The "result" of every reply of the server API, by path, as the readers take it (the patterns are
// explained in replyshape.h). Operations whose callers look only at the error text get an empty object.
const QMap<QString, QString> &resultShapes()
{
    // Shared by version/pc and by the nested install.data of version_info.json, so both replies
    // are held to the same version block.
    static const QString Version = "{windows:{version:[D,D,D], min_version:[D,D,D], download:[U], description:T,"
                                   " dependency:{*:[U]}}}";
    // Used for plan/sendExam (SendAnswer) and plan/SendExam (SendSurvey). The paths differ in the
    // case of one letter and map keys are case-sensitive, so each needs its own entry.
    static const QString Survey = "{questId:D}";
    // Built once, on the first call. The keys matter as much as the shapes:
    // everyPathHasAReplyShape compares them with the paths the server offers, so a new path there
    // needs an entry here. A shape such as {uid:D} accepts the text "10001" and refuses the number
    // 10001.
    static const QMap<QString, QString> shapes{
        {"version/pc", Version},
        {"login", "{name:T, mobile:T, uid:D, token:T, large:U, medium:U, small:U, copyUrl:U, imgHost:U,"
                  " types:{student:B, teacher:B, organization:B}, streamInfo:{server:U, stream:T}}"},
        {"course/getname", "{courseName:T, className:T, sectionName:T}"},
        {"course/student", "[{uid:D, name:T, thumb:U}]"},
        {"gift/getGiftList", "{giftSum:D}"},
        {"plan/check", "{}"},
        {"plan/StartPlay", "{}"},
        {"play/stream", "{url:U, stream:T}"},
        {"plan/copyUrl", "{url:U}"},
        {"plan/ClosePlay", "{}"},
        {"teacher/PcCourseList",
         "{nums:{livingNum:N, recordNum:N, underNum:N, total:N}, list:{page:D, totalPage:N, totalSize:D,"
         " data:[{courseId:N, courseName:T, courseType:N, courseImg:U, subname:T,"
         " classList:[{classId:D, className:T, sectionNum:N, sectionName:T}]}]}}"},
        {"teacher/plans", "{data:[{planId:N, sectionDesc:T, sectionName:T, teacherId:N, teacherName:T, adminId:N,"
                          " adminName:T, courseType:N, startTime:T, status:N, totalTime:N}]}"},
        {"teacher/students", "{page:D, totalPage:N, total:N, data:[{userId:D, userName:T, sex:T, mobile:T, address:T,"
                             " startTime:T}]}"},
        {"course/PlanList", "{#:{flag:N, data:[{course_id:D, class_id:D, plan_id:D, start_time:T, thumb:U, title:T,"
                            " class_name:T, userTotal:D, num:D, section_name:T, sectionDescipt:T, status:T, type:D,"
                            " course_type:D}]}}"},
        {"/user/UserBasicInfo", "{realName:T, thumbMed:U, mobile:T}"},
        {"plan/getPlanExam", "[{plan_exam_id:D, q_desc:T, q_desc_img:T, a:T|null, b:T|null, c:T|null, d:T|null,"
                             " e:T|null, answer:T, answer_a_id:D|null, answer_b_id:D|null, answer_c_id:D|null,"
                             " answer_d_id:D|null, answer_e_id:D|null, type:D, status:D}]"},
        {"plan/questionType", "{data:[{phraseId:D, answer:J[T]}]}"},
        {"plan/getQuestionId", "{questId:N}"},
        {"plan/AddQuestionLog", "{}"},
        {"plan/addAnswerLog", "{}"},
        {"announcement/GetAnnouncement", "{content:T}"},
        {"announcement/Announcement", "{}"},
        {"message/add", "{}"},
        {"plan/sendExam", Survey},
        {"plan/SendExam", Survey},
        {"plan/publishAnswer", "{dbFlag:N, info:{result:B}|J{code:N}}"},
        // The update server's files, fetched without an envelope.
        {"/files/pc/version_info.json",
         "{version:V, min_version:V, description:T,"
         " white_list:{version:V, min_version:V, description:T, phone_number:[D]},"
         " black_list:{version:V, min_version:V, description:T, phone_number:[D]},"
         " install:{min_version:V, version:[V], data:" + Version + "}}"},
        // The engine's update feed and log upload (nothing reads their replies).
        {"/obs2_update/basic.json", "{version:V, description:T}"},
        {"/gists", "{id:T, html_url:T}"},
    };
    return shapes;
}

// The three members that identify the sender in message and quiz requests. The uid goes out twice,
// under two names, both as text.
QJsonObject senderMembers() { return {{"uid", Uid}, {"user_from_id", Uid}, {"userToken", Token}}; }

// Takes base by value, so the caller's object stays as it was. A key present in both ends up with
// the value from more.
QJsonObject merged(QJsonObject base, const QJsonObject &more)
{
    // Three merged parts give toStudent eight members: three for the sender, two for the target,
    // then content, plan_id and type.
    for (auto it = more.begin(); it != more.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace

// QTest columns and QFETCH store values as meta types, so both types must be declared to Qt. The
// declarations have to stand at global scope, outside the unnamed namespace, and before the first
// addColumn that uses them.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Form)

class TestCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds the tests by their being private slots. It runs this one before the tests and
    // cleanupTestCase after them; a slot ending in _data fills the table for the slot of the same
    // name.
    void initTestCase();
    void cleanupTestCase();
    void operation_data();
    void operation();
    void everyPathHasAReplyShape();
    void logUploadReply();
    void shapeCheckRefuses_data();
    void shapeCheckRefuses();
    void loginAnswersWithStreamIngest();
    void speedTestAnswers();

private:
    // Declared first, so it is destroyed last, and cleanupTestCase leaves it running while the
    // view, the client and the settings go.
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<TempGlobalIni> m_ini;
    // One view serves the Page rows in turn, so what a row connects to it has to be disconnected
    // before the next row.
    std::unique_ptr<QWebView> m_view;
    // For requests that do not go through TQHttpFnc: the plain downloads, the log upload and the
    // speed test.
    QNetworkAccessManager m_network;
};

// Brings up the server, then points the client's settings at it, then signs in. Later tests reach
// the client through TQHttpFnc::Instance() and rely on this state.
void TestCatalogue::initTestCase()
{
    standin::StandinOptions options;
    options.salt = Salt.toUtf8();
    // Not used for streaming here: loginAnswersWithStreamIngest checks that the same address comes
    // back in the login reply.
    options.rtmpUrl = "rtmp://127.0.0.1:19350/live";
    m_server = std::make_unique<standin::StandinServer>(options);
    QString error;
    // A failed check returns from this function at once, and Qt Test then runs none of the tests,
    // so no request goes out without a server.
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->pointAt(m_server->hostUrl(), m_server->wsPort(), Salt);
    // With a token stored, the rows that expect an empty envelope token show that the client left
    // it out, not that it had none to send.
    m_ini->signIn(Token, Uid);
    SetCurrentPlanId(PlanId);
    m_view = std::make_unique<QWebView>();
}

// Takes down the users before what they use: first the view, then the shared client, then the
// settings. The server is still running at that point.
void TestCatalogue::cleanupTestCase()
{
    m_view.reset();
    TQHttpFnc::Release();
    m_ini.reset();
}

// Builds one row per operation. The params column is the complete expected set, because
// operation() compares whole objects: a member too many, a member missing or a number in place of
// a text fails the row.
void TestCatalogue::operation_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("storedToken");   // false: the envelope token is empty
    QTest::addColumn<QJsonObject>("params");

    // Takes the token flag as an argument because synchronous operations occur both with the
    // envelope token and without it. The other two helpers fix it to true.
    auto sync = [](const char *name, Operation op, const char *path, bool token, QJsonObject params) {
        QTest::newRow(name) << op << Form::Sync << QString(path) << token << params;
    };
    auto async = [](const char *name, Operation op, const char *path, QJsonObject params) {
        QTest::newRow(name) << op << Form::Async << QString(path) << true << params;
    };
    auto page = [](const char *name, Operation op, const char *path, QJsonObject params) {
        QTest::newRow(name) << op << Form::Page << QString(path) << true << params;
    };
    using E = QString *;
    using R = QJsonObject *;
    using C = TQHttpFnc::Callback;
    using H = TQHttpFnc *;
    using V = QWebView *;

    // Account and version: no envelope token, even with one stored.
    sync("GetVersionInfo", [](H c, V, E e, R r, C) { *r = c->GetVersionInfo(1, 9, 0, *e); }, "version/pc", false,
         {{"major", 1}, {"minor", 9}, {"patch", 0}});
    // The caller passes a name and a password; the client adds streamInfo itself, and the row
    // requires it.
    sync("Login sync", [](H c, V, E e, R r, C) { *r = c->Login("demo", "demo-pass-2024", *e); }, "login", false,
         {{"name", "demo"}, {"password", "demo-pass-2024"}, {"streamInfo", "yes"}});
    // Written out in full because the async helper would expect the stored token in the envelope,
    // and a login must go out with it empty.
    QTest::newRow("Login async") << Operation([](H c, V, E, R, C d) { c->Login("demo", "demo-pass-2024", d); }) << Form::Async
                                 << QString("login") << false
                                 << QJsonObject{{"name", "demo"}, {"password", "demo-pass-2024"}, {"streamInfo", "yes"}};
    // The token travels here as an ordinary parameter, while the envelope token is still expected
    // to be empty.
    sync("LoginByToken", [](H c, V, E e, R r, C) { *r = c->LoginByToken("demo", Token, *e); }, "login", false,
         {{"name", "demo"}, {"token", Token}, {"streamInfo", "yes"}});

    // Lesson.
    sync("GetCourseInfo sync", [](H c, V, E e, R r, C) { *r = c->GetCourseInfo(PlanId, *e); }, "course/getname", true, {{"planId", PlanId}});
    async("GetCourseInfo async", [](H c, V, E, R, C d) { c->GetCourseInfo(PlanId, d); }, "course/getname", {{"planId", PlanId}});
    sync("GetStudentList sync", [](H c, V, E e, R r, C) { *r = c->GetStudentList(101, 201, *e); }, "course/student", true,
         {{"courseId", 101}, {"classId", 201}});
    async("GetStudentList async", [](H c, V, E, R, C d) { c->GetStudentList(101, 201, d); }, "course/student",
          {{"courseId", 101}, {"classId", 201}});
    // teacherId is a number in this request, where GetMyCourseList and GetPlanList send the
    // signed-in uid as text under the same name.
    async("GetGiftList", [](H c, V, E, R, C d) { c->GetGiftList(PlanId, 10001, d); }, "gift/getGiftList",
          {{"fkPlan", PlanId}, {"teacherId", 10001}});
    // The uid is not an argument of the call: the client adds it from the stored sign-in.
    sync("CheckBeginClass", [](H c, V, E e, R r, C) { *r = c->CheckBeginClass(PlanId, *e); }, "plan/check", true,
         {{"planId", PlanId}, {"uid", Uid}});
    sync("BeginClass sync", [](H c, V, E e, R r, C) { *r = c->BeginClass(PlanId, *e); }, "plan/StartPlay", true, {{"planId", PlanId}});
    async("BeginClass async", [](H c, V, E, R, C d) { c->BeginClass(PlanId, d); }, "plan/StartPlay", {{"planId", PlanId}});
    sync("GetPlayStream sync", [](H c, V, E e, R r, C) { *r = c->GetPlayStream(PlanId, *e); }, "play/stream", true, {{"planId", PlanId}});
    async("GetPlayStream async", [](H c, V, E, R, C d) { c->GetPlayStream(PlanId, d); }, "play/stream", {{"planId", PlanId}});
    async("GetCopyUrl", [](H c, V, E, R, C d) { c->GetCopyUrl(PlanId, d); }, "plan/copyUrl", {{"planId", PlanId}});
    sync("EndClass sends the token twice", [](H c, V, E e, R r, C) { *r = c->EndClass(PlanId, *e); }, "plan/ClosePlay", true,
         {{"planId", PlanId}, {"uid", Uid}, {"token", Token}});

    // Courses, lessons, students and users.
    async("GetMyCourseList", [](H c, V, E, R, C d) { c->GetMyCourseList(1, d, 10, 0, 1, "数学", 2); }, "teacher/PcCourseList",
          {{"teacherId", Uid}, {"page", 1}, {"length", 10}, {"type", 0}, {"sort", 1}, {"keywords", "数学"}, {"status", 2}});
    // The overload without paging arguments uses the same path but names the user by uid and
    // token, with no page, filter or sort members.
    async("GetMyCourseList by token", [](H c, V, E, R, C d) { c->GetMyCourseList(d); }, "teacher/PcCourseList",
          {{"user_from_id", Uid}, {"userToken", Token}});
    // The first argument, 10001, goes out as lecturerId, while teacherId is sent as 0. The course
    // comes before the class in the call: 101 is courseId and 201 is classId.
    async("GetCourseSection", [](H c, V, E, R, C d) { c->GetCourseSection(10001, 101, 201, d); }, "teacher/plans",
          {{"teacherId", 0}, {"lecturerId", 10001}, {"classId", 201}, {"courseId", 101}});
    // Argument order is easy to mix up here: course 101, page 1, class 201, then the callback, and
    // the page length 20 after it.
    async("GetStudentInfo", [](H c, V, E, R, C d) { c->GetStudentInfo(101, 1, 201, d, 20); }, "teacher/students",
          {{"teacherId", 0}, {"page", 1}, {"length", 20}, {"classId", 201}, {"courseId", 101}});
    // The server's month has lessons of the fixtures; near midnight the clock may have left it.
    const QDate today = m_server->today();
    // The date is captured by value because the operation runs after this function has returned.
    // The request and the expected parameters share one reading of the date, so they agree even if
    // the month changes in between.
    async("GetPlanList", [today](H c, V, E, R, C d) { c->GetPlanList(today.year(), today.month(), d); }, "course/PlanList",
          {{"teacherId", Uid}, {"year", today.year()}, {"month", today.month()}});
    // The leading slash belongs to this path: operation() compares it with the recorded path as it
    // stands, whereas the plain downloads drop theirs first.
    sync("GetUserInfo sync", [](H c, V, E e, R r, C) { *r = c->GetUserInfo("30001", *e); }, "/user/UserBasicInfo", true, {{"uid", "30001"}});
    async("GetUserInfo async", [](H c, V, E, R, C d) { c->GetUserInfo("30002", d); }, "/user/UserBasicInfo", {{"uid", "30002"}});

    // Server pages.
    page("LoadCourseListPage", [](H c, V v, E, R, C) { c->LoadCourseListPage(v); }, "course/getteachercourselist",
         {{"teacherId", Uid}, {"page", "1"}, {"length", "10"}});
    page("LoadMyStudentsPage", [](H c, V v, E, R, C) { c->LoadMyStudentsPage(v); }, "course/Mystudents", {{"uid", Uid}});
    page("LoadMyMessagesPage", [](H c, V v, E, R, C) { c->LoadMyMessagesPage(v); }, "course/Mymessages", {{"userToId", Uid}});
    // Same path and parameters as GetStudentList. What sets the two apart is the recorded html
    // flag, which must be true for the page and false for the list.
    page("LoadStudentListPage", [](H c, V v, E, R, C) { c->LoadStudentListPage(v, 101, 201); }, "course/student",
         {{"courseId", 101}, {"classId", 201}});
    page("LoadChatRoomPage", [](H c, V v, E, R, C) { c->LoadChatRoomPage(v, PlanId, 201); }, "course/comment",
         {{"planId", PlanId}, {"classId", 201}});

    // Questions and answers.
    sync("GetPlanExam sync", [](H c, V, E e, R r, C) { *r = c->GetPlanExam(PlanId, *e); }, "plan/getPlanExam", true,
         {{"planId", PlanId}, {"uid", Uid}});
    async("GetPlanExam async", [](H c, V, E, R, C d) { c->GetPlanExam(PlanId, d); }, "plan/getPlanExam", {{"planId", PlanId}, {"uid", Uid}});
    async("GetQuestionType", [](H c, V, E, R, C d) { c->GetQuestionType(3, d); }, "plan/questionType", {{"userId", Uid}, {"type", 3}});
    async("GetQuestionId uses the current plan", [](H c, V, E, R, C d) { c->GetQuestionId(8001, "A", d); }, "plan/getQuestionId",
          {{"phraseId", 8001}, {"planId", PlanId}, {"answerRight", "A"}});
    // The data member must arrive as a JSON array, not as a text holding one.
    async("AddQuestionLog", [](H c, V, E, R, C d) { c->AddQuestionLog(70001, QJsonArray{QJsonObject{{"uid", "30001"}}}, d); },
          "plan/AddQuestionLog",
          {{"userId", Uid}, {"planId", PlanId}, {"questionId", 70001}, {"data", QJsonArray{QJsonObject{{"uid", "30001"}}}}});
    // Unlike AddQuestionLog, this sends nothing but the data: no user, plan or question id.
    async("AddAnswerLog", [](H c, V, E, R, C d) { c->AddAnswerLog(QJsonArray{1, 2}, d); }, "plan/addAnswerLog", {{"data", QJsonArray{1, 2}}});

    // Announcements share one path for update and delete.
    async("GetAnnoucement", [](H c, V, E, R, C d) { c->GetAnnoucement(PlanId, d); }, "announcement/GetAnnouncement", {{"fkPlan", PlanId}});
    async("UpdateAnnoucement", [](H c, V, E, R, C d) { c->UpdateAnnoucement(PlanId, "带好直尺", d); }, "announcement/Announcement",
          {{"status", 1}, {"fkPlan", PlanId}, {"content", "带好直尺"}});
    // A delete is told from an update by status 2 instead of 1, and it carries no content member.
    async("DelAnnoucement", [](H c, V, E, R, C d) { c->DelAnnoucement(PlanId, d); }, "announcement/Announcement",
          {{"status", 2}, {"fkPlan", PlanId}});

    // Message API: sender members are texts, the target id a text.
    const QJsonObject student{{"user_to_id", "30001"}, {"user_to_token", "0a1f3"}};
    // Expected members of a message to one student. Capturing by reference works because the
    // helper is called while this function runs; the rows keep the finished objects, not the
    // helper.
    auto toStudent = [&](const char *content, int type) {
        return merged(merged(senderMembers(), student), {{"content", content}, {"plan_id", PlanId}, {"type", type}});
    };
    // Expected members of a message to the whole class: the same as toStudent without user_to_id
    // and user_to_token, so a target sent by mistake fails the row.
    auto toClass = [&](const QString &content, int type) {
        return merged(senderMembers(), {{"content", content}, {"plan_id", PlanId}, {"type", type}});
    };
    sync("SendText", [](H c, V, E e, R r, C) { *r = c->SendText("大家好", PlanId, *e); }, "message/add", true, toClass("大家好", 1));
    sync("HideMessage sends the id as text", [](H c, V, E e, R r, C) { *r = c->HideMessage(42, PlanId, *e); }, "message/add", true,
         toClass("42", 1022));
    // Shares the content "stop" with StopSpeaking; the type, 1020 against 1004, and the missing
    // target tell the two apart.
    sync("SendStopSignal", [](H c, V, E e, R r, C) { *r = c->SendStopSignal(PlanId, *e); }, "message/add", true, toClass("stop", 1020));
    // Inviting and stopping a speaker share type 1004 and differ in content, "asking" against
    // "stop", so both members have to be right.
    sync("InviteSpeaking sync", [](H c, V, E e, R r, C) { *r = c->InviteSpeaking(PlanId, "30001", "0a1f3", *e); }, "message/add", true,
         toStudent("asking", 1004));
    async("InviteSpeaking async", [](H c, V, E, R, C d) { c->InviteSpeaking(PlanId, "30001", "0a1f3", d); }, "message/add",
          toStudent("asking", 1004));
    sync("StopSpeaking sync", [](H c, V, E e, R r, C) { *r = c->StopSpeaking(PlanId, "30001", "0a1f3", *e); }, "message/add", true,
         toStudent("stop", 1004));
    async("StopSpeaking async", [](H c, V, E, R, C d) { c->StopSpeaking(PlanId, "30001", "0a1f3", d); }, "message/add",
          toStudent("stop", 1004));
    // Built by hand because toStudent would add user_to_token, which UpGood is not given and must
    // not send.
    const QJsonObject good = merged(senderMembers(), {{"user_to_id", "30001"}, {"content", "1"}, {"plan_id", PlanId}, {"type", 100}});
    sync("UpGood sync has no target token", [](H c, V, E e, R r, C) { *r = c->UpGood(PlanId, "30001", *e); }, "message/add", true, good);
    async("UpGood async", [](H c, V, E, R, C d) { c->UpGood(PlanId, "30001", d); }, "message/add", good);
    // The content member must be present and empty. Leaving it out would fail the row, since the
    // whole parameter object is compared.
    sync("CallStudent sync has empty content", [](H c, V, E e, R r, C) { *r = c->CallStudent(PlanId, "30001", "0a1f3", *e); }, "message/add",
         true, toStudent("", 6));
    async("CallStudent async", [](H c, V, E, R, C d) { c->CallStudent(PlanId, "30001", "0a1f3", d); }, "message/add", toStudent("", 6));
    // Forbidding and freeing chat share type 1014; the content word decides which of the two is
    // meant.
    sync("ForbidChat sync", [](H c, V, E e, R r, C) { *r = c->ForbidChat(PlanId, "30001", "0a1f3", *e); }, "message/add", true,
         toStudent("forbid", 1014));
    async("ForbidChat async", [](H c, V, E, R, C d) { c->ForbidChat(PlanId, "30001", "0a1f3", d); }, "message/add",
          toStudent("forbid", 1014));
    sync("FreeChat sync", [](H c, V, E e, R r, C) { *r = c->FreeChat(PlanId, "30001", "0a1f3", *e); }, "message/add", true,
         toStudent("free", 1014));
    async("FreeChat async", [](H c, V, E, R, C d) { c->FreeChat(PlanId, "30001", "0a1f3", d); }, "message/add", toStudent("free", 1014));
    sync("TestMic sync has empty content", [](H c, V, E e, R r, C) { *r = c->TestMic(PlanId, "30001", "0a1f3", *e); }, "message/add", true,
         toStudent("", 700));
    async("TestMic async", [](H c, V, E, R, C d) { c->TestMic(PlanId, "30001", "0a1f3", d); }, "message/add", toStudent("", 700));
    // The three class modes share type 1010 and are told apart by content: "notalk", "reply" or
    // "normal".
    sync("IntoNotalkMode sync", [](H c, V, E e, R r, C) { *r = c->IntoNotalkMode(PlanId, *e); }, "message/add", true, toClass("notalk", 1010));
    async("IntoNotalkMode async", [](H c, V, E, R, C d) { c->IntoNotalkMode(PlanId, d); }, "message/add", toClass("notalk", 1010));
    sync("IntoReplyMode sync", [](H c, V, E e, R r, C) { *r = c->IntoReplyMode(PlanId, *e); }, "message/add", true, toClass("reply", 1010));
    async("IntoReplyMode async", [](H c, V, E, R, C d) { c->IntoReplyMode(PlanId, d); }, "message/add", toClass("reply", 1010));
    sync("IntoNormalMode sync", [](H c, V, E e, R r, C) { *r = c->IntoNormalMode(PlanId, *e); }, "message/add", true, toClass("normal", 1010));
    async("IntoNormalMode async", [](H c, V, E, R, C d) { c->IntoNormalMode(PlanId, d); }, "message/add", toClass("normal", 1010));
    // The question is JSON in the caller's hands but travels as a text, unchanged, so the expected
    // content is the same string and not an object.
    async("PostQuestion", [](H c, V, E, R, C d) { c->PostQuestion(PlanId, R"({"q":1})", d); }, "message/add", toClass(R"({"q":1})", 1016));
    async("PublishedAnswer", [](H c, V, E, R, C d) { c->PublishedAnswer(PlanId, "{}", d); }, "message/add", toClass("{}", 1017));
    async("TakebackAnswer", [](H c, V, E, R, C d) { c->TakebackAnswer(PlanId, "{}", d); }, "message/add", toClass("{}", 1019));
    // Carries the same type, 1019, as TakebackAnswer; in these two rows the content is what
    // differs.
    async("TakebackQuickTest", [](H c, V, E, R, C d) { c->TakebackQuickTest(PlanId, "[1]", d); }, "message/add", toClass("[1]", 1019));

    // Quiz paths.
    const QJsonObject question{{"phrase_id", 9001}, {"answer_right", "A"}, {"content", "{\"title\":\"t\"}"}, {"extra", true}};
    // The question's member "extra" is missing from the expected set on purpose: SendAnswer picks
    // phrase_id, answer_right and content and must not pass on the rest. The type is 1016, as for
    // PostQuestion, but the path is another.
    async("SendAnswer", [question](H c, V, E, R, C d) { c->SendAnswer(question, PlanId, d); }, "plan/sendExam",
          merged(senderMembers(), {{"plan_id", PlanId}, {"type", 1016}, {"phrase_id", 9001}, {"answer_right", "A"}, {"content", "{\"title\":\"t\"}"}}));
    // Each member has a kind the client does not expect: 2.5 is no whole number, 3 is no text and
    // an object is no text. They must go out as 0, "" and "", which is also what QJsonValue's
    // toInt() and toString() give for such values.
    const QJsonObject oddQuestion{{"phrase_id", 2.5}, {"answer_right", 3}, {"content", QJsonObject{{"a", 1}}}};
    async("SendAnswer falls back on odd members", [oddQuestion](H c, V, E, R, C d) { c->SendAnswer(oddQuestion, PlanId, d); },
          "plan/sendExam", merged(senderMembers(), {{"plan_id", PlanId}, {"type", 1016}, {"phrase_id", 0}, {"answer_right", ""}, {"content", ""}}));
    // Missing members are not left out of the request: phrase_id goes out as 0 and answer_right as
    // an empty text.
    async("SendAnswer without phrase_id", [](H c, V, E, R, C d) { c->SendAnswer(QJsonObject{{"content", "c"}}, PlanId, d); },
          "plan/sendExam", merged(senderMembers(), {{"plan_id", PlanId}, {"type", 1016}, {"phrase_id", 0}, {"answer_right", ""}, {"content", "c"}}));
    // A survey has no right answer, so answer_right is sent empty. The path is spelled with a
    // capital S, unlike the one SendAnswer uses.
    async("SendSurvey", [](H c, V, E, R, C d) { c->SendSurvey(PlanId, 8004, "{}", d); }, "plan/SendExam",
          merged(senderMembers(), {{"plan_id", PlanId}, {"type", 1016}, {"phrase_id", 8004}, {"answer_right", ""}, {"content", "{}"}}));
    // An array, an object and a number stand for the kinds data may have; each must reach the
    // server as the kind it was, not turned into text.
    for (const QJsonValue &data : {QJsonValue(QJsonArray{1, "A"}), QJsonValue(QJsonObject{{"k", 1}}), QJsonValue(7)}) {
        const QJsonObject answer{{"content", "c"}, {"data", data}};
        // The kind's number keeps the row names apart: QJsonValue numbers an array 4, an object 5
        // and a double 2.
        const QByteArray name = "PublishAnswer passes data of kind " + QByteArray::number(int(data.type()));
        // The answer is captured by value because it belongs to this pass of the loop and the
        // operation runs much later.
        QTest::newRow(name.constData()) << Operation([answer](H c, V, E, R, C d) { c->PublishAnswer(answer, PlanId, d); })
                                        << Form::Async << QString("plan/publishAnswer") << true
                                        << merged(senderMembers(), {{"plan_id", PlanId}, {"type", 1017}, {"content", "c"}, {"data", data}});
    }
    // The second argument goes out as data and the third as content. Both stay texts although they
    // hold JSON, in contrast to PublishAnswer, where data keeps its kind.
    async("PublishTakeback", [](H c, V, E, R, C d) { c->PublishTakeback(PlanId, "[1,2]", R"({"id":1})", d); }, "plan/publishAnswer",
          merged(senderMembers(), {{"plan_id", PlanId}, {"type", 1019}, {"data", "[1,2]"}, {"content", R"({"id":1})"}}));

    // The upgrader's files: the version manifest and the release notes of a version.
    for (const char *path : {"/files/pc/version_info.json", "/files/pc/logs/1.9.0.txt", "/obs2_update/basic.json"})
        QTest::newRow(path) << Operation() << Form::Get << QString(path) << false << QJsonObject();
}

// Runs once per row. It empties the recorder, performs the operation, waits as the form demands,
// then checks both ends: the request as the server recorded it and the reply as the client
// received it.
void TestCatalogue::operation()
{
    QFETCH(Operation, op);
    QFETCH(Form, form);
    QFETCH(QString, path);
    QFETCH(bool, storedToken);
    QFETCH(QJsonObject, params);

    standin::Recorder &recorder = m_server->recorder();
    // Drops what earlier rows and tests recorded, so the count of one request further down speaks
    // for this row alone.
    recorder.clear();
    if (form == Form::Get) {
        // The query is not part of the recorded path: the comparison below is with the bare path,
        // without its leading slash.
        QNetworkReply *got = m_network.get(QNetworkRequest(QUrl(m_server->baseUrl() + path + "?version=1.9.0")));
        QTRY_VERIFY(got->isFinished());
        // The deletion waits until control returns to the event loop, so the reads below still
        // work, and a failed check that leaves early does not skip the clean-up.
        got->deleteLater();
        QCOMPARE(got->error(), QNetworkReply::NoError);
        const QByteArray body = got->readAll();
        const QJsonObject record = recorder.requests().last().toObject();
        QCOMPARE(record.value("path").toString(), path.mid(1));   // recorded like the API's paths
        QCOMPARE(record.value("method").toString(), QString("GET"));
        // The release notes are plain text with no entry in resultShapes(), so this branch has to
        // return before the shape lookup.
        if (path.endsWith(".txt")) {
            QVERIFY(got->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/plain"));
            QVERIFY(QString::fromUtf8(body).startsWith("1.9.0"));   // the notes begin with their version
            return;
        }
        // The marker {base} must not be left in what the client downloads.
        QVERIFY(!body.contains("{base}"));
        // These files come without the code, errMsg and result wrapper, so the shape applies to
        // the whole document. A body that is not a JSON object becomes an empty object here and
        // fails on its missing members.
        const QString mismatch = replyshape::mismatch(resultShapes().value(path), QJsonDocument::fromJson(body).object());
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        return;
    }

    // Starts non-empty so that a synchronous operation that leaves the error text untouched fails
    // the check for an empty one.
    QString error = "unset";
    QJsonObject reply;
    // Counted rather than flagged: a callback that fires twice before the wait looks again gives
    // 2, which does not equal 1, and the row fails.
    int callbacks = 0;
    bool pageLoaded = false;
    // Connected before the operation starts, so a page that finishes quickly is not missed. A load
    // that ends with ok false leaves the flag false and the wait runs out.
    QMetaObject::Connection pageConnection =
        connect(m_view.get(), &QWebView::loadFinished, this, [&pageLoaded](bool ok) { pageLoaded = ok; });
    // Every form goes through this one call; each operation uses the arguments it needs and
    // ignores the others. The callback writes to locals of this function, which is why an Async
    // row waits for it before going on.
    op(TQHttpFnc::Instance(), m_view.get(), &error, &reply, [&](const QJsonObject &r, const QString &text) {
        ++callbacks;
        error = text;
        reply = r;
    });
    switch (form) {
    case Form::Sync:
        break;
    // The wait runs the event loop, without which the network reply and so the callback would not
    // arrive.
    case Form::Async:
        QTRY_COMPARE(callbacks, 1);
        break;
    // A page operation reports through the view and not through the error text, so the initial
    // "unset" is cleared to pass the common check below.
    case Form::Page:
        QTRY_VERIFY(pageLoaded);
        error.clear();
        break;
    case Form::Get:   // answered above
        break;
    }
    // The lambda refers to a local of this function while the view lives on into later rows; a
    // later load would otherwise write to a variable that is gone.
    disconnect(pageConnection);
    QCOMPARE(error, QString());

    // Exactly one: an operation that repeats its request or sends a second one on the side fails
    // here.
    QCOMPARE(recorder.requests().size(), 1);
    const QJsonObject record = recorder.requests().first().toObject();
    QCOMPARE(record.value("path").toString(), path);
    QCOMPARE(record.value("token").toString(), storedToken ? Token : QString());
    // Compares member by member including the JSON kind, so 501 and "501" differ; the order of the
    // members does not matter.
    QCOMPARE(record.value("params").toObject(), params);
    // With code 0 below, this is the server's own verdict on the request, apart from the
    // comparisons made here.
    QVERIFY(record.value("verified").toBool());
    QCOMPARE(record.value("code").toInt(), 0);
    QCOMPARE(record.value("html").toBool(), form == Form::Page);

    // What the client received, in the members and kinds its readers take.
    if (form != Form::Page) {
        // Looking up an unknown path would give an empty shape, so a missing entry is reported
        // here by its path instead of as an odd mismatch later.
        QVERIFY2(resultShapes().contains(path), qPrintable(path));
        // The row's shape is put inside the common reply: for plan/copyUrl this gives {code:N,
        // errMsg:T, result:{url:U}}.
        const QString shape = "{code:N, errMsg:T, result:" + resultShapes().value(path) + "}";
        const QString mismatch = replyshape::mismatch(shape, reply);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

// Works in both directions: a path served without a shape fails, and so does a shape whose path is
// no longer served.
void TestCatalogue::everyPathHasAReplyShape()
{
    QStringList served = m_server->apiPaths();
    // These are added by hand because the comparison needs them next to the API paths. The release
    // notes are not listed, being text without a shape.
    served << "/files/pc/version_info.json" << "/obs2_update/basic.json" << "/gists";
    QStringList pinned = resultShapes().keys();
    // Both lists are sorted the same way, so the comparison depends on their content and not on
    // the order in which the server names its paths.
    served.sort();
    pinned.sort();
    QCOMPARE(served, pinned);
}

// The log upload is a POST of JSON; the stand-in keeps the body and answers with the gist.
void TestCatalogue::logUploadReply()
{
    m_server->recorder().clear();
    QNetworkRequest request(QUrl(m_server->baseUrl() + "/gists"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *posted = m_network.post(request, R"({"description":"d","public":false,"files":{}})");
    QTRY_VERIFY(posted->isFinished());
    posted->deleteLater();
    // The upload is answered with 201, created, where the speed test's upload expects 200.
    QCOMPARE(posted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    const QString mismatch =
        replyshape::mismatch(resultShapes().value("/gists"), QJsonDocument::fromJson(posted->readAll()).object());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const QJsonObject record = m_server->recorder().requests().last().toObject();
    QCOMPARE(record.value("path").toString(), QString("gists"));
    // The body is compared as text, so it must have been kept exactly as posted and not parsed and
    // written out again.
    QCOMPARE(record.value("body").toString(), QString(R"({"description":"d","public":false,"files":{}})"));
}

// The check itself must tell a reply a reader cannot take from one it can.
void TestCatalogue::shapeCheckRefuses_data()
{
    // Each row pairs a shape with a JSON text that breaks it and the full message expected. The
    // wording is part of the test, so changing a message in the checker means changing it here.
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("mismatch");
    auto row = [](const char *name, const char *shape, const char *json, const char *mismatch) {
        QTest::newRow(name) << QString(shape) << QByteArray(json) << QString::fromUtf8(mismatch);
    };
    // D stands for digits held in a text, so the number 10001 is refused although it has the right
    // digits.
    row("a number where a text is read", "{uid:D}", R"({"uid":10001})", "reply.uid: expected decimal digits as text, got the number 10001");
    row("a text where a number is read", "{questId:N}", R"({"questId":"7"})", "reply.questId: expected a whole number, got the text \"7\"");
    row("a fraction is no whole number", "{n:N}", R"({"n":1.5})", "reply.n: expected a whole number, got the number 1.5");
    // A missing member is reported at the object that lacks it, so the message names reply and not
    // reply.b.
    row("a member missing", "{a:T, b:T}", R"({"a":""})", "reply: member \"b\" is missing");
    row("a member no reader takes", "{a:T}", R"({"a":"","x":1})", "reply: member \"x\" is not one a reader takes");
    // Indexes in the message count from 0: the bad classId is in the second entry of classList,
    // hence [1]. The first entry is correct and must not stop the search.
    row("deep inside arrays", "{list:{data:[{classList:[{classId:D}]}]}}",
        R"({"list":{"data":[{"classList":[{"classId":"1"},{"classId":2}]}]}})",
        "reply.list.data[0].classList[1].classId: expected decimal digits as text, got the number 2");
    // A pattern with one element demands at least one entry, so the fixtures have to supply data
    // for every list checked with it.
    row("an empty array proves nothing", "[{uid:D}]", "[]", "reply: expected a non-empty array, got an array of 0");
    // Several elements in the pattern fix the length: three are named, so two are refused before
    // their contents matter.
    row("a version of two numbers", "[D,D,D]", R"(["1","9"])", "reply: expected an array of 3, got an array of 2");
    row("a day with a leading zero", "{#:{flag:N}}", R"({"05":{"flag":1}})", "reply: key \"05\" is not a day of the month");
    // Where null is allowed the shape has to say so, as the exam options do with T|null.
    row("null where only a text is read", "{a:T}", R"({"a":null})", "reply.a: expected a text, got null");
    row("a relative address", "{thumb:U}", R"({"thumb":"/images/a.png"})",
        "reply.thumb: expected an absolute address as text, got the text \"/images/a.png\"");
    // J reads the text as JSON and checks what is inside. The text "[1,2]" parses well, but its
    // first element is a number where a text is required, and the path marks the step inside with
    // (JSON).
    row("text that is not the JSON read from it", "{answer:J[T]}", R"({"answer":"[1,2]"})",
        "reply.answer(JSON)[0]: expected a text, got the number 1");
    // When no alternative fits, the reasons are joined with a slash, in order: the first fails on
    // the number inside the object, the second because an object is not a text.
    row("neither alternative", "{info:{result:B}|J{code:N}}", R"({"info":{"result":1}})",
        "reply.info.result: expected a boolean, got the number 1 / reply.info: expected a text holding JSON, got an object");
    row("a session token that is no hexadecimal", "{uff:H}", R"({"uff":"0g1f3"})",
        "reply.uff: expected hexadecimal digits as text, got the text \"0g1f3\"");
    row("a version text of two parts", "{version:V}", R"({"version":"1.9"})", "reply.version: expected a version text x.y.z, got the text \"1.9\"");
}

void TestCatalogue::shapeCheckRefuses()
{
    QFETCH(QString, shape);
    QFETCH(QByteArray, json);
    QFETCH(QString, mismatch);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Guards the table itself: JSON mistyped in a row would otherwise be checked as an empty
    // object and give a misleading mismatch.
    QVERIFY(!document.isNull());
    // The outermost value may be an array, as in two of the rows, so it is unpacked by kind;
    // calling object() on an array document would give an empty object.
    QCOMPARE(replyshape::mismatch(shape, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())),
             mismatch);
}

// Goes beyond the shape check of the login rows to the values: the token must be the fixtures' own
// and the stream server the address set in initTestCase.
void TestCatalogue::loginAnswersWithStreamIngest()
{
    QString error;
    const QJsonObject reply = TQHttpFnc::Instance()->Login("demo", "demo-pass-2024", error);
    QCOMPARE(error, QString());
    const QJsonObject result = TQHttpFnc::GetResultObject(reply);
    QCOMPARE(result.value("token").toString(), Token);
    QCOMPARE(result.value("streamInfo").toObject().value("server").toString(), QString("rtmp://127.0.0.1:19350/live"));

    // The same error variable is passed again, so the refusal's text must replace the empty one
    // left by the good login.
    const QJsonObject refused = TQHttpFnc::Instance()->Login("demo", "wrong", error);
    QCOMPARE(error, QString::fromUtf8("用户名或密码错误"));
    QCOMPARE(refused.value("code").toInt(), 1);   // the refusal's reply object is still returned
}

// The speed test reads no reply body; it only needs 200s over HTTPS, a taken upload and a picture.
void TestCatalogue::speedTestAnswers()
{
    // The server's certificate is added to the trusted ones for these requests, so they succeed
    // with certificate checking left on.
    QFile cert(standin::SpeedTestServer::defaultCertificateFile());
    QVERIFY(cert.open(QIODevice::ReadOnly));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The certificate joins the default authorities instead of replacing them, and the change
    // stays in this local configuration, which is set on two requests.
    ssl.setCaCertificates(ssl.caCertificates() + QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
    const QString base = "https://" + m_server->speedTestHost();

    QNetworkRequest upload(QUrl(base + standin::SpeedTestServer::UploadPath + "?x=0.323159208521247"));
    upload.setSslConfiguration(ssl);
    upload.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The size is checked again below: the server must report the same 100000 bytes as received.
    QNetworkReply *posted = m_network.post(upload, QByteArray(100000, '\0'));
    // Attaching the spy after the post loses nothing, because the reply finishes through the event
    // loop, which first runs inside wait().
    QSignalSpy postDone(posted, &QNetworkReply::finished);
    // Allows 20 seconds, and the larger download 30, well above the 5 seconds QTRY_VERIFY grants
    // by default.
    QVERIFY(postDone.wait(20000));
    QCOMPARE(posted->error(), QNetworkReply::NoError);
    QCOMPARE(posted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(posted->readAll(), QByteArray("ok"));
    QCOMPARE(m_server->speedTest().lastUploadBytes(), 100000);
    posted->deleteLater();

    QNetworkRequest download(QUrl(base + standin::SpeedTestServer::DownloadPath + "?x=1477548592246-1"));
    download.setSslConfiguration(ssl);
    QNetworkReply *got = m_network.get(download);
    QSignalSpy getDone(got, &QNetworkReply::finished);
    QVERIFY(getDone.wait(30000));
    QCOMPARE(got->error(), QNetworkReply::NoError);
    QCOMPARE(got->header(QNetworkRequest::ContentTypeHeader).toString(), QString("image/jpeg"));
    // Reading empties the reply, so the bytes are kept for both checks that follow.
    const QByteArray picture = got->readAll();
    // The limit is 2 * 1024 * 1024 = 2097152 bytes, and the picture must be larger than that; on
    // failure the message gives the actual size.
    QVERIFY2(picture.size() > 2 * 1024 * 1024, qPrintable(QString::number(picture.size())));
    // Data that cannot be decoded gives a null image of size 0 by 0, so this also proves that the
    // body is a readable JPEG.
    QCOMPARE(QImage::fromData(picture, "JPEG").size(), QSize(2000, 2000));
    got->deleteLater();
}

// Supplies main() with the application object the web view needs. The class with Q_OBJECT is
// declared in this source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
