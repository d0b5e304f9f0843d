// voren-upgrade --upgrade <version> <download folder> <files to install, "$"-joined> <installed
// files to replace or remove, "$"-joined>: the installed upgrade program the client hands over to.
// It checks every file against the version's SHA-1 list in the download folder, installs them into
// its own folder (the application folder) with backups and rollback, records "upgraded", removes
// the download folder and starts the client again; a refused update starts the old client.
#include <vorenresources.h>
#include <shell/boxcloser.h>
#include <shell/configpath.h>
#include <upgrader/installentry.h>
#include <upgrader/tqversioninfo.h>
#include <upgrader/updateverifier.h>
#include <upgrader/upgradedialog.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>

namespace {

// Helpers run with the application folder as working folder, where the portable markers lie.
bool portableMarkerPresent()
{
    for (const char *marker : {"../../portable_mode", "../../obs_portable_mode", "../../portable_mode.txt",
                               "../../obs_portable_mode.txt"})
        if (QFile::exists(QString::fromLatin1(marker)))
            return true;
    return false;
}

bool replaceFile(const QString &from, const QString &to)
{
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    target.write(source.readAll());
    return target.commit();
}

void showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8("错误"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Only the folder the client made for this version (it holds the version's list) is removed.
void removeDownloads(const QString &downloadDir, const QString &version)
{
    if (IsVersionText(version) && QFile::exists(DownloadedListPath(downloadDir, version)))
        QDir(downloadDir).removeRecursively();
}

void startClient(const QString &appDir)
{
    if (!QProcess::startDetached(appDir + QStringLiteral("/voren"), {}, appDir))
        QTextStream(stderr) << "voren-upgrade: cannot start " << appDir << "/voren\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InitVorenResources();
    InstallTestBoxCloser(&app);
    const QStringList args = app.arguments();
    if (args.size() != 6 || args.at(1) != QLatin1String("--upgrade")) {
        QTextStream(stderr) << "usage: voren-upgrade --upgrade <version> <folder> <install$...> <remove$...>\n";
        return 2;
    }
    SetPortableMode(portableMarkerPresent());
    const QString version = args.at(2);
    const QString downloadDir = QDir(args.at(3)).absolutePath();
    const QStringList addFiles = args.at(4).split(QLatin1Char('$'), Qt::SkipEmptyParts);
    const QStringList removeFiles = args.at(5).split(QLatin1Char('$'), Qt::SkipEmptyParts);
    const QString appDir = QCoreApplication::applicationDirPath();

    // Whatever happens, the teacher is left with a client: the old one after a refusal or a
    // rollback, the new one after the upgrade. Only a failed rollback keeps the download folder,
    // whose backups hold the originals not yet restored.
    QString error;
    if (!VerifyDownloadedUpdate(version, downloadDir, addFiles, removeFiles, &error)) {
        QTextStream(stderr) << "voren-upgrade: " << error << '\n';
        showError(error);
        removeDownloads(downloadDir, version);
        startClient(appDir);
        return 1;
    }
    UpgradeDialog dialog(version, QDir(downloadDir), addFiles, removeFiles);
    dialog.exec();
    const UpgradeDialog::Outcome outcome = dialog.GetOutcome();
    if (outcome == UpgradeDialog::Outcome::Done) {
        // The installed list now describes the new version, so the next upgrade fetches only its changes.
        if (!replaceFile(DownloadedListPath(downloadDir, version), appDir + QStringLiteral("/hash.sha1")))
            QTextStream(stderr) << "voren-upgrade: cannot write " << appDir << "/hash.sha1\n";
        InstallEntry::SetUpgraded(true);
    }
    if (outcome == UpgradeDialog::Outcome::RollbackFailed) {
        QTextStream(stderr) << "voren-upgrade: the rollback failed; the originals are kept in " << downloadDir
                            << "/backups\n";
        return 1;
    }
    removeDownloads(downloadDir, version);
    startClient(appDir);
    return outcome == UpgradeDialog::Outcome::Done ? 0 : 1;
}
