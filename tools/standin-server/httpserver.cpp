/*
 * Reads HTTP requests from sockets, hands them to one handler and writes back its answers. A
 * socket has its own buffer, because a request may arrive in pieces or several may arrive
 * together. Arriving bytes are appended, and complete requests are then taken off the front until
 * too little is left. The buffer goes when the socket disconnects, so code that closes a socket
 * must return without touching it again.
 */
#include "httpserver.h"

#include "tlsserver.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace standin {

namespace {

constexpr int MaxHeaderBytes = 64 * 1024;
constexpr int MaxBodyBytes = 8 * 1024 * 1024;

// Other codes, such as 201, get the plain word "Status"; clients go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

QMap<QString, QString> HttpRequest::cookies() const
{
    QMap<QString, QString> result;
    for (const QByteArray &part : header("cookie").split(';')) {
        // Splits at the first equals sign, so "a=b=c" gives a the value "b=c". Parts without a
        // name are dropped.
        const int eq = part.indexOf('=');
        if (eq > 0)
            result.insert(QString::fromUtf8(part.left(eq).trimmed()), QString::fromUtf8(part.mid(eq + 1).trimmed()));
    }
    return result;
}

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

HttpResponse HttpResponse::html(const QString &page, int status)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = page.toUtf8();
    return response;
}

void HttpServer::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    // The cast holds because the constructor makes a TlsServer.
    auto *server = static_cast<TlsServer *>(m_server);
    server->certificate = certificate;
    server->key = key;
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new TlsServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

// Port 0 lets the system choose a free port, which port() then reports.
bool HttpServer::listen(const QHostAddress &address, quint16 port) { return m_server->listen(address, port); }
quint16 HttpServer::port() const { return m_server->serverPort(); }
QString HttpServer::errorString() const { return m_server->errorString(); }

void HttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deleted later because this runs inside the socket's own signal.
            socket->deleteLater();
        });
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // Limits a header that has not ended yet. Aborting can emit disconnected at once and
            // remove the buffer, hence the return.
            if (buffer.size() > MaxHeaderBytes)
                socket->abort();
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        HttpRequest request;
        request.method = QString::fromLatin1(requestLine.value(0));
        const QByteArray target = requestLine.value(1);
        const int q = target.indexOf('?');
        // "/a%20b?x=1" gives the path "/a b" and the query "x=1"; the query keeps its percent
        // codes.
        request.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
        request.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        bool ok = true;
        // A missing length means no body. One that is not a number, is negative or is over the
        // limit gets the 413 below.
        const int length = request.headers.contains("content-length") ? request.headers.value("content-length").toInt(&ok) : 0;
        if (!ok || length < 0 || length > MaxBodyBytes) {
            socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // With the header ending at 100 and a length of 20, 124 bytes are needed. Until then
        // nothing is removed, and the header is parsed again when more arrives.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // Taken off before the handler runs, so the next request stands at the front.
        buffer.remove(0, headerEnd + 4 + length);

        const HttpResponse response = m_handler(request);
        ++m_requestCount;
        emit requestHandled(m_requestCount);
        // Already counted and signalled. The connection stays open, and further requests in the
        // buffer are still handled.
        if (response.silent)
            continue;
        const bool close = request.header("connection").toLower() == "close";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n" + response.headers;
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        socket->write(head + response.body);
        if (close) {
            // Qt sends the bytes still waiting before it closes, so the answer is not cut off.
            socket->disconnectFromHost();
            return;
        }
    }
}

} // namespace standin
