#pragma once
// Global values over "ze-vovizi/global.ini": server addresses and API paths (each with a default
// that is written back the first time it is missing), the signing parameters, the signed-in
// user's data and the message server's address. Static only; GUI thread only. Nothing is cached:
// every getter reads the configuration again, so edits take effect with the next request.

#include <QString>
#include <QUrl>

#include <functional>

class SettingsStore;
struct config_data;
typedef struct config_data config_t;

class TQGlobalValue {
public:
    TQGlobalValue() = delete;

    // The store the values are read from and written to; not owned, null for none.
    static void SetGlobalStore(SettingsStore *store);
    static SettingsStore *GlobalStore();
    // global.ini as the media library's configuration file, made the store (defined in
    // voren_apiconfig): not owned; the application object closes it.
    static void SetGlobalConfig(config_t *config);
    static config_t *GetGlobalConfig();
    static void SetCachePath(const char *path);
    static QString GetCachePath();

    // Get-with-default: a missing key gets the default written and the file saved at once; a
    // present (even empty) value is returned as it stands; without a configuration the default.
    static QString GetConfigValue(const QString &section, const QString &key, const QString &defaultValue);

    // Server and signing values.
    static QString GetHttpScheme();
    static QString GetHostUrl();
    static QString GetSecondPathUrl();
    static QString GetWsPort();
    static QString GetWebSocketUrl();            // the full message-channel address
    static QString GetVersionInfoHostUrl();
    static QString GetCrashReceivers();
    static QString GetUParameter();
    static QString GetMd5Salt();                 // never log it
    static QString GetWebsocketReconnectTime();

    // The signed-in user (written by the login); null when missing.
    static QString GetToken();
    static QString GetUid();
    static QString GetUsername();
    static QString GetMobile();
    static QString GetImageUrl();

    // Lesson pages: the stored base address with the current token appended (URL-encoded).
    static QUrl GetLectureStuendListUrl(const QString &token);
    static QUrl GetLectureChatRoomUrl(const QString &token);

    static bool IsObsVersions();
    static void SetObsVersions();

    static QString GetHostPrefix();
    static QString MakeHttpUrl(const QString &path);
    static QString MakeWebSocketUrl(const QString &path);

    // Opens a lesson's classroom, or refuses ids below 1 with the "Id错误" box.
    static void GoToClassRoom(int classId, int courseId, int planId);

    // The main frame and the message box live in later subsystems; the application installs them.
    struct ClassRoomHooks {
        std::function<void(int courseId, int classId, int planId)> goToCourseList;
        std::function<void(const QString &title, const QString &text)> warningBox;
    };
    static void SetClassRoomHooks(ClassRoomHooks hooks);

    // API paths: full request URLs.
    static QString GetVersionInfoUrl();
    static QString GetLoginUrl();
    static QString GetCheckBeginClassUrl();
    static QString GetBeginClassUrl();
    static QString GetEndClassUrl();
    static QString GetPlayStreamUrl();
    static QString GetCourseInfoUrl();
    static QString GetGiftListUrl();
    static QString GetCourseListUrl();
    static QString GetPlanListUrl();
    static QString GetSendAnswerUrl();
    static QString GetPublishAnswerUrl();
    static QString GetQuestionTypeUrl();
    static QString GetQuestionIdUrl();
    static QString GetAddAnswerLogUrl();
    static QString GetAddQuestionLogUrl();
    static QString GetMyCourselistUrl();
    static QString GetCourseNumUrl();
    static QString GetCourseSectionUrl();
    static QString GetStudentInfoUrl();
    static QString GetSendSurveyUrl();
    static QString GetMymessagesUrl();
    static QString GetMystudentsUrl();
    static QString GetStudentListUrl();
    static QString GetChatRoomUrl();
    static QString GetSendMessageUrl();
    static QString GetUserInfoUrl();
    static QString GetCopyUrl();
    static QString GetAnnoucementUrl();
    static QString GetDelAnnoucementUrl();
    static QString GetPlanExamUrl();

    // Saves global.ini owner-only and by replacement, since it holds the user's token.
    static bool SaveGlobalConfig();
};
