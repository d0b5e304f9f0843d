// Launch commands from a real websocket client on loopback, reaching the main frame in process.
#include <shell/frame/commandserver.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <recorder.h>
#include <obslogcatcher.h>
#include <platform/testhooks.h>
#include <testsupport.h>

#include "framefakes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QWebSocket>
#include <QtTest>

class TestCommandServer : public QObject {
    Q_OBJECT

    FrameTestServer m_env;
    std::unique_ptr<CommandServer> m_commands;
    QPointer<TQBasicFrame> m_frame;
    FakeLecture *m_lecture = nullptr;
    QVector<LaunchCommand> m_relaunched;
    std::unique_ptr<QWebSocket> m_portal;

    void send(const QByteArray &json)
    {
        m_portal->sendTextMessage(QString::fromUtf8(json));
        m_portal->flush();
    }
    int requestsTo(const QString &path) const { return m_env.requestsTo(path); }
    void enterLesson(int plan)
    {
        m_frame->GoToCourseList(101, 201, plan);
        QTRY_COMPARE(GetCurrentPlanId(), plan);
        QTRY_COMPARE(m_frame->findChild<QStackedWidget *>("stackedWidget")->currentIndex(), 1);
        QTest::qWait(300);   // both replies in
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.start();
        if (QTest::currentTestFailed())
            return;
        m_env.ini->set("UserData", "mobile", "13800000001");
        SetPageFactories({[](const QString &, const QString &, OBSBasic *) { return new FakeCourseList; },
                          [this](OBSBasic *) { return m_lecture = new FakeLecture; }, nullptr, nullptr});
        m_commands = std::make_unique<CommandServer>(nullptr, 0);
        QVERIFY(m_commands->isListening());
        m_commands->SetRelaunchHandler([this](const LaunchCommand &command) {
            m_relaunched << command;
            return true;
        });
    }
    void init()
    {
        m_env.server->recorder().clear();
        m_relaunched.clear();
        SetCurrentPlanId(0);
        SetCurrentClassId(0);
        SetCurrentCourseId(0);
        m_portal = std::make_unique<QWebSocket>("http://localhost:3000");
        QSignalSpy connected(m_portal.get(), &QWebSocket::connected);
        m_portal->open(QUrl(QString("ws://127.0.0.1:%1").arg(m_commands->port())));
        QVERIFY(connected.wait(5000));
    }
    void cleanup()
    {
        m_portal.reset();
        delete m_frame;
    }
    void cleanupTestCase()
    {
        m_commands.reset();
        TQHttpFnc::Release();
        m_env.ini.reset();
    }

    void beforeTheFrameEveryCommandRelaunches()
    {
        send(R"({"user_name":"13800000001","user_token":"t","course_id":101,"class_id":201,"plan_id":501})");
        QTRY_COMPARE(m_relaunched.size(), 1);
        QCOMPARE(m_relaunched.first().planId, 501);
        QCOMPARE(m_relaunched.first().userToken, QString("t"));
    }

    void sameAccountOpensTheLessonWithoutAQuestion()
    {
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        send(R"({"user_name":"13800000001","user_token":"t","course_id":101,"class_id":201,"plan_id":501})");
        QTRY_COMPARE(requestsTo("course/student"), 1);
        QTRY_COMPARE(GetCurrentPlanId(), 501);
        QVERIFY(m_relaunched.isEmpty());

        // the same lesson again: the frame only comes forward
        QTest::qWait(300);
        send(R"({"user_name":"13800000001","user_token":"t","course_id":101,"class_id":201,"plan_id":501})");
        QTest::qWait(500);
        QCOMPARE(requestsTo("course/student"), 1);
    }

    void anotherLessonIsAskedAbout()
    {
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        enterLesson(501);
        QStringList seen;
        answerNextModal("Cancel", &seen);
        send(R"({"user_name":"13800000001","user_token":"t","course_id":101,"class_id":201,"plan_id":502})");
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(QString::fromUtf8("切换新教室？")), qPrintable(seen.first()));
        QVERIFY2(seen.first().contains(QString::fromUtf8("初二数学（上）")), qPrintable(seen.first()));
        QTest::qWait(300);
        QCOMPARE(GetCurrentPlanId(), 501);   // cancelled

        seen.clear();
        answerNextModal("Ensure", &seen);
        send(R"({"user_name":"13800000001","user_token":"t","course_id":101,"class_id":201,"plan_id":502})");
        QTRY_COMPARE(GetCurrentPlanId(), 502);
    }

    void classRunningRefusesEveryCommand_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("same account") << QByteArray(R"({"user_name":"13800000001","plan_id":502})") << QString::fromUtf8("切换教室");
        QTest::newRow("other account") << QByteArray(R"({"user_name":"13900000002","plan_id":502})") << QString::fromUtf8("切换账号和教室");
    }
    void classRunningRefusesEveryCommand()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, title);
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        m_lecture->inClass = true;
        QStringList seen;
        answerNextModal("Ensure", &seen);
        send(command);
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(title) && seen.first().contains(QString::fromUtf8("当前正在上课")), qPrintable(seen.first()));
        QVERIFY(m_relaunched.isEmpty());
        m_lecture->inClass = false;
    }

    void anotherAccountIsAskedAboutWithMaskedNames()
    {
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        QStringList seen;
        answerNextModal("Cancel", &seen);
        send(R"({"user_name":"<b>13900000002</b>","user_token":"t2","course_id":101,"class_id":201,"plan_id":501})");
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(QString::fromUtf8("切换网站登录账号")), qPrintable(seen.first()));
        QVERIFY2(seen.first().contains("138********0001"), qPrintable(seen.first()));
        // the portal's name is masked and escaped, never rendered as markup
        QVERIFY2(seen.first().contains("&lt;b&gt;***********&lt;/b&gt;"), qPrintable(seen.first()));
        QTest::qWait(200);
        QVERIFY(m_relaunched.isEmpty());

        answerNextModal("Ensure");
        send(R"({"user_name":"13900000002","user_token":"t2","course_id":101,"class_id":201})");
        QTRY_COMPARE(m_relaunched.size(), 1);
        QCOMPARE(m_relaunched.first().userName, QString("13900000002"));
        QCOMPARE(m_relaunched.first().planId, -1);
    }

    void relaunchThatCannotStartIsReportedAndTheClientStays()
    {
        testsupport::TempProfile profile;
        profile.applyToThisProcess();
        QDir().mkpath(profile.appConfigPath(""));
        {
            QSettings entry(profile.appConfigPath("uninstall.ini"), QSettings::IniFormat);
            entry.setValue("VorenTeacherClient/Program", profile.root() + "/no-such-program");
        }
        CommandServer server(nullptr, 0);   // the real relaunch: no handler installed
        QWebSocket portal("http://127.0.0.1");
        QSignalSpy connected(&portal, &QWebSocket::connected);
        portal.open(QUrl(QString("ws://127.0.0.1:%1").arg(server.port())));
        QVERIFY(connected.wait(5000));
        QStringList seen;
        answerNextModal("Ensure", &seen);
        portal.sendTextMessage(R"({"user_name":"13900000002","user_token":"t3","course_id":1,"class_id":2,"plan_id":3})");
        QTRY_COMPARE(seen.size(), 1);   // we are still here to see it
        QVERIFY2(seen.first().contains("could not be opened"), qPrintable(seen.first()));
        // the token file made for the new process is not left behind
        QCOMPARE(QDir(profile.runtimeDir()).entryList({"voren-token-*"}, QDir::Files).size(), 0);
    }

    // The port the test suite gives a client it starts: one outside 1 to 65535 is refused with a
    // line on the log and the client keeps its own, instead of being cut to 16 bits (65536 would
    // be 0, any free port, and 70000 would be 4464).
    void commandPortSetting_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("port");
        const int ownPort = CommandServer::DefaultPort;
        QTest::newRow("lowest") << QByteArray("1") << 1;
        QTest::newRow("highest") << QByteArray("65535") << 65535;
        QTest::newRow("zero") << QByteArray("0") << ownPort;
        QTest::newRow("one past the highest") << QByteArray("65536") << ownPort;
        QTest::newRow("negative") << QByteArray("-1") << ownPort;
        QTest::newRow("far past the highest") << QByteArray("70000") << ownPort;
        QTest::newRow("text") << QByteArray("port") << ownPort;
    }
    void commandPortSetting()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, port);
        qputenv("VOREN_TEST_COMMAND_PORT", value);
        const auto unset = qScopeGuard([] { qunsetenv("VOREN_TEST_COMMAND_PORT"); });
        testsupport::ObsLogCatcher log;
        QCOMPARE(int(testhooks::CommandPort(CommandServer::DefaultPort)), port);
        const bool refused = port == CommandServer::DefaultPort;   // no row sets the client's own
        const QStringList refusals = log.matching("VOREN_TEST_COMMAND_PORT");
        QVERIFY2(refusals.size() == (refused ? 1 : 0), qPrintable(refusals.join('\n')));
    }

    void parsing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("course");
        QTest::addColumn<int>("plan");
        QTest::newRow("whole") << QByteArray(R"({"user_name":"a","course_id":3,"class_id":2,"plan_id":7})") << "a" << 3 << 7;
        QTest::newRow("missing ids") << QByteArray(R"({"user_name":"a"})") << "a" << -1 << -1;
        QTest::newRow("ids as strings") << QByteArray(R"({"course_id":"3","plan_id":"7"})") << "" << 0 << 0;
        QTest::newRow("fraction") << QByteArray(R"({"course_id":3.5,"plan_id":7})") << "" << 0 << 7;
        QTest::newRow("empty object") << QByteArray("{}") << "" << -1 << -1;
        QTest::newRow("name not a string") << QByteArray(R"({"user_name":12})") << "" << -1 << -1;
    }
    void parsing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(int, course);
        QFETCH(int, plan);
        const std::optional<LaunchCommand> command = ParseLaunchCommand(json);
        QVERIFY(command);
        QCOMPARE(command->userName, name);
        QCOMPARE(command->courseId, course);
        QCOMPARE(command->planId, plan);
    }

    void masking()
    {
        QCOMPARE(MaskCommandAccount("13900000002"), QString("139****0002"));
        QCOMPARE(MaskSignedInAccount("13800000001"), QString("138********0001"));
        QCOMPARE(MaskCommandAccount("1234567"), QString("1234567"));
        QCOMPARE(MaskSignedInAccount("1234567"), QString("1234567"));
        QCOMPARE(MaskCommandAccount("12345678"), QString("123*5678"));
    }

    void origins_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<bool>("accepted");
        const QString portal = "https://portal.example.org";
        QTest::newRow("loopback page") << "http://127.0.0.1:8080" << QStringList() << portal << true;
        QTest::newRow("localhost page") << "http://localhost" << QStringList() << portal << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:80" << QStringList() << portal << true;
        QTest::newRow("other site") << "https://evil.example" << QStringList() << portal << false;
        QTest::newRow("no origin") << "" << QStringList() << portal << false;
        QTest::newRow("opaque origin") << "null" << QStringList() << portal << false;
        QTest::newRow("the portal") << "https://portal.example.org" << QStringList() << portal << true;
        QTest::newRow("the portal, host in capitals") << "https://PORTAL.example.org" << QStringList() << portal << true;
        QTest::newRow("the portal, its own port named") << "https://portal.example.org:443" << QStringList() << portal << true;
        QTest::newRow("the portal over plain http") << "http://portal.example.org" << QStringList() << portal << false;
        QTest::newRow("the portal on another port") << "https://portal.example.org:8443" << QStringList() << portal << false;
        QTest::newRow("a sub-domain of the portal") << "https://evil.portal.example.org" << QStringList() << portal << false;
        QTest::newRow("the portal's name inside another") << "https://portal.example.org.evil.example" << QStringList()
                                                           << portal << false;
        QTest::newRow("a user name before the portal") << "https://portal.example.org@evil.example" << QStringList()
                                                         << portal << false;
        QTest::newRow("a path after the portal") << "https://portal.example.org/x" << QStringList() << portal << false;
        QTest::newRow("portal with a port") << "http://10.0.0.5:18080" << QStringList() << "http://10.0.0.5:18080" << true;
        QTest::newRow("portal with a port, page without") << "http://10.0.0.5" << QStringList() << "http://10.0.0.5:18080"
                                                          << false;
        QTest::newRow("no portal configured") << "https://portal.example.org" << QStringList() << QString() << false;
        QTest::newRow("listed portal") << "https://portal.example.org" << QStringList{"https://portal.example.org"}
                                       << QString() << true;
        QTest::newRow("list excludes loopback") << "http://127.0.0.1" << QStringList{"https://portal.example.org"}
                                                << QString() << false;
        QTest::newRow("list excludes the configured portal") << "https://www.voren.example"
                                                             << QStringList{"https://portal.example.org"}
                                                             << "https://www.voren.example" << false;
    }
    void origins()
    {
        QFETCH(QString, origin);
        QFETCH(QStringList, allowed);
        QFETCH(QString, portal);
        QFETCH(bool, accepted);
        QCOMPARE(IsAllowedOrigin(origin, allowed, portal), accepted);
    }

    void portalOrigin_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("hostUrl");
        QTest::addColumn<QString>("origin");
        QTest::newRow("default form") << "https://" << "www.voren.example" << "https://www.voren.example";
        QTest::newRow("with a port") << "http://" << "127.0.0.1:18080" << "http://127.0.0.1:18080";
        QTest::newRow("the scheme's own port") << "https://" << "portal.example.org:443" << "https://portal.example.org";
        QTest::newRow("host in capitals") << "https://" << "Portal.Example.ORG" << "https://portal.example.org";
        QTest::newRow("a path is not part of it") << "https://" << "portal.example.org/api" << "https://portal.example.org";
        QTest::newRow("ipv6 address") << "http://" << "[::1]:8080" << "http://[::1]:8080";
        QTest::newRow("scheme without slashes") << "https" << "portal.example.org" << "https://portal.example.org";
        QTest::newRow("wildcard") << "https://" << "*.example.org" << "";
        QTest::newRow("no host") << "https://" << "" << "";
        QTest::newRow("another scheme") << "ftp://" << "portal.example.org" << "";
        QTest::newRow("a user name") << "https://" << "user@portal.example.org" << "";
        QTest::newRow("a query") << "https://" << "portal.example.org?x=1" << "";
    }
    void portalOrigin()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, hostUrl);
        QFETCH(QString, origin);
        QCOMPARE(PortalOrigin(scheme, hostUrl), origin);
    }

    // A fresh install names no origins: the configured server's portal may send commands, its
    // look-alikes may not.
    void portalOfTheConfiguredServerIsListenedTo()
    {
        m_env.ini->set("HttpUrl", "http", "https://");
        m_env.ini->set("HttpUrl", "HostUrl", "portal.example.org");
        const auto restore = qScopeGuard([this] { m_env.ini->pointAt(m_env.server->hostUrl(), m_env.server->wsPort(), FrameTestServer::Salt); });
        for (const QString origin : {"https://portal.example.org.evil.example", "http://portal.example.org"}) {
            QWebSocket page(origin);
            QSignalSpy closed(&page, &QWebSocket::disconnected);
            page.open(QUrl(QString("ws://127.0.0.1:%1").arg(m_commands->port())));
            QVERIFY2(closed.wait(5000), qPrintable(origin));   // refused
        }
        QWebSocket portal("https://portal.example.org");
        QSignalSpy connected(&portal, &QWebSocket::connected);
        portal.open(QUrl(QString("ws://127.0.0.1:%1").arg(m_commands->port())));
        QVERIFY(connected.wait(5000));
        portal.sendTextMessage(R"({"user_name":"13800000001","plan_id":9})");
        QTRY_COMPARE(m_relaunched.size(), 1);
        QCOMPARE(m_relaunched.first().planId, 9);
        QCOMPARE(portal.state(), QAbstractSocket::ConnectedState);
    }

    // Nothing but a JSON object is a command: anything else is logged and dropped, and never asks
    // the teacher about an empty account or relaunches with one.
    void badMessagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("plain text") << QByteArray("hello");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("cut short") << QByteArray(R"({"user_name":"13900000002","plan_id":)");
        QTest::newRow("array") << QByteArray(R"([{"user_name":"13900000002"}])");
        QTest::newRow("text") << QByteArray(R"("13900000002")");
        QTest::newRow("number") << QByteArray("501");
        QTest::newRow("null") << QByteArray("null");
    }
    void badMessagesAreRefused()
    {
        QFETCH(QByteArray, message);
        testsupport::ObsLogCatcher log;
        send(message);
        // a good command after it: once that arrived the bad one has been dealt with
        send(R"({"user_name":"13800000001","plan_id":77})");
        QTRY_COMPARE(m_relaunched.size(), 1);
        QCOMPARE(m_relaunched.first().planId, 77);
        QTRY_COMPARE(log.matching("refused a message").size(), 1);
        QVERIFY2(!log.matching("not a command").isEmpty(), qPrintable(log.matching("refused").join('\n')));

        // with the frame there, no question about an empty account either
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        QStringList seen;
        answerNextModal("Cancel", &seen);
        send(message);
        send(R"({"user_name":"13900000002","plan_id":78})");
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains("139****0002"), qPrintable(seen.first()));   // the good one's question
        QCOMPARE(m_relaunched.size(), 1);
    }

    // The page goes away while the teacher is asked: the socket is deleted inside the box's loop,
    // and the answer applies to the command as it was received.
    void connectionClosedDuringTheQuestion_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("relaunchedPlan");
        QTest::addColumn<int>("openedPlan");
        const QByteArray otherAccount = R"({"user_name":"13900000002","user_token":"t2","course_id":101,"class_id":201,"plan_id":502})";
        const QByteArray otherLesson = R"({"user_name":"13800000001","user_token":"t","course_id":101,"class_id":201,"plan_id":502})";
        QTest::newRow("switch account, cancelled") << otherAccount << QString::fromUtf8("切换网站登录账号") << "Cancel" << 0 << 501;
        QTest::newRow("switch account, confirmed") << otherAccount << QString::fromUtf8("切换网站登录账号") << "Ensure" << 502 << 501;
        QTest::newRow("switch classroom, cancelled") << otherLesson << QString::fromUtf8("切换新教室") << "Cancel" << 0 << 501;
        QTest::newRow("switch classroom, confirmed") << otherLesson << QString::fromUtf8("切换新教室") << "Ensure" << 0 << 502;
    }
    void connectionClosedDuringTheQuestion()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(int, relaunchedPlan);
        QFETCH(int, openedPlan);
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        enterLesson(501);

        QStringList seen;
        bool socketsGoneDuringBox = false;
        auto *step = new QTimer(this);
        const auto stopStepping = qScopeGuard([step = QPointer<QTimer>(step)] { delete step; });
        connect(step, &QTimer::timeout, this, [&, step] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (seen.isEmpty()) {
                for (QLabel *label : modal->findChildren<QLabel *>())
                    seen << label->text();
                m_portal->close();
                return;
            }
            // answered only once the server has let go of the page's socket
            if (!m_commands->findChildren<QWebSocket *>().isEmpty())
                return;
            socketsGoneDuringBox = true;
            step->stop();
            for (QPushButton *button : modal->findChildren<QPushButton *>())
                if (button->text() == answer && button->isVisible())
                    button->click();
        });
        step->start(30);
        send(command);
        QTRY_VERIFY_WITH_TIMEOUT(socketsGoneDuringBox, 10000);
        QVERIFY2(seen.join(" ").contains(question), qPrintable(seen.join(" | ")));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (relaunchedPlan) {
            QTRY_COMPARE(m_relaunched.size(), 1);
            QCOMPARE(m_relaunched.first().userName, QString("13900000002"));
            QCOMPARE(m_relaunched.first().userToken, QString("t2"));
            QCOMPARE(m_relaunched.first().planId, relaunchedPlan);
        }
        if (openedPlan != 501) {
            QTRY_COMPARE(GetCurrentPlanId(), openedPlan);
        } else {
            QTest::qWait(300);   // nothing is to follow: give a wrong open the time to show
            QCOMPARE(GetCurrentPlanId(), 501);
        }
        if (!relaunchedPlan)
            QVERIFY(m_relaunched.isEmpty());

        // the server goes on listening
        m_portal = std::make_unique<QWebSocket>("http://localhost:3000");
        QSignalSpy connected(m_portal.get(), &QWebSocket::connected);
        m_portal->open(QUrl(QString("ws://127.0.0.1:%1").arg(m_commands->port())));
        QVERIFY(connected.wait(5000));
    }

    void aFloodOfCommandsIsHandledOneAtATime()
    {
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        enterLesson(501);
        m_env.server->recorder().clear();
        testsupport::ObsLogCatcher log;
        const int count = 2000;
        const QString refused = "refused a command that came while another was handled";
        // The box runs its own event loop inside the first command's handling, so no wait of this
        // function gets its turn while it is open: the flood has a limit of its own, well inside
        // the function's, after which the box is answered and the count found is reported.
        constexpr int floodLimitMs = 90000;
        QElapsedTimer flooding;

        // the first command's question stays open until every other command has come and gone;
        // the box runs its own event loop, so it is watched and answered from a timer
        QStringList seen;
        int refusedWhileOpen = -1;
        auto *step = new QTimer(this);
        const auto stopStepping = qScopeGuard([step = QPointer<QTimer>(step)] { delete step; });
        connect(step, &QTimer::timeout, this, [&, step] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (!modal->property("counted").toBool()) {
                QStringList texts;
                for (QLabel *label : modal->findChildren<QLabel *>())
                    texts << label->text();
                seen << texts.join(" | ");
                modal->setProperty("counted", true);
            }
            const int refusedSoFar = log.matching(refused).size();
            if (refusedSoFar < count - 1 && !flooding.hasExpired(floodLimitMs))
                return;
            refusedWhileOpen = refusedSoFar;
            step->stop();
            for (QPushButton *button : modal->findChildren<QPushButton *>())
                if (button->text() == "Cancel" && button->isVisible())
                    button->click();
        });
        flooding.start();
        step->start(20);
        const QByteArray otherLesson =
            R"({"user_name":"13800000001","user_token":"t","course_id":101,"class_id":201,"plan_id":502})";
        for (int i = 0; i < count; ++i)
            m_portal->sendTextMessage(QString::fromUtf8(otherLesson));
        m_portal->flush();
        QTRY_VERIFY2_WITH_TIMEOUT(refusedWhileOpen >= 0, "the first command asked no question", floodLimitMs + 10000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY2(refusedWhileOpen == count - 1,
                 qPrintable(QString("%1 of the %2 later commands refused while the question was open, after %3 ms")
                                .arg(refusedWhileOpen).arg(count - 1).arg(flooding.elapsed())));
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(QString::fromUtf8("切换新教室")), qPrintable(seen.first()));
        QCOMPARE(requestsTo("course/getname"), 1);
        QCOMPARE(GetCurrentPlanId(), 501);

        // once it is answered, the next command is handled again
        answerNextModal("Ensure");
        send(otherLesson);
        QTRY_COMPARE(GetCurrentPlanId(), 502);
        QCOMPARE(log.matching(refused).size(), count - 1);
    }

    void oversizedMessagesAreDropped()
    {
        m_frame = new TQBasicFrame("13800000001", "1.9.0");
        QSignalSpy closed(m_portal.get(), &QWebSocket::disconnected);
        send(QByteArray(R"({"user_name":"13800000001","plan_id":501,"pad":")") +
             QByteArray(CommandServer::MaxMessageBytes, 'x') + "\"}");
        QVERIFY(closed.wait(5000));
        QTest::qWait(300);
        QCOMPARE(requestsTo("course/student"), 0);
    }
};

QTEST_MAIN(TestCommandServer)
#include "tst_commandserver.moc"
