#pragma once
// The family of downloaders the upgrader fetches with: an abstract base that keeps the source URL,
// a running SHA-1 over the fetched bytes, an optional expected digest and size, and statistics
// (speed, a status line, remaining time) published every 100 ms; subclasses fetch by scheme.
// Every downloader lives on the thread that created it and works from its event loop.

#include <QAuthenticator>
#include <QBasicTimer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QFile;
class QIODevice;

// "1.50 KB": the size in the largest unit below 1024 of it, with precision decimals.
QString formatByteSize(qint64 size, int precision);
bool isLocalFileUrl(const QUrl &url);
QString localPathOfUrl(const QUrl &url);
// Digest of everything readable from the device (not null). Blocks while it reads.
QByteArray hashDevice(QIODevice *device, QCryptographicHash::Algorithm algorithm);
QByteArray hashFile(const QString &path, QCryptographicHash::Algorithm algorithm);

// The speed over the last 50 closed intervals (fewer at the start), in bytes per second.
class SpeedRing {
public:
    static constexpr int Slots = 50;
    explicit SpeedRing(int intervalMs = 100) : m_intervalMs(intervalMs) {}
    // Closes one interval in which bytes arrived; returns the new speed.
    qint64 close(qint64 bytes);
    quint32 sampleCount() const { return m_sampleCount; }

private:
    qint64 m_samples[Slots] = {};
    quint32 m_sampleCount = 0;
    int m_intervalMs;
};

class FileDownloaderData;

class FileDownloader : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool autoRemoveDownloadedFile READ autoRemoveDownloadedFile WRITE setAutoRemoveDownloadedFile)
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
    Q_PROPERTY(QString scheme READ scheme WRITE setScheme)
public:
    FileDownloader(const QString &scheme, QObject *parent);
    ~FileDownloader() override;

    QUrl url() const;
    void setUrl(const QUrl &url);
    QString scheme() const;
    void setScheme(const QString &scheme);
    bool autoRemoveDownloadedFile() const;
    void setAutoRemoveDownloadedFile(bool remove);

    // The raw 20-byte digest the data must have; empty: no check.
    QByteArray expectedSha1() const;
    void setExpectedSha1(const QByteArray &digest);
    // The number of bytes the data must have; -1: no check. More bytes than this end the transfer.
    qint64 expectedSize() const;
    void setExpectedSize(qint64 bytes);
    QByteArray computedSha1() const;
    QString errorText() const;
    bool redirectEnabled() const;
    void setRedirectEnabled(bool enabled);
    // For tests with their own certificates only: nothing in the program sets it, and no command
    // line reaches it.
    bool skipSslErrors() const;
    void setSkipSslErrors(bool skip);
    QAuthenticator authenticator() const;
    void setAuthenticator(const QAuthenticator &authenticator);

    // Starts the transfer from the event loop, after the caller returns.
    void beginDownload();

    virtual bool isSourceAvailable() const = 0;
    bool isFetched() const;
    // The file the data goes to; empty: a temporary file, whose name this is once fetched.
    virtual QString targetFileName() const;
    virtual void setTargetFileName(const QString &name);
    virtual FileDownloader *createSameKind(QObject *parent) const = 0;

    static double progressRatio(qint64 done, qint64 total);
    // The status line for these counts: "1.50 of 3.00 GB (1.00 MB/sec) - 25 minute(s) remaining."
    static QString statusText(qint64 bytesReceived, qint64 bytesToReceive, qint64 speed);

Q_SIGNALS:
    void downloadStarted();
    void downloadCanceled();
    void downloadProgress(double progress);
    void estimatedDownloadTime(int seconds);
    void downloadSpeed(qlonglong bytesPerSecond);
    void downloadStatus(QString status);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesToReceive);
    void authenticatorChanged(QAuthenticator authenticator);
    void downloadCompleted();
    void downloadAborted(QString errorMessage);

public Q_SLOTS:
    virtual void cancelDownload();
    virtual void doDownload() = 0;

protected:
    virtual void onError() = 0;
    virtual void onFetched() = 0;
    void timerEvent(QTimerEvent *event) override;

    void setFetched(bool fetched);
    // The destination file of a downloader that writes one (owned by this object): the target, or a
    // temporary file without one. Check isOpen() on the result.
    QFile *openDestination();
    QFile *destination() const;
    // Closes the destination and lets it go; target and fetched state stay.
    void closeDestination();
    // The data arrived: the destination (a temporary one too) stays as the target, fetched.
    void keepDestination();
    // The data did not arrive: not fetched, no target, the destination let go (a temporary one removed).
    void discardDestination();

    // Copying in steps from the event loop, for sources read on this thread (a local file, a
    // resource): copyStep() runs at every turn of the loop from startCopySteps() to stopCopySteps().
    void startCopySteps();
    void stopCopySteps();
    bool copyStepsRunning() const;
    virtual void copyStep() {}

    void reportCanceled();
    void reportAborted(const QString &text);
    void finishWithHashCheck();
    void startStatsTimer();
    void stopStatsTimer();
    int statsTimerId() const;
    void countBytes(qint64 n);
    void setProgressBytes(qint64 received, qint64 total);
    void hashBytes(const QByteArray &bytes);
    void hashBytes(const char *data, qint64 length);
    void resetHash();
    // More bytes arrived than the expected size allows.
    bool exceedsExpectedSize() const;
    qint64 hashedByteCount() const;
    void publishSpeed();
    void publishStatus();
    void publishProgress();
    void publishRemainingTime();

private:
    std::unique_ptr<FileDownloaderData> d;
};
