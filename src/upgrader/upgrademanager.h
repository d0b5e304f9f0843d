#pragma once
// One upgrade check, from the manifest download to the decision and, when the teacher goes ahead,
// the download of the changed files and the hand-over to the installed upgrade program. Its
// caller constructs it with the account name, calls CheckUpgrade (which returns when the check is
// over), reads GetLatestVersion if it wants it, and destroys it. An unreadable manifest and a
// completed hand-over return false and ask the client to end with exit code 0 through its normal
// quit path (handover.h); the upgrade program starts once the client has shut down. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class QTemporaryDir;

namespace TQ {
class StartPage;
}

struct VersionEntry {
    QString version;
    QString min_version;
    QString description;
};

class UpgradeManager : public QObject {
    Q_OBJECT
public:
    static constexpr int ManifestDeadlineMs = 30000;
    // The manifest, white and black lists included, is never larger.
    static constexpr qint64 MaxManifestBytes = 4 * 1024 * 1024;

    explicit UpgradeManager(const QString &phoneNumber, QObject *parent = nullptr);
    ~UpgradeManager() override;

    // True: the caller may go on with the installed client; false: the caller ends the program.
    // Runs a nested event loop.
    bool CheckUpgrade();
    QString GetLatestVersion() const { return m_latestVersion; }

    // Keys of the installed list that the new list lacks or lists differently go to removed; keys
    // of the new list that the installed list lacks or lists differently go to added. A missing
    // file reads as an empty list.
    static void CompareSha1File(const QString &newList, const QString &installedList, QStringList &removed,
                                QStringList &added);

Q_SIGNALS:
    void Finish();

public Q_SLOTS:
    void DownloadCompleted();
    void DownloadAborted(const QString &message);
    void DownloadStatusChanged(QString st);

private:
    void RemoveStartPage();
    void HandOver();
    void EndClient();
    void ManifestUnreadable(const QString &reason);

    std::unique_ptr<QTemporaryDir> m_tempDir;
    VersionEntry m_records[3];   // top level, white list, black list
    QVariantList m_whiteList;
    QVariantList m_blackList;
    QString m_phoneNumber;
    QString m_latestVersion;
    bool m_result = true;
    bool m_forced = false;
    QPointer<TQ::StartPage> m_startPage;
};
