#pragma once
// One upgrade check, from the manifest download to the decision and, when the teacher goes ahead,
// the download of the changed files and the hand-over to the installed upgrade program. Its
// caller constructs it with the account name, calls CheckUpgrade (which returns only when the
// check is over, or never: an unreadable manifest and a completed hand-over end the process with
// exit code 0), reads GetLatestVersion if it wants it, and destroys it. GUI thread only.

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
    [[noreturn]] void EndProcess();
    [[noreturn]] void ManifestUnreadable(const QString &reason);

    std::unique_ptr<QTemporaryDir> m_tempDir;
    VersionEntry m_records[3];   // top level, white list, black list
    QVariantList m_whiteList;
    QVariantList m_blackList;
    QString m_phoneNumber;
    QString m_latestVersion;
    bool m_result = true;
    QPointer<TQ::StartPage> m_startPage;
};
