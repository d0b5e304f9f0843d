/*
 * Swaps the files of an installation and can take the swap back. A timer starts StartUpgrade(),
 * which runs RemoveFile(), AddFile() and Register() in turn; each finished file action is recorded
 * in m_entries, and an exception from a step leads to Rollback(), which works that record off. All
 * of it runs on the GUI thread, and the final outcome is set before the dialog closes itself.
 */
#include "upgrader/upgradedialog.h"

#include "upgrader/progressbar.h"
#include "upgrader/updatepaths.h"
#include "upgrader/upgraderlog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

UpgradeDialog::UpgradeDialog(const QString &version, const QDir &updateDir, const QStringList &addFiles,
                             const QStringList &removeFiles, QWidget *parent)
    : QDialog(parent), m_updateDir(updateDir), m_addFiles(addFiles), m_removeFiles(removeFiles),
      m_appDir(QCoreApplication::applicationDirPath())
{
    setWindowTitle(tr("Dialog"));
    setFixedSize(428, 310);
    BannerOptions options;
    options.background = QStringLiteral(":/upgrade/images/upgrader/bg_download.png");
    options.imageHeight = 168;
    options.imageMargins = QMargins(9, 12, 18, 9);
    options.versionText = QString::fromUtf8("升级版本：V%1").arg(version);
    m_form = BuildBannerForm(this, options, ProgressRowsStyle());
    m_rows = BuildProgressRows(m_form.widget_panel, QString::fromUtf8("自动安装"), nullptr);
    m_form.pushButton_close->hide();
    // The delay gives the caller time to show the dialog and call SetApplicationDir() before files
    // are touched; the timer fires only in a running event loop.
    QTimer::singleShot(200, this, &UpgradeDialog::StartUpgrade);
}

UpgradeDialog::~UpgradeDialog() = default;

void UpgradeDialog::SetProgress(int value)
{
    m_rows.progressBar->setValue(value);
}

// The paths of a list name; a name that would leave its folder throws like a failed file action.
static QString pathOf(const QString &folder, const QString &name)
{
    const QString path = PathInside(folder, name);
    if (path.isEmpty())
        throw std::runtime_error("name outside its folder");
    return path;
}

// A download is written as a plain file: a program it replaces, or a new one, must stay runnable.
static void keepProgramPermissions(const QString &installed, const QString &replaced)
{
    QFileDevice::Permissions permissions = QFile::permissions(installed);
    // The backup exists when RemoveFile() moved an old version away; its permissions are then
    // taken over unchanged.
    if (QFile::exists(replaced)) {
        permissions = QFile::permissions(replaced);
    } else {
        QFile file(installed);
        const QByteArray start = file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
        // The literal is split because \x takes in every hex digit that follows: "\x7fELF" would
        // swallow the E.
        if (start == QByteArray("\x7f" "ELF") || start.startsWith("#!"))
            permissions |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    }
    if (!QFile::setPermissions(installed, permissions))
        throw std::runtime_error("permissions failed");
}

void UpgradeDialog::StartUpgrade()
{
    try {
        // The order matters: QFile::copy() does not overwrite, so an old file must be moved away
        // before AddFile() can write its successor.
        RemoveFile();
        AddFile();
        Register();
    } catch (...) {
        Rollback();
    }
}

void UpgradeDialog::RemoveFile()
{
    // The extra 1 stands for Register(): with 2 files to remove and 3 to add, the bar shows 16,
    // 33, 50, 66 and 83, and Register() sets 100.
    const int total = m_removeFiles.size() + m_addFiles.size() + 1;
    const QString updatePath = m_updateDir.absolutePath();
    for (int k = 0; k < m_removeFiles.size(); ++k) {
        const QString &name = m_removeFiles.at(k);
        const QString source = pathOf(m_appDir, name);
        const QString target = pathOf(updatePath + QStringLiteral("/backups"), name);
        // QFile::rename() creates no folders, so they are made first. It also refuses an existing
        // target, so a backup already standing there makes this step fail.
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::rename(source, target)) {
            qCWarning(lcUpgrader).noquote() << source + QString::fromUtf8("删除失败.");
            throw std::runtime_error("move failed");
        }
        // Recorded only once the move has succeeded, so Rollback() undoes nothing that did not
        // happen.
        m_entries.append(FileEntry{1, source, target});
        // The loop occupies the GUI thread; this lets the window repaint between files.
        QCoreApplication::processEvents();
        SetProgress((k + 1) * 100 / total);
    }
}

void UpgradeDialog::AddFile()
{
    const int removed = m_removeFiles.size();
    const int total = removed + m_addFiles.size() + 1;
    const QString updatePath = m_updateDir.absolutePath();
    for (int k = 0; k < m_addFiles.size(); ++k) {
        const QString &name = m_addFiles.at(k);
        const QString source = pathOf(updatePath + QStringLiteral("/data"), name);
        const QString target = pathOf(m_appDir, name);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target)) {
            qCWarning(lcUpgrader).noquote() << QStringLiteral("%1-->%2").arg(source, target) + QString::fromUtf8("添加失败.");
            throw std::runtime_error("copy failed");
        }
        // Recorded before the permissions are set, so that a failure there still has the copy
        // removed by Rollback().
        m_entries.append(FileEntry{0, source, target});
        keepProgramPermissions(target, pathOf(updatePath + QStringLiteral("/backups"), name));
        QCoreApplication::processEvents();
        SetProgress((removed + k + 1) * 100 / total);
    }
}

void UpgradeDialog::Register()
{
    qCDebug(lcUpgrader) << "TODO REGISTER";
    SetProgress(100);
    // Set before accept(), so whoever reacts to the dialog's end reads the final outcome.
    m_outcome = Outcome::Done;
    accept();
}

void UpgradeDialog::Rollback()
{
    qCDebug(lcUpgrader) << "Rowback " << m_entries.size();
    const int total = m_removeFiles.size() + m_addFiles.size();
    try {
        while (!m_entries.isEmpty()) {
            // Newest first, so that a new file is gone before the old one returns to its place.
            const FileEntry entry = m_entries.takeLast();
            if (entry.type == 0) {
                if (!QFile::remove(entry.target))
                    throw std::runtime_error("remove failed");
            } else {
                // QFile::rename() does not overwrite, so the old place is cleared first. Normally
                // nothing is there by now, hence the ignored result; a file that stays makes the
                // rename fail.
                QFile::remove(entry.source);
                if (!QFile::rename(entry.target, entry.source))
                    throw std::runtime_error("restore failed");
            }
            SetProgress(total > 0 ? m_entries.size() * 100 / total : 0);
        }
    } catch (...) {
        m_outcome = Outcome::RollbackFailed;
        // The download folder is kept for this: its backups are the only copy of what was not restored.
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8("错误"),
                        QString::fromUtf8("回滚失败。如果程序无法启动，请到官方网站下载完成安装包重新安装"), QMessageBox::Ok);
        box.setInformativeText(tr("The original files that could not be restored are kept in %1")
                                   .arg(QDir::toNativeSeparators(m_updateDir.absoluteFilePath(QStringLiteral("backups")))));
        box.setTextFormat(Qt::PlainText);
        box.exec();
        reject();
        return;
    }
    // Everything is back as it was, but the upgrade did not happen: the user must hear of it.
    m_outcome = Outcome::RolledBack;
    QMessageBox::critical(nullptr, QString::fromUtf8("错误"),
                          tr("The upgrade could not be installed. The previous version was restored and starts "
                             "again; please try the upgrade later."),
                          QMessageBox::Ok);
    reject();
}
