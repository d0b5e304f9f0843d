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
    bool isFetched() const override { return m_fetched; }
    QString targetFileName() const override { return m_destinationName; }
    void setTargetFileName(const QString &name) override { m_destinationName = name; }
    FileDownloader *createSameKind(QObject *parent) const override;

    // The whole transfer, from the request to the last byte, must end within this time.
    int deadlineMs() const { return m_deadlineMs; }
    void setDeadlineMs(int ms) { m_deadlineMs = ms; }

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
    QString urlText() const;

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QFile *m_destination = nullptr;
    QString m_destinationName;
    bool m_fetched = false;
    bool m_cancelRequested = false;
    bool m_deadlineHit = false;
    int m_deadlineMs = DefaultDeadlineMs;
    QTimer *m_deadline;
};
