// The launch command server in the client program: a portal page that closes its connection while
// the teacher is asked about its command leaves the client running and listening, and a flood of
// commands is handled one at a time.
#include <testsupport.h>

#include <QFile>
#include <QWebSocket>
#include <QtTest>

#include <xinput.h>   // after Qt: Xlib defines names Qt uses

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

} // namespace

class TestCommandClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageClosedDuringTheQuestionLeavesTheClientRunning()
    {
        TempProfile profile;
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());
        QDir().mkpath(profile.appConfigPath("basic"));
        QFile basic(profile.appConfigPath("basic/basic.ini"));
        QVERIFY(basic.open(QIODevice::WriteOnly));
        basic.write("[Preview]\nCurrentMode=SCREEN_SHARE_MODE\n");   // no mode question on arrival
        basic.close();

        const quint16 commandPort = freeLoopbackPort();
        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // boxes are logged; the test answers them
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(commandPort));
        QProcess client;
        QVERIFY(startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)));
        QByteArray err;
        const auto seen = [&](const QString &text) {
            err += client.readAllStandardError();
            return QString::fromUtf8(err).contains(text);
        };
        QVERIFY2(waitFor([&] { return standin.requestsTo("course/student").size() == 1; }, 30000), err.constData());
        QVERIFY(waitForPort(commandPort, 30000));

        // another account: the teacher is asked whether to switch
        QWebSocket portal("http://127.0.0.1:8080");
        QSignalSpy connected(&portal, &QWebSocket::connected);
        portal.open(QUrl(QString("ws://127.0.0.1:%1").arg(commandPort)));
        QVERIFY(connected.wait(30000));
        portal.sendTextMessage(
            R"({"user_name":"13900000002","user_token":"t2","course_id":101,"class_id":201,"plan_id":502})");
        QVERIFY2(waitFor([&] { return seen(QString::fromUtf8("切换网站登录账号")); }, 15000), err.constData());
        QCOMPARE(QString::fromUtf8(err).count("test: modal "), 1);   // that box and no other

        // the page goes away while the box is open, then the teacher declines
        portal.close();
        QVERIFY2(waitFor([&] { return seen("a page closed its connection"); }, 10000), err.constData());
        // the box may still be taking the keyboard: press again until it has answered
        QVERIFY2(waitFor([&] {
                     TypeOnServer({XK_Escape});
                     return waitFor([&] { return seen("switch account declined"); }, 1000);
                 }, 15000),
                 err.constData());

        // still running, still listening
        QWebSocket again("http://127.0.0.1:8080");
        QSignalSpy againConnected(&again, &QWebSocket::connected);
        again.open(QUrl(QString("ws://127.0.0.1:%1").arg(commandPort)));
        QVERIFY(againConnected.wait(30000));
        again.sendTextMessage("not a command");
        QVERIFY2(waitFor([&] { return seen("refused a message"); }, 10000), err.constData());
        QCOMPARE(client.state(), QProcess::Running);

        client.terminate();
        QVERIFY(client.waitForFinished(20000));
        seen(QString());
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(!QString::fromUtf8(err).contains(QString::fromUtf8("程序崩溃")), err.constData());
    }

    // A page that sends 2,000 commands at once: the first one's question is asked, every other
    // command is refused while it is open, and the client lives on.
    void aFloodOfCommandsAsksOnceAndLeavesTheClientRunning()
    {
        TempProfile profile;
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());
        QDir().mkpath(profile.appConfigPath("basic"));
        QFile basic(profile.appConfigPath("basic/basic.ini"));
        QVERIFY(basic.open(QIODevice::WriteOnly));
        basic.write("[Preview]\nCurrentMode=SCREEN_SHARE_MODE\n");
        basic.close();

        const quint16 commandPort = freeLoopbackPort();
        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(commandPort));
        QProcess client;
        QVERIFY(startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)));
        QByteArray err;
        const auto countOf = [&](const QString &text) {
            err += client.readAllStandardError();
            return QString::fromUtf8(err).count(text);
        };
        QVERIFY2(waitFor([&] { return standin.requestsTo("course/student").size() == 1; }, 30000), err.constData());
        QVERIFY(waitForPort(commandPort, 30000));

        const int count = 2000;
        const QString refused = "refused a command that came while another was handled";
        QWebSocket portal("http://127.0.0.1:8080");
        QSignalSpy connected(&portal, &QWebSocket::connected);
        portal.open(QUrl(QString("ws://127.0.0.1:%1").arg(commandPort)));
        QVERIFY(connected.wait(30000));
        for (int i = 0; i < count; ++i)
            portal.sendTextMessage(
                R"({"user_name":"13900000002","user_token":"t2","course_id":101,"class_id":201,"plan_id":502})");
        portal.flush();
        QVERIFY2(waitFor([&] { return countOf(refused) == count - 1 || client.state() != QProcess::Running; }, 60000),
                 err.right(3000).constData());
        QCOMPARE(client.state(), QProcess::Running);
        QCOMPARE(countOf("test: modal "), 1);
        QVERIFY(countOf(QString::fromUtf8("切换网站登录账号")) >= 1);

        QVERIFY2(waitFor([&] {
                     TypeOnServer({XK_Escape});
                     return waitFor([&] { return countOf("switch account declined") == 1; }, 1000);
                 }, 15000),
                 err.right(3000).constData());
        QCOMPARE(countOf("test: modal "), 1);
        QCOMPARE(client.state(), QProcess::Running);

        client.terminate();
        QVERIFY(client.waitForFinished(20000));
        countOf(QString());
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(!QString::fromUtf8(err).contains(QString::fromUtf8("程序崩溃")), err.right(3000).constData());
    }
};

QTEST_MAIN(TestCommandClient)
#include "tst_commandclient.moc"
