/*
 * Serves uploads and downloads over TLS, one request per connection, at a set rate or as fast as
 * the socket goes. Each accepted socket gets a connection record and a timer; readable data,
 * written bytes and timer ticks all end in one pump that takes in the body, has the reply built
 * once the body is complete, and hands the reply out piece by piece. Pacing compares the bytes
 * moved with the time on the connection's clock, which restarts between request and reply. The
 * counters and the last sizes and times are shared by all connections.
 */
#include "speedtestserver.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <sys/socket.h>
#include <limits>

namespace standin {

namespace {

// The pace of a limited transfer: at 100000 bytes per second, each tick frees about 2000 bytes.
constexpr int TickMs = 20;
// Bounds a single line as well as the whole head.
constexpr int MaxHeaderBytes = 16 * 1024;
// A larger Content-Length is cut to this, so the reply comes after that many bytes.
constexpr qint64 MaxUploadBytes = 64 * 1024 * 1024;

} // namespace

const QString SpeedTestServer::UploadPath = QStringLiteral("/assets/speedtest/speedtest/upload.php");
const QString SpeedTestServer::DownloadPath = QStringLiteral("/assets/speedtest/speedtest/random2000x2000.jpg");

QString SpeedTestServer::defaultCertificateFile() { return QStringLiteral(VOREN_STANDIN_SPEEDTEST_CERT); }
QString SpeedTestServer::defaultKeyFile() { return QStringLiteral(VOREN_STANDIN_SPEEDTEST_KEY); }

// One client: its request head, then either a body to take in or a reply to hand out, each at
// most its way's rate in bytes per second when one is set.
struct SpeedTestServer::Connection {
    QSslSocket *socket = nullptr;
    QTimer *timer = nullptr;
    QByteArray head;
    bool headDone = false;
    QString method, path;
    // Taken from Content-Length; it stays 0 without one, and the reply then follows the head at
    // once.
    qint64 bodyLeft = 0;
    qint64 bodyTaken = 0;
    QByteArray reply;
    // Counts bytes given to the socket, head included, not bytes that have reached the client.
    qint64 replySent = 0;
    QElapsedTimer clock;
    qint64 budgetUsed = 0;   // bytes moved since the clock started
    // Stays 0 for uploads and errors, and goes back to 0 once the download is counted, so that it
    // is counted once.
    qint64 bodyBytes = 0;    // the reply's body, without its head
};

SpeedTestServer::SpeedTestServer(QObject *parent) : QTcpServer(parent) {}

SpeedTestServer::~SpeedTestServer() = default;

// Returns false with the reason in *error, which must not be null. Port 0 lets the system pick a
// port, which host() then reports.
bool SpeedTestServer::start(const QString &certificateFile, const QString &keyFile, quint16 port, QString *error)
{
    QFile cert(certificateFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("speed test: cannot read %1 or %2").arg(certificateFile, keyFile);
        return false;
    }
    m_certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    // The key is read as RSA; a PEM key of another kind comes out null and fails the check below.
    m_key = QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull()) {
        *error = QStringLiteral("speed test: unusable certificate or key");
        return false;
    }
    if (!listen(QHostAddress::LocalHost, port)) {
        *error = QStringLiteral("speed test port %1: %2").arg(port).arg(errorString());
        return false;
    }
    // Accepted sockets inherit a small receive buffer, fixed before their window is agreed.
    const int bytes = 16 * 1024;
    setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    return true;
}

QString SpeedTestServer::host() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }

// The fixed seed gives the same noise on every run. The first download bears the cost of the
// encoding, but respond() restarts the clock after it, so the measured time leaves it out.
QByteArray SpeedTestServer::picture()
{
    if (m_picture.isEmpty()) {
        // Noise does not compress: a 2000 x 2000 JPEG of a few megabytes, like the real test file.
        QImage image(2000, 2000, QImage::Format_RGB32);
        QRandomGenerator random(2000);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        QBuffer buffer(&m_picture);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
    }
    return m_picture;
}

// The timer is a child of the socket and the lambdas use the socket as context, so none of them
// runs once it is gone; the record they share is deleted on the socket's destroyed signal.
void SpeedTestServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    // Buffers are sized here, once per connection, whereas pump() reads the rate anew on each
    // call. A limit set later slows an open connection but leaves its buffers as they were.
    if (m_uploadRate > 0 || m_downloadRate > 0) {
        // A slow reader pushes back on the sender only if nothing between them holds megabytes.
        socket->setReadBufferSize(16 * 1024);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
    }
    auto *connection = new Connection;
    connection->socket = socket;
    connection->timer = new QTimer(socket);
    connection->timer->setInterval(TickMs);
    connect(connection->timer, &QTimer::timeout, socket, [this, connection] { pump(connection); });
    connect(socket, &QSslSocket::readyRead, socket, [this, connection] { onReadable(connection); });
    // Refills the socket as soon as it drains, so an unlimited download need not wait for the next
    // tick.
    connect(socket, &QSslSocket::bytesWritten, socket, [this, connection] { pump(connection); });
    connect(socket, &QSslSocket::disconnected, socket, [socket] { socket->deleteLater(); });
    connect(socket, &QObject::destroyed, this, [connection] { delete connection; });
    // A client that does not trust the certificate drops the handshake; nothing more to do.
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
            [socket](const QList<QSslError> &) { socket->abort(); });
    socket->startServerEncryption();
}

// Takes the head in line by line so that body bytes stay in the socket for pump() to read at the
// set rate. A line that arrives in two parts is joined in the head: "Content-Le" now, "ngth: 5" on
// the next call.
void SpeedTestServer::onReadable(Connection *c)
{
    if (!c->headDone) {
        while (c->socket->canReadLine() || c->socket->bytesAvailable() > 0) {
            const QByteArray line = c->socket->readLine(MaxHeaderBytes);
            c->head += line;
            if (c->head.size() > MaxHeaderBytes) {
                c->socket->abort();
                return;
            }
            if (c->head.endsWith("\r\n\r\n"))
                break;
            if (!line.endsWith('\n'))
                return;   // the rest of the line comes later
        }
        if (!c->head.endsWith("\r\n\r\n"))
            return;
        c->headDone = true;
        const QList<QByteArray> lines = c->head.split('\n');
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        c->method = QString::fromLatin1(request.value(0));
        const QByteArray target = request.value(1);
        // Drops the query, so "/a.php?x=1" is matched as "/a.php".
        c->path = QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
        for (const QByteArray &line : lines) {
            const int colon = line.indexOf(':');
            // The name matches in any letter case. A negative or unreadable number becomes 0, and
            // if the header is repeated the last one counts.
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                c->bodyLeft = qBound<qint64>(0, line.mid(colon + 1).trimmed().toLongLong(), MaxUploadBytes);
        }
        // Starts when the head is complete, so neither the handshake nor the head counts towards
        // the upload's time or rate.
        c->clock.start();
        c->budgetUsed = 0;
        c->timer->start();
    }
    pump(c);
}

// Moves the connection on by as much as the budget allows and returns; it may be called at any
// moment and does nothing before the head is complete.
void SpeedTestServer::pump(Connection *c)
{
    if (!c->headDone)
        return;
    // Chosen by method, so the short reply to a POST is held to the upload rate too.
    const qint64 rate = c->method == QLatin1String("POST") ? m_uploadRate : m_downloadRate;
    qint64 budget = std::numeric_limits<qint64>::max();
    if (rate > 0)
        budget = qMax<qint64>(0, rate * c->clock.elapsed() / 1000 - c->budgetUsed);
    if (c->bodyLeft > 0) {
        // Reads what has arrived, up to the budget; the rest waits in the socket, which is what
        // slows the sender.
        const QByteArray taken = c->socket->read(qMin(budget, c->bodyLeft));
        c->bodyLeft -= taken.size();
        c->bodyTaken += taken.size();
        c->budgetUsed += taken.size();
        if (c->bodyLeft > 0)
            return;
        // The budget above belongs to the upload's clock, so the reply starts with a later tick,
        // under the clock respond() has restarted.
        respond(c);
        return;
    }
    if (c->reply.isEmpty() && c->replySent == 0)
        respond(c);
    // Keep little in the socket's buffer, so the rate is the line's, not a burst into memory.
    if (c->replySent < c->reply.size() && c->socket->bytesToWrite() < 64 * 1024) {
        // An exhausted budget gives a chunk of 0, and the running timer tries again.
        const qint64 chunk = std::min<qint64>({budget, c->reply.size() - c->replySent, 256 * 1024});
        if (chunk > 0) {
            c->socket->write(c->reply.constData() + c->replySent, chunk);
            c->replySent += chunk;
            c->budgetUsed += chunk;
        }
    }
    // Waits until the socket has passed on its buffered bytes, so the download's time covers them
    // and not just the last write.
    if (c->replySent >= c->reply.size() && !c->reply.isEmpty() && c->socket->bytesToWrite() == 0) {
        if (c->bodyBytes > 0) {
            ++m_downloads;
            m_lastDownloadBytes = c->bodyBytes;
            m_lastDownloadMs = c->clock.elapsed();
            c->bodyBytes = 0;
        }
        c->timer->stop();
        c->socket->disconnectFromHost();
    }
}

// Builds the whole reply, head and body, in memory and leaves the sending to pump(). A reply
// already made is kept, so an upload is counted once.
void SpeedTestServer::respond(Connection *c)
{
    if (!c->reply.isEmpty())
        return;
    QByteArray body;
    QByteArray type = "text/plain";
    int status = 200;
    if (c->method == QLatin1String("POST") && c->path == UploadPath) {
        ++m_uploads;
        m_lastUploadBytes = c->bodyTaken;
        m_lastUploadMs = c->clock.elapsed();
        body = "ok";
    } else if (c->method == QLatin1String("GET") && c->path == DownloadPath) {
        body = picture();
        type = "image/jpeg";
    } else {
        status = 404;
        body = "not found";
    }
    QTextStream(stdout) << "speed test " << c->method << ' ' << c->path << " -> " << status << Qt::endl;
    c->reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
               "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    c->bodyBytes = status == 200 && c->method == QLatin1String("GET") ? body.size() : 0;
    // The reply gets a time and budget of its own; otherwise the time the upload took would allow
    // a burst.
    c->clock.restart();
    c->budgetUsed = 0;
}

} // namespace standin
