#pragma once
// A small HTTP/1.1 server on a loopback port: keep-alive, Content-Length bodies, one handler
// for every request. Also used by tests that need a scripted server. GUI (owner) thread only.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QSslCertificate;
class QSslKey;
class QTcpServer;
class QTcpSocket;

namespace standin {

struct HttpRequest {
    QString method;
    QString path;                       // decoded path, without the query
    QString query;
    QMap<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
    QMap<QString, QString> cookies() const;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QByteArray headers;    // extra header lines, each ending in "\r\n"
    bool silent = false;   // accept the request and never answer (a server that hangs)
    static HttpResponse json(const QByteArray &body, int status = 200);
    static HttpResponse html(const QString &page, int status = 200);
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // Speak TLS with this certificate and key on every connection accepted from now on.
    void setTls(const QSslCertificate &certificate, const QSslKey &key);
    quint16 port() const;
    QString errorString() const;
    int requestCount() const { return m_requestCount; }

Q_SIGNALS:
    void requestHandled(int count);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    Handler m_handler;
    QTcpServer *m_server;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    int m_requestCount = 0;
};

} // namespace standin
