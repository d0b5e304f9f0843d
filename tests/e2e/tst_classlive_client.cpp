// The client program as a teacher uses it: launched from the portal into lesson 501, a click on
// "start class" streams the lesson to the RTMP ingest (nginx) and the server is told; "class over"
// ends it, and the window closed with its question answered ends the program. What it leaves
// behind keeps the token and the stream key to the teacher: owner-only files, logs without them.
#include "mediatest.h"

#include <testsupport.h>
#include <xinput.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>


using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

QStringList recordedPaths(quint16 port)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/__recorded").arg(port))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    QStringList paths;
    for (const QJsonValue &record : QJsonDocument::fromJson(reply->readAll()).object().value("requests").toArray())
        paths << record.toObject().value("path").toString();
    reply->deleteLater();
    return paths;
}

// The frame's close button: the light cross in the top right corner of the window (right of the
// restore button), which stands on the black root window of the virtual display. Null when not found.
QPoint findCloseButton(const QImage &screen)
{
    const auto lit = [&](int x, int y, int level) {
        const QColor c = screen.pixelColor(x, y);
        return c.red() > level && c.green() > level && c.blue() > level;
    };
    int right = -1;
    for (int x = screen.width() - 1; x >= 0 && right < 0; --x)
        if (lit(x, 300, 8))
            right = x;
    if (right < 60)
        return QPoint();
    QRect box;
    for (int y = 2; y < 40; ++y)
        for (int x = right - 25; x <= right; ++x)
            if (lit(x, y, 150))
                box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
    return box.width() >= 5 && box.height() >= 5 ? box.center() : QPoint();
}

// The question box's first button ("Ensure"): the dark border and text in the left half of the
// lower part of the box's white body. Null when not found.
QPoint findFirstButton(const QImage &screen, const QRect &body)
{
    QRect button;
    for (int y = body.top() + body.height() * 11 / 20; y <= body.bottom(); ++y)
        for (int x = body.left(); x < body.center().x(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() < 140 && c.green() < 140 && c.blue() < 140)
                button = button.isNull() ? QRect(x, y, 1, 1) : button.united(QRect(x, y, 1, 1));
        }
    return button.width() > 20 && button.height() > 10 ? button.center() : QPoint();
}

// The white body of a question box: the rows holding a long white run (the preview's small copies
// of the screen hold only short ones). Null when none.
QRect findBoxBody(const QImage &screen)
{
    QRect body;
    for (int y = 0; y < screen.height(); ++y) {
        int run = 0;
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            run = c.red() > 245 && c.green() > 245 && c.blue() > 245 ? run + 1 : 0;
            if (run == 200)
                body = body.isNull() ? QRect(x - 199, y, 200, 1) : body.united(QRect(x - 199, y, 200, 1));
            else if (run > 200)
                body = body.united(QRect(x, y, 1, 1));
        }
    }
    return body;
}

// The connections in an strace log (-e trace=connect) that leave the machine or look a name up:
// an internet address, or any address on the name service's port. Local sockets are fine.
QStringList OutsideConnections(const QByteArray &trace)
{
    static const QRegularExpression inet("sa_family=AF_INET6?, sin6?_port=htons\\((\\d+)\\).*?"
                                         "(?:inet_addr|inet_pton)\\((?:AF_INET6, )?\"([^\"]+)\"");
    QStringList outside;
    for (const QByteArray &line : trace.split('\n')) {
        if (!line.contains(" connect(") || !line.contains("sa_family=AF_INET"))
            continue;
        const QRegularExpressionMatch match = inet.match(QString::fromUtf8(line));
        const QString address = match.captured(2);
        const bool loopback = address.startsWith("127.") || address == "::1" || address.startsWith("::ffff:127.");
        if (!match.hasMatch() || !loopback || match.captured(1) == "53")
            outside << QString::fromUtf8(line);
    }
    return outside;
}

} // namespace

class TestClassLiveClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lessonFromPortalToQuit()
    {
        TempProfile profile;
        mediatest::RtmpServer rtmp;
        QString error;
        QVERIFY2(rtmp.start(&error), qPrintable(error));

        QVERIFY(storeScreenShareMode(profile));   // no mode question on arrival

        TiedProcess standin;
        standin.start(binPath("standin-server"), {"--port", "0", "--ws-port", "0", "--rtmp-url", rtmp.url(),
                                                  "--configure-client", profile.appConfigPath("global.ini")});
        QVERIFY(standin.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += standin.readAllStandardOutput()).contains("ws-port="), 10000);
        const quint16 apiPort = QRegularExpression("http-port=(\\d+)").match(QString::fromUtf8(out)).captured(1).toUShort();
        // global.ini as a copy or a script leaves it: readable by every local user
        const QString globalIni = profile.appConfigPath("global.ini");
        QTRY_VERIFY(QFile::exists(globalIni));
        QVERIFY(QFile::setPermissions(globalIni, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::ReadOther));

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // only reported on stderr; the test answers them
        // Every connection the client and the helpers it starts make, to show that none leaves the machine.
        const QString connects = profile.root() + "/connects.trace";
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(buildDir() + "/bin");
        // strace and the client end with the test (see startClient).
        client.start("setpriv", {"--pdeathsig", "KILL", "--", "strace", "-f", "-qq", "--seccomp-bpf", "-e",
                                 "trace=connect", "-o", connects, "setpriv", "--pdeathsig", "KILL", "--", binPath("voren"),
                                "--user_name", "demo", "--user_token", DemoToken, "--course_id", "101",
                                "--class_id", "201", "--plan_id", "501"});
        QVERIFY(client.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(recordedPaths(apiPort).contains("course/student"), 60000);

        // the lecture page with its start button, as the teacher sees it
        // A loaded machine may still be laying the window out: the button is pressed once it stands
        // in the same place on two shots, and again only if no class start reached the server.
        QPoint start;
        QVERIFY(waitFor([&] {
            const QPoint first = findStartClassButton(QImage(takeScreenshot("client_lecture_before_class")));
            start = findStartClassButton(QImage(takeScreenshot("client_lecture_before_class")));
            if (start.isNull() || start != first)
                return false;
            ClickOnServer(start);
            return waitFor([&] { return recordedPaths(apiPort).contains("plan/StartPlay"); }, 30000);
        }, 150000));
        QTRY_VERIFY_WITH_TIMEOUT(recordedPaths(apiPort).contains("play/stream"), 60000);
        const QStringList paths = recordedPaths(apiPort);
        QVERIFY(paths.indexOf("plan/StartPlay") >= 0 && paths.indexOf("plan/StartPlay") < paths.indexOf("play/stream"));

        // some lesson on nginx's side: more than the first key frame
        const auto recorded = [&] {
            const QStringList files = QDir(rtmp.folder() + "/record").entryList({"*.flv"}, QDir::Files);
            return files.isEmpty() ? 0 : QFileInfo(rtmp.folder() + "/record/" + files.first()).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(recorded() > 200000, 120000);
        QVERIFY(!takeScreenshot("client_lecture_during_class").isEmpty());

        // "class over", then the window's close button and its question
        ClickOnServer(start);
        QTRY_VERIFY_WITH_TIMEOUT(recordedPaths(apiPort).contains("plan/ClosePlay"), 60000);
        QPoint close;
        QTRY_VERIFY_WITH_TIMEOUT(!(close = findCloseButton(QImage(takeScreenshot("client_after_class")))).isNull(), 15000);
        // Pressed while "class over" may still be on its way: the close waits for the stop.
        ClickOnServer(close);
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += client.readAllStandardError()).contains("test: modal"), 60000);
        QVERIFY2(err.contains("test: modal \"Dialog\" \"Warm Tips | Now Exit ?\""), err.right(2000).constData());
        QPoint ensure;
        QTRY_VERIFY_WITH_TIMEOUT(!(ensure = [] {
                                      const QImage screen(takeScreenshot("client_exit_question"));
                                      return findFirstButton(screen, findBoxBody(screen));
                                  }()).isNull(),
                                 10000);
        for (int attempt = 0; attempt < 3; ++attempt) {
            ClickOnServer(ensure);
            if (client.waitForFinished(5000))
                break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 20000);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        const QByteArray console = client.readAllStandardOutput() + err + client.readAllStandardError();
        standin.terminate();
        standin.waitForFinished(5000);

        // after the quit: the secrets are where they belong, owner-only, and nowhere in the logs
        const QString streamKey =
            QJsonDocument::fromJson(readFile(profile.appConfigPath("basic/service.json"))).object()
                .value("settings").toObject().value("key").toString();
        QVERIFY(!streamKey.isEmpty());
        QVERIFY(readFile(globalIni).contains(QByteArray("token=") + DemoToken));
        for (const char *name : {"global.ini", "basic/basic.ini", "basic/service.json"}) {
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(profile.appConfigPath(name)).constData(), &st), 0);
            QVERIFY2((st.st_mode & 0777) == 0600, name);
        }
        const QStringList logs = QDir(profile.appConfigPath("logs")).entryList(QDir::Files);
        QVERIFY(!logs.isEmpty());
        for (const QString &log : logs) {
            const QByteArray text = readFile(profile.appConfigPath("logs/" + log));
            QVERIFY2(!text.contains(DemoToken), qPrintable(log));
            QVERIFY2(!text.contains(streamKey.toUtf8()), qPrintable(log));
            // a first start writes basic.ini without a false write error
            QVERIFY2(!text.contains("failed to write") && !text.contains("Cannot save"), qPrintable(log));
        }
        QVERIFY(!console.contains(DemoToken));
        QVERIFY(!console.contains(streamKey.toUtf8()));

        // the lesson went to the configured servers on loopback and nowhere else, without a name look-up
        const QByteArray trace = readFile(connects);
        QVERIFY(trace.contains(QByteArray("sin_port=htons(") + QByteArray::number(rtmp.port()) + ")"));
        QVERIFY(trace.contains(QByteArray("sin_port=htons(") + QByteArray::number(apiPort) + ")"));
        const QStringList outside = OutsideConnections(trace);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join('\n')));
        QVERIFY(!OutsideConnections("7 connect(5, {sa_family=AF_INET, sin_port=htons(53), "
                                    "sin_addr=inet_addr(\"127.0.0.53\")}, 16) = 0\n").isEmpty());

        const QStringList records = QDir(rtmp.folder() + "/record").entryList({"*.flv"}, QDir::Files);
        QCOMPARE(records.size(), 1);
        const QStringList streams = mediatest::ProbeStreams(rtmp.folder() + "/record/" + records.first());
        QVERIFY2(streams.filter(QRegularExpression("^video h264 ")).size() == 1, qPrintable(streams.join('\n')));
        QVERIFY2(streams.filter(QRegularExpression("^audio aac ")).size() == 1, qPrintable(streams.join('\n')));
    }
};

QTEST_MAIN(TestClassLiveClient)
#include "tst_classlive_client.moc"
