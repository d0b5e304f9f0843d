/*
 * Runs a plain WebSocket listener in the test's own event loop, so frames arrive only while that
 * loop runs. Each accepted socket's frames go into two public lists, appended before the matching
 * signal is emitted, so a listener already finds the frame there. The lists and the connection
 * count carry on across stop() and a new listen().
 */
#pragma once
// A message server for one test on 127.0.0.1: takes one client connection at a time and keeps what
// the client sent, frame by frame; the test answers by hand.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

class ChannelTestServer : public QObject {
    Q_OBJECT
public:
    explicit ChannelTestServer(quint16 port = 0) { listen(port); }

    bool listen(quint16 port)
    {
        m_server = std::make_unique<QWebSocketServer>(QStringLiteral("test channel"), QWebSocketServer::NonSecureMode);
        connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_server->nextPendingConnection()) {
                // Qt makes the socket a child of the server; reparenting keeps it alive when
                // stop() destroys the server, so it can still be aborted there.
                socket->setParent(this);
                m_socket = socket;
                ++m_connections;
                connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
                    binaryFrames.append(bytes);
                    emit binaryReceived(bytes);
                });
                connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                    textFrames.append(text);
                    emit textReceived(text);
                });
                emit clientConnected();
            }
        });
        // Port 0 lets the system choose; to restart on the same port, read port() before stop(),
        // after which it returns 0.
        return m_server->listen(QHostAddress::LocalHost, port);
    }
    void stop() { m_server.reset(); if (m_socket) m_socket->abort(); }

    quint16 port() const { return m_server ? m_server->serverPort() : 0; }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/msg/ws").arg(port()); }
    int connections() const { return m_connections; }
    QWebSocket *client() const { return m_socket; }
    // Call only once a client has connected; the pointer is null before that.
    void send(const QString &text) { m_socket->sendTextMessage(text); }

    // Waits until the client has sent `count` binary frames in all.
    bool waitForBinary(int count, int timeoutMs = 5000)
    {
        // The timeout restarts with each frame: waiting for 3 frames at 5000 ms can take nearly 15
        // s.
        QSignalSpy spy(this, &ChannelTestServer::binaryReceived);
        while (binaryFrames.size() < count) {
            if (!spy.wait(timeoutMs))
                return false;
        }
        return true;
    }

    QList<QByteArray> binaryFrames;
    QList<QString> textFrames;

Q_SIGNALS:
    void clientConnected();
    void binaryReceived(const QByteArray &bytes);
    void textReceived(const QString &text);

private:
    std::unique_ptr<QWebSocketServer> m_server;
    QPointer<QWebSocket> m_socket;
    int m_connections = 0;
};
