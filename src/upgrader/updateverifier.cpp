/*
 * Decides, without changing a file, whether a downloaded update may be installed. The checks go
 * from the version to the list to the single files, and the first failure ends the run with its
 * reason in *error. The list is read once and serves the checks of programs, new files and
 * removals.
 */
#include "upgrader/updateverifier.h"

#include "upgrader/sha1list.h"
#include "upgrader/tqversioninfo.h"
#include "upgrader/updatepaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

QString DownloadedListPath(const QString &downloadDir, const QString &version)
{
    return QStringLiteral("%1/%2.sha1").arg(downloadDir, VersionFolderName(version));
}

static QString tr(const char *text) { return QCoreApplication::translate("UpdateVerifier", text); }

bool VerifyDownloadedUpdate(const QString &version, const QString &downloadDir, const QStringList &addFiles,
                            const QStringList &removeFiles, QString *error)
{
    // Must come first: the version becomes part of the list's file name, 1.2.3 giving 1_2_3.sha1.
    if (!IsVersionText(version)) {
        *error = tr("The version \"%1\" is not a version number.").arg(version);
        return false;
    }
    const QString list = DownloadedListPath(downloadDir, version);
    if (!QFile::exists(list)) {
        *error = tr("The file list %1 of the update is missing.").arg(list);
        return false;
    }
    // The whole list is read before anything is checked against it: a cut or foreign list would
    // make every installed file it does not name look obsolete.
    QHash<QString, Sha1Entry> entries;
    if (!ReadSha1List(list, &entries, error))
        return false;
    for (const QString &program : RequiredProgramNames()) {
        // The list must name the programs even when this update does not install them; addFiles
        // plays no part here.
        if (!entries.contains(program)) {
            *error = tr("The file list of the update does not name %1, so the update would leave no working "
                        "client.").arg(program);
            return false;
        }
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
        // A name missing from the list yields a default entry, which is invalid and never matches,
        // so an unlisted file is refused with the same message.
        if (!FileMatchesEntry(path, entries.value(name))) {
            *error = tr("%1: Cryptographic hashes do not match.").arg(name);
            return false;
        }
    }
    // A file of the new version may be removed only to be replaced.
    for (const QString &name : removeFiles) {
        // Names absent from the list belong to obsolete files and may go without a replacement.
        if (entries.contains(name) && !addFiles.contains(name)) {
            *error = tr("The update would remove %1 without installing its new version.").arg(name);
            return false;
        }
    }
    return true;
}

QStringList RequiredProgramNames()
{
    return {QStringLiteral("voren"), QStringLiteral("voren-upgrade")};
}
