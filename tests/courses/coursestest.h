#pragma once
// Shared by the course tests: the in-process stand-in server with a private global.ini pointed at
// it and signed in as the demo teacher (uid 10001, the lecturer of the fixture courses).

#include <apitestconfig.h>

#include <recorder.h>
#include <standinserver.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace coursestest {

constexpr const char *Salt = "qa7315902";
constexpr const char *Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
constexpr const char *TeacherUid = "10001";

struct Server {
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<TempGlobalIni> ini;

    // `fixturesDir`: the stand-in's fixture folder, when not its own (a copy a test adds files to).
    bool start(QString *error, const QString &fixturesDir = QString())
    {
        standin::StandinOptions options;
        options.salt = Salt;
        options.fixturesDir = fixturesDir;
        server = std::make_unique<standin::StandinServer>(options);
        if (!server->start(error))
            return false;
        ini = std::make_unique<TempGlobalIni>();
        ini->pointAt(server->hostUrl(), server->wsPort(), Salt);
        ini->signIn(Token, TeacherUid);
        return true;
    }
    QJsonArray requestsTo(const QString &path) const { return server->recorder().requestsTo(path); }
    QJsonObject lastParams(const QString &path) const
    {
        const QJsonArray records = requestsTo(path);
        return records.isEmpty() ? QJsonObject() : records.last().toObject().value("params").toObject();
    }
    void clear() { server->recorder().clear(); }
    // The day the fixtures' lessons were placed on; the clock may have passed midnight since.
    QDate today() const { return server->today(); }
};

} // namespace coursestest
