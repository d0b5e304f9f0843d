/*
 * Reads and writes the uninstall group's values through a ConfigFileCopy, so QSettings opens the
 * copy and not the real file. Each getter loads the file anew, and any failure to read it looks
 * like an empty value.
 */
#include "upgrader/installentry.h"

#include <platform/configfiles.h>
#include <shell/configpath.h>
#include <shell/installation.h>

#include <QFile>
#include <QSettings>

QString InstallEntry::FilePath()
{
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/uninstall.ini") <= 0)
        return QString();
    return QString::fromUtf8(path);
}

static QString entryValue(const char *key)
{
    // QSettings would wait on a FIFO for good: it reads only the copy of what the guard read.
    const QString path = InstallEntry::FilePath();
    if (path.isEmpty())
        return QString();
    const platform::ConfigFileCopy file(QFile::encodeName(path).toStdString());
    if (file.access() != platform::FileAccess::Done)
        return QString();
    const QSettings entry(QFile::decodeName(file.path().c_str()), QSettings::IniFormat);
    return entry.value(UninstallEntryName() + '/' + QLatin1String(key)).toString();
}

QString InstallEntry::UninstallString() { return entryValue("UninstallString"); }
QString InstallEntry::InstallLocation() { return entryValue("InstallLocation"); }
// An empty string, "0" and "false" count as false and other text as true, so an absent entry means
// not upgraded.
bool InstallEntry::Upgraded() { return QVariant(entryValue("upgraded")).toBool(); }

void InstallEntry::SetUpgraded(bool upgraded)
{
    const QString path = FilePath();
    if (path.isEmpty())
        return;
    platform::ConfigFileCopy file(QFile::encodeName(path).toStdString());
    // A missing file is accepted, so the flag can be the first entry; other failures end without
    // writing.
    if (file.access() != platform::FileAccess::Done && file.access() != platform::FileAccess::Missing)
        return;
    {
        // The inner scope matters: QSettings flushes to the copy when destroyed, which must happen
        // before writeBack().
        QSettings entry(QFile::decodeName(file.path().c_str()), QSettings::IniFormat);
        entry.setValue(UninstallEntryName() + QStringLiteral("/upgraded"), upgraded);
    }
    file.writeBack();
}
