// voren-info: the diagnostics tool the watchdog runs before it ends a hung client. Writes a short
// system report to "ze-vovizi/pstack/SystemInfo_<date>.txt" in the user's configuration folder
// and to standard output. The file is written through the configuration files' guard: a FIFO or
// anything else that is no file in its place is left as it is, and the tool then ends with 1.
#include <platform/configfiles.h>
#include <platform/newfile.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>

#include <sys/sysinfo.h>
#include <unistd.h>

static QString processSummary()
{
    QString lines;
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QString exe = QFileInfo("/proc/" + pid + "/exe").symLinkTarget();
        if (!QFileInfo(exe).fileName().startsWith("voren"))
            continue;
        QFile status("/proc/" + pid + "/status");
        QString state, threads;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("State:"))
                    state = QString::fromUtf8(line.mid(6).trimmed());
                else if (line.startsWith("Threads:"))
                    threads = QString::fromUtf8(line.mid(8).trimmed());
            }
        }
        lines += QString("  pid %1  %2  state %3  threads %4\n").arg(pid, exe, state, threads);
    }
    return lines;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    struct sysinfo info {};
    sysinfo(&info);
    const double unit = double(info.mem_unit) / (1024.0 * 1024.0);

    QString report;
    QTextStream out(&report);
    out << "System report " << QDateTime::currentDateTime().toString(Qt::ISODate) << "\n"
        << "System: " << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion() << " ("
        << QSysInfo::currentCpuArchitecture() << ")\n"
        << "CPUs: " << sysconf(_SC_NPROCESSORS_ONLN) << "\n"
        << "Memory: " << qRound64(info.totalram * unit) << " MiB total, " << qRound64(info.freeram * unit)
        << " MiB free\n"
        << "Load: " << info.loads[0] / 65536.0 << " " << info.loads[1] / 65536.0 << " " << info.loads[2] / 65536.0
        << "\n"
        << "Uptime: " << info.uptime << " s\n"
        << "Client processes:\n"
        << processSummary();
    out.flush();

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ze-vovizi/pstack";
    const QString path = folder + "/SystemInfo_" + QString::fromStdString(platform::DateTimeStem()) + ".txt";
    fputs(report.toUtf8().constData(), stdout);
    fflush(stdout);
    std::string why;
    if (platform::WriteConfigFile(QFile::encodeName(path).toStdString(), report.toUtf8(), &why) != platform::FileAccess::Done) {
        QTextStream(stderr) << "voren-info: " << path << ": " << QString::fromStdString(why) << "\n";
        return 1;
    }
    return 0;
}
