#pragma once
// Names from the update server's file lists become paths on this machine and in URLs. A name is
// taken only in the plain form "folder/sub/file": never absolute, no "..", "\", ":", "$", control
// characters or empty segments, and its path must stay inside the folder it is joined to.
// Plain functions, any thread.

#include <QString>
#include <QUrl>

// The name may be used as a path below a folder.
bool IsSafeListName(const QString &name);

// folder + "/" + name, cleaned, when the name is safe and the result stays inside folder; empty
// otherwise.
QString PathInside(const QString &folder, const QString &name);

// "{base}/data/{v}/{name}" with every segment of the name percent-encoded.
QUrl UpdateFileUrl(const QString &base, const QString &version, const QString &name);

// The version with every "." replaced by "_", as the server's hash and data folders name it.
QString VersionFolderName(const QString &version);
