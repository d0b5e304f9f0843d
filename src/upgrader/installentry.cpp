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
    // QSettings would wait on a FIFO for good: it reads only what is a file.
    const QString path = InstallEntry::FilePath();
    if (path.isEmpty() || platform::CheckConfigFile(QFile::encodeName(path).toStdString()) != platform::FileAccess::Done)
        return QString();
    const QSettings entry(path, QSettings::IniFormat);
    return entry.value(UninstallEntryName() + '/' + QLatin1String(key)).toString();
}

QString InstallEntry::UninstallString() { return entryValue("UninstallString"); }
QString InstallEntry::InstallLocation() { return entryValue("InstallLocation"); }
bool InstallEntry::Upgraded() { return QVariant(entryValue("upgraded")).toBool(); }

void InstallEntry::SetUpgraded(bool upgraded)
{
    const QString path = FilePath();
    const platform::FileAccess found =
        path.isEmpty() ? platform::FileAccess::Failed : platform::CheckConfigFile(QFile::encodeName(path).toStdString());
    if (found != platform::FileAccess::Done && found != platform::FileAccess::Missing)
        return;
    QSettings entry(path, QSettings::IniFormat);
    entry.setValue(UninstallEntryName() + QStringLiteral("/upgraded"), upgraded);
    entry.sync();
}
