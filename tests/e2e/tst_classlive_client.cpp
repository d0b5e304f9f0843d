// The client program as a teacher uses it: launched from the portal into lesson 501, a click on
// "start class" streams the lesson to the RTMP ingest (nginx) and the server is told.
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

// Centre of the blue "start class" button in the top band of a screenshot; null when not found.
QPoint findStartButton(const QImage &screen)
{
    QRect box;
    for (int y = 30; y < 160 && y < screen.height(); ++y)
        for (int x = 300; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            if (qAbs(c.red() - 24) < 12 && qAbs(c.green() - 143) < 12 && qAbs(c.blue() - 238) < 12)
                box = box.isNull() ? QRect(x, y, 1, 1) : box.united(QRect(x, y, 1, 1));
        }
    return box.width() > 30 && box.height() > 10 ? box.center() : QPoint();
}

} // namespace

class TestClassLiveClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clickOnStartStreamsTheLesson()
    {
        TempProfile profile;
        mediatest::RtmpServer rtmp;
        QString error;
        QVERIFY2(rtmp.start(&error), qPrintable(error));

        QDir().mkpath(profile.appConfigPath("basic"));
        QFile basic(profile.appConfigPath("basic/basic.ini"));
        QVERIFY(basic.open(QIODevice::WriteOnly));
        basic.write("[Preview]\nCurrentMode=SCREEN_SHARE_MODE\n");   // no mode question on arrival
        basic.close();

        QProcess standin;
        standin.start(binPath("standin-server"), {"--port", "0", "--ws-port", "0", "--rtmp-url", rtmp.url(),
                                                  "--configure-client", profile.appConfigPath("global.ini")});
        QVERIFY(standin.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += standin.readAllStandardOutput()).contains("ws-port="), 10000);
        const quint16 apiPort = QRegularExpression("http-port=(\\d+)").match(QString::fromUtf8(out)).captured(1).toUShort();

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(buildDir() + "/bin");
        client.start(binPath("voren"), {"--user_name", "demo", "--user_token", DemoToken, "--course_id", "101",
                                        "--class_id", "201", "--plan_id", "501"});
        QVERIFY(client.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(recordedPaths(apiPort).contains("course/student"), 60000);

        // the lecture page with its start button, as the teacher sees it
        QPoint start;
        QTRY_VERIFY_WITH_TIMEOUT(!(start = findStartButton(QImage(takeScreenshot("client_lecture_before_class")))).isNull(),
                                 60000);
        ClickOnServer(start);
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
        client.terminate();
        QVERIFY(client.waitForFinished(60000));
        QCOMPARE(client.exitCode(), 0);
        standin.terminate();
        standin.waitForFinished(5000);

        const QStringList records = QDir(rtmp.folder() + "/record").entryList({"*.flv"}, QDir::Files);
        QCOMPARE(records.size(), 1);
        const QStringList streams = mediatest::ProbeStreams(rtmp.folder() + "/record/" + records.first());
        QVERIFY2(streams.filter(QRegularExpression("^video h264 ")).size() == 1, qPrintable(streams.join('\n')));
        QVERIFY2(streams.filter(QRegularExpression("^audio aac ")).size() == 1, qPrintable(streams.join('\n')));
    }
};

QTEST_MAIN(TestClassLiveClient)
#include "tst_classlive_client.moc"
