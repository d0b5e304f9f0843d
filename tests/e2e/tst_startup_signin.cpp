// The whole client against the stand-in server program: sign-in by the portal's token into a
// lesson, a refused token, and launch commands from the portal.
#include <nonfile.h>
#include <testsupport.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

using Standin = StandinProgram;

QProcessEnvironment clientEnv(const TempProfile &profile, quint16 commandPort, int closeBoxesMs = 300)
{
    QProcessEnvironment env = profile.environment();
    env.insert("VOREN_TEST_CLOSE_BOXES_MS", QString::number(closeBoxesMs));
    env.insert("VOREN_TEST_COMMAND_PORT", QString::number(commandPort));
    return env;
}

// The client as a subprocess whose standard error is kept whole (it tells which boxes came up).
struct Client {
    explicit Client(const TempProfile &profile, int closeBoxesMs = 300)
    {
        process.setProcessEnvironment(clientEnv(profile, freeLoopbackPort(), closeBoxesMs));
        process.setWorkingDirectory(buildDir() + "/bin");
    }
    ~Client()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    void start(const QStringList &args) { process.start(binPath("voren"), args); }
    QString err()
    {
        m_err += process.readAllStandardError();
        return QString::fromUtf8(m_err);
    }
    QProcess process;

private:
    QByteArray m_err;
};

QString newestLog(const TempProfile &profile)
{
    return QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})));
}

// The boxes of a good web launch on a fresh profile: the question which mode to share first, no
// other (no error, no warning).
bool onlyTheFirstModeChoice(const QString &err)
{
    const QStringList boxes = modalBoxes(err);
    return boxes.size() == 1 && boxes.first().contains("Select Mode");
}

} // namespace

class TestStartupSignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void webLaunchSignsInAndEntersTheLesson()
    {
        TempProfile profile;
        Standin standin(profile);
        QVERIFY(standin.waitReady());
        Client client(profile);
        client.start({"--user_name", "demo", "--user_token", DemoToken, "--course_id", "101", "--class_id", "201",
                      "--plan_id", "501"});
        QVERIFY(client.process.waitForStarted());
        // the two requests of the lesson entry travel on their own connections, in either order
        QVERIFY2(waitFor([&] { return standin.requestsTo("course/student").size() == 1 &&
                                      !standin.requestsTo("course/getname").isEmpty(); }, 60000),
                 qPrintable(client.err()));
        QCOMPARE(standin.requestsTo("login").size(), 1);
        const QJsonArray titles = standin.requestsTo("course/getname");
        bool lessonTitle = false;
        for (const QJsonValue &record : titles)
            lessonTitle = lessonTitle || record.toObject().value("params").toObject().value("planId").toInt() == 501;
        QVERIFY2(lessonTitle, QJsonDocument(titles).toJson().constData());
        QVERIFY2(waitFor([&] { return newestLog(profile).contains("lesson set up, plan 501"); }, 30000),
                 qPrintable(newestLog(profile)));
        // a fresh profile has no mode yet: the teacher is asked for the first one
        QVERIFY2(waitFor([&] { return modalLine(client.err(), "", "Select Mode") >= 0; }, 30000), qPrintable(client.err()));
        QVERIFY(!takeScreenshot("client_after_web_launch").isEmpty());

        // what the sign-in kept: the teacher's data and the stream service, owner-only
        const QString ini = QString::fromUtf8(readFile(profile.appConfigPath("global.ini")));
        QVERIFY(ini.contains("[UserData]"));
        QVERIFY(ini.contains("teacher=true"));
        const QJsonObject service = QJsonDocument::fromJson(readFile(profile.appConfigPath("basic/service.json"))).object();
        QCOMPARE(service.value("type").toString(), QString("rtmp_custom"));
        QCOMPARE(service.value("settings").toObject().value("key").toString(), QString("demo-10001-live"));
        for (const char *name : {"global.ini", "basic/service.json"}) {
            struct stat st;
            QCOMPARE(::stat(profile.appConfigPath(name).toUtf8().constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }

        client.process.terminate();
        QVERIFY(client.process.waitForFinished(30000));
        QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process.exitCode(), 0);
        // nothing stood in the teacher's way from the launch to the end
        QVERIFY2(onlyTheFirstModeChoice(client.err()), qPrintable(client.err()));
    }

    // A relaunched client takes its token from an owner-only file in the user's runtime folder,
    // reads it once and removes it; any other file is neither read nor removed.
    void tokenHandoverFile_data()
    {
        QTest::addColumn<bool>("inRuntimeFolder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("foreign");     // owned by another user
        QTest::addColumn<bool>("viaLink");     // a link in the runtime folder to a file elsewhere
        QTest::addColumn<bool>("accepted");

        QTest::newRow("owner-only file of the client") << true << "voren-token-a1B2c3" << 0600 << false << false << true;
        QTest::newRow("readable by everyone") << true << "voren-token-a1B2c3" << 0644 << false << false << false;
        QTest::newRow("readable by the group") << true << "voren-token-a1B2c3" << 0640 << false << false << false;
        QTest::newRow("writable by everyone") << true << "voren-token-a1B2c3" << 0602 << false << false << false;
        QTest::newRow("another user's file") << true << "voren-token-a1B2c3" << 0600 << true << false << false;
        QTest::newRow("outside the runtime folder") << false << "voren-token-a1B2c3" << 0600 << false << false << false;
        QTest::newRow("not a hand-over name") << true << "session-a1B2c3" << 0600 << false << false << false;
        QTest::newRow("link to a file elsewhere") << true << "voren-token-a1B2c3" << 0600 << false << true << false;
    }

    void tokenHandoverFile()
    {
        QFETCH(bool, inRuntimeFolder);
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(bool, foreign);
        QFETCH(bool, viaLink);
        QFETCH(bool, accepted);

        TempProfile profile;
        Standin standin(profile);
        QVERIFY(standin.waitReady());
        const QString folder = inRuntimeFolder && !viaLink ? profile.runtimeDir() : profile.root();
        const QString file = folder + "/" + name;
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(DemoToken);
        }
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        if (foreign) {
            if (::geteuid() != 0)
                QSKIP("handing a file to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        }
        QString given = file;
        if (viaLink) {
            given = profile.runtimeDir() + "/" + name;
            QVERIFY(QFile::link(file, given));
        }

        Client client(profile);
        client.start({"--user_name", "demo", "--user_token_file", given, "--course_id", "101", "--class_id", "201",
                      "--plan_id", "501"});
        QVERIFY(client.process.waitForStarted());
        if (accepted) {
            QVERIFY2(waitFor([&] { return !standin.requestsTo("course/student").isEmpty(); }, 60000),
                     qPrintable(client.err()));
            QVERIFY2(waitFor([&] { return modalLine(client.err(), "", "Select Mode") >= 0; }, 30000),
                     qPrintable(client.err()));
        } else {
            // the refused web sign-in, then the login dialog, both closed by the test
            QVERIFY2(client.process.waitForFinished(60000), qPrintable(client.err()));
            QCOMPARE(exitCodeOf(client.process.exitCode()), exitCodeOf(-1));
            QVERIFY2(modalLine(client.err(), QString::fromUtf8("错误"), QString::fromUtf8("通过网页登陆客户端失败")) >= 0,
                     qPrintable(client.err()));
            QCOMPARE(standin.requestsTo("course/student").size(), 0);
        }
        bool tokenSent = false;
        for (const QJsonValue &record : standin.requestsTo("login"))
            tokenSent = tokenSent || record.toObject().value("params").toObject().value("token").toString() == DemoToken;
        QCOMPARE(tokenSent, accepted);
        QCOMPARE(QFile::exists(file), !accepted);   // read once: gone after use, left alone when refused
        if (!accepted)
            QCOMPARE(readFile(file), QByteArray(DemoToken));
        if (accepted) {
            client.process.terminate();
            QVERIFY(client.process.waitForFinished(30000));
            QVERIFY2(onlyTheFirstModeChoice(client.err()), qPrintable(client.err()));
        }
    }

    void refusedTokenFallsBackToTheLoginDialog()
    {
        TempProfile profile;
        Standin standin(profile);
        QVERIFY(standin.waitReady());
        const RunResult run = runProgram(binPath("voren"),
                                         {"--user_name", "demo", "--user_token", "not-a-token", "--course_id", "101",
                                          "--class_id", "201", "--plan_id", "501"},
                                         clientEnv(profile, freeLoopbackPort()), buildDir() + "/bin", 60000);
        QVERIFY(run.finished);
        QCOMPARE(exitCodeOf(run.exitCode), exitCodeOf(-1));   // the login dialog was closed
        const QString err = QString::fromUtf8(run.err);
        const int refused = modalLine(err, QString::fromUtf8("错误"), QString::fromUtf8("通过网页登陆客户端失败"));
        QVERIFY2(refused >= 0, qPrintable(err));
        QVERIFY2(modalLine(err, "", "", refused + 1) > refused, qPrintable(err));   // then the dialog
        QCOMPARE(standin.requestsTo("course/student").size(), 0);
        QVERIFY(!QFile::exists(profile.appConfigPath("basic/service.json")));
    }

    // Document pages a crashed run left in the temporary folder are gone once the client has
    // started; a running program's page folder and folders that are not marked as pages stay.
    void startRemovesPagesOfACrashedRun()
    {
        TempProfile profile;
        Standin standin(profile);
        QVERIFY(standin.waitReady());
        QTemporaryDir temp;
        const auto folder = [&](const QByteArray &marker) {
            const QString path = QDir(temp.path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
            QDir().mkpath(path);
            QFile page(QDir(path).filePath("Image1.png"));
            page.open(QIODevice::WriteOnly);
            page.write("page");
            if (!marker.isEmpty()) {
                QFile file(QDir(path).filePath(".voren-pages"));
                file.open(QIODevice::WriteOnly);
                file.write(marker);
            }
            return path;
        };
        // this test program runs: its start time as /proc tells it (field 22)
        const QByteArray stat = readFile("/proc/self/stat");
        const QByteArray self = QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                                stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19) + '\n';
        const QString crashed = folder("2147483000 4242\n");
        const QString running = folder(self);
        const QString unmarked = folder(QByteArray());

        QProcessEnvironment env = clientEnv(profile, freeLoopbackPort());
        env.insert("TMPDIR", temp.path());
        const RunResult run = runProgram(binPath("voren"),
                                         {"--user_name", "demo", "--user_token", "not-a-token", "--course_id", "101",
                                          "--class_id", "201", "--plan_id", "501"},
                                         env, buildDir() + "/bin", 60000);
        QVERIFY(run.finished);
        QVERIFY2(!QFileInfo::exists(crashed), run.err.constData());
        QVERIFY(QFileInfo(QDir(running).filePath("Image1.png")).isFile());
        QVERIFY(QFileInfo(QDir(unmarked).filePath("Image1.png")).isFile());
    }

    // service.json is no file (a FIFO, whose open() held the client for good, a folder, a socket, a
    // device, a link to nothing): the server accepts the token, the sign-in says which file is in
    // the way, nothing goes through it, and a termination signal ends the client with the box open.
    void webLaunchWhoseServiceFileIsNoFileShowsABox_data()
    {
        QTest::addColumn<QString>("kind");
        // The FIFO as the teacher meets it, with no one at its other end.
        for (const QString &kind : nonFileKinds())
            if (kind != "fifo")
                QTest::newRow(qPrintable(kind)) << kind;
    }
    void webLaunchWhoseServiceFileIsNoFileShowsABox()
    {
        QFETCH(QString, kind);
        TempProfile profile;
        Standin standin(profile);
        QVERIFY(standin.waitReady());
        const QString path = profile.appConfigPath("basic/service.json");
        NonFile nonFile(kind, path, 120000);
        QVERIFY(nonFile.isValid());
        Client client(profile, 600000);   // the box stays until the signal
        client.start({"--user_name", "demo", "--user_token", DemoToken, "--course_id", "101", "--class_id", "201",
                      "--plan_id", "501"});
        QVERIFY(client.process.waitForStarted());
        const QString text = QString("Cannot read the configuration file \"%1\"").arg(path);
        QVERIFY2(waitFor([&] { return modalLine(client.err(), QString::fromUtf8("错误"), text) >= 0; }, 60000),
                 qPrintable(client.err()));
        QCOMPARE(standin.requestsTo("login").size(), 1);
        client.process.terminate();
        QVERIFY2(client.process.waitForFinished(30000), qPrintable(client.err()));
        QCOMPARE(client.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(standin.requestsTo("course/student").size(), 0);   // not into the lesson
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
    }

    // The remembered logins' store, read before the login dialog opens: what is no file in its place
    // is named in a box and left as it is, and the dialog still comes.
    void rememberedLoginsThatAreNoFileShowABox_data() { webLaunchWhoseServiceFileIsNoFileShowsABox_data(); }
    void rememberedLoginsThatAreNoFileShowABox()
    {
        QFETCH(QString, kind);
        TempProfile profile;
        Standin standin(profile);
        QVERIFY(standin.waitReady());
        const QString path = profile.configHome() + "/TQ100/VAVAZID-IZARAZ-ODU.conf";
        NonFile nonFile(kind, path, 120000);
        QVERIFY(nonFile.isValid());
        const RunResult run = runProgram(binPath("voren"), {}, clientEnv(profile, freeLoopbackPort()),
                                         buildDir() + "/bin", 60000);
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(run.finished, qPrintable(err));
        QCOMPARE(exitCodeOf(run.exitCode), exitCodeOf(-1));   // the login dialog was closed
        const int box = modalLine(err, "", QString("Cannot read the configuration file \"%1\"").arg(path));
        QVERIFY2(box >= 0, qPrintable(err));
        QVERIFY2(modalLine(err, "", "", box + 1) > box, qPrintable(err));   // then the dialog
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
    }

    void commandBeforeTheFrameRelaunchesTheClient()
    {
        TempProfile profile;
        Standin standin(profile);
        QVERIFY(standin.waitReady());
        // The installed program is a recorder of how it was started.
        const QString record = profile.root() + "/relaunch.txt";
        const QString recorder = profile.root() + "/recorder.sh";
        QFile script(recorder);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nwhile [ $# -gt 0 ]; do\n"
                             "  if [ \"$1\" = --user_token_file ]; then cat \"$2\" >> '%1.token'; fi; shift\ndone\n"
                             ": > '%1.done'\n")
                         .arg(record)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            QSettings entry(profile.appConfigPath("uninstall.ini"), QSettings::IniFormat);
            entry.setValue("VorenTeacherClient/Program", recorder);
        }

        const quint16 commandPort = freeLoopbackPort();
        QProcess client;
        client.setProcessEnvironment(clientEnv(profile, commandPort, 60000));   // the login dialog stays
        client.setWorkingDirectory(buildDir() + "/bin");
        client.start(binPath("voren"), QStringList());
        QVERIFY(client.waitForStarted());
        QVERIFY(waitForPort(commandPort, 15000));
        QVERIFY(waitFor([&] { return QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})))
                                         .contains("login dialog"); }, 15000));

        // a page from elsewhere is not listened to
        QWebSocket stranger("http://portal.example.org");
        stranger.open(QUrl(QString("ws://127.0.0.1:%1").arg(commandPort)));
        QSignalSpy closed(&stranger, &QWebSocket::disconnected);
        QVERIFY(closed.wait(5000));
        QCOMPARE(client.state(), QProcess::Running);

        QWebSocket portal("http://127.0.0.1:8080");
        QSignalSpy connected(&portal, &QWebSocket::connected);
        portal.open(QUrl(QString("ws://127.0.0.1:%1").arg(commandPort)));
        QVERIFY(connected.wait(5000));
        portal.sendTextMessage(R"({"user_name":"demo","user_token":"tok-123","course_id":101,"class_id":201})");
        // keep this event loop running: the message leaves through it
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 15000);
        QCOMPARE(client.exitCode(), 0);
        // the recorder has read all it was given once it marks its end
        QVERIFY(waitFor([&] { return QFile::exists(record + ".done"); }, 15000));
        QCOMPARE(QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"--user_name", "demo", "--user_token_file",
                              QString::fromUtf8(readFile(record)).split('\n').at(3), "--course_id", "101", "--class_id",
                              "201", "--plan_id", "-1"}));
        QVERIFY(!readFile(record).contains("tok-123"));      // not on the command line
        QCOMPARE(readFile(record + ".token"), QByteArray("tok-123"));
    }
};

QTEST_MAIN(TestStartupSignIn)
#include "tst_startup_signin.moc"
