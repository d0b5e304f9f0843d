#pragma once
// Loopback servers for download tests: one that sends its body a few bytes at a time (slow lines,
// stalled transfers), one that serves a body per path as the update server might send it (huge,
// endless, compressed, trickling), and one that speaks TLS with a certificate nobody trusts.

#include <hostilereplies.h>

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

// Serves one body per path (huge, endless, compressed, trickling), as the update server might.
using BodyServer = testsupport::BodyServer;

// A zlib stream of data, the form a "deflate" Content-Encoding carries.
inline QByteArray deflated(const QByteArray &data) { return qCompress(data, 9).mid(4); }
