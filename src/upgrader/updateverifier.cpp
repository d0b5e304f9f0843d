#include "upgrader/updateverifier.h"

#include "upgrader/sha1list.h"
#include "upgrader/tqversioninfo.h"
#include "upgrader/updatepaths.h"

#include <QCoreApplication>
#include <QFile>

QString DownloadedListPath(const QString &downloadDir, const QString &version)
{
    return QStringLiteral("%1/%2.sha1").arg(downloadDir, VersionFolderName(version));
}

static QString tr(const char *text) { return QCoreApplication::translate("UpdateVerifier", text); }

bool VerifyDownloadedUpdate(const QString &version, const QString &downloadDir, const QStringList &addFiles,
                            const QStringList &removeFiles, QString *error)
{
    if (!IsVersionText(version)) {
        *error = tr("The version \"%1\" is not a version number.").arg(version);
        return false;
    }
    const QString list = DownloadedListPath(downloadDir, version);
    if (!QFile::exists(list)) {
        *error = tr("The file list %1 of the update is missing.").arg(list);
        return false;
    }
    for (const QString &name : removeFiles) {
        if (!IsSafeListName(name)) {
            *error = tr("The update names a file outside the installation: %1").arg(name);
            return false;
        }
    }
    for (const QString &name : addFiles) {
        const QString path = PathInside(downloadDir + QStringLiteral("/data"), name);
        if (path.isEmpty()) {
            *error = tr("The update names a file outside the installation: %1").arg(name);
            return false;
        }
        if (!FileMatchesEntry(path, ReadSha1Entry(list, name))) {
            *error = tr("%1: Cryptographic hashes do not match.").arg(name);
            return false;
        }
    }
    return true;
}
