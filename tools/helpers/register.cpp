// voren-register register: the client's registration step, run and waited for at every start.
// Writes the client's install entry (the upgrade program and the application folder) when it is
// missing; the upgrader and the course list read it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const char *const EntryGroup = "VorenTeacherClient";

// Helpers run with the application folder as working folder, where the portable markers lie.
QString entryFile()
{
    for (const char *marker : {"../../portable_mode", "../../obs_portable_mode", "../../portable_mode.txt",
                               "../../obs_portable_mode.txt"})
        if (QFile::exists(QString::fromLatin1(marker)))
            return QDir::cleanPath(QDir::current().absoluteFilePath("../../config/ze-vovizi/uninstall.ini"));
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ze-vovizi/uninstall.ini");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 || qstrcmp(argv[1], "register") != 0) {
        QTextStream(stderr) << "usage: voren-register register\n";
        return 2;
    }
    const QString appDir = QCoreApplication::applicationDirPath();
    QSettings entry(entryFile(), QSettings::IniFormat);
    entry.beginGroup(QLatin1String(EntryGroup));
    if (!entry.contains(QStringLiteral("UninstallString")))
        entry.setValue(QStringLiteral("UninstallString"), appDir + QStringLiteral("/voren-upgrade"));
    if (!entry.contains(QStringLiteral("InstallLocation")))
        entry.setValue(QStringLiteral("InstallLocation"), appDir);
    entry.endGroup();
    entry.sync();
    QTextStream(stdout) << "register\n";
    return entry.status() == QSettings::NoError ? 0 : 1;
}
