// The engine's update check and log upload. The feed and upload host is the setting
// HttpUrl/UpdateHost of global.ini (an https address); HttpUrl/UpdateCaFile may name the CA bundle
// of a self-hosted endpoint.
#include "engine/obsbasic.h"

#include "engine/remotetextthread.h"

#include <api/logredaction.h>
#include <platform/configfiles.h>
#include <shell/configpath.h>
#include <shell/logfiles.h>
#include <shell/obsapp.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <obs.h>
#include <util/platform.h>

namespace {
constexpr uint32_t FirstCheckedVersion = 0xB0003;   // libobs 0.11.3
constexpr int64_t CheckIntervalS = 4 * 24 * 60 * 60;
const char *const FeedPath = "/obs2_update/basic.json";
const char *const UploadPath = "/gists";

config_t *GlobalConfig()
{
    OBSApp *app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

// The configured https host, or empty: nothing is sent anywhere else.
QString UpdateHost()
{
    config_t *config = GlobalConfig();
    const char *host = config ? config_get_string(config, "HttpUrl", "UpdateHost") : nullptr;
    const QUrl url(QString::fromUtf8(host ? host : ""));
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QString();
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

std::string CaFile()
{
    config_t *config = GlobalConfig();
    const char *file = config ? config_get_string(config, "HttpUrl", "UpdateCaFile") : nullptr;
    return file ? file : "";
}

// A JSON string literal of the text.
QByteArray JsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A name of the logs folder only: no separators, no climbing.
bool IsPlainName(const char *name)
{
    const QString text = QString::fromUtf8(name ? name : "");
    return !text.isEmpty() && !text.contains('/') && !text.contains('\\') && text != QLatin1String(".") &&
           text != QLatin1String("..");
}
} // namespace

char *ReadLogFile(const char *log)
{
    char logDir[512];
    if (GetConfigPath(logDir, sizeof(logDir), "ze-vovizi/logs") <= 0)
        return nullptr;
    if (!IsPlainName(log)) {
        blog(LOG_WARNING, "Not a log file name: refused");
        return nullptr;
    }
    const std::string path = std::string(logDir) + "/" + log;
    // A log grows past any configuration file's size; the bound only keeps memory in reason.
    const platform::FileContent file = platform::ReadConfigFile(path, 64 * 1024 * 1024);
    if (file.access != platform::FileAccess::Done) {
        blog(LOG_WARNING, "Failed to read log file %s", path.c_str());
        return nullptr;
    }
    return bstrdup_n(file.content.constData(), size_t(file.content.size()));
}

bool OBSBasic::UpdateCheckDue(uint32_t lastVersion, int64_t lastCheck, int64_t now)
{
    if (lastVersion < FirstCheckedVersion)
        lastCheck = 0;
    return now - lastCheck > CheckIntervalS;
}

void OBSBasic::CheckUpdatesIfDue()
{
    config_t *config = GlobalConfig();
    if (!config)
        return;
    const int64_t lastCheck = config_get_int(config, "General", "LastUpdateCheck");
    const uint32_t lastVersion = uint32_t(config_get_int(config, "General", "LastVersion"));
    if (lastVersion < FirstCheckedVersion)
        config_set_int(config, "General", "LastUpdateCheck", 0);
    if (UpdateCheckDue(lastVersion, lastCheck, QDateTime::currentSecsSinceEpoch()))
        StartUpdateCheck();
}

void OBSBasic::StartAfter(QPointer<QThread> &slot, RemoteTextThread *thread)
{
    // The earlier transfer still reports its own result; this one waits for it on its own thread,
    // and the earlier one is deleted only once this one is done with it.
    QThread *previous = slot.data();
    slot = thread;
    if (previous) {
        thread->SetPrevious(previous);
        connect(thread, &QThread::finished, previous, &QObject::deleteLater);
    }
    thread->start();
}

void OBSBasic::StartUpdateCheck()
{
    emit CheckForUpdatesStart();
    const QString host = UpdateHost();
    config_t *config = GlobalConfig();
    if (config) {
        // Stored now, so that a later call within the interval starts nothing.
        config_set_int(config, "General", "LastUpdateCheck", QDateTime::currentSecsSinceEpoch());
        config_set_int(config, "General", "LastVersion", LIBOBS_API_VER);
        platform::SaveConfigFile(config);
    }
    if (host.isEmpty()) {
        emit CheckForUpdatesFinish(QString(), QStringLiteral("no update host is configured"));
        return;
    }
    auto *thread = new RemoteTextThread((host + FeedPath).toStdString());
    thread->setParent(this);
    thread->SetCaFile(CaFile());
    connect(thread, &RemoteTextThread::Result, this, &OBSBasic::CheckForUpdatesFinish);
    StartAfter(updateThread, thread);
}

void OBSBasic::UploadLogFile(const char *file)
{
    char *text = ReadLogFile(file);
    if (!text || !*text) {
        bfree(text);
        return;
    }
    // The log is masked when written; mask again what looks like a secret before it leaves.
    const QByteArray masked = logredaction::RedactJson(QByteArray(text));
    bfree(text);

    emit UploadLogStart();
    // Written by hand: the members go in this order, which libobs's and Qt's JSON writers reorder.
    const std::string description = "OBS " + (GetApp() ? GetApp()->GetVersionText() : std::string()) +
                                    " log file uploaded at " + CurrentDateTimeText();
    const QByteArray body = "{\"description\":" + JsonString(QString::fromStdString(description)) +
                            ",\"public\":false,\"files\":{" + JsonString(QString::fromUtf8(file)) +
                            ":{\"content\":" + JsonString(QString::fromUtf8(masked)) + "}}}";
    if (!QJsonDocument::fromJson(body).isObject()) {
        blog(LOG_ERROR, "Failed to get JSON data for log upload");
        return;
    }

    const QString host = UpdateHost();
    if (host.isEmpty()) {
        emit UploadLogFinish(QString(), QStringLiteral("no upload host is configured"));
        return;
    }
    auto *thread = new RemoteTextThread((host + UploadPath).toStdString(), "application/json", body.toStdString());
    thread->setParent(this);
    thread->SetCaFile(CaFile());
    connect(thread, &RemoteTextThread::Result, this, &OBSBasic::UploadLogFinish);
    StartAfter(uploadThread, thread);
}
