// The launch command server in the client program: a portal page that closes its connection while
// the teacher is asked about its command leaves the client running and listening, a flood of
// commands is handled one at a time, and a quit by signal in a lesson whose instant settings are
// open with an edit not yet applied ends cleanly.
#include <testsupport.h>

#include <QImage>
#include <QWebSocket>
#include <QtTest>

#include <xinput.h>   // after Qt: Xlib defines names Qt uses

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

bool lit(const QImage &screen, int x, int y, int level)
{
    const QColor c = screen.pixelColor(x, y);
    return c.red() > level && c.green() > level && c.blue() > level;
}

// The settings button (a light grey gear) of the lecture window's status bar: the first icon from
// the left in the bar's right end, where the gear, the camera, microphone and speaker icons stand.
// The window stands in the top left corner of the black root window. Null when not found.
QPoint findSettingsButton(const QImage &screen)
{
    int right = -1;
    for (int x = screen.width() - 1; x >= 0 && right < 0; --x)
        if (lit(screen, x, 300, 8))
            right = x;
    if (right < 400)
        return QPoint();
    int bottom = 300;
    while (bottom + 1 < screen.height() && lit(screen, right - 3, bottom + 1, 8))
        ++bottom;
    if (bottom < 400)
        return QPoint();
    const auto grey = [&](int x, int y) {
        const QColor c = screen.pixelColor(x, y);
        return c.value() > 150 && c.value() - qMin(c.red(), qMin(c.green(), c.blue())) < 30;
    };
    QRect icon;
    int gap = 0;
    for (int x = right - 250; x < right; ++x) {
        QRect column;
        for (int y = bottom - 28; y < bottom - 4; ++y)
            if (grey(x, y))
                column = column.united(QRect(x, y, 1, 1));
        if (!column.isNull()) {
            icon = icon.united(column);
            gap = 0;
        } else if (!icon.isNull() && ++gap > 3) {
            break;
        }
    }
    return icon.width() >= 10 && icon.width() <= 30 && icon.height() >= 10 ? icon.center() : QPoint();
}

// The pixels of the settings dialog's light grey title bar and menu (#e5e5e5) on the screen.
int settingsGreyPixels(const QImage &screen)
{
    int count = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            count += qAbs(c.red() - 0xe5) <= 2 && qAbs(c.green() - 0xe5) <= 2 && qAbs(c.blue() - 0xe5) <= 2;
        }
    return count;
}

} // namespace

class TestCommandClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageClosedDuringTheQuestionLeavesTheClientRunning()
    {
        TempProfile profile;
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());
        QVERIFY(storeScreenShareMode(profile));   // no mode question on arrival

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

    // The encoding page applies an edit still pending when it goes; a quit by signal must not let it
    // reach for an engine that is gone.
    void quitBySignalWithAPendingSettingsEdit()
    {
        TempProfile profile;
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());
        QVERIFY(storeScreenShareMode(profile));   // no mode question on arrival

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // only reported on stderr
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        // The page's opening choices start an apply: it stays pending until the quit.
        env.insert("VOREN_TEST_SETTINGS_APPLY_MS", "600000");
        QProcess client;
        QVERIFY(startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)));
        QByteArray err;
        QVERIFY2(waitFor([&] { return standin.requestsTo("course/student").size() == 1; }, 60000), err.constData());

        // The lecture window with its settings button, no settings dialog yet.
        QPoint gear;
        const QImage lecture = screenshotWhen("quit_settings_lecture", [&](const QImage &shot) {
            gear = findSettingsButton(shot);
            return !gear.isNull();
        }, 90000);
        QVERIFY2(!gear.isNull(), "no settings button in the lecture window's status bar");
        QVERIFY(settingsGreyPixels(lecture) < 1000);

        // Pressed until the dialog shows: a loaded machine may not have settled the window yet, so
        // the button is looked for again before every press.
        QVERIFY2(waitFor([&] {
            gear = findSettingsButton(QImage(takeScreenshot("quit_settings_lecture")));
            if (gear.isNull())
                return false;
            ClickOnServer(gear);
            const auto open = [](const QImage &shot) { return settingsGreyPixels(shot) >= 5000; };
            return open(screenshotWhen("quit_settings_open", open, 10000));
        }, 90000), (err += client.readAllStandardError()).right(4000).constData());
        QCOMPARE(client.state(), QProcess::Running);

        client.terminate();
        QVERIFY(client.waitForFinished(60000));
        err += client.readAllStandardError();
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.exitCode() == 0, err.right(4000).constData());
        QVERIFY2(!QString::fromUtf8(err).contains(QString::fromUtf8("程序崩溃")), err.right(4000).constData());
    }

    // A page that sends 2,000 commands at once: the first one's question is asked, every other
    // command is refused while it is open, and the client lives on.
    void aFloodOfCommandsAsksOnceAndLeavesTheClientRunning()
    {
        TempProfile profile;
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());
        QVERIFY(storeScreenShareMode(profile));   // no mode question on arrival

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
