#include "shell/installation.h"

#include "shell/configpath.h"

#include <platform/configfiles.h>

#include <QCoreApplication>
#include <QSettings>

QString UninstallEntryName() { return QStringLiteral("VorenTeacherClient"); }

QString InstalledProgramPath()
{
    char path[512];
    // QSettings would wait on a FIFO for good: it reads only what is a file.
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/uninstall.ini") > 0 &&
        platform::CheckConfigFile(path) == platform::FileAccess::Done) {
        QSettings entry(QString::fromUtf8(path), QSettings::IniFormat);
        const QString program = entry.value(UninstallEntryName() + "/Program").toString();
        if (!program.isEmpty())
            return program;
    }
    return QCoreApplication::applicationFilePath();
}
