// standin-server: the local stand-in of the maker's servers for running and testing the client.

#include "clientconfig.h"
#include "speedtestserver.h"
#include "standinserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

// The order of the steps matters: the options are read, the server is built from them, the update
// tree is chosen, the listeners start, the client is pointed at the server and the ports are
// printed. A step that fails prints its reason to stderr and returns 1 before the event loop runs,
// so a script can tell a failed start by the exit code.
int main(int argc, char **argv)
{
    // Comes before the parser and the server: process(app) reads its arguments, and Qt's sockets
    // need it for their events.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("standin-server");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Local stand-in of the maker's servers. Binds 127.0.0.1 only.\n"
        "HTTP: POST /interface/<path> with the signed JSON envelope; every path of the client's request\n"
        "catalogue and message API is answered from the fixtures. Requests that accept text/html get pages.\n"
        "Websocket: ws://127.0.0.1:<ws-port>/msg/ws is the lessons' message channel: a binary poll\n"
        "request {\"MessageType\":\"get\",\"PlanId\":N,\"UserIdFrom\":U,\"UserFlagFrom\":\"<5 token chars>\",\n"
        "\"StartTextId\":0,\"TextLimit\":-1,\"StartSignalId\":0,\"StartGoodId\":0} joins lesson N and is answered\n"
        "with a text frame holding the lesson's entries; later entries are pushed as they happen. Binary\n"
        "class messages (plan_id, user_from_id, user_from_token, message_type, type, content...) become\n"
        "entries of their lesson; refused ones get {\"value\":0,\"info\":{...}}. \"{}\" is the heartbeat.\n"
        "--students-script plays students (online, hand, chat, good, flower, answer, mic, offline), each\n"
        "over its own connection, from a JSON file: {\"plan\":501,\"start\":\"teacher\"|\"now\",\n"
        "\"steps\":[{\"wait_ms\":300,\"uid\":\"30001\",\"do\":\"online\"},{\"uid\":\"30001\",\"do\":\"chat\",\"text\":\"hi\"}]}\n"
        "GET /files/pc/version_info.json, logs/<version>.txt, hash/<v>.sha1, data/<v>/<file>: the update server's\n"
        "files, from the fixtures' files folder (the client's HttpUrl/VersionInfoHostUrl is .../files/pc).\n"
        "Record: GET /__recorded returns {\"requests\":[...],\"frames\":[...]} of everything received;\n"
        "POST /__clear empties it. The record holds tokens: it is for tests on this machine only.\n"
        "Update server: GET /files/pc/version_info.json, hash/<v>.sha1, data/<v>/<file>, logs/<v>.txt.\n"
        "Speed test (HTTPS, the build's test certificate): POST /assets/speedtest/speedtest/upload.php takes a body,\n"
        "GET /assets/speedtest/speedtest/random2000x2000.jpg serves a picture of a few megabytes.\n"
        "On start it prints \"http-port=N\", \"ws-port=N\", \"speedtest-port=N\" and \"today=yyyy-MM-dd\" (the day the\n"
        "fixtures' lesson dates were resolved against) lines.");
    parser.addHelpOption();
    // Defaults are text and are parsed below. An option without a default yields an empty string
    // when it is absent, so the code tests isSet() where absence must differ from an empty value.
    parser.addOptions({
        {"port", "HTTP port (0: pick a free one).", "port", "0"},
        {"ws-port", "Message-channel websocket port (0: pick a free one).", "port", "0"},
        {"rtmp-url", "Stream ingest handed out at sign-in.", "url", "rtmp://127.0.0.1:1935/live"},
        {"fixtures", "Folder of the fixture JSON files.", "dir", standin::StandinServer::defaultFixturesDir()},
        {"salt-file", "File holding the request signing salt (default: the build's salt).", "file"},
        {"configure-client", "Point this global.ini at the server once it runs.", "global.ini"},
        {"state-file", "Keep the message channel's lessons in this file across restarts.", "file"},
        {"students-script", "Play the lesson's students from this JSON script.", "file"},
        {"upgrade-dir", "Folder of the update tree served below /files/pc/ (default: the releases built from this "
                        "build's installed tree, or <fixtures>/upgrade with --fixtures).", "dir"},
        {"speedtest-port", "HTTPS speed-test port (0: pick a free one).", "port", "0"},
        {"speedtest-mbps", "Hold each speed-test transfer to this many Mb/s (1 Mb = 1048576 bits; 0: no limit).",
         "rate", "0"},
        {"tls-cert", "Also serve over TLS with this PEM certificate (the update feed and log upload).", "file"},
        {"tls-key", "The PEM private key of --tls-cert.", "file"},
        {"tls-port", "Port of the TLS listener (default: a free one).", "port"},
        {"upgrade-variant", "Serve version_info-<name>.json as the manifest (reinstall, forced, optional, "
                            "whitelist, blacklist).", "name"},
        {"upgrade-variant-later", "From the second manifest request on, serve version_info-<name>.json (\"\" for "
                                  "version_info.json): a client's later check sees a new release.", "name"},
        {"bomb", "Answer this API path (course/student) or picture path (/images/avatar/30001-small.png) with 4 GiB "
                 "of white space, gzip-encoded (4 MB on the wire), as a hostile server might; may be repeated.", "path"},
        {"bomb-deflate", "Encode the --bomb answers as \"deflate\" instead of \"gzip\"."},
    });
    // Ends the process itself on --help or an unknown option, so the lines below see only options
    // declared above.
    parser.process(app);

    standin::StandinOptions options;
    // Text that is not a number becomes 0, which, like the default, asks for a free port.
    options.httpPort = static_cast<quint16>(parser.value("port").toUInt());
    options.wsPort = static_cast<quint16>(parser.value("ws-port").toUInt());
    options.rtmpUrl = parser.value("rtmp-url");
    options.fixturesDir = parser.value("fixtures");
    options.stateFile = parser.value("state-file");
    options.studentsScript = parser.value("students-script");
    options.speedTestPort = static_cast<quint16>(parser.value("speedtest-port").toUInt());
    // Megabits per second become bytes per second: 8 gives 8 * 1048576 / 8 = 1048576, and 0.5
    // gives 65536. The default 0 stays 0, meaning no limit.
    options.speedTestRate = qint64(parser.value("speedtest-mbps").toDouble() * 1048576.0 / 8.0);
    // values() keeps each repeat of --bomb, where value() would return just the last one.
    options.bombPaths = parser.values("bomb");
    options.bombAsDeflate = parser.isSet("bomb-deflate");
    // Without the option, options.salt keeps the value it was constructed with.
    if (parser.isSet("salt-file")) {
        QFile file(parser.value("salt-file"));
        if (!file.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read the salt file" << Qt::endl;
            return 1;
        }
        // A newline at the end of the file would otherwise count as part of the salt and change
        // the signatures made with it.
        options.salt = file.readAll().trimmed();
    }

    standin::StandinServer server(options);
    // An explicit --upgrade-dir wins. The built releases are taken only if the build defines their
    // folder, the folder exists and --fixtures is not given; otherwise setRoot() is not called
    // here and the server keeps the root it has.
    if (parser.isSet("upgrade-dir"))
        server.upgrade().setRoot(parser.value("upgrade-dir"));
#ifdef VOREN_STANDIN_RELEASES_DIR
    // Whole releases, so that a demo upgrade installs a client that runs.
    else if (!parser.isSet("fixtures") && QFileInfo(QStringLiteral(VOREN_STANDIN_RELEASES_DIR)).isDir())
        server.upgrade().setRoot(QStringLiteral(VOREN_STANDIN_RELEASES_DIR));
#endif
    server.upgrade().setVariant(parser.value("upgrade-variant"));
    // Tests isSet() and not the text, because an empty name is a choice of its own here: it
    // selects version_info.json for the later requests.
    if (parser.isSet("upgrade-variant-later"))
        server.upgrade().setLaterVariant(parser.value("upgrade-variant-later"));
    QString error;
    // With port 0 the real port numbers exist only after this call, so whatever reads them has to
    // come below it.
    if (!server.start(&error)) {
        QTextStream(stderr) << "standin-server: " << error << Qt::endl;
        return 1;
    }
    // Without --tls-port the empty value becomes 0, a free port. This runs before the client is
    // configured, which is handed the same certificate.
    if (parser.isSet("tls-cert") &&
        !server.startTls(parser.value("tls-cert"), parser.value("tls-key"), quint16(parser.value("tls-port").toUInt()), &error)) {
        QTextStream(stderr) << "standin-server: " << error << Qt::endl;
        return 1;
    }
    // Comes after both starts, so the server already has its final ports when it is passed on.
    if (parser.isSet("configure-client") &&
        !standin::ConfigureClient(parser.value("configure-client"), server, parser.value("tls-cert"), &error)) {
        QTextStream(stderr) << "standin-server: " << error << Qt::endl;
        return 1;
    }
    // Printed once the steps above have succeeded, so a script that waits for these lines can
    // connect. Qt::endl flushes; without that a reader on a pipe could wait while exec() blocks.
    QTextStream(stdout) << "http-port=" << server.httpPort() << "\nws-port=" << server.wsPort()
                        << "\nspeedtest-port=" << server.speedTest().serverPort()
                        << "\ntoday=" << server.today().toString(Qt::ISODate) << Qt::endl;
    // This line appears only for a nonzero TLS port, so a reader should look the lines up by name
    // and not by their number.
    if (server.tlsPort())
        QTextStream(stdout) << "tls-port=" << server.tlsPort() << Qt::endl;
    return app.exec();
}
