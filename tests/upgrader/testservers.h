#pragma once
// Loopback servers for download tests: one that sends its body a few bytes at a time (slow lines,
// stalled transfers), one that serves a body per path as the update server might send it (huge,
// endless, compressed, trickling), and one that speaks TLS with a certificate nobody trusts.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <memory>

// Answers every GET with 200 and Content-Length totalBytes, then writes chunkBytes every
// intervalMs until the body is complete (never, when stallAfter bytes are reached first).
class TrickleServer : public QTcpServer {
public:
    TrickleServer(qint64 totalBytes, int chunkBytes, int intervalMs, qint64 stallAfter = -1)
        : m_total(totalBytes), m_chunk(chunkBytes), m_interval(intervalMs), m_stallAfter(stallAfter)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRequest(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path = "/file.bin") const { return QString("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    void onRequest(QTcpSocket *socket)
    {
        if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(m_total) + "\r\n\r\n");
        auto *timer = new QTimer(socket);
        QPointer<QTcpSocket> guarded(socket);
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [this, guarded, timer, sent] {
            if (!guarded)
                return;
            if (m_stallAfter >= 0 && *sent >= m_stallAfter)
                return;
            const qint64 n = std::min<qint64>(m_chunk, m_total - *sent);
            guarded->write(QByteArray(int(n), 'x'));
            *sent += n;
            if (*sent >= m_total)
                timer->stop();
        });
        timer->start(m_interval);
    }

    qint64 m_total;
    int m_chunk;
    int m_interval;
    qint64 m_stallAfter;
};

// Serves one body per path, 404 for the others. A body goes all at once or a chunk every interval,
// may repeat for ever, carries extra header lines, and announces its length or not (then it ends
// when the connection closes). The server never buffers more than a few chunks ahead of the client.
class BodyServer : public QTcpServer {
public:
    struct Body {
        QByteArray data;
        int chunkBytes = 0;        // 0: everything at once
        int intervalMs = 1;
        bool endless = false;      // the data again and again
        qint64 announced = -2;     // Content-Length; -2: the data's size, -1: none
        QByteArray headers;        // extra lines, each ending in "\r\n"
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
    void serve(const QString &path, const Body &body) { m_bodies.insert(path, body); }
    QString base() const { return QString("http://127.0.0.1:%1").arg(serverPort()); }
    QStringList requested;
    qint64 sentBytes = 0;

private:
    void onRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n") || socket->property("answered").toBool())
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
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n" + body.headers;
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

// A zlib stream of data, the form a "deflate" Content-Encoding carries.
inline QByteArray deflated(const QByteArray &data) { return qCompress(data, 9).mid(4); }
