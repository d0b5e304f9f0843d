#include "upgrader/installentry.h"

#include <shell/configpath.h>
#include <shell/installation.h>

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
    const QString path = InstallEntry::FilePath();
    if (path.isEmpty())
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
    if (path.isEmpty())
        return;
    QSettings entry(path, QSettings::IniFormat);
    entry.setValue(UninstallEntryName() + QStringLiteral("/upgraded"), upgraded);
    entry.sync();
}
