/*
 * Checks names from file lists and joins them to a folder or a URL. PathInside() checks the name
 * itself; UpdateFileUrl() only encodes it.
 */
#include "upgrader/updatepaths.h"

#include <QDir>
#include <QStringList>

bool IsSafeListName(const QString &name)
{
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
        if (c == '\\' || c == ':' || c == '$')
            return false;
    }
    for (const QString &segment : name.split('/')) {
        if (segment.isEmpty() || segment == QLatin1String("..") || segment == QLatin1String("."))
            return false;
    }
    return true;
}

QString PathInside(const QString &folder, const QString &name)
{
    if (!IsSafeListName(name) || folder.isEmpty())
        return QString();
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + '/' + name);
    // The added "/" keeps a sibling folder out: /opt/app2/x starts with /opt/app but not with
    // /opt/app/.
    if (!path.startsWith(root + '/'))
        return QString();
    return path;
}

QUrl UpdateFileUrl(const QString &base, const QString &version, const QString &name)
{
    QStringList segments;
    // Encoded piece by piece, because encoding the whole name would turn its "/" into %2F.
    for (const QString &segment : name.split('/'))
        segments << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(VersionFolderName(version)));
    // One arg() call fills all four places in a single pass; chained calls would take a %2F in the
    // base for the placeholder %2.
    return QUrl(QStringLiteral("%1/%2/%3/%4").arg(base, QStringLiteral("data"), folder, segments.join('/')),
                QUrl::TolerantMode);
}

QString VersionFolderName(const QString &version)
{
    QString folder = version;
    folder.replace('.', '_');
    return folder;
}
