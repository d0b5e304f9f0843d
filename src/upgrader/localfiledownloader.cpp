#include "upgrader/localfiledownloader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimerEvent>

LocalFileDownloader::LocalFileDownloader(QObject *parent) : FileDownloader(QStringLiteral("file"), parent) {}

LocalFileDownloader::~LocalFileDownloader()
{
    if (autoRemoveDownloadedFile() && !m_destinationName.isEmpty() && m_fetched)
        QFile::remove(m_destinationName);
}

bool LocalFileDownloader::isSourceAvailable() const
{
    const QFileInfo info(url().toLocalFile());
    return info.exists() && info.isReadable();
}

FileDownloader *LocalFileDownloader::createSameKind(QObject *parent) const { return new LocalFileDownloader(parent); }

void LocalFileDownloader::cancelDownload()
{
    if (m_copyTimerId == -1)
        return;
    killTimer(m_copyTimerId);
    m_copyTimerId = -1;
    onError();
    reportCanceled();
}

void LocalFileDownloader::doDownload()
{
    if (m_fetched || m_copyTimerId != -1)
        return;
    resetHash();
    const QString sourcePath = url().toLocalFile();
    m_source = new QFile(sourcePath, this);
    if (!m_source->open(QIODevice::ReadOnly)) {
        onError();
        reportAborted(tr("Cannot open source file '%1' for reading.").arg(QFileInfo(sourcePath).fileName()));
        return;
    }
    if (m_destinationName.isEmpty()) {
        auto *temporary = new QTemporaryFile(this);
        temporary->open();
        m_destination = temporary;
    } else {
        m_destination = new QFile(m_destinationName, this);
        m_destination->open(QIODevice::ReadWrite | QIODevice::Truncate);
    }
    if (!m_destination->isOpen()) {
        const QString message =
            tr("Cannot open destination file '%1' for writing.").arg(QFileInfo(m_destination->fileName()).fileName());
        onError();
        reportAborted(message);
        return;
    }
    startStatsTimer();
    m_copyTimerId = startTimer(0, Qt::CoarseTimer);
    emit downloadStarted();
    emit downloadProgress(0.0);
}

void LocalFileDownloader::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_copyTimerId) {
        copyStep();
        return;
    }
    FileDownloader::timerEvent(event);
}

void LocalFileDownloader::copyStep()
{
    if (!m_source || !m_destination)
        return;
    char buffer[32768];
    const qint64 n = m_source->read(buffer, sizeof(buffer));
    if (n <= 0) {
        m_destination->flush();
        killTimer(m_copyTimerId);
        m_copyTimerId = -1;
        finishWithHashCheck();
        return;
    }
    qint64 written = 0;
    while (written < n) {
        const qint64 w = m_destination->write(buffer + written, n - written);
        if (w < 0) {
            killTimer(m_copyTimerId);
            m_copyTimerId = -1;
            const QString message = tr("Writing to %1 failed: %2").arg(m_destination->fileName(), m_destination->errorString());
            onError();
            reportAborted(message);
            return;
        }
        written += w;
    }
    countBytes(n);
    hashBytes(buffer, n);
    setProgressBytes(m_source->pos(), m_source->size());
    emit downloadProgress(progressRatio(m_source->pos(), m_source->size()));
    if (exceedsExpectedSize()) {
        killTimer(m_copyTimerId);
        m_copyTimerId = -1;
        onError();
        reportAborted(tr("Cryptographic hashes do not match."));
    }
}

void LocalFileDownloader::onError()
{
    m_fetched = false;
    m_destinationName.clear();
    delete m_destination;
    m_destination = nullptr;
    delete m_source;
    m_source = nullptr;
    stopStatsTimer();
}

void LocalFileDownloader::onFetched()
{
    m_fetched = true;
    m_destinationName = m_destination->fileName();
    if (auto *temporary = qobject_cast<QTemporaryFile *>(m_destination))
        temporary->setAutoRemove(false);
    m_destination->close();
    delete m_destination;
    m_destination = nullptr;
    delete m_source;
    m_source = nullptr;
    stopStatsTimer();
}
