#pragma once
// The upgrade program's check before it installs anything: the version has the plain form, the
// version's SHA-1 list in the download folder reads whole and names the client and upgrade
// programs, every name stays inside its folder, every file to install is listed and has exactly
// the listed size and digest, and no listed file is removed without its replacement. Blocks
// while it reads.

#include <QString>
#include <QStringList>

// The version's list in the download folder: "<folder>/<version with _>.sha1".
QString DownloadedListPath(const QString &downloadDir, const QString &version);

bool VerifyDownloadedUpdate(const QString &version, const QString &downloadDir, const QStringList &addFiles,
                            const QStringList &removeFiles, QString *error);

// The programs every installed tree holds; a list without them would leave no client.
QStringList RequiredProgramNames();
