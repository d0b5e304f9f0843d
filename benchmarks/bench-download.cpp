// bench-download [total MB, default 200] [files, default 20]: the upgrade's download dialog
// fetching an update tree from the stand-in server program, against curl fetching the same files
// from the same server. The dialog checks every file's size and SHA-1 as it goes; curl only
// writes. Prints both throughputs and their ratio (target: at least 0.8).
#include <upgrader/downloaddialog.h>

#include <api/tqglobalvalue.h>
#include <vorenresources.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <util/config-file.h>

#include <cstdio>

namespace {

// Fills root with a server-shaped update tree: random files under data/9_9_9, then the list
// hash/9_9_9.sha1 with one "name=size,sha1" line a file. The names go to the caller in list order
// for the curl run. The first file that cannot be written in full ends it with false.
bool writeTree(const QString &root, int totalMb, int files, QStringList *names)
{
    QByteArray list;
    // Integer division drops the remainder, so the files must number at least one, and the tree
    // can be a little smaller than asked: 200 MB in 3 files gives 69905066 bytes each, 2 bytes
    // short in total.
    const qint64 size = qint64(totalMb) * 1024 * 1024 / files;
    for (int i = 0; i < files; ++i) {
        const QString name = QString("bin/part%1.dat").arg(i, 3, 10, QChar('0'));
        QByteArray data(int(size), Qt::Uninitialized);
        // Fills whole 32-bit words, so up to three bytes at the end keep what the buffer held. The
        // hash is taken later from this same buffer, so the list still matches the file.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()), int(size / 4));
        const QString path = root + "/data/9_9_9/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
        list += name.toUtf8() + '=' + QByteArray::number(data.size()) + ',' +
                QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex() + '\n';
        *names << name;
    }
    QDir().mkpath(root + "/hash");
    QFile file(root + "/hash/9_9_9.sha1");
    return file.open(QIODevice::WriteOnly) && file.write(list) == list.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InitVorenResources();
    const int totalMb = argc > 1 ? atoi(argv[1]) : 200;
    const int files = argc > 2 ? atoi(argv[2]) : 20;
    QTemporaryDir tree, app_dir, curlOut, config;
    QStringList names;
    if (!writeTree(tree.path(), totalMb, files, &names)) {
        fprintf(stderr, "cannot write the update tree\n");
        return 1;
    }

    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + "/standin-server",
                 {"--port", "0", "--ws-port", "0", "--upgrade-dir", tree.path()});
    QString port;
    // The server was given port 0 and reports the real one in its output. Up to 100 waits of 100
    // ms give it about ten seconds.
    for (int i = 0; i < 100 && port.isEmpty(); ++i) {
        server.waitForReadyRead(100);
        const auto match = QRegularExpression("http-port=(\\d+)").match(QString::fromUtf8(server.readAllStandardOutput()));
        if (match.hasMatch())
            port = match.captured(1);
    }
    if (port.isEmpty()) {
        fprintf(stderr, "the stand-in server did not start\n");
        return 1;
    }
    const QString base = QString("http://127.0.0.1:%1/files/pc").arg(port);

    config_t *ini = nullptr;
    // The dialog's server address comes from the global config, so it is set before the dialog is
    // made. The file is not saved; the value lives in memory.
    config_open(&ini, QFile::encodeName(config.filePath("global.ini")).constData(), CONFIG_OPEN_ALWAYS);
    config_set_string(ini, "HttpUrl", "VersionInfoHostUrl", base.toUtf8().constData());
    TQGlobalValue::SetGlobalConfig(ini);

    // Repeats the rounding of writeTree, so the throughput counts the bytes really written.
    const qint64 bytes = qint64(totalMb) * 1024 * 1024 / files * files;
    QElapsedTimer clock;
    clock.start();
    DownloadDialog dialog("9.9.9");
    dialog.SetApplicationDir(app_dir.path());
    dialog.GetSha1File();
    const int result = dialog.exec();
    const double ourSeconds = clock.elapsed() / 1000.0;
    if (result != QDialog::Accepted || dialog.GetUpdateFiles().size() != files) {
        fprintf(stderr, "the download dialog failed\n");
        return 1;
    }

    // One curl process fetches the list and all files, as the dialog does. With --fail an HTTP
    // error becomes a nonzero exit code.
    QStringList curlArgs{"-s", "--fail"};
    curlArgs << base + "/hash/9_9_9.sha1" << "-o" << curlOut.filePath("list.sha1");
    for (int i = 0; i < names.size(); ++i)
        curlArgs << base + "/data/9_9_9/" + names[i] << "-o" << curlOut.filePath(QString("f%1").arg(i));
    clock.restart();
    const int curlCode = QProcess::execute("curl", curlArgs);
    const double curlSeconds = clock.elapsed() / 1000.0;
    server.terminate();
    server.waitForFinished(5000);
    // The global pointer is cleared before the config it points at is closed.
    TQGlobalValue::SetGlobalConfig(nullptr);
    config_close(ini);
    if (curlCode != 0) {
        fprintf(stderr, "curl failed (%d)\n", curlCode);
        return 1;
    }

    const double mb = bytes / 1048576.0;
    const double ours = mb / ourSeconds, theirs = mb / curlSeconds;
    printf("download dialog: %.1f MB in %.2f s = %.1f MB/s (SHA-1 and size checked)\n", mb, ourSeconds, ours);
    printf("curl:            %.1f MB in %.2f s = %.1f MB/s\n", mb, curlSeconds, theirs);
    printf("ratio: %.2f (target >= 0.80)\n", ours / theirs);
    // 2 means the target was missed, 1 that the run itself failed.
    return ours / theirs >= 0.8 ? 0 : 2;
}
