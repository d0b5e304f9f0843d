#include "upgrader/sha1list.h"

#include "upgrader/filedownloader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

Sha1Entry ParseSha1Entry(const QVariant &value)
{
    Sha1Entry entry;
    const QStringList items = value.toStringList();
    entry.itemCount = items.size();
    if (items.size() != 2)
        return entry;
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{40}$"));
    bool ok = false;
    const qint64 size = items.at(0).trimmed().toLongLong(&ok);
    const QString digest = items.at(1).trimmed();
    if (!ok || size < 0 || !hex.match(digest).hasMatch())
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
    if (!file.open(QIODevice::ReadOnly) || file.size() != entry.size)
        return false;
    return hashDevice(&file, QCryptographicHash::Sha1) == entry.sha1;
}
