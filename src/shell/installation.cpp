#include "shell/installation.h"

#include "shell/configpath.h"

#include <platform/configfiles.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

QString UninstallEntryName() { return QStringLiteral("VorenTeacherClient"); }

QString InstalledProgramPath()
{
    char path[512];
    // QSettings would wait on a FIFO for good: it reads only the copy of what the guard read.
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/uninstall.ini") <= 0)
        return QCoreApplication::applicationFilePath();
    const platform::ConfigFileCopy file(path);
    if (file.access() == platform::FileAccess::Done) {
        const QSettings entry(QFile::decodeName(file.path().c_str()), QSettings::IniFormat);
        const QString program = entry.value(UninstallEntryName() + "/Program").toString();
        if (!program.isEmpty())
            return program;
    }
    return QCoreApplication::applicationFilePath();
}
