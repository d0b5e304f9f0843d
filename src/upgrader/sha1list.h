#pragma once
// One entry of a SHA-1 list (INI text: key = the file's path below the installation folder, value
// = "size,sha1"), and the check of a file against it. Plain functions, any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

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

// Reads a value as QSettings returns it from a list (a two-item string list).
Sha1Entry ParseSha1Entry(const QVariant &value);

// The entry of one key of the list file; an absent key gives an invalid entry.
Sha1Entry ReadSha1Entry(const QString &listPath, const QString &key);

// The file has exactly the entry's size and digest. Blocks while it reads the file.
bool FileMatchesEntry(const QString &path, const Sha1Entry &entry);
