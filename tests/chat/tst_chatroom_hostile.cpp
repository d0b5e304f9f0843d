// The chat room on its real page under what a student or the channel can throw at it: a flood of
// entries through the real message channel.
// The GUI thread's work between two turns of its event loop is measured as its own CPU time.
#include "chattest.h"

#include <apitestconfig.h>
#include <guiwork.h>
#include <testsupport.h>

#include <api/sharedholders.h>
#include <classroom/lessonchannel.h>
#include <classroom/tqwebsocketclient.h>
#include <platform/fonts.h>
#include <vorenresources.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>

using namespace chattest;

namespace {

const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
constexpr int Uid = 10001;
constexpr int PlanId = 501;
constexpr qint64 LongestGuiWorkMs = 200;

QJsonObject TextEntry(int st, const QString &avatar = QString())
{
    return {{"mt", "text"}, {"st", st}, {"c", QString("entry %1").arg(st)}, {"dt", 41}, {"lu", "2024-03-04 19:05:06"},
            {"uf", 30001 + st % 3}, {"uff", "0a1f3"}, {"uf_n", QString("student %1").arg(st % 3)}, {"uf_t", avatar}};
}

// A message server on a thread of its own, so that sending does not load the GUI thread it
// measures: once the client has asked for its history (texts of the first reply are dropped by the
// channel) and is told to, it sends `total` chat entries, one a frame, at `perSecond`.
class FloodServer : public QObject {
public:
    FloodServer(int total, int perSecond) : m_total(total), m_perSecond(perSecond)
    {
        for (int st = 1; st <= total; ++st)
            m_frames << QString::fromUtf8(QJsonDocument(QJsonArray{TextEntry(st)}).toJson(QJsonDocument::Compact));
    }
    // Server thread.
    void listen()
    {
        m_server = new QWebSocketServer(QStringLiteral("flood"), QWebSocketServer::NonSecureMode, this);
        m_server->listen(QHostAddress::LocalHost);
        connect(m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_server->nextPendingConnection()) {
                socket->setParent(this);
                m_socket = socket;
                connect(socket, &QWebSocket::binaryMessageReceived, this, [this] {
                    if (++polls == 1)
                        m_socket->sendTextMessage(QStringLiteral("[]"));
                });
            }
        });
        port = m_server->serverPort();
    }
    void stop()
    {
        delete m_timer;
        delete m_socket;
        delete m_server;
    }

    std::atomic<quint16> port{0};
    std::atomic<int> polls{0};   // the second one asks for the history: the channel takes texts now
    std::atomic<int> sent{0};

    // Server thread.
    void startFlood()
    {
        m_clock.start();
        m_timer = new QTimer(this);
        m_timer->setInterval(2);
        connect(m_timer, &QTimer::timeout, this, [this] {
            const int due = int(qMin<qint64>(m_total, m_clock.elapsed() * m_perSecond / 1000));
            for (int i = sent; i < due && m_socket; ++i)
                m_socket->sendTextMessage(m_frames.at(i));
            sent = due;
            if (due >= m_total)
                m_timer->stop();
        });
        m_timer->start();
    }

    const int m_total;
    const int m_perSecond;
    QStringList m_frames;
    QWebSocketServer *m_server = nullptr;
    QWebSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
};

} // namespace

class TestChatRoomHostile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void floodOfEntriesKeepsTheGuiTurning();

private:
    std::unique_ptr<TempGlobalIni> m_ini;
    std::unique_ptr<TQChatRoom> m_room;
};

void TestChatRoomHostile::initTestCase()
{
    InitVorenResources();
    InstallFontSubstitutions();
}

void TestChatRoomHostile::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->signIn(Token, QString::number(Uid));
    m_ini->set("UserData", "imageUrl", "http://127.0.0.1:1/img");
    SetCurrentPlanId(PlanId);
    SetWebsocketClient(nullptr);
    m_room = std::make_unique<TQChatRoom>();
    m_room->resize(335, 600);
    m_room->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_room.get(), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(PageReady(*m_room), 10000);
}

void TestChatRoomHostile::cleanup()
{
    m_room.reset();
    SetWebsocketClient(nullptr);
    m_ini.reset();
}

// 20,000 entries at 10,000 a second through the channel: the GUI thread keeps turning, and what
// reaches the page comes in the order sent and ends with the last entries.
void TestChatRoomHostile::floodOfEntriesKeepsTheGuiTurning()
{
    constexpr int Total = 20000;
    QThread thread;
    auto *server = new FloodServer(Total, 10000);
    server->moveToThread(&thread);
    thread.start();
    struct Stop {
        QThread &thread;
        FloodServer *server;
        ~Stop()
        {
            QMetaObject::invokeMethod(server, [this] { server->stop(); }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
            delete server;
        }
    } stop{thread, server};
    QMetaObject::invokeMethod(server, [server] { server->listen(); }, Qt::BlockingQueuedConnection);
    QVERIFY(server->port != 0);

    auto *client = new TQWebsocketClient(QString("ws://127.0.0.1:%1/msg/ws").arg(server->port.load()), Uid, Token, PlanId);
    client->SetTimingsForTesting({10, 10000, 200});
    SetWebsocketClient(client);
    m_room->ConnectWebsocketClient();
    client->ReLoad();   // the room loads its page again
    QTRY_VERIFY_WITH_TIMEOUT(server->polls >= 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(PageReady(*m_room), 10000);
    // Every row that reaches the page, by its entry number, in the order it came.
    Eval(*m_room, "window.arrived = []; var shown = appendMessages; appendMessages = function (html) {"
                  "  var re = /<li (?:class='[^']*' )?id=st(\\d+) /g, m;"
                  "  while ((m = re.exec(html))) window.arrived.push(+m[1]);"
                  "  shown(html); };");

    coursestest::GuiWorkMeter meter;
    meter.start();
    QMetaObject::invokeMethod(server, [server] { server->startFlood(); }, Qt::QueuedConnection);
    const QString last = QString("st%1").arg(Total);
    QTRY_VERIFY_WITH_TIMEOUT(RowIds(*m_room).contains(last), 120000);
    meter.stop();
    qInfo("longest GUI work between two turns of the event loop: %lld ms", meter.longestMs());
    QVERIFY2(meter.longestMs() <= LongestGuiWorkMs, qPrintable(QString::number(meter.longestMs())));

    const QVariantList arrived = Eval(*m_room, "window.arrived").toList();
    QVERIFY(!arrived.isEmpty());
    for (int i = 1; i < arrived.size(); ++i)
        QVERIFY2(arrived.at(i).toInt() > arrived.at(i - 1).toInt(), qPrintable(QString("%1 after %2").arg(arrived.at(i).toInt()).arg(arrived.at(i - 1).toInt())));
    // The page holds the newest rows, each entry once, none missing between them.
    QStringList ids = RowIds(*m_room);
    ids = ids.filter(QRegularExpression("^st\\d+$"));
    QVERIFY(ids.size() >= TQChatRoom::TrimTo - 1);
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(ids.at(i), QString("st%1").arg(Total - ids.size() + 1 + i));
    QCOMPARE(TextOf(*m_room, "#" + last + " .chat-item-c"), QString("entry %1").arg(Total));
    QCOMPARE(NodeCount(*m_room), m_room->MessageCount());
}

QTEST_MAIN(TestChatRoomHostile)
#include "tst_chatroom_hostile.moc"
