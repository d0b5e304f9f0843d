// Launch commands from a real websocket client on loopback, reaching the main frame in process.
#include <frame/commandserver.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <guiwork.h>
#include <recorder.h>
#include <obslogcatcher.h>
#include <platform/testhooks.h>
#include <testsupport.h>

#include "framefakes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The end a server in this process holds of each connection made to `port` (its listening sockets
// aside): the sockets of this process whose local port that is, found by their inodes.
int ServerEnds(quint16 port)
{
    QSet<QByteArray> inodes;
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10 || !fields.at(1).contains(':'))
                continue;
            if (fields.at(1).split(':').last().toUShort(nullptr, 16) == port && fields.at(3) != "0A")   // 0A: listening
                inodes.insert("socket:[" + fields.at(9) + "]");
        }
    }
    int count = 0;
    for (const QString &fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t n = ::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target - 1);
        count += n > 0 && inodes.contains(QByteArray(target, int(n))) ? 1 : 0;
    }
    return count;
}

int OpenDescriptors() { return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(); }

// A connection to the server on this machine made with the system's calls alone; -1 when none.
int ConnectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Whether the other end has closed the connection (or reset it).
bool ClosedByServer(int fd)
{
    pollfd watched = {fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// The opening request of a websocket from a page of this machine.
QByteArray Handshake(quint16 port)
{
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\nOrigin: http://localhost\r\n\r\n";
}

// Connections made from threads of their own, so that thousands of them cost this program's event
// loop nothing while the server takes or refuses them; each sends `request` once it is made. A
// connection on this machine takes some milliseconds to be made: several threads make them at once.
class ConnectionFlood {
public:
    ConnectionFlood(quint16 port, int count, const QByteArray &request) : m_fds(Threads)
    {
        for (int t = 0; t < Threads; ++t) {
            m_threads.emplace_back([this, t, port, count, request] {
                for (int i = t; i < count; i += Threads) {
                    const int fd = ConnectTo(port);
                    if (fd < 0)
                        continue;
                    if (!request.isEmpty())
                        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
                    m_fds[size_t(t)].push_back(fd);
                }
                ++m_finished;
            });
        }
    }
    ~ConnectionFlood()
    {
        for (std::thread &thread : m_threads)
            thread.join();
        CloseAll();
    }
    bool done() const { return m_finished == Threads; }
    // Once done:
    int made() const
    {
        int made = 0;
        for (const std::vector<int> &fds : m_fds)
            made += int(fds.size());
        return made;
    }
    int closedByServer() const
    {
        int closed = 0;
        for (const std::vector<int> &fds : m_fds)
            for (const int fd : fds)
                closed += ClosedByServer(fd) ? 1 : 0;
        return closed;
    }
    void CloseAll()
    {
        for (std::vector<int> &fds : m_fds) {
            for (const int fd : fds)
                ::close(fd);
            fds.clear();
        }
    }

private:
    static constexpr int Threads = 8;
    std::vector<std::vector<int>> m_fds;   // each thread's own until done
    std::atomic<int> m_finished{0};
    std::vector<std::thread> m_threads;
};

// Runs this thread's events without a pause until `done` holds or the time is up; whether it holds.
// The test library's waits sleep between turns of the event loop, so a server on this thread would
// take the connections of a flood in bursts, far slower than a client's event loop does.
bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(20);
    if (!done())
        loop.exec();
    return done();
}

// Sets an environment variable for the object's life.
struct Setting {
    Setting(const char *name, const QByteArray &value) : name(name) { qputenv(name, value); }
    ~Setting() { qunsetenv(name); }
    const char *name;
};

} // namespace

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

    // A flood of local connections is held to the bound: those past it are closed as they come, so
    // the client keeps its descriptors and its memory for its own work, and their closing all at
    // once never holds the GUI thread. Neither those that never open nor those opened and left silent
    // pass it.
    void floodOfConnectionsIsHeldToTheBound_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("connections that never open") << false;
        QTest::newRow("connections opened and left silent") << true;
    }
    void floodOfConnectionsIsHeldToTheBound()
    {
        QFETCH(bool, opened);
        constexpr int Count = 2000;
        // The flood's ends and, were they all held, the server's: within this program's own limit.
        rlimit files = {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
        if (files.rlim_cur < rlim_t(3 * Count)) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 3 * Count);
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &files) == 0);
        }
        QVERIFY2(files.rlim_cur >= rlim_t(3 * Count), "too few descriptors allowed to hold the flood");
        // Neither limit of time is met while the flood is held.
        const Setting handshake("VOREN_TEST_COMMAND_HANDSHAKE_MS", "600000");
        const Setting idle("VOREN_TEST_COMMAND_IDLE_MS", "600000");
        CommandServer server(nullptr, 0);
        QVERIFY(server.isListening());
        int relaunched = 0;
        server.SetRelaunchHandler([&relaunched](const LaunchCommand &) { return ++relaunched; });
        const quint16 port = server.port();
        const int descriptorsBefore = OpenDescriptors();
        const double residentBefore = testsupport::residentMib();

        {
            ConnectionFlood flood(port, Count, opened ? Handshake(port) : QByteArray());
            QVERIFY(RunEventsUntil([&flood] { return flood.done(); }, 120000));
            QCOMPARE(flood.made(), Count);
            // Those past the bound are closed at once; the server holds the rest, no more.
            QVERIFY2(RunEventsUntil([&flood] { return flood.closedByServer() == Count - CommandServer::MaxConnections; },
                                    30000),
                     qPrintable(QString("%1 of %2 closed by the server, %3 held")
                                    .arg(flood.closedByServer()).arg(Count).arg(server.connectionCount())));
            const int held = ServerEnds(port);
            const int descriptors = OpenDescriptors() - descriptorsBefore - Count;   // the server's, beside the flood's
            qInfo("%d connections: %d held by the server, %d descriptors more for it, resident memory %.0f -> %.0f MiB",
                  Count, held, descriptors, residentBefore, testsupport::residentMib());
            QCOMPARE(held, CommandServer::MaxConnections);
            QCOMPARE(server.connectionCount(), CommandServer::MaxConnections);
            QVERIFY2(descriptors <= CommandServer::MaxConnections + 8, qPrintable(QString::number(descriptors)));

            // All of them closed at once: the server lets go of what it held without holding the GUI
            // thread (the wait asks only what costs it nothing), and keeps no socket object of theirs.
            testsupport::GuiWorkMeter gaps;
            gaps.start();
            flood.CloseAll();
            QTRY_VERIFY_WITH_TIMEOUT(server.connectionCount() == 0 && server.findChildren<QTcpSocket *>().isEmpty() &&
                                         server.findChildren<QWebSocket *>().isEmpty(),
                                     30000);
            gaps.stop();
            qInfo("longest GUI turn while they closed: %lld ms (%lld ms of its CPU time)", gaps.longestWallMs(),
                  gaps.longestMs());
            QVERIFY2(gaps.longestMs() < 100, qPrintable(QString::number(gaps.longestMs())));
            QTRY_COMPARE(ServerEnds(port), 0);
        }

        // Room again: a page's command comes through.
        QWebSocket portal("http://localhost");
        QSignalSpy connected(&portal, &QWebSocket::connected);
        portal.open(QUrl(QString("ws://127.0.0.1:%1").arg(port)));
        QVERIFY(connected.wait(5000));
        portal.sendTextMessage(R"({"user_name":"13800000001","plan_id":9})");
        QTRY_COMPARE(relaunched, 1);
    }

    // A connection may take a moment to open and, open, stay a while without a whole message; then
    // it is closed, whether it said nothing, stopped in the middle of its opening or of a message.
    void connectionsThatDoNotOpenOrSpeakAreClosed_data()
    {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("message");   // sent once it is open
        const QByteArray handshake = Handshake(0);   // the port in Host: is not looked at
        // A text frame from a client (masked) announcing 100 bytes, of which 10 come.
        const QByteArray cutFrame = QByteArray("\x81\xe4\x01\x02\x03\x04", 6) + QByteArray(10, 'x');
        QTest::newRow("says nothing") << QByteArray() << QByteArray();
        QTest::newRow("opening cut short") << handshake.left(40) << QByteArray();
        QTest::newRow("open and silent") << handshake << QByteArray();
        QTest::newRow("message cut short") << handshake << cutFrame;
    }
    void connectionsThatDoNotOpenOrSpeakAreClosed()
    {
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, message);
        constexpr int HandshakeMs = 1000;
        constexpr int IdleMs = 2500;
        const Setting handshake("VOREN_TEST_COMMAND_HANDSHAKE_MS", QByteArray::number(HandshakeMs));
        const Setting idle("VOREN_TEST_COMMAND_IDLE_MS", QByteArray::number(IdleMs));
        CommandServer server(nullptr, 0);
        int relaunched = 0;
        server.SetRelaunchHandler([&relaunched](const LaunchCommand &) { return ++relaunched; });
        const int fd = ConnectTo(server.port());
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QElapsedTimer clock;
        clock.start();
        if (!opening.isEmpty())
            QCOMPARE(::send(fd, opening.constData(), size_t(opening.size()), MSG_NOSIGNAL), ssize_t(opening.size()));
        const bool opens = opening == Handshake(0);
        if (opens) {   // the server's answer read, then the message sent
            QByteArray answer;
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                char bytes[512];
                const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
                answer += n > 0 ? QByteArray(bytes, int(n)) : QByteArray();
                return answer.contains("\r\n\r\n");
            }(), 10000);
            QVERIFY2(answer.startsWith("HTTP/1.1 101"), answer.constData());
            if (!message.isEmpty())
                QCOMPARE(::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL), ssize_t(message.size()));
        }
        QTRY_VERIFY(server.connectionCount() == 1);
        const int limitMs = opens ? IdleMs : HandshakeMs;
        // Within its limit and a margin for a busy machine; the websocket library's own opening
        // limit (10 s) lies past it.
        QTRY_VERIFY_WITH_TIMEOUT(ClosedByServer(fd), limitMs + 5000);
        const qint64 stayedMs = clock.elapsed();
        qInfo("closed after %lld ms", stayedMs);
        QVERIFY2(stayedMs >= limitMs * 9 / 10, qPrintable(QString::number(stayedMs)));   // not before its limit
        QTRY_COMPARE(server.connectionCount(), 0);
        QTRY_COMPARE(ServerEnds(server.port()), 0);
        QCOMPARE(relaunched, 0);
    }

    // A connection that sends its messages stays open past the idle limit: three limits' worth of
    // commands, one every eighth of it, all handled on the one connection.
    void connectionThatSpeaksStaysOpen()
    {
        constexpr int IdleMs = 2500;
        const Setting idle("VOREN_TEST_COMMAND_IDLE_MS", QByteArray::number(IdleMs));
        CommandServer server(nullptr, 0);
        int relaunched = 0;
        server.SetRelaunchHandler([&relaunched](const LaunchCommand &) { return ++relaunched; });
        QWebSocket portal("http://localhost");
        QSignalSpy connected(&portal, &QWebSocket::connected);
        QSignalSpy disconnected(&portal, &QWebSocket::disconnected);
        portal.open(QUrl(QString("ws://127.0.0.1:%1").arg(server.port())));
        QVERIFY(connected.wait(5000));
        QTimer speaking;
        connect(&speaking, &QTimer::timeout, &portal,
                [&portal] { portal.sendTextMessage(R"({"user_name":"13800000001","plan_id":9})"); });
        speaking.start(IdleMs / 8);
        QTRY_VERIFY_WITH_TIMEOUT(relaunched >= 24 || !disconnected.isEmpty(), 20 * IdleMs);
        speaking.stop();
        QVERIFY2(disconnected.isEmpty(), qPrintable(QString("closed after %1 commands").arg(relaunched)));
        QCOMPARE(server.connectionCount(), 1);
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
