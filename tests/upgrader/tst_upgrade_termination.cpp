// The whole client against the stand-in server program, ended by SIGTERM while the start-up's
// upgrade check waits in one of its nested loops: the prompt of an optional upgrade, the download
// dialog fetching the file list, the error box of a list that could not be had.
#include "testservers.h"
#include "updateserver.h"
#include "upgradertest.h"

#include <testsupport.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

using namespace testsupport;

namespace {

const QStringList WebLaunch = {"--user_name", "demo", "--user_token", "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1",
                               "--course_id", "101", "--class_id", "201", "--plan_id", "501"};

// 1.9.1 offered to everyone, above every minimum: the teacher is asked, not made to upgrade.
const QByteArray OptionalManifest = "{\"version\": \"1.9.1\", \"min_version\": \"1.0.0\", \"description\": \"<p>1.9.1</p>\","
                                    " \"install\": {\"min_version\": \"1.0.0\", \"version\": [], \"data\": {}}}";

// From the signal to the end of the process. The client leaves its loops and shuts down what the
// start-up had made (no engine yet); the sanitizer build's allocator and its exit check cost more.
constexpr int EndBoundMs = UnderAddressSanitizer ? 3000 : 1000;

// Points the client's update server elsewhere, leaving the rest of global.ini as the stand-in wrote it.
bool setUpdateHost(const QString &ini, const QString &url)
{
    QString text = QString::fromUtf8(readFile(ini));
    text.replace(QRegularExpression("^VersionInfoHostUrl=.*$", QRegularExpression::MultilineOption),
                 "VersionInfoHostUrl=" + url);
    QFile file(ini);
    return text.contains("VersionInfoHostUrl=" + url) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) > 0;
}

} // namespace

class TestUpgradeTermination : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void terminationEndsTheCheckAndTheClient_data()
    {
        QTest::addColumn<int>("tickMs");           // the prompt's countdown step: 60 s keeps it open
        QTest::addColumn<bool>("listStalls");      // the file list comes a byte a second, from a server of the test
        QTest::addColumn<QString>("openText");     // the modal window open when the signal goes
        QTest::newRow("upgrade prompt") << 60000 << false << QString::fromUtf8("[1.9.1] 新版本上线");
        QTest::newRow("download dialog") << 100 << true << QString::fromUtf8("下载中");
        QTest::newRow("error box of the file list") << 100 << false << QString::fromUtf8("\"错误\"");
    }
    void terminationEndsTheCheckAndTheClient()
    {
        QFETCH(int, tickMs);
        QFETCH(bool, listStalls);
        QFETCH(QString, openText);
        TempProfile profile;
        // No file list in the tree: its download ends in an error box.
        QTemporaryDir tree;
        writeTreeFile(tree.filePath("version_info.json"), OptionalManifest);
        UpdateServer server(profile, {"--upgrade-dir", tree.path()});
        QVERIFY(server.start());
        BodyServer stalling;
        if (listStalls) {
            BodyServer::Body manifest;
            manifest.data = OptionalManifest;
            stalling.serve("/files/pc/version_info.json", manifest);
            BodyServer::Body list;
            list.data = "; list\n";
            list.chunkBytes = 1;
            list.intervalMs = 1000;
            list.endless = true;
            list.announced = -1;
            stalling.serve("/files/pc/hash/1_9_1.sha1", list);
            QVERIFY(setUpdateHost(profile.appConfigPath("global.ini"), stalling.base() + "/files/pc"));
        }
        // An upgrade program that only records its start, should one be handed over.
        const QString recorder = profile.root() + "/recorder.sh";
        writeTreeFile(recorder, "#!/bin/sh\ntouch \"$0.started\"\n");
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            QSettings entry(profile.appConfigPath("uninstall.ini"), QSettings::IniFormat);
            entry.setValue("VorenTeacherClient/UninstallString", recorder);
            entry.setValue("VorenTeacherClient/InstallLocation", profile.root());
        }

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // modal windows are logged and left open
        env.insert("VOREN_TEST_UPGRADE_TICK_MS", QString::number(tickMs));
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        env.insert("TMPDIR", profile.root() + "/tmp");
        QDir().mkpath(profile.root() + "/tmp");
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(buildDir() + "/bin");
        client.start(binPath("voren"), WebLaunch);
        QVERIFY(client.waitForStarted());
        QString err;
        const auto openBox = [&] {
            const QStringList boxes = modalBoxes(err);
            return boxes.isEmpty() ? QString() : boxes.last();
        };
        QVERIFY2(waitFor([&] {
                     err += QString::fromUtf8(client.readAllStandardError());
                     return openBox().contains(openText) || client.state() == QProcess::NotRunning;
                 }, 60000),
                 qPrintable(err));
        QCOMPARE(client.state(), QProcess::Running);
        if (listStalls)
            QVERIFY(waitFor([&] { return stalling.requested.contains("/files/pc/hash/1_9_1.sha1"); }, 10000));
        const int boxesAtSignal = modalBoxes(err).size();

        QElapsedTimer clock;
        clock.start();
        client.terminate();
        const bool endedInTime = client.waitForFinished(EndBoundMs);
        const qint64 endedMs = clock.elapsed();
        if (!endedInTime && !client.waitForFinished(30000))
            client.kill();
        qInfo("the client ended %lld ms after SIGTERM", clock.elapsed());
        err += QString::fromUtf8(client.readAllStandardError());
        const QString log = QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})));
        QVERIFY2(endedInTime, qPrintable(QString("still running %1 ms after SIGTERM; log:\n%2").arg(endedMs).arg(log.right(3000))));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(log.contains("A termination signal came: the client quits"), qPrintable(log.right(3000)));
        // Nothing after the signal: no box, no engine, no lesson, no upgrade.
        QVERIFY2(modalBoxes(err).size() == boxesAtSignal, qPrintable(err));
        QVERIFY2(!log.contains("The engine is shut down"), qPrintable(log.right(3000)));
        const QStringList paths = server.paths();
        QVERIFY2(paths.filter("course/student").isEmpty(), qPrintable(paths.join('\n')));
        QVERIFY(!QFile::exists(recorder + ".started"));
    }
};

QTEST_MAIN(TestUpgradeTermination)
#include "tst_upgrade_termination.moc"
