#pragma once
// The one process-wide client of the server API: signed JSON envelopes posted over HTTPS,
// synchronous (nested event loop, time limit, re-posts) or asynchronous (callback) delivery,
// server pages loaded into web views, the busy list, the request catalogue and the outgoing class
// messages. GUI thread only.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class BoundedNetworkAccess;
class QNetworkCookieJar;
class QNetworkReply;
class QWebView;

class TQHttpFnc : public QObject {
    Q_OBJECT
public:
    // Receives the whole decoded reply and an error text; an empty text means success.
    using Callback = std::function<void(const QJsonObject &reply, const QString &error)>;
    using Params = QMap<QString, QJsonValue>;

    static constexpr int RepostTimes = 3;
    // Overall time of one asynchronous post (synchronous ones are cut sooner by their wait).
    static constexpr int DefaultDeadlineMs = 30000;
    // Far above any answer of the servers (a page of courses is a few KB).
    static constexpr qint64 DefaultMaxReplyBytes = 16 * 1024 * 1024;

    static TQHttpFnc *Instance();   // created on first use; destroyed by Release() or at exit
    // Abandons pending asynchronous requests (no callback, no re-post) and destroys the client.
    static void Release();

    // Transport.
    QNetworkReply *CallHttpPost(const QString &url, const QString &token, const Params &params);
    QByteArray GetPostParams(const QString &token, const Params &params);
    QJsonObject GetResult(QNetworkReply *reply, QString &error);   // blocks in a nested loop
    void RegisterCallback(QNetworkReply *reply, Callback callback, int times);
    void LoadWebPage(QWebView *view, const QString &url, const QByteArray &body);
    void SetCookieJar(QNetworkCookieJar *jar);   // the manager takes it over
    QNetworkCookieJar *CookieJar();

    // Busy list: names of requests a caller has declared in flight.
    bool BeginRequest(const QString &name);
    bool EndRequest(const QString &name);

    static QJsonObject GetResultObject(const QJsonObject &reply);
    static QJsonArray GetResultArray(const QJsonObject &reply);

    // Seams for tests: the clock of the envelope (seconds since the epoch), the interval that
    // cuts synchronous attempts, the deadline of every post and the cap of every reply (the
    // pages' included), in bytes of the body as read.
    void SetClockForTesting(std::function<qint64()> secondsNow);
    void SetSyncIntervalMs(int ms) { m_syncIntervalMs = ms; }
    void SetDeadlineMs(int ms) { m_deadlineMs = ms; }
    void SetMaxReplyBytes(qint64 bytes);

    // Account and version.
    QJsonObject GetVersionInfo(int major, int minor, int patch, QString &error);
    QJsonObject Login(const QString &name, const QString &password, QString &error);
    void Login(const QString &name, const QString &password, Callback callback);
    QJsonObject LoginByToken(const QString &name, const QString &token, QString &error);

    // Lesson.
    QJsonObject GetCourseInfo(int planId, QString &error);
    void GetCourseInfo(int planId, Callback callback);
    QJsonObject GetStudentList(int courseId, int classId, QString &error);
    void GetStudentList(int courseId, int classId, Callback callback);
    void GetGiftList(int fkPlan, int teacherId, Callback callback);
    QJsonObject CheckBeginClass(int planId, QString &error);
    QJsonObject BeginClass(int planId, QString &error);
    void BeginClass(int planId, Callback callback);
    QJsonObject GetPlayStream(int planId, QString &error);
    void GetPlayStream(int planId, Callback callback);
    void GetCopyUrl(int planId, Callback callback);
    QJsonObject EndClass(int planId, QString &error);

    // Courses, lessons, students and users.
    void GetMyCourseList(int page, Callback callback, int length, int type, int sort, QString keywords, int status);
    void GetMyCourseList(Callback callback);
    void GetCourseSection(int lecturerId, int courseId, int classId, Callback callback);
    void GetStudentInfo(int courseId, int page, int classId, Callback callback, int length);
    void GetPlanList(int year, int month, Callback callback);
    QJsonObject GetUserInfo(const QString &uid, QString &error);
    void GetUserInfo(const QString &uid, Callback callback);

    // Server pages shown in the given view.
    void LoadCourseListPage(QWebView *view);
    void LoadMyStudentsPage(QWebView *view);
    void LoadMyMessagesPage(QWebView *view);
    void LoadStudentListPage(QWebView *view, int courseId, int classId);
    void LoadChatRoomPage(QWebView *view, int planId, int classId);

    // Questions and answers.
    QJsonObject GetPlanExam(int planId, QString &error);
    void GetPlanExam(int planId, Callback callback);
    void GetQuestionType(int type, Callback callback);
    void GetQuestionId(int phraseId, const QString &answerRight, Callback callback);
    void AddQuestionLog(int questionId, const QJsonArray &data, Callback callback);
    void AddAnswerLog(const QJsonArray &data, Callback callback);

    // Announcements.
    void GetAnnoucement(int fkPlan, Callback callback);
    void UpdateAnnoucement(int fkPlan, const QString &content, Callback callback);
    void DelAnnoucement(int fkPlan, Callback callback);

    // Class messages on the lesson's channel: sent only while a channel client is held and the
    // current plan id is above 0; otherwise nothing is built, sent or logged. The quiz signals
    // return whether the frame was handed to the channel client.
    void WsSendMessage(int type, const QString &messageType, const QString &content);
    void WsSendText(const QString &text);
    void WsSendAnnoucement(const QString &text);
    void WsHideMessage(const int &messageId);
    void WsSendStopSignal();
    void WsInviteSpeaking(int toId, const QString &toToken, QString content);
    void WsStopSpeaking(int toId, const QString &toToken);
    void WsUpGood(int toId);
    void WsUpGoodAllOnline(const QList<int> &toIds);
    void WsCallStudent(int toId, const QString &toToken);
    void WsCallStudents(const QMap<int, QString> &students);
    void WsForbidChat(int toId, const QString &toToken);
    void WsFreeChat(int toId, const QString &toToken);
    void WsTestMic(int toId, const QString &toToken);
    void WsTestMics(const QMap<int, QString> &students);
    void WsIntoNotalkMode();
    void WsIntoReplyMode();
    void WsIntoNormalMode();
    void WsRecess(const QString &content);
    bool WsPostQuestion(const QString &content);
    bool WsPublishedAnswer(const QString &content);
    bool WsTakebackAnswer(const QString &content);
    bool WsTakebackQuickTest(const QString &content);

    // Class messages through the message API ("message/add").
    QJsonObject SendText(const QString &content, int planId, QString &error);
    QJsonObject HideMessage(const int &messageId, int planId, QString &error);
    QJsonObject SendStopSignal(int planId, QString &error);
    QJsonObject InviteSpeaking(int planId, const QString &toId, const QString &toToken, QString &error);
    void InviteSpeaking(int planId, const QString &toId, const QString &toToken, Callback callback);
    QJsonObject StopSpeaking(int planId, const QString &toId, const QString &toToken, QString &error);
    void StopSpeaking(int planId, const QString &toId, const QString &toToken, Callback callback);
    QJsonObject UpGood(int planId, const QString &toId, QString &error);
    void UpGood(int planId, const QString &toId, Callback callback);
    QJsonObject CallStudent(int planId, const QString &toId, const QString &toToken, QString &error);
    void CallStudent(int planId, const QString &toId, const QString &toToken, Callback callback);
    QJsonObject ForbidChat(int planId, const QString &toId, const QString &toToken, QString &error);
    void ForbidChat(int planId, const QString &toId, const QString &toToken, Callback callback);
    QJsonObject FreeChat(int planId, const QString &toId, const QString &toToken, QString &error);
    void FreeChat(int planId, const QString &toId, const QString &toToken, Callback callback);
    QJsonObject TestMic(int planId, const QString &toId, const QString &toToken, QString &error);
    void TestMic(int planId, const QString &toId, const QString &toToken, Callback callback);
    QJsonObject IntoNotalkMode(int planId, QString &error);
    void IntoNotalkMode(int planId, Callback callback);
    QJsonObject IntoReplyMode(int planId, QString &error);
    void IntoReplyMode(int planId, Callback callback);
    QJsonObject IntoNormalMode(int planId, QString &error);
    void IntoNormalMode(int planId, Callback callback);
    void PostQuestion(int planId, const QString &content, Callback callback);
    void PublishedAnswer(int planId, const QString &content, Callback callback);
    void TakebackAnswer(int planId, const QString &content, Callback callback);
    void TakebackQuickTest(int planId, const QString &content, Callback callback);

    // Quiz paths.
    void SendAnswer(const QJsonObject &question, int planId, Callback callback);
    void SendSurvey(int planId, int phraseId, const QString &content, Callback callback);
    void PublishAnswer(const QJsonObject &answer, int planId, Callback callback);
    void PublishTakeback(int planId, const QString &data, const QString &content, Callback callback);

Q_SIGNALS:
    void finished(QNetworkReply *reply);

public Q_SLOTS:
    void Onfinished(QNetworkReply *reply);

private:
    TQHttpFnc();
    ~TQHttpFnc() override;

    QJsonObject postSync(const QString &url, const QString &token, const Params &params, QString &error);
    void postAsync(const QString &url, const QString &token, const Params &params, Callback callback);
    void loadPage(QWebView *view, const QString &url, const Params &params);

    // Class-message helpers.
    static bool channelOpen();
    static QVariantMap frameBase();
    static QVariantMap goodFrame(int toId);
    static void sendFrame(const QByteArray &bytes);
    bool sendSignal(int type, const QString &content);
    void sendToStudent(int type, int toId, const QString &toToken, const QString &content, bool withContent = true);
    static Params senderParams();
    QJsonObject sendMessageSync(const Params &params, QString &error);
    void sendMessageAsync(const Params &params, Callback callback);
    static Params toStudentParams(int planId, const QString &toId, const QString &toToken, const QString &content, int type);
    static Params classParams(int planId, const QString &content, int type);

    BoundedNetworkAccess *m_manager = nullptr;
    QMap<QNetworkReply *, Callback> m_callbacks;
    QStringList m_busy;
    std::function<qint64()> m_secondsNow;
    int m_syncIntervalMs;
    int m_deadlineMs = DefaultDeadlineMs;
    qint64 m_maxReplyBytes = DefaultMaxReplyBytes;
};
