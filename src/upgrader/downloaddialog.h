#pragma once
// Fetches the SHA-1 list of a version, works out which installed files change, downloads the new
// and changed ones one after another into a temporary folder (each checked against the list's size
// and SHA-1 before it counts), and shows the progress. Accepted when the last file has arrived;
// Rejected after any failure (with a box) or the close button. The caller reads the lists and the
// folder while the dialog still exists: destroying it removes the folder. GUI thread only.

#include "upgrader/bannerform.h"

#include <QDialog>
#include <QDir>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class QLabel;
class ProgressBar;

class DownloadDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int ListDeadlineMs = 60000;

    explicit DownloadDialog(const QString &version, QWidget *parent = nullptr);
    ~DownloadDialog() override;

    QStringList GetUpdateFiles() const { return m_updateFiles; }
    QStringList GetObsoleteFiles() const { return m_obsoleteFiles; }
    QDir GetDownloadDir() const { return QDir(m_tempDir.path()); }
    QByteArray GetFileSha1(const QString &file) const;

    // The installed list; {application folder}/hash.sha1 unless a test names another folder.
    void SetApplicationDir(const QString &folder) { m_appDir = folder; }
    // The download folder outlives the dialog (for the upgrade program).
    void KeepDownloads() { m_tempDir.setAutoRemove(false); }

    // A file that arrives slower than this on average over a window ends the download; each file
    // also has a deadline in proportion to its size (see HttpDownloader::DeadlineForSize).
    static constexpr qint64 MinimumRate = 1024;
    static constexpr int RateWindowMs = 30000;
    static constexpr qint64 DeadlineRate = 32 * 1024;
    // Tests shorten the window and raise the rates.
    void SetTransferLimits(qint64 minimumRate, int windowMs, qint64 deadlineRate);

Q_SIGNALS:
    void Finish();

public Q_SLOTS:
    void GetSha1File();
    void FecthFile(QUrl url, QString path);
    void DownloadCompleted();
    void DownloadAborted(QString message);
    void DownloadStatusChanged(QString st);
    void DownloadSpeed(qlonglong bytes);
    void DownloadProgress(qlonglong bytesReceived, qlonglong bytesToReceive);

private:
    bool TakeList();
    void FetchNext();
    void Fail(const QString &message);

    BannerForm m_form;
    ProgressRows m_rows;
    QLabel *m_label_speed;
    QString m_version;
    QString m_appDir;
    QTemporaryDir m_tempDir;
    bool m_fetchingList = false;
    bool m_failed = false;
    QStringList m_obsoleteFiles;
    QStringList m_updateFiles;
    QStringList m_queue;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0;
    qint64 m_minimumRate = MinimumRate;
    int m_rateWindowMs = RateWindowMs;
    qint64 m_deadlineRate = DeadlineRate;
    QMap<QString, qint64> m_sizes;
};
