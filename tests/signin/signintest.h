/*
 * Lets the sign-in tests run without the desktop's secret store or a remote server.
 * FakePasswordStore keeps passwords in a map that a test can fill and inspect, while ServerAndIni
 * starts a local server and then points a configuration at it, handing the same Salt to both. The
 * free functions look at what is left on disk: JSON content and permission bits.
 */
#pragma once
// Shared pieces of the sign-in tests: a secret store double, and a private profile with a global
// configuration pointed at an in-process stand-in server.

#include "apitestconfig.h"

#include <frame/signin/passwordstore.h>
#include <recorder.h>
#include <standinserver.h>
#include <testsupport.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTest>

#include <memory>

namespace signintest {

const QString DemoName = QStringLiteral("demo");
const QString DemoPassword = QStringLiteral("demo-pass-2024");
const QString DemoToken = QStringLiteral("6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1");
const QString StudentName = QStringLiteral("student01");
const QString StudentPassword = QStringLiteral("student-pass-2024");
const QString StudentToken = QStringLiteral("0b5e7f21c4d84a6b9e3f1a2c5d7e8f90");
const QString Salt = QStringLiteral("ab1234567");
const QString RtmpUrl = QStringLiteral("rtmp://127.0.0.1:19350/live");

class FakePasswordStore : public PasswordStore {
public:
    explicit FakePasswordStore(bool available = true) : available(available) {}
    bool isAvailable() override { return available; }
    // An unknown account and an unavailable store both give an empty string, so a test that must
    // tell them apart looks at entries.
    QString read(const QString &account) override { return available ? entries.value(account) : QString(); }
    bool write(const QString &account, const QString &password) override
    {
        if (!available)
            return false;
        entries.insert(account, password);
        return true;
    }
    bool remove(const QString &account) override
    {
        // Removing an account that is not there still counts as success; the result depends on
        // availability alone.
        entries.remove(account);
        return available;
    }

    bool available;
    QMap<QString, QString> entries;
};

// A stand-in server on free loopback ports and a global.ini of its own pointed at it.
class ServerAndIni {
public:
    bool start()
    {
        standin::StandinOptions options;
        options.salt = Salt.toUtf8();
        options.rtmpUrl = RtmpUrl;
        server = std::make_unique<standin::StandinServer>(options);
        QString error;
        if (!server->start(&error)) {
            qWarning() << "stand-in server:" << error;
            return false;
        }
        ini = std::make_unique<TempGlobalIni>();
        // Comes after the server's start, because the ports are free ones picked at run time.
        ini->pointAt(server->hostUrl(), server->wsPort(), Salt);
        return true;
    }
    // Needs an earlier start(), since server is null until then.
    int loginRequests() const { return server->recorder().requestsTo(QStringLiteral("login")).size(); }

    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<TempGlobalIni> ini;
};

inline QJsonObject readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    // Malformed text, or a top level that is not an object, such as [1], gives an empty object
    // just like a file that cannot be opened.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Mode 0600, to be compared with modeOf(), which masks out the repeated user bits that would spoil
// an exact match.
inline QFile::Permissions ownerOnly() { return QFile::ReadOwner | QFile::WriteOwner; }

// Permission bits for user, group and others (Qt repeats the owner's bits as ReadUser...).
inline QFile::Permissions modeOf(const QString &path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                       | QFile::WriteOther | QFile::ExeOther);
}

} // namespace signintest
