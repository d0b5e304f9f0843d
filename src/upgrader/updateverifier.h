#pragma once
// The upgrade program's check before it installs anything: the version has the plain form, every
// name stays inside its folder, and every file to install is listed in the version's SHA-1 list
// in the download folder and has exactly the listed size and digest. Blocks while it reads.

#include <QString>
#include <QStringList>

// The version's list in the download folder: "<folder>/<version with _>.sha1".
QString DownloadedListPath(const QString &downloadDir, const QString &version);

bool VerifyDownloadedUpdate(const QString &version, const QString &downloadDir, const QStringList &addFiles,
                            const QStringList &removeFiles, QString *error);
