/*
 * Turns settings and built-in defaults into the server addresses and user values the client works
 * with. Endpoint getters hand a key and a default path to pathUrl, which reads the path setting
 * and lets MakeHttpUrl put scheme, host and common path before it. MakeWebSocketUrl picks the
 * message channel's address from the first letters of the host. Reading can change the store,
 * because a missing key gets its default written. The store has to be set before the first read
 * for settings to count; until then the defaults come back.
 */
#include "tqglobalvalue.h"

#include "apilog.h"
#include "logredaction.h"
#include "settingsstore.h"

#include <QHostAddress>

namespace {

// The maker's hosts. Only the production web host's first three letters matter to the client
// logic ("www" selects the production message endpoint).
const char *const ProductionWebHost = "www.voren.example";
const char *const ProductionMessageHost = "msg.voren.example";
const char *const DevelopmentDomain = "voren.example";
const char *const CrashReceivers = "support@voren.example";

// Not owned: whoever destroys the store must first set another one or null here.
SettingsStore *g_store = nullptr;
QString g_cachePath;
TQGlobalValue::ClassRoomHooks g_hooks;

// Reads without leaving a trace: a missing key gives an empty text and is not created, which suits
// user data such as the token, for which no default makes sense.
QString plainRead(const char *section, const char *key)
{
    if (!g_store)
        return QString();
    const char *value = g_store->String(section, key);
    return value ? QString::fromUtf8(value) : QString();
}

// The key's value; a missing key gets the default written (and the file saved when asked).
QString readOrWrite(const QString &section, const QString &key, const QString &defaultValue, bool save)
{
    if (!g_store)
        return defaultValue;
    // Kept in locals so that the pointers passed to the store stay valid through the calls below.
    const QByteArray s = section.toUtf8();
    const QByteArray k = key.toUtf8();
    // A user value that is present but empty is returned as empty, not replaced by the default;
    // GetConfigString in sharedholders.cpp does replace it.
    if (g_store->HasUserValue(s.constData(), k.constData())) {
        const char *value = g_store->String(s.constData(), k.constData());
        return value ? QString::fromUtf8(value) : QString();
    }
    // The default becomes a user value here. Changing a built-in default later therefore does not
    // reach a settings file in which the key was already saved.
    g_store->SetString(s.constData(), k.constData(), defaultValue.toUtf8().constData());
    if (save)
        TQGlobalValue::SaveGlobalConfig();
    return defaultValue;
}

// The setting holds just the path, so a changed host or scheme applies at the next call. With
// default settings, "login" ends up as /interface/login on the web host.
QString pathUrl(const char *key, const char *defaultPath)
{
    return TQGlobalValue::MakeHttpUrl(TQGlobalValue::GetConfigValue("HttpUrl", key, defaultPath));
}

// Host name of HostUrl without a port ("127.0.0.1:18080" gives "127.0.0.1"); brackets kept for IPv6.
QString hostWithoutPort(const QString &hostUrl, bool *hadPort)
{
    // The scheme is added only so that QUrl can split host from port. Text that does not parse
    // strictly counts as having no port and is returned as it came.
    const QUrl url(QStringLiteral("http://") + hostUrl, QUrl::StrictMode);
    *hadPort = url.isValid() && url.port() != -1;
    if (!*hadPort)
        return hostUrl;
    // QUrl::host drops the brackets of an IPv6 address; without them the port appended later could
    // not be told from the address.
    const QString host = url.host();
    return host.contains(':') ? QStringLiteral("[%1]").arg(host) : host;
}

// Accepts "localhost" in any letter case and literal loopback addresses, with or without brackets.
// Names are not looked up, so another name that resolves to this machine counts as remote.
bool isLoopbackHost(QString host)
{
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Frames carry the teacher's token, so the channel is encrypted unless it stays on this machine
// or a setting explicitly allows plain websockets.
QString channelScheme(const QString &host)
{
    // Decided before the setting is looked at, so for a loopback host the WebSocketScheme key is
    // neither read nor created.
    if (isLoopbackHost(host))
        return QStringLiteral("ws");
    const QString setting = TQGlobalValue::GetConfigValue("HttpUrl", "WebSocketScheme", "wss");
    // Only the exact text "ws" turns encryption off; a misspelt or upper-case value still gives
    // wss.
    return setting == QLatin1String("ws") ? QStringLiteral("ws") : QStringLiteral("wss");
}

// The token is percent-encoded so that characters such as '&' or '+' cannot split or alter the
// query: "a+b" is sent as token=a%2Bb. A base that already has a query gets '&' instead of a
// second '?'.
QUrl withToken(const QString &base, const QString &token)
{
    const QString separator = base.contains('?') ? QStringLiteral("&") : QStringLiteral("?");
    const QString full = base + separator + QStringLiteral("token=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(token));
    return QUrl(full, QUrl::TolerantMode);
}

} // namespace

void TQGlobalValue::SetGlobalStore(SettingsStore *store) { g_store = store; }
SettingsStore *TQGlobalValue::GlobalStore() { return g_store; }
// A null path is stored as an empty text.
void TQGlobalValue::SetCachePath(const char *path) { g_cachePath = QString::fromUtf8(path ? path : ""); }
QString TQGlobalValue::GetCachePath() { return g_cachePath; }

// Saves at once when it had to write the default, so the first read of each missing key costs one
// write of the file.
QString TQGlobalValue::GetConfigValue(const QString &section, const QString &key, const QString &defaultValue)
{
    return readOrWrite(section, key, defaultValue, true);
}

// False means either no store or a failed write; only the failed write is logged.
bool TQGlobalValue::SaveGlobalConfig()
{
    if (!g_store)
        return false;
    const bool saved = g_store->Save();
    if (!saved)
        qCWarning(lcApi) << "saving global.ini failed";
    return saved;
}

// The value includes "://", because MakeHttpUrl joins it directly to the host.
QString TQGlobalValue::GetHttpScheme() { return GetConfigValue("HttpUrl", "http", "https://"); }
QString TQGlobalValue::GetHostUrl() { return GetConfigValue("HttpUrl", "HostUrl", ProductionWebHost); }
// Has to end in a slash, since the endpoint path is appended without one.
QString TQGlobalValue::GetSecondPathUrl() { return GetConfigValue("HttpUrl", "SecondPathUrl", "interface/"); }
QString TQGlobalValue::GetWsPort() { return GetConfigValue("HttpUrl", "wsPort", "8001"); }
// The path setting is read, and created if missing, for any host, although MakeWebSocketUrl uses
// it only for a self-hosted one.
QString TQGlobalValue::GetWebSocketUrl() { return MakeWebSocketUrl(GetConfigValue("HttpUrl", "WebSocketUrl", "msg/ws")); }

QString TQGlobalValue::GetVersionInfoHostUrl()
{
    // A complete address with the production host built in, so changing HostUrl does not move it.
    return GetConfigValue("HttpUrl", "VersionInfoHostUrl", QStringLiteral("https://%1/files/pc").arg(ProductionWebHost));
}

QString TQGlobalValue::GetCrashReceivers() { return GetConfigValue("HttpUrl", "crash_receivers", CrashReceivers); }
QString TQGlobalValue::GetUParameter() { return GetConfigValue("HttpParameters", "u", "p"); }
QString TQGlobalValue::GetMd5Salt() { return GetConfigValue("HttpParameters", "Md5Salt", VOREN_MD5_SALT_DEFAULT); }
QString TQGlobalValue::GetWebsocketReconnectTime() { return GetConfigValue("UserData", "WebsocketReconnectTime", "10"); }

QString TQGlobalValue::GetToken() { return plainRead("UserData", "token"); }
QString TQGlobalValue::GetUid() { return plainRead("UserData", "uid"); }

QString TQGlobalValue::GetUsername()
{
    const QString name = plainRead("UserData", "name");
    qCDebug(lcApi) << "user name:" << name;
    return name;
}

QString TQGlobalValue::GetMobile() { return plainRead("UserData", "mobile"); }
QString TQGlobalValue::GetImageUrl() { return plainRead("UserData", "imageUrl"); }

// Stores the complete base address on first use, unlike the pathUrl getters. Once the key exists,
// later changes to the host, scheme or common path no longer affect this address. The token is
// added after the read, so it never enters the settings.
QUrl TQGlobalValue::GetLectureStuendListUrl(const QString &token)
{
    const QString base = readOrWrite("url", "lecture_student_list_url", MakeHttpUrl("course/student"), true);
    // Logs the base before the token is added; the stars stand in its place.
    if (g_store)
        qCDebug(lcApi).noquote() << logredaction::RedactUrl(base) + "****";
    return withToken(base, token);
}

QUrl TQGlobalValue::GetLectureChatRoomUrl(const QString &token)
{
    // Not saved here: a default written now stays in the store's memory until something else saves
    // the file.
    const QString base = readOrWrite("url", "lecture_chat_room_url", MakeHttpUrl("course/comment"), false);
    return withToken(base, token);
}

bool TQGlobalValue::IsObsVersions() { return plainRead("General", "versions") == QLatin1String("obs"); }

// Changes the store without saving; the mark reaches the file with the next save.
void TQGlobalValue::SetObsVersions()
{
    if (g_store)
        g_store->SetString("General", "versions", "obs");
}

QString TQGlobalValue::GetHostPrefix()
{
    const QString host = GetHostUrl();
    const int dot = host.indexOf('.');
    return dot < 0 ? host : host.left(dot);
}

// Plain joining: the one slash added is the one between host and common path, so the other parts
// must bring their own.
QString TQGlobalValue::MakeHttpUrl(const QString &path)
{
    return GetHttpScheme() + GetHostUrl() + QStringLiteral("/") + GetSecondPathUrl() + path;
}

QString TQGlobalValue::MakeWebSocketUrl(const QString &path)
{
    const QString hostUrl = GetHostUrl();
    // Only the leading letters are compared, so a host such as "www2.local" also takes the
    // production branch.
    const QString first3 = hostUrl.left(3);
    // Always encrypted and with a fixed path; the path argument, the wsPort setting and the rest
    // of the host setting play no part.
    if (first3 == QLatin1String("www"))
        return QStringLiteral("wss://%1/message.plan.ws").arg(ProductionMessageHost);
    if (first3 == QLatin1String("dev") || hostUrl.left(4) == QLatin1String("test")) {
        // Keeps just the matched prefix: "dev2.local:90" becomes the name "dev" under the
        // development domain, with the fixed port 8001.
        const QString name = first3 == QLatin1String("dev") ? first3 : hostUrl.left(4);
        return QStringLiteral("%1://%2.%3:8001/message.plan.ws").arg(channelScheme(hostUrl), name, DevelopmentDomain);
    }
    // A self-hosted server. Its host setting may carry the API port; the channel has its own.
    bool hadPort = false;
    const QString host = hostWithoutPort(hostUrl, &hadPort);
    return channelScheme(host) + QStringLiteral("://") + host + QStringLiteral(":") + GetWsPort() +
           QStringLiteral("/") + path;
}

// Replaces the whole set, so a hook missing from the new one is no longer called.
void TQGlobalValue::SetClassRoomHooks(ClassRoomHooks hooks) { g_hooks = std::move(hooks); }

void TQGlobalValue::GoToClassRoom(int classId, int courseId, int planId)
{
    // Ids count from 1, so the initial 0 of the current-id holders is refused. The hook takes the
    // course id first, while this method takes the class id first; all are plain ints, so the
    // compiler would not notice a swap.
    if (courseId >= 1 && classId >= 1 && planId >= 1) {
        if (g_hooks.goToCourseList)
            g_hooks.goToCourseList(courseId, classId, planId);
        else
            qCWarning(lcApi) << "GoToClassRoom before the main frame exists; ignored";
        return;
    }
    // Without a hook to show the message box, the wrong ids go to the log instead.
    if (g_hooks.warningBox)
        g_hooks.warningBox(QStringLiteral("错误"), QStringLiteral("Id错误"));
    else
        qCWarning(lcApi) << "GoToClassRoom with an invalid id:" << classId << courseId << planId;
}

// In this and the following getters the first text is the key under which the path is kept in the
// settings file. The keys follow no common pattern, and renaming one would make a saved path be
// ignored and the default be written under the new name.
QString TQGlobalValue::GetVersionInfoUrl() { return pathUrl("VersionInfoUrl", "version/pc"); }
QString TQGlobalValue::GetLoginUrl() { return pathUrl("LoginUrl", "login"); }
QString TQGlobalValue::GetCheckBeginClassUrl() { return pathUrl("CheckBeginClassUrl", "plan/check"); }
QString TQGlobalValue::GetBeginClassUrl() { return pathUrl("BeginClassUrl", "plan/StartPlay"); }
QString TQGlobalValue::GetEndClassUrl() { return pathUrl("EndClassUrl", "plan/ClosePlay"); }
QString TQGlobalValue::GetPlayStreamUrl() { return pathUrl("PlayStreamUrl", "play/stream"); }
QString TQGlobalValue::GetCourseInfoUrl() { return pathUrl("GetCourseInfo", "course/getname"); }
QString TQGlobalValue::GetGiftListUrl() { return pathUrl("GetGiftList", "gift/getGiftList"); }
QString TQGlobalValue::GetCourseListUrl() { return pathUrl("CourseListUrl", "course/getteachercourselist"); }
QString TQGlobalValue::GetPlanListUrl() { return pathUrl("GetPlanListUrl", "course/PlanList"); }
QString TQGlobalValue::GetSendAnswerUrl() { return pathUrl("SendAnswer", "plan/sendExam"); }
QString TQGlobalValue::GetPublishAnswerUrl() { return pathUrl("PublishAnswer", "plan/publishAnswer"); }
QString TQGlobalValue::GetQuestionTypeUrl() { return pathUrl("QuestionType", "plan/questionType"); }
QString TQGlobalValue::GetQuestionIdUrl() { return pathUrl("GetQuestionId", "plan/getQuestionId"); }
QString TQGlobalValue::GetAddAnswerLogUrl() { return pathUrl("AddAnswerLog", "plan/addAnswerLog"); }
QString TQGlobalValue::GetAddQuestionLogUrl() { return pathUrl("AddQuestionLog", "plan/AddQuestionLog"); }
QString TQGlobalValue::GetMyCourselistUrl() { return pathUrl("MyCourselist", "teacher/PcCourseList"); }
QString TQGlobalValue::GetCourseNumUrl() { return pathUrl("CourseNum", "teacher/classcourselist"); }
QString TQGlobalValue::GetCourseSectionUrl() { return pathUrl("CourseSection", "teacher/plans"); }
QString TQGlobalValue::GetStudentInfoUrl() { return pathUrl("StudentInfo", "teacher/students"); }
// The default differs from that of SendAnswer only in the case of one letter, but the separate key
// lets each be redirected by itself.
QString TQGlobalValue::GetSendSurveyUrl() { return pathUrl("SendSurvey", "plan/SendExam"); }
QString TQGlobalValue::GetMymessagesUrl() { return pathUrl("MymessagesUrl", "course/Mymessages"); }
QString TQGlobalValue::GetMystudentsUrl() { return pathUrl("MystudentsUrl", "course/Mystudents"); }
// Same default path as GetLectureStuendListUrl, but rebuilt from the current host on each call and
// without a token.
QString TQGlobalValue::GetStudentListUrl() { return pathUrl("StudentList", "course/student"); }
QString TQGlobalValue::GetChatRoomUrl() { return pathUrl("ChatRoom", "course/comment"); }
QString TQGlobalValue::GetSendMessageUrl() { return pathUrl("SendMessage", "message/add"); }
QString TQGlobalValue::GetUserInfoUrl() { return pathUrl("GetUserInfo", "/user/UserBasicInfo"); }
QString TQGlobalValue::GetCopyUrl() { return pathUrl("CopyUrl", "plan/copyUrl"); }
QString TQGlobalValue::GetAnnoucementUrl() { return pathUrl("GetAnnoucement", "announcement/GetAnnouncement"); }
QString TQGlobalValue::GetDelAnnoucementUrl() { return pathUrl("DelAnnoucement", "announcement/Announcement"); }
QString TQGlobalValue::GetPlanExamUrl() { return pathUrl("GetPlanExam", "plan/getPlanExam"); }
