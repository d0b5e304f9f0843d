#pragma once
// Fetches http and https URLs with its own network manager into a file. Certificate errors always
// end the transfer, and every transfer has an overall deadline besides Qt's idle handling.
// Thread of creation only.

#include "upgrader/filedownloader.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

class QFile;
class QTimer;

class HttpDownloader : public FileDownloader {
    Q_OBJECT
public:
    // Long enough for a large file on a slow line; the callers shorten it for small ones.
    static constexpr int DefaultDeadlineMs = 30 * 60 * 1000;

    explicit HttpDownloader(QObject *parent = nullptr);
    ~HttpDownloader() override;

    bool isSourceAvailable() const override { return true; }
    FileDownloader *createSameKind(QObject *parent) const override;

    // The whole transfer, from the request to the last byte, must end within this time.
    int deadlineMs() const { return m_deadlineMs; }
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }
    // The most bytes the body may have, whatever the server announces; -1: no cap beyond the
    // expected size. The body is always asked for and taken unencoded, so a small compressed reply
    // can never unpack into a huge file.
    qint64 maxBytes() const { return m_maxBytes; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    // Fewer than bytesPerSecond on average over any window of windowMs ends the transfer: a body
    // that trickles is given up long before the overall deadline. 0: no minimum.
    void setMinimumRate(qint64 bytesPerSecond, int windowMs);
    qint64 minimumRate() const { return m_minimumRate; }
    // A deadline in proportion to the size: a minute plus the time the size takes at the rate.
    static int DeadlineForSize(qint64 bytes, qint64 bytesPerSecond);

public Q_SLOTS:
    void cancelDownload() override;
    void doDownload() override;

private Q_SLOTS:
    void onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void OnNetworkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible);
    void httpReadyRead();
    void httpReadProgress(qlonglong done, qlonglong total);
    void httpError(QNetworkReply::NetworkError code);
    void httpDone(bool error);
    void httpReqFinished();

protected:
    void onError() override;
    void onFetched() override;

private:
    void openRequest(const QUrl &url);
    void dropReply();
    void onDeadline();
    void onRateCheck();
    void onMetaData();
    // Ends the transfer now with this text, without the reply's own error.
    void giveUp(const QString &text);
    QString urlText() const;

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    bool m_cancelRequested = false;
    bool m_deadlineHit = false;
    int m_deadlineMs = DefaultDeadlineMs;
    qint64 m_maxBytes = -1;
    qint64 m_minimumRate = 0;
    qint64 m_windowBytes = 0;
    QTimer *m_deadline;
    QTimer *m_rateCheck;
};
