// Launch commands from a real websocket client on loopback, reaching the main frame in process.
#include <shell/frame/commandserver.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <recorder.h>
#include <testsupport.h>

#include "framefakes.h"

#include <QDir>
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
        QTest::newRow("not json") << QByteArray("hello") << "" << -1 << -1;
        QTest::newRow("name not a string") << QByteArray(R"({"user_name":12})") << "" << -1 << -1;
    }
    void parsing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(int, course);
        QFETCH(int, plan);
        const LaunchCommand command = ParseLaunchCommand(json);
        QCOMPARE(command.userName, name);
        QCOMPARE(command.courseId, course);
        QCOMPARE(command.planId, plan);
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
        QTest::addColumn<bool>("accepted");
        QTest::newRow("loopback page") << "http://127.0.0.1:8080" << QStringList() << true;
        QTest::newRow("localhost page") << "http://localhost" << QStringList() << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:80" << QStringList() << true;
        QTest::newRow("other site") << "https://evil.example" << QStringList() << false;
        QTest::newRow("no origin") << "" << QStringList() << false;
        QTest::newRow("listed portal") << "https://portal.example.org" << QStringList{"https://portal.example.org"} << true;
        QTest::newRow("list excludes loopback") << "http://127.0.0.1" << QStringList{"https://portal.example.org"} << false;
    }
    void origins()
    {
        QFETCH(QString, origin);
        QFETCH(QStringList, allowed);
        QFETCH(bool, accepted);
        QCOMPARE(IsAllowedOrigin(origin, allowed), accepted);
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
