// standin-server: the local stand-in of the maker's servers for running and testing the client.

#include "standinserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <util/config-file.h>

#include <sys/stat.h>

namespace {

// Points a client's global.ini at this server (HttpUrl host, scheme, ports, salt).
bool configureClient(const QString &path, const standin::StandinServer &server, QString *error)
{
    const mode_t previous = umask(077);
    config_t *config = nullptr;
    int result = config_open(&config, QFile::encodeName(path).constData(), CONFIG_OPEN_ALWAYS);
    if (result == CONFIG_SUCCESS) {
        config_set_string(config, "HttpUrl", "http", "http://");
        config_set_string(config, "HttpUrl", "HostUrl", server.hostUrl().toUtf8().constData());
        config_set_string(config, "HttpUrl", "SecondPathUrl", server.options().secondPath.toUtf8().constData());
        config_set_string(config, "HttpUrl", "wsPort", QByteArray::number(server.wsPort()).constData());
        config_set_string(config, "HttpUrl", "WebSocketUrl", server.options().wsPath.toUtf8().constData());
        config_set_string(config, "HttpParameters", "Md5Salt", server.options().salt.constData());
        result = config_save_safe(config, "tmp", nullptr);
        config_close(config);
    }
    umask(previous);
    if (result != CONFIG_SUCCESS)
        *error = QStringLiteral("cannot write %1 (%2)").arg(path).arg(result);
    return result == CONFIG_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("standin-server");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Local stand-in of the maker's servers. Binds 127.0.0.1 only.\n"
        "HTTP: POST /interface/<path> with the signed JSON envelope; every path of the client's request\n"
        "catalogue and message API is answered from the fixtures. Requests that accept text/html get pages.\n"
        "Websocket: ws://127.0.0.1:<ws-port>/msg/ws relays binary frames between the connections of a\n"
        "lesson (join with ?plan_id=N or by sending a frame with that plan_id).\n"
        "Record: GET /__recorded returns {\"requests\":[...],\"frames\":[...]} of everything received;\n"
        "POST /__clear empties it. The record holds tokens: it is for tests on this machine only.\n"
        "On start it prints \"http-port=N\" and \"ws-port=N\" lines.");
    parser.addHelpOption();
    parser.addOptions({
        {"port", "HTTP port (0: pick a free one).", "port", "0"},
        {"ws-port", "Message-channel websocket port (0: pick a free one).", "port", "0"},
        {"rtmp-url", "Stream ingest handed out at sign-in.", "url", "rtmp://127.0.0.1:1935/live"},
        {"fixtures", "Folder of the fixture JSON files.", "dir", standin::StandinServer::defaultFixturesDir()},
        {"salt-file", "File holding the request signing salt (default: the build's salt).", "file"},
        {"configure-client", "Point this global.ini at the server once it runs.", "global.ini"},
    });
    parser.process(app);

    standin::StandinOptions options;
    options.httpPort = static_cast<quint16>(parser.value("port").toUInt());
    options.wsPort = static_cast<quint16>(parser.value("ws-port").toUInt());
    options.rtmpUrl = parser.value("rtmp-url");
    options.fixturesDir = parser.value("fixtures");
    if (parser.isSet("salt-file")) {
        QFile file(parser.value("salt-file"));
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read the salt file" << Qt::endl;
            return 1;
        }
        options.salt = file.readAll().trimmed();
    }

    standin::StandinServer server(options);
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "standin-server: " << error << Qt::endl;
        return 1;
    }
    if (parser.isSet("configure-client") && !configureClient(parser.value("configure-client"), server, &error)) {
        QTextStream(stderr) << "standin-server: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "http-port=" << server.httpPort() << "\nws-port=" << server.wsPort() << Qt::endl;
    return app.exec();
}
