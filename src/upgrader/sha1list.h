#pragma once
// One entry of a SHA-1 list (INI text: key = the file's path below the installation folder, value
// = "size,sha1"), and the check of a file against it. Plain functions, any thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// No installed file is larger; a listed size beyond it is refused before it is summed.
constexpr qint64 MaxListedFileBytes = qint64(4) * 1024 * 1024 * 1024;

struct Sha1Entry {
    bool valid = false;      // both items present and well formed
    qint64 size = -1;        // bytes
    QByteArray sha1;         // raw 20-byte digest
    int itemCount = 0;       // how many items the value had
};

// Every key of an opened list. Call it before value() or contains(): QSettings parses an INI
// section only when a key's first segment names it, so "plugins/a.dll" in the unnamed section
// reads as absent until all sections were parsed, which allKeys does.
QStringList ListKeys(const QSettings &list);

// Reads a value as QSettings returns it from a list (a two-item string list); a size above
// MaxListedFileBytes makes it invalid.
Sha1Entry ParseSha1Entry(const QVariant &value);

// The entry of one key of the list file; an absent key gives an invalid entry.
Sha1Entry ReadSha1Entry(const QString &listPath, const QString &key);

// The file has exactly the entry's size and digest. Blocks while it reads the file.
bool FileMatchesEntry(const QString &path, const Sha1Entry &entry);

// A whole list, read strictly before anything acts on it: every non-blank line is
// "name=size,sha1" with a safe name (see updatepaths.h), each name once, and the file is at most
// MaxSha1ListBytes. Anything else (an error page, a cut line, comments, sections) refuses the
// whole list with a reason in *error. Blocks while it reads.
constexpr qint64 MaxSha1ListBytes = 8 * 1024 * 1024;
bool ReadSha1List(const QString &listPath, QHash<QString, Sha1Entry> *entries, QString *error);
