#pragma once
// The local stand-in of the maker's servers: the signed JSON API (and its pages) over HTTP on one
// loopback port, the message channel over websockets on another, fixtures from JSON files, and a
// record of everything received. Runs in the owner's thread (a program of its own, or in a test).

#include "routes.h"
#include "feedroutes.h"
#include "upgraderoutes.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <memory>

namespace standin {

class Fixtures;
class HttpServer;
class MessageRelay;
class Recorder;
class SpeedTestServer;
class StudentScript;

class StandinServer : public QObject {
    Q_OBJECT
public:
    explicit StandinServer(StandinOptions options, QObject *parent = nullptr);
    ~StandinServer() override;

    // Loads the fixtures and binds both ports on 127.0.0.1 (port 0 picks a free one); then loads
    // the channel's state file and starts the students' script, when the options name them.
    bool start(QString *error);
    quint16 httpPort() const;
    quint16 wsPort() const;
    QString baseUrl() const;                 // http://127.0.0.1:<httpPort>
    QString hostUrl() const;                 // 127.0.0.1:<httpPort>, as the client's HostUrl
    QStringList apiPaths() const { return m_routes->jsonPaths(); }   // API paths answered with JSON
    Recorder &recorder() { return *m_recorder; }
    MessageRelay &relay() { return *m_relay; }
    UpgradeRoutes &upgrade() { return *m_upgrade; }
    ApiRoutes &routes() { return *m_routes; }
    SpeedTestServer &speedTest() { return *m_speedTest; }
    QString speedTestHost() const;           // 127.0.0.1:<port>, as the client's SpeedTest/Host
    // A second port that speaks TLS with the certificate and key (PEM files) and serves the same
    // routes; the update feed and the log upload are meant to be reached there.
    bool startTls(const QString &certificateFile, const QString &keyFile, quint16 port, QString *error);
    quint16 tlsPort() const;
    QString tlsBaseUrl() const;              // https://127.0.0.1:<tlsPort>
    const StandinOptions &options() const { return m_options; }
    const Fixtures &fixtures() const { return *m_fixtures; }
    QDate today() const;   // the day the lesson dates were resolved against, once started

    static QString defaultFixturesDir();
    static const QString ImagesPrefix;   // avatars, course and question pictures (GET)

private:
    HttpResponse handle(const HttpRequest &request);
    HttpResponse serveFile(const QString &path) const;
    // The bomb of the options for a request to one of its paths; an empty body for others.
    HttpResponse bombAnswer(const HttpRequest &request);

    StandinOptions m_options;
    QByteArray m_bomb;   // made on first use
    std::unique_ptr<Fixtures> m_fixtures;
    std::unique_ptr<ApiRoutes> m_routes;
    std::unique_ptr<UpgradeRoutes> m_upgrade;
    Recorder *m_recorder;
    HttpServer *m_http;
    HttpServer *m_https = nullptr;
    std::unique_ptr<FeedRoutes> m_feed;
    MessageRelay *m_relay;
    SpeedTestServer *m_speedTest;
    StudentScript *m_script = nullptr;
};

} // namespace standin
