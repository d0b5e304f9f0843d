// voren-register register: the client's registration step, run and waited for at every start.
// Writes the client's install entry (the upgrade program and the application folder) when it is
// missing; the upgrader and the course list read it.
// The entry is read and written through the configuration files' guard: what stands in its place
// without being a file (a FIFO, whose open() would hold this step and the client's start for good,
// a folder, a device) is left as it is, and so is a file far larger than an entry; the step then
// ends with 1 and says why on standard error.
#include <platform/configfiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const char *const EntryGroup = "VorenTeacherClient";

// An entry holds a few keys; a file far larger is none.
constexpr qint64 MaxEntryBytes = 1024 * 1024;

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

int fail(const QString &path, const QString &why)
{
    QTextStream(stderr) << "voren-register: " << path << ": " << why << "\n";
    return 1;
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
    const QString path = entryFile();
    const std::string nativePath = QFile::encodeName(path).toStdString();

    // QSettings reads and writes by path only: it works on the guard's private copy of what was
    // read, which goes back only when a key was added (an entry that has both is left as it is).
    platform::ConfigFileCopy copy(nativePath, MaxEntryBytes);
    if (copy.access() != platform::FileAccess::Done && copy.access() != platform::FileAccess::Missing)
        return fail(path, QString::fromStdString(copy.why()));
    bool changed = false;
    {
        QSettings entry(QFile::decodeName(copy.path().c_str()), QSettings::IniFormat);
        entry.beginGroup(QLatin1String(EntryGroup));
        for (const auto &[key, value] : {std::make_pair(QStringLiteral("UninstallString"), appDir + QStringLiteral("/voren-upgrade")),
                                         std::make_pair(QStringLiteral("InstallLocation"), appDir)}) {
            if (!entry.contains(key)) {
                entry.setValue(key, value);
                changed = true;
            }
        }
        entry.endGroup();
        entry.sync();
        if (entry.status() != QSettings::NoError)
            return fail(path, entry.status() == QSettings::FormatError ? QStringLiteral("not an INI file")
                                                                       : QStringLiteral("cannot be written"));
    }
    std::string why;
    if (changed && copy.writeBack(&why) != platform::FileAccess::Done)
        return fail(path, QString::fromStdString(why));
    QTextStream(stdout) << "register\n";
    return 0;
}
