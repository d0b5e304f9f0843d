#pragma once
// The lesson of the lecture tests on an in-process stand-in server: the demo teacher's fixtures and
// the client's global configuration signed in against it. Needs no engine and no display.

#include <recorder.h>
#include <standinserver.h>

#include <api/settingsstore.h>
#include <api/tqglobalvalue.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace lecturetest {

const QString Token = QStringLiteral("6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1");   // the demo teacher of the fixtures
const QString Uid = QStringLiteral("10001");
const QString StreamKey = QStringLiteral("demo-10001-live");
constexpr int CourseId = 101;
constexpr int ClassId = 201;
constexpr int PlanId = 501;
constexpr int UnknownPlanId = 999;   // the stand-in refuses it

// Starts the stand-in on free loopback ports and signs the client's global.ini in as the demo
// teacher against it; `studentsScript` names students it plays on the channel (optional). False
// with the reason in error.
inline bool StartStandin(std::unique_ptr<standin::StandinServer> &server, const QString &rtmpUrl, QString *error,
                         const QString &studentsScript = QString())
{
    standin::StandinOptions options;
    options.rtmpUrl = rtmpUrl;
    options.studentsScript = studentsScript;
    server = std::make_unique<standin::StandinServer>(options);
    if (!server->start(error))
        return false;
    SettingsStore *global = TQGlobalValue::GlobalStore();
    if (!global) {
        *error = QStringLiteral("no global configuration");
        return false;
    }
    global->SetString("HttpUrl", "http", "http://");
    global->SetString("HttpUrl", "HostUrl", server->hostUrl().toUtf8().constData());
    global->SetString("HttpUrl", "wsPort", QByteArray::number(server->wsPort()).constData());
    global->SetString("UserData", "token", Token.toUtf8().constData());
    global->SetString("UserData", "uid", Uid.toUtf8().constData());
    return true;
}

// Paths of the API requests the stand-in received, in order.
inline QStringList RequestPaths(standin::StandinServer &server)
{
    QStringList paths;
    for (const QJsonValue &record : server.recorder().requests())
        paths << record.toObject().value("path").toString();
    return paths;
}

} // namespace lecturetest
