#include "frame/tokenhandover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

static const char *const FilePrefix = "voren-token-";

static QString handoverFolder()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(dir).canonicalPath();
}

QString WriteTokenHandover(const QString &token)
{
    if (token.isEmpty())
        return QString();
    QTemporaryFile file(handoverFolder() + "/" + FilePrefix + "XXXXXX");   // created 0600
    file.setAutoRemove(false);
    if (!file.open() || file.write(token.toUtf8()) < 0 || !file.flush())
        return QString();
    return file.fileName();
}

bool ReadTokenHandover(const QString &path, QString &token)
{
    const QFileInfo info(path);
    // Only our own files in our own runtime folder: the option must not read or remove others.
    if (info.canonicalPath() != handoverFolder() || !info.fileName().startsWith(FilePrefix) ||
        info.ownerId() != ::getuid() || info.isSymLink())
        return false;
    // A token others could read or change is not one this client wrote.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0)
        return false;
    QFile file(info.canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    token = QString::fromUtf8(file.read(4096)).trimmed();
    file.close();
    file.remove();
    return true;
}

void DiscardTokenHandover(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}
