/*
 * Ties the parts of the server together: it builds them over one set of options and fixtures,
 * brings them up in order, and sends each HTTP request to the part that answers it. Plain and TLS
 * requests go through the same handler, which tries compressed bombs, pictures, the recorder's own
 * paths, upgrade and feed routes, and last the API routes. Answers are noted in a shared recorder
 * and logged in one line, except those to the recorder's own paths. The fixtures are empty until
 * start() loads them, so it has to succeed before requests can be served.
 */
#include "standinserver.h"

#include "compressedbodies.h"
#include "fixtures.h"
#include "httpserver.h"
#include "messagerelay.h"
#include "recorder.h"
#include "speedtestserver.h"
#include "studentscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

namespace standin {

StandinServer::StandinServer(StandinOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_fixtures(std::make_unique<Fixtures>()),
      m_recorder(new Recorder(this))
{
    // Defaults are filled in before the parts below are made, since the upgrade routes get their
    // folder as a finished string.
    if (m_options.fixturesDir.isEmpty())
        m_options.fixturesDir = defaultFixturesDir();
    if (m_options.salt.isEmpty())
        m_options.salt = QByteArrayLiteral(VOREN_STANDIN_DEFAULT_SALT);
    // The routes keep references to the fixtures and to m_options, so both must live as long as
    // they do.
    m_routes = std::make_unique<ApiRoutes>(*m_fixtures, m_options);
    m_upgrade = std::make_unique<UpgradeRoutes>(m_options.fixturesDir + QStringLiteral("/upgrade"));
    m_feed = std::make_unique<FeedRoutes>();
    m_http = new HttpServer([this](const HttpRequest &request) { return handle(request); }, this);
    m_relay = new MessageRelay(*m_fixtures, *m_recorder, m_options.wsPath, this);
    m_speedTest = new SpeedTestServer(this);
}

StandinServer::~StandinServer() = default;

const QString StandinServer::ImagesPrefix = QStringLiteral("/images/");

QDate StandinServer::today() const { return m_fixtures->today(); }

QString StandinServer::defaultFixturesDir() { return QStringLiteral(VOREN_STANDIN_FIXTURES_DIR); }

// Brings the parts up in the order they depend on each other: fixtures, quiz routes, ports, base
// URLs, state file and then the script. The first failure returns false with the reason in *error;
// the steps done before it are not undone.
bool StandinServer::start(QString *error)
{
    if (!m_fixtures->load(m_options.fixturesDir, error))
        return false;
    const auto toChannel = [this](const QString &token, const QJsonObject &message) { m_relay->postAs(token, message); };
    if (!m_routes->addQuizRoutes(toChannel, error))
        return false;
    if (!m_http->listen(QHostAddress::LocalHost, m_options.httpPort)) {
        *error = QStringLiteral("HTTP port %1: %2").arg(m_options.httpPort).arg(m_http->errorString());
        return false;
    }
    if (!m_relay->listen(QHostAddress::LocalHost, m_options.wsPort)) {
        *error = QStringLiteral("websocket port %1: %2").arg(m_options.wsPort).arg(m_relay->errorString());
        return false;
    }
    if (!m_speedTest->start(SpeedTestServer::defaultCertificateFile(), SpeedTestServer::defaultKeyFile(),
                            m_options.speedTestPort, error))
        return false;
    m_speedTest->setRate(m_options.speedTestRate);
    // baseUrl() asks the HTTP server for its port rather than the options, so the addresses are
    // handed out after it listens.
    m_routes->setBaseUrl(baseUrl());
    m_upgrade->setBaseUrl(baseUrl());
    m_feed->setBaseUrl(baseUrl());
    m_relay->setBaseUrl(baseUrl());
    if (!m_options.stateFile.isEmpty() && !m_relay->setStateFile(m_options.stateFile, error))
        return false;
    if (!m_options.studentsScript.isEmpty()) {
        m_script = new StudentScript(*m_relay, *m_fixtures, this);
        if (!m_script->loadFile(m_options.studentsScript, error))
            return false;
        // Connected before start(), so that no step is missed even if the script reports one at
        // once.
        connect(m_script, &StudentScript::stepDone, this, [](int index, const QString &description) {
            QTextStream(stdout) << "script step " << index << ": " << description << Qt::endl;
        });
        connect(m_script, &StudentScript::finished, this, [] { QTextStream(stdout) << "script finished" << Qt::endl; });
        m_script->start();
    }
    return true;
}

// Adds a second HTTP server with the same handler behind TLS. Call it after start(), which sets
// the feed's base URL to the plain address and would otherwise undo the switch made at the end
// here.
bool StandinServer::startTls(const QString &certificateFile, const QString &keyFile, quint16 port, QString *error)
{
    QFile certificate(certificateFile), key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the TLS certificate or key");
        return false;
    }
    const QSslCertificate cert(certificate.readAll(), QSsl::Pem);
    const QSslKey privateKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    if (cert.isNull() || privateKey.isNull()) {
        *error = QStringLiteral("the TLS certificate or key is not PEM");
        return false;
    }
    m_https = new HttpServer([this](const HttpRequest &request) { return handle(request); }, this);
    m_https->setTls(cert, privateKey);
    if (!m_https->listen(QHostAddress::LocalHost, port)) {
        *error = QStringLiteral("TLS port %1: %2").arg(port).arg(m_https->errorString());
        return false;
    }
    // The feed alone moves to the https address; the other routes keep handing out the plain one.
    m_feed->setBaseUrl(tlsBaseUrl());
    return true;
}

// Gives 0 as long as startTls() has not made the server.
quint16 StandinServer::tlsPort() const { return m_https ? m_https->port() : 0; }
QString StandinServer::tlsBaseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(tlsPort()); }

quint16 StandinServer::httpPort() const { return m_http->port(); }
quint16 StandinServer::wsPort() const { return m_relay->port(); }
// The plain address, which serveFile() also writes into files requested over TLS.
QString StandinServer::baseUrl() const { return QStringLiteral("http://") + hostUrl(); }
QString StandinServer::speedTestHost() const { return m_speedTest->host(); }
QString StandinServer::hostUrl() const { return QStringLiteral("127.0.0.1:%1").arg(httpPort()); }

HttpResponse StandinServer::serveFile(const QString &requested) const
{
    // The pictures the replies point at. A name that leaves its tree (.., links) is not found.
    // Repeated slashes count as one, as web servers take them (a host ending in "/" joined with
    // "/" + a path).
    QString path = requested;
    // One pass can leave a double slash behind, as "////" becomes "//", hence the loop.
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    // The first part of the path names the tree and the rest the file in it:
    // "/images/avatar/a.png" gives "images" and "avatar/a.png".
    const QString tree = path.section(QLatin1Char('/'), 1, 1);
    // Canonical paths have links and ".." resolved and are empty when nothing exists there, so the
    // comparison below is between real places on disk.
    const QString root = QFileInfo(m_fixtures->treeDir(tree)).canonicalFilePath();
    const QString relative = path.section(QLatin1Char('/'), 2);
    const QString target = QFileInfo(QDir(root).filePath(relative)).canonicalFilePath();
    HttpResponse response;
    QFile file(target);
    // The slash after the root keeps a neighbour such as "images2" from passing as "images". The
    // root must not be empty, since the prefix would then be a bare "/", which every absolute path
    // starts with.
    if (root.isEmpty() || relative.isEmpty() || !target.startsWith(root + QLatin1Char('/')) || !QFileInfo(target).isFile() ||
        !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        response.contentType = "text/plain; charset=utf-8";
        response.body = "not found";
        return response;
    }
    response.body = file.readAll();
    const QString suffix = QFileInfo(target).suffix();
    if (suffix == QLatin1String("json") || suffix == QLatin1String("txt") || suffix == QLatin1String("sha1")) {
        response.contentType = suffix == QLatin1String("json") ? "application/json; charset=utf-8" : "text/plain; charset=utf-8";
        // Text files may hold {base} where an address belongs; it is filled in on each request
        // because the port can differ from run to run.
        response.body.replace("{base}", baseUrl().toUtf8());
    } else {
        response.contentType = suffix == QLatin1String("png") ? "image/png" : "application/octet-stream";
    }
    return response;
}

// An empty body means that the path is not on the list, and handle() goes on to the normal answer.
HttpResponse StandinServer::bombAnswer(const HttpRequest &request)
{
    const QString prefix = QLatin1Char('/') + m_options.secondPath;
    // API paths lose their prefix and others stay whole, as the options list them:
    // "/interface/course/student" becomes "course/student", while "/images/avatar/30001-small.png"
    // is kept.
    const QString path = request.path.startsWith(prefix) ? request.path.mid(prefix.size()) : request.path;
    HttpResponse response;
    if (!m_options.bombPaths.contains(path))
        return response;
    const Packing packing = m_options.bombAsDeflate ? Packing::Zlib : Packing::Gzip;
    // Made on first use and kept, which works because the packing is the same for every listed
    // path. The shift needs 64 bits: 4 << 30 is 4294967296, too large for an int.
    if (m_bomb.isEmpty())
        m_bomb = compressedBomb(qint64(4) << 30, packing);
    response.body = m_bomb;
    response.headers = encodingHeader(packing);
    // Labelled as a picture so that the client takes it for the one it asked for.
    if (request.path.startsWith(ImagesPrefix))
        response.contentType = "image/png";
    m_recorder->addRequest({{"path", path}, {"method", request.method}, {"code", 200}, {"bomb", true}});
    QTextStream(stdout) << request.method << ' ' << path << " -> a compressed bomb" << Qt::endl;
    return response;
}

HttpResponse StandinServer::handle(const HttpRequest &request)
{
    // Comes first, so a listed path gets the bomb even where a picture or a route would answer.
    if (!m_options.bombPaths.isEmpty()) {
        const HttpResponse bomb = bombAnswer(request);
        if (!bomb.body.isEmpty())
            return bomb;
    }
    // Pictures are answered for GET; any other method on these paths falls through to the routes.
    if (request.method == QLatin1String("GET") && request.path.startsWith(ImagesPrefix)) {
        const HttpResponse response = serveFile(request.path);
        m_recorder->addRequest({{"path", request.path}, {"method", request.method}, {"query", request.query},
                                {"code", response.status}});
        QTextStream(stdout) << "GET " << request.path << " -> " << response.status << Qt::endl;
        return response;
    }
    // Reading or clearing the record is not itself recorded, so a test sees just the client's
    // requests.
    if (request.path == QLatin1String("/__recorded") && request.method == QLatin1String("GET"))
        return HttpResponse::json(QJsonDocument(m_recorder->toJson()).toJson(QJsonDocument::Compact));
    if (request.path == QLatin1String("/__clear") && request.method == QLatin1String("POST")) {
        m_recorder->clear();
        return HttpResponse::json("{}");
    }
    QJsonObject record;
    // The upgrade routes are asked first, then the feed; whatever neither claims goes to the API
    // routes, unknown paths included. The chosen one fills the record that the log line and the
    // recorder use.
    const HttpResponse response = m_upgrade->matches(request) ? m_upgrade->handle(request, &record)
                                  : m_feed->matches(request)  ? m_feed->handle(request, &record)
                                                              : m_routes->handle(request, &record);
    // One line per request; bodies stay out of the log since they carry tokens and passwords.
    QTextStream(stdout) << request.method << ' ' << record.value("path").toString() << " -> "
                        << record.value("code").toInt() << ' ' << record.value("errMsg").toString() << Qt::endl;
    m_recorder->addRequest(record);
    return response;
}

} // namespace standin
