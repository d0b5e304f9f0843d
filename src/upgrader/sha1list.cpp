/*
 * Parses lists of file sizes and SHA-1 digests and applies them. ReadSha1List() splits the text
 * itself and refuses the whole list at the first bad line, while ReadSha1Entry() looks up one key
 * through QSettings; both leave the judgement of a value to ParseSha1Entry(). FileMatchesEntry()
 * then holds a file on disk against an entry.
 */
#include "upgrader/sha1list.h"

#include "upgrader/filedownloader.h"
#include "upgrader/updatepaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

Sha1Entry ParseSha1Entry(const QVariant &value)
{
    Sha1Entry entry;
    const QStringList items = value.toStringList();
    // Set before the checks, so an invalid entry still tells how many items it had.
    entry.itemCount = items.size();
    if (items.size() != 2)
        return entry;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{40}$"));
    bool ok = false;
    const qint64 size = items.at(0).trimmed().toLongLong(&ok);
    const QString digest = items.at(1).trimmed();
    if (!ok || size < 0 || size > MaxListedFileBytes || !hex.match(digest).hasMatch())
        return entry;
    entry.valid = true;
    entry.size = size;
    entry.sha1 = QByteArray::fromHex(digest.toLatin1());
    return entry;
}

QStringList ListKeys(const QSettings &list)
{
    return list.allKeys();
}

Sha1Entry ReadSha1Entry(const QString &listPath, const QString &key)
{
    const QSettings list(listPath, QSettings::IniFormat);
    if (!ListKeys(list).contains(key))
        return Sha1Entry();
    return ParseSha1Entry(list.value(key));
}

bool FileMatchesEntry(const QString &path, const Sha1Entry &entry)
{
    if (!entry.valid)
        return false;
    QFile file(path);
    // The size is compared first, so a file of the wrong length is refused without being hashed.
    if (!file.open(QIODevice::ReadOnly) || file.size() != entry.size)
        return false;
    return hashDevice(&file, QCryptographicHash::Sha1) == entry.sha1;
}

static QString tr(const char *text) { return QCoreApplication::translate("Sha1List", text); }

bool ReadSha1List(const QString &listPath, QHash<QString, Sha1Entry> *entries, QString *error)
{
    entries->clear();
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("The file list %1 cannot be read.").arg(listPath);
        return false;
    }
    if (file.size() > MaxSha1ListBytes) {
        *error = tr("The file list %1 is larger than %2 bytes.").arg(listPath).arg(MaxSha1ListBytes);
        return false;
    }
    // One byte more than allowed is requested, so a file that grew after the size check is still
    // noticed.
    const QByteArray text = file.read(MaxSha1ListBytes + 1);
    if (text.size() > MaxSha1ListBytes || file.error() != QFileDevice::NoError) {
        *error = tr("The file list %1 cannot be read.").arg(listPath);
        return false;
    }
    int lineNumber = 0;
    for (const QByteArray &rawLine : text.split('\n')) {
        ++lineNumber;
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        // The name ends at the first "=": "a/b.dll=12,DIGEST" gives the name a/b.dll and the size
        // 12. Without a "=" the index is -1, and the test for > 0 below refuses the line.
        const int equals = line.indexOf('=');
        const QString name = QString::fromUtf8(line.left(equals)).trimmed();
        const QList<QByteArray> items = line.mid(equals + 1).split(',');
        Sha1Entry entry;
        // fromUtf8() puts U+FFFD in place of bytes that are not UTF-8, so such a name is refused
        // rather than altered.
        if (equals > 0 && IsSafeListName(name) && !name.contains(QChar::ReplacementCharacter))
            entry = ParseSha1Entry(QStringList{QString::fromLatin1(items.value(0)), QString::fromLatin1(items.value(1))});
        // Only the first two items were parsed; the count catches a third, which would otherwise
        // be dropped unnoticed.
        if (!entry.valid || items.size() != 2) {
            *error = tr("Line %1 of the file list %2 is not a file entry.").arg(lineNumber).arg(listPath);
            entries->clear();
            return false;
        }
        if (entries->contains(name)) {
            *error = tr("The file list %1 names %2 twice.").arg(listPath, name);
            entries->clear();
            return false;
        }
        entries->insert(name, entry);
    }
    if (entries->isEmpty()) {
        *error = tr("The file list %1 is empty.").arg(listPath);
        return false;
    }
    return true;
}
