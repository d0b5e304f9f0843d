#pragma once
// Replies as a hostile server sends them, for the tests of every reader of replies: a loopback
// server that serves a body per path (huge, endless, compressed, its length true, absent or a lie,
// over TLS if asked). The stand-in's compressedbodies.h makes the bombs it serves, and
// testsupport::peakResidentMib holds the readers' memory to a bound.

#include <tlsserver.h>

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace testsupport {

// Serves one body per path, 404 for the others, to any method, once the request's own body (by its
// Content-Length) is in: a server that answered earlier could close the connection while the client
// still sends, which the client takes for a lost connection and sends again. A body goes all at
// once or a chunk every interval, may repeat for ever, carries extra header lines, and announces its
// length or not (then it ends when the connection closes). The server never buffers more than a few
// chunks ahead of the client.
class BodyServer : public standin::TlsServer {
public:
    struct Body {
        QByteArray data;
        int chunkBytes = 0;        // 0: everything at once
        int intervalMs = 1;
        bool endless = false;      // the data again and again
        qint64 announced = -2;     // Content-Length; -2: the data's size, -1: none
        QByteArray headers;        // extra lines, each ending in "\r\n"
        QByteArray contentType = "application/octet-stream";
    };

    BodyServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRequest(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Speaks TLS with this certificate and key on every connection accepted from now on.
    void setTls(const QSslCertificate &tlsCertificate, const QSslKey &tlsKey)
    {
        certificate = tlsCertificate;
        key = tlsKey;
    }
    void serve(const QString &path, const Body &body) { m_bodies.insert(path, body); }
    QString base() const
    {
        return QString("%1://127.0.0.1:%2").arg(certificate.isNull() ? "http" : "https").arg(serverPort());
    }
    QString host() const { return QString("127.0.0.1:%1").arg(serverPort()); }
    QStringList requested;
    qint64 sentBytes = 0;

private:
    void onRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0 || socket->property("answered").toBool())
            return;
        qint64 length = 0;
        for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        socket->setProperty("answered", true);
        const QString path = QString::fromLatin1(buffer.split(' ').value(1)).section('?', 0, 0);
        m_pending.remove(socket);
        requested << path;
        if (!m_bodies.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found");
            socket->disconnectFromHost();
            return;
        }
        const Body body = m_bodies.value(path);
        const qint64 announced = body.announced == -2 ? body.data.size() : body.announced;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + body.contentType + "\r\nConnection: close\r\n" + body.headers;
        if (announced >= 0)
            head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        socket->write(head + "\r\n");
        auto offset = std::make_shared<qint64>(0);
        auto *timer = new QTimer(socket);
        QPointer<QTcpSocket> guarded(socket);
        connect(timer, &QTimer::timeout, socket, [this, guarded, timer, offset, body] {
            if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            const int chunk = body.chunkBytes > 0 ? body.chunkBytes : int(body.data.size());
            if (guarded->bytesToWrite() > 4 * qint64(std::max(chunk, 65536)))
                return;   // the client is behind: wait for it
            if (body.endless && *offset >= body.data.size())
                *offset = 0;
            const QByteArray part = body.data.mid(int(*offset), chunk);
            *offset += part.size();
            sentBytes += part.size();
            guarded->write(part);
            if (!body.endless && *offset >= body.data.size()) {
                timer->stop();
                guarded->disconnectFromHost();
            }
        });
        timer->start(body.intervalMs);
    }

    QMap<QString, Body> m_bodies;
    QMap<QTcpSocket *, QByteArray> m_pending;
};

} // namespace testsupport
