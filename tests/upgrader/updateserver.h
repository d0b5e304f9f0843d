#pragma once
// The stand-in server program for the whole-client upgrade tests, on fixed free ports, pointed at
// the profile's global.ini; its update tree is chosen by upgradeArgs ("--upgrade-variant …",
// "--upgrade-dir …").

#include <testsupport.h>

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QtTest>

class UpdateServer {
public:
    UpdateServer(const testsupport::TempProfile &profile, const QStringList &upgradeArgs)
        : m_port(testsupport::freeLoopbackPort()),
          m_daemon(testsupport::binPath("standin-server"),
                   QStringList{"--port", QString::number(m_port), "--ws-port", QString::number(testsupport::freeLoopbackPort()),
                               "--configure-client", profile.appConfigPath("global.ini")} +
                       upgradeArgs),
          m_ini(profile.appConfigPath("global.ini"))
    {
        QDir().mkpath(profile.appConfigPath(""));
    }
    // True once the server listens and has written the client's configuration (it does so when
    // both of its ports listen); a client started before that would find no server to ask.
    bool start()
    {
        if (!m_daemon.start(m_port))
            return false;
        return QTest::qWaitFor([this] { return testsupport::readFile(m_ini).contains("VersionInfoHostUrl"); }, 10000);
    }
    QString base() const { return QString("http://127.0.0.1:%1/files/pc").arg(m_port); }
    // Paths of the requests received so far (the update tree's GETs and the API's POSTs).
    QStringList paths()
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/__recorded").arg(m_port))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QStringList result;
        for (const QJsonValue &record : QJsonDocument::fromJson(reply->readAll()).object().value("requests").toArray())
            result << record.toObject().value("path").toString();
        reply->deleteLater();
        return result;
    }

private:
    quint16 m_port;
    testsupport::Daemon m_daemon;
    QString m_ini;
};
