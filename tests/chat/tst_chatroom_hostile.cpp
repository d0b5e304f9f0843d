// The chat room on its real page under what a student or the channel can throw at it: a flood of
// entries through the real message channel, and avatars the page must not decode on the GUI thread.
// The GUI thread's work between two turns of its event loop is measured as its own CPU time.
#include "chattest.h"

#include <apitestconfig.h>
#include <guiwork.h>
#include <testsupport.h>

#include <api/sharedholders.h>
#include <classroom/lessonchannel.h>
#include <classroom/tqwebsocketclient.h>
#include <platform/fonts.h>
#include <platform/imagecache/tqimagehelper.h>
#include <vorenresources.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>

#include <zlib.h>

using namespace chattest;

namespace {

const QString Token = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";
constexpr int Uid = 10001;
constexpr int PlanId = 501;
// The sanitizer's allocator makes each of the web engine's many allocations several times dearer:
// the engine's cache flush, one turn, then takes up to 470 ms of CPU on a loaded machine.
constexpr qint64 LongestGuiWorkMs = testsupport::UnderAddressSanitizer ? 600 : 200;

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

// A PNG of width x height pixels in one colour, written without ever holding the picture: one bit
// a pixel (a two-colour palette), every row the same, deflated as it is made.
QByteArray OneColourPng(quint32 width, quint32 height, QRgb colour)
{
    auto chunk = [](QByteArray &out, const char *type, const QByteArray &data) {
        QByteArray body = QByteArray(type, 4) + data;
        const quint32 length = quint32(data.size());
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((length >> shift) & 0xff);
        out += body;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((crc >> shift) & 0xff);
    };
    auto be32 = [](quint32 value) {
        QByteArray bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xff);
        return bytes;
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", be32(width) + be32(height) + QByteArray("\x01\x03\x00\x00\x00", 5));
    QByteArray palette(6, '\0');   // the colour, then black
    palette[0] = char(qRed(colour));
    palette[1] = char(qGreen(colour));
    palette[2] = char(qBlue(colour));
    chunk(png, "PLTE", palette);
    const QByteArray row(1 + int((width + 7) / 8), '\0');   // filter byte 0, then palette index 0
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray compressed;
    char buffer[65536];
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", QByteArray());
    return png;
}

// Serves pictures by path on 127.0.0.1 and notes each path asked for and each answer sent in full.
class PictureServer : public QObject {
public:
    PictureServer() { m_server.listen(QHostAddress::LocalHost); connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); }); }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    QHash<QString, QByteArray> pictures;
    QStringList asked;
    QStringList served;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray &request = m_requests[socket];
                request += socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                const QString path = QString::fromLatin1(request.split(' ').value(1));
                request.clear();
                asked << path;
                const QByteArray body = pictures.value(path);
                socket->write((body.isNull() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n") +
                              QByteArray("Content-Length: ") + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, path] {
                    if (socket->bytesToWrite() == 0 && !served.contains(path))
                        served << path;
                });
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

} // namespace

class TestChatRoomHostile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void floodOfEntriesKeepsTheGuiTurning();
    void hugeAvatarIsNeverDecoded();
    void largePicturesReachThePageScaled_data();
    void largePicturesReachThePageScaled();
    void hugeNamesAreCutBeforeThePage_data();
    void hugeNamesAreCutBeforeThePage();

private:
    std::unique_ptr<TempGlobalIni> m_ini;
    std::unique_ptr<TQChatRoom> m_room;
    QTemporaryDir m_cache;
};

void TestChatRoomHostile::initTestCase()
{
    InitVorenResources();
    InstallFontSubstitutions();
    QVERIFY(m_cache.isValid());
    TQImageHelper::SetImageCachaPath(QDir(m_cache.path()));
}

void TestChatRoomHostile::init()
{
    m_ini = std::make_unique<TempGlobalIni>();
    m_ini->signIn(Token, QString::number(Uid));
    m_ini->set("UserData", "imageUrl", "http://127.0.0.1:1/img");
    SetCurrentPlanId(PlanId);
    SetWebsocketClient(nullptr);
    m_room = chattest::MakeRoom();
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

    testsupport::GuiWorkMeter meter;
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

// A student's avatar of 20000 x 20000 pixels (a few dozen KiB of PNG): the entry shows with its
// text, the picture is refused by its header and never decoded, and the GUI thread keeps turning;
// an ordinary avatar beside it shows.
void TestChatRoomHostile::hugeAvatarIsNeverDecoded()
{
    PictureServer server;
    server.pictures.insert("/huge.png", OneColourPng(20000, 20000, qRgb(0, 200, 0)));
    QImage small(48, 48, QImage::Format_RGB32);
    small.fill(QColor(0, 0, 255));
    QBuffer buffer(&server.pictures["/small.png"]);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && small.save(&buffer, "PNG"));
    QVERIFY(server.pictures.value("/huge.png").size() < 1024 * 1024);
    // Tells, for each avatar of the page, whether it has loaded or failed.
    Eval(*m_room, "window.settled = {};"
                  "document.addEventListener('load', function (e) { if (e.target.tagName === 'IMG') window.settled[e.target.src] = 'load'; }, true);"
                  "document.addEventListener('error', function (e) { if (e.target.tagName === 'IMG') window.settled[e.target.src] = 'error'; }, true);");

    auto entry = [](int st, const QString &avatar) {
        MessageRecord record;
        record.st = st;
        record.type = 2;
        record.time = 1765000000;
        record.message = QString("entry %1").arg(st);
        record.name = "Eve";
        record.uidToken = UidToken(30001, 1);
        record.thumb = avatar;
        record.deviceType = 10;
        return record;
    };
    const QString huge = server.url("/huge.png");
    const QString normal = server.url("/small.png");
    testsupport::GuiWorkMeter meter;
    meter.start();
    m_room->AddMessage({entry(1, huge), entry(2, normal)});
    auto settled = [this](const QString &url) {
        return Eval(*m_room, QString("window.settled['%1'] || ''").arg(url)).toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(settled(normal), QString("load"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!settled(huge).isEmpty(), 60000);
    QVERIFY(server.served.contains("/huge.png"));
    m_room->findChild<QWidget *>("webView")->repaint();   // the avatars drawn, at whatever they cost
    meter.stop();
    qInfo("longest GUI work between two turns of the event loop: %lld ms", meter.longestMs());
    QVERIFY2(meter.longestMs() <= LongestGuiWorkMs, qPrintable(QString::number(meter.longestMs())));

    QCOMPARE(TextOf(*m_room, "#st1 .chat-item-c"), QString("entry 1"));
    QCOMPARE(TextOf(*m_room, "#st2 .chat-item-c"), QString("entry 2"));
    auto naturalWidth = [this](int st) {
        return Eval(*m_room, QString("document.querySelector('#st%1 .user-face img').naturalWidth").arg(st)).toInt();
    };
    QCOMPARE(naturalWidth(2), 48);
    // Not at its own size on the page, and not stored as a decoded picture either.
    QVERIFY2(naturalWidth(1) < 20000, qPrintable(QString::number(naturalWidth(1))));
    QVERIFY(!QFileInfo::exists(TQImageHelper::CacheFileOf(QUrl(huge))));
    QVERIFY(QFileInfo::exists(TQImageHelper::CacheFileOf(QUrl(normal))));
}

// A student's avatar larger than 128 pixels a side but small enough for the picture cache (up to
// 4096 a side): the page gets it already scaled to at most 128, in its proportions, so it never
// decodes a large picture on the GUI thread. One of 128 reaches it as it is.
void TestChatRoomHostile::largePicturesReachThePageScaled_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");   // its natural size on the page
    QTest::newRow("4000 x 4000") << QSize(4000, 4000) << QSize(128, 128);
    QTest::newRow("wide, 4000 x 1000") << QSize(4000, 1000) << QSize(128, 32);
    QTest::newRow("tall, 300 x 1200") << QSize(300, 1200) << QSize(32, 128);
    QTest::newRow("one pixel over, 129 x 129") << QSize(129, 129) << QSize(128, 128);
    QTest::newRow("128 x 128 as it is") << QSize(128, 128) << QSize(128, 128);
}
void TestChatRoomHostile::largePicturesReachThePageScaled()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    PictureServer server;
    const QString path = QString("/avatar-%1x%2.png").arg(picture.width()).arg(picture.height());
    server.pictures.insert(path, OneColourPng(quint32(picture.width()), quint32(picture.height()), qRgb(0, 200, 0)));
    Eval(*m_room, "window.settled = {};"
                  "document.addEventListener('load', function (e) { if (e.target.tagName === 'IMG') window.settled[e.target.src] = 'load'; }, true);"
                  "document.addEventListener('error', function (e) { if (e.target.tagName === 'IMG') window.settled[e.target.src] = 'error'; }, true);");
    MessageRecord record;
    record.st = 1;
    record.type = 2;
    record.time = 1765000000;
    record.message = QStringLiteral("entry 1");
    record.name = QStringLiteral("Eve");
    record.uidToken = UidToken(30001, 1);
    record.thumb = server.url(path);
    record.deviceType = 10;

    testsupport::GuiWorkMeter meter;
    meter.start();
    m_room->AddMessage({record});
    QTRY_COMPARE_WITH_TIMEOUT(Eval(*m_room, QString("window.settled['%1'] || ''").arg(record.thumb)).toString(),
                              QString("load"), 60000);
    m_room->findChild<QWidget *>("webView")->repaint();
    meter.stop();
    qInfo("longest GUI work between two turns of the event loop: %lld ms", meter.longestMs());
    QVERIFY2(meter.longestMs() <= LongestGuiWorkMs, qPrintable(QString::number(meter.longestMs())));

    QVERIFY(server.served.contains(path));
    const QVariantList natural =
        Eval(*m_room, "(function (img) { return [img.naturalWidth, img.naturalHeight]; })"
                      "(document.querySelector('#st1 .user-face img'))").toList();
    QCOMPARE(natural.size(), 2);
    QCOMPARE(QSize(natural.at(0).toInt(), natural.at(1).toInt()), shown);
    QCOMPARE(TextOf(*m_room, "#st1 .chat-item-c"), QString("entry 1"));
}

// A sender's name of a megabyte, whatever brought it: the row shows (and the page lays out) only
// its first characters, ending in "…", and the entry itself shows whole.
void TestChatRoomHostile::hugeNamesAreCutBeforeThePage_data()
{
    QTest::addColumn<int>("type");   // the record's type; -1 a flower
    QTest::newRow("another's text") << 2;
    QTest::newRow("the teacher's own text") << 1;
    QTest::newRow("a flower") << -1;
}

void TestChatRoomHostile::hugeNamesAreCutBeforeThePage()
{
    QFETCH(int, type);
    const QString huge(1024 * 1024, QChar(0x738b));
    const QString shown = huge.left(TQChatRoom::ShownNameChars - 1) + QChar(0x2026);
    testsupport::GuiWorkMeter meter;
    meter.start();
    QString where;
    if (type < 0) {
        m_room->receivedFlower({{huge, 3}});
        where = "#message-list li:last-child .chat-tips";
    } else {
        MessageRecord record;
        record.type = type;
        record.st = 7;
        record.uidToken = UidToken(30001, 0xa1f3);
        record.name = huge;
        record.message = "hello";
        m_room->AddMessage({record});
        // Another's name sits in a cell of its own (a table, which the page's parser puts beside
        // the paragraph it was written into).
        where = type == 2 ? "#st7 .chat-main td" : "#st7 .user-name";
        QTRY_VERIFY_WITH_TIMEOUT(Exists(*m_room, "#st7"), 20000);
        QCOMPARE(TextOf(*m_room, "#st7 .chat-item-c"), QString("hello"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(TextOf(*m_room, where).contains(QChar(0x738b)), 20000);
    meter.stop();
    qInfo("a name of %d characters in the chat: the GUI thread worked %lld ms at a stretch", int(huge.size()), meter.longestMs());
    QVERIFY2(meter.longestMs() <= LongestGuiWorkMs, qPrintable(QString::number(meter.longestMs())));
    const QString text = TextOf(*m_room, where);
    QVERIFY2(text.contains(shown), qPrintable(text.left(100)));
    QVERIFY2(text.size() < TQChatRoom::ShownNameChars + 40, qPrintable(QString::number(text.size())));
}

QTEST_MAIN(TestChatRoomHostile)
#include "tst_chatroom_hostile.moc"
