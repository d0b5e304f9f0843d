#pragma once
// Replaces installed files in place from an unpacked update folder: moves the files to replace
// into "backups" of that folder, copies the new ones from its "data" folder, runs the registration
// step, and undoes what it did, last first, when a step fails. Accepted only when the upgrade is
// in; a rolled-back upgrade is reported to the user and rejected like a failed undo, and
// GetOutcome tells them apart. GUI thread only.

#include "upgrader/bannerform.h"

#include <QDialog>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QVector>

struct FileEntry {
    qint32 type = 0;   // 0: a file was copied in; 1: an installed file was moved to the backups
    QString source;
    QString target;
};

class UpgradeDialog : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Running, Done, RolledBack, RollbackFailed };

    UpgradeDialog(const QString &version, const QDir &updateDir, const QStringList &addFiles,
                  const QStringList &removeFiles, QWidget *parent = nullptr);
    ~UpgradeDialog() override;

    // The folder the files are installed into; the running program's folder unless set before
    // the run starts (200 ms after construction).
    void SetApplicationDir(const QString &folder) { m_appDir = folder; }
    Outcome GetOutcome() const { return m_outcome; }

public Q_SLOTS:
    void StartUpgrade();
    void RemoveFile();
    void AddFile();
    void Register();
    void Rollback();

private:
    void SetProgress(int value);

    BannerForm m_form;
    ProgressRows m_rows;
    QDir m_updateDir;
    QStringList m_addFiles;
    QStringList m_removeFiles;
    QVector<FileEntry> m_entries;
    QString m_appDir;
    Outcome m_outcome = Outcome::Running;
};
