#pragma once
// The speed-test server's stand-in over HTTPS on a loopback port, with the build's test
// certificate: POST /assets/speedtest/speedtest/upload.php takes the body and throws it away,
// GET /assets/speedtest/speedtest/random2000x2000.jpg serves a noisy picture of a few megabytes.
// Both can be held to a rate, so tests and the benchmark see a slow line. Owner thread only.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QSslSocket;

namespace standin {

class SpeedTestServer : public QTcpServer {
    Q_OBJECT
public:
    explicit SpeedTestServer(QObject *parent = nullptr);
    ~SpeedTestServer() override;

    static const QString UploadPath;
    static const QString DownloadPath;
    static QString defaultCertificateFile();   // PEM, made at build time
    static QString defaultKeyFile();

    bool start(const QString &certificateFile, const QString &keyFile, quint16 port, QString *error);
    QString host() const;   // 127.0.0.1:<port>, the client's SpeedTest/Host
    // Bytes per second each transfer is held to; 0 lifts the limit. The upload's and the
    // download's can differ, so a line slow one way only can be played.
    void setRate(qint64 bytesPerSecond) { m_uploadRate = m_downloadRate = bytesPerSecond; }
    void setUploadRate(qint64 bytesPerSecond) { m_uploadRate = bytesPerSecond; }
    void setDownloadRate(qint64 bytesPerSecond) { m_downloadRate = bytesPerSecond; }
    QByteArray picture();   // the download's body, made on first use
    int uploadsReceived() const { return m_uploads; }
    qint64 lastUploadBytes() const { return m_lastUploadBytes; }
    // How long the last upload's body took to arrive, and the last download that went out whole:
    // its body's size and how long it took to hand over (milliseconds, from the request's end).
    qint64 lastUploadMs() const { return m_lastUploadMs; }
    int downloadsSent() const { return m_downloads; }
    qint64 lastDownloadBytes() const { return m_lastDownloadBytes; }
    qint64 lastDownloadMs() const { return m_lastDownloadMs; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection;
    void onReadable(Connection *connection);
    void pump(Connection *connection);
    void respond(Connection *connection);

    QSslCertificate m_certificate;
    QSslKey m_key;
    qint64 m_uploadRate = 0;
    qint64 m_downloadRate = 0;
    QByteArray m_picture;
    int m_uploads = 0;
    qint64 m_lastUploadBytes = 0;
    qint64 m_lastUploadMs = 0;
    int m_downloads = 0;
    qint64 m_lastDownloadBytes = 0;
    qint64 m_lastDownloadMs = 0;
};

} // namespace standin
